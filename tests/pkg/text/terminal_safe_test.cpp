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
        {"héllo 日本 👋 \u200f\u061c", "héllo 日本 👋 \u200f\u061c"}, // printable Unicode and marks
        // Bidirectional embeddings, overrides and isolates would reorder
        // what follows them: the edges of both ranges and their neighbours.
        {"call \u202e1110005551+", "call <U+202E>1110005551+"},
        {"\u202a\u202b\u202c\u202d", "<U+202A><U+202B><U+202C><U+202D>"},
        {"\u2066x\u2067y\u2068z\u2069", "<U+2066>x<U+2067>y<U+2068>z<U+2069>"},
        {"\u2029\u202f\u2065\u206a", "\u2029\u202f\u2065\u206a"},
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
