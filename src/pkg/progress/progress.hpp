#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>

#include "pkg/iostreams/iostreams.hpp"

namespace quon::pkg::progress {

// One self-updating line on standard error for a long transfer: the bytes
// so far, the total when it is known, and the rate, as in
// "12.5 MB of 200 MB (6%)  41.2 MB/s". Drawn only when standard error is a
// terminal, at most every 100 ms and not at all for a transfer shorter than
// that, and wiped by Done(), so scripted output never sees it.
class Line {
  public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    // Draws on the streams' standard error when it is a terminal.
    explicit Line(const iostreams::IOStreams& io);
    // For tests: an explicit stream, switch and clock.
    Line(std::ostream& err, bool enabled, Now now);
    ~Line();
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    // Starts the clock; `total` below 0 means unknown.
    void Start(std::int64_t total);
    void Add(std::size_t bytes);
    // Wipes the line if one was drawn. Safe to call more than once.
    void Done();

  private:
    void draw(Clock::time_point now);

    std::ostream* err_;
    bool enabled_;
    Now now_;
    std::int64_t total_ = -1;
    std::int64_t done_ = 0;
    Clock::time_point start_{};
    Clock::time_point last_draw_{};
    bool drawn_ = false;
};

} // namespace quon::pkg::progress
