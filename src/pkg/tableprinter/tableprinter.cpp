/*
 * Lays out rows of possibly coloured text as aligned columns and writes them to a stream. Render
 * takes the column count from the headers, or else from the first row. It measures each column's
 * widest cell with visibleWidth and may narrow columns with shrinkLastLeft. It then formats every
 * row with write_row into a buffer that is flushed to the stream in blocks. The builder methods
 * only store data, so they must all be called before Render.
 */
#include "pkg/tableprinter/tableprinter.hpp"

#include <algorithm>
#include <ostream>

#include "pkg/text/utf8.hpp"

namespace quon::pkg::tableprinter {

namespace {

constexpr std::size_t kMinShrinkWidth = 8;

// Length of the SGR sequence starting at s[i], or 0 if there is none.
std::size_t sgr_length(std::string_view s, std::size_t i) {
    // Only ESC, '[', a run of digits and semicolons, then 'm' is accepted: "\x1b[1;31m" has length
    // 7, while an ESC followed by anything else yields 0.
    if (s[i] != '\x1b' || i + 1 >= s.size() || s[i + 1] != '[') return 0;
    std::size_t j = i + 2;
    while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';'))
        ++j;
    if (j < s.size() && s[j] == 'm') return j + 1 - i;
    return 0;
}

} // namespace

std::size_t visibleWidth(std::string_view s) {
    std::size_t n = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            // An ESC that does not start an SGR sequence is counted as one visible character.
            if (c == 0x1b) {
                if (const auto len = sgr_length(s, i)) {
                    i += len;
                    continue;
                }
            }
            ++i;
        } else {
            // A multi-byte sequence counts as one character; an invalid byte advances by one and
            // also counts as one.
            i += text::decode_rune(s, i).width;
        }
        ++n;
    }
    return n;
}

std::string stripSGR(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto esc = s.find('\x1b', i);
        if (esc == std::string_view::npos) {
            out.append(s.substr(i));
            break;
        }
        out.append(s.substr(i, esc - i));
        const auto len = sgr_length(s, esc);
        if (len == 0) {
            // A lone ESC is kept, so only recognised sequences are removed.
            out.push_back('\x1b');
            i = esc + 1;
        } else {
            i = esc + len;
        }
    }
    return out;
}

std::string truncate(std::string_view s, int width) {
    // Below 2 there is no room for a character plus the ellipsis: width 1 gives ".", and zero or a
    // negative width gives an empty string.
    if (width < 2) return std::string(static_cast<std::size_t>(std::max(width, 0)), '.');
    const std::string plain = stripSGR(s);
    const auto limit = static_cast<std::size_t>(width);
    // The length is measured on the stripped text, so colour codes do not count. Text that fits
    // keeps its colours; cut text loses them because it is rebuilt from plain.
    if (text::rune_count(plain) <= limit) return std::string(s);
    std::string out;
    std::size_t i = 0;
    // Keeps limit - 1 code points and adds the ellipsis as the last one: "abcdefgh" at width 5
    // becomes "abcd…".
    for (std::size_t kept = 0; kept + 1 < limit; ++kept) {
        const auto r = text::decode_rune(plain, i);
        text::append_rune(out, r.value);
        i += r.width;
    }
    out += "\u2026";
    return out;
}

std::size_t totalWidth(const std::vector<std::size_t>& widths) {
    std::size_t total = 0;
    for (auto w : widths)
        total += w;
    // Example: widths 3, 5 and 4 give 12, plus 2 gaps of 2 blanks, so 16.
    if (widths.size() > 1) total += 2 * (widths.size() - 1);
    return total;
}

void shrinkLastLeft(std::vector<std::size_t>& widths, const std::vector<Alignment>& aligns,
                    std::size_t max_width) {
    const auto total = totalWidth(widths);
    if (total <= max_width) return;
    std::size_t excess = total - max_width;
    // Walks from the last column backwards, never taking an eligible column below the floor. With
    // widths 10 and 20, both left-aligned, and a maximum of 25: total 32, excess 7, and the last
    // column becomes 13. If excess is left after all columns, the table stays wider than
    // max_width.
    for (std::size_t i = widths.size(); i-- > 0 && excess > 0;) {
        if (aligns[i] == AlignRight || widths[i] <= kMinShrinkWidth) continue;
        const auto take = std::min(widths[i] - kMinShrinkWidth, excess);
        widths[i] -= take;
        excess -= take;
    }
}

