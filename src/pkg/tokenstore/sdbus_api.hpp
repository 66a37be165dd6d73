#pragma once

#include <systemd/sd-bus.h>

#include "base/error.hpp"

// libsystemd's D-Bus client is loaded on first use rather than linked: most
// runs never reach the keyring, and loading it (with the libraries it pulls
// in) would cost every start-up.
namespace quon::pkg::tokenstore {

#define QUON_SDBUS_FUNCTIONS(X)                                                                    \
    X(sd_bus_call_async)                                                                           \
    X(sd_bus_close_unref)                                                                          \
    X(sd_bus_is_ready)                                                                             \
    X(sd_bus_message_append)                                                                       \
    X(sd_bus_message_append_array)                                                                 \
    X(sd_bus_message_close_container)                                                              \
    X(sd_bus_message_enter_container)                                                              \
    X(sd_bus_message_exit_container)                                                               \
    X(sd_bus_message_get_error)                                                                    \
    X(sd_bus_message_new_method_call)                                                              \
    X(sd_bus_message_open_container)                                                               \
    X(sd_bus_message_read)                                                                         \
    X(sd_bus_message_read_array)                                                                   \
    X(sd_bus_message_ref)                                                                          \
    X(sd_bus_message_unref)                                                                        \
    X(sd_bus_new)                                                                                  \
    X(sd_bus_process)                                                                              \
    X(sd_bus_set_address)                                                                          \
    X(sd_bus_set_bus_client)                                                                       \
    X(sd_bus_set_fd)                                                                               \
    X(sd_bus_slot_unref)                                                                           \
    X(sd_bus_start)                                                                                \
    X(sd_bus_wait)

// The functions the keyring uses, resolved from the loaded library.
struct SdBusApi {
#define QUON_SDBUS_MEMBER(name) decltype(&::name) name = nullptr;
    QUON_SDBUS_FUNCTIONS(QUON_SDBUS_MEMBER)
#undef QUON_SDBUS_MEMBER
};

// Loads libsystemd once per process; fails with "load libsystemd: ..." when
// the library or one of its functions is missing.
Result<const SdBusApi*> LoadSdBus();

// The loaded functions; only valid after LoadSdBus succeeded.
const SdBusApi& sdbus();

} // namespace quon::pkg::tokenstore
