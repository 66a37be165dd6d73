#include <gtest/gtest.h>

#include "cmd/webhook/text.hpp"

namespace quon::cmd::webhook {
namespace {

TEST(WebhookTextTest, TruncateKeepsWholeCharacters) {
    const std::string a32(32, 'a');
    const std::string a33(33, 'a');
    EXPECT_EQ(Truncate(a32, 32), a32);
    EXPECT_EQ(Truncate(a33, 32), std::string(31, 'a') + "…");
    // "é" is two bytes: at bytes 30-31 a cut after 31 bytes would split it.
    const std::string split = std::string(30, 'b') + "é" + "cc";
    EXPECT_EQ(Truncate(split, 32), std::string(30, 'b') + "…");
    // A four-byte character straddling the cut goes whole.
    EXPECT_EQ(Truncate("0123456789abcde😀xyz", 18), "0123456789abcde…");
    EXPECT_EQ(Truncate("0123456789abcdefghijk", 18), "0123456789abcdefg…");
    EXPECT_EQ(Truncate("", 18), "");
    // Bytes that are no UTF-8 count as characters of their own.
    EXPECT_EQ(Truncate(std::string(40, '\xff'), 10), std::string(9, '\xff') + "…");
}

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
    EXPECT_EQ(TruncateMid(wide), std::string(22, 'a') + "..." + std::string(23, 'z'));
}

TEST(WebhookTextTest, ParseVars) {
    auto vars = ParseVars({"a=b=c", "a=d", "empty=", "x=1"});
    ASSERT_TRUE(vars) << vars.error().message();
    EXPECT_EQ(*vars, (std::map<std::string, std::string>{{"a", "d"}, {"empty", ""}, {"x", "1"}}));
    EXPECT_TRUE(ParseVars({})->empty());

    for (const std::string bad : {"=x", "novalue", ""}) {
        auto r = ParseVars({"ok=1", bad});
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error().message(), "--vars \"" + bad + "\": expected KEY=VAL");
    }
}

} // namespace
} // namespace quon::cmd::webhook
