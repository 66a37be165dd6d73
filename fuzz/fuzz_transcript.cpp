// Feeds arbitrary text to the transcript parser. Nothing may crash, and
// every turn must be one a reader can show: a known speaker and a non-empty
// text without surrounding white space, taken from the input.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cmd/calls/transcription.hpp"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    for (const auto& turn : quon::cmd::calls::parseTranscript(input)) {
        check(turn.speaker == "agent" || turn.speaker == "caller" || turn.speaker == "system");
        check(!turn.text.empty());
        check(!isSpace(turn.text.front()) && !isSpace(turn.text.back()));
        check(turn.text.size() <= input.size());
    }
    return 0;
}
