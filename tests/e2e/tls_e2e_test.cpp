#include <gtest/gtest.h>

#include "e2e/e2e_env.hpp"

namespace quon::e2e {
namespace {

sandbox::Options tls_options() {
    auto o = E2EEnv::quiet_options();
    o.tls = true;
    return o;
}

// The sandbox's certificate is trusted only through SSL_CERT_FILE (which the
// scene sets); verification itself can never be switched off.
TEST(TlsE2E, PrivateCAThroughSslCertFile) {
    E2EEnv env(tls_options());
    ASSERT_TRUE(env.url().starts_with("https://127.0.0.1:"));
    env.login();

    auto r = env.quon({"api", "/campaigns", "--jq", ".data.total"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "12\n");

    r = env.quon({"api", "/campaigns"}, "",
                 {{"SSL_CERT_FILE", "/etc/ssl/certs/ca-certificates.crt"}});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err.starts_with("error: request: Get \"" + env.url() + "/api/v1/campaigns\": "))
        << r.err;
    EXPECT_NE(r.err.find("certificate"), std::string::npos) << r.err;
}

} // namespace
} // namespace quon::e2e
