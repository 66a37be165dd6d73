/*
 * Shows analytics for one campaign from either the realtime or the aggregated endpoint, as JSON or
 * as a two-column sheet. campaignRun parses the id, picks the path, fetches the answer as raw JSON
 * and decodes it into CampaignResp. JSON output goes to MaybeJSON; otherwise printAnalytics lists
 * each key of `data` with its value rendered by valueText. Keeping the raw answer next to the
 * decoded struct lets printAnalytics tell an absent `data` from a null one.
 */
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <ostream>

#include <fmt/format.h>

#include "cli/quote.hpp"
#include "cmd/stats/stats.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/cells.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/format.hpp"
#include "pkg/cmdutil/ids.hpp"
#include "pkg/cmdutil/output.hpp"
#include "pkg/cmdutil/request.hpp"
#include "pkg/cmdutil/sheet.hpp"
#include "pkg/jsonio/writer.hpp"
#include "pkg/record/record.hpp"
#include "pkg/text/terminal_safe.hpp"

namespace quon::cmd::stats {

namespace {

using pkg::record::field;

struct CampaignResp {
    bool success = false;
    nlohmann::json data;
    std::optional<std::int64_t> period;

    static constexpr auto members() {
        return std::tuple{field("success", &CampaignResp::success),
                          field("data", &CampaignResp::data),
                          field("period", &CampaignResp::period, pkg::record::Omit::empty)};
    }
};

struct CampaignOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    pkg::cmdutil::ClientMaker client;
    bool realtime = false;
    // Default 24, matching the flag default; it is sent only to the aggregated endpoint.
    int hours = 24;
    pkg::cmdutil::Output output;
};

// A whole number within 64 bits prints with thousands separators, any
// other number with two decimals.
std::string numberText(const nlohmann::json& v) {
    if (v.is_number_integer()) return pkg::cmdutil::FormatInt(v.get<std::int64_t>());
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        // Unsigned values up to INT64_MAX keep the separator format, while larger ones, such as
        // 2^64-1, fall back to two decimals.
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return pkg::cmdutil::FormatInt(static_cast<std::int64_t>(u));
        return fmt::format("{:.2f}", static_cast<double>(u));
    }
    // For example, 3.0 prints as 3 and 2.5 as 2.50, while 1e19, past the int64 range, prints as
    // 10000000000000000000.00.
    double d = v.get<double>();
    // 2^63 is the first double past the int64 range.
    if (d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
        return pkg::cmdutil::FormatInt(static_cast<std::int64_t>(d));
    return fmt::format("{:.2f}", d);
}

// Renders one analytics value as sheet text. Null becomes an em dash and booleans become words.
// Strings are made terminal safe, numbers go through numberText, and arrays or objects become
// compact JSON that is also made terminal safe.
Result<std::string> valueText(const nlohmann::json& v) {
    using pkg::text::TerminalSafe;
    if (v.is_null()) return std::string(pkg::cmdutil::kEmDash);
    if (v.is_string()) return TerminalSafe(v.get_ref<const std::string&>());
    if (v.is_boolean()) return std::string(v.get<bool>() ? "true" : "false");
    if (v.is_number()) return numberText(v);
    auto compact = QUON_TRY(pkg::jsonio::encode(v, pkg::jsonio::Layout::compact));
    return TerminalSafe(compact);
}

Status printAnalytics(const pkg::iostreams::IOStreams& io, std::int64_t id, bool realtime,
                      const nlohmann::json& answer, const nlohmann::json& data) {
    *io.out << io.bold(fmt::format("Campaign {} analytics ({})", id,
                                   realtime ? "realtime" : "aggregated"))
            << '\n';
    // An answer with no `data` key fails with a decoding message, while a null `data` prints only
    // the heading.
    if (!answer.contains("data")) return fail("decode analytics: unexpected end of JSON input");
    if (data.is_null()) return {};
    using Object = std::map<std::string, nlohmann::json>;
    // Checks that `data` decodes as a JSON object; the rows are then read from `data` directly.
    QUON_TRY(wrap_error(pkg::record::decode_as<Object>(data), "decode analytics"));
    std::vector<pkg::cmdutil::SheetLine> rows;
    for (auto it = data.begin(); it != data.end(); ++it)
        rows.push_back({pkg::text::TerminalSafe(it.key()), QUON_TRY(valueText(it.value()))});
    pkg::cmdutil::PrintSheet(*io.out, rows);
    return {};
}

Status campaignRun(const Context& ctx, const CampaignOptions& opts, std::string_view arg) {
    auto id = QUON_TRY(pkg::cmdutil::ParseID(arg, pkg::cmdutil::kCampaignID));
    // Only the aggregated path carries --hours: id 7 with the default gives
    // "/api/v1/analytics/campaigns/7/aggregated?hours=24".
    auto path = opts.realtime ? fmt::format("/api/v1/analytics/campaigns/{}/realtime", id)
                              : fmt::format("/api/v1/analytics/campaigns/{}/aggregated?hours={}",
                                            id, opts.hours);
    auto client = QUON_TRY(opts.client());
    // The answer as it came: an absent `data` is an error below, a null one is not.
    auto answer = QUON_TRY(pkg::cmdutil::Get<nlohmann::json>(ctx, *client, path));
    auto resp = QUON_TRY(
        wrap_error(pkg::record::decode_as<CampaignResp>(answer), "apiclient: decode response"));
    // JSON output prints the decoded CampaignResp, not the raw answer.
    if (opts.output.JSON()) return pkg::cmdutil::MaybeJSON(ctx, *opts.io, resp, opts.output.jq);
    return printAnalytics(*opts.io, id, opts.realtime, answer, resp.data);
}

} // namespace

std::unique_ptr<cli::Command> NewCmdCampaign(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>(
        "campaign <id>", "Show analytics for one campaign (aggregated or realtime)");
    cmd->args = cli::ArgRule::exact(1);
    auto opts = std::make_shared<CampaignOptions>();
    opts->io = f.IOStreams;
    opts->client = pkg::cmdutil::ClientFrom(f);
    auto& fl = cmd->flags();
    fl.boolean("realtime", 0, false, "use the realtime endpoint instead of aggregated",
               &opts->realtime);
    fl.integer("hours", 0, 24, "aggregation window in hours (aggregated endpoint only)",
               &opts->hours);
    pkg::cmdutil::OutputFlags(*cmd, &opts->output);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args& args) -> Status {
        return campaignRun(ctx, *opts, args[0]);
    };
    return cmd;
}

} // namespace quon::cmd::stats
