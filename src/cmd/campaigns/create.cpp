/*
 * Implements `campaigns create`. Flag values are validated and assembled into a JSON body, or a
 * --from file is used as it is. An optional preview and a confirmation come next, then the POST to
 * the campaigns path. With --paused the body gains a paused status; without --json, a successful
 * create whose id can be read is followed by a separate pause call, and a failed pause only adds a
 * warning to the success line. The builder binds flag targets into CreateOptions::flags, and
 * createRun reads them once the command runs.
 */
#include "cmd/campaigns/create.hpp"

#include <ostream>

#include "cli/quote.hpp"
#include "cmd/campaigns/shared.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/confirm.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/printjson.hpp"
#include "pkg/cmdutil/request.hpp"
#include "pkg/text/terminal_safe.hpp"

namespace quon::cmd::campaigns {

namespace create {

namespace {

using pkg::cmdutil::CheckMark;
using pkg::record::field;

// True for an empty string or one made only of whitespace, so `--name "  "` counts as missing.
bool blank(std::string_view s) {
    return s.find_first_not_of(" \t\n\v\f\r") == std::string_view::npos;
}

bool digit(char c) {
    return c >= '0' && c <= '9';
}

// The answer to the create request; `data` is printed as the server sent it.
struct CreateResp {
    nlohmann::ordered_json data;
    bool success = false;
    std::string message;

    static constexpr auto members() {
        return std::tuple{field("data", &CreateResp::data), field("success", &CreateResp::success),
                          field("message", &CreateResp::message)};
    }
};

// The id and name read from the response's `data` for the success line; a member stays at its
// default when it cannot be read.
struct Created {
    std::int64_t id = 0;
    std::string name;

    static constexpr auto members() {
        return std::tuple{field("id", &Created::id), field("name", &Created::name)};
    }
};

struct CreateOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    pkg::cmdutil::ClientMaker client;
    const bool* debug = nullptr; // the root's --debug, set after the command is built
    Flags flags;
};

// With --paused the body must be an object to carry the status; a --from
// file holding null has none to offer.
Result<Body> pausedBody(const Body& body, const std::string& from_file) {
    // WithPausedStatus needs an object to add the status to, and flag-built bodies start as a JSON
    // object.
    if (!body.value.is_object())
        return fail("--from file {} holds null; --paused needs a JSON object",
                    cli::quote(from_file));
    return WithPausedStatus(body);
}

void pauseAfterCreate(const Context& ctx, pkg::apiclient::Client& client,
                      const pkg::iostreams::IOStreams& io, std::int64_t id) {
    // The pause is a separate POST sent after the create, so a create can succeed while the pause
    // fails.
    auto paused = pkg::cmdutil::Call<Object>(ctx, client, "POST", CampaignPath(id, "/pause"));
    if (!paused) {
        *io.out << fmt::format("{} Campaign #{} created (warning: failed to pause: {})\n",
                               CheckMark(io), id,
                               pkg::text::TerminalSafe(paused.error().message()));
        return;
    }
    *io.out << fmt::format("{} Campaign #{} paused\n", CheckMark(io), id);
}

Status createRun(const Context& ctx, const CreateOptions& opts) {
    auto& io = *opts.io;
    const Flags& flags = opts.flags;

    Body body = QUON_TRY(buildBody(flags));
    // Runs only with --paused; a failure in buildBody or pausedBody ends the command before any
    // prompt or network call.
    if (flags.paused) body = QUON_TRY(pausedBody(body, flags.fromFile));
    // The preview is skipped with --json, and the root's --debug shows it just as --verbose does.
    if (!flags.jsonOut && (flags.verbose || *opts.debug)) {
        *io.err_out << "About to create campaign with body:\n"
                    << Relayout(body.text, pkg::jsonio::Layout::indented) << '\n';
    }
    // When the confirmation gives false, the command ends without error and before any client is
    // made.
    if (!QUON_TRY(pkg::cmdutil::ConfirmOrAbortPrefixed(io, "Continue?", flags.yes))) return {};

    auto client = QUON_TRY(opts.client());
    auto resp = QUON_TRY(
        wrap_error(pkg::cmdutil::Call<CreateResp>(ctx, *client, "POST", kCampaignsPath, &body.text),
                   "create campaign"));
    // With --json the whole response is printed and the command ends here, before the success line
    // and before any pause call.
    if (flags.jsonOut) return pkg::cmdutil::PrintJSON(io, resp);

    // The success line makes do with whatever id and name could be read.
    Created created;
    (void)pkg::record::decode(resp.data, created);
    // An id of 0 (nothing decoded) or below gets a generic line, and without an id no pause is
    // attempted.
    if (created.id < 1) {
        *io.out << CheckMark(io) << " Campaign created\n";
        return {};
    }
    *io.out << fmt::format("{} Campaign #{} created ({})\n", CheckMark(io), created.id,
                           cli::quote(created.name));
    if (flags.paused) pauseAfterCreate(ctx, *client, io, created.id);
    return {};
}

} // namespace

// Example: "09:30" passes; "9:30" fails the length check, "24:00" fails the hour bound and "12:60"
// fails the minute bound. Signs or spaces fail the digit checks.
bool validHHMM(std::string_view t) {
    if (t.size() != 5 || t[2] != ':') return false;
    if (!digit(t[0]) || !digit(t[1]) || !digit(t[3]) || !digit(t[4])) return false;
    const int hour = (t[0] - '0') * 10 + (t[1] - '0');
    const int minute = (t[3] - '0') * 10 + (t[4] - '0');
    return hour <= 23 && minute <= 59;
}

Result<Body> buildBody(const Flags& f) {
    // --from short-circuits every other check: the file body is returned without looking at name,
    // type or any range.
    if (!f.fromFile.empty()) return ReadFromFile(f.fromFile);
    if (blank(f.name)) return fail("--name is required (or use --from FILE)");
    if (blank(f.cType)) return fail("--type is required (or use --from FILE)");
    if (!ValidType(f.cType))
        return fail("invalid --type {}; expected one of: promotion, transactional, operator",
                    cli::quote(f.cType));
    // The checks run in a fixed order and the first failure is returned; for example,
    // --max-attempts 0 is reported even when --calls-per-second is also out of range.
    if (f.maxAttempts < 1 || f.maxAttempts > 10)
        return fail("--max-attempts must be 1-10, got {}", f.maxAttempts);
    if (f.callsPerSecond < 1 || f.callsPerSecond > 100)
        return fail("--calls-per-second must be 1-100, got {}", f.callsPerSecond);
    if (!validHHMM(f.startTime))
        return fail("--start-time must be HH:MM (24h), got {}", cli::quote(f.startTime));
    if (!validHHMM(f.endTime))
        return fail("--end-time must be HH:MM (24h), got {}", cli::quote(f.endTime));
    // Weekdays are parsed last, so a bad day list is reported only after all other flags pass.
    auto days = QUON_TRY(ParseWeekdays(f.weekdays, WeekdayHint::list_valid));

    nlohmann::json body = nlohmann::json::object();
    body["name"] = f.name;
    body["type"] = f.cType;
    body["max_attempts"] = f.maxAttempts;
    body["calls_per_second"] = f.callsPerSecond;
    // The working-hours object always gets all four keys, and the flag defaults fill any the user
    // did not set.
    body["working_hours"] = {{"start_time", f.startTime},
                             {"end_time", f.endTime},
                             {"days", days},
                             {"timezone", f.timezone}};
    // success_criteria is fixed here; any other value for it needs a --from file.
    body["success_criteria"] = {{"min_duration", 0}, {"require_dtmf", false}};
    // Optional keys are sent only when set: a database id of 0 or an empty string leaves the key
    // out rather than sending it.
    if (f.databaseID != 0) body["database_id"] = f.databaseID;
    if (!f.scriptID.empty()) body["ai_script_id"] = f.scriptID;
    if (!f.agentID.empty()) body["ai_agent_id"] = f.agentID;
    if (!f.description.empty()) body["description"] = f.description;
    return BodyOf(std::move(body));
}

} // namespace create

