#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace quon {

// Answers one yes/no question about many short texts in worker processes
// forked from this one. Each worker has its own copy of whatever global
// state the question needs, a library's caches and the lock in front of
// them included, so the workers never wait for one another the way threads
// of one process would. Fork after that state is set up (a plugin loaded,
// its tables read), so the workers share it with this process instead of
// each setting it up again.
//
// A worker answers the batches sent to it in the order they were sent. It
// ignores SIGINT (this process decides what Ctrl-C ends), and ends when its
// connection closes or this process dies.
class ForkedChecks {
  public:
    using Test = std::function<bool(std::string_view text)>;

    // Forks `workers` processes (at least 1) that answer `test`.
    static Result<std::unique_ptr<ForkedChecks>> Start(unsigned workers, Test test);
    // Closes the connections and waits for the workers to end.
    ~ForkedChecks();
    ForkedChecks(const ForkedChecks&) = delete;
    ForkedChecks& operator=(const ForkedChecks&) = delete;

    unsigned workers() const { return static_cast<unsigned>(workers_.size()); }
    // Sends a batch to worker `w`.
    Status Send(unsigned w, std::span<const std::string_view> texts);
    // The answers to the oldest batch sent to worker `w` that is not yet
    // received: one per text, 1 for yes and 0 for no.
    Result<std::vector<char>> Receive(unsigned w);

  private:
    struct Worker {
        int pid = -1;
        int fd = -1;
    };
    ForkedChecks() = default;

    std::vector<Worker> workers_;
};

} // namespace quon
