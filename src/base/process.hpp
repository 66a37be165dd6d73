#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <variant>
#include <vector>

#include "base/context.hpp"
#include "base/error.hpp"

namespace quon {

// Finds `name` on PATH the way a shell would, giving the full path of the
// first regular executable file. A name with a slash is checked as it is.
// Not found: `exec: "jq": executable file not found in $PATH`. A hit in a
// relative PATH entry (".", "") is refused rather than run from the
// current directory.
Result<std::string> find_executable(std::string_view name);

namespace stdio {
// The null device.
struct Null {};
// An open descriptor of the caller, e.g. the process's own 1 or 2. The caller
// keeps it open until the child has started.
struct Fd {
    int fd;
};
// Standard input fed from memory; the bytes must outlive the wait.
struct Bytes {
    std::string_view data;
};
// Standard output or error collected into a stream while waiting.
struct Capture {
    std::ostream* stream;
};
} // namespace stdio

using InputSource = std::variant<stdio::Null, stdio::Fd, stdio::Bytes>;
using OutputSink = std::variant<stdio::Null, stdio::Fd, stdio::Capture>;

// One program run: no shell is involved, `args` are argv[1..]. A program
// without a slash is looked up on PATH. The child inherits the environment
// and nothing but its three standard descriptors.
struct Command {
    std::string program;
    std::vector<std::string> args;
    InputSource in = stdio::Null{};
    OutputSink out = stdio::Null{};
    OutputSink err = stdio::Null{};
};

// A started child. Destroying one that was never waited for kills and reaps
// it, so no zombie and no orphan outlives the owner.
class Process {
  public:
    // Start failures read `exec: "x": ...` (lookup) or "fork/exec PATH: reason".
    static Result<Process> start(const Command& cmd);

    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process();

    pid_t pid() const { return pid_; }
    // The exit code after a wait that saw the child exit; -1 otherwise.
    int exit_code() const { return exit_code_; }

    // Feeds standard input, drains captured output and waits for the exit.
    // A non-zero exit is "exit status N", a signal "signal: killed". When
    // `ctx` is done first the child is killed and reaped and the result is
    // the context's error.
    Status wait(const Context& ctx);

  private:
    Process() = default;
    void kill_and_reap();
    void close_pipes();

    pid_t pid_ = -1;
    int exit_code_ = -1;
    int stdin_pipe_ = -1;
    int stdout_pipe_ = -1;
    int stderr_pipe_ = -1;
    std::string_view input_;
    std::ostream* out_sink_ = nullptr;
    std::ostream* err_sink_ = nullptr;
};

// start + wait.
Status run(const Context& ctx, const Command& cmd);

// Starts `program` with `args`, all three standard streams on the null
// device, and returns at once; a background thread reaps the child and
// ignores its exit status. For launchers such as xdg-open.
Result<pid_t> spawn_and_reap(std::string_view program, const std::vector<std::string>& args);

} // namespace quon
