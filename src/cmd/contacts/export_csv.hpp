#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.hpp"

// Turning the export answer into CSV for `contacts export`.
namespace quon::cmd::contacts {

// The columns every export starts with, whether or not any contact has them;
// the other member names found in the contacts follow in ascending byte order.
inline constexpr std::array<std::string_view, 12> kFixedColumns = {
    "id",       "database_id", "phone",    "name",       "is_valid",   "country_code",
    "operator", "timezone",    "valor_id", "profile_id", "created_at", "updated_at"};

// The text of a member in its cell: empty for null, a string as it is,
// true/false, a number in plain decimal (never in exponent form), an object
// or list in the default text form ("map[city:Pune]", "[a b]").
void AppendCellText(std::string& out, const nlohmann::json& value);

using WriteFn = std::function<Status(std::string_view bytes)>;

// Writes the contacts of an export answer ({"success":..., "error":...,
// "data":[{...}, ...]}, given as its JSON text) as CSV through `write`, in
// pieces, and returns how many there were. The answer is read twice as it
// is, once for the columns and once for the rows, so no decoded copy of a
// large answer is kept. An answer whose `success` is not true fails with
// "export failed" and the backend's error, before anything is written.
Result<std::size_t> WriteExportCSV(std::string_view answer, const WriteFn& write);

} // namespace quon::cmd::contacts
