/*
 * Launches the desktop opener on a URL through spawn_and_reap and prefixes any launch failure with
 * the opener's name.
 */
#include "pkg/oauth/browser.hpp"

#include "base/process.hpp"

namespace quon::pkg::oauth {

Status Open(std::string_view url) {
    constexpr std::string_view opener = "xdg-open";
    auto pid = spawn_and_reap(opener, {std::string(url)});
    if (!pid) return std::unexpected(pid.error().wrap(fmt::format("oauth: launch {}", opener)));
    return {};
}

} // namespace quon::pkg::oauth
