#include "cmd/contacts/commands.hpp"

namespace quon::cmd::contacts {

std::unique_ptr<cli::Command> NewCmdExport(pkg::factory::Factory&) {
    return std::make_unique<cli::Command>("export <db_id>",
                                          "Export all contacts in a database to CSV");
}

} // namespace quon::cmd::contacts
