#include <optional>
#include <string>
#include <vector>

#include "base/start_soon.hpp"
#include "pkg/tokenstore/bus.hpp"
#include "pkg/tokenstore/keyring.hpp"
#include "pkg/tokenstore/session_cipher.hpp"

// The Secret Service protocol spoken directly over the session bus.
namespace quon::pkg::tokenstore {

namespace {

constexpr const char* kBusName = "org.freedesktop.secrets";
constexpr const char* kServicePath = "/org/freedesktop/secrets";
constexpr const char* kServiceIface = "org.freedesktop.Secret.Service";
constexpr const char* kCollectionIface = "org.freedesktop.Secret.Collection";
constexpr const char* kItemIface = "org.freedesktop.Secret.Item";
constexpr const char* kPromptIface = "org.freedesktop.Secret.Prompt";
constexpr const char* kContentType = "text/plain; charset=utf8";
// No prompt is wanted: an object path of "/" in its place says so.
constexpr std::string_view kNoPrompt = "/";
// Asking the bus whether the service is there after it went quiet.
constexpr std::chrono::milliseconds kOwnerCheckTimeout{1000};

Error notFound() {
    return Error("secret not found in keyring", ErrorId::not_found);
}

struct Found {
    std::vector<std::string> unlocked;
    std::vector<std::string> locked;
};

Result<std::vector<std::string>> readPaths(sd_bus_message* m) {
    const auto& api = sdbus();
    QUON_TRY(checkBuild(api.sd_bus_message_enter_container(m, 'a', "o")));
    std::vector<std::string> paths;
    const char* path = nullptr;
    int r = 0;
    while ((r = api.sd_bus_message_read(m, "o", &path)) > 0)
        paths.emplace_back(path);
    QUON_TRY(checkBuild(r));
    QUON_TRY(checkBuild(api.sd_bus_message_exit_container(m)));
    return paths;
}

Status appendAttributes(sd_bus_message* m, const std::string& service, const std::string& account) {
    return checkBuild(sdbus().sd_bus_message_append(m, "a{ss}", 2, "service", service.c_str(),
                                                    "username", account.c_str()));
}

// One keyring operation: its bus connection, its deadline, and whether a
// Secret Service is known to be there. Once one is, every failure carries
// ErrorId::keyring_failed: the keyring may hold an entry it could not reach.
class Conversation {
  public:
    static Result<Conversation> start(BusEndpoint endpoint, std::chrono::milliseconds timeout) {
        Deadline deadline(timeout);
        Bus bus = QUON_TRY(Bus::connect(std::move(endpoint)));
        return Conversation(std::move(bus), deadline);
    }

    Error error(std::string text) const {
        return Error(std::move(text), present_ ? ErrorId::keyring_failed : ErrorId::none);
    }

    Result<MessagePtr> method(const std::string& path, const char* interface, const char* member) {
        return bus_.method(kBusName, path.c_str(), interface, member);
    }

    // Sends independent calls together: one round trip instead of several.
    std::vector<CallResult> callAll(std::initializer_list<const MessagePtr*> calls) {
        std::vector<sd_bus_message*> raw;
        for (const MessagePtr* m : calls)
            raw.push_back(m->get());
        return bus_.callAll(raw, deadline_);
    }

    // The reply of a call, or its failure told as `what`.
    Result<MessagePtr> accept(CallResult reply, std::string_view what) {
        if (!reply) return failed(reply.error(), what);
        present_ = true;
        return std::move(*reply);
    }

    Result<MessagePtr> call(const MessagePtr& message, std::string_view what) {
        return accept(bus_.call(message.get(), deadline_), what);
    }

    // Asks for the session secrets travel in, encrypted with `keys` as
    // other clients of the service do; acceptSession completes it.
    Result<MessagePtr> sessionRequest(Result<SessionCipher> keys) {
        cipher_ = QUON_TRY(std::move(keys));
        auto m = QUON_TRY(method(kServicePath, kServiceIface, "OpenSession"));
        QUON_TRY(checkBuild(sdbus().sd_bus_message_append(m.get(), "s", kDhAlgorithm.data())));
        QUON_TRY(appendByteVariant(m.get(), cipher_->publicKey()));
        return m;
    }

    // A service without encryption gets a session in the clear.
    Status acceptSession(CallResult reply) {
        constexpr std::string_view what = "open the Secret Service";
        if (!reply && reply.error().name == "org.freedesktop.DBus.Error.NotSupported") {
            cipher_.reset();
            return openPlainSession();
        }
        auto m = QUON_TRY(accept(std::move(reply), what));
        const auto& api = sdbus();
        const void* peer = nullptr;
        size_t size = 0;
        const char* path = nullptr;
        QUON_TRY(checkBuild(api.sd_bus_message_enter_container(m.get(), 'v', "ay")));
        QUON_TRY(checkBuild(api.sd_bus_message_read_array(m.get(), 'y', &peer, &size)));
        QUON_TRY(checkBuild(api.sd_bus_message_exit_container(m.get())));
        QUON_TRY(checkBuild(api.sd_bus_message_read(m.get(), "o", &path)));
        auto agreed = cipher_->agree({static_cast<const std::uint8_t*>(peer), size});
        if (!agreed) return fail(error(fmt::format("{}: {}", what, agreed.error().message())));
        session_ = path;
        return {};
    }

