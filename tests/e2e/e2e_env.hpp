#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sandbox/infra/server.hpp"
#include "support/temp_env.hpp"

namespace quon::e2e {

struct QuonRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// One end-to-end scene: a sandbox backend in this process (on 127.0.0.1),
// a private configuration directory, and the real `quon` binary run as a
// child process against them. The keyring is whatever the environment
// offers (tests/e2e/keyring_env.sh gives a live one).
class E2EEnv {
  public:
    explicit E2EEnv(sandbox::Options options = quiet_options());
    ~E2EEnv();

    const std::string& url() const { return url_; }
    // XDG_CONFIG_HOME of the scene, and quon's directory inside it.
    std::string config_home() const { return home_.str() + "/config"; }
    std::string config_dir() const { return config_home() + "/quon"; }
    sandbox::Sandbox& sandbox() { return *sandbox_; }

    // Runs `quon ARGS...` with the scene's configuration directory, the
    // given standard input and extra environment, and a 60-second limit.
    QuonRun quon(const std::vector<std::string>& args, const std::string& stdin_text = "",
                 const std::map<std::string, std::string>& env = {});

    // Signs in through the real loopback flow: `quon auth login` with an
    // `xdg-open` that approves the consent page with curl. Fails the test on
    // any error.
    void login();

    // A JSON request to the sandbox's own control surface or API.
    std::string call(const std::string& method, const std::string& path,
                     const std::string& body = "", const std::string& bearer = "");

    // Runs another copy of the program from now on (as installed elsewhere).
    void use_binary(std::string path) { binary_ = std::move(path); }

    static sandbox::Options quiet_options();

  private:
    quon::testing::TempDir home_;
    std::unique_ptr<sandbox::Sandbox> sandbox_;
    std::string url_;
    std::string binary_;
};

// Path of the built quon binary.
std::string quon_binary();
// A directory holding an `xdg-open` that follows the consent page with curl,
// so sign-in needs no browser.
std::string curl_opener_dir();

} // namespace quon::e2e
