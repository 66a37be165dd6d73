#pragma once

#include <string>
#include <vector>

#include "support/signed_in.hpp"
#include "support/times.hpp"

namespace quon::cmd::flow {

using quon::testing::RFC3339Ago;

// SignedInTest where `flow` runs `quon --host SERVER flow ARGS...`.
struct FlowTest : quon::testing::SignedInTest {
    quon::testing::RunResult flow(std::vector<std::string> args) {
        args.insert(args.begin(), "flow");
        return quon(std::move(args));
    }
};

} // namespace quon::cmd::flow
