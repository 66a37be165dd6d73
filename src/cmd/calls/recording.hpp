#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cli/command.hpp"
#include "cmd/calls/player.hpp"
#include "cmd/calls/shared.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/factory/factory.hpp"

namespace quon::cmd::calls {

// What `calls recording` runs with. The player lookup and runner are the
// real ones in the command; tests hand in their own.
struct RecordingOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    ClientMaker client;
    const ExecutableLookup* lookup = nullptr;
    const PlayerRunner* runner = nullptr;
    std::string id_arg;
    bool info = false; // accepted; the info view is what runs by default
    bool play = false;
    bool download_given = false;
    std::string download; // empty: <id>.mp3 in the current directory
    pkg::cmdutil::Output output;
};

Status recordingRun(const Context& ctx, const RecordingOptions& opts);

// A recording's size for people: "—" for 0 or less (nothing there), else
// FormatBytes.
std::string humanBytes(std::int64_t n);

std::unique_ptr<cli::Command> NewCmdRecording(pkg::factory::Factory& f);

} // namespace quon::cmd::calls
