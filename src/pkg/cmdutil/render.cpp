/*
 * Turns a decoded JSON value into an indented text listing. appendAny recurses through arrays and
 * objects, indenting nested values further, and makes keys and values terminal-safe as it appends
 * them. renderAny builds the whole text in a string and writes it to the stream once.
 */
#include "pkg/cmdutil/render.hpp"

#include <ostream>

#include "pkg/jsonio/value_text.hpp"
#include "pkg/text/terminal_safe.hpp"
#include "pkg/text/utf8.hpp"

namespace quon::pkg::cmdutil {

namespace {

constexpr std::size_t kLabelWidth = 32;

// Keys and values come from the server: each is made terminal-safe (and kept
// on one line) as it is appended.
void append_safe_value(std::string& out, const nlohmann::json& value) {
    // Numbers, booleans and null print as fixed text, so only strings and compound values pass
    // through the terminal-safe filter.
    if (value.is_number() || value.is_boolean() || value.is_null()) {
        jsonio::append_value_text(out, value);
        return;
    }
    std::string plain;
    jsonio::append_value_text(plain, value);
    text::AppendTerminalSafe(out, plain);
}

std::string deeper(std::string_view indent, std::size_t extra) {
    std::string s(indent);
    s.append(extra, ' ');
    return s;
}

// "label:" padded to 32 characters (never cut), two blanks, the inline value.
void append_labelled(std::string& out, std::string_view indent, std::string_view key,
                     const nlohmann::json* value) {
    const auto start = out.size();
    out += indent;
    text::AppendTerminalSafe(out, key);
    out.push_back(':');
    // The width counts characters from this line's start, indent included. For example, indent "
    // " and key "name" give 7, so 25 blanks pad it to 32; a label of 32 or more gets no padding.
    const auto width = text::rune_count(std::string_view(out).substr(start));
    if (width < kLabelWidth) out.append(kLabelWidth - width, ' ');
    out += "  ";
    if (value != nullptr) {
        append_safe_value(out, *value);
    } else {
        out += "[]";
    }
    out.push_back('\n');
}

} // namespace

void appendAny(std::string& out, const nlohmann::json& v, std::string_view indent) {
    if (v.is_array()) {
        if (v.empty()) {
            out += "[]\n";
            return;
        }
        const auto inner = deeper(indent, 2);
        for (std::size_t i = 0; i < v.size(); ++i) {
            // Each item's "[i]" heading starts at the line start, and its contents go two blanks
            // deeper than the current indent.
            out += fmt::format("[{}]\n", i);
            appendAny(out, v[i], inner);
        }
        return;
    }
    if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it) {
            const auto& key = it.key();
            const auto& value = it.value();
            // Only the first element is checked. A non-empty list starting with an object prints
            // as "key: (n items)", then each element under "  [j]" with its contents four blanks
            // deeper.
            if (value.is_array() && !value.empty() && value.front().is_object()) {
                out += indent;
                text::AppendTerminalSafe(out, key);
                out += fmt::format(": ({} items)\n", value.size());
                const auto inner = deeper(indent, 4);
                for (std::size_t j = 0; j < value.size(); ++j) {
                    out += fmt::format("  [{}]\n", j);
                    appendAny(out, value[j], inner);
                }
            } else if (value.is_array() && value.empty()) {
                // An empty list still gets a padded label; the null pointer makes append_labelled
                // write "[]" as its value.
                append_labelled(out, indent, key, nullptr);
            } else if (value.is_object()) {
                out += indent;
                text::AppendTerminalSafe(out, key);
                out += ":\n";
                appendAny(out, value, deeper(indent, 2));
            } else {
                append_labelled(out, indent, key, &value);
            }
        }
        return;
    }
    out += indent;
    append_safe_value(out, v);
    out.push_back('\n');
}

// A stream left in a failed state by the write or the flush becomes a "write output" error.
Status renderAny(std::ostream& out, const nlohmann::json& v, std::string_view indent) {
    std::string text;
    appendAny(text, v, indent);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    if (!out) return fail("write output: stream error");
    return {};
}

} // namespace quon::pkg::cmdutil
