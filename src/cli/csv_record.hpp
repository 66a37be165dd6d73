#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace quon::cli {

// Splits one comma-separated record: a field that starts with '"' is quoted
// (a doubled quote inside stands for one), so `a,"b,c"` gives a and b,c.
// An empty text gives no fields. Line breaks are kept inside fields.
Result<std::vector<std::string>> split_csv_record(std::string_view text);

// The inverse, quoting only the fields that need it.
std::string join_csv_record(const std::vector<std::string>& fields);

} // namespace quon::cli
