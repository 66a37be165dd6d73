#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "pkg/iostreams/iostreams.hpp"
#include "pkg/record/timestamp.hpp"

namespace quon::pkg::cmdutil {

// 1234567 -> "1,234,567", -12345 -> "-12,345".
std::string FormatInt(std::int64_t n);

// A value in [0, 1] is a fraction, anything else already a percentage:
// 0.5 -> "50.0%", 42 -> "42.0%", -5 -> "-5.0%".
std::string FormatPercent(double value);

// A byte count in powers of 1024: "1023 B", "1.5 KB", "150 KB", "2.0 GB";
// three significant digits from 100 of a unit up. TB is the largest unit.
std::string FormatBytes(std::int64_t n);

// "just now", "5 minutes ago", "1 hour ago", "6 days ago"; a future time or
// one a week or more back prints as its UTC date; the zero time as "—".
std::string FormatRelativeTime(const record::Timestamp& t,
                               std::chrono::system_clock::time_point now);
std::string FormatRelativeTime(const record::Timestamp& t);

// The status text coloured by its meaning (green, yellow or red) when
// colour is on; unknown words and colourless streams get it unchanged.
std::string ColorStatus(const iostreams::IOStreams& io, std::string_view status);

// The flow commands' own reading of a status: the whole text compared
// exactly (no trimming, case kept), "running" and "waiting" yellow, the
// flow states "draft", "published", "archived" and "aborted" known too.
std::string ColorFlowStatus(const iostreams::IOStreams& io, std::string_view status);

// The outcome of a contact's last call as the contacts list colours it:
// exact, case-sensitive words only ("running" is yellow, "no_answer" red).
std::string ColorOutcome(const iostreams::IOStreams& io, std::string_view status);

} // namespace quon::pkg::cmdutil
