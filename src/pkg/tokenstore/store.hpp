#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "base/context.hpp"
#include "base/error.hpp"
#include "pkg/tokenstore/keyring.hpp"
#include "pkg/tokenstore/token.hpp"

namespace quon::pkg::tokenstore {

// "tokenstore: not found", with ErrorId::not_found: the key has no token.
Error ErrNotFound();

class Store;

// A Store::Get under way (Store::StartGet).
class PendingToken {
  public:
    // What Get would return; once `ctx` is done the wait for the keyring
    // ends with its error.
    Result<Token> finish(const Context& ctx);

  private:
    friend class Store;
    PendingToken(Store& store, std::string key, std::unique_ptr<PendingSecret> secret)
        : store_(&store), key_(std::move(key)), secret_(std::move(secret)) {}

    Store* store_;
    std::string key_;
    std::unique_ptr<PendingSecret> secret_;
};

// One token per host key, in the OS keyring or, where that cannot be used, in
// auth.json (mode 0600) with one warning per Store. Keys are used as given
// (callers pass HostKey of the host). Holds no tokens in memory. Reading the
// file where no session bus exists at all is not warned about.
class Store {
  public:
    // `warn` receives the fallback warning; nullptr discards it.
    Store(std::ostream* warn, std::unique_ptr<Keyring> keyring);

    // A keyring that is there but cannot be read (locked, not answering)
    // fails with ErrorId::keyring_failed unless auth.json has the token.
    Result<Token> Get(std::string_view key);
    // Get, begun now: the keyring, another process, works on the answer
    // while the caller goes on.
    PendingToken StartGet(std::string_view key);
    // A nullptr token fails.
    Status Set(std::string_view key, const Token* token);
    // Removes the token from the keyring and from auth.json. An unreachable
    // keyring only warns; one that is there but failed to remove the token
    // fails with ErrorId::keyring_failed (the file copy is removed anyway).
    Status Delete(std::string_view key);

  private:
    friend class PendingToken;
    // The token from the keyring's answer, else from the file.
    Result<Token> settle(std::string_view key, Result<std::string> secret);
    void warnFallback(std::string_view reason);

    std::ostream* warn_;
    std::unique_ptr<Keyring> keyring_;
    bool warned_ = false;
};

// The process's Store on the Secret Service keyring. Cheap: D-Bus is first
// touched by the first Get, Set or Delete.
std::unique_ptr<Store> New(std::ostream* warn);

} // namespace quon::pkg::tokenstore
