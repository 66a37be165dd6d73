/*
 * Drives progress::Line with a fake clock to check when it draws, what the line shows, and that
 * Done wipes it. Moving FakeClock::t between calls stands in for elapsed time.
 */
#include "pkg/progress/progress.hpp"

#include <sstream>

#include <gtest/gtest.h>

namespace quon::pkg::progress {
namespace {

using namespace std::chrono_literals;

struct FakeClock {
    Line::Clock::time_point t{};
    Line::Now now() {
        // The lambda captures this, so the clock must outlive the Line.
        return [this] { return t; };
    }
};

TEST(ProgressLineTest, ThrottledLineWithTotalAndRateThenWiped) {
    std::ostringstream err;
    FakeClock clock;
    {
        Line line(err, true, clock.now());
        // The total is 4 MiB, and 1 MiB after 500 ms is 25% at 2.0 MB/s, so sizes and rates are in
        // 1024-byte units.
        line.Start(4 << 20);
        line.Add(512 << 10); // within the first 100 ms: nothing yet
        EXPECT_EQ(err.str(), "");
        clock.t += 500ms;
        line.Add(512 << 10);
        EXPECT_EQ(err.str(), "\r\x1b[K1.0 MB of 4.0 MB (25%)  2.0 MB/s");
        clock.t += 50ms;
        line.Add(1 << 20); // too soon after the last draw
        // This is 500 ms after the last draw, so Add(0) draws 2 MiB (50%) over 1 s. The second
        // Done and the destructor add nothing after the wipe.
        clock.t += 450ms;
        line.Add(0);
        line.Done();
        line.Done();
    }
    EXPECT_EQ(err.str(), "\r\x1b[K1.0 MB of 4.0 MB (25%)  2.0 MB/s"
                         "\r\x1b[K2.0 MB of 4.0 MB (50%)  2.0 MB/s"
                         "\r\x1b[K");
}

TEST(ProgressLineTest, UnknownTotalShowsBytesAndRate) {
    std::ostringstream err;
    FakeClock clock;
    Line line(err, true, clock.now());
    line.Start(-1);
    clock.t += 2s;
    line.Add(3000);
    // 3000 / 1024 ≈ 2.9 KB, and 1500 bytes per second ≈ 1.5 KB/s.
    EXPECT_EQ(err.str(), "\r\x1b[K2.9 KB  1.5 KB/s");
}

TEST(ProgressLineTest, SilentWithoutATerminal) {
    std::ostringstream err;
    FakeClock clock;
    {
        Line line(err, false, clock.now());
        line.Start(100);
        clock.t += 1s;
        line.Add(100);
        line.Done();
    }
    // A transfer shorter than one interval draws nothing either.
    {
        Line line(err, true, clock.now());
        line.Start(100);
        line.Add(100);
    }
    EXPECT_EQ(err.str(), "");
}

} // namespace
} // namespace quon::pkg::progress
