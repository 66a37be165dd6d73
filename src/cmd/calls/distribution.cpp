#include "cmd/calls/distribution.hpp"

#include "cmd/calls/shared.hpp"

namespace quon::cmd::calls {

std::unique_ptr<cli::Command> NewCmdDistribution(pkg::factory::Factory& f) {
    return NewCmdFetch(f, "distribution", "Call status distribution across the tenant",
                       "/api/v1/calls/distribution");
}

} // namespace quon::cmd::calls
