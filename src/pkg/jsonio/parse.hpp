#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.hpp"

namespace quon::pkg::jsonio {

// Deeper nesting is refused before parsing: the parser recurses once per
// level and text from outside must not be able to exhaust the stack.
inline constexpr int kMaxParseDepth = 512;

// Text can describe a tree many times its own size: "[{},{},...]" takes
// about 35 times its length once decoded. A parse given `max_decoded_bytes`
// stops, with an error, once its estimate of the memory the decoded value
// takes (each value's slot and allocations, each string's text) passes that
// figure.
inline constexpr std::size_t kUnbounded = SIZE_MAX;
// The bound for answers from the server: far above any page or record the
// API sends, and low enough that an answer at the 256 MiB text limit and its
// decoded value stay below 400 MiB together.
inline constexpr std::size_t kMaxDecodedAnswerBytes = std::size_t{64} << 20;

// Parses one JSON document (surrounding white space allowed). Objects come
// back sorted by key; integers stay exact 64-bit values.
Result<nlohmann::json> parse_json(std::string_view text,
                                  std::size_t max_decoded_bytes = kUnbounded);
// The same, keeping object members in the order of the text.
Result<nlohmann::ordered_json> parse_json_ordered(std::string_view text,
                                                  std::size_t max_decoded_bytes = kUnbounded);

// Parses the first JSON value of text and ignores whatever follows it, as a
// streaming decoder reading one value does.
Result<nlohmann::json> parse_json_first(std::string_view text,
                                        std::size_t max_decoded_bytes = kUnbounded);
Result<nlohmann::ordered_json> parse_json_first_ordered(std::string_view text,
                                                        std::size_t max_decoded_bytes = kUnbounded);

// The parser's messages end by quoting the text it stopped at ("; last
// read: '...'"), which in a token answer or a token file is part of a
// secret; this drops that quote and keeps the rest of the message.
std::string without_quoted_input(std::string message);

// Whether the nesting of arrays and objects in text stays within max_depth
// (strings are skipped; the text is not otherwise validated).
bool nesting_within(std::string_view text, int max_depth);

} // namespace quon::pkg::jsonio
