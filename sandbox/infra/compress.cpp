/*
 * Compresses answers in two stages. Before routing, defer_compression moves Accept-Encoding under
 * a private header so cpp-httplib never sees it. After routing, compress_answer reads it back,
 * picks a coding and replaces the body. Each encoder compresses the whole body in one call into a
 * worst-case-sized buffer and returns nullopt on failure, in which case the body is left as it
 * was.
 */
#include "sandbox/infra/compress.hpp"

#include <algorithm>
#include <charconv>

#include <brotli/encode.h>
#include <zlib.h>

#include "sandbox/infra/http.hpp"

namespace quon::sandbox {

namespace {

constexpr int brotli_quality = 4;
constexpr int gzip_level = 6;

// Where defer_compression keeps the client's Accept-Encoding.
constexpr const char* kept_header = "X-Sandbox-Accept-Encoding";

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// The weight of one Accept-Encoding element ("gzip;q=0.5"): 1 by default.
double weight(std::string_view params) {
    while (!params.empty()) {
        auto param = trim(params.substr(0, params.find(';')));
        params.remove_prefix(std::min(params.size(), params.find(';') + 1));
        if (param.size() < 2 || ascii_lower(param.substr(0, 2)) != "q=") continue;
        double q = 0;
        auto value = param.substr(2);
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), q);
        // A q value that does not parse completely, such as "q=abc" or "q=0.5x", counts as 0, so
        // the coding is refused.
        return ec == std::errc{} && end == value.data() + value.size() ? q : 0;
    }
    return 1;
}

bool compressible(std::string_view content_type) {
    auto type = ascii_lower(trim(content_type.substr(0, content_type.find(';'))));
    // Only text types and JSON, including "+json" types like application/problem+json, are
    // compressed. Parameters such as charset are ignored.
    return type.starts_with("text/") || type == "application/json" || type.ends_with("+json");
}

std::optional<std::string> gzip(std::string_view bytes) {
    z_stream z{};
    // 16 + 15: a gzip wrapper around a full-size window.
    if (deflateInit2(&z, gzip_level, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    // deflateBound gives the worst-case output size, so a single deflate(Z_FINISH) call can finish
    // without running out of room.
    std::string out(deflateBound(&z, bytes.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&z, Z_FINISH);
    // total_out is read before deflateEnd frees the stream.
    out.resize(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) return std::nullopt;
    return out;
}

std::optional<std::string> brotli(std::string_view bytes) {
    std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
    if (size == 0) return std::nullopt;
    std::string out(size, '\0');
    if (!BrotliEncoderCompress(brotli_quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                               bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                               reinterpret_cast<uint8_t*>(out.data())))
        return std::nullopt;
    out.resize(size);
    return out;
}

} // namespace

Coding choose_coding(std::string_view accept_encoding) {
    bool br = false;
    bool gz = false;
    while (!accept_encoding.empty()) {
        auto element = accept_encoding.substr(0, accept_encoding.find(','));
        // Skips the element and its comma; on the last element, min clamps to the remaining size.
        accept_encoding.remove_prefix(std::min(accept_encoding.size(), element.size() + 1));
        auto semicolon = element.find(';');
        auto name = ascii_lower(trim(element.substr(0, semicolon)));
        bool wanted =
            semicolon == std::string_view::npos || weight(element.substr(semicolon + 1)) > 0;
        // A later listing overrides an earlier one, so "br, br;q=0" ends with br refused.
        if (name == "br") br = wanted;
        if (name == "gzip" || name == "x-gzip") gz = wanted;
    }
    // br wins over gzip whatever their weights: "gzip;q=1, br;q=0.1" still gives br.
    return br ? Coding::br : gz ? Coding::gzip : Coding::identity;
}

std::optional<std::string> encode(Coding coding, std::string_view bytes) {
    switch (coding) {
    case Coding::gzip:
        return gzip(bytes);
    case Coding::br:
        return brotli(bytes);
    case Coding::identity:
        break;
    }
    return std::nullopt;
}

void defer_compression(const httplib::Request& req) {
    // cpp-httplib compresses whenever the request names a coding it knows;
    // the handlers see the request as const, but it is the server's own
    // (non-const) object, and taking the header away is the only switch.
    auto& headers = const_cast<httplib::Request&>(req).headers;
    std::string accepted;
    for (auto [it, end] = headers.equal_range("Accept-Encoding"); it != end; ++it)
        accepted += (accepted.empty() ? "" : ", ") + it->second;
    // With no Accept-Encoding present nothing is kept, so compress_answer later finds no codings.
    if (headers.erase("Accept-Encoding") == 0) return;
    headers.emplace(kept_header, accepted);
}

void compress_answer(const httplib::Request& req, httplib::Response& res) {
    if (res.body.empty() || res.status == 206 || res.has_header("Content-Encoding")) return;
    if (!compressible(res.get_header_value("Content-Type"))) return;
    // Vary is set even when the client gets identity, because the answer still depends on
    // Accept-Encoding.
    res.set_header("Vary", "Accept-Encoding");
    auto coding = choose_coding(req.get_header_value(kept_header));
    if (coding == Coding::identity) return;
    auto packed = encode(coding, res.body);
    if (!packed) return;
    res.body = std::move(*packed);
    res.set_header("Content-Encoding", coding == Coding::br ? "br" : "gzip");
    // headers is a multimap, so erasing first leaves a single Content-Length.
    res.headers.erase("Content-Length");
    res.set_header("Content-Length", std::to_string(res.body.size()));
}

} // namespace quon::sandbox
