// quon-sandbox: a stand-in for the call-center backend on 127.0.0.1, for the
// demo and the end-to-end tests. See README.md.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "sandbox/infra/options.hpp"
#include "sandbox/infra/server.hpp"

namespace {

using namespace quon::sandbox;

quon::Status write_certificate(const std::string& path, const std::string& pem) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return quon::fail("write {}: cannot open", path);
    bool ok = std::fwrite(pem.data(), 1, pem.size(), f) == pem.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) return quon::fail("write {}: failed", path);
    return {};
}

// An installed sandbox reads the seed installed with it,
// <prefix>/share/quon-sandbox/seed.json; one run from the build tree finds
// none there and reads the source tree's.
std::optional<std::string> installed_seed() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    auto seed = exe.parent_path().parent_path() / "share" / "quon-sandbox" / "seed.json";
    if (!std::filesystem::is_regular_file(seed, ec)) return std::nullopt;
    return seed.string();
}

int run(std::span<const std::string_view> args) {
    auto options = parse_options(args);
    if (!options) {
        fmt::print(stderr, "{}\n", options.error().message());
        return 2;
    }
    // Signals are taken by sigwait below, never by the server's threads.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    auto cert_out = options->cert_out;
    auto sandbox = Sandbox::start(std::move(*options));
    if (!sandbox) {
        fmt::print(stderr, "quon-sandbox: {}\n", sandbox.error().message());
        return 1;
    }
    if (!cert_out.empty()) {
        if (auto st = write_certificate(cert_out, (*sandbox)->certificate_pem()); !st) {
            fmt::print(stderr, "quon-sandbox: {}\n", st.error().message());
            return 1;
        }
    }
    fmt::print("{}\n", (*sandbox)->base_url());
    std::fflush(stdout);

    int sig = 0;
    sigwait(&signals, &sig);
    (*sandbox)->stop();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args;
    // First, so that a --seed on the command line still wins.
    auto seed = installed_seed();
    if (seed) args = {"--seed", *seed};
    args.insert(args.end(), argv + 1, argv + argc);
    return run(args);
}
