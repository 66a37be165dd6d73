#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/context.hpp"
#include "base/error.hpp"

// The local audio player of `calls recording --play`: which one is used and
// how it runs. Both are interfaces so tests can stand in for PATH and for
// the child process.
namespace quon::cmd::calls {

// Looks a program up on the executable search path.
class ExecutableLookup {
  public:
    virtual ~ExecutableLookup() = default;
    // The full path of the program, or nothing when it is not found.
    virtual std::optional<std::string> Find(std::string_view name) const = 0;
};

// The real lookup: PATH, as a shell searches it.
class PathLookup final : public ExecutableLookup {
  public:
    std::optional<std::string> Find(std::string_view name) const override;
};

// Plays one audio file and waits until the player is done.
class PlayerRunner {
  public:
    virtual ~PlayerRunner() = default;
    // Fails with the player's failure ("exit status 1"), or with the
    // context's error after killing it when the command is cancelled.
    virtual Status Run(const Context& ctx, const std::string& player,
                       const std::string& file) const = 0;
};

// The real runner: the player as a child process with the file as its one
// argument, its standard streams on the null device.
class ProcessPlayerRunner final : public PlayerRunner {
  public:
    Status Run(const Context& ctx, const std::string& player,
               const std::string& file) const override;
};

// The full path of the first player found, searching afplay, mpv, ffplay,
// vlc, cvlc, paplay and aplay in that order.
std::optional<std::string> FindPlayer(const ExecutableLookup& lookup);

} // namespace quon::cmd::calls
