// Feeds arbitrary text to the parsers of campaign flags and ids: weekday
// lists, HH:MM times and campaign ids. Accepted weekdays are full names
// without repeats; accepted times and ids read back as themselves.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cmd/campaigns/body.hpp"
#include "cmd/campaigns/create.hpp"
#include "pkg/cmdutil/ids.hpp"

namespace {

using namespace quon::cmd::campaigns;

void check(bool ok) {
    if (!ok) std::abort();
}

void checkWeekdays(std::string_view text) {
    for (auto hint : {WeekdayHint::plain, WeekdayHint::list_valid}) {
        auto days = ParseWeekdays(text, hint);
        if (!days) {
            const auto& m = days.error().message();
            check(m.starts_with("--weekdays must") || m.starts_with("invalid weekday \""));
            continue;
        }
        check(!days->empty() && days->size() <= 7);
        for (const auto& d : *days) {
            check(d.ends_with("day"));
            check(std::count(days->begin(), days->end(), d) == 1);
        }
    }
}

void checkTime(std::string_view text) {
    if (!create::validHHMM(text)) return;
    const int hour = std::stoi(std::string(text.substr(0, 2)));
    const int minute = std::stoi(std::string(text.substr(3, 2)));
    check(text.size() == 5 && hour < 24 && minute < 60);
}

void checkID(std::string_view text) {
    using quon::pkg::cmdutil::IdRange;
    using quon::pkg::cmdutil::ParseID;
    auto parsed = ParseID(text);
    if (!parsed) return;
    check(ParseID(std::to_string(*parsed)) == parsed);
    check(ParseID(text, IdRange::positive).has_value() == (*parsed > 0));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    checkWeekdays(input);
    checkTime(input);
    checkID(input);
    return 0;
}
