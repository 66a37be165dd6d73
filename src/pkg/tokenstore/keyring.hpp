#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "base/context.hpp"
#include "base/error.hpp"

namespace quon::pkg::tokenstore {

// Service name of every keyring entry; the account is the host key.
inline constexpr std::string_view kService = "quon-cli";

// A get() under way: the keyring was asked when it began, and works on the
// answer while the caller does other things.
class PendingSecret {
  public:
    virtual ~PendingSecret() = default;
    // What get() would return, waited for here; once `ctx` is done the wait
    // ends with its error.
    virtual Result<std::string> finish(const Context& ctx) = 0;
};

// Secrets by (service, account). A missing entry fails with
// ErrorId::not_found; any other failure means the keyring cannot be used and
// carries its reason as the message: ErrorId::keyring_failed when a keyring
// is there (it answered, or it stopped answering) and so may hold the entry,
// ErrorId::no_session_bus when no bus is configured at all, no identity when
// a configured one cannot be reached.
class Keyring {
  public:
    virtual ~Keyring() = default;
    virtual Result<std::string> get(std::string_view service, std::string_view account) = 0;
    // Begins get(). A keyring that answers at once (and this default) does
    // all of it in finish().
    virtual std::unique_ptr<PendingSecret> startGet(std::string_view service,
                                                    std::string_view account);
    virtual Status set(std::string_view service, std::string_view account,
                       std::string_view secret) = 0;
    virtual Status del(std::string_view service, std::string_view account) = 0;
};

// Long enough for a cold D-Bus activation of the keyring daemon, short enough
// that a stalled one does not look like a hung command.
inline constexpr std::chrono::milliseconds kKeyringTimeout{5000};

// The desktop Secret Service over the session D-Bus. Nothing connects until
// the first operation; each operation gives up after `timeout` and never
// shows an unlock prompt.
std::unique_ptr<Keyring>
NewSecretServiceKeyring(std::chrono::milliseconds timeout = kKeyringTimeout);

} // namespace quon::pkg::tokenstore
