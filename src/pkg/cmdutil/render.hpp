#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.hpp"

namespace quon::pkg::cmdutil {

// A readable listing of labels and values of any decoded value, for
// endpoints without a table of their own: object keys sorted, labels
// padded to 32 characters, lists of objects numbered "[i]", other values in
// their default text form.
void appendAny(std::string& out, const nlohmann::json& v, std::string_view indent);
Status renderAny(std::ostream& out, const nlohmann::json& v, std::string_view indent = {});

} // namespace quon::pkg::cmdutil
