/*
 * Checks that `version` prints a "quon-cli/" line and that an unknown command exits 1 with one
 * error line.
 */
#include <gtest/gtest.h>

#include "e2e/e2e_env.hpp"

namespace quon::e2e {
namespace {

TEST(BasicsE2E, VersionAndUnknownCommand) {
    E2EEnv env;
    auto r = env.quon({"version"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(r.out.starts_with("quon-cli/")) << r.out;

    r = env.quon({"nosuch"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "error: unknown command \"nosuch\" for \"quon\"\n");
}

} // namespace
} // namespace quon::e2e
