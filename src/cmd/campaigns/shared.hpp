#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "pkg/iostreams/iostreams.hpp"
#include "pkg/tableprinter/tableprinter.hpp"

// What the commands of the `campaigns` group share beyond src/pkg/cmdutil:
// the resource's paths, paging and tables.
namespace quon::cmd::campaigns {

inline constexpr std::string_view kCampaignsPath = "/api/v1/campaigns";

// "/api/v1/campaigns/7" followed by `suffix` ("/pause", ...).
std::string CampaignPath(std::int64_t id, std::string_view suffix = {});

struct Page {
    std::int64_t limit = 50;
    std::int64_t offset = 0;
};
// --limit and --page as the API pages: a limit of 0 or below is 50, and
// page n (1-indexed) starts at (n - 1) * limit.
Page PageOf(std::int64_t limit, std::int64_t page);

// A decoded answer object, keys in sorted order when printed.
using Object = std::map<std::string, nlohmann::json>;

// A table on standard output, narrowed to the terminal when it is one.
pkg::tableprinter::Printer NewTable(const pkg::iostreams::IOStreams& io);

} // namespace quon::cmd::campaigns
