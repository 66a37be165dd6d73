/*
 * Checks TruncateMid: strings of up to 50 bytes stay whole, and longer ones keep their first 23
 * bytes, then "...", then their last 24.
 */
#include "cmd/webhook/text.hpp"

#include <gtest/gtest.h>

namespace quon::cmd::webhook {
namespace {

TEST(WebhookTextTest, TruncateMidKeepsBothEnds) {
    const std::string url50 = "http://h/" + std::string(41, 'x');
    ASSERT_EQ(url50.size(), 50u);
    EXPECT_EQ(TruncateMid(url50), url50);

    std::string url51;
    for (int i = 0; i < 51; ++i)
        url51.push_back(static_cast<char>('A' + i % 26));
    auto shown = TruncateMid(url51);
    EXPECT_EQ(shown, url51.substr(0, 23) + "..." + url51.substr(27));
    EXPECT_EQ(shown.size(), 50u);

    // Multi-byte characters at either cut are left out whole.
    const std::string wide =
        std::string(22, 'a') + "ü" + std::string(10, 'm') + "ü" + std::string(23, 'z');
    // The 59-byte string's 23rd byte starts the first "ü", and its last 24 bytes begin inside the
    // second, so both cuts shrink: 22 + 3 + 23 = 48 bytes.
    EXPECT_EQ(TruncateMid(wide), std::string(22, 'a') + "..." + std::string(23, 'z'));
}

} // namespace
} // namespace quon::cmd::webhook
