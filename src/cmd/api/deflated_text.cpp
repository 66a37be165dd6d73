/*
 * Implements DeflatedText on top of zlib. append opens a deflate stream on first use and feeds
 * input through deflateInto, which writes compressed bytes into fixed 1 MiB chunks. finish writes
 * the stream end and releases the deflate state. read inflates the chunks into one reused 256 KiB
 * buffer and passes each filled part to a callback, and join concatenates those parts. Calls must
 * run as append any number of times, then finish, then read or join; the Stream wrapper ends the
 * deflate state if the object is destroyed unfinished.
 */
#include "cmd/api/deflated_text.hpp"

#include <zlib.h>

namespace quon::cmd::api {

namespace {

// Each output chunk holds 1 MiB (1 << 20 bytes).
constexpr std::size_t kChunk = std::size_t{1} << 20;
// The most inflated at a time when reading back.
constexpr std::size_t kReadPiece = std::size_t{256} << 10;

// Produces messages of the form "WHAT: zlib error CODE".
std::unexpected<Error> zlibError(std::string_view what, int code) {
    return fail("{}: zlib error {}", what, code);
}

} // namespace

struct DeflatedText::Stream {
    z_stream z{};
    bool open = false;
    // The open flag ensures deflateEnd runs only after a successful deflateInit and never a second
    // time after finish.
    ~Stream() {
        if (open) deflateEnd(&z);
    }
};

DeflatedText::DeflatedText() : stream_(std::make_unique<Stream>()) {}
DeflatedText::~DeflatedText() = default;

// Gives the compressed size, summed over the chunks on each call.
std::size_t DeflatedText::held() const {
    std::size_t n = 0;
    for (const auto& c : chunks_)
        n += c.size;
    return n;
}

Status DeflatedText::deflateInto(int flush) {
    z_stream& z = stream_->z;
    while (true) {
        // A chunk is added only when none exists or the last one is full, so every chunk but the
        // last holds exactly kChunk bytes; bytes past size are left uninitialised.
        if (chunks_.empty() || chunks_.back().size == kChunk)
            chunks_.push_back({std::make_unique_for_overwrite<char[]>(kChunk), 0});
        Chunk& out = chunks_.back();
        z.next_out = reinterpret_cast<Bytef*>(out.bytes.get() + out.size);
        z.avail_out = static_cast<uInt>(kChunk - out.size);
        const int rc = deflate(&z, flush);
        // avail_out started at this chunk's free space, so this counts everything deflate has
        // written into the chunk so far.
        out.size = kChunk - z.avail_out;
        // Only Z_FINISH reaches stream end; with Z_NO_FLUSH the loop exits through the check
        // below.
        if (rc == Z_STREAM_END) return {};
        // Z_BUF_ERROR is not fatal here; the loop tries again, with a new chunk if this one is
        // full.
        if (rc != Z_OK && rc != Z_BUF_ERROR) return zlibError("hold output", rc);
        // Done with this input once deflate left room in the output.
        if (z.avail_out != 0 && z.avail_in == 0 && flush == Z_NO_FLUSH) return {};
    }
}

Status DeflatedText::append(std::string_view text) {
    if (finished_) return fail("hold output: already finished");
    // The stream opens on the first append, so an object that never receives text holds no zlib
    // state.
    if (!stream_->open) {
        if (int rc = deflateInit(&stream_->z, Z_BEST_SPEED); rc != Z_OK)
            return zlibError("hold output", rc);
        stream_->open = true;
    }
    // Counts input bytes before they are split into steps, so that join can reserve the whole text
    // at once.
    size_ += text.size();
    z_stream& z = stream_->z;
    // zlib counts in 32 bits: a longer text goes in several steps.
    constexpr std::size_t kStep = std::size_t{1} << 30;
    while (!text.empty()) {
        const std::string_view step = text.substr(0, kStep);
        // zlib's next_in is not const, but deflate only reads its input, so the cast just drops
        // the qualifier.
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(step.data()));
        z.avail_in = static_cast<uInt>(step.size());
        QUON_TRY(deflateInto(Z_NO_FLUSH));
        text.remove_prefix(step.size());
    }
    return {};
}

Status DeflatedText::finish() {
    if (finished_) return {};
    // finish without any earlier append still opens a stream, so an empty text becomes a valid
    // deflate stream that reads back as "".
    if (!stream_->open) QUON_TRY(append(""));
    // Clears the input count so that Z_FINISH sees no input still pending.
    stream_->z.avail_in = 0;
    QUON_TRY(deflateInto(Z_FINISH));
    // If Z_FINISH fails, finished_ stays false and the stream stays open, which leaves deflateEnd
    // to the destructor.
    finished_ = true;
    deflateEnd(&stream_->z);
    stream_->open = false;
    return {};
}

// Each call inflates from the start with its own z_stream, so read can be const and can be
// repeated.
Status DeflatedText::read(const std::function<Status(std::string_view)>& out) const {
    if (!finished_) return fail("read held output: not finished");
    z_stream z{};
    if (int rc = inflateInit(&z); rc != Z_OK) return zlibError("read held output", rc);
    // End runs inflateEnd on every return path, including errors returned by the callback.
    struct End {
        z_stream* z;
        ~End() { inflateEnd(z); }
    } end{&z};
    // One buffer is reused for every inflate call, so each view passed to the callback is valid
    // only during that call.
    std::string piece(kReadPiece, '\0');
    for (const auto& chunk : chunks_) {
        z.next_in = reinterpret_cast<Bytef*>(chunk.bytes.get());
        z.avail_in = static_cast<uInt>(chunk.size);
        while (z.avail_in > 0) {
            z.next_out = reinterpret_cast<Bytef*>(piece.data());
            z.avail_out = static_cast<uInt>(piece.size());
            const int rc = inflate(&z, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END) return zlibError("read held output", rc);
            const std::size_t n = piece.size() - z.avail_out;
            if (n > 0) QUON_TRY(out(std::string_view(piece).substr(0, n)));
            // Reading stops at the stream end even if chunks remain.
            if (rc == Z_STREAM_END) return {};
        }
    }
    // Reached when the chunks run out before the deflate stream's end marker appears.
    return fail("read held output: cut short");
}

Result<std::string> DeflatedText::join() const {
    std::string all;
    // Reserving size_ keeps the string from growing again as the pieces arrive.
    all.reserve(size_);
    QUON_TRY(read([&](std::string_view piece) -> Status {
        all += piece;
        return {};
    }));
    return all;
}

} // namespace quon::cmd::api
