#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/context.hpp"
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
// The caller's context may end it sooner.
struct Deadline {
    explicit Deadline(std::chrono::milliseconds budget)
        : at(std::chrono::steady_clock::now() + budget), budget(budget) {}
    // Time left in milliseconds (rounded up), 0 once passed.
    int remaining_ms() const;

    std::chrono::steady_clock::time_point at;
    std::chrono::milliseconds budget;
    Context ctx = Context::background();
};

// Why a method call failed.
struct CallError {
    std::string name; // the D-Bus error name; empty for local failures
    std::string text;
    bool timed_out = false;
    bool connecting = false;        // the bus itself never completed its handshake
    std::optional<Error> abandoned; // the caller's context ended the wait
};
using CallResult = std::expected<dbus::Message, CallError>;

class Bus {
  public:
    // Takes the socket of `endpoint`: "connect to the session bus: REASON"
    // when it has none. The handshake runs with the first calls, so they
    // need not wait for it.
    static Result<Bus> connect(BusEndpoint endpoint);

    // Sends `calls` as far as the socket takes them now, without waiting:
    // their serials, for collect(). Calls sent together, or before the
    // replies of earlier ones are collected, cost one round trip together.
    std::vector<std::uint32_t> send(std::span<const dbus::MethodCall* const> calls);
    // The replies of sent calls, in the order of `serials`, waited for until
    // `deadline`.
    std::vector<CallResult> collect(std::span<const std::uint32_t> serials,
                                    const Deadline& deadline);
    std::vector<CallResult> callAll(std::span<const dbus::MethodCall* const> calls,
                                    const Deadline& deadline);
    CallResult call(const dbus::MethodCall& call, const Deadline& deadline);

  private:
    explicit Bus(BusEndpoint endpoint);
    // Sends what is queued, reads what came, and files the replies, until
    // every one of `serials` has its reply.
    std::optional<CallError> exchange(std::span<const std::uint32_t> serials,
                                      const Deadline& deadline);
    std::optional<CallError> sendSome();
    std::optional<CallError> readHandshake();
    std::optional<CallError> fileMessages();
    CallError broken(std::string text) const;

    BusEndpoint endpoint_;
    std::string out_;
    std::string in_;
    // The bus's Hello goes first, as it must.
    static constexpr std::uint32_t kHelloSerial = 1;
    std::uint32_t next_serial_ = kHelloSerial + 1;
    // Calls sent and not yet collected, with their replies once in.
    std::map<std::uint32_t, std::optional<dbus::Message>> awaited_;
    bool authenticated_ = false;
    bool ready_ = false; // the bus answered Hello
    std::optional<CallError> failed_;
};

// A call to `member` of `interface` on object `path` of `destination`, its
// body (of type `signature`) still to be written.
dbus::MethodCall Method(std::string destination, std::string path, std::string interface,
                        std::string member, std::string signature = "");

} // namespace quon::pkg::tokenstore
