/*
 * Default asynchronous get for keyrings that answer at once: startGet only captures the arguments,
 * and finish either fails with the context's error or calls get.
 */
#include "pkg/tokenstore/keyring.hpp"

namespace quon::pkg::tokenstore {

namespace {

class GetWhenFinished final : public PendingSecret {
  public:
    GetWhenFinished(Keyring& keyring, std::string_view service, std::string_view account)
        : keyring_(keyring), service_(service), account_(account) {}

    Result<std::string> finish(const Context& ctx) override {
        // A context that is already done ends the wait before the keyring is touched.
        if (auto e = ctx.err()) return fail(*e);
        return keyring_.get(service_, account_);
    }

  private:
    // Held by reference, so the PendingSecret must not outlive the Keyring that made it.
    Keyring& keyring_;
    // Copied because the caller's string_views need not outlive startGet.
    std::string service_;
    std::string account_;
};

} // namespace

std::unique_ptr<PendingSecret> Keyring::startGet(std::string_view service,
                                                 std::string_view account) {
    return std::make_unique<GetWhenFinished>(*this, service, account);
}

} // namespace quon::pkg::tokenstore
