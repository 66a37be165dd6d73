#pragma once

#include <cstdint>

#include <httplib.h>

namespace quon::sandbox {

// Call recordings as the sandbox serves them: WAV files of 8 kHz 16-bit mono
// PCM whose samples loop a short tune made once at start-up, a different tune
// for each stream. A file of any size costs no memory: every byte is taken
// from the loop by its offset, so the same call always gives the same bytes.

enum class Leg { mixed, caller, callee };

constexpr std::uint64_t wav_header_size = 44;
constexpr std::uint64_t audio_bytes_per_second = 16000;

// Builds the tunes; later calls are free. Call it before serving.
void prepare_audio();

// The whole file of `file_size` bytes (at least the header) with its length
// known up front, for Content-Length answers.
httplib::ContentProvider wav_content(Leg leg, std::uint64_t file_size);

// The same bytes sent chunked, as a recording still being written is.
httplib::ContentProviderWithoutLength wav_stream(Leg leg, std::uint64_t file_size);

} // namespace quon::sandbox
