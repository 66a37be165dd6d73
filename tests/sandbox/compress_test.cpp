/*
 * Checks content-coding negotiation in two ways. choose_coding must map an Accept-Encoding value
 * to a Coding. A sandbox seeded with 1000 items must answer a large page in the negotiated coding,
 * with Vary: Accept-Encoding and a decoded body identical to the uncompressed one.
 */
#include "sandbox/infra/compress.hpp"

#include "sandbox_fixture.hpp"

namespace quon::sandbox::testing {
namespace {

// Brotli wins over gzip when both are acceptable, and x-gzip counts as gzip. Coding names and q
// are matched regardless of case. A weight of 0 (including 0.000) excludes a coding, and when
// nothing acceptable remains, or the header is empty, the answer is identity.
TEST(SandboxCompressTest, ChoosesBrotliThenGzipByTheClientsWeights) {
    const std::pair<std::string_view, Coding> cases[] = {
        {"deflate, gzip, br, zstd", Coding::br},
        {"gzip", Coding::gzip},
        {"x-gzip", Coding::gzip},
        {"BR;Q=1.0", Coding::br},
        {"br;q=0, gzip;q=0.5", Coding::gzip},
        {"br; q=0.000, gzip;q=0", Coding::identity},
        {"identity", Coding::identity},
        {"", Coding::identity},
    };
    for (auto [accept, coding] : cases)
        EXPECT_EQ(choose_coding(accept), coding) << accept;
}

class SandboxCompressionTest : public SandboxTest {
  protected:
    // The fixture is started directly with 1000 items. The page must then exceed 50,000 bytes
    // before any coding is compared.
    void SetUp() override {
        Options o;
        o.items = 1000;
        start(o);
        token = mint()["access_token"].get<std::string>();
    }
    std::string token;
};

TEST_F(SandboxCompressionTest, AnswersInTheAcceptedCodingWithTheSameContent) {
    const std::string page = "/api/v1/sandbox/items?page=1&per_page=1000";
    // This request carries no Accept-Encoding header, and its body is the reference that every
    // coded answer must decode back to.
    auto plain = client().Get(page, {{"Authorization", "Bearer " + token}});
    ASSERT_TRUE(plain);
    ASSERT_EQ(plain->status, 200);
    ASSERT_GT(plain->body.size(), 50'000u);

    // The client decodes what it receives; the header says what that was.
    const std::pair<std::string, std::string> cases[] = {
        {"gzip, deflate, br", "br"}, {"gzip", "gzip"}, {"identity", ""}};
    for (const auto& [accept, coding] : cases) {
        SCOPED_TRACE(accept);
        auto r =
            client().Get(page, {{"Authorization", "Bearer " + token}, {"Accept-Encoding", accept}});
        ASSERT_TRUE(r);
        // For identity the Content-Encoding header is absent, so its value reads back as an empty
        // string.
        EXPECT_EQ(r->get_header_value("Content-Encoding"), coding);
        EXPECT_EQ(r->get_header_value("Vary"), "Accept-Encoding");
        EXPECT_EQ(r->body, plain->body);
    }
}

} // namespace
} // namespace quon::sandbox::testing
