#include "cmd/auth/authutil.hpp"

#include <array>
#include <cstdint>

#include "cli/flags.hpp"
#include "pkg/jsonio/parse.hpp"

namespace quon::cmd::auth {

namespace {

int base64url_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

enum class Padding { none, required };

// With padding the length must be a multiple of four; without it no "="
// may appear. Unused low bits of the last character are not checked.
std::optional<std::string> decode_base64url(std::string_view in, Padding padding) {
    if (padding == Padding::required) {
        if (in.size() % 4 != 0) return std::nullopt;
        std::size_t pad = 0;
        while (pad < 2 && pad < in.size() && in[in.size() - 1 - pad] == '=')
            ++pad;
        in.remove_suffix(pad);
        if (pad > 0 && in.size() % 4 + pad != 4) return std::nullopt;
    }
    if (in.size() % 4 == 1) return std::nullopt;
    std::string out;
    out.reserve(in.size() * 3 / 4);
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : in) {
        int v = base64url_value(c);
        if (v < 0) return std::nullopt;
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xff));
        }
    }
    return out;
}

} // namespace

std::optional<nlohmann::json> JWTClaims(std::string_view token) {
    auto first_dot = token.find('.');
    if (first_dot == std::string_view::npos) return std::nullopt;
    std::string_view payload = token.substr(first_dot + 1);
    payload = payload.substr(0, payload.find('.'));
    auto bytes = decode_base64url(payload, Padding::none);
    if (!bytes) bytes = decode_base64url(payload, Padding::required);
    if (!bytes) return std::nullopt;
    auto claims = pkg::jsonio::parse_json(*bytes);
    if (!claims || !claims->is_object()) return std::nullopt;
    return std::move(*claims);
}

std::string FormatTimeLeft(std::chrono::system_clock::time_point expires,
                           std::chrono::system_clock::time_point now) {
    using std::chrono::nanoseconds;
    using std::chrono::seconds;
    auto left = std::chrono::duration_cast<nanoseconds>(expires - now);
    // Halves round away from zero.
    auto whole = std::chrono::duration_cast<seconds>(left);
    auto rest = left - whole;
    if (rest >= std::chrono::milliseconds(500)) whole += seconds(1);
    if (rest <= -std::chrono::milliseconds(500)) whole -= seconds(1);
    return cli::format_duration(whole);
}

Result<std::string> ChooseHost(pkg::factory::Factory& f, const std::string& flag_host) {
    pkg::config::Config* cfg = QUON_TRY(f.Config());
    return flag_host.empty() ? cfg->host : flag_host;
}

} // namespace quon::cmd::auth
