#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "sandbox/infra/clock.hpp"

namespace quon::sandbox {

struct Contact {
    std::int64_t id = 0;
    std::int64_t database_id = 0;
    std::string phone;
    std::string name;
    // Read from the phone when first asked for (see checked()): checking a
    // number is slow, and a bulk upload should not wait for it.
    mutable bool phone_checked = false;
    mutable bool is_valid = false;
    mutable std::string country_code;
    mutable std::string timezone;
    std::string operator_name;
    nlohmann::ordered_json attributes = nlohmann::ordered_json::object();
    TimePoint created_at;
    TimePoint updated_at;
    std::optional<TimePoint> last_call_at;
    std::string last_status;
    bool deleted = false;
};

struct ContactDatabase {
    std::int64_t id = 0;
    std::string name;
    std::string description;
    std::vector<std::string> tags;
    TimePoint created_at;
    TimePoint updated_at;
    std::vector<std::int64_t> contact_ids; // in upload order, deleted ones removed
};

// The contact databases and their contacts. Contacts are numbered from 1 in
// the order they arrive and stored by number, so a million of them stay a
// plain array.
class ContactBook {
  public:
    bool loaded = false;

    // Reads the seeded `databases` collection: each database with its
    // `contacts`. Times must already be resolved.
    Status load(const nlohmann::ordered_json& databases, TimePoint now);
    // Adds a database of `count` made-up contacts (for benchmarks).
    void generate(std::int64_t database_id, std::size_t count, TimePoint now);

    std::map<std::int64_t, ContactDatabase>& databases() { return databases_; }
    ContactDatabase* database(std::int64_t id);
    Contact* contact(std::int64_t id);
    const Contact* contact(std::int64_t id) const;

    // Stores a contact from what a client sent: `phone` (a string), `name`,
    // `attributes`, and any other member as an attribute. Fails when the
    // object has no string phone.
    Result<Contact*> add(ContactDatabase& db, const nlohmann::json& fields, TimePoint now);
    // Changes phone, name and attributes from the fields given.
    Status update(Contact& c, const nlohmann::json& fields, TimePoint now);
    void remove(Contact& c);

  private:
    std::map<std::int64_t, ContactDatabase> databases_;
    std::vector<Contact> contacts_; // contacts_[id - 1]
};

// The contact with validity, country and time zone read from its phone.
const Contact& checked(const Contact& c);

// The JSON forms the API answers with.
nlohmann::ordered_json database_item(const ContactDatabase& db, const ContactBook& book);
nlohmann::ordered_json database_detail(const ContactDatabase& db, const ContactBook& book);
nlohmann::ordered_json contact_item(const Contact& c);
nlohmann::ordered_json contact_detail(const Contact& c);
// A contact in an export: the detail plus its last call, if any.
void append_export_contact(std::string& out, const Contact& c);

} // namespace quon::sandbox
