/*
 * Implements `campaigns update <id>`, a PUT that asks for confirmation before writing. The run
 * records which flags were given, and buildBody turns those flags, or a --from file, into a JSON
 * body; an empty body stops the run before any network use. fetchCurrent then reads the campaign,
 * and buildDiff and formatVal compare the body with it as text. printDiff shows the changed keys
 * on the error stream. After confirmation, the body text is sent to the campaign path, and the
 * answer is printed either as JSON or as a check-marked line.
 */
#include "cmd/campaigns/update.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "cli/quote.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/cells.hpp"
#include "pkg/cmdutil/confirm.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/ids.hpp"
#include "pkg/cmdutil/printjson.hpp"
#include "pkg/cmdutil/request.hpp"
#include "pkg/jsonio/writer.hpp"
#include "pkg/text/terminal_safe.hpp"
#include "pkg/text/utf8.hpp"

namespace quon::cmd::campaigns {

namespace update {

namespace {

using pkg::cmdutil::kEmDash;

// Only `data` is read from the current campaign's answer.
struct CurrentResp {
    // Kept as a map of JSON values so that any key the body names can be looked up, whatever its
    // type.
    Object data;

    static constexpr auto members() {
        return std::tuple{pkg::record::field("data", &CurrentResp::data)};
    }
};

// One instance lives as long as the command. The flag bindings point into flags, and given is
// rebuilt on each run.
struct UpdateOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    pkg::cmdutil::ClientMaker client;
    std::int64_t id = 0;
    Flags flags;
    Given given;
};

// The shortest digits that read back, never in exponent form.
std::string plainFloat(double x) {
    // 400 bytes holds the longest fixed form of any double: about 309 integer digits for the
    // largest, or about 326 characters for the smallest subnormal. The fallback therefore covers
    // only a failed to_chars.
    char buf[400];
    // Fixed format with no precision gives the shortest digits that read back, e.g. 0.1 becomes
    // "0.1" and 1e-7 becomes "0.0000001".
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
    return ec == std::errc{} ? std::string(buf, end) : std::string("NaN");
}

// Pads to `width` characters, however many bytes they take.
std::string pad(std::string_view s, std::size_t width) {
    std::string out(s);
    // Counts characters, not bytes: "é" (two bytes) counts as one, so padding it to width 3 adds
    // two spaces. A string already at or past width is returned unchanged.
    const std::size_t n = pkg::text::rune_count(s);
    if (n < width) out.append(width - n, ' ');
    return out;
}

Status updateRun(const Context& ctx, const UpdateOptions& opts) {
    auto& io = *opts.io;
    const Flags& flags = opts.flags;

    // The body is built and validated before the client is made, so a bad flag fails without any
    // request.
    Body body = QUON_TRY(buildBody(flags, opts.given));
    // A --from file may hold a non-object or {}, and with no flags given the body is {}. In either
    // case nothing would be sent, so the run fails here.
    if (!body.value.is_object() || body.value.empty())
        return fail("no fields to update; provide at least one --flag (or use --from FILE)");

    auto client = QUON_TRY(opts.client());
    // The current campaign is read only to build the diff. The PUT below does not merge it into
    // the body.
    auto current = QUON_TRY(wrap_error(fetchCurrent(ctx, *client, opts.id),
                                       fmt::format("fetch campaign #{}", opts.id)));
    // The diff goes to the error stream and is skipped with --json, so in that case standard
    // output carries only the JSON answer.
    if (!flags.jsonOut) printDiff(*io.err_out, buildDiff(body.value, current));
    const auto prompt = fmt::format("Update campaign #{} with the changes above?", opts.id);
    // A declined confirmation returns success with nothing sent. flags.yes, set by the yes flag,
    // skips the prompt.
    if (!QUON_TRY(pkg::cmdutil::ConfirmOrAbortPrefixed(io, prompt, flags.yes))) return {};

    // The PUT carries body.text, the text kept alongside the parsed value, rather than a fresh
    // encoding of body.value.
    auto answer = QUON_TRY(wrap_error(
        pkg::cmdutil::Call<Object>(ctx, *client, "PUT", CampaignPath(opts.id), &body.text),
        "update campaign"));
    if (flags.jsonOut) return pkg::cmdutil::PrintJSON(io, answer);
    *io.out << fmt::format("{} Campaign #{} updated\n", pkg::cmdutil::CheckMark(io), opts.id);
    return {};
}

} // namespace

Result<Body> buildBody(const Flags& f, const Given& given) {
    // A --from file replaces every other flag: once fromFile is non-empty, no other flag is
    // checked or merged.
    if (!f.fromFile.empty()) return ReadFromFile(f.fromFile);
    // Presence, not value, decides. Passing --max-attempts 0 explicitly fails the range check,
    // while leaving it out omits the key.
    auto has = [&](std::string_view flag) { return given.contains(flag); };

    nlohmann::json body = nlohmann::json::object();
    if (has("name")) body["name"] = f.name;
    if (has("type")) {
        if (!ValidType(f.cType)) return fail("invalid --type {}", cli::quote(f.cType));
        body["type"] = f.cType;
    }
    if (has("max-attempts")) {
        // The bounds are inclusive: 1 and 10 pass, 0 and 11 fail. The same holds for 1 and 100
        // below.
        if (f.maxAttempts < 1 || f.maxAttempts > 10)
            return fail("--max-attempts must be 1-10, got {}", f.maxAttempts);
        body["max_attempts"] = f.maxAttempts;
    }
    if (has("calls-per-second")) {
        if (f.callsPerSecond < 1 || f.callsPerSecond > 100)
            return fail("--calls-per-second must be 1-100, got {}", f.callsPerSecond);
        body["calls_per_second"] = f.callsPerSecond;
    }
    // For example, --start-time 09:00 alone sends {"working_hours":{"start_time":"09:00"}}. An
    // explicitly empty value leaves its member out of working_hours.
    if (has("start-time") || has("end-time") || has("timezone") || has("weekdays")) {
        // Only the members with a value; the server keeps the others.
        nlohmann::json hours = nlohmann::json::object();
        if (!f.startTime.empty()) hours["start_time"] = f.startTime;
        if (!f.endTime.empty()) hours["end_time"] = f.endTime;
        if (!f.timezone.empty()) hours["timezone"] = f.timezone;
        if (!f.weekdays.empty())
            hours["days"] = QUON_TRY(ParseWeekdays(f.weekdays, WeekdayHint::plain));
        body["working_hours"] = std::move(hours);
    }
    // Flag names differ from the JSON keys here: --database becomes database_id, --script becomes
    // ai_script_id and --agent becomes ai_agent_id.
    if (has("database")) body["database_id"] = f.databaseID;
    if (has("script")) body["ai_script_id"] = f.scriptID;
    if (has("agent")) body["ai_agent_id"] = f.agentID;
    if (has("description")) body["description"] = f.description;
    return BodyOf(std::move(body));
}

Result<Object> fetchCurrent(const Context& ctx, pkg::apiclient::Client& client, std::int64_t id) {
    // A failure in the request or in decoding is returned as is. updateRun wraps it with the
    // campaign id.
    auto resp = QUON_TRY(pkg::cmdutil::Get<CurrentResp>(ctx, client, CampaignPath(id)));
    return std::move(resp.data);
}

// Values are compared as these strings, so null and "" both become the dash, and a change from one
// to the other makes no diff row.
std::string formatVal(const nlohmann::json& v) {
    switch (v.type()) {
    case nlohmann::json::value_t::null:
        return std::string(kEmDash);
    case nlohmann::json::value_t::string: {
        const auto& s = v.get_ref<const std::string&>();
        return s.empty() ? std::string(kEmDash) : s;
    }
    case nlohmann::json::value_t::boolean:
        return v.get<bool>() ? "true" : "false";
    case nlohmann::json::value_t::number_integer:
        return std::to_string(v.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned:
        return std::to_string(v.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float: {
        const double x = v.get<double>();
        // 2^63 is exact as a double. The upper test is strict because 2^63 itself overflows int64,
        // while -2^63 fits.
        constexpr double kInt64Bound = 9223372036854775808.0; // 2^63
        // Whole finite numbers print as integers, so 3.0 reads "3" and matches an integer 3 from
        // the server. A value like 2.5 goes to plainFloat instead.
        if (std::isfinite(x) && x >= -kInt64Bound && x < kInt64Bound && x == std::trunc(x))
            return std::to_string(static_cast<std::int64_t>(x));
        return plainFloat(x);
    }
    default: {
        // Objects, arrays and any other kind of value are shown as compact JSON. If encoding
        // fails, the dash is shown instead.
        auto text = pkg::jsonio::encode(v, pkg::jsonio::Layout::compact);
        return text ? *text : std::string(kEmDash);
    }
    }
}

std::vector<DiffRow> buildDiff(const nlohmann::json& body, const Object& current) {
    std::vector<DiffRow> rows;
    // Walks the body's keys in the sorted order nlohmann::json keeps for objects, so rows come out
    // in key order.
    for (auto it = body.begin(); it != body.end(); ++it) {
        const auto found = current.find(it.key());
        DiffRow row{it.key(),
                    found == current.end() ? std::string(kEmDash) : formatVal(found->second),
                    formatVal(it.value())};
        // Only differing text makes a row. Body {"max_attempts":3} against a current value of 3
        // gives no row.
        if (row.cur != row.next) rows.push_back(std::move(row));
    }
    return rows;
}

void printDiff(std::ostream& out, const std::vector<DiffRow>& rows) {
    // An empty list means every key already matches, so the user sees why nothing changes before
    // being asked to confirm.
    if (rows.empty()) {
        out << "No effective changes.\n";
        return;
    }
    // Current values come from the server, proposed ones may come from a file.
    std::vector<DiffRow> shown;
    std::size_t field_width = 0;
    std::size_t cur_width = 0;
    for (const auto& r : rows) {
        using pkg::text::TerminalSafe;
        // Each value is sanitised before the widths are taken, so the widths are measured on the
        // text that is actually printed.
        shown.push_back({TerminalSafe(r.field), TerminalSafe(r.cur), TerminalSafe(r.next)});
        field_width = std::max(field_width, shown.back().field.size());
        cur_width = std::max(cur_width, shown.back().cur.size());
    }
    out << "Proposed changes:\n";
    // Each line reads like "  name  Old  →  New", with field names and current values padded to
    // the widest entry in their column.
    for (const auto& r : shown)
        out << "  " << pad(r.field, field_width) << "  " << pad(r.cur, cur_width) << "  →  "
            << r.next << '\n';
}

} // namespace update

std::unique_ptr<cli::Command> NewCmdUpdate(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>(
        "update <id>", "Update a campaign (only the flags you pass are changed)");
    cmd->long_desc = "Update one or more fields of an existing campaign. This is\n"
                     "PATCH-style: only flags you explicitly pass are sent to the server.\n"
                     "\n"
                     "Before sending, the CLI fetches the current campaign and shows a diff\n"
                     "table of \"current → proposed\" changes; you must confirm (or pass -y)\n"
                     "to proceed.\n"
                     "\n"
                     "Use --from FILE to send a complete JSON body verbatim (still PATCH-\n"
                     "shaped — only keys present in the file are touched).";
    cmd->args = cli::ArgRule::exact(1);
    // Shared so that the flag bindings, which hold pointers into opts->flags, and the run lambda
    // keep one live instance together with the command.
    auto opts = std::make_shared<update::UpdateOptions>();
    opts->io = f.IOStreams;
    opts->client = pkg::cmdutil::ClientFrom(f);
    auto& v = opts->flags;
    auto& fl = cmd->flags();
    fl.string("name", 0, "", "new campaign name", &v.name);
    fl.string("type", 0, "", "new campaign type: promotion|transactional|operator", &v.cType);
    // These integer flags default to 0, which is outside both allowed ranges, so only an explicit
    // value passes validation.
    fl.integer("max-attempts", 0, std::int64_t{0}, "maximum dial attempts (1-10)", &v.maxAttempts);
    fl.integer("calls-per-second", 0, std::int64_t{0}, "dispatch rate (1-100)", &v.callsPerSecond);
    fl.string("start-time", 0, "", "working-hours start (HH:MM)", &v.startTime);
    fl.string("end-time", 0, "", "working-hours end (HH:MM)", &v.endTime);
    fl.string("timezone", 0, "", "working-hours timezone (IANA)", &v.timezone);
    fl.string("weekdays", 0, "", "comma-separated weekdays", &v.weekdays);
    fl.integer("database", 0, std::int64_t{0}, "contact database ID", &v.databaseID);
    fl.string("script", 0, "", "AI script ID", &v.scriptID);
    fl.string("agent", 0, "", "AI agent ID", &v.agentID);
    fl.string("description", 0, "", "free-form description", &v.description);
    // --from is not in the given list below. buildBody tests it by whether it is empty instead.
    fl.string("from", 0, "", "read full PATCH JSON body from FILE", &v.fromFile);
    pkg::cmdutil::JSONFlag(*cmd, &v.jsonOut);
    pkg::cmdutil::YesFlag(*cmd, &v.yes, pkg::cmdutil::kSkipPrompt);
    cmd->run = [opts](const Context& ctx, cli::Command& self, const cli::Args& args) -> Status {
        // Unlike stats and view, update parses the id with kPositiveCampaignID.
        opts->id = QUON_TRY(pkg::cmdutil::ParseID(args[0], pkg::cmdutil::kPositiveCampaignID));
        // Cleared on each run so that names from an earlier run of the same command object do not
        // carry over.
        opts->given.clear();
        // These names must match the strings buildBody passes to has(). A flag missing from this
        // list is never sent.
        for (const char* name :
             {"name", "type", "max-attempts", "calls-per-second", "start-time", "end-time",
              "timezone", "weekdays", "database", "script", "agent", "description"})
            if (self.changed(name)) opts->given.insert(name);
        return update::updateRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::campaigns
