#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <httplib.h>

namespace quon::sandbox {

// The sandbox compresses its answers as production servers compress
// dynamic content: brotli at quality 4 where the client takes it (about as
// fast as gzip's default level and less than half its size), otherwise gzip
// at level 6. cpp-httplib would compress on its own with brotli at quality
// 11, a setting meant for files compressed once ahead of time: about 100 ms
// per 60 KB page.
enum class Coding { identity, gzip, br };

// The coding for an Accept-Encoding value: br, then gzip, when listed with
// a non-zero weight.
Coding choose_coding(std::string_view accept_encoding);

// `coding`'s form of `bytes` (not identity); nullopt when the encoder fails.
std::optional<std::string> encode(Coding coding, std::string_view bytes);

// For the pre-routing handler: keeps the client's Accept-Encoding away from
// cpp-httplib's own compression, for compress_answer to use.
void defer_compression(const httplib::Request& req);

// For the post-routing handler: compresses a compressible body in full
// (text, JSON) in the coding that defer_compression kept.
void compress_answer(const httplib::Request& req, httplib::Response& res);

} // namespace quon::sandbox
