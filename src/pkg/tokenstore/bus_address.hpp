#pragma once

#include <string>

#include "base/error.hpp"

namespace quon::pkg::tokenstore {

// A way onto the session bus: a socket already connected to it, or, for
// transports other than unix sockets, their address, which Bus::connect
// refuses (such buses do not take this user's credentials anyway).
struct BusEndpoint {
    BusEndpoint() = default;
    BusEndpoint(BusEndpoint&& other) noexcept;
    BusEndpoint& operator=(BusEndpoint&& other) noexcept;
    ~BusEndpoint();

    // Releases the socket to a new owner.
    int take_fd();

    int fd = -1;
    std::string address; // used when fd < 0
};

// Finds the session bus from DBUS_SESSION_BUS_ADDRESS, else
// $XDG_RUNTIME_DIR/bus, and connects to its unix socket. Needs no D-Bus
// library, so a machine without a bus, or with an address that names no
// listening socket, costs a stat or a connect: "no D-Bus session bus"
// (ErrorId::no_session_bus: none is configured), or "connect to the session
// bus: REASON".
Result<BusEndpoint> FindSessionBus();

} // namespace quon::pkg::tokenstore
