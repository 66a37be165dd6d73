/*
 * Checks that PathEscape keeps any id inside one path segment: unreserved characters pass
 * unchanged, while slashes, '?', '=', '#', spaces, dot-only names and non-ASCII bytes are
 * percent-escaped.
 */
#include "pkg/http/path.hpp"

#include <gtest/gtest.h>

namespace quon::pkg::http {
namespace {

TEST(PathEscapeTest, KeepsAnIdInItsOwnSegment) {
    EXPECT_EQ(PathEscape("flw_7c1e-2a9d.v2~x"), "flw_7c1e-2a9d.v2~x");
    EXPECT_EQ(PathEscape("../campaigns/5"), "..%2Fcampaigns%2F5");
    EXPECT_EQ(PathEscape(".."), "%2E%2E");
    EXPECT_EQ(PathEscape("."), "%2E");
    EXPECT_EQ(PathEscape("a?b=1#c d"), "a%3Fb%3D1%23c%20d");
    EXPECT_EQ(PathEscape("é"), "%C3%A9");
}

} // namespace
} // namespace quon::pkg::http
