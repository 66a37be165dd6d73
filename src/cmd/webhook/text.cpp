#include "cmd/webhook/text.hpp"

#include "pkg/text/utf8.hpp"

namespace quon::cmd::webhook {

namespace {

// The last character boundary at or before `limit`. Bytes that are not
// UTF-8 count as characters of their own.
std::size_t boundaryAtOrBefore(std::string_view s, std::size_t limit) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto width = pkg::text::decode_rune(s, i).width;
        if (i + width > limit) break;
        i += width;
    }
    return i;
}

// The first character boundary at or after `start`.
std::size_t boundaryAtOrAfter(std::string_view s, std::size_t start) {
    std::size_t i = 0;
    while (i < start)
        i += pkg::text::decode_rune(s, i).width;
    return i;
}

} // namespace

std::string TruncateMid(std::string_view url) {
    constexpr std::size_t kMax = 50, kHead = 23, kTail = 24;
    if (url.size() <= kMax) return std::string(url);
    std::size_t head = boundaryAtOrBefore(url, kHead);
    std::size_t tail = boundaryAtOrAfter(url, url.size() - kTail);
    return std::string(url.substr(0, head)) + "..." + std::string(url.substr(tail));
}

} // namespace quon::cmd::webhook
