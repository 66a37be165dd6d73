/*
 * Turns command-line arguments into Options, failing with a message that carries the usage text.
 * Flags are read left to right and a repeated flag overwrites its earlier value, which lets a
 * later --seed override the one main puts first.
 */
#include "sandbox/options.hpp"

#include <charconv>

namespace quon::sandbox {

const std::string_view usage =
    "usage: quon-sandbox [--port N] [--tls] [--cert-out FILE] [--seed FILE]\n"
    "                    [--token-ttl SECONDS] [--auto-approve] [--items N] [--quiet]";

namespace {

// from_chars must consume the whole text, so "12x", "" and " 12" fail, as does a value outside
// [min, max]; for an unsigned T a leading minus sign also fails.
template <class T> Result<T> number(std::string_view flag, std::string_view text, T min, T max) {
    T value{};
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || ptr != text.data() + text.size() || value < min || value > max) {
        return fail("{}: want a whole number from {} to {}, got {:?}", flag, min, max, text);
    }
    return value;
}

} // namespace

Result<Options> parse_options(std::span<const std::string_view> args) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        auto flag = args[i];
        // Advances i past the value it consumes, so the loop's ++i lands on the next flag.
        auto value = [&]() -> Result<std::string_view> {
            if (i + 1 >= args.size()) return fail("{} needs a value\n{}", flag, usage);
            return args[++i];
        };
        if (flag == "--port") {
            o.port = QUON_TRY(number(flag, QUON_TRY(value()), 0, 65535));
        } else if (flag == "--tls") {
            o.tls = true;
        } else if (flag == "--cert-out") {
            o.cert_out = QUON_TRY(value());
        } else if (flag == "--seed") {
            o.seed = QUON_TRY(value());
        } else if (flag == "--token-ttl") {
            o.token_ttl = QUON_TRY(number(flag, QUON_TRY(value()), 0, 365 * 24 * 3600));
        } else if (flag == "--auto-approve") {
            o.auto_approve = true;
        } else if (flag == "--items") {
            // The explicit size_t parses straight into the type of items; left to deduction, T
            // would be int from the two bounds.
            o.items = QUON_TRY(number<std::size_t>(flag, QUON_TRY(value()), 0, 100'000'000));
        } else if (flag == "--quiet") {
            o.quiet = true;
        } else if (flag == "--help" || flag == "-h") {
            return fail("{}", usage);
        } else {
            return fail("unknown flag {:?}\n{}", flag, usage);
        }
    }
    // Checked after the loop, so --cert-out and --tls may come in either order.
    if (!o.cert_out.empty() && !o.tls) return fail("--cert-out needs --tls");
    return o;
}

} // namespace quon::sandbox
