#include "pkg/jsonio/parse.hpp"

#include <cstring>

namespace quon::pkg::jsonio {

bool nesting_within(std::string_view text, int max_depth) {
    int depth = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const char c = *p++;
        if (c == '"') {
            // Skip the string; a backslash escapes the next byte.
            while (p < end) {
                const char* q = static_cast<const char*>(
                    std::memchr(p, '"', static_cast<std::size_t>(end - p)));
                if (q == nullptr) return true; // unterminated: the parser reports it
                const char* b = q;
                while (b > p && b[-1] == '\\')
                    --b;
                p = q + 1;
                if ((q - b) % 2 == 0) break;
            }
        } else if (c == '[' || c == '{') {
            if (++depth > max_depth) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

namespace {

template <class J> Result<J> parse_as(std::string_view text, bool strict = true) {
    if (!nesting_within(text, kMaxParseDepth)) {
        return fail("invalid JSON: nesting deeper than {} levels", kMaxParseDepth);
    }
    try {
        if (strict) {
            J result = J::parse(text.begin(), text.end());
            // The parser takes a NUL byte for the end of the input, so
            // `{"a":1}<NUL>junk` would pass as `{"a":1}`; no JSON text holds
            // a raw NUL.
            if (const auto nul = text.find('\0'); nul != std::string_view::npos)
                return fail("invalid JSON: NUL byte at offset {}", nul);
            return result;
        }
        J result;
        nlohmann::detail::json_sax_dom_parser<J> sax(result, true);
        J::sax_parse(text.begin(), text.end(), &sax, nlohmann::json::input_format_t::json, false);
        return result;
    } catch (const nlohmann::json::exception& e) {
        std::string_view what = e.what();
        // Drop nlohmann's "[json.exception.parse_error.101] " tag.
        if (!what.empty() && what.front() == '[') {
            if (const auto close = what.find("] "); close != std::string_view::npos) {
                what.remove_prefix(close + 2);
            }
        }
        return fail("invalid JSON: {}", what);
    }
}

} // namespace

Result<nlohmann::json> parse_json(std::string_view text) {
    return parse_as<nlohmann::json>(text);
}

std::string without_quoted_input(std::string message) {
    if (auto pos = message.find("; last read: "); pos != std::string::npos) message.resize(pos);
    return message;
}

Result<nlohmann::json> parse_json_first(std::string_view text) {
    return parse_as<nlohmann::json>(text, false);
}

Result<nlohmann::ordered_json> parse_json_first_ordered(std::string_view text) {
    return parse_as<nlohmann::ordered_json>(text, false);
}

Result<nlohmann::ordered_json> parse_json_ordered(std::string_view text) {
    return parse_as<nlohmann::ordered_json>(text);
}

} // namespace quon::pkg::jsonio
