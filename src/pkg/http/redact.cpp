/*
 * Hides secrets in text bound for the debug log by scanning it byte by byte rather than parsing
 * it. RedactJSON copies the text through unchanged; at each string literal it uses readString to
 * get the decoded name, looks for a following colon, and when IsSecretField accepts the name it
 * measures the value with valueEnd and swaps it for kRedacted. RedactForm splits on "&" and "="
 * and decodes each key with formDecode before testing it. RedactURL passes only the query, between
 * "?" and "#", to RedactForm.
 */
#include "pkg/http/redact.hpp"

#include <strings.h>

#include <array>
#include <cstdint>

#include "pkg/text/utf8.hpp"

namespace quon::pkg::http {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::size_t skipSpace(std::string_view s, std::size_t i) {
    while (i < s.size() && isSpace(s[i]))
        ++i;
    return i;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The string literal opening at s[open]: where it ends (one past the closing
// quote, or the end of the text when it is never closed) and its decoded
// text, enough to compare member names however they are escaped.
struct Literal {
    std::size_t end;
    std::string text;
    bool closed;
};

Literal readString(std::string_view s, std::size_t open) {
    Literal lit{s.size(), {}, false};
    for (std::size_t i = open + 1; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"') {
            lit.end = i + 1;
            lit.closed = true;
            return lit;
        }
        if (c != '\\') {
            lit.text.push_back(c);
            continue;
        }
        // A backslash as the last byte ends the scan with closed still false.
        if (++i >= s.size()) break;
        switch (s[i]) {
        case 'b':
            lit.text.push_back('\b');
            break;
        case 'f':
            lit.text.push_back('\f');
            break;
        case 'n':
            lit.text.push_back('\n');
            break;
        case 'r':
            lit.text.push_back('\r');
            break;
        case 't':
            lit.text.push_back('\t');
            break;
        case 'u': {
            std::uint32_t code = 0;
            std::size_t k = 0;
            for (; k < 4 && i + 1 + k < s.size() && hexValue(s[i + 1 + k]) >= 0; ++k)
                code = code * 16 + static_cast<std::uint32_t>(hexValue(s[i + 1 + k]));
            i += k;
            text::append_rune(lit.text, static_cast<char32_t>(code));
            break;
        }
        default:
            lit.text.push_back(s[i]);
            break;
        }
    }
    return lit;
}

// One past the JSON value starting at s[i]: a string, a whole object or
// array (brackets inside strings skipped), or a bare word such as a number.
// The end of the text when the value never ends.
std::size_t valueEnd(std::string_view s, std::size_t i) {
    if (s[i] == '"') return readString(s, i).end;
    if (s[i] == '{' || s[i] == '[') {
        // Both bracket kinds share one counter, which starts at 0 because the opening bracket
        // itself raises it to 1. For "[1,{}]": "[" gives 1, "{" 2, "}" 1, "]" 0, so the value ends
        // after "]".
        int depth = 0;
        while (i < s.size()) {
            const char c = s[i];
            // Quoted text is skipped whole, so a "}" inside a string value cannot close the object
            // early.
            if (c == '"') {
                i = readString(s, i).end;
                continue;
            }
            if (c == '{' || c == '[') ++depth;
            if ((c == '}' || c == ']') && --depth == 0) return i + 1;
            ++i;
        }
        return s.size();
    }
    // A bare word such as 123 or true ends at whitespace, a comma or a closing bracket.
    while (i < s.size() && !isSpace(s[i]) && s[i] != ',' && s[i] != '}' && s[i] != ']')
        ++i;
    return i;
}

// Used only to compare form keys. A "%" without two hex digits after it is kept as written rather
// than failing.
std::string formDecode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out.push_back(' ');
        } else if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 &&
                   hexValue(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

} // namespace

bool IsSecretHeader(std::string_view name) {
    constexpr std::array names = {"Authorization", "Proxy-Authorization", "Cookie", "Set-Cookie"};
    for (const char* n : names) {
        // The lengths must match first, so strncasecmp compares whole names and "Cookies" does not
        // match "Cookie".
        if (name.size() == std::char_traits<char>::length(n) &&
            strncasecmp(name.data(), n, name.size()) == 0)
            return true;
    }
    return false;
}

bool IsSecretField(std::string_view name) {
    return name == "access_token" || name == "refresh_token" || name == "code" ||
           name == "code_verifier" || name == "client_secret";
}

std::string RedactJSON(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] != '"') {
            out.push_back(s[i++]);
            continue;
        }
        // Every literal, whether a name or a value, is copied verbatim first. Only a literal
        // followed by a colon and named as a secret has its value replaced.
        const Literal name = readString(s, i);
        out.append(s.substr(i, name.end - i));
        i = name.end;
        const std::size_t colon = skipSpace(s, i);
        // An unclosed name means the text ended inside it, and a name with no colon after it is a
        // value, so both are left alone.
        if (!name.closed || colon >= s.size() || s[colon] != ':' || !IsSecretField(name.text))
            continue;
        const std::size_t value = skipSpace(s, colon + 1);
        // The whitespace between the colon and the value is kept as it was.
        out.append(s.substr(i, value - i));
        i = value;
        if (value >= s.size()) break;
        const std::size_t end = valueEnd(s, value);
        const std::string_view shown = s.substr(value, end - value);
        // The value is compared as raw text: `"code": null` stays, while `"code": 123` or an
        // object value becomes "[redacted]" whole.
        if (shown == "\"\"" || shown == "null")
            out.append(shown);
        else
            out.append("\"").append(kRedacted).append("\"");
        // The scan resumes after the value, so the inside of a replaced object is not scanned
        // again.
        i = end;
    }
    return out;
}

std::string RedactForm(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    while (true) {
        // With no "&" left, substr takes the rest of the text, which makes it the last pair. An
        // empty input gives empty output.
        const std::size_t amp = s.find('&');
        const std::string_view pair = s.substr(0, amp);
        const std::size_t eq = pair.find('=');
        // The key is kept as written and only the value is replaced: "code=x&state=y" becomes
        // "code=[redacted]&state=y". Because the key is decoded first, "cod%65=x" is caught too.
        if (eq != std::string_view::npos && IsSecretField(formDecode(pair.substr(0, eq))))
            out.append(pair.substr(0, eq + 1)).append(kRedacted);
        else
            out.append(pair);
        if (amp == std::string_view::npos) break;
        out.push_back('&');
        s.remove_prefix(amp + 1);
    }
    return out;
}

std::string RedactURL(std::string_view url) {
    const std::size_t q = url.find('?');
    if (q == std::string_view::npos) return std::string(url);
    const std::size_t hash = url.find('#', q);
    std::string out(url.substr(0, q + 1));
    out += RedactForm(url.substr(q + 1, hash == std::string_view::npos ? hash : hash - q - 1));
    if (hash != std::string_view::npos) out.append(url.substr(hash));
    return out;
}

} // namespace quon::pkg::http
