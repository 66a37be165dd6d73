#include "base/process.hpp"

#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ostream>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "base/files.hpp"

extern char** environ;

namespace quon {

namespace {

// How often a waiting parent looks at its context and the child's state;
// well below what a person notices after Ctrl-C.
constexpr int poll_interval_ms = 10;

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Descriptors of the parent that belong to the child's side of a start.
struct FdList {
    std::vector<int> fds;
    ~FdList() {
        for (int& fd : fds)
            close_fd(fd);
    }
    int keep(int fd) {
        fds.push_back(fd);
        return fd;
    }
};

// 0 when `path` is a regular executable file, else the errno explaining why not.
int executable_error(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) != 0) return errno;
    return 0;
}

Error exec_error(std::string_view name, std::string_view reason) {
    return Error(fmt::format("exec: \"{}\": {}", name, reason));
}

Error spawn_error(const std::string& path, int err) {
    return Error(fmt::format("fork/exec {}: {}", path, errno_text(err)));
}

// Starts `path` with the given descriptors as the child's 0, 1 and 2 (-1 for
// the null device). Every source descriptor must be 3 or above so that the
// dup2 steps cannot overwrite each other; everything from 3 up is closed in
// the child, so sockets or files opened without O_CLOEXEC by other threads
// never leak into it.
Result<pid_t> spawn(const std::string& path, const std::vector<std::string>& argv,
                    const std::array<int, 3>& child_fds) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);

    for (int target = 0; target < 3; ++target) {
        int source = child_fds[static_cast<size_t>(target)];
        if (source < 0) {
            posix_spawn_file_actions_addopen(&actions, target, "/dev/null",
                                             target == 0 ? O_RDONLY : O_WRONLY, 0);
        } else {
            posix_spawn_file_actions_adddup2(&actions, source, target);
        }
    }
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    // The child starts with default signal handling whatever this process
    // blocks or ignores (SIGPIPE in particular).
    sigset_t empty;
    sigemptyset(&empty);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &empty);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> c_argv;
    c_argv.reserve(argv.size() + 1);
    for (const auto& a : argv)
        c_argv.push_back(const_cast<char*>(a.c_str()));
    c_argv.push_back(nullptr);

    pid_t pid = -1;
    int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, c_argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return std::unexpected(spawn_error(path, rc));
    return pid;
}

Status exit_result(int status) {
    if (WIFEXITED(status)) {
        if (WEXITSTATUS(status) == 0) return {};
        return fail("exit status {}", WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        const char* descr = sigdescr_np(WTERMSIG(status));
        std::string name = descr != nullptr ? descr : fmt::format("{}", WTERMSIG(status));
        if (!name.empty()) name[0] = static_cast<char>(std::tolower(name[0]));
        return fail("signal: {}{}", name, WCOREDUMP(status) ? " (core dumped)" : "");
    }
    return fail("unexpected wait status {}", status);
}

// Writing to a pipe whose reader has gone raises SIGPIPE, which would end
// this process. While it is blocked on this thread the write fails with
// EPIPE instead, and the pending signal is consumed.
class SigpipeBlock {
  public:
    SigpipeBlock() {
        sigset_t set = sigpipe_set();
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~SigpipeBlock() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    SigpipeBlock(const SigpipeBlock&) = delete;
    SigpipeBlock& operator=(const SigpipeBlock&) = delete;

    static void consume() {
        sigset_t set = sigpipe_set();
        timespec zero{};
        while (sigtimedwait(&set, nullptr, &zero) > 0) {
        }
    }

  private:
    static sigset_t sigpipe_set() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGPIPE);
        return set;
    }
    sigset_t old_{};
};

// Reads what is available from a captured pipe; closes it at end of file.
void drain(int& fd, std::ostream* sink) {
    char buf[64 * 1024];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
        sink->write(buf, n);
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        close_fd(fd);
    }
}

Result<std::string> resolve(std::string_view program) {
    if (program.empty()) return std::unexpected(exec_error(program, "no command"));
    return find_executable(program);
}

} // namespace

Result<std::string> find_executable(std::string_view name) {
    if (name.find('/') != std::string_view::npos) {
        std::string path(name);
        int err = executable_error(path);
        if (err == 0) return path;
        if (err == EISDIR || err == EACCES)
            return std::unexpected(exec_error(name, errno_text(err)));
        return std::unexpected(exec_error(name, fmt::format("stat {}: {}", path, errno_text(err))));
    }
    const char* env = std::getenv("PATH");
    std::string_view dirs = env != nullptr ? env : "";
    // An unset or empty PATH names no directory at all, not the current one.
    while (!dirs.empty()) {
        size_t colon = dirs.find(':');
        std::string dir(dirs.substr(0, colon));
        if (dir.empty()) dir = ".";
        std::string path = dir == "." ? std::string(name) : dir + "/" + std::string(name);
        if (executable_error(path) == 0) {
            if (path.front() != '/') {
                return std::unexpected(
                    exec_error(name, "cannot run executable found relative to current directory"));
            }
            return path;
        }
        if (colon == std::string_view::npos) break;
        // A trailing ':' still names the current directory.
        dirs = colon + 1 == dirs.size() ? "." : dirs.substr(colon + 1);
    }
    return std::unexpected(exec_error(name, "executable file not found in $PATH"));
}

