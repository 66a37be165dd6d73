#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "pkg/tokenstore/rfc3339.hpp"
#include "support/signed_in.hpp"

namespace quon::cmd::contacts {

// The signed-in environment; `run` runs `quon --host SERVER contacts ARGS...`.
struct ContactsFixture : quon::testing::SignedInTest {
    quon::testing::RunResult run(std::vector<std::string> args) {
        args.insert(args.begin(), "contacts");
        return quon(std::move(args));
    }
};

// An RFC 3339 time `d` before now, quoted, as the backend would write it.
inline std::string ago(std::chrono::system_clock::duration d) {
    return "\"" + pkg::tokenstore::FormatRFC3339(std::chrono::system_clock::now() - d) + "\"";
}

} // namespace quon::cmd::contacts
