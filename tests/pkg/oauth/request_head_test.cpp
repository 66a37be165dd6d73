/*
 * Tests HeadReader, which reads an HTTP request head from a socket and must leave every byte after
 * the blank line unread, and parseRequestLine. Each head case writes its pieces one at a time into
 * a fresh socket pair and calls readFrom after each. It then checks the last Progress, the first
 * line when done, and what the socket still holds.
 */
#include "pkg/oauth/request_head.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace quon::pkg::oauth {
namespace {

using Progress = HeadReader::Progress;

// Both ends of a local stream socket; the reading end never blocks.
struct SocketPair {
    SocketPair() {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        reader = fds[0];
        writer = fds[1];
        ::fcntl(reader, F_SETFL, O_NONBLOCK);
    }
    ~SocketPair() {
        ::close(reader);
        ::close(writer);
    }
    // What is still unread on the reading end.
    std::string unread() const {
        std::string out;
        char buf[4096];
        ssize_t n;
        // MSG_DONTWAIT stops at the first empty read, so this returns what HeadReader left behind
        // without waiting for more.
        while ((n = ::recv(reader, buf, sizeof buf, MSG_DONTWAIT)) > 0)
            out.append(buf, static_cast<std::size_t>(n));
        return out;
    }
    int reader;
    int writer;
};

TEST(HeadReaderTest, TakesTheHeadAndNotOneByteMore) {
    constexpr std::size_t limit = 128;
    auto head_with_cookie = [](std::size_t n) {
        return "GET / HTTP/1.1\r\nCookie: " + std::string(n, 'c') + "\r\n\r\n";
    };
    // at_limit is 16 + 8 + 100 + 4 = 128 bytes, exactly the limit (asserted below), and over_limit
    // is 228 bytes.
    const std::string at_limit = head_with_cookie(100);
    const std::string over_limit = head_with_cookie(200);
    struct Case {
        std::string name;
        std::vector<std::string> pieces; // written one at a time, each then read
        bool writer_closes;
        Progress progress;
        std::string first_line;
        std::string unread;
    };
    // The huge Content-Length must be ignored. The over-limit case expects limit + 1 = 129 bytes
    // taken, leaving 228 − 129 = 99 in the socket.
    const Case cases[] = {
        {"a body stays in the socket",
         {"POST /callback?code=c HTTP/1.1\r\nHost: x\r\nContent-Length: 21474836480\r\n\r\nBODY"},
         false,
         Progress::done,
         "POST /callback?code=c HTTP/1.1",
         "BODY"},
        {"bare line feeds",
         {"GET / HTTP/1.0\nHost: x\n\nrest"},
         false,
         Progress::done,
         "GET / HTTP/1.0",
         "rest"},
        {"blank line split across reads",
         {"GET /a HTTP/1.1\r\nHost: x\r", "\n\r", "\nnext"},
         false,
         Progress::done,
         "GET /a HTTP/1.1",
         "next"},
        {"head not finished yet",
         {"GET / HTTP/1.1\r\n", "Host: x\r\n"},
         false,
         Progress::more,
         "",
         ""},
        {"peer leaves mid-head", {"GET / HTTP/1.1\r\n"}, true, Progress::closed, "", ""},
        {"head of exactly the limit",
         {at_limit + "tail"},
         false,
         Progress::done,
         "GET / HTTP/1.1",
         "tail"},
        {"head over the limit stops one byte past it",
         {over_limit},
         false,
         Progress::too_large,
         "",
         over_limit.substr(limit + 1)},
    };
    ASSERT_EQ(at_limit.size(), limit);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SocketPair pair;
        HeadReader reader(limit);
        Progress progress = Progress::more;
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
            ASSERT_EQ(::write(pair.writer, c.pieces[i].data(), c.pieces[i].size()),
                      static_cast<ssize_t>(c.pieces[i].size()));
            // Half-closing the writer after the last piece makes the reader meet end of stream
            // mid-head, which must give closed.
            if (c.writer_closes && i + 1 == c.pieces.size()) ::shutdown(pair.writer, SHUT_WR);
            progress = reader.readFrom(pair.reader);
            // Every piece but the last must report more, so a blank line split across reads is
            // only found when its final byte arrives.
            if (i + 1 < c.pieces.size()) {
                EXPECT_EQ(progress, Progress::more);
            }
        }
        EXPECT_EQ(progress, c.progress);
        if (progress == Progress::done) {
            EXPECT_EQ(reader.firstLine(), c.first_line);
        }
        EXPECT_EQ(pair.unread(), c.unread);
    }
}

TEST(RequestLineTest, MethodTargetAndVersion) {
    auto ok = parseRequestLine("OPTIONS /callback?state=a%20b&code=c HTTP/1.1");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->method, "OPTIONS");
    EXPECT_EQ(ok->target, "/callback?state=a%20b&code=c");
    EXPECT_TRUE(parseRequestLine("GET / HTTP/1.0"));

    // Rejected: empty, no version, HTTP/2.0, a target without a leading '/', a doubled space, an
    // extra word, a bad method character, a control byte, and the HTTP/2 preface line.
    for (std::string_view bad :
         {"", "GET /callback", "GET /callback HTTP/2.0", "GET callback HTTP/1.1",
          "GET  /callback HTTP/1.1", "GET / HTTP/1.1 extra", "G(T / HTTP/1.1",
          "GET /a\x01z HTTP/1.1", "PRI * HTTP/2.0"}) {
        EXPECT_FALSE(parseRequestLine(bad)) << bad;
    }
}

} // namespace
} // namespace quon::pkg::oauth
