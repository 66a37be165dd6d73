#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"

namespace quon::pkg::jsonio {

enum class Layout {
    compact,  // no white space at all
    indented, // two spaces per level, one member or element per line
};

// Generic values nested deeper than this are refused rather than risking
// the stack; parse_json already refuses anything near it.
inline constexpr int kMaxWriteDepth = 1000;

// Appends JSON text to a string. Escaping follows the web-safe form: <, >, &,
// U+2028 and U+2029 as \u escapes, control characters escaped, invalid UTF-8
// replaced by \ufffd, so the output is always valid JSON and valid UTF-8.
// The first unsupported value (NaN, an infinity, too deep a nesting) is
// remembered and reported by status(); writing goes on but the text is then
// not to be used.
class Writer {
  public:
    Writer(std::string& out, Layout layout) : out_(out), layout_(layout) {}

    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }
    void key(std::string_view name);

    void string(std::string_view s);
    void boolean(bool b);
    void null();
    void integer(std::int64_t n);
    void unsigned_integer(std::uint64_t n);
    void number(double x);

    // A decoded value: objects of `json` come out sorted by key in byte
    // order, objects of `ordered_json` in their insertion order.
    void value(const nlohmann::json& v) { generic(v); }
    void value(const nlohmann::ordered_json& v) { generic(v); }

    // Writes null in place of a value that has no JSON form and remembers
    // the first such message for status().
    void unsupported(std::string message);

    const Status& status() const { return status_; }

  private:
    void open(char bracket);
    void close(char bracket);
    void before_value();
    void newline_indent();
    template <class J> void generic(const J& v);

    std::string& out_;
    Layout layout_;
    std::vector<bool> has_items_; // one entry per open object or array
    bool after_key_ = false;
    Status status_;
};

// Appends the escaped, quoted form of s.
void append_quoted(std::string& out, std::string_view s);

// The whole encoding of a decoded value.
Result<std::string> encode(const nlohmann::json& v, Layout layout);
Result<std::string> encode(const nlohmann::ordered_json& v, Layout layout);

} // namespace quon::pkg::jsonio
