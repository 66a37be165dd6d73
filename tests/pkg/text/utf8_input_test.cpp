/*
 * Checks that Utf8Input turns raw input into UTF-8 text: a leading byte order mark picks UTF-8 or
 * UTF-16 in either byte order and is dropped, and bad UTF-16 is reported with its byte offset.
 * decode pushes the bytes through feed in pieces of a chosen size, then calls finish, and collects
 * every emitted chunk, so each case is checked whole and split at every boundary. utf16le and
 * utf16be build marked UTF-16 input.
 */
#include "pkg/text/utf8_input.hpp"

#include <gtest/gtest.h>

namespace quon::pkg::text {
namespace {

// The text of `bytes` fed in pieces of `piece` bytes, or the error.
std::string decode(std::string_view bytes, std::size_t piece) {
    std::string out;
    Utf8Input input;
    // The emit callback appends each decoded chunk and returns an empty Status, which counts as
    // success; a failing Status from feed or finish ends decoding with its message.
    const Utf8Input::Emit keep = [&](std::string_view utf8) -> Status {
        out += utf8;
        return {};
    };
    // Pieces come from substr, so the last may be shorter than piece: 5 bytes with piece 2 are fed
    // as 2, 2 and 1.
    for (std::size_t i = 0; i < bytes.size(); i += piece) {
        if (auto st = input.feed(bytes.substr(i, piece), keep); !st)
            return "error: " + st.error().message();
    }
    // finish must follow the last feed: input that stops inside a character is only reported here,
    // as in the case with a trailing odd byte.
    if (auto st = input.finish(keep); !st) return "error: " + st.error().message();
    return out;
}

// Writes the little-endian mark, then each code unit low byte first; a character outside the BMP
// arrives as its two surrogate units.
std::string utf16le(std::u16string_view units) {
    std::string out = "\xFF\xFE";
    for (char16_t u : units) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    }
    return out;
}

std::string utf16be(std::u16string_view units) {
    std::string out = "\xFE\xFF";
    for (char16_t u : units) {
        out.push_back(static_cast<char>(u >> 8));
        out.push_back(static_cast<char>(u & 0xFF));
    }
    return out;
}

TEST(Utf8Input, MarksDecideTheEncoding) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"a", "a"},
        {"ab", "ab"},
        {"phone,name\n", "phone,name\n"},
        {"\xEF\xBB\xBF", ""},
        {"\xEF\xBB\xBFphone", "phone"},
        {"\xEF\xBBphone", "\xEF\xBBphone"},             // half a mark is text
        {"\xEF\xBB\xBF\xEF\xBB\xBFx", "\xEF\xBB\xBFx"}, // only the first mark is one
        {utf16le(u"phone\tname\r\n"), "phone\tname\r\n"},
        {utf16be(u"phone\tname\r\n"), "phone\tname\r\n"},
        {utf16le(u"Jos\u00e9 \u20ac \U0001F600"), "Jos\u00e9 \u20ac \U0001F600"},
        {utf16be(u"\U0001F600!"), "\U0001F600!"},
        {utf16le(u""), ""},
        {utf16le(u"ab") + "c", "error: utf-16: the file ends inside a character"},
        {utf16le(u"a\xD83D"), "error: utf-16: unpaired surrogate at byte 4"},
        {utf16le(u"a\xD83D" u"b"), "error: utf-16: unpaired surrogate at byte 4"},
        {utf16le(u"a\xDE00"), "error: utf-16: unpaired surrogate at byte 4"},
    };
    for (const auto& [bytes, want] : cases) {
        // bytes.size() + 1 feeds everything in one call, while 1, 2 and 3 cut marks and UTF-16
        // units at every offset, so the result must not depend on how reads are split.
        for (std::size_t piece : {bytes.size() + 1, std::size_t{1}, std::size_t{2}, std::size_t{3}})
            EXPECT_EQ(decode(bytes, piece), want)
                << testing::PrintToString(bytes) << " / " << piece;
    }
}

} // namespace
} // namespace quon::pkg::text
