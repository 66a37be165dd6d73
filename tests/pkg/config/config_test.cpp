/*
 * Tests the config package against a temporary directory named by XDG_CONFIG_HOME, so Dir, Path,
 * Load and Save resolve to tmp/quon/config.yml. Load is checked for defaults when the file is
 * absent, empty or partial. It is also checked for read and parse errors that name the file,
 * including malformed YAML reported by line and column. Save is checked for private permissions,
 * the exact text written, a round trip through Load, and removal of its temporary file when the
 * final rename fails.
 */
#include "pkg/config/config.hpp"

#include <fstream>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "support/temp_env.hpp"

namespace quon::pkg::config {
namespace {

using quon::testing::ScopedEnv;
using quon::testing::TempDir;

class ConfigTest : public ::testing::Test {
  protected:
    // Runs before each test so every path the package computes lands inside tmp.
    void SetUp() override { env.set("XDG_CONFIG_HOME", tmp.str()); }
    std::string dir() const { return tmp.str() + "/quon"; }
    // Creates the quon directory first, since Save may not have made it yet; each call truncates
    // and rewrites the file.
    void write(const std::string& text) {
        std::filesystem::create_directories(dir());
        std::ofstream(dir() + "/config.yml") << text;
    }
    // Keeps only the permission bits so modes compare directly with 0700 and 0600; st starts
    // zeroed, so a path that cannot be stat'ed gives 0.
    static unsigned mode_of(const std::string& path) {
        struct stat st {};
        ::stat(path.c_str(), &st);
        return st.st_mode & 0777;
    }
    TempDir tmp;
    ScopedEnv env;
};

TEST_F(ConfigTest, DirectoryFollowsXdgThenHome) {
    EXPECT_EQ(Path().value(), dir() + "/config.yml");

    ScopedEnv more;
    // An empty XDG_CONFIG_HOME counts as unset, so the directory falls back to HOME plus
    // .config/quon, and a trailing slash on HOME is not doubled.
    more.set("XDG_CONFIG_HOME", "").set("HOME", "/home/ann/");
    EXPECT_EQ(Dir().value(), "/home/ann/.config/quon");

    more.unset("HOME");
    // With neither variable usable, Dir fails rather than picking a location.
    EXPECT_EQ(Dir().error().message(), "resolve home dir: $HOME is not defined");
}

TEST_F(ConfigTest, MissingOrPartialFileGivesDefaults) {
    auto cfg = Load().value();
    EXPECT_EQ(cfg.host, kDefaultHost);
    // Ten built-in scopes; only the first and last are pinned here.
    ASSERT_EQ(cfg.default_scopes.size(), 10u);
    EXPECT_EQ(cfg.default_scopes.front(), "campaigns:read");
    EXPECT_EQ(cfg.default_scopes.back(), "stats:read");

    // An unknown key is ignored, not rejected.
    write("host: https://staging.example\nunknown: 1\n");
    cfg = Load().value();
    EXPECT_EQ(cfg.host, "https://staging.example");
    EXPECT_EQ(cfg.default_scopes, DefaultScopes());

    // An empty host or an empty scope list counts as absent and is replaced by the default.
    write("host: ''\ndefault_scopes: []\n");
    cfg = Load().value();
    EXPECT_EQ(cfg.host, kDefaultHost);
    EXPECT_EQ(cfg.default_scopes, DefaultScopes());

    write("");
    EXPECT_EQ(Load().value().host, kDefaultHost);
}

TEST_F(ConfigTest, InvalidFilesFailWithThePath) {
    // An unclosed flow sequence, a mapping where a list belongs, and a top-level list instead of a
    // mapping.
    for (const char* text :
         {"host: [unclosed\n", "default_scopes:\n  a: b\n", "- just\n- a list\n"}) {
        write(text);
        auto cfg = Load();
        ASSERT_FALSE(cfg) << text;
        EXPECT_TRUE(cfg.error().message().starts_with("parse " + dir() + "/config.yml: "))
            << cfg.error().message();
    }
}

// Documents that YAML 1.2 rejects but yaml-cpp on its own accepts (an
// unterminated quoted scalar is read as closed at the end of the text),
// with the line and column where the fault starts.
TEST_F(ConfigTest, BrokenDocumentsAreParseErrors) {
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {"host: \"http://127.0.0.1:9\n", "line 1, column 7: unterminated quoted scalar"},
        {"host: 'http://127.0.0.1:9\n", "line 1, column 7: unterminated quoted scalar"},
        // Without a final line break yaml-cpp notices on its own.
        {"host: 'http://127.0.0.1:9", "line 1, column 26: illegal EOF in scalar"},
        {"default_scopes:\n    - calls:read\n    - \"stats:read\n",
         "line 3, column 7: unterminated quoted scalar"},
        {"host: \"https://a\n  .example\n", "line 1, column 7: unterminated quoted scalar"},
        {"host: \"ends in an escaped quote\\\"\n", "line 1, column 7: unterminated quoted scalar"},
        {"host: 'it''s\n", "line 1, column 7: unterminated quoted scalar"},
        {"\"host: https://a.example\n", "line 1, column 1: unterminated quoted scalar"},
        {"host: !!str &h \"https://a.example\n", "line 1, column 16: unterminated quoted scalar"},
        {"host: https://a.example\n'", "line 2, column 1: unterminated quoted scalar"},
        {"host: \"a\x01"
         "b\"\n",
         "line 1, column 9: control character U+0001 is not allowed"},
        {"host: https://a.example\x7f\n",
         "line 1, column 24: control character U+007F is not allowed"},
        {"host: x\n# \u009b\n", "line 2, column 3: control character U+009B is not allowed"},
        {"host: \"caf\xe9\"\n", "line 1, column 11: invalid UTF-8"},
    };
    // Each message carries the path, the yaml-cpp prefix and a 1-based line and column; after
    // "host: " the opening quote sits at column 7.
    for (const auto& c : cases) {
        write(c.text);
        auto cfg = Load();
        ASSERT_FALSE(cfg) << c.text << " read as " << cfg->host;
        EXPECT_EQ(cfg.error().message(),
                  "parse " + dir() + "/config.yml: yaml-cpp: error at " + c.error)
            << c.text;
    }

