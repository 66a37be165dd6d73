/*
 * Implements the end-to-end scene. The constructor starts the sandbox in this process and writes
 * its CA certificate, if it has one, into the scene's home. quon runs the built binary as a child
 * process under a scoped environment and captures its output. login drives the loopback sign-in
 * through a curl-based xdg-open placed first on PATH, and call talks to the sandbox directly over
 * HTTP. quon, login and call all trust the same certificate file whenever the sandbox provides
 * one.
 */
#include "e2e/e2e_env.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <httplib.h>

#include "base/process.hpp"

namespace quon::e2e {

using quon::testing::ScopedEnv;

std::string quon_binary() {
    // QUON_E2E_BINARY must be defined as a string when this file is compiled.
    return QUON_E2E_BINARY;
}

std::string curl_opener_dir() {
    // Built once per process through a static local; the PID in the name keeps concurrent test
    // processes out of each other's directory.
    static const std::string dir = [] {
        std::string d = (std::filesystem::temp_directory_path() /
                         ("quon-e2e-opener-" + std::to_string(::getpid())))
                            .string();
        std::filesystem::create_directories(d);
        std::ofstream(d + "/xdg-open") << "#!/bin/sh\n"
                                          "# Approves the consent page at once and follows the\n"
                                          "# redirect to the loopback receiver, like a browser.\n"
                                          "exec curl -sS -L -o /dev/null --max-time 20 "
                                          "${SSL_CERT_FILE:+--cacert \"$SSL_CERT_FILE\"} \\\n"
                                          "    \"$1&auto_approve=1\"\n";
        // owner_all makes the script executable, which the PATH lookup needs.
        std::filesystem::permissions(d + "/xdg-open", std::filesystem::perms::owner_all);
        return d;
    }();
    return dir;
}

sandbox::Options E2EEnv::quiet_options() {
    sandbox::Options o;
    o.quiet = true;
    return o;
}

E2EEnv::E2EEnv(sandbox::Options options) : binary_(quon_binary()) {
    auto sb = sandbox::Sandbox::start(std::move(options));
    // A sandbox that fails to start throws, so an E2EEnv always has a running backend.
    if (!sb) throw std::runtime_error("start sandbox: " + sb.error().message());
    sandbox_ = std::move(*sb);
    url_ = sandbox_->base_url();
    // An empty PEM means there is no certificate to trust, and no file is written.
    if (!sandbox_->certificate_pem().empty()) {
        std::ofstream(home_.str() + "/sandbox-ca.pem") << sandbox_->certificate_pem();
    }
}

E2EEnv::~E2EEnv() = default;

QuonRun E2EEnv::quon(const std::vector<std::string>& args, const std::string& stdin_text,
                     const std::map<std::string, std::string>& env) {
    ScopedEnv scoped;
    // Variables go back to their earlier values when scoped is destroyed. NO_COLOR and QUON_DEBUG
    // are cleared so the caller's shell cannot change the output, and the extra entries are
    // applied last, so they override these settings.
    scoped.set("XDG_CONFIG_HOME", config_home()).unset("NO_COLOR").unset("QUON_DEBUG");
    if (!sandbox_->certificate_pem().empty())
        scoped.set("SSL_CERT_FILE", home_.str() + "/sandbox-ca.pem");
    for (const auto& [k, v] : env)
        scoped.set(k, v);

    std::ostringstream out, err;
    Command cmd{binary_, args, stdio::Bytes{stdin_text}, stdio::Capture{&out},
                stdio::Capture{&err}};
    QuonRun run;
    auto p = Process::start(cmd);
    if (!p) {
        ADD_FAILURE() << "start quon: " << p.error().message();
        return run;
    }
    // A wait error counts as a failure only when no exit code was recorded.
    auto st = p->wait(Context::background().with_timeout(std::chrono::seconds(60)));
    if (!st && p->exit_code() < 0) ADD_FAILURE() << "quon did not exit: " << st.error().message();
    run.exit_code = p->exit_code();
    run.out = out.str();
    run.err = err.str();
    return run;
}

void E2EEnv::login() {
    // The opener directory comes first on PATH, so its xdg-open is found before any installed one.
    std::string path = curl_opener_dir() + ":" + std::getenv("PATH");
    auto r = quon({"auth", "login", "--host", url_, "--timeout", "30s"}, "", {{"PATH", path}});
    ASSERT_EQ(r.exit_code, 0) << r.err;
}

std::string E2EEnv::call(const std::string& method, const std::string& path,
                         const std::string& body, const std::string& bearer) {
    httplib::Client client(url_);
    if (!sandbox_->certificate_pem().empty())
        client.set_ca_cert_path(home_.str() + "/sandbox-ca.pem");
    // URL encoding is turned off, so paths are sent exactly as written.
    client.set_url_encode(false);
    httplib::Headers headers;
    if (!bearer.empty()) headers.emplace("Authorization", "Bearer " + bearer);
    // Any method other than GET or DELETE is sent as a POST.
    httplib::Result res = method == "GET" ? client.Get(path, headers)
                          : method == "DELETE"
                              ? client.Delete(path, headers, body, "application/json")
                              : client.Post(path, headers, body, "application/json");
    // A transport error fails the test and returns an empty body.
    if (!res) {
        ADD_FAILURE() << method << " " << path << ": " << httplib::to_string(res.error());
        return {};
    }
    return res->body;
}

} // namespace quon::e2e
