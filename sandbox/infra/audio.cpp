#include "sandbox/infra/audio.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>

#include "sandbox/infra/bytes.hpp"

namespace quon::sandbox {

namespace {

constexpr int sample_rate = 8000;
// Half a second per note: the frequencies are even, so every note is a whole
// number of cycles and the loop joins without a click.
constexpr int samples_per_note = sample_rate / 2;
constexpr double amplitude = 0.3 * 32767;

using Tune = std::array<int, 8>;
constexpr Tune mixed_tune = {262, 294, 330, 350, 392, 440, 494, 524};
constexpr Tune caller_tune = {196, 220, 246, 262, 246, 220, 196, 174};
constexpr Tune callee_tune = {524, 494, 440, 392, 350, 330, 294, 262};

std::string render(const Tune& tune) {
    std::string out;
    out.reserve(tune.size() * samples_per_note * 2);
    for (int freq : tune) {
        for (int i = 0; i < samples_per_note; ++i) {
            auto phase = 2 * std::numbers::pi * freq * i / sample_rate;
            auto sample = static_cast<std::int16_t>(std::lround(amplitude * std::sin(phase)));
            auto bits = static_cast<std::uint16_t>(sample);
            out.push_back(static_cast<char>(bits & 0xff));
            out.push_back(static_cast<char>(bits >> 8));
        }
    }
    return out;
}

struct Loops {
    std::string mixed = render(mixed_tune);
    std::string caller = render(caller_tune);
    std::string callee = render(callee_tune);
};

const Loops& loops() {
    static const Loops made;
    return made;
}

const std::string& loop_of(Leg leg) {
    switch (leg) {
    case Leg::caller:
        return loops().caller;
    case Leg::callee:
        return loops().callee;
    case Leg::mixed:
        break;
    }
    return loops().mixed;
}

// The canonical 44-byte header. Sizes beyond 4 GiB do not fit its fields;
// they then hold the largest value, as streaming writers do.
std::string wav_header(std::uint64_t file_size) {
    constexpr std::uint64_t max32 = 0xffffffff;
    std::string h;
    h += "RIFF";
    put_le(h, std::min(file_size - 8, max32), 4);
    h += "WAVEfmt ";
    put_le(h, 16, 4); // format chunk size
    put_le(h, 1, 2);  // PCM
    put_le(h, 1, 2);  // mono
    put_le(h, sample_rate, 4);
    put_le(h, audio_bytes_per_second, 4);
    put_le(h, 2, 2);  // bytes per sample frame
    put_le(h, 16, 2); // bits per sample
    h += "data";
    put_le(h, std::min(file_size - wav_header_size, max32), 4);
    return h;
}

// Writes the next piece of the file at `offset`, never past `end`: part of
// the header, or samples up to the end of the loop.
bool write_piece(httplib::DataSink& sink, const std::string& header, const std::string& loop,
                 std::uint64_t offset, std::uint64_t end) {
    if (offset < wav_header_size) {
        auto n = std::min(wav_header_size, end) - offset;
        return sink.write(header.data() + offset, n);
    }
    auto pos = (offset - wav_header_size) % loop.size();
    auto n = std::min<std::uint64_t>(loop.size() - pos, end - offset);
    return sink.write(loop.data() + pos, n);
}

} // namespace

void prepare_audio() {
    loops();
}

httplib::ContentProvider wav_content(Leg leg, std::uint64_t file_size) {
    file_size = std::max(file_size, wav_header_size);
    return [header = wav_header(file_size),
            &loop = loop_of(leg)](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        return write_piece(sink, header, loop, offset, offset + length);
    };
}

httplib::ContentProviderWithoutLength wav_stream(Leg leg, std::uint64_t file_size) {
    file_size = std::max(file_size, wav_header_size);
    return [header = wav_header(file_size), &loop = loop_of(leg),
            file_size](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= file_size) {
            sink.done();
            return true;
        }
        return write_piece(sink, header, loop, offset, file_size);
    };
}

} // namespace quon::sandbox
