#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace quon::pkg::tableprinter {

enum class Alignment {
    left = 0,  // padded on the right
    right = 1, // padded on the left, for numbers
};
inline constexpr Alignment AlignLeft = Alignment::left;
inline constexpr Alignment AlignRight = Alignment::right;

struct Field {
    std::string Text; // may carry ANSI colour sequences
    Alignment Align = AlignLeft;
};

// Column-aligned tables: a header line and one line per row, columns two
// blanks apart, widths measured without colour sequences. With a maximum
// width, left-aligned columns shrink (not below 8) and their cells are cut
// with "…".
class Printer {
  public:
    explicit Printer(std::ostream& out) : out_(&out) {}

    Printer& Headers(std::vector<std::string> headers);
    Printer& AddRow(std::vector<std::string> cells);
    Printer& AddFieldRow(std::vector<Field> fields);
    Printer& WithMaxWidth(int width);

    // Writes the table; the first write failure is returned.
    Status Render();

  private:
    std::ostream* out_;
    std::vector<std::string> headers_;
    std::vector<std::vector<Field>> rows_;
    int max_width_ = 0;
};

inline Printer New(std::ostream& out) {
    return Printer(out);
}

// Code points left after removing every SGR sequence (ESC [ digits/; m).
std::size_t visibleWidth(std::string_view s);
// The text without its SGR sequences.
std::string stripSGR(std::string_view s);
// The text cut to `width` visible characters, the last one being "…";
// unchanged (colours kept) when it already fits.
std::string truncate(std::string_view s, int width);
// Sum of the widths plus two blanks between columns.
std::size_t totalWidth(const std::vector<std::size_t>& widths);
// Narrows left-aligned columns wider than 8, last first, until the table
// fits max_width or nothing more can be taken.
void shrinkLastLeft(std::vector<std::size_t>& widths, const std::vector<Alignment>& aligns,
                    std::size_t max_width);

} // namespace quon::pkg::tableprinter
