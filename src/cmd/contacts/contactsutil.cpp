#include "cmd/contacts/contactsutil.hpp"

#include <charconv>
#include <cmath>

#include "pkg/jsonio/value_text.hpp"
#include "pkg/text/utf8.hpp"

namespace quon::cmd::contacts {

std::string Slug(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size();) {
        const auto r = pkg::text::decode_rune(name, i);
        i += r.width;
        char32_t c = r.value;
        // Lower-casing takes these two to ASCII letters (İ to i and a
        // combining dot, the Kelvin sign to k); all other letters outside
        // A-Z stay outside a-z and are dropped.
        if (c == U'\u0130') c = U'i';
        if (c == U'\u212A') c = U'k';
        if (c >= U'A' && c <= U'Z') c = c - U'A' + U'a';
        if ((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9'))
            out.push_back(static_cast<char>(c));
        else if (c == U' ' || c == U'-' || c == U'_')
            out.push_back('-');
    }
    // Surrounding white space would only have become dashes here.
    const auto first = out.find_first_not_of('-');
    if (first == std::string::npos) return "export";
    return out.substr(first, out.find_last_not_of('-') - first + 1);
}

std::string PlainNumber(const nlohmann::json& number) {
    if (number.is_number_unsigned()) return std::to_string(number.get<std::uint64_t>());
    if (number.is_number_integer()) return std::to_string(number.get<std::int64_t>());
    const double x = number.get<double>();
    // 2^63 is the first double past the signed 64-bit range.
    if (std::isfinite(x) && x == std::trunc(x) && x >= -9223372036854775808.0 &&
        x < 9223372036854775808.0)
        return std::to_string(static_cast<std::int64_t>(x));
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
    if (ec != std::errc{}) return pkg::jsonio::value_text(number);
    return std::string(buf, end);
}

std::string FormatID(const nlohmann::json& id) {
    if (id.is_number()) return PlainNumber(id);
    return pkg::jsonio::value_text(id);
}

std::int64_t PageOffset(std::int64_t page, std::int64_t limit) {
    return page < 2 ? 0 : (page - 1) * limit;
}

} // namespace quon::cmd::contacts
