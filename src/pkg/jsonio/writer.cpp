/*
 * Produces JSON text in two parts. append_quoted escapes strings with the help of a 256-entry
 * table that marks the bytes needing work. Writer appends tokens to a caller-owned string and
 * keeps one has_items_ flag per open container, so before_value knows where commas and, in
 * indented layout, newlines go. Callers must pair each begin with its end and call key before
 * every member value; Writer does not check this. generic maps decoded nlohmann values onto the
 * same calls, and encode runs it over a new string, returning the first recorded error instead of
 * the text.
 */
#include "pkg/jsonio/writer.hpp"

#include <array>
#include <charconv>
#include <cmath>

#include "pkg/jsonio/numbers.hpp"
#include "pkg/text/utf8.hpp"

namespace quon::pkg::jsonio {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// 0: copied as is; 1: needs attention (escape, or the start of a multi-byte
// sequence that must be checked).
constexpr std::array<unsigned char, 256> make_special() {
    // All bytes below 0x20, all bytes from 0x80 up, and the five characters set below are marked;
    // every other byte is copied unchanged.
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 0x20; ++c)
        t[c] = 1;
    for (int c = 0x80; c < 0x100; ++c)
        t[c] = 1;
    t['"'] = t['\\'] = t['<'] = t['>'] = t['&'] = 1;
    return t;
}
constexpr auto kSpecial = make_special();

void append_u_escape(std::string& out, unsigned code) {
    const char esc[6] = {'\\',
                         'u',
                         kHex[(code >> 12) & 0xF],
                         kHex[(code >> 8) & 0xF],
                         kHex[(code >> 4) & 0xF],
                         kHex[code & 0xF]};
    out.append(esc, 6);
}

} // namespace

void append_quoted(std::string& out, std::string_view s) {
    out.push_back('"');
    std::size_t start = 0;
    // start marks the first byte not yet copied; each run of unchanged bytes is appended as one
    // block when the next escape or the end is reached.
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (!kSpecial[c]) {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            // Only a width of 1 is taken as invalid, because a valid multi-byte sequence, even one
            // encoding U+FFFD, is at least 2 bytes wide.
            const auto r = text::decode_rune(s, i);
            const bool invalid = r.width == 1; // a literal U+FFFD is 3 bytes wide
            if (!invalid && r.value != 0x2028 && r.value != 0x2029) {
                i += r.width; // stays in the copied run
                continue;
            }
            out.append(s, start, i - start);
            append_u_escape(out, invalid ? 0xFFFD : r.value);
            i += r.width;
            start = i;
            continue;
        }
        out.append(s, start, i - start);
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
        default:
            append_u_escape(out, c);
            break;
        }
        ++i;
        start = i;
    }
    out.append(s, start, s.size() - start);
    out.push_back('"');
}

void Writer::newline_indent() {
    out_.push_back('\n');
    // The depth is the number of open containers, so a member inside two containers is indented by
    // four spaces.
    out_.append(2 * has_items_.size(), ' ');
}

// A value that follows a key gets no separator, and neither does a value at top level. Inside a
// container, every item but the first is preceded by a comma.
void Writer::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (has_items_.empty()) return;
    if (has_items_.back()) {
        out_.push_back(',');
    } else {
        has_items_.back() = true;
    }
    if (layout_ == Layout::indented) newline_indent();
}

void Writer::open(char bracket) {
    before_value();
    out_.push_back(bracket);
    has_items_.push_back(false);
}

void Writer::close(char bracket) {
    // A newline comes before the closing bracket only when the container had items, so empty
    // containers come out as {} or []. With no container open, only the bracket is written.
    const bool had_items = !has_items_.empty() && has_items_.back();
    if (!has_items_.empty()) has_items_.pop_back();
    if (had_items && layout_ == Layout::indented) newline_indent();
    out_.push_back(bracket);
}

void Writer::key(std::string_view name) {
    before_value();
    append_quoted(out_, name);
    out_.push_back(':');
    if (layout_ == Layout::indented) out_.push_back(' ');
    after_key_ = true;
}

