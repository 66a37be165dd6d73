/*
 * Runs the CLI's root command in-process for tests, with stdin, stdout and stderr bound to strings
 * and the config directory pointed at a private temporary directory. Each run builds a new token
 * Store over one shared fake keyring, so tokens stored by one run, or by store_token, are seen by
 * later runs and by stored_token. Terminal settings and stdin text must be set before run, which
 * replays the same stdin text on every call.
 */
#include "support/cmd_env.hpp"

#include <cstdlib>
#include <fstream>

#include "cmd/root/root.hpp"
#include "pkg/apiclient/client.hpp"

namespace quon::testing {

namespace {

using pkg::tokenstore::testing::FakeKeyring;

// Lets each run's Store use the one keyring that outlives the runs.
class SharedKeyring : public pkg::tokenstore::Keyring {
  public:
    // Holds only a reference, so the FakeKeyring must outlive every Store built over it.
    explicit SharedKeyring(FakeKeyring& k) : k_(k) {}
    Result<std::string> get(std::string_view s, std::string_view a) override {
        return k_.get(s, a);
    }
    Status set(std::string_view s, std::string_view a, std::string_view v) override {
        return k_.set(s, a, v);
    }
    Status del(std::string_view s, std::string_view a) override { return k_.del(s, a); }

  private:
    FakeKeyring& k_;
};

} // namespace

CmdEnv::CmdEnv() {
    // Pointing XDG_CONFIG_HOME at the temporary directory keeps runs away from the user's real
    // config, and clearing NO_COLOR and QUON_DEBUG makes colour and debug output depend on the
    // test alone.
    env_.set("XDG_CONFIG_HOME", dir_.str()).unset("NO_COLOR").unset("QUON_DEBUG");
}

void CmdEnv::set_stdin(std::string text, bool tty) {
    stdin_ = std::move(text);
    stdin_tty_ = tty;
}

void CmdEnv::set_stdout_tty(bool tty, int width) {
    stdout_tty_ = tty;
    width_ = width;
}

std::unique_ptr<pkg::tokenstore::Store> CmdEnv::new_store(std::ostream* warn) {
    return std::make_unique<pkg::tokenstore::Store>(warn,
                                                    std::make_unique<SharedKeyring>(keyring_));
}

RunResult CmdEnv::run(std::vector<std::string> args, const Context& ctx) {
    // A fresh stream per run means each run reads the stored text from its start.
    std::istringstream in(stdin_);
    std::ostringstream out, err;
    pkg::iostreams::IOStreams io;
    io.in = &in;
    io.out = &out;
    io.err_out = &err;
    io.is_stdin_tty = stdin_tty_;
    io.is_stdout_tty = stdout_tty_;
    io.pretend_width = width_;
    // NO_COLOR is read at each run, so a test can set it after construction; colour also needs
    // stdout to act as a terminal.
    io.color_enabled = stdout_tty_ && std::getenv("NO_COLOR") == nullptr;

    // Store warnings go to the run's stderr, where the test can see them.
    auto store = new_store(&err);
    auto f = pkg::factory::NewWith({&io, store.get()});
    f->AppVersion = kBuild.version;
    int code = cmd::root::Run(*f, kBuild, args, ctx);
    // The streams are local, so the result keeps copies of their text for the caller.
    return RunResult{code, out.str(), err.str()};
}

void CmdEnv::store_token(const std::string& host, const pkg::tokenstore::Token& token) {
    auto store = new_store(nullptr);
    auto st = store->Set(pkg::apiclient::HostKey(host), &token);
    // Failure to store throws, so setup errors stop the test at once instead of showing up later
    // as missing tokens.
    if (!st) throw std::runtime_error(st.error().message());
}

std::optional<pkg::tokenstore::Token> CmdEnv::stored_token(const std::string& host) {
    auto store = new_store(nullptr);
    auto tok = store->Get(pkg::apiclient::HostKey(host));
    // Any lookup error, including no token stored, comes back as nullopt.
    if (!tok) return std::nullopt;
    return *tok;
}

void CmdEnv::write_config(const std::string& yaml) {
    std::filesystem::create_directories(config_dir());
    // The file is replaced, not appended to, each time it is written.
    std::ofstream(config_dir() + "/config.yml") << yaml;
}

// Builds a token that expires one hour from now with the campaigns:read scope, so commands treat
// it as valid.
pkg::tokenstore::Token fresh_token(std::string access, std::string refresh) {
    return {std::move(access), std::move(refresh),
            pkg::tokenstore::Clock::now() + std::chrono::hours(1), "campaigns:read"};
}

} // namespace quon::testing
