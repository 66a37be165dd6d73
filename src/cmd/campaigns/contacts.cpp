/*
 * Implements `campaigns contacts <id>`, which fetches one page of the unique contacts dialled in a
 * campaign and prints them as a table or as JSON. The builder binds flags into a shared
 * ContactsOptions, and the run lambda parses the id into it. contactsRun then turns limit and page
 * into a query, sends one GET on the campaign's contacts path, and chooses between JSON output, an
 * empty notice and the table. Each record struct maps JSON keys to members through its members()
 * field list.
 */
#include <ostream>

#include "cmd/campaigns/contacts.hpp"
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

// One contact row; the member `operator_` carries the JSON key "operator" because `operator` is a
// C++ keyword.
struct ContactRow {
    std::int64_t contact_id = 0;
    std::string phone;
    std::string name;
    std::string operator_;
    std::string final_status;
    std::int64_t total_attempts = 0;

    static constexpr auto members() {
        return std::tuple{field("contact_id", &ContactRow::contact_id),
                          field("phone", &ContactRow::phone),
                          field("name", &ContactRow::name),
                          field("operator", &ContactRow::operator_),
                          field("final_status", &ContactRow::final_status),
                          field("total_attempts", &ContactRow::total_attempts)};
    }
};

struct ContactsData {
    std::vector<ContactRow> contacts;
    std::map<std::string, std::int64_t> contacts_stats;
    nlohmann::ordered_json pagination;

    static constexpr auto members() {
        return std::tuple{field("contacts", &ContactsData::contacts),
                          field("contacts_stats", &ContactsData::contacts_stats),
                          field("pagination", &ContactsData::pagination)};
    }
};

struct ContactsResp {
    bool success = false;
    ContactsData data;

    static constexpr auto members() {
        return std::tuple{field("success", &ContactsResp::success),
                          field("data", &ContactsResp::data)};
    }
};

struct ContactsOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    pkg::cmdutil::ClientMaker client;
    std::int64_t id = 0;
    int limit = 50;
    int page = 1;
    std::string status;
    pkg::cmdutil::Output out;
};

// Empty text becomes the em dash placeholder, so a missing name or operator never leaves a blank
// cell; any other text goes through TerminalSafe first.
std::string orDash(std::string_view text) {
    return text.empty() ? std::string(pkg::cmdutil::kEmDash) : TerminalSafe(text);
}

Status renderTable(const pkg::iostreams::IOStreams& io, const std::vector<ContactRow>& contacts) {
    using pkg::tableprinter::AlignRight;
    auto table = NewTable(io);
    table.Headers({"ID", "PHONE", "NAME", "OPERATOR", "FINAL STATUS", "ATTEMPTS"});
    // Every server string passes through TerminalSafe before printing, the status is coloured
    // after sanitising, and the attempts column is right-aligned so the numbers line up.
    for (const auto& c : contacts) {
        table.AddFieldRow({{std::to_string(c.contact_id)},
                           {TerminalSafe(c.phone)},
                           {orDash(c.name)},
                           {orDash(c.operator_)},
                           {pkg::cmdutil::ColorStatus(io, TerminalSafe(c.final_status))},
                           {std::to_string(c.total_attempts), AlignRight}});
    }
    return table.Render();
}

Status contactsRun(const Context& ctx, const ContactsOptions& opts) {
    auto& io = *opts.io;
    auto client = QUON_TRY(opts.client());
    const Page page = PageOf(opts.limit, opts.page);
    // Filters travel as query parameters, and an empty --status is left out entirely rather than
    // sent as an empty value.
    std::map<std::string, std::string> query{{"limit", std::to_string(page.limit)},
                                             {"offset", std::to_string(page.offset)}};
    if (!opts.status.empty()) query["status"] = opts.status;
    auto resp = QUON_TRY(pkg::cmdutil::Get<ContactsResp>(
        ctx, *client,
        fmt::format("{}?{}", CampaignPath(opts.id, "/contacts"), pkg::http::EncodeQuery(query))));
    // JSON mode returns before the empty check, so an empty page still prints the response instead
    // of the notice.
    if (opts.out.JSON()) return pkg::cmdutil::MaybeJSON(ctx, io, resp, opts.out.jq);
    if (resp.data.contacts.empty()) {
        *io.err_out << "No contacts found.\n";
        return {};
    }
    return renderTable(io, resp.data.contacts);
}

} // namespace

std::unique_ptr<cli::Command> NewCmdContacts(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("contacts <id>",
                                              "List unique contacts called in a campaign");
    cmd->args = cli::ArgRule::exact(1);
    auto opts = std::make_shared<ContactsOptions>();
    opts->io = f.IOStreams;
    opts->client = pkg::cmdutil::ClientFrom(f);
    pkg::cmdutil::LimitPageFlags(*cmd, &opts->limit, &opts->page);
    cmd->flags().string("status", 0, "",
                        "filter by final status (answered, no_answer, busy, failed, pending, all)",
                        &opts->status);
    pkg::cmdutil::OutputFlags(*cmd, &opts->out);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args& args) -> Status {
        // The id is parsed only when the command runs and is stored in the shared options that
        // contactsRun reads; a bad id fails before any client is made.
        opts->id = QUON_TRY(pkg::cmdutil::ParseID(args[0], pkg::cmdutil::kCampaignID));
        return contactsRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::campaigns