    Result<MessagePtr> searchRequest(const std::string& service, const std::string& account) {
        auto m = QUON_TRY(method(kServicePath, kServiceIface, "SearchItems"));
        QUON_TRY(appendAttributes(m.get(), service, account));
        return m;
    }

    Result<Found> acceptSearch(CallResult reply) {
        auto m = QUON_TRY(accept(std::move(reply), "search the keyring"));
        Found found;
        found.unlocked = QUON_TRY(readPaths(m.get()));
        found.locked = QUON_TRY(readPaths(m.get()));
        return found;
    }

    // Calls Unlock and refuses the prompt it may return: a command-line tool
    // must never wait for a password dialog.
    Status unlockWithoutPrompt(const std::string& path) {
        auto m = QUON_TRY(method(kServicePath, kServiceIface, "Unlock"));
        QUON_TRY(checkBuild(sdbus().sd_bus_message_append(m.get(), "ao", 1, path.c_str())));
        auto reply = QUON_TRY(call(m, "unlock the keyring"));
        auto unlocked = QUON_TRY(readPaths(reply.get()));
        const char* prompt = nullptr;
        QUON_TRY(checkBuild(sdbus().sd_bus_message_read(reply.get(), "o", &prompt)));
        if (prompt != kNoPrompt) {
            dismiss(prompt);
            return fail(error("the keyring is locked and unlocking it needs a password prompt"));
        }
        if (unlocked.empty()) return fail(error("the keyring is locked"));
        return {};
    }

    Result<MessagePtr> aliasRequest(const char* alias) {
        auto m = QUON_TRY(method(kServicePath, kServiceIface, "ReadAlias"));
        QUON_TRY(checkBuild(sdbus().sd_bus_message_append(m.get(), "s", alias)));
        return m;
    }

    // The login collection, else the default one (the replies of their
    // aliases, in that order), unlocked.
    Result<std::string> targetCollection(std::vector<CallResult> aliases) {
        constexpr std::string_view what = "find the keyring collection";
        for (CallResult& reply : aliases) {
            auto m = QUON_TRY(accept(std::move(reply), what));
            const char* found = nullptr;
            QUON_TRY(checkBuild(sdbus().sd_bus_message_read(m.get(), "o", &found)));
            if (found == kNoPrompt) continue; // "/" here means no such alias
            std::string path = found;
            auto get = QUON_TRY(method(path, "org.freedesktop.DBus.Properties", "Get"));
            QUON_TRY(checkBuild(
                sdbus().sd_bus_message_append(get.get(), "ss", kCollectionIface, "Locked")));
            auto locked_reply = QUON_TRY(call(get, what));
            int locked = 0;
            QUON_TRY(
                checkBuild(sdbus().sd_bus_message_read(locked_reply.get(), "v", "b", &locked)));
            if (locked) QUON_TRY(unlockWithoutPrompt(path));
            return path;
        }
        return fail(error("the keyring has no login or default collection"));
    }

    Result<std::string> readSecret(const std::string& item) {
        auto m = QUON_TRY(method(item, kItemIface, "GetSecret"));
        QUON_TRY(checkBuild(sdbus().sd_bus_message_append(m.get(), "o", session_.c_str())));
        auto reply = QUON_TRY(call(m, "read the keyring item"));
        const auto& api = sdbus();
        const char* session = nullptr;
        const void* params = nullptr;
        const void* value = nullptr;
        size_t params_size = 0, value_size = 0;
        QUON_TRY(checkBuild(api.sd_bus_message_enter_container(reply.get(), 'r', "oayays")));
        QUON_TRY(checkBuild(api.sd_bus_message_read(reply.get(), "o", &session)));
        QUON_TRY(
            checkBuild(api.sd_bus_message_read_array(reply.get(), 'y', &params, &params_size)));
        QUON_TRY(checkBuild(api.sd_bus_message_read_array(reply.get(), 'y', &value, &value_size)));
        const auto* bytes = static_cast<const std::uint8_t*>(value);
        if (!cipher_) return std::string(bytes, bytes + value_size);
        auto plain = cipher_->open({static_cast<const std::uint8_t*>(params), params_size},
                                   {bytes, value_size});
        if (!plain)
            return fail(error(fmt::format("read the keyring item: {}", plain.error().message())));
        return std::move(*plain);
    }

