#include "cmd/contacts/contactsutil.hpp"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "cli/quote.hpp"
#include "pkg/jsonio/value_text.hpp"
#include "pkg/phone/phone.hpp"
#include "pkg/text/utf8.hpp"

namespace quon::cmd::contacts {

std::string FormatPhone(std::string_view phone) {
    if (phone.empty()) return "-";
    if (auto f = pkg::phone::FormatInternational(phone, "ZZ")) return *f;
    if (auto f = pkg::phone::FormatInternational(phone, "IN")) return *f;
    return std::string(phone);
}

std::string plural(std::int64_t count, std::string_view unit) {
    return fmt::format("{} {}{}", count, unit, count == 1 ? "" : "s");
}

std::string Humanise(const pkg::record::Timestamp& t, std::chrono::system_clock::time_point now) {
    if (t.is_zero()) return "-";
    const auto n = pkg::record::Timestamp::from(now);
    std::int64_t secs = n.unix_seconds() - t.unix_seconds();
    if (n.nanos() < t.nanos()) --secs;
    constexpr std::int64_t minute = 60, hour = 60 * minute, day = 24 * hour;
    if (secs < minute) return "just now";
    std::string span;
    if (secs < hour)
        span = plural(secs / minute, "minute");
    else if (secs < day)
        span = plural(secs / hour, "hour");
    else if (secs < 30 * day)
        span = plural(secs / day, "day");
    else if (secs >= 365 * day)
        span = plural(secs / (365 * day), "year");
    else
        span = plural(secs / (30 * day), "month");
    return span + " ago";
}

std::string Humanise(const pkg::record::Timestamp& t) {
    return Humanise(t, std::chrono::system_clock::now());
}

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

std::string Truncate(std::string_view text, std::size_t limit) {
    if (pkg::text::rune_count(text) <= limit) return std::string(text);
    std::string out;
    std::size_t i = 0;
    for (std::size_t n = 0; n + 1 < limit && i < text.size(); ++n)
        i += pkg::text::decode_rune(text, i).width;
    out.assign(text.substr(0, i));
    out += "…";
    return out;
}

pkg::record::Timestamp ParseTime(std::string_view text) {
    if (auto t = pkg::record::parse_rfc3339(text)) return *t;
    std::string rewritten(text);
    if (text.size() > 10 && text[10] == ' ') {
        // A date and time without zone is UTC.
        rewritten[10] = 'T';
        rewritten += 'Z';
    } else if (text.size() == 10) {
        rewritten += "T00:00:00Z";
    } else {
        return {};
    }
    return pkg::record::parse_rfc3339(rewritten).value_or(pkg::record::Timestamp{});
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

std::string ColorOutcome(const pkg::iostreams::IOStreams& io, std::string_view status) {
    for (std::string_view s : {"success", "answered", "completed"})
        if (status == s) return io.green(status);
    for (std::string_view s : {"pending", "running"})
        if (status == s) return io.yellow(status);
    for (std::string_view s : {"busy", "error", "failed", "rejected", "no-answer", "no_answer"})
        if (status == s) return io.red(status);
    return std::string(status);
}

std::int64_t PageOffset(std::int64_t page, std::int64_t limit) {
    return page < 2 ? 0 : (page - 1) * limit;
}

Status AddFields(nlohmann::json& body, const std::vector<std::string>& fields) {
    for (const auto& f : fields) {
        const auto eq = f.find('=');
        if (eq == std::string::npos || eq == 0)
            return fail("--field {}: expected KEY=VAL", cli::quote(f));
        body[f.substr(0, eq)] = f.substr(eq + 1);
    }
    return {};
}

} // namespace quon::cmd::contacts
