#include "cmd/calls/player.hpp"

#include <array>

#include "base/process.hpp"

namespace quon::cmd::calls {

std::optional<std::string> PathLookup::Find(std::string_view name) const {
    // Delegates to find_executable and returns its path as a std::string.
    auto path = find_executable(name);
    if (!path) return std::nullopt;
    return *path;
}

Status ProcessPlayerRunner::Run(const Context& ctx, const std::string& player,
                                const std::string& file) const {
    // The file is the player's only argument; the program is exactly the path FindPlayer returned.
    return run(ctx, quon::Command{.program = player, .args = {file}});
}

std::optional<std::string> FindPlayer(const ExecutableLookup& lookup) {
    // Searched in this fixed order and the first hit wins, so lookup.Find is called at most seven
    // times.
    static constexpr std::array<std::string_view, 7> kPlayers = {
        "afplay", "mpv", "ffplay", "vlc", "cvlc", "paplay", "aplay"};
    for (auto name : kPlayers)
        if (auto path = lookup.Find(name)) return path;
    return std::nullopt;
}

} // namespace quon::cmd::calls