    Status createItem(const std::string& collection, const std::string& service,
                      const std::string& account, std::string_view secret) {
        const auto& api = sdbus();
        auto m = QUON_TRY(method(collection, kCollectionIface, "CreateItem"));
        sd_bus_message* w = m.get();
        const std::string label = fmt::format("Password for '{}' on '{}'", account, service);
        QUON_TRY(checkBuild(api.sd_bus_message_open_container(w, 'a', "{sv}")));
        QUON_TRY(checkBuild(api.sd_bus_message_append(
            w, "{sv}", "org.freedesktop.Secret.Item.Label", "s", label.c_str())));
        QUON_TRY(checkBuild(api.sd_bus_message_open_container(w, 'e', "sv")));
        QUON_TRY(checkBuild(
            api.sd_bus_message_append(w, "s", "org.freedesktop.Secret.Item.Attributes")));
        QUON_TRY(checkBuild(api.sd_bus_message_open_container(w, 'v', "a{ss}")));
        QUON_TRY(appendAttributes(w, service, account));
        QUON_TRY(checkBuild(api.sd_bus_message_close_container(w)));
        QUON_TRY(checkBuild(api.sd_bus_message_close_container(w)));
        QUON_TRY(checkBuild(api.sd_bus_message_close_container(w)));

        Sealed sealed;
        if (cipher_) {
            auto s = cipher_->seal(secret);
            if (!s)
                return fail(error(fmt::format("store the keyring item: {}", s.error().message())));
            sealed = std::move(*s);
        } else {
            sealed.ciphertext.assign(secret.begin(), secret.end());
        }
        QUON_TRY(checkBuild(api.sd_bus_message_open_container(w, 'r', "oayays")));
        QUON_TRY(checkBuild(api.sd_bus_message_append(w, "o", session_.c_str())));
        QUON_TRY(checkBuild(
            api.sd_bus_message_append_array(w, 'y', sealed.iv.data(), sealed.iv.size())));
        QUON_TRY(checkBuild(api.sd_bus_message_append_array(w, 'y', sealed.ciphertext.data(),
                                                            sealed.ciphertext.size())));
        QUON_TRY(checkBuild(api.sd_bus_message_append(w, "s", kContentType)));
        QUON_TRY(checkBuild(api.sd_bus_message_close_container(w)));
        QUON_TRY(checkBuild(api.sd_bus_message_append(w, "b", 1))); // replace an existing entry

        auto reply = QUON_TRY(call(m, "store the keyring item"));
        const char* item = nullptr;
        const char* prompt = nullptr;
        QUON_TRY(checkBuild(api.sd_bus_message_read(reply.get(), "oo", &item, &prompt)));
        if (prompt != kNoPrompt) {
            dismiss(prompt);
            return fail(error("storing in the keyring needs a password prompt"));
        }
        return {};
    }

    Status deleteItem(const std::string& item) {
        auto m = QUON_TRY(method(item, kItemIface, "Delete"));
        auto reply = QUON_TRY(call(m, "delete the keyring item"));
        const char* prompt = nullptr;
        QUON_TRY(checkBuild(sdbus().sd_bus_message_read(reply.get(), "o", &prompt)));
        if (prompt != kNoPrompt) {
            dismiss(prompt);
            return fail(error("deleting from the keyring needs a password prompt"));
        }
        return {};
    }

  private:
    Conversation(Bus bus, Deadline deadline) : bus_(std::move(bus)), deadline_(deadline) {}

    std::unexpected<Error> failed(const CallError& e, std::string_view what) {
        if (e.connecting) {
            if (e.timed_out)
                return fail(error(fmt::format("connect to the session bus: no answer within {} ms",
                                              deadline_.budget.count())));
            return fail(error(fmt::format("connect to the session bus: {}", e.text)));
        }
        const bool absent = e.name == "org.freedesktop.DBus.Error.ServiceUnknown" ||
                            e.name == "org.freedesktop.DBus.Error.NameHasNoOwner";
        // An error the service sent shows it is there; a silent service is
        // there when the bus knows an owner of its name.
        if (!e.name.empty() && !absent && !e.timed_out) present_ = true;
        if (e.timed_out && !present_) present_ = serviceHasOwner();
        if (e.timed_out)
            return fail(
                error(fmt::format("{}: no answer within {} ms", what, deadline_.budget.count())));
        return fail(error(fmt::format("{}: {}", what, e.text)));
    }

    Status openPlainSession() {
        auto m = QUON_TRY(method(kServicePath, kServiceIface, "OpenSession"));
        QUON_TRY(checkBuild(sdbus().sd_bus_message_append(m.get(), "sv", "plain", "s", "")));
        auto reply = QUON_TRY(call(m, "open the Secret Service"));
        const char* output = nullptr;
        const char* path = nullptr;
        QUON_TRY(checkBuild(sdbus().sd_bus_message_read(reply.get(), "vo", "s", &output, &path)));
        session_ = path;
        return {};
    }

