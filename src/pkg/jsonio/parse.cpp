/*
 * Parses JSON with nlohmann under two limits. nesting_within rejects deep nesting before the
 * recursive parser sees the text, and BudgetedBuilder wraps the library's tree builder, charging
 * an estimated cost for each SAX event and stopping the parse once the budget runs out. parse_as
 * combines the two and turns library exceptions into failures. The public entry points choose
 * strict, where the text must be one whole value, or first, where parsing stops after the first
 * value, and ordered or unordered objects.
 */
#include "pkg/jsonio/parse.hpp"

#include <cstring>

namespace quon::pkg::jsonio {

// Counts brackets outside strings and fails at the first one past max_depth. Unbalanced closers
// only lower the count; the parser reports them.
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
                // Counts the backslashes just before the quote: an even count (`"a\\"`) means the
                // quote ends the string, an odd one (`"a\"b"`) means it is escaped and the search
                // goes on.
                const char* b = q;
                while (b > p && b[-1] == '\\')
                    --b;
                p = q + 1;
                if ((q - b) % 2 == 0) break;
            }
        } else if (c == '[' || c == '{') {
            // With max_depth 2, "[[[" fails at the third bracket.
            if (++depth > max_depth) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

namespace {

// What the decoded tree holds, estimated from above for libstdc++: every
// value's slot with the slack of a growing array, the allocation behind an
// object, array or string, a member's tree node, and text beyond the short
// string buffer.
constexpr std::size_t kValueCost = 32;
constexpr std::size_t kObjectCost = 64;
constexpr std::size_t kArrayCost = 32;
constexpr std::size_t kStringCost = 48;
constexpr std::size_t kMemberCost = 96;
constexpr std::size_t textCost(std::size_t length) {
    // Text up to 15 bytes is costed at nothing extra; a 20-byte string adds 44.
    return length > 15 ? length + 24 : 0;
}

// The tree builder of the JSON library, stopped once its estimated size
// passes the budget.
template <class J> class BudgetedBuilder {
  public:
    // The true lets the library builder throw on a parse error; parse_as catches it.
    BudgetedBuilder(J& result, std::size_t budget) : dom_(result, true), left_(budget) {}

    bool over_budget() const { return over_; }

    // A false from any event makes sax_parse stop; the partial tree is then dropped when parse_as
    // reports the failure.
    bool null() { return take(kValueCost) && dom_.null(); }
    bool boolean(bool v) { return take(kValueCost) && dom_.boolean(v); }
    bool number_integer(typename J::number_integer_t v) {
        return take(kValueCost) && dom_.number_integer(v);
    }
    bool number_unsigned(typename J::number_unsigned_t v) {
        return take(kValueCost) && dom_.number_unsigned(v);
    }
    bool number_float(typename J::number_float_t v, const typename J::string_t& s) {
        return take(kValueCost) && dom_.number_float(v, s);
    }
    bool string(typename J::string_t& v) {
        return take(kValueCost + kStringCost + textCost(v.size())) && dom_.string(v);
    }
    bool binary(typename J::binary_t& v) { return take(kValueCost + v.size()) && dom_.binary(v); }
    bool start_object(std::size_t n) {
        return take(kValueCost + kObjectCost) && dom_.start_object(n);
    }
    bool key(typename J::string_t& k) {
        return take(kMemberCost + textCost(k.size())) && dom_.key(k);
    }
    // Closing events cost nothing, since their containers were charged when they opened.
    bool end_object() { return dom_.end_object(); }
    bool start_array(std::size_t n) { return take(kValueCost + kArrayCost) && dom_.start_array(n); }
    bool end_array() { return dom_.end_array(); }
    template <class Exception>
    bool parse_error(std::size_t position, const std::string& last_token, const Exception& ex) {
        return dom_.parse_error(position, last_token, ex);
    }

  private:
    // Nothing is subtracted when the cost does not fit, so left_ cannot wrap below zero. With a
    // budget of 100, start_object takes 96 and leaves 4, and the next key (96) stops the parse.
    bool take(std::size_t bytes) {
        if (bytes > left_) {
            over_ = true;
            return false;
        }
        left_ -= bytes;
        return true;
    }

    nlohmann::detail::json_sax_dom_parser<J> dom_;
    std::size_t left_;
    bool over_ = false;
};

// 8388608 gives "8 MiB"; 1000 gives "1000 bytes".
std::string size_text(std::size_t bytes) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    if (bytes % kMiB == 0) return fmt::format("{} MiB", bytes / kMiB);
    return fmt::format("{} bytes", bytes);
}

template <class J>
Result<J> parse_as(std::string_view text, bool strict, std::size_t max_decoded_bytes) {
    if (!nesting_within(text, kMaxParseDepth)) {
        return fail("invalid JSON: nesting deeper than {} levels", kMaxParseDepth);
    }
    try {
        J result;
        BudgetedBuilder<J> builder(result, max_decoded_bytes);
        J::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                     strict);
        // A budget stop returns false without throwing, so it is checked here, before the NUL
        // check.
        if (builder.over_budget())
            return fail("invalid JSON: the value would take more than {} once decoded",
                        size_text(max_decoded_bytes));
        // The parser takes a NUL byte for the end of the input, so
        // `{"a":1}<NUL>junk` would pass as `{"a":1}`; no JSON text holds a
        // raw NUL.
        if (strict) {
            // Only strict parses check; a first-value parse stops after its value anyway, so bytes
            // past a NUL are not read.
            if (const auto nul = text.find('\0'); nul != std::string_view::npos)
                return fail("invalid JSON: NUL byte at offset {}", nul);
        }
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

Result<nlohmann::json> parse_json(std::string_view text, std::size_t max_decoded_bytes) {
    return parse_as<nlohmann::json>(text, true, max_decoded_bytes);
}

std::string without_quoted_input(std::string message) {
    // Cuts the "; last read: ..." tail that nlohmann adds, so the message does not echo the input
    // text.
    if (auto pos = message.find("; last read: "); pos != std::string::npos) message.resize(pos);
    return message;
}

Result<nlohmann::json> parse_json_first(std::string_view text, std::size_t max_decoded_bytes) {
    // Non-strict: the first value is read and whatever follows it is ignored.
    return parse_as<nlohmann::json>(text, false, max_decoded_bytes);
}

Result<nlohmann::ordered_json> parse_json_first_ordered(std::string_view text,
                                                        std::size_t max_decoded_bytes) {
    return parse_as<nlohmann::ordered_json>(text, false, max_decoded_bytes);
}

Result<nlohmann::ordered_json> parse_json_ordered(std::string_view text,
                                                  std::size_t max_decoded_bytes) {
    return parse_as<nlohmann::ordered_json>(text, true, max_decoded_bytes);
}

} // namespace quon::pkg::jsonio
