/*
 * Tests how Context cancellation passes down a tree of derived contexts, how deadlines end waits,
 * and how derived deadlines combine. It also tests the Result helpers: QUON_TRY returns the first
 * error, and wrap_error or Error::wrap add a prefix while keeping the error's identity and exit
 * code.
 */
#include "base/context.hpp"

#include <gtest/gtest.h>

namespace quon {
namespace {

using namespace std::chrono_literals;

TEST(ContextTest, CancelReachesChildrenButNotParents) {
    auto root = Context::background();
    auto child = root.with_cancel();
    // The grandchild has a deadline of its own, yet it is still cancelled through its parent.
    auto grandchild = child.with_timeout(1h);
    EXPECT_FALSE(grandchild.done());

    child.cancel();
    EXPECT_TRUE(grandchild.done());
    EXPECT_EQ(grandchild.err()->message(), "context canceled");
    EXPECT_TRUE(grandchild.err()->is(ErrorId::canceled));
    EXPECT_FALSE(root.done());
}

TEST(ContextTest, DeadlineExpiresAndSleepStopsEarly) {
    auto ctx = Context::background().with_timeout(30ms);
    // sleep_for returns false when the context ends before the 5 s have passed.
    EXPECT_FALSE(ctx.sleep_for(5s));
    EXPECT_EQ(ctx.err()->message(), "context deadline exceeded");
    EXPECT_TRUE(ctx.err()->is(ErrorId::deadline_exceeded));
}

TEST(ContextTest, EarliestDeadlineWins) {
    auto outer = Context::background().with_timeout(10ms);
    auto inner = outer.with_timeout(1h);
    // The inner context asks for 1 h, but the outer 10 ms deadline is earlier, so the inner one
    // takes that deadline.
    EXPECT_EQ(inner.deadline(), outer.deadline());
}

Result<int> half(int v) {
    if (v % 2 != 0) return fail("odd value {}", v);
    return v / 2;
}

Result<int> quarter(int v) {
    // Trace: quarter(6) halves to 3, and half(3) fails with "odd value 3" with no prefix, because
    // only the first call is wrapped. quarter(5) fails in the first call and gets "first half: ".
    int h = QUON_TRY(wrap_error(half(v), "first half"));
    return QUON_TRY(half(h));
}

TEST(ErrorTest, TryPropagatesAndWrapKeepsIdentity) {
    EXPECT_EQ(quarter(8).value(), 2);
    EXPECT_EQ(quarter(6).error().message(), "odd value 3");
    EXPECT_EQ(quarter(5).error().message(), "first half: odd value 5");

    // The third argument is the exit code, and wrap keeps it along with the id.
    Error e("tokenstore: not found", ErrorId::not_found, 2);
    Error w = e.wrap("load token");
    EXPECT_EQ(w.message(), "load token: tokenstore: not found");
    EXPECT_TRUE(w.is(ErrorId::not_found));
    EXPECT_EQ(w.exit_code(), 2);
}

} // namespace
} // namespace quon
