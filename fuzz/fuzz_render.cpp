// Feeds arbitrary JSON to the generic renderer and the default text form,
// and arbitrary cells to the table printer. Nothing may crash; a rendered
// table has one line per row plus the header.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/cmdutil/render.hpp"
#include "pkg/jsonio/parse.hpp"
#include "pkg/jsonio/value_text.hpp"
#include "pkg/tableprinter/tableprinter.hpp"

namespace {

using namespace quon::pkg;

void check(bool ok) {
    if (!ok) std::abort();
}

void render_table(std::string_view input) {
    if (input.empty()) return;
    const int max_width = static_cast<unsigned char>(input[0]) % 64;
    input.remove_prefix(1);
    std::vector<std::vector<tableprinter::Field>> rows(1);
    std::string cell;
    for (char c : input) {
        if (c == '\t' || c == '\n') {
            rows.back().push_back(
                {cell, cell.size() % 2 ? tableprinter::AlignRight : tableprinter::AlignLeft});
            cell.clear();
            if (c == '\n') rows.emplace_back();
        } else {
            cell.push_back(c);
        }
    }
    rows.back().push_back({cell, tableprinter::AlignLeft});

    std::ostringstream out;
    auto p = tableprinter::New(out);
    p.Headers({"A", "B", "C"}).WithMaxWidth(max_width);
    for (auto& r : rows)
        p.AddFieldRow(r);
    check(p.Render().has_value());
    std::size_t lines = 0;
    for (char c : out.str())
        lines += c == '\n';
    // Cells may hold line feeds only via the split above, so lines match rows.
    check(lines == rows.size() + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (auto v = jsonio::parse_json(input)) {
        std::ostringstream out;
        check(cmdutil::renderAny(out, *v).has_value());
        (void)jsonio::value_text(*v);
    }
    render_table(input);
    return 0;
}
