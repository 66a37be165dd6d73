/*
 * Tests where the i18n plugin is looked for and the ownership and mode checks made by
 * CheckTrusted. PluginCandidates lists lib/quon/libquon-i18n.so under the program's directory, and
 * lists the same path under the parent first only when that directory is named bin. The fixture
 * builds a lib/quon tree holding a plugin file in a temporary directory. Each test then changes
 * one mode, link or owner and compares CheckTrusted's error text.
 */
#include "pkg/i18n/plugin_path.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/temp_env.hpp"

namespace quon::pkg::i18n {
namespace {

namespace fs = std::filesystem;
using quon::testing::TempDir;

// For /usr/bin/quon the parent's /usr/lib/quon comes first, then /usr/bin/lib/quon. Directories
// with any other name, including temporary ones, give only their own lib/quon.
TEST(PluginPathTest, InstalledLayoutOnlyFromABinDirectory) {
    struct Case {
        fs::path program;
        std::vector<fs::path> want;
    } cases[] = {
        {"/usr/bin/quon", {"/usr/lib/quon/libquon-i18n.so", "/usr/bin/lib/quon/libquon-i18n.so"}},
        {"/opt/q/bin/quon",
         {"/opt/q/lib/quon/libquon-i18n.so", "/opt/q/bin/lib/quon/libquon-i18n.so"}},
        // A build tree, or a copy in a temporary directory whose parent
        // anyone may write: never one level up.
        {"/work/build/quon", {"/work/build/lib/quon/libquon-i18n.so"}},
        {"/tmp/tmp.x1/quon", {"/tmp/tmp.x1/lib/quon/libquon-i18n.so"}},
        {"/tmp/binaries/quon", {"/tmp/binaries/lib/quon/libquon-i18n.so"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PluginCandidates(c.program), c.want) << c.program;
}

class CheckTrustedTest : public ::testing::Test {
  protected:
    // Modes 0755 and 0600 are set explicitly, so the starting tree passes CheckTrusted whatever
    // the umask is.
    CheckTrustedTest() {
        fs::create_directories(dir.path() / "lib" / "quon");
        ::chmod((dir.str() + "/lib").c_str(), 0755);
        ::chmod((dir.str() + "/lib/quon").c_str(), 0755);
        plugin = dir.file("lib/quon/libquon-i18n.so", "not really a library",
                          fs::perms::owner_read | fs::perms::owner_write);
    }

    TempDir dir;
    std::string plugin;
};

// After chmod 01777, lib is writable by everyone but has the sticky bit, and CheckTrusted still
// accepts it.
TEST_F(CheckTrustedTest, PrivateFilesAndStickyDirectoriesAreTrusted) {
    // The temporary directory itself lies in /tmp, shared but sticky.
    auto st = CheckTrusted(plugin);
    EXPECT_TRUE(st) << st.error().message();

    ::chmod((dir.str() + "/lib").c_str(), 01777);
    st = CheckTrusted(plugin);
    EXPECT_TRUE(st) << st.error().message();
}

// Each case makes one path on the chain writable by group or others: the file at 0666 or 0620,
// lib/quon, lib, or the temporary directory. The refusal must name exactly that path. The saved
// permission bits are then restored, so the next case starts from a tree that passes.
TEST_F(CheckTrustedTest, WritableByOthersAnywhereOnThePathIsRefused) {
    const std::string lib = dir.str() + "/lib";
    struct Case {
        std::string path;
        mode_t mode;
    } cases[] = {
        {plugin, 0666}, {plugin, 0620}, {lib + "/quon", 0777}, {lib, 0775}, {dir.str(), 0757},
    };
    for (const auto& c : cases) {
        struct stat before {};
        ASSERT_EQ(::stat(c.path.c_str(), &before), 0);
        ::chmod(c.path.c_str(), c.mode);
        auto st = CheckTrusted(plugin);
        ASSERT_FALSE(st) << c.path;
        EXPECT_EQ(st.error().message(), c.path + " is writable by group or others");
        ::chmod(c.path.c_str(), before.st_mode & 07777);
    }
}

// The plugin becomes a symlink into a 0777 directory of another temporary tree. Because the error
// names that directory, the checks walk the link's target and not only the directories above the
// link.
TEST_F(CheckTrustedTest, LinksAreFollowedToWhatIsLoaded) {
    TempDir other;
    const std::string shared = other.str() + "/shared";
    fs::create_directories(shared);
    ::chmod(shared.c_str(), 0777);
    const std::string planted = other.file("shared/libquon-i18n.so", "x", fs::perms::owner_all);
    fs::remove(plugin);
    fs::create_symlink(planted, plugin);
    auto st = CheckTrusted(plugin);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), shared + " is writable by group or others");
}

// 65534 serves only as a uid that differs from the running user's; giving a file away needs root,
// so the test skips otherwise.
TEST_F(CheckTrustedTest, OwnedByAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file away";
    ASSERT_EQ(::chown(plugin.c_str(), 65534, 65534), 0);
    auto st = CheckTrusted(plugin);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), plugin + " is owned by another user (uid 65534)");
}

// A missing file is reported as the path followed by the system's error text.
TEST_F(CheckTrustedTest, MissingFileSaysSo) {
    auto st = CheckTrusted(dir.str() + "/nothing.so");
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), dir.str() + "/nothing.so: No such file or directory");
}

} // namespace
} // namespace quon::pkg::i18n