    static Status appendByteVariant(sd_bus_message* m, const Bytes& bytes) {
        const auto& api = sdbus();
        QUON_TRY(checkBuild(api.sd_bus_message_open_container(m, 'v', "ay")));
        QUON_TRY(checkBuild(api.sd_bus_message_append_array(m, 'y', bytes.data(), bytes.size())));
        return checkBuild(api.sd_bus_message_close_container(m));
    }

    void dismiss(const char* prompt) {
        auto m = method(prompt, kPromptIface, "Dismiss");
        if (m) (void)bus_.call(m->get(), deadline_);
    }

    bool serviceHasOwner() {
        auto m = bus_.method("org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus", "NameHasOwner");
        if (!m || sdbus().sd_bus_message_append(m->get(), "s", kBusName) < 0) return false;
        auto reply = bus_.call(m->get(), Deadline(kOwnerCheckTimeout));
        int owned = 0;
        return reply && sdbus().sd_bus_message_read(reply->get(), "b", &owned) >= 0 && owned;
    }

    Bus bus_;
    Deadline deadline_;
    bool present_ = false;
    std::string session_;
    std::optional<SessionCipher> cipher_;
};

class SecretServiceKeyring final : public Keyring {
  public:
    explicit SecretServiceKeyring(std::chrono::milliseconds timeout) : timeout_(timeout) {}

    Result<std::string> get(std::string_view name, std::string_view account) override {
        BusEndpoint endpoint = QUON_TRY(FindSessionBus());
        // A key pair takes a few milliseconds, most of them the crypto
        // library's first use: made while libsystemd loads and connects.
        auto keys = StartSoon(SessionCipher::generate);
        auto conv = QUON_TRY(Conversation::start(std::move(endpoint), timeout_));
        auto search = QUON_TRY(conv.searchRequest(std::string(name), std::string(account)));
        auto session = QUON_TRY(conv.sessionRequest(keys.get()));
        auto replies = conv.callAll({&search, &session});
        auto found = QUON_TRY(conv.acceptSearch(std::move(replies[0])));
        // Like other clients: the first unlocked match, else a locked one.
        std::string item;
        if (!found.unlocked.empty()) {
            item = found.unlocked.front();
        } else if (!found.locked.empty()) {
            item = found.locked.front();
            QUON_TRY(conv.unlockWithoutPrompt(item));
        } else {
            return fail(notFound());
        }
        QUON_TRY(conv.acceptSession(std::move(replies[1])));
        return conv.readSecret(item);
    }

    Status set(std::string_view name, std::string_view account, std::string_view secret) override {
        BusEndpoint endpoint = QUON_TRY(FindSessionBus());
        auto keys = StartSoon(SessionCipher::generate);
        auto conv = QUON_TRY(Conversation::start(std::move(endpoint), timeout_));
        auto session = QUON_TRY(conv.sessionRequest(keys.get()));
        auto login = QUON_TRY(conv.aliasRequest("login"));
        auto fallback = QUON_TRY(conv.aliasRequest("default"));
        auto replies = conv.callAll({&session, &login, &fallback});
        QUON_TRY(conv.acceptSession(std::move(replies[0])));
        std::vector<CallResult> aliases;
        aliases.push_back(std::move(replies[1]));
        aliases.push_back(std::move(replies[2]));
        std::string collection = QUON_TRY(conv.targetCollection(std::move(aliases)));
        return conv.createItem(collection, std::string(name), std::string(account), secret);
    }

    bool present() const override { return FindSessionBus().has_value(); }

    Status del(std::string_view name, std::string_view account) override {
        auto conv = QUON_TRY(Conversation::start(QUON_TRY(FindSessionBus()), timeout_));
        auto search = QUON_TRY(conv.searchRequest(std::string(name), std::string(account)));
        auto found = QUON_TRY(conv.acceptSearch(std::move(conv.callAll({&search}).front())));
        if (found.unlocked.empty() && found.locked.empty()) return fail(notFound());
        for (const std::string& item : found.locked)
            QUON_TRY(conv.unlockWithoutPrompt(item));
        for (const auto* list : {&found.unlocked, &found.locked})
            for (const std::string& item : *list)
                QUON_TRY(conv.deleteItem(item));
        return {};
    }

  private:
    std::chrono::milliseconds timeout_;
};

} // namespace

std::unique_ptr<Keyring> NewSecretServiceKeyring(std::chrono::milliseconds timeout) {
    return std::make_unique<SecretServiceKeyring>(timeout);
}

} // namespace quon::pkg::tokenstore
