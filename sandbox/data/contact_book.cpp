/*
 * Keeps contact databases and their contacts in memory for the contact endpoints. Contacts sit in
 * one vector indexed by id minus one, and each database lists the ids it owns. load fills both
 * from the seed through add, generate builds large made-up databases directly, and update edits
 * phone, name and attributes from client JSON. Phone validity, country and time zone are filled
 * lazily by checked(), which the JSON builders call before reading them; changing a phone resets
 * the check so the next read recomputes it.
 */
#include "sandbox/data/contact_book.hpp"

#include <array>

#include <fmt/format.h>

#include "pkg/phone/phone.hpp"

namespace quon::sandbox {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// A time zone for the regions the seed and the generator use.
std::string timezone_of(const std::string& region) {
    // Regions not listed here get an empty time zone.
    static const std::map<std::string, std::string> zones = {
        {"IN", "Asia/Kolkata"},    {"US", "America/New_York"}, {"GB", "Europe/London"},
        {"DE", "Europe/Berlin"},   {"FR", "Europe/Paris"},     {"BR", "America/Sao_Paulo"},
        {"AU", "Australia/Sydney"}};
    auto it = zones.find(region);
    return it == zones.end() ? "" : it->second;
}

// Clearing phone_checked makes the next checked() re-derive validity, country and time zone from
// the new number.
void set_phone(Contact& c, std::string phone) {
    c.phone = std::move(phone);
    c.phone_checked = false;
}

// A member that is missing or not a text gives nullopt without calling the parser.
std::optional<TimePoint> time_member(const ordered_json& o, const char* key) {
    auto it = o.find(key);
    if (it == o.end() || !it->is_string()) return std::nullopt;
    return parse_rfc3339(it->get<std::string>());
}

ordered_json optional_time(const std::optional<TimePoint>& t) {
    // An absent time is emitted as JSON null.
    return t ? ordered_json(rfc3339(*t)) : ordered_json();
}

} // namespace

// Fills the mutable derived fields on first call only; later calls return at once until set_phone
// resets the flag.
const Contact& checked(const Contact& c) {
    if (!c.phone_checked) {
        c.is_valid = pkg::phone::IsValidInternational(c.phone);
        // The region comes first because the time zone is looked up from it; an unknown region
        // yields an empty time zone.
        c.country_code = pkg::phone::RegionOf(c.phone);
        c.timezone = timezone_of(c.country_code);
        c.phone_checked = true;
    }
    return c;
}

ContactDatabase* ContactBook::database(std::int64_t id) {
    auto it = databases_.find(id);
    return it == databases_.end() ? nullptr : &it->second;
}

Contact* ContactBook::contact(std::int64_t id) {
    // Shares the const lookup and casts the constness back off, which is sound because this
    // overload is only reached through a non-const book.
    return const_cast<Contact*>(std::as_const(*this).contact(id));
}

const Contact* ContactBook::contact(std::int64_t id) const {
    // Ids start at 1, so id 3 reads contacts_[2]; zero, negative or too-large ids give nullptr.
    if (id < 1 || static_cast<std::size_t>(id) > contacts_.size()) return nullptr;
    const Contact& c = contacts_[static_cast<std::size_t>(id - 1)];
    // Deleted contacts keep their slot so later ids stay stable, but they read as absent.
    return c.deleted ? nullptr : &c;
}

Result<Contact*> ContactBook::add(ContactDatabase& db, const json& fields, TimePoint now) {
    auto phone = fields.find("phone");
    if (!fields.is_object() || phone == fields.end() || !phone->is_string())
        return fail("each contact needs a phone text");
    // The new id is the vector size after the append, so the first contact gets id 1; the append
    // may move the vector, so Contact pointers and references taken earlier can be invalidated.
    Contact& c = contacts_.emplace_back();
    c.id = static_cast<std::int64_t>(contacts_.size());
    c.database_id = db.id;
    c.created_at = now;
    // On failure the error is returned before the id is listed in the database.
    QUON_TRY(update(c, fields, now));
    db.contact_ids.push_back(c.id);
    db.updated_at = now;
    return &c;
}

// nlohmann::json keeps object keys sorted, so "attributes" is applied before "name" and "phone",
// and other keys in alphabetical order. An error returns at once, leaving fields already applied
// in place and updated_at unchanged.
Status ContactBook::update(Contact& c, const json& fields, TimePoint now) {
    if (!fields.is_object()) return fail("contact fields must be an object");
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const auto& key = it.key();
        const auto& value = it.value();
        if (key == "phone") {
            if (!value.is_string()) return fail("phone must be a text");
            set_phone(c, value.get<std::string>());
        } else if (key == "name") {
            if (!value.is_string()) return fail("name must be a text");
            c.name = value.get<std::string>();
        } else if (key == "attributes" && value.is_object()) {
            for (auto a = value.begin(); a != value.end(); ++a)
                c.attributes[a.key()] = a.value();
        } else {
            c.attributes[key] = value;
        }
    }
    c.updated_at = now;
    return {};
}

// A soft delete: the slot stays in contacts_, and the id is removed from its database's list when
// that database still exists.
void ContactBook::remove(Contact& c) {
    c.deleted = true;
    if (auto* db = database(c.database_id)) std::erase(db->contact_ids, c.id);
}

