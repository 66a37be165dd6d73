/*
 * Writes a manual page for each documented command of the tree that `__man` sits in into a
 * directory, with a header dated by the build. The run closure creates the directory and builds
 * one header from page_date and the build version. It then writes each page with write_page, which
 * goes through an AtomicFile, so a page appears whole or not at all.
 */
#include "cmd/man/man.hpp"

#include <chrono>
#include <filesystem>
#include <regex>

#include "base/atomic_file.hpp"
#include "cli/man.hpp"

namespace quon::cmd::man {
namespace {

// The day of the build ("2025-01-31" of "2025-01-31T10:00:00Z"), or today
// when the build left no date.
std::string page_date(const std::string& build_date) {
    static const std::regex day(R"(^\d{4}-\d{2}-\d{2})");
    if (std::smatch m; std::regex_search(build_date, m, day)) return m.str();
    // With no leading date, the page takes the current UTC day, since system_clock counts from the
    // Unix epoch in UTC.
    auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
    std::chrono::year_month_day ymd{today};
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
}

Status write_page(const std::filesystem::path& path, const std::string& page) {
    auto file = QUON_TRY(AtomicFile::Create(path.string(), 0644));
    QUON_TRY(file.Write(page));
    return file.Commit();
}

} // namespace

std::unique_ptr<cli::Command> NewCmdMan(version::BuildInfo build) {
    auto cmd =
        std::make_unique<cli::Command>("__man <dir>", "Write the manual pages into a directory");
    cmd->hidden = true;
    cmd->args = cli::ArgRule::exact(1);
    cmd->run = [build](const Context&, cli::Command& self, const cli::Args& args) -> Status {
        std::filesystem::path dir = args[0];
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (ec) return fail("create {}: {}", dir.string(), ec.message());
        cli::ManHeader header{page_date(build.date), "quon " + build.version, "quon manual"};
        for (const cli::Command* c : cli::documented_commands(self.root())) {
            // The first page that fails to write ends the run, and pages already written stay.
            QUON_TRY(write_page(dir / cli::man_page_name(*c), cli::man_page(*c, header)));
        }
        return {};
    };
    return cmd;
}

} // namespace quon::cmd::man