void Writer::string(std::string_view s) {
    before_value();
    append_quoted(out_, s);
}

void Writer::boolean(bool b) {
    before_value();
    out_ += b ? "true" : "false";
}

void Writer::null() {
    before_value();
    out_ += "null";
}

void Writer::integer(std::int64_t n) {
    before_value();
    char buf[24];
    // An int64 needs at most 20 characters (a sign and 19 digits) and a uint64 at most 20 digits,
    // so the 24-byte buffer always suffices and ec is never an error.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
    out_.append(buf, end);
}

void Writer::unsigned_integer(std::uint64_t n) {
    before_value();
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
    out_.append(buf, end);
}

void Writer::number(double x) {
    // A non-finite number is written as null through unsupported, so the text still parses; the
    // message names which value it was.
    if (!std::isfinite(x)) {
        unsupported(std::isnan(x) ? "json: unsupported value: NaN"
                                  : (x > 0 ? "json: unsupported value: +Inf"
                                           : "json: unsupported value: -Inf"));
        return;
    }
    before_value();
    append_json_float(out_, x);
}

void Writer::unsupported(std::string message) {
    null();
    // status_ holds success until the first failure; later failures find it already failed and
    // leave the first message in place.
    if (status_) status_ = fail(Error(std::move(message)));
}

template <class J> void Writer::generic(const J& v) {
    switch (v.type()) {
    case nlohmann::detail::value_t::object:
        // The count includes containers the caller opened by hand. At kMaxWriteDepth open
        // containers, the nested one becomes null and its children are never visited, which bounds
        // the recursion.
        if (has_items_.size() >= kMaxWriteDepth) {
            unsupported(fmt::format("json: value nested deeper than {} levels", kMaxWriteDepth));
            return;
        }
        begin_object();
        for (auto it = v.begin(); it != v.end(); ++it) {
            key(it.key());
            generic(it.value());
        }
        end_object();
        return;
    case nlohmann::detail::value_t::array:
        if (has_items_.size() >= kMaxWriteDepth) {
            unsupported(fmt::format("json: value nested deeper than {} levels", kMaxWriteDepth));
            return;
        }
        begin_array();
        for (const auto& e : v)
            generic(e);
        end_array();
        return;
    case nlohmann::detail::value_t::string:
        string(*v.template get_ptr<const typename J::string_t*>());
        return;
    case nlohmann::detail::value_t::boolean:
        boolean(*v.template get_ptr<const typename J::boolean_t*>());
        return;
    case nlohmann::detail::value_t::number_integer:
        integer(*v.template get_ptr<const typename J::number_integer_t*>());
        return;
    case nlohmann::detail::value_t::number_unsigned:
        unsigned_integer(*v.template get_ptr<const typename J::number_unsigned_t*>());
        return;
    case nlohmann::detail::value_t::number_float:
        number(*v.template get_ptr<const typename J::number_float_t*>());
        return;
    case nlohmann::detail::value_t::binary:
        // Never produced by parsing text; written as its bytes in a list
        // so the output stays JSON.
        begin_array();
        for (auto b : v.get_binary())
            unsigned_integer(b);
        end_array();
        return;
    case nlohmann::detail::value_t::null:
    case nlohmann::detail::value_t::discarded:
        null();
        return;
    }
}

namespace {

template <class J> Result<std::string> encode_generic(const J& v, Layout layout) {
    std::string out;
    Writer w(out, layout);
    w.value(v);
    // On failure the partly written text is dropped and only the error is returned.
    if (!w.status()) return std::unexpected(w.status().error());
    return out;
}

} // namespace

Result<std::string> encode(const nlohmann::json& v, Layout layout) {
    return encode_generic(v, layout);
}

Result<std::string> encode(const nlohmann::ordered_json& v, Layout layout) {
    return encode_generic(v, layout);
}

} // namespace quon::pkg::jsonio
