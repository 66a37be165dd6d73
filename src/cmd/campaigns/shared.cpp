#include "cmd/campaigns/shared.hpp"

#include <algorithm>
#include <charconv>

#include "cli/quote.hpp"
#include "pkg/cmdutil/confirm.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/getfetch.hpp"
#include "pkg/cmdutil/terminal.hpp"
#include "pkg/http/url.hpp"
#include "pkg/text/terminal_safe.hpp"
#include "pkg/text/utf8.hpp"
#include "pkg/cmdutil/ids.hpp"

namespace quon::cmd::campaigns {

std::string CampaignPath(std::int64_t id, std::string_view suffix) {
    return fmt::format("{}/{}{}", kCampaignsPath, id, suffix);
}

Page PageOf(std::int64_t limit, std::int64_t page) {
    Page p;
    if (limit > 0) p.limit = limit;
    if (page > 1) p.offset = p.limit * (page - 1);
    return p;
}

std::string EncodeQuery(const std::map<std::string, std::string>& values) {
    std::string out;
    for (const auto& [key, value] : values) {
        if (!out.empty()) out.push_back('&');
        out += pkg::http::QueryEscape(key);
        out.push_back('=');
        out += pkg::http::QueryEscape(value);
    }
    return out;
}

Result<bool> Confirmed(const pkg::iostreams::IOStreams& io, std::string_view prompt, bool yes) {
    auto answer = pkg::cmdutil::Confirm(&io, prompt, yes);
    if (!answer) {
        if (answer.error().is(ErrorId::not_a_terminal)) return fail(answer.error());
        return fail(answer.error().wrap("confirm"));
    }
    if (*answer == pkg::cmdutil::Answer::no) {
        *io.err_out << "Aborted.\n";
        return false;
    }
    return true;
}

std::string CheckMark(const pkg::iostreams::IOStreams& io) {
    return io.green("✓");
}

std::string Safe(std::string_view text) {
    return pkg::text::TerminalSafe(text);
}

void PrintSheet(std::ostream& out, const std::vector<Line>& lines) {
    std::size_t width = 0;
    for (const auto& l : lines)
        width = std::max(width, pkg::text::rune_count(l.label) + 1);
    for (const auto& l : lines) {
        std::string label = l.label + ":";
        label.append(width - std::min(width, pkg::text::rune_count(label)), ' ');
        out << label << "  " << l.value << '\n';
    }
}

pkg::tableprinter::Printer NewTable(const pkg::iostreams::IOStreams& io) {
    auto table = pkg::tableprinter::New(*io.out);
    if (io.is_stdout_tty) table.WithMaxWidth(pkg::cmdutil::TerminalWidth(io));
    return table;
}

namespace {

struct ReportOptions {
    pkg::factory::Factory* factory = nullptr;
    Report report;
    std::int64_t id = 0;
    bool json = false;
    std::string jq;
};

Status reportRun(const Context& ctx, const ReportOptions& opts) {
    auto client = QUON_TRY(opts.factory->Client());
    return pkg::cmdutil::FetchAndRender(ctx, *opts.factory->IOStreams, *client,
                                        opts.report.path(opts.id), opts.json, opts.jq);
}

} // namespace

std::unique_ptr<cli::Command> NewReportCmd(pkg::factory::Factory& f, Report report) {
    auto cmd = std::make_unique<cli::Command>(report.use, report.short_desc);
    cmd->args = report.id_required ? cli::ArgRule::exact(1) : cli::ArgRule::none();
    auto opts = std::make_shared<ReportOptions>();
    opts->factory = &f;
    opts->report = std::move(report);
    pkg::cmdutil::JSONFlag(*cmd, &opts->json);
    pkg::cmdutil::JqFlag(*cmd, &opts->jq);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args& args) -> Status {
        if (opts->report.id_required) {
            opts->id = QUON_TRY(pkg::cmdutil::ParseID(args[0], pkg::cmdutil::kTerseCampaignID));
        }
        return reportRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::campaigns
