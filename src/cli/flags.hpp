#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace quon::cli {

// One flag: its names, help text, the default shown in help, and the setter
// that parses a command-line value into the bound variable.
struct Flag {
    std::string name;
    char shorthand = 0; // 0: none
    std::string usage;
    // "string", "bool", "int", "int64", "float64", "duration", "stringSlice"
    // (string_list) or "stringArray"; help shows some of them shorter.
    std::string type;
    std::string default_text;   // as help shows it ("50", "5m0s", "[a,b]", "")
    std::string no_opt_default; // value used when the flag is given bare ("true" for bools)
    bool required = false;
    bool hidden = false;
    bool changed = false; // given on the command line
    std::function<Status(std::string_view)> set;

    // Fluent modifiers, used right after registration.
    Flag& mark_required() {
        required = true;
        return *this;
    }
    Flag& mark_hidden() {
        hidden = true;
        return *this;
    }
    // The value taken when the flag appears without "=value" (e.g. --download
    // alone means "@"). A following word is then never consumed as its value.
    Flag& bare_value(std::string v) {
        no_opt_default = std::move(v);
        return *this;
    }
};

// An ordered set of flags bound to caller-owned variables. The variables must
// outlive the command. Registering sets each variable to its default. Names
// and shorthands are unique within a set.
class FlagSet {
  public:
    Flag& string(std::string name, char shorthand, std::string def, std::string usage,
                 std::string* target);
    Flag& boolean(std::string name, char shorthand, bool def, std::string usage, bool* target);
    Flag& integer(std::string name, char shorthand, std::int64_t def, std::string usage,
                  std::int64_t* target);
    Flag& integer(std::string name, char shorthand, int def, std::string usage, int* target);
    Flag& number(std::string name, char shorthand, double def, std::string usage, double* target);
    // Go-style durations: "5m0s", "1h30m", "90s", "250ms".
    Flag& duration(std::string name, char shorthand, std::chrono::nanoseconds def,
                   std::string usage, std::chrono::nanoseconds* target);
    // Repeatable; each occurrence is split as one CSV record, so "a,b" gives
    // two items and "\"x,y\"" one. The first occurrence replaces the default.
    Flag& string_list(std::string name, char shorthand, std::vector<std::string> def,
                      std::string usage, std::vector<std::string>* target);
    // Repeatable; each occurrence is one item, never split.
    Flag& string_array(std::string name, char shorthand, std::vector<std::string> def,
                       std::string usage, std::vector<std::string>* target);

    Flag* lookup(std::string_view name) const;
    Flag* lookup_shorthand(char c) const;
    const std::vector<std::unique_ptr<Flag>>& all() const { return flags_; }

  private:
    Flag& add(std::unique_ptr<Flag> flag);
    std::vector<std::unique_ptr<Flag>> flags_;
};

// Go-style duration text and parsing, shared with commands that print durations.
std::string format_duration(std::chrono::nanoseconds d);
Result<std::chrono::nanoseconds> parse_duration(std::string_view text);

} // namespace quon::cli
