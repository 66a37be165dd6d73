#include "pkg/text/terminal_safe.hpp"

#include <gtest/gtest.h>

namespace quon::pkg::text {
namespace {

TEST(TerminalSafeTest, ShowsControlCharactersAndKeepsPrintableText) {
    struct Case {
        std::string in;
        std::string want;
    } cases[] = {
        {"Acme Campaign", "Acme Campaign"},
        {"héllo 日本 👋 \u202e", "héllo 日本 👋 \u202e"}, // printable Unicode is left alone
        {"\x1b]0;pwned\x07title", "^[]0;pwned^Gtitle"}, // OSC: set the window title
        {"red\x1b[31m\x1b[2J", "red^[[31m^[[2J"},
        {std::string("nul\0end", 7), "nul^@end"},
        {"a\tb\nc\rd", "a^Ib^Jc^Md"},
        {"del\x7f", "del^?"},
        {"csi\u009b2J nel\u0085", "csiM-^[2J nelM-^E"}, // C1 controls as UTF-8
        {"bad\x9b\xff", "bad\uFFFD\uFFFD"},             // bytes that are not UTF-8
        {"\xef\xbf\xbd", "\uFFFD"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TerminalSafe(c.in), c.want) << c.in;
}

TEST(TerminalSafeTest, KeepsLineBreaksOnlyWhenAsked) {
    EXPECT_EQ(TerminalSafe("line 1\n\tline 2\r\x1b[A", LineBreaks::keep), "line 1\n\tline 2^M^[[A");
}

TEST(TerminalSafeTest, AppendsToWhatIsThere) {
    std::string out = "name: ";
    AppendTerminalSafe(out, "x\x1b");
    EXPECT_EQ(out, "name: x^[");
}

} // namespace
} // namespace quon::pkg::text
