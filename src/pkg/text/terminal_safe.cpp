#include "pkg/text/terminal_safe.hpp"

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

#include "pkg/text/utf8.hpp"

namespace quon::pkg::text {

namespace {

// Whether a byte may start something that needs rewriting: a C0 control, DEL,
// or any byte of a multi-byte sequence (which might be a C1 control or
// invalid). Runs of other bytes are copied as they are.
bool needs_look(unsigned char c) {
    return c < 0x20 || c >= 0x7F;
}

void append_caret(std::string& out, unsigned char c) {
    out.push_back('^');
    out.push_back(c == 0x7F ? '?' : static_cast<char>(c + 0x40));
}

// The embedding, override and isolate controls of bidirectional text: each
// reorders what follows it on screen, so a name could make a phone number or
// an amount read backwards.
bool is_bidi_control(char32_t r) {
    return (r >= 0x202A && r <= 0x202E) || (r >= 0x2066 && r <= 0x2069);
}

} // namespace

void AppendTerminalSafe(std::string& out, std::string_view s, LineBreaks breaks) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto plain_end =
            std::find_if(s.begin() + static_cast<std::ptrdiff_t>(i), s.end(),
                         [](char c) { return needs_look(static_cast<unsigned char>(c)); });
        const auto stop = static_cast<std::size_t>(plain_end - s.begin());
        out.append(s.substr(i, stop - i));
        if (stop == s.size()) return;
        i = stop;

        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            if (breaks == LineBreaks::keep && (c == '\n' || c == '\t'))
                out.push_back(static_cast<char>(c));
            else
                append_caret(out, c);
            ++i;
            continue;
        }
        const Rune r = decode_rune(s, i);
        if (r.value >= 0x80 && r.value <= 0x9F) {
            out += "M-";
            append_caret(out, static_cast<unsigned char>(r.value - 0x80));
        } else if (is_bidi_control(r.value)) {
            out += fmt::format("<U+{:04X}>", static_cast<std::uint32_t>(r.value));
        } else if (r.value == kRuneError && r.width == 1) {
            append_rune(out, kRuneError);
        } else {
            out.append(s.substr(i, r.width));
        }
        i += r.width;
    }
}

std::string TerminalSafe(std::string_view s, LineBreaks breaks) {
    std::string out;
    out.reserve(s.size());
    AppendTerminalSafe(out, s, breaks);
    return out;
}

} // namespace quon::pkg::text
