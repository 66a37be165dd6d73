#include "pkg/tokenstore/bus.hpp"

#include "base/files.hpp"

namespace quon::pkg::tokenstore {

uint64_t Deadline::remaining_usec() const {
    auto left = std::chrono::duration_cast<std::chrono::microseconds>(
        at - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<uint64_t>(left.count()) : 0;
}

Status checkBuild(int r) {
    if (r < 0) return fail("build message: {}", errno_text(-r));
    return {};
}

Result<Bus> Bus::connect(BusEndpoint endpoint, const Deadline& deadline) {
    const auto& api = *QUON_TRY(LoadSdBus());
    auto broken = [](int r) { return fail("connect to the session bus: {}", errno_text(-r)); };
    sd_bus* raw = nullptr;
    if (int r = api.sd_bus_new(&raw); r < 0) return broken(r);
    Bus bus(raw);
    int r = endpoint.fd >= 0 ? api.sd_bus_set_fd(raw, endpoint.fd, endpoint.fd)
                             : api.sd_bus_set_address(raw, endpoint.address.c_str());
    if (r < 0) return broken(r);
    if (endpoint.fd >= 0) endpoint.take_fd(); // the bus owns it now
    if ((r = api.sd_bus_set_bus_client(raw, 1)) < 0) return broken(r);
    if ((r = api.sd_bus_start(raw)) < 0) return broken(r);
    // sd_bus_call would wait for the handshake without a limit; drive it here.
    while ((r = api.sd_bus_is_ready(raw)) == 0) {
        if ((r = api.sd_bus_process(raw, nullptr)) < 0) return broken(r);
        if (r > 0) continue;
        const uint64_t left = deadline.remaining_usec();
        if (left == 0)
            return fail("connect to the session bus: no answer within {} ms",
                        deadline.budget.count());
        if ((r = api.sd_bus_wait(raw, left)) < 0) return broken(r);
    }
    if (r < 0) return broken(r);
    return bus;
}

Result<MessagePtr> Bus::method(const char* destination, const char* path, const char* interface,
                               const char* member) {
    sd_bus_message* m = nullptr;
    QUON_TRY(checkBuild(sdbus().sd_bus_message_new_method_call(bus_.get(), &m, destination, path,
                                                               interface, member)));
    return MessagePtr(m);
}

std::expected<MessagePtr, CallError> Bus::call(sd_bus_message* call, const Deadline& deadline) {
    const uint64_t left = deadline.remaining_usec();
    if (left == 0) return std::unexpected(CallError{"", "", true});
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int r = sdbus().sd_bus_call(bus_.get(), call, left, &error, &reply);
    if (r >= 0) return MessagePtr(reply);
    CallError failure;
    failure.timed_out = r == -ETIMEDOUT;
    if (error.name != nullptr) failure.name = error.name;
    failure.text = error.message != nullptr ? error.message : errno_text(-r);
    sdbus().sd_bus_error_free(&error);
    return std::unexpected(std::move(failure));
}

} // namespace quon::pkg::tokenstore
