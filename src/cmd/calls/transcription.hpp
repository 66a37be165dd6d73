#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.hpp"
#include "cmd/calls/shared.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/factory/factory.hpp"

namespace quon::cmd::calls {

// One speaker turn of a transcript.
struct Turn {
    std::string speaker; // "agent", "caller" or "system"
    std::string text;

    bool operator==(const Turn&) const = default;
};

// Splits the backend's transcript text into speaker turns. Lines that begin
// with a speaker marker ("AI Agent:", "User:", ...) start a turn; other lines
// continue the current one, joined by single spaces; lines before the first
// marker form a system turn. A text without any marker is one system turn,
// line breaks kept.
std::vector<Turn> parseTranscript(std::string_view transcript);

// What `calls transcription` runs with. The poll interval is two seconds in
// the command; tests shorten it.
struct TranscriptionOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    ClientMaker client;
    std::string id_arg;
    bool retrigger = false;
    int wait_seconds = 60; // 0 or less: 60
    std::chrono::milliseconds poll_interval{2000};
    pkg::cmdutil::Output output;
};

Status transcriptionRun(const Context& ctx, const TranscriptionOptions& opts);

std::unique_ptr<cli::Command> NewCmdTranscription(pkg::factory::Factory& f);

} // namespace quon::cmd::calls
