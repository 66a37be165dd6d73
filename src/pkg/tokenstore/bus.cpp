#include "pkg/tokenstore/bus.hpp"

#include <optional>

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

Result<Bus> Bus::connect(BusEndpoint endpoint) {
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
    return bus;
}

Result<MessagePtr> Bus::method(const char* destination, const char* path, const char* interface,
                               const char* member) {
    sd_bus_message* m = nullptr;
    QUON_TRY(checkBuild(sdbus().sd_bus_message_new_method_call(bus_.get(), &m, destination, path,
                                                               interface, member)));
    return MessagePtr(m);
}

namespace {

struct SlotUnref {
    void operator()(sd_bus_slot* s) const { sdbus().sd_bus_slot_unref(s); }
};

struct Pending {
    std::unique_ptr<sd_bus_slot, SlotUnref> slot; // dropping it forgets the call
    MessagePtr reply;
    std::optional<CallError> error;
};

int keepReply(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    static_cast<Pending*>(userdata)->reply.reset(sdbus().sd_bus_message_ref(reply));
    return 1;
}

} // namespace

std::vector<CallResult> Bus::callAll(std::span<sd_bus_message* const> calls,
                                     const Deadline& deadline) {
    const auto& api = sdbus();
    std::vector<Pending> pending(calls.size());
    auto waiting = [&] {
        for (const Pending& p : pending)
            if (!p.reply && !p.error) return true;
        return false;
    };
    auto failRest = [&](CallError e) {
        for (Pending& p : pending)
            if (!p.reply && !p.error) p.error = e;
    };
    auto connecting = [&] { return api.sd_bus_is_ready(bus_.get()) <= 0; };

    // sd-bus's own limit lies past ours, so the deadline below decides.
    const uint64_t limit = deadline.remaining_usec() + 1'000'000;
    for (size_t i = 0; i < calls.size(); ++i) {
        sd_bus_slot* slot = nullptr;
        int r = api.sd_bus_call_async(bus_.get(), &slot, calls[i], keepReply, &pending[i], limit);
        if (r < 0) pending[i].error = CallError{"", errno_text(-r), false, connecting()};
        pending[i].slot.reset(slot);
    }
    while (waiting()) {
        int r = api.sd_bus_process(bus_.get(), nullptr);
        if (r < 0) {
            failRest(CallError{"", errno_text(-r), false, connecting()});
            break;
        }
        if (r > 0) continue;
        const uint64_t left = deadline.remaining_usec();
        if (left == 0) {
            failRest(CallError{"", "", true, connecting()});
            break;
        }
        if ((r = api.sd_bus_wait(bus_.get(), left)) < 0) {
            failRest(CallError{"", errno_text(-r), false, connecting()});
            break;
        }
    }

    std::vector<CallResult> results;
    for (Pending& p : pending) {
        if (p.error) {
            results.emplace_back(std::unexpected(std::move(*p.error)));
        } else if (const sd_bus_error* e = api.sd_bus_message_get_error(p.reply.get())) {
            CallError failure;
            failure.name = e->name != nullptr ? e->name : "";
            failure.text = e->message != nullptr ? e->message : failure.name;
            results.emplace_back(std::unexpected(std::move(failure)));
        } else {
            results.emplace_back(std::move(p.reply));
        }
    }
    return results;
}

CallResult Bus::call(sd_bus_message* call, const Deadline& deadline) {
    return std::move(callAll({&call, 1}, deadline).front());
}

} // namespace quon::pkg::tokenstore
