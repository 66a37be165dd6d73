/*
 * Splits one comma-separated record into fields and joins fields back into one record.
 * split_csv_record walks the text once with a single index. At each position it reads either a
 * quoted or an unquoted field, then expects a comma or the end. Any misplaced quote ends it with
 * an error that names a 1-based column. join_csv_record writes each field bare unless it holds a
 * character that would change how it splits.
 */
#include "cli/csv_record.hpp"

namespace quon::cli {

Result<std::vector<std::string>> split_csv_record(std::string_view text) {
    std::vector<std::string> fields;
    if (text.empty()) return fields;
    std::size_t i = 0;
    while (true) {
        std::string field;
        // A quote opens a quoted field only as the field's first character; start keeps that
        // quote's index for the missing-quote error.
        if (i < text.size() && text[i] == '"') {
            std::size_t start = i++;
            while (true) {
                auto close = text.find('"', i);
                if (close == std::string_view::npos) {
                    return fail("missing closing \" for the field at column {}", start + 1);
                }
                field.append(text.substr(i, close - i));
                i = close + 1;
                // A quote right after the closing one is an escaped quote: `"a""b"` appends a,
                // then one quote, then searches again and ends with a"b.
                if (i < text.size() && text[i] == '"') {
                    field += '"';
                    ++i;
                } else if (i == text.size() || text[i] == ',') {
                    break;
                } else {
                    return fail("unexpected text after closing \" at column {}", i + 1);
                }
            }
        } else {
            // find gives npos when no comma is left, so min clamps the end to the text size.
            auto end = std::min(text.find(',', i), text.size());
            field.assign(text.substr(i, end - i));
            if (auto quote = field.find('"'); quote != std::string::npos) {
                return fail("bare \" in unquoted field at column {}", i + quote + 1);
            }
            i = end;
        }
        fields.push_back(std::move(field));
        // After a trailing comma, ++i lands on the end, so the loop runs once more: "a," gives a
        // and an empty field.
        if (i == text.size()) return fields;
        ++i; // the comma
    }
}

std::string join_csv_record(const std::vector<std::string>& fields) {
    std::string out;
    for (std::size_t n = 0; n < fields.size(); ++n) {
        if (n > 0) out += ',';
        const auto& f = fields[n];
        // Leading blanks also force quotes, so the written field keeps them inside the quotes.
        bool needs_quotes = f.find_first_of(",\"\r\n") != std::string::npos ||
                            (!f.empty() && (f[0] == ' ' || f[0] == '\t'));
        if (!needs_quotes) {
            out += f;
            continue;
        }
        out += '"';
        for (char c : f) {
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }
    return out;
}

} // namespace quon::cli
