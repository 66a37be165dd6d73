#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

namespace quon::pkg::iostreams {

// The three standard streams with what the program knows about them. Every
// command writes through this record; tests substitute string streams.
struct IOStreams {
    std::istream* in = nullptr;
    std::ostream* out = nullptr;
    std::ostream* err_out = nullptr;
    bool color_enabled = false;
    bool is_stdin_tty = false;
    bool is_stdout_tty = false;
    bool is_stderr_tty = false;
    // The process descriptors behind the streams, or -1 when a stream is a
    // buffer. Child processes (jq, players) inherit these directly.
    int in_fd = -1;
    int out_fd = -1;
    int err_fd = -1;
    // The terminal width that a buffer `out` pretends to have (tests).
    int pretend_width = 0;

    std::string bold(std::string_view text) const { return decorate("\x1b[1m", text); }
    std::string red(std::string_view text) const { return decorate("\x1b[31m", text); }
    std::string green(std::string_view text) const { return decorate("\x1b[32m", text); }
    std::string yellow(std::string_view text) const { return decorate("\x1b[33m", text); }
    std::string cyan(std::string_view text) const { return decorate("\x1b[36m", text); }

  private:
    std::string decorate(std::string_view open, std::string_view text) const;
};

// Streams bound to the process's stdin, stdout and stderr. Colour is on when
// stdout is a terminal and NO_COLOR is absent (even when set to "").
IOStreams System();

} // namespace quon::pkg::iostreams
