/*
 * Builds the sandbox State from a seed file. load_seed reads the file and parses it without
 * exceptions, and parse_seed pulls the user and sessions into typed structs, erases them from the
 * JSON, then rewrites every relative time left in the document to RFC 3339 before keeping it as
 * state.data. Errors are wrapped with the seed path, and JSON type errors thrown during parsing
 * are caught and reported the same way.
 */
#include "sandbox/data/store.hpp"

#include <fstream>
#include <sstream>

namespace quon::sandbox {

namespace {

using nlohmann::ordered_json;

bool is_relative_time(const std::string& s) {
    // "now", "now-..." and "now+..." qualify; a text like "nowhere" does not.
    return s == "now" || s.starts_with("now-") || s.starts_with("now+");
}

// Rewrites every relative time text inside `value` to RFC 3339.
Status resolve_times(ordered_json& value, TimePoint now) {
    if (value.is_string() && is_relative_time(value.get_ref<const std::string&>())) {
        auto t = QUON_TRY(resolve_relative_time(value.get_ref<const std::string&>(), now));
        value = rfc3339(t);
    } else if (value.is_structured()) {
        // Walks objects and arrays recursively; the first bad time stops the walk and is returned.
        for (auto& child : value)
            QUON_TRY(resolve_times(child, now));
    }
    return {};
}

Result<std::optional<TimePoint>> optional_time(const ordered_json& s, const char* key,
                                               TimePoint now) {
    auto it = s.find(key);
    // A missing or null member is an absent time, not an error.
    if (it == s.end() || it->is_null()) return std::optional<TimePoint>{};
    if (!it->is_string()) return fail("{} must be a text or null", key);
    auto t = QUON_TRY(resolve_relative_time(it->get_ref<const std::string&>(), now));
    return std::optional<TimePoint>{t};
}

Result<Session> parse_session(const ordered_json& s, TimePoint now) {
    Session out;
    out.id = s.value("id", "");
    if (out.id.empty()) return fail("session without id");
    out.scopes = s.value("scopes", std::vector<std::string>{});
    out.cli_version = s.value("cli_version", "");
    out.user_agent = s.value("user_agent", "");
    out.ip_address = s.value("ip_address", "");
    auto created = QUON_TRY(optional_time(s, "created_at", now));
    // A session without created_at is treated as created now.
    out.created_at = created.value_or(now);
    out.last_used_at = QUON_TRY(optional_time(s, "last_used_at", now));
    out.expires_at = QUON_TRY(optional_time(s, "expires_at", now));
    out.revoked_at = QUON_TRY(optional_time(s, "revoked_at", now));
    return out;
}

Result<State> parse_seed(ordered_json seed, TimePoint now) {
    if (!seed.is_object()) return fail("top level must be an object");
    State state;
    auto user = seed.value("user", ordered_json::object());
    // Missing user members default to id 1, org 1 and role "admin".
    state.user =
        User{user.value("id", std::int64_t{1}), user.value("email", ""), user.value("username", ""),
             user.value("org_id", std::int64_t{1}), user.value("role", "admin")};
    for (const auto& s : seed.value("sessions", ordered_json::array())) {
        auto session = QUON_TRY(wrap_error(parse_session(s, now), "sessions"));
        // emplace keeps the first session when two share an id.
        state.sessions.emplace(session.id, std::move(session));
    }
    // Removed before the walk because they were already parsed into typed fields with their own
    // time handling.
    seed.erase("user");
    seed.erase("sessions");
    QUON_TRY(resolve_times(seed, now));
    state.data = std::move(seed);
    return state;
}

} // namespace

Result<State> load_seed(const std::string& path, TimePoint now) {
    std::ifstream in(path);
    if (!in) return fail("read seed {}: cannot open", path);
    std::stringstream text;
    text << in.rdbuf();
    auto seed = ordered_json::parse(text.str(), nullptr, false);
    if (seed.is_discarded()) return fail("read seed {}: not valid JSON", path);
    // value() throws when a member has the wrong type, for example a text where an integer id is
    // expected; the catch turns that into an error naming the seed path.
    try {
        return wrap_error(parse_seed(std::move(seed), now), fmt::format("read seed {}", path));
    } catch (const nlohmann::json::exception& e) {
        return fail("read seed {}: {}", path, e.what());
    }
}

} // namespace quon::sandbox
