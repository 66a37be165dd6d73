#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/calls/shared.hpp"
#include "pkg/apiclient/client.hpp"
#include "pkg/tokenstore/store.hpp"
#include "support/fake_keyring.hpp"
#include "support/files.hpp"
#include "support/signed_in.hpp"

namespace quon::cmd::calls {

using quon::testing::DirNames;
using quon::testing::ReadFile;
using quon::testing::ScopedCwd;

// The signed-in environment of every command test; `calls` runs
// `quon --host SERVER calls <args...>`.
struct CallsTest : quon::testing::SignedInTest {
    quon::testing::RunResult calls(std::vector<std::string> args) {
        args.insert(args.begin(), "calls");
        return quon(std::move(args));
    }
};

// What a run function needs when a test calls it directly with its own
// doubles: buffer streams and a client of the fake backend holding tok-1.
struct DirectRun {
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    pkg::iostreams::IOStreams io;
    pkg::tokenstore::Store store{nullptr,
                                 std::make_unique<pkg::tokenstore::testing::FakeKeyring>()};
    std::string host;

    explicit DirectRun(std::string server_url) : host(std::move(server_url)) {
        io.in = &in;
        io.out = &out;
        io.err_out = &err;
        auto token = quon::testing::fresh_token("tok-1");
        EXPECT_TRUE(store.Set(pkg::apiclient::HostKey(host), &token));
    }

    ClientMaker client() {
        return
            [this] { return pkg::apiclient::Client::New(host, "quon-cli/test", nullptr, &store); };
    }
};

// An answer whose body stops after `sent` although it declared `declared`
// bytes: the connection closes mid-body.
inline quon::testing::FakeResponse CutAnswer(std::string sent, std::size_t declared) {
    quon::testing::FakeResponse r;
    r.content_type = "application/octet-stream";
    r.content_length = declared;
    r.stream = [sent](std::size_t offset, httplib::DataSink& sink) {
        if (offset > 0) return false;
        sink.write(sent.data(), sent.size());
        return true;
    };
    return r;
}

// Binary bytes, NULs included, that a text-mode slip would spoil.
inline std::string AudioBytes(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 131 + 7) % 256);
    return s;
}

} // namespace quon::cmd::calls
