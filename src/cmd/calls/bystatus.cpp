#include "cmd/calls/bystatus.hpp"

#include "cmd/calls/shared.hpp"

namespace quon::cmd::calls {

std::unique_ptr<cli::Command> NewCmdByStatus(pkg::factory::Factory& f) {
    return NewCmdFetch(f, "by-status", "Call counts grouped by status", "/api/v1/calls/by-status");
}

} // namespace quon::cmd::calls
