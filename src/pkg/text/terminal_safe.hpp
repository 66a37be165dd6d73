#pragma once

#include <string>
#include <string_view>

namespace quon::pkg::text {

// What happens to line feeds and tabs.
enum class LineBreaks {
    show, // as "^J" and "^I": a table cell or a one-line value must stay one line
    keep, // unchanged: text printed over several lines on purpose (a transcript)
};

// Server text made safe to print on a terminal: C0 control characters, DEL
// and C1 control characters (ESC, the 8-bit CSI, ...) are shown in caret
// notation the way `cat -v` shows them ("^[" for ESC, "^?" for DEL, "M-^["
// for U+009B), so they cannot move the cursor, rewrite earlier lines or set
// the window title. The bidirectional embedding, override and isolate
// controls (U+202A-U+202E, U+2066-U+2069) are shown as "<U+202E>", so they
// cannot reorder what follows them. Bytes that are not UTF-8 become U+FFFD.
// All other printable text, any Unicode included, is unchanged.
std::string TerminalSafe(std::string_view s, LineBreaks breaks = LineBreaks::show);

// TerminalSafe appended to `out`; cheaper in loops that build a whole page.
void AppendTerminalSafe(std::string& out, std::string_view s, LineBreaks breaks = LineBreaks::show);

} // namespace quon::pkg::text
