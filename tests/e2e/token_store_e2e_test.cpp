// The token store as the built binary uses it: many runs sharing auth.json,
// and the cost of looking for a keyring that is not there.

#include <filesystem>
#include <sstream>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "base/process.hpp"
#include "e2e/e2e_env.hpp"
#include "pkg/apiclient/client.hpp"
#include "pkg/tokenstore/authfile.hpp"

namespace quon::e2e {
namespace {

using nlohmann::json;
using quon::testing::ScopedEnv;
using quon::testing::TempDir;

// Whichever libraries a run of quon loaded, from the dynamic loader's log.
std::string loadedLibraries(E2EEnv& env, const std::string& bus_address) {
    TempDir logs;
    auto r = env.quon({"auth", "status"}, "",
                      {{"DBUS_SESSION_BUS_ADDRESS", bus_address},
                       {"LD_DEBUG", "files"},
                       {"LD_DEBUG_OUTPUT", logs.str() + "/ld"}});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::string all;
    for (const auto& entry : std::filesystem::directory_iterator(logs.str()))
        all += read_file(entry.path().string()).value_or("");
    EXPECT_NE(all.find("libcurl"), std::string::npos) << "no loader log";
    return all;
}

// The keyring is spoken to on the bus socket itself: neither a bus that
// answers nor an address that names no socket loads a D-Bus library.
TEST(TokenStoreE2E, KeyringLookupsLoadNoDBusLibrary) {
    const char* live = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_NE(live, nullptr) << "run through tests/e2e/keyring_env.sh";
    E2EEnv env;
    TempDir dir;
    for (const auto& dead : {"unix:path=" + dir.str() + "/no-bus",
                             "unix:abstract=quon-e2e-no-bus-" + std::to_string(::getpid())}) {
        const auto loaded = loadedLibraries(env, dead);
        EXPECT_EQ(loaded.find("libsystemd"), std::string::npos) << dead;
        EXPECT_EQ(loaded.find("libdbus"), std::string::npos) << dead;
        auto r = env.quon({"auth", "status"}, "", {{"DBUS_SESSION_BUS_ADDRESS", dead}});
        EXPECT_NE(r.err.find("(keyring error: connect to the session bus: "), std::string::npos)
            << r.err;
    }
    const auto loaded = loadedLibraries(env, live);
    EXPECT_EQ(loaded.find("libsystemd"), std::string::npos);
    EXPECT_EQ(loaded.find("libdbus"), std::string::npos);
}

// Several hosts refreshed by parallel runs, round after round, through
// auth.json: the sandbox rotates refresh tokens, so a run that wrote back
// another host's older token would make that host's next refresh fail.
TEST(TokenStoreE2E, ParallelRefreshesLoseNoToken) {
    constexpr int kHosts = 4;
    constexpr int kRounds = 8;
    E2EEnv first;
    std::vector<std::unique_ptr<E2EEnv>> others;
    std::vector<E2EEnv*> hosts{&first};
    for (int i = 1; i < kHosts; ++i) {
        others.push_back(std::make_unique<E2EEnv>());
        hosts.push_back(others.back().get());
    }

    pkg::tokenstore::TokenMap tokens;
    for (E2EEnv* host : hosts) {
        auto minted = json::parse(host->call("POST", "/__sandbox/tokens", "{}"));
        tokens[pkg::apiclient::HostKey(host->url())] =
            pkg::tokenstore::Token{minted.at("access_token"), minted.at("refresh_token"),
                                   std::chrono::system_clock::now() + std::chrono::hours(1), ""};
    }
    ASSERT_TRUE(make_private_dirs(first.config_dir()));
    const std::string auth_json = first.config_dir() + "/auth.json";
    ASSERT_TRUE(pkg::tokenstore::writeTokenMap(auth_json, tokens));

    ScopedEnv scoped;
    scoped.set("XDG_CONFIG_HOME", first.config_home())
        .unset("DBUS_SESSION_BUS_ADDRESS")
        .unset("XDG_RUNTIME_DIR");
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::ostringstream> errs(kHosts);
        std::vector<Process> runs;
        for (int i = 0; i < kHosts; ++i) {
            Command cmd{quon_binary(),
                        {"--host", hosts[i]->url(), "auth", "refresh"},
                        stdio::Null{},
                        stdio::Null{},
                        stdio::Capture{&errs[i]}};
            auto p = Process::start(cmd);
            ASSERT_TRUE(p) << p.error().message();
            runs.push_back(std::move(*p));
        }
        for (int i = 0; i < kHosts; ++i) {
            (void)runs[i].wait(Context::background().with_timeout(std::chrono::seconds(60)));
            EXPECT_EQ(runs[i].exit_code(), 0)
                << "round " << round << ", " << hosts[i]->url() << ": " << errs[i].str();
        }
    }
    auto final_tokens = pkg::tokenstore::parseTokenMap(read_file(auth_json).value_or(""));
    ASSERT_TRUE(final_tokens);
    EXPECT_EQ(final_tokens->size(), size_t{kHosts});
}

} // namespace
} // namespace quon::e2e
