/*
 * Reads standard output's column count from the terminal with TIOCGWINSZ. Without a descriptor, it
 * returns the pretended width only when output claims to be a TTY.
 */
#include "pkg/cmdutil/terminal.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

namespace quon::pkg::cmdutil {

int TerminalWidth(const iostreams::IOStreams& io) {
    if (io.out_fd < 0) return io.is_stdout_tty ? io.pretend_width : 0;
    struct winsize ws {};
    if (::isatty(io.out_fd) != 1 || ::ioctl(io.out_fd, TIOCGWINSZ, &ws) != 0) return 0;
    return ws.ws_col > 0 ? ws.ws_col : 0;
}

} // namespace quon::pkg::cmdutil
