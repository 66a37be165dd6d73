#include <gtest/gtest.h>

#include "cmd/api/api_fixture.hpp"

namespace quon::cmd::api {
namespace {

using quon::testing::FakeResponse;

using APIStreamTest = APIFixture;

// Piped output passes the answer on as it arrives rather than holding all of
// it: what came before a broken connection has already been printed. The
// terminal's re-indented form and jq need the whole answer first.
TEST_F(APIStreamTest, PipedOutputIsPrintedAsItArrives) {
    server.on(
        "GET", "/api/v1/export",
        FakeResponse{
            200, "", "application/octet-stream", {}, [](std::size_t, httplib::DataSink& sink) {
                sink.write("[1,2,", 5);
                return false; // the connection breaks here
            }});
    const std::string failure = "error: request: Get \"" + server.url() + "/api/v1/export\": ";

    auto r = api({"/export"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "[1,2,");
    EXPECT_TRUE(r.err.starts_with(failure)) << r.err;

    r = api({"/export", "--jq", "."});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with(failure)) << r.err;

    env.set_stdout_tty(true, 80);
    r = api({"/export"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
}

} // namespace
} // namespace quon::cmd::api
