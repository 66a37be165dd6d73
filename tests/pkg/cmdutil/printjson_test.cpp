/*
 * Checks that PrintJSON writes a value to the out stream of an IOStreams as indented JSON ending
 * in a line feed. It covers both a parsed JSON document and a vector of records described by
 * members(). A value JSON cannot hold makes it fail before any byte is written.
 */
#include "pkg/cmdutil/printjson.hpp"

#include <sstream>

#include <gtest/gtest.h>

#include "pkg/jsonio/parse.hpp"

namespace quon::pkg::cmdutil {
namespace {

// Record for the second case: members() pairs each JSON key with its member, and an empty optional
// must come out as null.
struct Session {
    std::string id;
    std::optional<record::Timestamp> revoked_at;
    static constexpr auto members() {
        return std::tuple{record::field("id", &Session::id),
                          record::field("revoked_at", &Session::revoked_at)};
    }
};

TEST(PrintJSON, WritesIndentedJsonAndALineFeed) {
    std::ostringstream out;
    iostreams::IOStreams io;
    io.out = &out;
    ASSERT_TRUE(PrintJSON(io, jsonio::parse_json(R"({"b":"<x>","a":[1e-7,1e21]})").value()));
    EXPECT_EQ(out.str(),
              "{\n  \"a\": [\n    1e-7,\n    1e+21\n  ],\n  \"b\": \"\\u003cx\\u003e\"\n}\n");

    out.str("");
    ASSERT_TRUE(PrintJSON(io, std::vector<Session>{{"s1", std::nullopt}}));
    EXPECT_EQ(out.str(), "[\n  {\n    \"id\": \"s1\",\n    \"revoked_at\": null\n  }\n]\n");
}

TEST(PrintJSON, FailsWithoutWritingOnUnsupportedValues) {
    std::ostringstream out;
    iostreams::IOStreams io;
    io.out = &out;
    const auto r = PrintJSON(io, std::vector<double>{1, std::numeric_limits<double>::infinity()});
    ASSERT_FALSE(r.has_value());
    // The infinity in the second slot fails the whole call, so even the finite first element is
    // never printed.
    EXPECT_EQ(r.error().message(), "json: unsupported value: +Inf");
    EXPECT_EQ(out.str(), "");
}

} // namespace
} // namespace quon::pkg::cmdutil
