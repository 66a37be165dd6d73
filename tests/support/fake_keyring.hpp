#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "pkg/tokenstore/keyring.hpp"

namespace quon::pkg::tokenstore::testing {

// An in-memory keyring. With `broken` set every call fails with that message,
// as an unreachable keyring does.
class FakeKeyring : public Keyring {
  public:
    std::map<std::pair<std::string, std::string>, std::string> entries;
    std::optional<std::string> broken;

    Result<std::string> get(std::string_view service, std::string_view account) override {
        if (broken) return fail("{}", *broken);
        auto it = entries.find({std::string(service), std::string(account)});
        if (it == entries.end()) return fail(missing());
        return it->second;
    }
    Status set(std::string_view service, std::string_view account,
               std::string_view secret) override {
        if (broken) return fail("{}", *broken);
        entries[{std::string(service), std::string(account)}] = secret;
        return {};
    }
    Status del(std::string_view service, std::string_view account) override {
        if (broken) return fail("{}", *broken);
        if (entries.erase({std::string(service), std::string(account)}) == 0)
            return fail(missing());
        return {};
    }

  private:
    static Error missing() { return Error("secret not found in keyring", ErrorId::not_found); }
};

} // namespace quon::pkg::tokenstore::testing
