#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/context.hpp"
#include "base/error.hpp"
#include "cli/command.hpp"
#include "cmd/campaigns/body.hpp"
#include "cmd/campaigns/shared.hpp"
#include "pkg/apiclient/client.hpp"
#include "pkg/factory/factory.hpp"

namespace quon::cmd::campaigns {

std::unique_ptr<cli::Command> NewCmdUpdate(pkg::factory::Factory& f);

} // namespace quon::cmd::campaigns

namespace quon::cmd::campaigns::update {

// The flag values of `campaigns update`.
struct Flags {
    std::string name;
    std::string cType;
    std::int64_t maxAttempts = 0;
    std::int64_t callsPerSecond = 0;
    std::string startTime;
    std::string endTime;
    std::string timezone;
    std::string weekdays;
    std::int64_t databaseID = 0;
    std::string scriptID;
    std::string agentID;
    std::string description;
    std::string fromFile;
    bool jsonOut = false;
    bool yes = false;
};

// The names of the flags given on the command line ("name", "max-attempts").
using Given = std::set<std::string, std::less<>>;

// The --from file as it is, or a body of exactly the given flags,
// validated in flag order.
Result<Body> buildBody(const Flags& f, const Given& given);

// The campaign as the server has it now: the `data` object of its detail.
Result<Object> fetchCurrent(const Context& ctx, pkg::apiclient::Client& client, std::int64_t id);

// One value as the diff shows it: "—" for null or an empty text, numbers
// without exponent (whole ones as integers), other objects and lists as
// compact JSON.
std::string formatVal(const nlohmann::json& v);

struct DiffRow {
    std::string field;
    std::string cur;
    std::string next;
};

// The body's keys whose value differs, as text, from the current one.
std::vector<DiffRow> buildDiff(const nlohmann::json& body, const Object& current);

// "Proposed changes:" and one aligned line per row, or "No effective changes.".
void printDiff(std::ostream& out, const std::vector<DiffRow>& rows);

} // namespace quon::cmd::campaigns::update
