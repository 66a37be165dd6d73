/*
 * Splits each KEY=VAL item into an ordered map and stops at the first item it cannot split.
 */
#include "pkg/cmdutil/vars.hpp"

#include "cli/quote.hpp"

namespace quon::pkg::cmdutil {

Result<std::map<std::string, std::string>> ParseVars(const std::vector<std::string>& items,
                                                     std::string_view flag) {
    std::map<std::string, std::string> vars;
    for (const auto& item : items) {
        const auto eq = item.find('=');
        // npos means there is no "=" and 0 means an empty key. An empty value is allowed, so "k="
        // maps k to an empty string.
        if (eq == std::string::npos || eq == 0)
            return fail("{} {}: expected KEY=VAL", flag, cli::quote(item));
        vars[item.substr(0, eq)] = item.substr(eq + 1);
    }
    return vars;
}

} // namespace quon::pkg::cmdutil
