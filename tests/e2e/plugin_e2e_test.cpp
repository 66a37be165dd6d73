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

} // namespace
} // namespace quon::e2e
