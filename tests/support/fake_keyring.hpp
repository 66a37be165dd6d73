#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "pkg/tokenstore/keyring.hpp"

namespace quon::pkg::tokenstore::testing {

// An in-memory keyring. With `broken` set every call fails with that message,
// as an unreachable keyring does; with `failing` set, as a keyring that is
// there but cannot be used (locked, stopped answering) does; with `no_bus`
// set, as a machine without any session bus does.
class FakeKeyring : public Keyring {
  public:
    std::map<std::pair<std::string, std::string>, std::string> entries;
    std::optional<std::string> broken;
    std::optional<std::string> failing;
    bool no_bus = false;

    Result<std::string> get(std::string_view service, std::string_view account) override {
        QUON_TRY(usable());
        auto it = entries.find({std::string(service), std::string(account)});
        if (it == entries.end()) return fail(missing());
        return it->second;
    }
    Status set(std::string_view service, std::string_view account,
               std::string_view secret) override {
        QUON_TRY(usable());
        entries[{std::string(service), std::string(account)}] = secret;
        return {};
    }
    Status del(std::string_view service, std::string_view account) override {
        QUON_TRY(usable());
        if (entries.erase({std::string(service), std::string(account)}) == 0)
            return fail(missing());
        return {};
    }

  private:
    Status usable() const {
        if (no_bus) return fail(Error("no D-Bus session bus", ErrorId::no_session_bus));
        if (broken) return fail("{}", *broken);
        if (failing) return fail(Error(*failing, ErrorId::keyring_failed));
        return {};
    }
    static Error missing() { return Error("secret not found in keyring", ErrorId::not_found); }
};

} // namespace quon::pkg::tokenstore::testing
