/*
 * Registers the shared flags on a command's flag set, each bound to a variable the caller owns.
 * That variable must stay valid for as long as the command can parse flags. OutputFlags combines
 * --json and --jq with an optional --quiet.
 */
#include "pkg/cmdutil/flags.hpp"

namespace quon::pkg::cmdutil {

void JSONFlag(cli::Command& cmd, bool* json) {
    cmd.flags().boolean("json", 'J', false, "output the raw API response as JSON", json);
}

void JqFlag(cli::Command& cmd, std::string* expr) {
    // A shorthand of 0 registers no short form.
    cmd.flags().string("jq", 0, "",
                       "filter JSON output through `jq` (must be installed); implies --json", expr);
}

void LimitPageFlags(cli::Command& cmd, int* limit, int* page) {
    // Default 50 per page, starting at page 1.
    cmd.flags().integer("limit", 'L', 50, "results per page", limit);
    cmd.flags().integer("page", 0, 1, "page number (1-indexed)", page);
}

void QuietFlag(cli::Command& cmd, bool* quiet) {
    cmd.flags().boolean("quiet", 'q', false, "only print IDs, one per line (useful for piping)",
                        quiet);
}

} // namespace quon::pkg::cmdutil

namespace quon::pkg::cmdutil {

void OutputFlags(cli::Command& cmd, Output* out, Quiet quiet, std::string_view quiet_help) {
    JSONFlag(cmd, &out->json);
    JqFlag(cmd, &out->jq);
    if (quiet == Quiet::not_offered) return;
    // An empty help text falls back to QuietFlag's wording.
    if (quiet_help.empty())
        QuietFlag(cmd, &out->quiet);
    else
        cmd.flags().boolean("quiet", 'q', false, std::string(quiet_help), &out->quiet);
}

void RawJSONFlag(cli::Command& cmd, bool* json, std::string_view help) {
    // No shorthand here, unlike JSONFlag's -J.
    cmd.flags().boolean("json", 0, false, std::string(help), json);
}

void YesFlag(cli::Command& cmd, bool* yes, std::string_view help) {
    cmd.flags().boolean("yes", 'y', false, std::string(help), yes);
}

void LimitFlag(cli::Command& cmd, int* limit, std::string_view help, int fallback,
               char shorthand) {
    cmd.flags().integer("limit", shorthand, fallback, std::string(help), limit);
}

} // namespace quon::pkg::cmdutil
