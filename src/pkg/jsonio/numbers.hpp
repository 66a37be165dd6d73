#pragma once

#include <string>

namespace quon::pkg::jsonio {

// A finite double as a JSON number: the shortest digits that read back,
// plain between 1e-6 and 1e21, exponent form outside ("1e+21", "1e-7"),
// "-0" for negative zero. The caller rejects NaN and infinities.
void append_json_float(std::string& out, double x);

// A double as a %v text: the shortest digits that read back, in exponent
// form exactly when the decimal exponent is below -4 or at least 6, with a
// sign and at least two exponent digits (1e+06, 1.5e-05, 123456.5). NaN
// and infinities print as NaN, +Inf and -Inf.
void append_text_float(std::string& out, double x);

} // namespace quon::pkg::jsonio
