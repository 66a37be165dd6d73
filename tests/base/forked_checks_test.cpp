/*
 * Tests ForkedChecks, which starts forked worker processes that apply a predicate to batches of
 * texts. A batch sent to a worker comes back as one char per text, 1 for yes and 0 for no. Each
 * worker answers its batches in the order they were sent, independently of the other workers. A
 * worker that dies shows up as an error from Receive.
 */
#include "base/forked_checks.hpp"

#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

namespace quon {
namespace {

// Yes for texts of even length.
bool evenLength(std::string_view text) {
    return text.size() % 2 == 0;
}

TEST(ForkedChecks, AnswersComeBackPerWorkerInOrder) {
    auto pool = ForkedChecks::Start(2, evenLength);
    ASSERT_TRUE(pool.has_value()) << pool.error().message();
    auto& checks = **pool;
    ASSERT_EQ(checks.workers(), 2u);
    // The 4-byte text with NULs counts as even length, so texts reach the worker with their full
    // length.
    const std::vector<std::string_view> first = {"ab", "abc", "", std::string_view("x\0y\0", 4)};
    const std::vector<std::string_view> second = {"a"};
    ASSERT_TRUE(checks.Send(0, first));
    ASSERT_TRUE(checks.Send(0, second));
    ASSERT_TRUE(checks.Send(1, second));
    // An empty batch gets an empty answer.
    ASSERT_TRUE(checks.Send(1, {}));
    EXPECT_EQ(checks.Receive(0).value(), (std::vector<char>{1, 0, 1, 1}));
    EXPECT_EQ(checks.Receive(1).value(), (std::vector<char>{0}));
    // Worker 0's second answer arrives only after its first, even with worker 1 read in between.
    EXPECT_EQ(checks.Receive(0).value(), (std::vector<char>{0}));
    EXPECT_EQ(checks.Receive(1).value(), (std::vector<char>{}));
}

TEST(ForkedChecks, AWorkerThatDiesIsAnErrorNotAHang) {
    auto pool = ForkedChecks::Start(1, [](std::string_view text) {
        if (text == "die") ::_exit(3);
        return true;
    });
    ASSERT_TRUE(pool.has_value());
    const std::vector<std::string_view> batch = {"ok", "die"};
    ASSERT_TRUE((*pool)->Send(0, batch));
    auto answer = (*pool)->Receive(0);
    ASSERT_FALSE(answer.has_value());
    // Workers are numbered from 1 in the message although Send and Receive index them from 0.
    EXPECT_EQ(answer.error().message(), "check worker 1 ended unexpectedly");
    // Sending to it now fails too, without a SIGPIPE ending this process.
    for (int i = 0; i < 3; ++i)
        (void)(*pool)->Send(0, batch);
}

} // namespace
} // namespace quon