Printer& Printer::Headers(std::vector<std::string> headers) {
    headers_ = std::move(headers);
    return *this;
}

Printer& Printer::AddRow(std::vector<std::string> cells) {
    std::vector<Field> row;
    row.reserve(cells.size());
    for (auto& c : cells)
        row.push_back(Field{std::move(c), AlignLeft});
    rows_.push_back(std::move(row));
    return *this;
}

Printer& Printer::AddFieldRow(std::vector<Field> fields) {
    rows_.push_back(std::move(fields));
    return *this;
}

Printer& Printer::WithMaxWidth(int width) {
    max_width_ = width;
    return *this;
}

namespace {

// Appends one line: cells cut and padded to their column, extra cells as
// they are, two blanks between cells.
template <class CellText, class CellAlign>
void write_row(std::string& line, std::size_t count, const std::vector<std::size_t>& widths,
               CellText text_of, CellAlign align_of, std::size_t cells) {
    for (std::size_t i = 0; i < cells; ++i) {
        if (i > 0) line += "  ";
        const std::string_view text = text_of(i);
        // Cells past the column count have no measured width, so they are appended uncut and
        // unpadded.
        if (i >= count) {
            line += text;
            continue;
        }
        std::size_t visible = visibleWidth(text);
        std::string cut;
        std::string_view shown = text;
        if (visible > widths[i]) {
            cut = truncate(text, static_cast<int>(widths[i]));
            shown = cut;
            // The text is measured again because the cut text may be narrower than the column; the
            // difference becomes padding.
            visible = visibleWidth(shown);
        }
        const std::size_t pad = widths[i] > visible ? widths[i] - visible : 0;
        if (align_of(i) == AlignRight) line.append(pad, ' ');
        line += shown;
        if (align_of(i) != AlignRight) line.append(pad, ' ');
    }
    line.push_back('\n');
}

} // namespace

Status Printer::Render() {
    // The headers fix the column count even when rows have more cells; an empty table writes
    // nothing.
    const std::size_t count = !headers_.empty() ? headers_.size()
                              : !rows_.empty()  ? rows_.front().size()
                                                : 0;
    if (count == 0) return {};

    std::vector<std::size_t> widths(count, 0);
    std::vector<Alignment> aligns(count, AlignLeft);
    for (std::size_t i = 0; i < headers_.size(); ++i) {
        widths[i] = std::max(widths[i], visibleWidth(headers_[i]));
    }
    for (const auto& row : rows_) {
        for (std::size_t i = 0; i < row.size() && i < count; ++i) {
            widths[i] = std::max(widths[i], visibleWidth(row[i].Text));
            // A column takes the alignment of the last row that has a cell there, and the header
            // line reuses that alignment.
            aligns[i] = row[i].Align;
        }
    }
    if (max_width_ > 0) shrinkLastLeft(widths, aligns, static_cast<std::size_t>(max_width_));

    // Lines are gathered into a buffer and written in large blocks.
    constexpr std::size_t kFlushAt = 1 << 16;
    std::string buf;
    buf.reserve(kFlushAt + 1024);
    auto flush = [&]() -> Status {
        out_->write(buf.data(), static_cast<std::streamsize>(buf.size()));
        buf.clear();
        // The stream state is checked after each block, so writing stops at the first failing
        // block.
        if (!*out_) return fail("write table: stream error");
        return {};
    };

    if (!headers_.empty()) {
        write_row(
            buf, count, widths, [&](std::size_t i) -> std::string_view { return headers_[i]; },
            [&](std::size_t i) { return aligns[i]; }, headers_.size());
    }
    for (const auto& row : rows_) {
        write_row(
            buf, count, widths, [&](std::size_t i) -> std::string_view { return row[i].Text; },
            [&](std::size_t i) { return row[i].Align; }, row.size());
        // Flushing only after whole rows keeps the buffer at about 64 KiB plus one row, instead of
        // letting it grow with the table.
        if (buf.size() >= kFlushAt) QUON_TRY(flush());
    }
    QUON_TRY(flush());
    out_->flush();
    if (!*out_) return fail("write table: stream error");
    return {};
}

} // namespace quon::pkg::tableprinter
