#pragma once

#include <ostream>
#include <string>
#include <vector>

// Label/value sheets: the campaign detail and reports, the analytics blocks.
namespace quon::pkg::cmdutil {

// One line of a sheet; the label without its colon.
struct SheetLine {
    std::string label;
    std::string value;
};

// Each line as its label and ":" padded to the longest label plus one
// (counted in characters), two blanks and the value, so that the values
// line up.
void PrintSheet(std::ostream& out, const std::vector<SheetLine>& lines);

} // namespace quon::pkg::cmdutil
