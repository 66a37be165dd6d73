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
// or list as compact JSON with its members in the order received
// ({"city":"Pune"}), which an import reads back.
Status AppendCellText(std::string& out, const nlohmann::ordered_json& value);

using WriteFn = std::function<Status(std::string_view bytes)>;

// Writes the contacts of an export answer ({"success":..., "error":...,
// "data":[{...}, ...]}, given as its JSON text) as CSV through `write`, in
// pieces, and returns how many there were. The answer is read twice as it
// is, once for the columns and once for the rows, so no decoded copy of a
// large answer is kept. An answer whose `success` is not true fails with
// "export failed" and the backend's error, before anything is written.
//
// At most kMaxExtraColumns columns follow the fixed ones: an answer whose
// contacts name more members fails before anything is written, since each
// name costs a cell in every row.
//
// With `Cells::spreadsheet_safe`, a cell that starts with "=", "+", "-",
// "@", a tab or a CR gets a "'" in front, so that a spreadsheet shows it as
// text instead of running it as a formula.
enum class Cells { exact, spreadsheet_safe };
inline constexpr std::size_t kMaxExtraColumns = 1000;
Result<std::size_t> WriteExportCSV(std::string_view answer, const WriteFn& write,
                                   Cells cells = Cells::exact);

} // namespace quon::cmd::contacts
