/*
 * Turns command-line words into Options, checking each numeric value against a fixed range and
 * failing with the usage text on an unknown or valueless flag. number handles plain integers, and
 * byte_size adds the K, M and G suffixes on top of it. parse_options walks the words once, so a
 * flag given twice keeps its last value.
 */
#include "sandbox/infra/options.hpp"

#include <charconv>

#include "sandbox/infra/audio.hpp"

namespace quon::sandbox {

const std::string_view usage =
    "usage: quon-sandbox [--port N] [--tls] [--cert-out FILE] [--seed FILE]\n"
    "                    [--token-ttl SECONDS] [--auto-approve] [--items N]\n"
    "                    [--recording-size BYTES[K|M|G]] [--transcript-polls N] [--quiet]\n"
    "                    [--contacts N]";

namespace {

template <class T> Result<T> number(std::string_view flag, std::string_view text, T min, T max) {
    T value{};
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be an in-range integer: "80x", an empty value, or "-1" for an unsigned
    // type all fail.
    if (ec != std::errc{} || ptr != text.data() + text.size() || value < min || value > max) {
        return fail("{}: want a whole number from {} to {}, got {:?}", flag, min, max, text);
    }
    return value;
}

// A byte count with an optional binary suffix: 4096, 64K, 200M, 2G.
Result<std::uint64_t> byte_size(std::string_view flag, std::string_view text) {
    std::uint64_t scale = 1;
    if (!text.empty()) {
        // Only upper-case suffixes count; "64k" keeps scale 1 and then fails as a number.
        switch (text.back()) {
        case 'K':
            scale = 1ull << 10;
            break;
        case 'M':
            scale = 1ull << 20;
            break;
        case 'G':
            scale = 1ull << 30;
            break;
        }
    }
    if (scale != 1) text.remove_suffix(1);
    constexpr std::uint64_t max = 1ull << 40;
    // Capping the number at 2^40 / scale keeps n * scale from overflowing. For "200M", scale is
    // 2^20, the cap is 2^20, and 200 gives 209,715,200 bytes.
    auto n = number<std::uint64_t>(flag, text, 0, max / scale);
    // Sizes below the WAV header are refused, as is a bare suffix such as "K", which leaves empty
    // text to parse.
    if (!n || *n * scale < wav_header_size) {
        return fail("{}: want a size from {} bytes to 1024G (suffix K, M or G)", flag,
                    wav_header_size);
    }
    return *n * scale;
}

} // namespace

Result<Options> parse_options(std::span<const std::string_view> args) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        auto flag = args[i];
        auto value = [&]() -> Result<std::string_view> {
            if (i + 1 >= args.size()) return fail("{} needs a value\n{}", flag, usage);
            // Advancing i here consumes the value, so the loop does not read it again as a flag.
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
            o.items = QUON_TRY(number<std::size_t>(flag, QUON_TRY(value()), 0, 100'000'000));
        } else if (flag == "--recording-size") {
            o.recording_size = QUON_TRY(byte_size(flag, QUON_TRY(value())));
        } else if (flag == "--transcript-polls") {
            o.transcript_polls = QUON_TRY(number(flag, QUON_TRY(value()), 0, 1000));
        } else if (flag == "--contacts") {
            o.contacts = QUON_TRY(number<std::size_t>(flag, QUON_TRY(value()), 0, 10'000'000));
        } else if (flag == "--quiet") {
            o.quiet = true;
        } else if (flag == "--help" || flag == "-h") {
            return fail("{}", usage);
        } else {
            return fail("unknown flag {:?}\n{}", flag, usage);
        }
    }
    // Checked after the loop, so --cert-out may come before or after --tls.
    if (!o.cert_out.empty() && !o.tls) return fail("--cert-out needs --tls");
    return o;
}

} // namespace quon::sandbox
