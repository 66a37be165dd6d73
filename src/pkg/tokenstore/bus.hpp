#pragma once

#include <chrono>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "pkg/tokenstore/bus_address.hpp"
#include "pkg/tokenstore/sdbus_api.hpp"

// A private session bus connection through sd-bus whose every wait ends at
// one deadline, so a stalled bus or peer cannot hold the command.
namespace quon::pkg::tokenstore {

struct MessageUnref {
    void operator()(sd_bus_message* m) const { sdbus().sd_bus_message_unref(m); }
};
using MessagePtr = std::unique_ptr<sd_bus_message, MessageUnref>;

struct BusUnref {
    void operator()(sd_bus* b) const { sdbus().sd_bus_close_unref(b); }
};

// When waiting ends, and how long that was in the first place (for messages).
struct Deadline {
    explicit Deadline(std::chrono::milliseconds budget)
        : at(std::chrono::steady_clock::now() + budget), budget(budget) {}
    // Time left in microseconds, 0 once passed.
    uint64_t remaining_usec() const;

    std::chrono::steady_clock::time_point at;
    std::chrono::milliseconds budget;
};

// Why a method call failed.
struct CallError {
    std::string name; // the D-Bus error name; empty for local failures
    std::string text;
    bool timed_out = false;
    bool connecting = false; // the bus itself never completed its handshake
};
using CallResult = std::expected<MessagePtr, CallError>;

class Bus {
  public:
    // Starts a connection over `endpoint`: "connect to the session bus:
    // REASON". The handshake runs with the first calls, so they need not
    // wait for it.
    static Result<Bus> connect(BusEndpoint endpoint);

    // A method call to fill with sd_bus_message_append.
    Result<MessagePtr> method(const char* destination, const char* path, const char* interface,
                              const char* member);
    // Sends all `calls` at once and waits for their replies until
    // `deadline`: independent calls cost one round trip together.
    std::vector<CallResult> callAll(std::span<sd_bus_message* const> calls,
                                    const Deadline& deadline);
    CallResult call(sd_bus_message* call, const Deadline& deadline);

  private:
    explicit Bus(sd_bus* bus) : bus_(bus) {}
    std::unique_ptr<sd_bus, BusUnref> bus_;
};

// Fails with "build message: REASON" when an sd-bus message function
// returned a negative errno.
Status checkBuild(int r);

} // namespace quon::pkg::tokenstore
