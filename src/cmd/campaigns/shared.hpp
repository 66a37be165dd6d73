#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/context.hpp"
#include "base/error.hpp"
#include "cli/command.hpp"
#include "pkg/apiclient/client.hpp"
#include "pkg/factory/factory.hpp"
#include "pkg/iostreams/iostreams.hpp"
#include "pkg/record/record.hpp"
#include "pkg/tableprinter/tableprinter.hpp"

// What the commands of the `campaigns` group share: id rules, paging, the
// API call with typed answers, confirmation, sheets and tables.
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

// key=value pairs form-encoded and joined by "&", keys in sorted order.
std::string EncodeQuery(const std::map<std::string, std::string>& values);

// A decoded answer object, keys in sorted order when printed.
using Object = std::map<std::string, nlohmann::json>;

// One API call whose answer is decoded into T; objects the answer holds
// keep the server's member order. `body` is JSON text, sent unchanged.
// A request failure is returned unchanged, an answer that does not fit
// reads "apiclient: decode response: ...".
template <class T>
Result<T> Call(const Context& ctx, pkg::apiclient::Client& client, std::string_view method,
               std::string_view path, const std::string* body = nullptr) {
    nlohmann::ordered_json answer;
    QUON_TRY(client.DoJSONText(ctx, method, path, body, &answer));
    return wrap_error(pkg::record::decode_as<T>(answer), "apiclient: decode response");
}

// Whether --json or a non-empty --jq asks for JSON.
inline bool JSONMode(bool json, const std::string& jq) {
    return json || !jq.empty();
}

// Asks PROMPT [y/N] unless `yes`. A "no" prints "Aborted." and gives false.
// Without a terminal the error of Confirm comes back unchanged; other
// failures read "confirm: ...".
Result<bool> Confirmed(const pkg::iostreams::IOStreams& io, std::string_view prompt, bool yes);

// "✓", green when colour is on.
std::string CheckMark(const pkg::iostreams::IOStreams& io);

// Server text for a cell or a sheet value: control characters made visible.
std::string Safe(std::string_view text);

// One line of a label/value sheet.
struct Line {
    std::string label;
    std::string value;
};
// "Label:" left-justified to the longest label plus one, two blanks, value.
void PrintSheet(std::ostream& out, const std::vector<Line>& lines);

// A table on standard output, narrowed to the terminal when it is one.
pkg::tableprinter::Printer NewTable(const pkg::iostreams::IOStreams& io);

// A command that GETs one report and prints it generically (JSON with
// --json/--jq). `path` makes the report's path from the campaign id; an id
// is required when `id_required` and must then be above 0.
struct Report {
    std::string use;
    std::string short_desc;
    bool id_required = true;
    std::string (*path)(std::int64_t id);
};
std::unique_ptr<cli::Command> NewReportCmd(pkg::factory::Factory& f, Report report);

} // namespace quon::cmd::campaigns
