/*
 * Declares the records that the contacts commands decode API answers into. Each type lists its
 * JSON members, by name and in order, in a static members() tuple of field entries. listResp and
 * detailResp are templates that wrap a page or a single object together with success and error
 * members. searchResp is the search page, with a total but no limit or offset.
 */
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "pkg/record/record.hpp"

// The answers of the contacts endpoints as the commands read them. `--json`
// prints these records again: every member in this order, lists that were
// missing as null, and nothing the answer had beyond them. Times stay the
// texts the API sent (ParseTime reads them for people).
namespace quon::cmd::contacts {

using pkg::record::field;
using pkg::record::Omit;

// A database as it appears in a list page, with fewer members than dbDetail.
struct dbItem {
    std::int64_t id = 0;
    std::string name;
    std::string description;
    std::int64_t total_count = 0;
    std::string updated_at;
    static constexpr auto members() {
        return std::tuple{field("id", &dbItem::id), field("name", &dbItem::name),
                          field("description", &dbItem::description),
                          field("total_count", &dbItem::total_count),
                          field("updated_at", &dbItem::updated_at)};
    }
};

// A page of a list: databases or the contacts of one database.
template <class Item> struct listResp {
    // std::optional lets a null or absent list be told apart from an empty one. listRun treats
    // both as an empty list.
    std::optional<std::vector<Item>> data;
    bool success = false;
    // Apart from printing the answer for --json, listRun reads only data from this record.
    std::int64_t total = 0;
    std::int64_t limit = 0;
    std::int64_t offset = 0;
    std::string error;
    static constexpr auto members() {
        return std::tuple{field("data", &listResp::data),     field("success", &listResp::success),
                          field("total", &listResp::total),   field("limit", &listResp::limit),
                          field("offset", &listResp::offset), field("error", &listResp::error)};
    }
};

// The full record of one database, adding tags, valid_count, invalid_count and created_at to what
// dbItem has.
struct dbDetail {
    std::int64_t id = 0;
    std::string name;
    std::string description;
    // tags is the only list member here, and the only one that can come back null.
    std::optional<std::vector<std::string>> tags;
    std::int64_t total_count = 0;
    std::int64_t valid_count = 0;
    std::int64_t invalid_count = 0;
    std::string created_at;
    std::string updated_at;
    static constexpr auto members() {
        return std::tuple{field("id", &dbDetail::id),
                          field("name", &dbDetail::name),
                          field("description", &dbDetail::description),
                          field("tags", &dbDetail::tags),
                          field("total_count", &dbDetail::total_count),
                          field("valid_count", &dbDetail::valid_count),
                          field("invalid_count", &dbDetail::invalid_count),
                          field("created_at", &dbDetail::created_at),
                          field("updated_at", &dbDetail::updated_at)};
    }
};

// An answer that holds one object, or null.
template <class Data> struct detailResp {
    // Stays empty when the answer's data is null or missing.
    std::optional<Data> data;
    bool success = false;
    std::string error;
    static constexpr auto members() {
        return std::tuple{field("data", &detailResp::data), field("success", &detailResp::success),
                          field("error", &detailResp::error)};
    }
};

// A contact in a database listing. Ids are numbers or texts, as the API has them.
struct contactItem {
    // Kept as a raw JSON value, and listRun turns it into text with FormatID.
    nlohmann::json id;
    std::string phone;
    std::string name;
    bool is_valid = false;
    std::string updated_at;
    std::string last_call_at;
    std::string last_status;
    static constexpr auto members() {
        // last_call_at and last_status are the only members of this record marked Omit::empty.
        // listRun shows them as "never" and "-" when they are empty.
        return std::tuple{field("id", &contactItem::id),
                          field("phone", &contactItem::phone),
                          field("name", &contactItem::name),
                          field("is_valid", &contactItem::is_valid),
                          field("updated_at", &contactItem::updated_at),
                          field("last_call_at", &contactItem::last_call_at, Omit::empty),
                          field("last_status", &contactItem::last_status, Omit::empty)};
    }
};

// A search hit: a listed contact without its validity.
struct searchItem {
    nlohmann::json id;
    std::string phone;
    std::string name;
    std::string updated_at;
    std::string last_call_at;
    std::string last_status;
    // The same members in the same order as contactItem, without is_valid.
    static constexpr auto members() {
        return std::tuple{field("id", &searchItem::id),
                          field("phone", &searchItem::phone),
                          field("name", &searchItem::name),
                          field("updated_at", &searchItem::updated_at),
                          field("last_call_at", &searchItem::last_call_at, Omit::empty),
                          field("last_status", &searchItem::last_status, Omit::empty)};
    }
};

struct searchResp {
    // Unlike listResp, this record has a total but no limit or offset.
    std::optional<std::vector<searchItem>> data;
    bool success = false;
    std::int64_t total = 0;
    std::string error;
    static constexpr auto members() {
        return std::tuple{field("data", &searchResp::data), field("success", &searchResp::success),
                          field("total", &searchResp::total), field("error", &searchResp::error)};
    }
};

struct contactDetail {
    nlohmann::json id;
    // database_id, like id, stays a raw JSON value.
    nlohmann::json database_id;
    std::string phone;
    std::string name;
    std::string timezone;
    std::string country_code;
    // The trailing underscore is needed because operator is a C++ keyword. The JSON member is
    // still "operator".
    std::string operator_;
    bool is_valid = false;
    // Each attribute value stays raw JSON. std::map keeps the attributes sorted by name.
    std::optional<std::map<std::string, nlohmann::json>> attributes;
    std::string created_at;
    std::string updated_at;
    static constexpr auto members() {
        return std::tuple{field("id", &contactDetail::id),
                          field("database_id", &contactDetail::database_id),
                          field("phone", &contactDetail::phone),
                          field("name", &contactDetail::name),
                          field("timezone", &contactDetail::timezone),
                          field("country_code", &contactDetail::country_code),
                          field("operator", &contactDetail::operator_),
                          field("is_valid", &contactDetail::is_valid),
                          field("attributes", &contactDetail::attributes),
                          field("created_at", &contactDetail::created_at),
                          field("updated_at", &contactDetail::updated_at)};
    }
};

// The one member of a database that an export reads: its name, for the file.
struct dbName {
    std::string name;
    static constexpr auto members() { return std::tuple{field("name", &dbName::name)}; }
};

} // namespace quon::cmd::contacts
