/*
 * Implements `campaigns calls <id>`, a paged listing of the calls a campaign made. The id and the
 * page flags become a /calls request with limit and offset. The answer is decoded into CallsResp
 * through each struct's members() field list. It is then either printed as JSON or rendered as a
 * table of CallRow lines. Pagination is kept as raw JSON and not read here.
 */
#include <ostream>

#include "cmd/campaigns/calls.hpp"
#include "cmd/campaigns/shared.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/cells.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/format.hpp"
#include "pkg/cmdutil/ids.hpp"
#include "pkg/cmdutil/output.hpp"
#include "pkg/cmdutil/request.hpp"
#include "pkg/http/url.hpp"
#include "pkg/text/terminal_safe.hpp"

namespace quon::cmd::campaigns {

namespace {

using pkg::record::field;
using pkg::text::TerminalSafe;

// Holds only the fields the table shows; members() pairs each JSON key with its member for
// decoding.
struct CallRow {
    std::int64_t id = 0;
    std::int64_t contact_id = 0;
    std::int64_t attempt_number = 0;
    std::string status;
    std::int64_t duration = 0;
    // The table shows an em dash when either optional member is empty.
    std::optional<pkg::record::Timestamp> start_time;
    std::optional<std::string> hangup_cause;

    static constexpr auto members() {
        return std::tuple{field("id", &CallRow::id),
                          field("contact_id", &CallRow::contact_id),
                          field("attempt_number", &CallRow::attempt_number),
                          field("status", &CallRow::status),
                          field("duration", &CallRow::duration),
                          field("start_time", &CallRow::start_time),
                          field("hangup_cause", &CallRow::hangup_cause)};
    }
};

struct CallsData {
    std::vector<CallRow> calls;
    // Not interpreted by this command; it reaches output only through the JSON form of the
    // response.
    nlohmann::ordered_json pagination;

    static constexpr auto members() {
        return std::tuple{field("calls", &CallsData::calls),
                          field("pagination", &CallsData::pagination)};
    }
};

struct CallsResp {
    bool success = false;
    CallsData data;

    static constexpr auto members() {
        return std::tuple{field("success", &CallsResp::success), field("data", &CallsResp::data)};
    }
};

// limit and page start at 50 and 1 before LimitPageFlags binds them. id is set in the run lambda.
struct CallsOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    pkg::cmdutil::ClientMaker client;
    std::int64_t id = 0;
    int limit = 50;
    int page = 1;
    pkg::cmdutil::Output out;
};

// Numeric columns are right-aligned. Status and cause pass through TerminalSafe because they are
// server text. A missing start time or an empty cause shows an em dash, and duration prints in
// seconds, so 95 becomes "95s".
Status renderTable(const pkg::iostreams::IOStreams& io, const std::vector<CallRow>& calls) {
    using pkg::tableprinter::AlignRight;
    auto table = NewTable(io);
    table.Headers({"ID", "CONTACT", "ATTEMPT", "STATUS", "DURATION", "WHEN", "CAUSE"});
    for (const auto& c : calls) {
        using pkg::cmdutil::kEmDash;
        std::string when =
            c.start_time ? pkg::cmdutil::FormatRelativeTime(*c.start_time) : std::string(kEmDash);
        std::string cause = c.hangup_cause && !c.hangup_cause->empty()
                                ? TerminalSafe(*c.hangup_cause)
                                : std::string(kEmDash);
        table.AddFieldRow({{std::to_string(c.id)},
                           {std::to_string(c.contact_id), AlignRight},
                           {std::to_string(c.attempt_number), AlignRight},
                           {pkg::cmdutil::ColorStatus(io, TerminalSafe(c.status))},
                           {fmt::format("{}s", c.duration), AlignRight},
                           {std::move(when)},
                           {std::move(cause)}});
    }
    return table.Render();
}

Status callsRun(const Context& ctx, const CallsOptions& opts) {
    auto& io = *opts.io;
    auto client = QUON_TRY(opts.client());
    // The query carries limit and offset rather than a page number, so PageOf converts the page
    // first.
    const Page page = PageOf(opts.limit, opts.page);
    // EncodeQuery builds the query string from the pairs, so the path gets a single "?" followed
    // by both parameters.
    const std::string query = pkg::http::EncodeQuery(
        {{"limit", std::to_string(page.limit)}, {"offset", std::to_string(page.offset)}});
    auto resp = QUON_TRY(pkg::cmdutil::Get<CallsResp>(
        ctx, *client, fmt::format("{}?{}", CampaignPath(opts.id, "/calls"), query)));
    // JSON output includes success and pagination, and it is printed even when the list is empty.
    if (opts.out.JSON()) return pkg::cmdutil::MaybeJSON(ctx, io, resp, opts.out.jq);
    // The empty-list notice goes to standard error and the run succeeds, leaving standard output
    // empty.
    if (resp.data.calls.empty()) {
        *io.err_out << "No calls found.\n";
        return {};
    }
    return renderTable(io, resp.data.calls);
}

} // namespace

std::unique_ptr<cli::Command> NewCmdCalls(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("calls <id>", "List calls made for a campaign");
    cmd->args = cli::ArgRule::exact(1);
    auto opts = std::make_shared<CallsOptions>();
    opts->io = f.IOStreams;
    opts->client = pkg::cmdutil::ClientFrom(f);
    pkg::cmdutil::LimitPageFlags(*cmd, &opts->limit, &opts->page);
    pkg::cmdutil::OutputFlags(*cmd, &opts->out);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args& args) -> Status {
        // The id is parsed inside run, so a bad id fails at run time and before any client is
        // made.
        opts->id = QUON_TRY(pkg::cmdutil::ParseID(args[0], pkg::cmdutil::kCampaignID));
        return callsRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::campaigns
