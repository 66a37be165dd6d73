/*
 * Builds the JSON body of a contact write: starts from the phone and name via TextBody, then sets
 * each parsed --field pair over it, so a field named phone or name replaces that flag.
 */
#include "cmd/contacts/fields.hpp"

#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/vars.hpp"

namespace quon::cmd::contacts {

Result<nlohmann::json> ContactBody(const std::string& phone, const std::string& name,
                                   const std::vector<std::string>& fields) {
    auto body = pkg::cmdutil::TextBody({{"phone", phone}, {"name", name}});
    for (auto& [key, value] : QUON_TRY(pkg::cmdutil::ParseVars(fields, "--field")))
        body[key] = value;
    return body;
}

} // namespace quon::cmd::contacts
