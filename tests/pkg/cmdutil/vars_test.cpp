/*
 * Checks ParseVars, which turns KEY=VAL items into a map. Each item is split at its first equals
 * sign, a later key overwrites an earlier one, and an empty value is allowed. An item with no key
 * or no equals sign fails the whole call, and the flag name passed as the second argument heads
 * the message.
 */
#include "pkg/cmdutil/vars.hpp"

#include <gtest/gtest.h>

namespace quon::pkg::cmdutil {
namespace {

TEST(ParseVars, SplitsAtTheFirstEqualsAndLaterKeysWin) {
    auto vars = ParseVars({"tag=a=b", "name=", "tag=c", "x==y"}, "--field");
    ASSERT_TRUE(vars.has_value()) << vars.error().message();
    const std::map<std::string, std::string> want = {{"name", ""}, {"tag", "c"}, {"x", "=y"}};
    EXPECT_EQ(*vars, want);
}

TEST(ParseVars, RefusesAValueWithoutAKey) {
    const std::pair<std::string, std::string> cases[] = {
        {"novalue", "--vars \"novalue\": expected KEY=VAL"},
        {"=x", "--vars \"=x\": expected KEY=VAL"},
        {"", "--vars \"\": expected KEY=VAL"},
    };
    for (const auto& [item, want] : cases) {
        // A valid item ahead of the bad one does not keep the call from failing.
        auto vars = ParseVars({"ok=1", item}, "--vars");
        ASSERT_FALSE(vars.has_value()) << item;
        EXPECT_EQ(vars.error().message(), want);
    }
}

} // namespace
} // namespace quon::pkg::cmdutil
