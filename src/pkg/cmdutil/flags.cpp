#include "pkg/cmdutil/flags.hpp"

namespace quon::pkg::cmdutil {

void JSONFlag(cli::Command& cmd, bool* json) {
    cmd.flags().boolean("json", 'J', false, "output the raw API response as JSON", json);
}

void JqFlag(cli::Command& cmd, std::string* expr) {
    cmd.flags().string("jq", 0, "",
                       "filter JSON output through `jq` (must be installed); implies --json", expr);
}

void LimitPageFlags(cli::Command& cmd, int* limit, int* page) {
    cmd.flags().integer("limit", 'L', 50, "results per page", limit);
    cmd.flags().integer("page", 0, 1, "page number (1-indexed)", page);
}

void QuietFlag(cli::Command& cmd, bool* quiet) {
    cmd.flags().boolean("quiet", 'q', false, "only print IDs, one per line (useful for piping)",
                        quiet);
}

} // namespace quon::pkg::cmdutil
