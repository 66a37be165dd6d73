/*
 * Converts a byte stream that may begin with a byte-order mark into UTF-8, handed piece by piece
 * to a callback. The first bytes gather in held_ until three are present or finish is called.
 * decide then fixes encoding_, after which feed either forwards UTF-8 unchanged or passes the
 * bytes through transcode. Between calls, held_ keeps an odd trailing byte and high_ a pending
 * high surrogate. finish must therefore follow the last feed, to flush short input and to report
 * text that ends mid-character.
 */
#include "pkg/text/utf8_input.hpp"

#include "pkg/text/utf8.hpp"

namespace quon::pkg::text {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LEMark = "\xFF\xFE";
constexpr std::string_view kUtf16BEMark = "\xFE\xFF";

bool isHigh(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool isLow(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

} // namespace

Status Utf8Input::decide(bool at_end, const Emit& emit) {
    // Three bytes tell every mark apart; a shorter file is what it is.
    if (held_.size() < kUtf8Mark.size() && !at_end) return {};
    std::string start = std::move(held_);
    // A moved-from string has no guaranteed contents; clearing it matters because transcode treats
    // a non-empty held_ as a leftover odd byte.
    held_.clear();
    std::string_view rest = start;
    if (rest.starts_with(kUtf8Mark)) {
        encoding_ = Encoding::utf8;
        rest.remove_prefix(kUtf8Mark.size());
    } else if (rest.starts_with(kUtf16LEMark) || rest.starts_with(kUtf16BEMark)) {
        encoding_ = rest.starts_with(kUtf16LEMark) ? Encoding::utf16le : Encoding::utf16be;
        rest.remove_prefix(kUtf16LEMark.size());
        // Error offsets count from the start of the file, mark included.
        offset_ = kUtf16LEMark.size();
        // Three bytes such as FF FE 41 leave one byte after the mark, which transcode holds until
        // its partner arrives.
        return transcode(rest, emit);
    } else {
        encoding_ = Encoding::utf8;
    }
    if (rest.empty()) return {};
    return emit(rest);
}

Status Utf8Input::transcode(std::string_view bytes, const Emit& emit) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    std::string pair;
    if (!held_.empty()) {
        // The odd byte of the last piece and the first of this one.
        if (bytes.empty()) return {};
        pair = held_ + bytes[0];
        held_.clear();
        bytes.remove_prefix(1);
    }
    auto unit = [&](std::string_view two) {
        const auto a = static_cast<unsigned char>(two[0]);
        const auto b = static_cast<unsigned char>(two[1]);
        // Little-endian 41 00 and big-endian 00 41 both give U+0041.
        return static_cast<char16_t>(encoding_ == Encoding::utf16le ? a | b << 8 : a << 8 | b);
    };
    auto take = [&](char16_t u) -> Status {
        const std::size_t at = offset_;
        offset_ += 2;
        if (high_ != 0) {
            // at - 2 points at the waiting high surrogate, the half that was left unpaired.
            if (!isLow(u)) return fail("utf-16: unpaired surrogate at byte {}", at - 2);
            // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
            append_rune(out, 0x10000 + ((char32_t(high_) - 0xD800) << 10) + (u - 0xDC00));
            high_ = 0;
            return {};
        }
        if (isHigh(u)) {
            high_ = u;
            return {};
        }
        if (isLow(u)) return fail("utf-16: unpaired surrogate at byte {}", at);
        append_rune(out, u);
        return {};
    };
    if (!pair.empty()) QUON_TRY(take(unit(pair)));
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2)
        QUON_TRY(take(unit(bytes.substr(i, 2))));
    if (i < bytes.size()) held_.assign(bytes.substr(i));
    // As at every call site here, emit never receives an empty piece; a call that completed no
    // character sends nothing.
    if (out.empty()) return {};
    return emit(out);
}

Status Utf8Input::feed(std::string_view bytes, const Emit& emit) {
    switch (encoding_) {
    case Encoding::undecided:
        held_ += bytes;
        return decide(false, emit);
    case Encoding::utf8:
        return bytes.empty() ? Status{} : emit(bytes);
    default:
        return transcode(bytes, emit);
    }
}

Status Utf8Input::finish(const Emit& emit) {
    if (encoding_ == Encoding::undecided) QUON_TRY(decide(true, emit));
    if (encoding_ == Encoding::utf16le || encoding_ == Encoding::utf16be) {
        // A held byte means the UTF-16 part has an odd length.
        if (!held_.empty()) return fail("utf-16: the file ends inside a character");
        if (high_ != 0) return fail("utf-16: unpaired surrogate at byte {}", offset_ - 2);
    }
    return {};
}

} // namespace quon::pkg::text
