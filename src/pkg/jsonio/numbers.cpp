/*
 * Formats doubles two ways with std::to_chars, which gives the shortest digits that read back: as
 * JSON numbers and as %v text.
 */
#include "pkg/jsonio/numbers.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace quon::pkg::jsonio {

void append_json_float(std::string& out, double x) {
    char buf[64];
    const double a = std::fabs(x);
    // Zero always takes the fixed form, which gives "0" or "-0".
    const bool exponent = a != 0 && (a < 1e-6 || a >= 1e21);
    auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, x,
                      exponent ? std::chars_format::scientific : std::chars_format::fixed);
    std::size_t n = static_cast<std::size_t>(end - buf);
    // A one-digit negative exponent loses its leading zero: 1e-07 -> 1e-7.
    if (exponent && n >= 4 && buf[n - 4] == 'e' && buf[n - 3] == '-' && buf[n - 2] == '0') {
        buf[n - 2] = buf[n - 1];
        --n;
    }
    out.append(buf, n);
}

void append_text_float(std::string& out, double x) {
    if (std::isnan(x)) {
        out += "NaN";
        return;
    }
    if (std::isinf(x)) {
        out += x > 0 ? "+Inf" : "-Inf";
        return;
    }
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<std::size_t>(end - buf));
    const auto e = sci.rfind('e');
    int exp = 0;
    // The "+" is skipped because from_chars does not accept a leading plus: "1.5e-05" reads -5 and
    // stays scientific, while "1.234565e+05" reads 5 and is written fixed as "123456.5".
    std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exp);
    if (exp < -4 || exp >= 6) {
        out += sci;
        return;
    }
    auto [fend, fec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
    out.append(buf, static_cast<std::size_t>(fend - buf));
}

} // namespace quon::pkg::jsonio
