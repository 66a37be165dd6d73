/*
 * Classifies each argv word as a flag, a flag's value, a positional or the "--" terminator, and
 * with Apply::yes also sets the flags through set_flag. Scanner keeps the cursor i_ as a member so
 * that long_flag and short_flags can move it past the next word when they take that word as a
 * value; run's loop then carries on after it. Positionals are recorded as indexes into argv, not
 * as copies.
 */
#include "cli/parse.hpp"

#include "cli/quote.hpp"

namespace quon::cli {
namespace {

// On a bad value the message names both spellings, such as "-v, --verbose", when the flag has a
// shorthand. The changed field is set only after a successful set.
Status set_flag(Flag& flag, std::string_view value) {
    auto status = flag.set(value);
    if (!status) {
        std::string shown = flag.shorthand != 0
                                ? fmt::format("-{}, --{}", flag.shorthand, flag.name)
                                : "--" + flag.name;
        return fail("invalid argument {} for {} flag: {}", quote(value), quote(shown),
                    status.error().message());
    }
    flag.changed = true;
    return {};
}

class Scanner {
  public:
    Scanner(const Command& cmd, const Args& argv, Apply apply)
        : cmd_(cmd), argv_(argv), apply_(apply == Apply::yes) {}

    Result<ScannedArgs> run() {
        for (i_ = 0; i_ < argv_.size(); ++i_) {
            const std::string& arg = argv_[i_];
            if (arg == "--") {
                out_.terminator = i_;
                for (auto j = i_ + 1; j < argv_.size(); ++j)
                    out_.positional.push_back(j);
                break;
            }
            // A lone "-" and any word that does not start with a dash are positionals.
            if (arg.size() < 2 || arg[0] != '-') {
                out_.positional.push_back(i_);
            } else if (arg[1] == '-') {
                QUON_TRY(long_flag(arg));
            } else {
                QUON_TRY(short_flags(std::string_view(arg).substr(1)));
            }
        }
        return std::move(out_);
    }

  private:
    bool has_next() const { return i_ + 1 < argv_.size(); }

    Status long_flag(const std::string& arg) {
        std::string_view body = std::string_view(arg).substr(2);
        // "---x" and "--=x" are rejected here; with Apply::no they are skipped like any unknown
        // flag.
        if (body.empty() || body[0] == '-' || body[0] == '=') {
            if (apply_) return fail("bad flag syntax: {}", arg);
            return {};
        }
        auto eq = body.find('=');
        std::string_view name = body.substr(0, eq);
        Flag* flag = cmd_.find_flag(name);
        if (flag == nullptr) {
            if (apply_) return fail("unknown flag: --{}", name);
            return {};
        }
        // The value comes from "=value" first, then from no_opt_default, so a flag that has a
        // default never swallows the next word; only after both does it come from the next word.
        std::string_view value;
        if (eq != std::string_view::npos) {
            value = body.substr(eq + 1);
        } else if (!flag->no_opt_default.empty()) {
            value = flag->no_opt_default;
        } else if (has_next()) {
            value = argv_[++i_];
        } else {
            if (apply_) return fail("flag needs an argument: {}", arg);
            return {};
        }
        return apply_ ? set_flag(*flag, value) : Status{};
    }

    // `shorthands` is the text after the dash; messages name what is left
    // of it at the failing letter ("'z' in -z" for -yz).
    Status short_flags(std::string_view shorthands) {
        while (!shorthands.empty()) {
            char c = shorthands[0];
            Flag* flag = cmd_.find_shorthand(c);
            if (flag == nullptr) {
                if (apply_) {
                    return fail("unknown shorthand flag: {} in -{}", quote_char(c), shorthands);
                }
                // With Apply::no an unknown letter takes no value, so the letter after it is read
                // as a flag.
                shorthands.remove_prefix(1);
                continue;
            }
            std::string_view value;
            std::string_view rest = shorthands.substr(1);
            // "-n=5" gives "5". Otherwise, in "-ab" where a has a default, scanning moves on to b,
            // while "-n5" takes the rest, "5", as n's value.
            if (shorthands.size() > 2 && shorthands[1] == '=') {
                value = shorthands.substr(2);
                rest = {};
            } else if (!flag->no_opt_default.empty()) {
                value = flag->no_opt_default;
            } else if (shorthands.size() > 1) {
                value = rest;
                rest = {};
            } else if (has_next()) {
                value = argv_[++i_];
            } else {
                if (apply_) {
                    return fail("flag needs an argument: {} in -{}", quote_char(c), shorthands);
                }
                return {};
            }
            if (apply_) QUON_TRY(set_flag(*flag, value));
            shorthands = rest;
        }
        return {};
    }

    const Command& cmd_;
    const Args& argv_;
    bool apply_;
    std::size_t i_ = 0;
    ScannedArgs out_;
};

} // namespace

Result<ScannedArgs> scan_args(const Command& cmd, const Args& argv, Apply apply) {
    return Scanner(cmd, argv, apply).run();
}

} // namespace quon::cli
