/*
 * Builds IOStreams for the real process and wraps text in ANSI colour codes when colour is on.
 */
#include "pkg/iostreams/iostreams.hpp"

#include <cstdlib>
#include <iostream>
#include <unistd.h>

namespace quon::pkg::iostreams {

std::string IOStreams::decorate(std::string_view open, std::string_view text) const {
    // With colour off the text comes back unchanged, so callers may call red() and the others
    // without checking.
    if (!color_enabled) return std::string(text);
    std::string s;
    // The 4 is the length of the reset sequence "\x1b[0m".
    s.reserve(open.size() + text.size() + 4);
    s.append(open).append(text).append("\x1b[0m");
    return s;
}

IOStreams System() {
    // Unsyncing from C stdio speeds up iostreams; output written through C stdio to the same
    // stream may then appear out of order.
    std::ios::sync_with_stdio(false);
    IOStreams s;
    s.in = &std::cin;
    s.out = &std::cout;
    s.err_out = &std::cerr;
    s.in_fd = STDIN_FILENO;
    s.out_fd = STDOUT_FILENO;
    s.err_fd = STDERR_FILENO;
    s.is_stdin_tty = isatty(STDIN_FILENO) == 1;
    s.is_stdout_tty = isatty(STDOUT_FILENO) == 1;
    s.is_stderr_tty = isatty(STDERR_FILENO) == 1;
    s.color_enabled = s.is_stdout_tty && std::getenv("NO_COLOR") == nullptr;
    return s;
}

} // namespace quon::pkg::iostreams
