#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/context.hpp"
#include "cmd/version/version.hpp"
#include "pkg/factory/factory.hpp"
#include "pkg/tokenstore/token.hpp"
#include "support/fake_keyring.hpp"
#include "support/temp_env.hpp"

namespace quon::testing {

struct RunResult {
    int exit_code = 0;
    std::string out;
    std::string err;
};

// Runs whole command lines in-process the way the executable does (root
// command, pre-run hook, "error: " line, exit status) against buffer
// streams, a private configuration directory and an in-memory keyring that
// lasts across runs. Each run gets a fresh Factory, as each process would.
class CmdEnv {
  public:
    CmdEnv();

    // Standard input for the next runs, and whether it pretends to be a terminal.
    void set_stdin(std::string text, bool tty = false);
    // Standard output pretends to be a terminal of `width` columns; colour
    // follows it unless NO_COLOR is set or --no-color is given.
    void set_stdout_tty(bool tty, int width = 0);

    RunResult run(std::vector<std::string> args, const Context& ctx = Context::background());

    // Stores a token for a host as login would.
    void store_token(const std::string& host, const pkg::tokenstore::Token& token);
    std::optional<pkg::tokenstore::Token> stored_token(const std::string& host);
    void write_config(const std::string& yaml);
    std::string config_dir() const { return dir_.str() + "/quon"; }

    pkg::tokenstore::testing::FakeKeyring& keyring() { return keyring_; }

    static inline const cmd::version::BuildInfo kBuild{"1.2.3", "abc1234", "2026-01-02T03:04:05Z"};

  private:
    std::unique_ptr<pkg::tokenstore::Store> new_store(std::ostream* warn);

    TempDir dir_;
    ScopedEnv env_;
    pkg::tokenstore::testing::FakeKeyring keyring_;
    std::string stdin_;
    bool stdin_tty_ = false;
    bool stdout_tty_ = false;
    int width_ = 0;
};

// A token that expires an hour from now.
pkg::tokenstore::Token fresh_token(std::string access = "tok-1", std::string refresh = "ref-1");

} // namespace quon::testing
