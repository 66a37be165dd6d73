#include "pkg/tokenstore/store.hpp"

#include <string>

#include "base/files.hpp"
#include "pkg/jsonio/parse.hpp"
#include "pkg/tokenstore/authfile.hpp"

namespace quon::pkg::tokenstore {

Error ErrNotFound() {
    return Error("tokenstore: not found", ErrorId::not_found);
}

namespace {

// The parser's message quotes the text it stopped at: a piece of a token here.
std::unexpected<Error> decodeFailure(const Error& e, std::string_view what) {
    return fail(Error(jsonio::without_quoted_input(e.message())).wrap(what));
}

} // namespace

Store::Store(std::ostream* warn, std::unique_ptr<Keyring> keyring)
    : warn_(warn), keyring_(std::move(keyring)) {}

std::unique_ptr<Store> New(std::ostream* warn) {
    return std::make_unique<Store>(warn, NewSecretServiceKeyring());
}

void Store::warnFallback(std::string_view reason) {
    if (warned_) return;
    warned_ = true;
    if (warn_ == nullptr) return;
    *warn_ << fmt::format("warning: OS keyring unavailable ({}); falling back to {} (mode 0600)\n",
                          reason, mustFallbackPath());
    warn_->flush();
}

Result<Token> Store::Get(std::string_view key) {
    return StartGet(key).finish(Context::background());
}

PendingToken Store::StartGet(std::string_view key) {
    return PendingToken(*this, std::string(key), keyring_->startGet(kService, key));
}

Result<Token> PendingToken::finish(const Context& ctx) {
    auto secret = secret_->finish(ctx);
    // Given up on, the keyring tells nothing about where the token is.
    if (!secret &&
        (secret.error().is(ErrorId::canceled) || secret.error().is(ErrorId::deadline_exceeded)))
        return fail(secret.error());
    return store_->settle(key_, std::move(secret));
}

Result<Token> Store::settle(std::string_view key, Result<std::string> secret) {
    if (secret) {
        auto token = ParseToken(*secret);
        if (!token) return decodeFailure(token.error(), "decode token");
        return token;
    }
    // Where no session bus exists (a headless server) the file is the
    // expected store: reading it is no news worth a line in every log. Writes
    // still say where the token went.
    if (!secret.error().is(ErrorId::not_found) && !secret.error().is(ErrorId::no_session_bus))
        warnFallback("keyring error: " + secret.error().message());
    // A keyring that is there but could not be read may hold the token, so
    // its absence from the file does not mean the user is signed out.
    auto missing = [&] {
        if (secret.error().is(ErrorId::keyring_failed))
            return fail(secret.error().wrap("tokenstore: cannot read the keyring"));
        return fail(ErrNotFound());
    };

    std::string path = QUON_TRY(fallbackPath());
    auto data = read_file(path);
    if (!data) {
        if (data.error().is(ErrorId::not_found)) return missing();
        return fail("read {}: {}", path, data.error().message());
    }
    auto tokens = parseTokenMap(*data);
    if (!tokens) return decodeFailure(tokens.error(), "decode auth.json");
    auto it = tokens->find(key);
    if (it == tokens->end()) return missing();
    return it->second;
}

Status Store::Set(std::string_view key, const Token* token) {
    if (token == nullptr) return fail("tokenstore: nil token");
    auto stored = keyring_->set(kService, key, ToJSON(*token));
    if (stored) {
        // The token now lives only in the keyring. Failing to tidy an old
        // copy out of the file does not undo the write that succeeded.
        (void)removeFromFile(key);
        return {};
    }
    warnFallback("keyring unavailable: " + stored.error().message());
    return storeInFile(key, *token);
}

Status Store::Delete(std::string_view key) {
    auto deleted = keyring_->del(kService, key);
    // A keyring that is there but failed may keep the token: not a fallback
    // to warn about but a failure to report, after the file copy is gone.
    const bool kept = !deleted && deleted.error().is(ErrorId::keyring_failed);
    if (!deleted && !kept && !deleted.error().is(ErrorId::not_found))
        warnFallback("keyring delete failed: " + deleted.error().message());
    auto removed = removeFromFile(key);
    if (kept) {
        Error e = deleted.error().wrap("tokenstore: could not remove the token from the keyring");
        if (!removed)
            e = Error(fmt::format("{}; {}", e.message(), removed.error().message()), e.id());
        return fail(e);
    }
    return removed;
}

} // namespace quon::pkg::tokenstore
