#include "pkg/tokenstore/store.hpp"

#include <string>

#include "base/files.hpp"
#include "pkg/tokenstore/authfile.hpp"

namespace quon::pkg::tokenstore {

Error ErrNotFound() {
    return Error("tokenstore: not found", ErrorId::not_found);
}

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
    auto secret = keyring_->get(kService, key);
    if (secret) return wrap_error(ParseToken(*secret), "decode token");
    if (!secret.error().is(ErrorId::not_found))
        warnFallback("keyring error: " + secret.error().message());

    std::string path = QUON_TRY(fallbackPath());
    auto data = read_file(path);
    if (!data) {
        if (data.error().is(ErrorId::not_found)) return fail(ErrNotFound());
        return fail("read {}: {}", path, data.error().message());
    }
    auto tokens = QUON_TRY(wrap_error(parseTokenMap(*data), "decode auth.json"));
    auto it = tokens.find(key);
    if (it == tokens.end()) return fail(ErrNotFound());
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
    if (!deleted && !deleted.error().is(ErrorId::not_found))
        warnFallback("keyring delete failed: " + deleted.error().message());
    return removeFromFile(key);
}

} // namespace quon::pkg::tokenstore
