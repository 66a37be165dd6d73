/*
 * Defines `calls distribution` as a generic fetch command over the tenant-wide status distribution
 * endpoint.
 */
#include "cmd/calls/distribution.hpp"

#include "pkg/cmdutil/actions.hpp"

namespace quon::cmd::calls {

std::unique_ptr<cli::Command> NewCmdDistribution(pkg::factory::Factory& f) {
    return pkg::cmdutil::NewCmdFetch(f, "distribution",
                                     "Call status distribution across the tenant",
                                     "/api/v1/calls/distribution");
}

} // namespace quon::cmd::calls
