// The Debian packages as `make package` builds them: what they hold, that
// the program runs from an unpacked root, and lintian's verdict.
#include <gtest/gtest.h>

#include <regex>

#include "e2e/install/installed.hpp"
#include "support/man_text.hpp"
#include "support/temp_env.hpp"

namespace quon::e2e {
namespace {

namespace fs = std::filesystem;

// Builds the packages from the build tree into a private directory, so the
// test neither needs `make package` first nor touches its output.
class PackageE2E : public ::testing::Test {
  protected:
    // cpack runs once for the whole suite. out_ is created here and deleted in TearDownTestSuite.
    static void SetUpTestSuite() {
        out_ = new quon::testing::TempDir;
        auto r = run_program(
            "cpack", {"--config", (build_dir() / "CPackConfig.cmake").string(), "-B", out_->str()});
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    }
    static void TearDownTestSuite() {
        delete out_;
        out_ = nullptr;
    }

    // The one package whose file name starts with `name` and a "_".
    static fs::path package(const std::string& name) {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(out_->path())) {
            std::string file = entry.path().filename().string();
            // Requiring `name` plus "_" keeps "quon" from matching the "quon-sandbox_" package.
            if (file.starts_with(name + "_") && file.ends_with(".deb")) found.push_back(entry);
        }
        // Exactly one match is expected. With none, an empty path is returned and the later steps
        // using it fail.
        EXPECT_EQ(found.size(), 1u) << name;
        return found.empty() ? fs::path{} : found.front();
    }

    static quon::testing::TempDir* out_;
};

quon::testing::TempDir* PackageE2E::out_ = nullptr;

TEST_F(PackageE2E, NamedForVersionAndArchitecture) {
    // dpkg's answer ends with a newline, which is trimmed so it can go into a file name.
    auto arch = run_program("dpkg", {"--print-architecture"}).out;
    arch.erase(arch.find_last_not_of('\n') + 1);
    auto version = run_program((installed_prefix() / "bin" / "quon").string(), {"version"}).out;
    std::smatch m;
    // From "quon-cli/V rest" the group captures V, so the packages must be named quon_V_ARCH.deb
    // and quon-sandbox_V_ARCH.deb.
    ASSERT_TRUE(std::regex_search(version, m, std::regex(R"(^quon-cli/(\S+) )"))) << version;
    EXPECT_EQ(package("quon").filename(), "quon_" + m.str(1) + "_" + arch + ".deb");
    EXPECT_EQ(package("quon-sandbox").filename(), "quon-sandbox_" + m.str(1) + "_" + arch + ".deb");
}

TEST_F(PackageE2E, UnpackedProgramRunsAndItsPagesRead) {
    quon::testing::TempDir root;
    // `dpkg -x` only unpacks the files into root, without installing or running scripts.
    auto unpacked = run_program("dpkg", {"-x", package("quon").string(), root.str()});
    ASSERT_EQ(unpacked.exit_code, 0) << unpacked.err;

    auto version = run_program(root.str() + "/usr/bin/quon", {"version"});
    EXPECT_EQ(version.exit_code, 0) << version.err;
    EXPECT_TRUE(version.out.starts_with("quon-cli/")) << version.out;
    // Phone numbers are checked by the i18n plugin the package carries in
    // /usr/lib/quon.
    auto csv = root.file("contacts.csv", "phone,name\n+14155552671,Ann\n12,Bob\n",
                         fs::perms::owner_read | fs::perms::owner_write);
    // The config directory lies inside root, keeping the user's own settings out. `--dry-run`
    // parses the file without sending it. Of the two rows, the short phone "12" is the one
    // skipped.
    auto import = run_program("env", {"XDG_CONFIG_HOME=" + root.str() + "/config",
                                      root.str() + "/usr/bin/quon", "contacts", "import", "1",
                                      "--from", csv, "--dry-run"});
    EXPECT_EQ(import.exit_code, 0) << import.err;
    EXPECT_EQ(import.out + import.err, "Parsed 1 valid contacts (1 skipped: invalid phone)\n");

    auto file = run_program("file", {root.str() + "/usr/bin/quon"});
    // `file` reports the installed binary as stripped.
    EXPECT_NE(file.out.find(", stripped"), std::string::npos) << file.out;

    auto page =
        quon::testing::format_man_page(root.str() + "/usr/share/man/man1/quon-calls-list.1.gz");
    auto sections = quon::testing::man_sections(page);
    // "quon-calls-list - " is 18 characters: the page name, then a dash between blanks.
    EXPECT_EQ(sections["NAME"].at(0).substr(0, 18), "quon-calls-list - ") << page;
    EXPECT_FALSE(sections["OPTIONS"].empty()) << page;

    // Completion scripts and Debian docs must ship as regular files.
    for (const char* shipped :
         {"share/bash-completion/completions/quon", "share/zsh/vendor-completions/_quon",
          "share/fish/vendor_completions.d/quon.fish", "share/doc/quon/copyright",
          "share/doc/quon/changelog.gz"}) {
        EXPECT_TRUE(fs::is_regular_file(root.path() / "usr" / shipped)) << shipped;
    }
}

TEST_F(PackageE2E, SandboxPackageStartsOnItsInstalledSeed) {
    quon::testing::TempDir root;
    auto unpacked = run_program("dpkg", {"-x", package("quon-sandbox").string(), root.str()});
    ASSERT_EQ(unpacked.exit_code, 0) << unpacked.err;
    auto seed = root.path() / "usr/share/quon-sandbox/seed.json";
    ASSERT_TRUE(fs::is_regular_file(seed));

    // Serves until the TERM that `timeout` sends.
    std::vector<std::string> serve{"--signal=TERM", "--preserve-status", "2",
                                   root.str() + "/usr/bin/quon-sandbox", "--quiet"};
    auto r = run_program("timeout", serve);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("http://127.0.0.1:")) << r.out << r.err;

    // It is the installed seed that it reads: spoilt, the start fails.
    fs::resize_file(seed, 1);
    r = run_program("timeout", serve);
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("seed"), std::string::npos) << r.err;
}

TEST_F(PackageE2E, LintianFindsNoErrors) {
    auto r = run_program("lintian", {"--fail-on", "error", package("quon").string(),
                                     package("quon-sandbox").string()});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("E: "), std::string::npos) << r.out;
}

} // namespace
} // namespace quon::e2e
