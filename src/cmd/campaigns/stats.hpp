/*
 * Declares the campaign stats record, the command that fetches it and the printer that renders it.
 * StatsDetail holds one campaign's call counts, rates and task totals, and every member starts at
 * zero or empty. members() pairs each member with a JSON key of the same name for pkg::record to
 * decode. NewCmdStats wires up the fetch, and PrintStats turns a decoded StatsDetail into the
 * heading and sheet it prints.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>

#include "cli/command.hpp"
#include "pkg/factory/factory.hpp"
#include "pkg/iostreams/iostreams.hpp"
#include "pkg/record/record.hpp"

namespace quon::cmd::campaigns {

// Aggregate counters and rates of one campaign.
struct StatsDetail {
    // Used for the sheet heading, so the heading shows the id from the answer rather than the id
    // the user typed.
    std::int64_t campaign_id = 0;
    std::int64_t total_contacts = 0;
    std::int64_t processed_contacts = 0;
    std::int64_t total_calls = 0;
    std::int64_t answered_calls = 0;
    std::int64_t successful_calls = 0;
    std::int64_t failed_calls = 0;
    std::int64_t busy_calls = 0;
    std::int64_t no_answer_calls = 0;
    std::int64_t active_calls = 0;
    double answer_rate = 0;
    double success_rate = 0;
    // Printed with one decimal and an "s" suffix, so 12.345 shows as "12.3s".
    double avg_call_duration = 0;
    std::int64_t pending_tasks = 0;
    std::int64_t failed_tasks = 0;
    std::int64_t processing_tasks = 0;
    std::int64_t completed_tasks = 0;
    double current_cps = 0;
    double max_cps = 0;
    // Printed with two decimals and an "s" suffix, like the duration but finer.
    double avg_pdd = 0;
    double efficiency = 0;
    // Kept as text. An empty value drops the "Last updated" line from the sheet.
    std::string last_updated;

    // The sheet order comes from PrintStats, not from this tuple, which only maps each JSON key to
    // its member.
    static constexpr auto members() {
        using pkg::record::field;
        using S = StatsDetail;
        return std::tuple{field("campaign_id", &S::campaign_id),
                          field("total_contacts", &S::total_contacts),
                          field("processed_contacts", &S::processed_contacts),
                          field("total_calls", &S::total_calls),
                          field("answered_calls", &S::answered_calls),
                          field("successful_calls", &S::successful_calls),
                          field("failed_calls", &S::failed_calls),
                          field("busy_calls", &S::busy_calls),
                          field("no_answer_calls", &S::no_answer_calls),
                          field("active_calls", &S::active_calls),
                          field("answer_rate", &S::answer_rate),
                          field("success_rate", &S::success_rate),
                          field("avg_call_duration", &S::avg_call_duration),
                          field("pending_tasks", &S::pending_tasks),
                          field("failed_tasks", &S::failed_tasks),
                          field("processing_tasks", &S::processing_tasks),
                          field("completed_tasks", &S::completed_tasks),
                          field("current_cps", &S::current_cps),
                          field("max_cps", &S::max_cps),
                          field("avg_pdd", &S::avg_pdd),
                          field("efficiency", &S::efficiency),
                          field("last_updated", &S::last_updated)};
    }
};

// Builds `stats <id>`, which takes exactly one id argument plus the shared output flags.
std::unique_ptr<cli::Command> NewCmdStats(pkg::factory::Factory& f);

// A bold "Campaign N stats" heading and one label/value line per counter.
void PrintStats(const pkg::iostreams::IOStreams& io, const StatsDetail& s);

} // namespace quon::cmd::campaigns
