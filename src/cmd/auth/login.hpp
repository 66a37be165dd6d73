#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.hpp"
#include "base/error.hpp"
#include "cli/command.hpp"
#include "pkg/config/config.hpp"
#include "pkg/factory/factory.hpp"
#include "pkg/http/http.hpp"
#include "pkg/iostreams/iostreams.hpp"
#include "pkg/tokenstore/store.hpp"

namespace quon::cmd::auth {

enum class Browser { launch, skip };

struct LoginOptions {
    pkg::iostreams::IOStreams* IO = nullptr;
    std::function<Result<pkg::config::Config*>()> Config;
    std::function<std::unique_ptr<pkg::http::Client>()> HTTPClient;
    pkg::tokenstore::Store* TokenStore = nullptr;
    std::string AppVersion;
    // Shows the consent URL to the user; tests stand in for the browser here.
    std::function<Status(std::string_view url)> OpenBrowser;
    // The profile lookup is a courtesy: it must not hold up a finished login.
    std::chrono::nanoseconds ProfileTimeout = std::chrono::seconds(10);

    std::string Host;
    std::chrono::nanoseconds Timeout = std::chrono::minutes(5);
    Browser BrowserMode = Browser::launch;
    std::vector<std::string> Scopes;
};

using LoginRunner = std::function<Status(const Context&, LoginOptions&)>;

// `quon auth login`. `runF` replaces loginRun (tests inspect or adjust the
// options that the flags produced).
std::unique_ptr<cli::Command> NewCmdLogin(pkg::factory::Factory& f, LoginRunner runF = {});

// The browser sign-in: consent page, loopback redirect, code exchange, stored
// token, saved host, greeting.
Status loginRun(const Context& ctx, LoginOptions& opts);

} // namespace quon::cmd::auth
