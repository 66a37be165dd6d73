/*
 * Implements the campaign helpers declared in shared.hpp: building a resource path from an id,
 * turning --limit and --page into a limit and offset, and creating a table sized to the terminal.
 */
#include "cmd/campaigns/shared.hpp"

#include <fmt/format.h>

#include "pkg/cmdutil/terminal.hpp"

namespace quon::cmd::campaigns {

std::string CampaignPath(std::int64_t id, std::string_view suffix) {
    return fmt::format("{}/{}{}", kCampaignsPath, id, suffix);
}

Page PageOf(std::int64_t limit, std::int64_t page) {
    Page p;
    if (limit > 0) p.limit = limit;
    // Page 1 or below keeps offset 0. With limit 20 and page 3 the offset is 20 * 2 = 40; with
    // limit 0 and page 2 the default limit of 50 gives 50.
    if (page > 1) p.offset = p.limit * (page - 1);
    return p;
}

pkg::tableprinter::Printer NewTable(const pkg::iostreams::IOStreams& io) {
    auto table = pkg::tableprinter::New(*io.out);
    // When standard output is not a terminal the table keeps its natural width, since there is
    // nothing to fit.
    if (io.is_stdout_tty) table.WithMaxWidth(pkg::cmdutil::TerminalWidth(io));
    return table;
}

} // namespace quon::cmd::campaigns
