// Parses arbitrary bytes with the safe parser and writes what it accepted in
// both layouts: the output must be valid UTF-8, must parse again and must be
// the same value. The bytes are also written as one string, which must read
// back as itself whenever they are valid UTF-8.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pkg/jsonio/parse.hpp"
#include "pkg/jsonio/writer.hpp"
#include "pkg/text/utf8.hpp"

namespace {

using namespace quon::pkg;

void check(bool ok) {
    if (!ok) std::abort();
}

bool valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto r = text::decode_rune(s, i);
        if (r.width == 1 && static_cast<unsigned char>(s[i]) >= 0x80) return false;
        i += r.width;
    }
    return true;
}

// The text with white space outside strings removed.
std::string squeeze(std::string_view s) {
    std::string out;
    bool in_string = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (in_string) {
            out.push_back(c);
            if (c == '\\') {
                out.push_back(s[++i]);
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
            out.push_back(c);
        } else if (c != ' ' && c != '\n') {
            out.push_back(c);
        }
    }
    return out;
}

template <class J> void round_trip(const J& value) {
    std::string compact;
    for (auto layout : {jsonio::Layout::compact, jsonio::Layout::indented}) {
        const auto text = jsonio::encode(value, layout);
        if (!text) {
            // Only numbers outside the double range (read as infinities) or
            // nesting beyond the writer's limit may be refused.
            check(text.error().message().rfind("json: unsupported value", 0) == 0 ||
                  text.error().message().find("nested deeper") != std::string::npos);
            return;
        }
        check(valid_utf8(*text));
        const auto back = jsonio::parse_json(*text);
        check(back.has_value());
        if constexpr (std::is_same_v<J, nlohmann::json>) check(*back == value);
        // Both layouts differ only in white space outside strings.
        if (layout == jsonio::Layout::compact) {
            check(squeeze(*text) == *text);
            compact = *text;
        } else {
            check(squeeze(*text) == compact);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    if (auto v = jsonio::parse_json(input)) round_trip(*v);
    if (auto v = jsonio::parse_json_ordered(input)) round_trip(*v);

    std::string quoted;
    jsonio::append_quoted(quoted, input);
    check(valid_utf8(quoted));
    const auto back = jsonio::parse_json(quoted);
    check(back.has_value() && back->is_string());
    if (valid_utf8(input)) check(back->get<std::string>() == input);
    return 0;
}
