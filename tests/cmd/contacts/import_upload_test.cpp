/*
 * Tests RetryDelay, which chooses the wait before a refused batch is sent again. It works from the
 * failure count, the Retry-After header value, the current time and a random generator.
 */
#include "cmd/contacts/import_upload.hpp"

#include <set>

#include <gtest/gtest.h>

namespace quon::cmd::contacts {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

TEST(RetryDelayTest, TheServerSaysOrTheWaitDoubles) {
    // A fixed now turns each HTTP date into a fixed distance. A far later date is capped at one
    // minute, as is 600 seconds.
    const auto now = std::chrono::system_clock::from_time_t(1445412480);
    std::mt19937_64 random(1);
    // What the server asks for, up to a minute.
    EXPECT_EQ(RetryDelay(1, "3", now, random), 3000ms);
    EXPECT_EQ(RetryDelay(4, "0", now, random), 0ms);
    EXPECT_EQ(RetryDelay(1, "600", now, random), 60000ms);
    EXPECT_EQ(RetryDelay(1, "Wed, 21 Oct 2015 07:28:10 GMT", now, random), 10000ms);
    EXPECT_EQ(RetryDelay(1, "Wed, 21 Oct 2016 07:28:10 GMT", now, random), 60000ms);
    // Else 1, 2, 4, 8 seconds, each less up to half at random.
    for (auto retry_after :
         {std::optional<std::string_view>{}, std::optional<std::string_view>{"soon"}}) {
        for (int failed = 1; failed <= 4; ++failed) {
            // full doubles per failure, so 3 failures give 4000 ms and every wait must lie between
            // 2000 and 4000 ms.
            const milliseconds full = 1000ms * (1 << (failed - 1));
            std::set<std::int64_t> seen;
            for (int i = 0; i < 50; ++i) {
                const auto wait = RetryDelay(failed, retry_after, now, random);
                EXPECT_GE(wait, full / 2);
                EXPECT_LE(wait, full);
                seen.insert(wait.count());
            }
            EXPECT_GT(seen.size(), 10u) << "no jitter after " << failed << " failures";
        }
    }
    EXPECT_EQ(RetryDelay(30, std::nullopt, now, random), 60000ms);
}

} // namespace
} // namespace quon::cmd::contacts
