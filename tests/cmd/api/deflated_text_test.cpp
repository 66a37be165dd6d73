#include "cmd/api/deflated_text.hpp"

#include <random>

#include <gtest/gtest.h>

namespace quon::cmd::api {
namespace {

std::string readAll(const DeflatedText& text) {
    std::string out;
    auto st = text.read([&](std::string_view piece) -> Status {
        EXPECT_FALSE(piece.empty());
        out += piece;
        return {};
    });
    EXPECT_TRUE(st) << st.error().message();
    return out;
}

// JSON items like a paginated answer's; `noise` bytes of each are random, so
// that the whole packs less well.
std::vector<std::string> pieces(std::size_t count, std::size_t noise) {
    std::mt19937 rng(7);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < count; ++i) {
        std::string item = R"({"id":)" + std::to_string(i) + R"(,"name":"item )" +
                           std::to_string(i) + R"(","tags":["a","b"],"n":")";
        for (std::size_t j = 0; j < noise; ++j)
            item.push_back(static_cast<char>(rng()));
        out.push_back(item + "\"},");
    }
    return out;
}

// Every byte comes back in order, read in pieces or joined, whatever the
// sizes appended: nothing, one byte, more than a held chunk at once, or
// many small pieces that cross chunk boundaries.
TEST(DeflatedTextTest, GivesBackWhatWasAppended) {
    struct Case {
        std::string name;
        std::vector<std::string> appended;
    } cases[] = {
        {"nothing", {}},
        {"one empty piece", {""}},
        {"one byte", {"x"}},
        {"compressible items", pieces(50000, 0)},
        {"items that pack badly", pieces(20000, 200)},
        {"one piece of several MiB", {std::string(5u << 20, 'a') + "end"}},
    };
    for (const auto& c : cases) {
        DeflatedText text;
        std::string expected;
        for (const auto& p : c.appended) {
            ASSERT_TRUE(text.append(p)) << c.name;
            expected += p;
        }
        ASSERT_TRUE(text.finish()) << c.name;
        EXPECT_EQ(text.size(), expected.size()) << c.name;
        EXPECT_TRUE(readAll(text) == expected) << c.name;
        auto joined = text.join();
        ASSERT_TRUE(joined) << c.name;
        EXPECT_TRUE(*joined == expected) << c.name;
    }
}

TEST(DeflatedTextTest, JSONIsHeldSeveralTimesSmaller) {
    DeflatedText text;
    for (const auto& p : pieces(100000, 0))
        ASSERT_TRUE(text.append(p));
    ASSERT_TRUE(text.finish());
    EXPECT_LT(text.held() * 4, text.size()) << text.held() << " held for " << text.size();
}

TEST(DeflatedTextTest, AReadingErrorStopsTheReading) {
    DeflatedText text;
    for (const auto& p : pieces(100000, 20))
        ASSERT_TRUE(text.append(p));
    ASSERT_TRUE(text.finish());
    int calls = 0;
    auto st = text.read([&](std::string_view) -> Status {
        ++calls;
        return fail("write output: broken pipe");
    });
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), "write output: broken pipe");
    EXPECT_EQ(calls, 1);

    EXPECT_FALSE(text.append("more"));
}

} // namespace
} // namespace quon::cmd::api
