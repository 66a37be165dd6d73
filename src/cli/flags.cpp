/*
 * Registers typed flags in a FlagSet and gives each one a setter that parses command-line text
 * into a caller-owned variable. Every registration writes the default into the variable and
 * records its help form in default_text. It then stores the Flag through add. The list setters
 * capture their own Flag so they can read changed when each occurrence is set.
 */
#include "cli/flags.hpp"

#include <limits>

#include "base/csv.hpp"
#include "cli/strconv.hpp"

namespace quon::cli {
namespace {

std::unique_ptr<Flag> make_flag(std::string name, char shorthand, std::string usage,
                                std::string type, std::string default_text) {
    auto f = std::make_unique<Flag>();
    f->name = std::move(name);
    f->shorthand = shorthand;
    f->usage = std::move(usage);
    f->type = std::move(type);
    f->default_text = std::move(default_text);
    return f;
}

std::string list_text(const std::vector<std::string>& items) {
    // The help form of a list default, so {"a","b"} shows inside brackets as "[a,b]".
    return "[" + csv::join_record(items) + "]";
}

} // namespace

Flag& FlagSet::add(std::unique_ptr<Flag> flag) {
    // Each Flag lives on the heap, so the reference returned here stays valid as flags_ grows; the
    // setters that capture &f rely on this.
    flags_.push_back(std::move(flag));
    return *flags_.back();
}

Flag* FlagSet::lookup(std::string_view name) const {
    // Linear search in registration order; the first flag with the name wins.
    for (const auto& f : flags_)
        if (f->name == name) return f.get();
    return nullptr;
}

Flag* FlagSet::lookup_shorthand(char c) const {
    // Flags without a shorthand store 0, so looking up 0 must not match them.
    if (c == 0) return nullptr;
    for (const auto& f : flags_)
        if (f->shorthand == c) return f.get();
    return nullptr;
}

Flag& FlagSet::string(std::string name, char shorthand, std::string def, std::string usage,
                      std::string* target) {
    *target = def;
    auto& f = add(make_flag(std::move(name), shorthand, std::move(usage), "string", def));
    f.set = [target](std::string_view v) -> Status {
        target->assign(v);
        return {};
    };
    return f;
}

Flag& FlagSet::boolean(std::string name, char shorthand, bool def, std::string usage,
                       bool* target) {
    *target = def;
    auto& f = add(
        make_flag(std::move(name), shorthand, std::move(usage), "bool", def ? "true" : "false"));
    // A bare bool flag therefore sets its variable to true.
    f.no_opt_default = "true";
    f.set = [target](std::string_view v) -> Status {
        *target = QUON_TRY(parse_bool(v));
        return {};
    };
    return f;
}

Flag& FlagSet::integer(std::string name, char shorthand, std::int64_t def, std::string usage,
                       std::int64_t* target) {
    *target = def;
    auto& f =
        add(make_flag(std::move(name), shorthand, std::move(usage), "int64", std::to_string(def)));
    f.set = [target](std::string_view v) -> Status {
        *target = QUON_TRY(parse_int(v, 64));
        return {};
    };
    return f;
}

Flag& FlagSet::integer(std::string name, char shorthand, int def, std::string usage, int* target) {
    // The assertion holds int to 31 value bits, matching the size 32 passed to parse_int in this
    // overload.
    static_assert(std::numeric_limits<int>::digits == 31);
    *target = def;
    auto& f =
        add(make_flag(std::move(name), shorthand, std::move(usage), "int", std::to_string(def)));
    f.set = [target](std::string_view v) -> Status {
        *target = static_cast<int>(QUON_TRY(parse_int(v, 32)));
        return {};
    };
    return f;
}

Flag& FlagSet::number(std::string name, char shorthand, double def, std::string usage,
                      double* target) {
    *target = def;
    auto& f =
        add(make_flag(std::move(name), shorthand, std::move(usage), "float64", format_float(def)));
    f.set = [target](std::string_view v) -> Status {
        *target = QUON_TRY(parse_float(v));
        return {};
    };
    return f;
}

Flag& FlagSet::duration(std::string name, char shorthand, std::chrono::nanoseconds def,
                        std::string usage, std::chrono::nanoseconds* target) {
    *target = def;
    auto& f = add(
        make_flag(std::move(name), shorthand, std::move(usage), "duration", format_duration(def)));
    f.set = [target](std::string_view v) -> Status {
        *target = QUON_TRY(parse_duration(v));
        return {};
    };
    return f;
}

Flag& FlagSet::string_list(std::string name, char shorthand, std::vector<std::string> def,
                           std::string usage, std::vector<std::string>* target) {
    // default_text is built from def before def is moved into target below; swapping these steps
    // would format a moved-from vector.
    auto& f =
        add(make_flag(std::move(name), shorthand, std::move(usage), "stringSlice", list_text(def)));
    *target = std::move(def);
    // The parser marks the flag changed after the first occurrence is set,
    // so only that one replaces the default.
    f.set = [&f, target](std::string_view v) -> Status {
        // A value that does not split as one record fails here, before target is touched.
        auto items = QUON_TRY(csv::split_record(v));
        if (!f.changed) target->clear();
        // With a default of [x], "--tags a,b --tags c" gives a, b and c.
        target->insert(target->end(), items.begin(), items.end());
        return {};
    };
    return f;
}

Flag& FlagSet::string_array(std::string name, char shorthand, std::vector<std::string> def,
                            std::string usage, std::vector<std::string>* target) {
    auto& f =
        add(make_flag(std::move(name), shorthand, std::move(usage), "stringArray", list_text(def)));
    *target = std::move(def);
    f.set = [&f, target](std::string_view v) -> Status {
        // Unlike string_list, "a,b" stays one item here.
        if (!f.changed) target->clear();
        target->emplace_back(v);
        return {};
    };
    return f;
}

} // namespace quon::cli
