#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/process.hpp"
#include "e2e/e2e_env.hpp"

namespace quon::e2e {
namespace {

using namespace std::chrono_literals;
using quon::testing::TempDir;

// A desktop's URL opener that hands the URL to headless Chromium, approving
// the consent page at once, and keeps the DOM of the page Chromium ends on
// (the receiver's result page after the redirect). Chromium gets a fresh
// profile and its own password store, so it never touches the keyring.
class ChromiumOpener {
  public:
    ChromiumOpener() {
        dir_.file("xdg-open",
                  "#!/bin/sh\n"
                  "/usr/bin/chromium --headless --no-sandbox --disable-gpu --disable-quic \\\n"
                  "  --no-first-run --disable-background-networking --disable-component-update \\\n"
                  "  --disable-sync --password-store=basic --user-data-dir=\"" +
                      profile_.str() +
                      "\" \\\n"
                      "  --dump-dom \"$1&auto_approve=1\" >\"" +
                      dom_path() + ".part\" 2>/dev/null\n" + "mv \"" + dom_path() + ".part\" \"" +
                      dom_path() + "\"\n",
                  std::filesystem::perms::owner_all);
    }

    std::string path_env() const { return dir_.str() + ":" + std::getenv("PATH"); }

    // The DOM Chromium dumped; Chromium may still be rendering when quon
    // exits, so this waits for it.
    std::string dom() const {
        for (int i = 0; i < 600 && !std::filesystem::exists(dom_path()); ++i)
            std::this_thread::sleep_for(50ms);
        std::ifstream in(dom_path());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

  private:
    std::string dom_path() const { return dir_.str() + "/dom.html"; }

    TempDir dir_;
    TempDir profile_;
};

// What the Secret Service holds for a host key.
std::string keyringSecret(const std::string& key) {
    std::ostringstream out;
    Command lookup{"secret-tool",
                   {"lookup", "service", "quon-cli", "username", key},
                   stdio::Null{},
                   stdio::Capture{&out}};
    auto st = run(Context::background().with_timeout(10s), lookup);
    if (!st) ADD_FAILURE() << "secret-tool: " << st.error().message();
    return out.str();
}

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(LoginE2E, SignsInThroughHeadlessChromium) {
    E2EEnv env;
    ChromiumOpener chromium;
    auto r = env.quon({"auth", "login", "--host", env.url() + "/", "--timeout", "45s"}, "",
                      {{"PATH", chromium.path_env()}});
    ASSERT_EQ(r.exit_code, 0) << r.err;

    EXPECT_TRUE(r.err.starts_with("Opening browser to: " + env.url() + "/cli-auth?cli_version="))
        << r.err;
    EXPECT_TRUE(r.out.starts_with("✓ logged in to " + env.url() +
                                  "\n  user: demo@acme-calls.example\n  scopes: campaigns:read, "))
        << r.out;
    EXPECT_NE(r.out.find("\n  access token expires: "), std::string::npos);

    std::string key = env.url().substr(std::string("http://").size());
    std::string secret = keyringSecret(key);
    EXPECT_NE(secret.find(R"("access_token":"ey)"), std::string::npos) << "a JWT is stored";
    EXPECT_NE(secret.find(R"("scope":"campaigns:read campaigns:write calls:read)"),
              std::string::npos)
        << secret;
    EXPECT_FALSE(std::filesystem::exists(env.config_dir() + "/auth.json"))
        << "the keyring was used, not the fallback file";

    std::string config = fileText(env.config_dir() + "/config.yml");
    EXPECT_NE(config.find(env.url()), std::string::npos) << config;
    EXPECT_NE(config.find("stats:read"), std::string::npos) << config;

    std::string dom = chromium.dom();
    EXPECT_NE(dom.find("You're signed in."), std::string::npos) << dom;

    // What was stored is a working token of the backend.
    auto stored = nlohmann::json::parse(secret, nullptr, false);
    ASSERT_TRUE(stored.is_object()) << secret;
    std::string profile =
        env.call("GET", "/api/v1/auth/profile", "", stored.value("access_token", ""));
    EXPECT_NE(profile.find("demo@acme-calls.example"), std::string::npos) << profile;
}

TEST(LoginE2E, ForgedStateIsShownInTheBrowserAndFailsTheCommand) {
    E2EEnv env;
    ChromiumOpener chromium;
    env.call("POST", "/__sandbox/consent", R"({"state_override":"X"})");
    auto r = env.quon({"auth", "login", "--host", env.url(), "--timeout", "45s"}, "",
                      {{"PATH", chromium.path_env()}});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err.ends_with("error: waiting for callback: oauth: state mismatch\n")) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(chromium.dom().find("State mismatch"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(env.config_dir() + "/config.yml"));
}

} // namespace
} // namespace quon::e2e