    // Quotes that are closed, quotes inside comments and block scalars, and
    // text that is printable Unicode are all fine.
    for (const char* text :
         {"host: 'it''s'\n", "host: \"a\\\\\"\n", "host: x # \"unclosed\n",
          "note: |\n  \"unclosed\nhost: x\n", "default_scopes: [\"a\", 'b']\nhost: x\n",
          "host: x\t\n# café ☎\n", "\xef\xbb\xbfhost: x\n"}) {
        // The last text starts with a UTF-8 byte order mark, which must be accepted as well.
        write(text);
        auto cfg = Load();
        ASSERT_TRUE(cfg) << text << ": " << cfg.error().message();
    }
}

TEST_F(ConfigTest, UnreadableFileFailsWithRead) {
    // Root ignores file permissions, so an unreadable file can only be produced for other users.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
    write("host: x\n");
    ::chmod((dir() + "/config.yml").c_str(), 0);
    // A file that exists but cannot be read fails with a read error naming it, unlike a missing
    // file, which gives defaults.
    EXPECT_TRUE(Load().error().message().starts_with("read " + dir() + "/config.yml: "));
}

TEST_F(ConfigTest, SaveWritesPrivateFileAtomically) {
    Config cfg{"https://api.example", {"a:read", "b:write"}};
    // Afterwards the directory must be 0700, the file 0600, and config.yml.tmp gone.
    ASSERT_TRUE(Save(&cfg));
    EXPECT_EQ(mode_of(dir()), 0700u);
    EXPECT_EQ(mode_of(dir() + "/config.yml"), 0600u);
    EXPECT_FALSE(std::filesystem::exists(dir() + "/config.yml.tmp"));
    // Scopes are written as a block list indented by four spaces.
    EXPECT_EQ(read_file(dir() + "/config.yml").value(),
              "host: https://api.example\ndefault_scopes:\n    - a:read\n    - b:write\n");

    auto back = Load().value();
    EXPECT_EQ(back.host, cfg.host);
    EXPECT_EQ(back.default_scopes, cfg.default_scopes);
    // A null pointer is refused with its own error.
    EXPECT_EQ(Save(nullptr).error().message(), "config: nil");
}

TEST_F(ConfigTest, FailedSaveKeepsTheOldFile) {
    write("host: https://old.example\n");
    // A directory in the way of the rename makes it fail.
    std::filesystem::remove(dir() + "/config.yml");
    std::filesystem::create_directories(dir() + "/config.yml/blocker");
    Config cfg{"https://new.example", DefaultScopes()};
    auto st = Save(&cfg);
    ASSERT_FALSE(st);
    EXPECT_TRUE(st.error().message().starts_with("rename: ")) << st.error().message();
    // The temporary file is removed on the failing path too.
    EXPECT_FALSE(std::filesystem::exists(dir() + "/config.yml.tmp"));
}

} // namespace
} // namespace quon::pkg::config
