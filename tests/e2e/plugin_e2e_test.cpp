#include <filesystem>

#include <gtest/gtest.h>

#include "e2e/e2e_env.hpp"

namespace quon::e2e {
namespace {

namespace fs = std::filesystem;

// Phone numbers are formatted by the i18n plugin, loaded on first use from
// ../lib/quon/ beside the program, as `make install` and the package lay
// them out.
TEST(PluginE2E, LoadedFromTheInstalledLayoutAndMissedClearly) {
    E2EEnv env;
    env.login();
    quon::testing::TempDir root;
    fs::create_directories(root.path() / "bin");
    fs::copy_file(quon_binary(), root.path() / "bin" / "quon");
    env.use_binary((root.path() / "bin" / "quon").string());

    auto r = env.quon({"calls", "view", "1005"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("quon: libquon-i18n.so is missing (looked in "), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("; reinstall quon\n"), std::string::npos) << r.err;

    const auto plugin = fs::path(quon_binary()).parent_path() / "lib" / "quon" / "libquon-i18n.so";
    fs::create_directories(root.path() / "lib" / "quon");
    fs::copy_file(plugin, root.path() / "lib" / "quon" / "libquon-i18n.so");
    r = env.quon({"calls", "view", "1005"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("+61 2 9374 4000"), std::string::npos) << r.out;
}

// A program copied into a directory that is not a bin directory never looks
// one level up, where anyone sharing the parent (a temporary directory)
// could plant a library; and a library that others may replace is refused.
TEST(PluginE2E, NeverLoadsALibraryOthersCouldHavePlanted) {
    E2EEnv env;
    env.login();
    quon::testing::TempDir root;
    const auto plugin = fs::path(quon_binary()).parent_path() / "lib" / "quon" / "libquon-i18n.so";
    fs::create_directories(root.path() / "lib" / "quon");
    fs::copy_file(plugin, root.path() / "lib" / "quon" / "libquon-i18n.so");
    fs::create_directories(root.path() / "tools");
    fs::copy_file(quon_binary(), root.path() / "tools" / "quon");
    env.use_binary((root.path() / "tools" / "quon").string());

    auto r = env.quon({"calls", "view", "1005"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "quon: libquon-i18n.so is missing (looked in " + root.str() +
                         "/tools/lib/quon/libquon-i18n.so); reinstall quon\n");

    // Beside the program, but writable by everyone.
    fs::create_directories(root.path() / "tools" / "lib" / "quon");
    const auto beside = root.path() / "tools" / "lib" / "quon" / "libquon-i18n.so";
    fs::copy_file(plugin, beside);
    fs::permissions(root.path() / "tools" / "lib", fs::perms::all);
    r = env.quon({"calls", "view", "1005"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "quon: refusing to load " + beside.string() + ": " + root.str() +
                         "/tools/lib is writable by group or others\n");

    fs::permissions(root.path() / "tools" / "lib",
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(root.path() / "tools" / "lib" / "quon",
                    fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove);
    fs::permissions(beside, fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    r = env.quon({"calls", "view", "1005"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("+61 2 9374 4000"), std::string::npos) << r.out;
}

} // namespace
} // namespace quon::e2e
