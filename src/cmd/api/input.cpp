/*
 * Reads the raw request body for --input, taking all of the given stream when the value is "-" and
 * reading the named file otherwise.
 */
#include "cmd/api/input.hpp"

#include <istream>
#include <iterator>

#include "base/files.hpp"

namespace quon::cmd::api {

Result<std::string> readInput(std::string_view input, std::istream* in) {
    if (input == "-") {
        if (in == nullptr) return fail("--input -: stdin not available");
        std::string body{std::istreambuf_iterator<char>(*in), std::istreambuf_iterator<char>()};
        // Only badbit is checked, because reaching the end of the stream is the normal way this
        // read stops; an empty stream gives an empty body.
        if (in->bad()) return fail("--input -: read error");
        return body;
    }
    return read_file(std::string(input));
}

} // namespace quon::cmd::api
