#include "pkg/cmdutil/vars.hpp"

#include <gtest/gtest.h>

namespace quon::pkg::cmdutil {
namespace {

using Vars = std::map<std::string, std::string>;

TEST(ParseVars, SplitsAtTheFirstEquals) {
    struct Case {
        std::vector<std::string> items;
        Vars want;
    } cases[] = {
        {{}, {}},
        {{"lang=de", "lang=fr"}, {{"lang", "fr"}}},
        {{"a=b=c", "a=d", "expr=x=y"}, {{"a", "d"}, {"expr", "x=y"}}},
        {{"empty=", "list=1,2"}, {{"empty", ""}, {"list", "1,2"}}},
        {{" spaced = x "}, {{" spaced ", " x "}}},
    };
    for (const auto& c : cases) {
        auto got = ParseVars(c.items, "--vars");
        ASSERT_TRUE(got) << got.error().message();
        EXPECT_EQ(*got, c.want);
    }
}

TEST(ParseVars, RefusesItemsWithoutKey) {
    struct Case {
        std::string item;
        std::string message;
    } cases[] = {
        {"novalue", R"(--vars "novalue": expected KEY=VAL)"},
        {"=x", R"(--vars "=x": expected KEY=VAL)"},
        {"", R"(--vars "": expected KEY=VAL)"},
        {"=\"q", R"(--vars "=\"q": expected KEY=VAL)"},
    };
    for (const auto& c : cases) {
        auto got = ParseVars({"ok=1", c.item, "later=2"}, "--vars");
        ASSERT_FALSE(got) << c.item;
        EXPECT_EQ(got.error().message(), c.message);
    }
    EXPECT_EQ(ParseVars({"x"}, "--field").error().message(), R"(--field "x": expected KEY=VAL)");
}

} // namespace
} // namespace quon::pkg::cmdutil