Result<Process> Process::start(const Command& cmd) {
    std::string path = QUON_TRY(resolve(cmd.program));
    Process p;
    FdList child_side;
    std::array<int, 3> child_fds{-1, -1, -1};

    auto copy_of = [&](int fd) -> Result<int> {
        int copy = fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
        if (copy < 0) return fail("bad descriptor {}: {}", fd, errno_text(fd < 0 ? EBADF : errno));
        return child_side.keep(copy);
    };
    auto make_pipe = [&](int& parent_end, bool parent_writes) -> Result<int> {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return fail("pipe: {}", errno_text(errno));
        parent_end = parent_writes ? ends[1] : ends[0];
        ::fcntl(parent_end, F_SETFL, O_NONBLOCK);
        int child_end = parent_writes ? ends[0] : ends[1];
        // Keeps the child's end above 2 so the dup2 steps stay independent.
        int moved = ::fcntl(child_end, F_DUPFD_CLOEXEC, 3);
        ::close(child_end);
        if (moved < 0) return fail("pipe: {}", errno_text(errno));
        return child_side.keep(moved);
    };

    if (auto* fd = std::get_if<stdio::Fd>(&cmd.in)) {
        child_fds[0] = QUON_TRY(copy_of(fd->fd));
    } else if (auto* bytes = std::get_if<stdio::Bytes>(&cmd.in)) {
        child_fds[0] = QUON_TRY(make_pipe(p.stdin_pipe_, true));
        p.input_ = bytes->data;
    }
    std::array<std::pair<const OutputSink*, int*>, 2> outputs{std::pair{&cmd.out, &p.stdout_pipe_},
                                                              std::pair{&cmd.err, &p.stderr_pipe_}};
    std::array<std::ostream**, 2> sinks{&p.out_sink_, &p.err_sink_};
    for (size_t i = 0; i < outputs.size(); ++i) {
        const OutputSink& sink = *outputs[i].first;
        if (auto* fd = std::get_if<stdio::Fd>(&sink)) {
            child_fds[i + 1] = QUON_TRY(copy_of(fd->fd));
        } else if (auto* capture = std::get_if<stdio::Capture>(&sink)) {
            if (capture->stream == nullptr) return fail("capture into a null stream");
            child_fds[i + 1] = QUON_TRY(make_pipe(*outputs[i].second, false));
            *sinks[i] = capture->stream;
        }
    }

    std::vector<std::string> argv{cmd.program};
    argv.insert(argv.end(), cmd.args.begin(), cmd.args.end());
    p.pid_ = QUON_TRY(spawn(path, argv, child_fds));
    if (p.input_.empty()) close_fd(p.stdin_pipe_);
    return p;
}

Process::Process(Process&& other) noexcept {
    *this = std::move(other);
}

Process& Process::operator=(Process&& other) noexcept {
    if (this == &other) return *this;
    kill_and_reap();
    close_pipes();
    pid_ = std::exchange(other.pid_, -1);
    stdin_pipe_ = std::exchange(other.stdin_pipe_, -1);
    stdout_pipe_ = std::exchange(other.stdout_pipe_, -1);
    stderr_pipe_ = std::exchange(other.stderr_pipe_, -1);
    input_ = other.input_;
    out_sink_ = other.out_sink_;
    err_sink_ = other.err_sink_;
    return *this;
}

Process::~Process() {
    kill_and_reap();
    close_pipes();
}

void Process::kill_and_reap() {
    if (pid_ < 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

void Process::close_pipes() {
    close_fd(stdin_pipe_);
    close_fd(stdout_pipe_);
    close_fd(stderr_pipe_);
}

Status Process::wait(const Context& ctx) {
    if (pid_ < 0) return fail("wait: process already waited for");
    SigpipeBlock sigpipe_blocked;
    size_t written = 0;
    int status = 0;
    bool exited = false;
    while (true) {
        if (auto err = ctx.err()) {
            kill_and_reap();
            close_pipes();
            return std::unexpected(*err);
        }
        if (!exited && ::waitpid(pid_, &status, WNOHANG) == pid_) {
            exited = true;
            // Nobody is left to read the rest of standard input.
            close_fd(stdin_pipe_);
        }
        // Output still open after the exit belongs to a grandchild that
        // inherited it; like a shell pipeline, wait for its end of file.
        if (exited && stdout_pipe_ < 0 && stderr_pipe_ < 0) break;

        std::array<pollfd, 3> fds{pollfd{stdin_pipe_, POLLOUT, 0}, pollfd{stdout_pipe_, POLLIN, 0},
                                  pollfd{stderr_pipe_, POLLIN, 0}};
        if (::poll(fds.data(), fds.size(), poll_interval_ms) <= 0) continue;

        if (fds[0].revents != 0 && stdin_pipe_ >= 0) {
            ssize_t n = ::write(stdin_pipe_, input_.data() + written, input_.size() - written);
            if (n > 0) written += static_cast<size_t>(n);
            if (n < 0 && errno == EPIPE) SigpipeBlock::consume();
            // A reader that stops early is the child's business, not an error.
            if (written == input_.size() || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                close_fd(stdin_pipe_);
            }
        }
        if (fds[1].revents != 0 && stdout_pipe_ >= 0) drain(stdout_pipe_, out_sink_);
        if (fds[2].revents != 0 && stderr_pipe_ >= 0) drain(stderr_pipe_, err_sink_);
    }
    pid_ = -1;
    if (WIFEXITED(status)) exit_code_ = WEXITSTATUS(status);
    return exit_result(status);
}

Status run(const Context& ctx, const Command& cmd) {
    auto p = Process::start(cmd);
    if (!p) return std::unexpected(p.error());
    return p->wait(ctx);
}

Result<pid_t> spawn_and_reap(std::string_view program, const std::vector<std::string>& args) {
    std::string path = QUON_TRY(resolve(program));
    std::vector<std::string> argv{std::string(program)};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_t pid = QUON_TRY(spawn(path, argv, {-1, -1, -1}));
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return pid;
}

} // namespace quon
