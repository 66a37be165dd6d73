#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cli/command.hpp"

namespace quon::pkg::cmdutil {

// The shared output flags. Each binds to the caller's variable; what the
// value does is the command's business.
void JSONFlag(cli::Command& cmd, bool* json);
void JqFlag(cli::Command& cmd, std::string* expr);
void LimitPageFlags(cli::Command& cmd, int* limit, int* page);
void QuietFlag(cli::Command& cmd, bool* quiet);

// What a read command prints: the table or sheet, JSON (--json/-J), JSON
// through jq (--jq), or one id per line (-q where offered).
struct Output {
    bool json = false;
    std::string jq;
    bool quiet = false;

    // Whether --json or a non-empty --jq asks for JSON.
    bool JSON() const { return json || !jq.empty(); }
};
enum class Quiet { offered, not_offered };
// --json/-J and --jq, then --quiet/-q when offered (with its own help
// text where the command's differs from QuietFlag's).
void OutputFlags(cli::Command& cmd, Output* out, Quiet quiet = Quiet::not_offered,
                 std::string_view quiet_help = {});

// The --json of write commands: no -J and no --jq; the help text names
// what is printed.
inline constexpr std::string_view kRawJSONResponse = "emit raw JSON response";
inline constexpr std::string_view kRawJSON = "emit raw JSON";
void RawJSONFlag(cli::Command& cmd, bool* json, std::string_view help = kRawJSONResponse);

// --yes/-y of the commands that ask before they act, with each command's
// own help text.
inline constexpr std::string_view kSkipConfirmation = "skip confirmation";
inline constexpr std::string_view kSkipPrompt = "skip the confirmation prompt";
void YesFlag(cli::Command& cmd, bool* yes, std::string_view help = kSkipConfirmation);

// --limit (no shorthand unless given) with its default and help text.
void LimitFlag(cli::Command& cmd, int* limit, std::string_view help, int fallback = 50,
               char shorthand = 0);

} // namespace quon::pkg::cmdutil
