/*
 * Defines `calls by-status` as a generic fetch-and-render command over the by-status endpoint.
 */
#include "cmd/calls/bystatus.hpp"

#include "pkg/cmdutil/actions.hpp"

namespace quon::cmd::calls {

std::unique_ptr<cli::Command> NewCmdByStatus(pkg::factory::Factory& f) {
    return pkg::cmdutil::NewCmdFetch(f, "by-status", "Call counts grouped by status",
                                     "/api/v1/calls/by-status");
}

} // namespace quon::cmd::calls