std::unique_ptr<cli::Command> NewCmdCreate(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("create", "Create a new campaign");
    cmd->long_desc =
        "Create a campaign.\n"
        "\n"
        "The required CreateCampaignRequest fields are surfaced as flags:\n"
        "  --name, --type, --max-attempts, --calls-per-second\n"
        "  --start-time, --end-time, --timezone, --weekdays  (build WorkingHours)\n"
        "\n"
        "Type values are validated client-side: promotion | transactional | operator.\n"
        "Frontend labels (cyclic, ai_webhook, ai_call_flow) all map to one of\n"
        "these — pass the underlying type and the relevant --agent / --script ID.\n"
        "\n"
        "For the long tail of fields (retry rules, SMS settings, status groups,\n"
        "DIDs, hangup delay, …) use --from FILE to send a complete JSON body.\n"
        "That overrides every other flag.";
    cmd->args = cli::ArgRule::none();
    auto opts = std::make_shared<create::CreateOptions>();
    opts->io = f.IOStreams;
    opts->client = pkg::cmdutil::ClientFrom(f);
    opts->debug = &f.Debug;
    auto& v = opts->flags;
    auto& fl = cmd->flags();
    fl.string("name", 0, "", "campaign name (required unless --from is given)", &v.name);
    fl.string("type", 0, "",
              "campaign type: promotion|transactional|operator (required unless --from)", &v.cType);
    // These defaults repeat the member defaults in Flags, so keep both in step; buildBody
    // validates whichever value ends up in the member.
    fl.integer("max-attempts", 0, std::int64_t{3}, "maximum dial attempts per contact (1-10)",
               &v.maxAttempts);
    fl.integer("calls-per-second", 0, std::int64_t{1}, "dispatch rate (1-100)", &v.callsPerSecond);
    fl.string("start-time", 0, "09:00", "working-hours start (HH:MM, 24h)", &v.startTime);
    fl.string("end-time", 0, "18:00", "working-hours end (HH:MM, 24h)", &v.endTime);
    fl.string("timezone", 0, "Asia/Kolkata", "working-hours timezone (IANA, e.g. Europe/Moscow)",
              &v.timezone);
    fl.string("weekdays", 0, "mon,tue,wed,thu,fri",
              "comma-separated weekdays (mon,tue,wed,thu,fri,sat,sun)", &v.weekdays);
    fl.integer("database", 0, std::int64_t{0},
               "contact database ID (required for promotion/operator on the backend)",
               &v.databaseID);
    fl.string("script", 0, "", "AI script ID (sets ai_script_id)", &v.scriptID);
    fl.string("agent", 0, "", "AI agent ID (sets ai_agent_id, e.g. ElevenLabs agent_id)",
              &v.agentID);
    fl.string("description", 0, "", "free-form description (sent as `description`)",
              &v.description);
    fl.string("from", 0, "", "read full JSON body from FILE; overrides every other flag",
              &v.fromFile);
    pkg::cmdutil::JSONFlag(*cmd, &v.jsonOut);
    pkg::cmdutil::YesFlag(*cmd, &v.yes, "skip the preview / confirmation prompt");
    fl.boolean("paused", 0, false, "create the campaign in 'paused' status (not auto-active)",
               &v.paused);
    fl.boolean("verbose", 'v', false, "print the resolved request body before sending", &v.verbose);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args&) -> Status {
        return create::createRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::campaigns
