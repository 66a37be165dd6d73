#include "pkg/tokenstore/json_text.hpp"

#include <optional>

namespace quon::pkg::tokenstore {

namespace {

// Length of the valid UTF-8 sequence starting at s[i] (lead byte >= 0x80),
// or 0 when it is not valid.
size_t utf8Length(std::string_view s, size_t i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char lead = byte(i);
    size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
    for (size_t k = 2; k < n; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    return n;
}

} // namespace

void appendQuoted(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            size_t n = utf8Length(s, i);
            if (n == 0) {
                out += "\\ufffd";
                ++i;
                continue;
            }
            std::string_view seq = s.substr(i, n);
            // Line and paragraph separators break JavaScript string literals.
            if (seq == "\u2028")
                out += "\\u2028";
            else if (seq == "\u2029")
                out += "\\u2029";
            else
                out += seq;
            i += n;
            continue;
        }
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (c < 0x20 || c == '<' || c == '>' || c == '&') {
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
            } else {
                out += static_cast<char>(c);
            }
        }
        ++i;
    }
    out += '"';
}

void appendToken(std::string& out, const Token& token, int indent) {
    const bool pretty = indent >= 0;
    const std::string pad = pretty ? std::string(static_cast<size_t>(indent) + 2, ' ') : "";
    const std::pair<const char*, std::string> members[] = {
        {"access_token", token.access_token},
        {"refresh_token", token.refresh_token},
        {"expires_at", FormatRFC3339(token.expires_at)},
        {"scope", token.scope},
    };
    out += '{';
    bool first = true;
    for (const auto& [key, value] : members) {
        if (!first) out += ',';
        first = false;
        if (pretty) out += '\n' + pad;
        appendQuoted(out, key);
        out += pretty ? ": " : ":";
        appendQuoted(out, value);
    }
    if (pretty) out += '\n' + std::string(static_cast<size_t>(indent), ' ');
    out += '}';
}

Result<Token> tokenFromValue(const nlohmann::json& value) {
    Token token;
    if (value.is_null()) return token;
    if (!value.is_object()) return fail("cannot unmarshal {} into a token", value.type_name());
    // A missing or null member leaves the field empty.
    auto text = [&](const char* key) -> Result<std::optional<std::string>> {
        auto it = value.find(key);
        if (it == value.end() || it->is_null()) return std::nullopt;
        if (!it->is_string())
            return fail("cannot unmarshal {} into token field {} of type string", it->type_name(),
                        key);
        return it->get<std::string>();
    };
    if (auto v = QUON_TRY(text("access_token"))) token.access_token = std::move(*v);
    if (auto v = QUON_TRY(text("refresh_token"))) token.refresh_token = std::move(*v);
    if (auto v = QUON_TRY(text("expires_at"))) token.expires_at = QUON_TRY(ParseRFC3339(*v));
    if (auto v = QUON_TRY(text("scope"))) token.scope = std::move(*v);
    return token;
}

Result<nlohmann::json> parseJSON(std::string_view text) {
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        return fail("{}", e.what());
    }
}

} // namespace quon::pkg::tokenstore
