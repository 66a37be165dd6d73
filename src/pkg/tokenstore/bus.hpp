#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "pkg/tokenstore/bus_address.hpp"
#include "pkg/tokenstore/dbus_wire.hpp"

// A private session bus connection, spoken directly on the bus socket: the
// handshake, the bus's Hello and the first calls leave in one write, so a
// conversation costs no round trip of its own and no D-Bus library has to
// be loaded. Every wait ends at one deadline, so a stalled bus or peer
// cannot hold the command.
namespace quon::pkg::tokenstore {

// When waiting ends, and how long that was in the first place (for messages).
struct Deadline {
    explicit Deadline(std::chrono::milliseconds budget)
        : at(std::chrono::steady_clock::now() + budget), budget(budget) {}
    // Time left in milliseconds (rounded up), 0 once passed.
    int remaining_ms() const;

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
using CallResult = std::expected<dbus::Message, CallError>;

class Bus {
  public:
    // Takes the socket of `endpoint`: "connect to the session bus: REASON"
    // when it has none. The handshake runs with the first calls, so they
    // need not wait for it.
    static Result<Bus> connect(BusEndpoint endpoint);

    // Sends all `calls` at once and waits for their replies until
    // `deadline`: independent calls cost one round trip together. Once they
    // are on their way, `meanwhile` (if any) runs before the wait.
    std::vector<CallResult> callAll(std::span<const dbus::MethodCall* const> calls,
                                    const Deadline& deadline,
                                    const std::function<void()>& meanwhile = {});
    CallResult call(const dbus::MethodCall& call, const Deadline& deadline);

  private:
    struct Pending {
        std::uint32_t serial = 0;
        std::optional<dbus::Message> reply;
    };

    explicit Bus(BusEndpoint endpoint);
    // Sends what is queued, reads what came, and files the replies.
    std::optional<CallError> exchange(std::vector<Pending>& pending, const Deadline& deadline);
    std::optional<CallError> sendSome();
    std::optional<CallError> readHandshake();
    std::optional<CallError> fileMessages(std::vector<Pending>& pending);
    CallError broken(std::string text) const;

    BusEndpoint endpoint_;
    std::string out_;
    std::string in_;
    // The bus's Hello goes first, as it must.
    static constexpr std::uint32_t kHelloSerial = 1;
    std::uint32_t next_serial_ = kHelloSerial + 1;
    bool authenticated_ = false;
    bool ready_ = false; // the bus answered Hello
    std::optional<CallError> failed_;
};

// A call to `member` of `interface` on object `path` of `destination`, its
// body (of type `signature`) still to be written.
dbus::MethodCall Method(std::string destination, std::string path, std::string interface,
                        std::string member, std::string signature = "");

} // namespace quon::pkg::tokenstore
