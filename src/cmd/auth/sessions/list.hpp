#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "cli/command.hpp"
#include "pkg/factory/factory.hpp"
#include "pkg/record/timestamp.hpp"

namespace quon::cmd::auth::sessions {

using SessionIDExtractor = std::function<std::string(std::string_view access_token)>;

// `session_id` tells which listed session the stored token belongs to.
std::unique_ptr<cli::Command> NewCmdList(pkg::factory::Factory& f, SessionIDExtractor session_id);

// "just now", "5m ago", "3h ago", "6d ago", or from a week back the date in
// the offset the time was written in. Counts are truncated.
std::string FormatLastUsed(const pkg::record::Timestamp& t,
                           std::chrono::system_clock::time_point now);

} // namespace quon::cmd::auth::sessions
