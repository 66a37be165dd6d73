/*
 * Prints aligned label and value lines in two passes. The first pass finds the widest label plus
 * one for its colon, and the second pads each label to that width in characters.
 */
#include "pkg/cmdutil/sheet.hpp"

#include <algorithm>

#include "pkg/text/utf8.hpp"

namespace quon::pkg::cmdutil {

void PrintSheet(std::ostream& out, const std::vector<SheetLine>& lines) {
    std::size_t width = 0;
    for (const auto& line : lines)
        width = std::max(width, text::rune_count(line.label) + 1);
    for (const auto& line : lines) {
        std::string label = line.label + ":";
        label.append(width - text::rune_count(label), ' ');
        out << label << "  " << line.value << '\n';
    }
}

} // namespace quon::pkg::cmdutil
