#pragma once

#include "pkg/iostreams/iostreams.hpp"

namespace quon::pkg::cmdutil {

// The column count of standard output when it is a terminal whose width can
// be read; 0 otherwise (no limit). A buffer stream reports the width it
// pretends to have.
int TerminalWidth(const iostreams::IOStreams& io);

} // namespace quon::pkg::cmdutil
