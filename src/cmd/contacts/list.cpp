#include <ostream>

#include "cmd/contacts/commands.hpp"
#include "cmd/contacts/contactsutil.hpp"
#include "cmd/contacts/records.hpp"
#include "pkg/cmdutil/printjson.hpp"
#include "pkg/http/url.hpp"
#include "pkg/tableprinter/tableprinter.hpp"
#include "pkg/text/terminal_safe.hpp"
#include "pkg/cmdutil/ids.hpp"

namespace quon::cmd::contacts {

namespace {

struct ListOptions {
    pkg::factory::Factory* factory = nullptr;
    std::string database_id;
    int limit = 50;
    int page = 1;
    std::string search;
    bool json = false;
    bool quiet = false;
};

Status listRun(const Context& ctx, const ListOptions& opts) {
    auto& io = *opts.factory->IOStreams;
    auto client = QUON_TRY(opts.factory->Client());
    std::string path = fmt::format("{}?limit={}&offset={}",
                                   pkg::cmdutil::IdPath("/api/v1/databases", opts.database_id, "/contacts"),
                                   opts.limit, PageOffset(opts.page, opts.limit));
    if (!opts.search.empty()) path += "&search=" + pkg::http::QueryEscape(opts.search);
    auto resp = QUON_TRY(GetRecord<listResp<contactItem>>(ctx, *client, path));

    if (opts.json) return pkg::cmdutil::PrintJSON(io, resp);
    const auto& contacts = resp.data.value_or(std::vector<contactItem>{});
    using pkg::text::TerminalSafe;
    if (opts.quiet) {
        for (const auto& c : contacts)
            *io.out << TerminalSafe(FormatID(c.id)) << '\n';
        return {};
    }
    auto table = pkg::tableprinter::New(*io.out);
    table.Headers({"ID", "PHONE", "NAME", "LAST CALL", "OUTCOME"});
    for (const auto& c : contacts) {
        table.AddRow({TerminalSafe(FormatID(c.id)), TerminalSafe(FormatPhone(c.phone)),
                      Truncate(c.name.empty() ? "-" : TerminalSafe(c.name), 24),
                      c.last_call_at.empty() ? "never" : Humanise(ParseTime(c.last_call_at)),
                      c.last_status.empty() ? "-" : ColorOutcome(io, TerminalSafe(c.last_status))});
    }
    return table.Render();
}

} // namespace

std::unique_ptr<cli::Command> NewCmdList(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("list <db_id>", "List contacts in a database");
    cmd->args = cli::ArgRule::exact(1);
    auto opts = std::make_shared<ListOptions>();
    opts->factory = &f;
    auto& fl = cmd->flags();
    fl.integer("limit", 0, 50, "max contacts to return", &opts->limit);
    fl.integer("page", 0, 1, "page number (1-indexed)", &opts->page);
    fl.string("search", 0, "", "filter by phone/name (server-side)", &opts->search);
    fl.boolean("json", 0, false, "emit raw JSON", &opts->json);
    fl.boolean("quiet", 'q', false, "only print contact IDs", &opts->quiet);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args& args) -> Status {
        opts->database_id = args[0];
        return listRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::contacts
