#include <fstream>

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

// A host written without a scheme is the https host of the same stored
// token, for the global flag and for config.yml alike; messages keep the
// host as typed.
TEST(TlsE2E, HostWithoutSchemeIsHttps) {
    E2EEnv env(tls_options());
    env.login();
    const std::string bare = env.url().substr(std::string("https://").size());

    auto r = env.quon({"--host", bare, "api", "/campaigns", "--jq", ".data.total"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "12\n");

    r = env.quon({"--host", bare, "auth", "refresh"});
    EXPECT_EQ(r.exit_code, 0) << r.err;

    std::ofstream(env.config_dir() + "/config.yml") << "host: " << bare << "\n";
    r = env.quon({"auth", "status"});
    EXPECT_TRUE(r.out.starts_with("✓ Logged in to " + bare + "\n")) << r.out << r.err;
    r = env.quon({"api", "/campaigns", "--jq", ".data.total"});
    EXPECT_EQ(r.out, "12\n") << r.err;
}

} // namespace
} // namespace quon::e2e