Status ContactBook::load(const ordered_json& databases, TimePoint now) {
    for (const auto& d : databases) {
        ContactDatabase db;
        // A database without an id is stored under 0.
        db.id = d.value("id", std::int64_t{0});
        db.name = d.value("name", "");
        db.description = d.value("description", "");
        db.tags = d.value("tags", std::vector<std::string>{});
        db.created_at = time_member(d, "created_at").value_or(now);
        db.updated_at = time_member(d, "updated_at").value_or(now);
        // A later seeded database with the same id replaces the earlier map entry.
        auto& stored = databases_[db.id] = std::move(db);
        for (const auto& seeded : d.value("contacts", ordered_json::array())) {
            json fields = json::object();
            for (const char* key : {"phone", "name", "attributes"})
                if (seeded.contains(key)) fields[key] = json::parse(seeded[key].dump());
            // add() stamps both times with now; the seed's own times and call details are written
            // over them afterwards.
            Contact* c = QUON_TRY(add(stored, fields, now));
            c->created_at = time_member(seeded, "created_at").value_or(now);
            c->updated_at = time_member(seeded, "updated_at").value_or(now);
            c->last_call_at = time_member(seeded, "last_call_at");
            c->last_status = seeded.value("last_status", "");
            c->operator_name = seeded.value("operator", "");
        }
        // Each add() set the database's updated_at to now, so the seeded value is restored after
        // the contacts.
        stored.updated_at = time_member(d, "updated_at").value_or(now);
    }
    return {};
}

void ContactBook::generate(std::int64_t database_id, std::size_t count, TimePoint now) {
    // Reuses an existing database with this id: its details are overwritten, and its contact_ids
    // stay, with the new ids appended.
    auto& db = databases_[database_id];
    db.id = database_id;
    db.name = "Generated contacts";
    db.description = fmt::format("{} made-up contacts for benchmarks", count);
    db.tags = {"generated"};
    db.created_at = db.updated_at = now;
    static constexpr std::array<std::string_view, 4> cities = {"Pune", "Leeds", "Austin", "Lyon"};
    static constexpr std::array<std::string_view, 3> plans = {"basic", "gold", "platinum"};
    // Reserving up front avoids repeated reallocation over a million appends.
    contacts_.reserve(contacts_.size() + count);
    db.contact_ids.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        Contact& c = contacts_.emplace_back();
        c.id = static_cast<std::int64_t>(contacts_.size());
        c.database_id = database_id;
        // Valid mobile numbers of India, the first million of them distinct.
        c.phone = fmt::format("+9198{:08d}", i % 100'000'000);
        // Marked as checked so checked() never runs the slow phone validation on generated
        // contacts.
        c.phone_checked = true;
        c.is_valid = true;
        c.country_code = "IN";
        c.timezone = "Asia/Kolkata";
        c.name = fmt::format("Contact {}", i + 1);
        // Cycles through the lists, so i = 5 gives city "Leeds", plan "platinum" and score 5.
        c.attributes = {{"city", cities[i % cities.size()]},
                        {"plan", plans[i % plans.size()]},
                        {"score", static_cast<std::int64_t>(i % 1000)}};
        c.created_at = c.updated_at = now;
        db.contact_ids.push_back(c.id);
    }
}

ordered_json database_item(const ContactDatabase& db, const ContactBook&) {
    return {{"id", db.id},
            {"name", db.name},
            {"description", db.description},
            {"total_count", db.contact_ids.size()},
            {"updated_at", rfc3339(db.updated_at)}};
}

ordered_json database_detail(const ContactDatabase& db, const ContactBook& book) {
    std::int64_t valid = 0;
    for (auto id : db.contact_ids)
        if (const Contact* c = book.contact(id); c && checked(*c).is_valid) ++valid;
    const auto total = static_cast<std::int64_t>(db.contact_ids.size());
    return {{"id", db.id},
            {"name", db.name},
            {"description", db.description},
            {"tags", db.tags},
            {"total_count", total},
            {"valid_count", valid},
            {"invalid_count", total - valid},
            {"created_at", rfc3339(db.created_at)},
            {"updated_at", rfc3339(db.updated_at)}};
}

ordered_json contact_item(const Contact& c) {
    // checked() fills is_valid before it is read into the object.
    checked(c);
    return {{"id", c.id},
            {"phone", c.phone},
            {"name", c.name},
            {"is_valid", c.is_valid},
            {"updated_at", rfc3339(c.updated_at)},
            {"last_call_at", optional_time(c.last_call_at)},
            {"last_status", c.last_status}};
}

ordered_json contact_detail(const Contact& c) {
    checked(c);
    return {{"id", c.id},
            {"database_id", c.database_id},
            {"phone", c.phone},
            {"name", c.name},
            {"timezone", c.timezone},
            {"country_code", c.country_code},
            {"operator", c.operator_name},
            {"is_valid", c.is_valid},
            {"attributes", c.attributes},
            {"created_at", rfc3339(c.created_at)},
            {"updated_at", rfc3339(c.updated_at)}};
}

// Appends one JSON object with no separator, so the caller places any commas or newlines;
// last_status is only added alongside a last call.
void append_export_contact(std::string& out, const Contact& c) {
    auto o = contact_detail(c);
    if (c.last_call_at) {
        o["last_call_at"] = rfc3339(*c.last_call_at);
        o["last_status"] = c.last_status;
    }
    out += o.dump();
}

} // namespace quon::sandbox
