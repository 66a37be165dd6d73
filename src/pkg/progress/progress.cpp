/*
 * Draws and erases the progress line. Start resets the counters and the clock. Add accumulates
 * bytes and redraws once at least 100 ms have passed since the last draw. Done wipes whatever was
 * drawn. Each draw begins with a carriage return and an erase-line sequence, so it overwrites the
 * previous one in place.
 */
#include "pkg/progress/progress.hpp"

#include <ostream>

#include <fmt/format.h>

#include "pkg/cmdutil/format.hpp"

namespace quon::pkg::progress {

namespace {

constexpr auto kInterval = std::chrono::milliseconds(100);
// Moves to the start of the line and erases it.
constexpr std::string_view kWipe = "\r\x1b[K";

} // namespace

Line::Line(const iostreams::IOStreams& io) : Line(*io.err_out, io.is_stderr_tty, Clock::now) {}

Line::Line(std::ostream& err, bool enabled, Now now)
    : err_(&err), enabled_(enabled), now_(std::move(now)) {}

Line::~Line() {
    Done();
}

void Line::Start(std::int64_t total) {
    total_ = total;
    done_ = 0;
    // last_draw_ starts at Start's time, so the first draw waits a full interval.
    start_ = last_draw_ = now_();
}

void Line::Add(std::size_t bytes) {
    done_ += static_cast<std::int64_t>(bytes);
    if (!enabled_) return;
    auto now = now_();
    if (now - last_draw_ >= kInterval) draw(now);
}

void Line::draw(Clock::time_point now) {
    using cmdutil::FormatBytes;
    last_draw_ = now;
    std::string line(kWipe);
    line += FormatBytes(done_);
    // The percentage is rounded down: 50 of 200 bytes shows 25%. When the total is zero or unknown
    // it is left out, which also avoids dividing by zero.
    if (total_ > 0) line += fmt::format(" of {} ({}%)", FormatBytes(total_), done_ * 100 / total_);
    double seconds = std::chrono::duration<double>(now - start_).count();
    if (seconds > 0)
        line += fmt::format("  {}/s", FormatBytes(static_cast<std::int64_t>(done_ / seconds)));
    *err_ << line << std::flush;
    drawn_ = true;
}

void Line::Done() {
    if (!drawn_) return;
    *err_ << kWipe << std::flush;
    drawn_ = false;
}

} // namespace quon::pkg::progress
