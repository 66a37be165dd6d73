/*
 * Implements Keyring by speaking the Secret Service D-Bus protocol itself, writing each call with
 * dbus::Writer and reading each reply with dbus::Reader. Conversation holds one operation's bus
 * connection, deadline, encryption session and the present_ flag that decides whether failures
 * carry keyring_failed. SecretLookup splits a get in two: start sends SearchItems and OpenSession
 * together, and finish collects both, unlocks the item if needed, asks for the secret and decrypts
 * it. set opens a session and reads the login and default aliases in one round trip before
 * CreateItem; del searches, unlocks the locked matches and then deletes every match.
 */
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
// Content type sent with every stored secret.
constexpr const char* kContentType = "text/plain; charset=utf8";
// No prompt is wanted: an object path of "/" in its place says so.
constexpr std::string_view kNoPrompt = "/";
// Also serves as the prefix of every session-opening error message.
constexpr std::string_view kOpenSession = "open the Secret Service";
// Asking the bus whether the service is there after it went quiet.
constexpr std::chrono::milliseconds kOwnerCheckTimeout{1000};

// The one failure that says the keyring answered and holds no matching item.
Error notFound() {
    return Error("secret not found in keyring", ErrorId::not_found);
}

// The two object-path arrays of a SearchItems reply, in reply order.
struct Found {
    std::vector<std::string> unlocked;
    std::vector<std::string> locked;
};

// Reads one "ao"; an empty array gives an empty vector.
Result<std::vector<std::string>> readPaths(dbus::Reader& r) {
    std::vector<std::string> paths;
    const auto end = QUON_TRY(r.openArray(4));
    while (r.more(end))
        paths.emplace_back(QUON_TRY(r.string()));
    return paths;
}

// Writes the a{ss} attribute dict with "service" and "username". search and create share it, so a
// stored item matches a later search for the same pair.
void writeAttributes(dbus::Writer& w, std::string_view service, std::string_view account) {
    const auto dict = w.openArray(8);
    for (auto [key, value] : {std::pair{"service", service}, std::pair{"username", account}}) {
        w.openStruct();
        w.string(key);
        w.string(value);
    }
    w.closeArray(dict);
}

// One keyring operation: its bus connection, its deadline, and whether a
// Secret Service is known to be there. Once one is, every failure carries
// ErrorId::keyring_failed: the keyring may hold an entry it could not reach.
class Conversation {
  public:
    // A failure to find or connect to the bus returns here before any Conversation exists, so it
    // keeps whatever ErrorId Bus::connect gave it.
    static Result<Conversation> start(BusEndpoint endpoint, std::chrono::milliseconds timeout) {
        Deadline deadline(timeout);
        Bus bus = QUON_TRY(Bus::connect(std::move(endpoint)));
        return Conversation(std::move(bus), deadline);
    }

    // Until some reply or service error has shown the service is there, a failure carries
    // ErrorId::none.
    Error error(std::string text) const {
        return Error(std::move(text), present_ ? ErrorId::keyring_failed : ErrorId::none);
    }

    static dbus::MethodCall method(std::string path, const char* interface, const char* member,
                                   std::string signature = "") {
        return Method(kBusName, std::move(path), interface, member, std::move(signature));
    }

    // Waits end early, with its error, once `ctx` is done.
    void endWith(const Context& ctx) { deadline_.ctx = ctx; }

    // Sends independent calls together: one round trip instead of several.
    std::vector<std::uint32_t> send(std::initializer_list<const dbus::MethodCall*> calls) {
        // Returns one serial per call in the same order; callers rely on that when they index the
        // replies by position.
        return bus_.send(std::span(calls.begin(), calls.size()));
    }

    std::vector<CallResult> collect(std::span<const std::uint32_t> serials) {
        return bus_.collect(serials, deadline_);
    }

    std::vector<CallResult> callAll(std::initializer_list<const dbus::MethodCall*> calls) {
        return collect(send(calls));
    }

    // The reply of a call, or its failure told as `what`. `read` takes the
    // values of a reply of type `signature` from its body.
    template <class Read>
    auto accept(CallResult reply, std::string_view what, std::string_view signature, Read&& read)
        -> decltype(read(std::declval<dbus::Reader&>())) {
        // Any successful reply marks the service present before its type is checked, so a
        // malformed answer still counts as keyring_failed.
        if (!reply) return failed(reply.error(), what);
        present_ = true;
        // The whole body signature must match exactly; a reply with extra values is refused too.
        if (reply->signature != signature)
            return fail(error(fmt::format("{}: an answer of type \"{}\" where \"{}\" was due", what,
                                          reply->signature, signature)));
        auto body = reply->bodyReader();
        auto values = read(body);
        if (!values) return fail(error(fmt::format("{}: {}", what, values.error().message())));
        return values;
    }

    template <class Read>
    auto call(const dbus::MethodCall& message, std::string_view what, std::string_view signature,
              Read&& read) {
        return accept(bus_.call(message, deadline_), what, signature, std::forward<Read>(read));
    }

    // Asks for the session secrets travel in, encrypted with `keys` as
    // other clients of the service do; acceptSession completes it.
    Result<dbus::MethodCall> sessionRequest(Result<SessionCipher> keys) {
        // Takes the key-generation result itself, so a failure there ends the call before anything
        // is sent.
        cipher_ = QUON_TRY(std::move(keys));
        auto m = method(kServicePath, kServiceIface, "OpenSession", "sv");
        m.body.string(kDhAlgorithm);
        m.body.variant("ay");
        m.body.bytes(cipher_->publicKey());
        return m;
    }

    // The session's path, so that secrets can be asked for in it; its key
    // is agreed on by agreeOnKey(). A service without encryption gets a
    // session in the clear.
    Status acceptSession(CallResult reply) {
        // A service that refuses the encrypted algorithm gets a second OpenSession with "plain".
        // Dropping cipher_ makes openSecret and createItem pass secrets unencrypted from then on.
        if (!reply && reply.error().name == "org.freedesktop.DBus.Error.NotSupported") {
            cipher_.reset();
            return openPlainSession();
        }
        struct Opened {
            Bytes peer;
            std::string path;
        };
        auto opened = QUON_TRY(
            accept(std::move(reply), kOpenSession, "vo", [](dbus::Reader& r) -> Result<Opened> {
                // The variant must hold the service's public key as bytes; the session path
                // follows it.
                if (QUON_TRY(r.variant()) != "ay") return fail("a session answer of another type");
                const auto peer = QUON_TRY(r.bytes());
                return Opened{Bytes(peer.begin(), peer.end()), std::string(QUON_TRY(r.string()))};
            }));
        // peer_ is only read by agreeOnKey, so agreeOnKey must come after this.
        peer_ = std::move(opened.peer);
        session_ = std::move(opened.path);
        return {};
    }

    Status agreeOnKey() {
        // A plain session has no key to agree on.
        if (!cipher_) return {};
        auto agreed = cipher_->agree(peer_);
        if (!agreed)
            return fail(error(fmt::format("{}: {}", kOpenSession, agreed.error().message())));
        return {};
    }

    static dbus::MethodCall searchRequest(std::string_view service, std::string_view account) {
        auto m = method(kServicePath, kServiceIface, "SearchItems", "a{ss}");
        writeAttributes(m.body, service, account);
        return m;
    }

    Result<Found> acceptSearch(CallResult reply) {
        return accept(std::move(reply), "search the keyring", "aoao",
                      [](dbus::Reader& r) -> Result<Found> {
                          Found found;
                          found.unlocked = QUON_TRY(readPaths(r));
                          found.locked = QUON_TRY(readPaths(r));
                          return found;
                      });
    }

    // Calls Unlock and refuses the prompt it may return: a command-line tool
    // must never wait for a password dialog.
    Status unlockWithoutPrompt(const std::string& path) {
        // Unlock takes a list of paths; only this one is sent.
        auto m = method(kServicePath, kServiceIface, "Unlock", "ao");
        const auto paths = m.body.openArray(4);
        m.body.string(path);
        m.body.closeArray(paths);
        auto [unlocked, prompt] =
            QUON_TRY(call(m, "unlock the keyring", "aoo",
                          [](dbus::Reader& r) -> Result<std::pair<std::size_t, std::string>> {
                              const auto unlocked = QUON_TRY(readPaths(r)).size();
                              return std::pair{unlocked, std::string(QUON_TRY(r.string()))};
                          }));
        // A prompt path other than "/" means the service wants a dialog. It is dismissed so it is
        // not left pending, and the unlock fails.
        if (prompt != kNoPrompt) {
            dismiss(prompt);
            return fail(error("the keyring is locked and unlocking it needs a password prompt"));
        }
        // No prompt and nothing unlocked means the service refused outright.
        if (unlocked == 0) return fail(error("the keyring is locked"));
        return {};
    }

    static dbus::MethodCall aliasRequest(const char* alias) {
        auto m = method(kServicePath, kServiceIface, "ReadAlias", "s");
        m.body.string(alias);
        return m;
    }

    // The login collection, else the default one (the replies of their
    // aliases, in that order), unlocked.
    Result<std::string> targetCollection(std::vector<CallResult> aliases) {
        // Aliases are tried in the given order, and the first that names a collection is used even
        // when it is locked. A failed alias reply fails the whole lookup rather than moving on to
        // the next alias.
        constexpr std::string_view what = "find the keyring collection";
        for (CallResult& reply : aliases) {
            const std::string path = QUON_TRY(accept(std::move(reply), what, "o", readPath));
            if (path == kNoPrompt) continue; // "/" here means no such alias
            // Asks the collection's Locked property through the standard Properties interface.
            auto get = method(path, "org.freedesktop.DBus.Properties", "Get", "ss");
            get.body.string(kCollectionIface);
            get.body.string("Locked");
            const bool locked = QUON_TRY(call(get, what, "v", [](dbus::Reader& r) -> Result<bool> {
                if (QUON_TRY(r.variant()) != "b") return fail("a Locked property of another type");
                return r.boolean();
            }));
            if (locked) QUON_TRY(unlockWithoutPrompt(path));
            return path;
        }
        return fail(error("the keyring has no login or default collection"));
    }

    // Uses session_, so it is only valid after acceptSession or openPlainSession has set it.
    dbus::MethodCall secretRequest(const std::string& item) const {
        auto m = method(item, kItemIface, "GetSecret", "o");
        m.body.string(session_);
        return m;
    }

    Result<std::string> openSecret(CallResult reply) {
        constexpr std::string_view what = "read the keyring item";
        auto sealed = QUON_TRY(
            accept(std::move(reply), what, "(oayays)", [](dbus::Reader& r) -> Result<Sealed> {
                QUON_TRY(r.openStruct());
                QUON_TRY(r.string()); // the session
                Sealed s;
                const auto iv = QUON_TRY(r.bytes());
                const auto value = QUON_TRY(r.bytes());
                s.iv.assign(iv.begin(), iv.end());
                s.ciphertext.assign(value.begin(), value.end());
                return s;
            }));
        // In a plain session the value is the secret itself and the IV is unused.
        if (!cipher_) return std::string(sealed.ciphertext.begin(), sealed.ciphertext.end());
        auto plain = cipher_->open(sealed.iv, sealed.ciphertext);
        if (!plain) return fail(error(fmt::format("{}: {}", what, plain.error().message())));
        return std::move(*plain);
    }

    Status createItem(const std::string& collection, std::string_view service,
                      std::string_view account, std::string_view secret) {
        // Body: properties a{sv} (label and attributes), the Secret struct, then the replace flag.
        auto m = method(collection, kCollectionIface, "CreateItem", "a{sv}(oayays)b");
        dbus::Writer& w = m.body;
        const auto properties = w.openArray(8);
        w.openStruct();
        w.string("org.freedesktop.Secret.Item.Label");
        w.variant("s");
        w.string(fmt::format("Password for '{}' on '{}'", account, service));
        w.openStruct();
        w.string("org.freedesktop.Secret.Item.Attributes");
        w.variant("a{ss}");
        writeAttributes(w, service, account);
        w.closeArray(properties);

        Sealed sealed;
        if (cipher_) {
            auto s = cipher_->seal(secret);
            if (!s)
                return fail(error(fmt::format("store the keyring item: {}", s.error().message())));
            sealed = std::move(*s);
        } else {
            sealed.ciphertext.assign(secret.begin(), secret.end());
        }
        w.openStruct();
        w.string(session_);
        w.bytes(sealed.iv);
        w.bytes(sealed.ciphertext);
        w.string(kContentType);
        w.boolean(true); // replace an existing entry

        // CreateItem answers with the new item's path and a prompt path; only the prompt is
        // checked.
        const std::string prompt = QUON_TRY(
            call(m, "store the keyring item", "oo", [](dbus::Reader& r) -> Result<std::string> {
                QUON_TRY(r.string()); // the item
                return readPath(r);
            }));
        if (prompt != kNoPrompt) {
            dismiss(prompt);
            return fail(error("storing in the keyring needs a password prompt"));
        }
        return {};
    }

    Status deleteItem(const std::string& item) {
        const std::string prompt = QUON_TRY(
            call(method(item, kItemIface, "Delete"), "delete the keyring item", "o", readPath));
        if (prompt != kNoPrompt) {
            dismiss(prompt);
            return fail(error("deleting from the keyring needs a password prompt"));
        }
        return {};
    }

  private:
    Conversation(Bus bus, Deadline deadline) : bus_(std::move(bus)), deadline_(deadline) {}

    static Result<std::string> readPath(dbus::Reader& r) {
        return std::string(QUON_TRY(r.string()));
    }

    // Order matters. An abandoned wait, such as one ended by the context, is returned unchanged;
    // bus connection failures are reported next; only then is the service's own state judged.
    std::unexpected<Error> failed(const CallError& e, std::string_view what) {
        if (e.abandoned) return fail(*e.abandoned);
        if (e.connecting) {
            if (e.timed_out)
                return fail(error(fmt::format("connect to the session bus: no answer within {} ms",
                                              deadline_.budget.count())));
            return fail(error(fmt::format("connect to the session bus: {}", e.text)));
        }
        // Both names say no one owns the Secret Service name, so they never mark it present.
        const bool absent = e.name == "org.freedesktop.DBus.Error.ServiceUnknown" ||
                            e.name == "org.freedesktop.DBus.Error.NameHasNoOwner";
        // An error the service sent shows it is there; a silent service is
        // there when the bus knows an owner of its name.
        if (!e.name.empty() && !absent && !e.timed_out) present_ = true;
        // A silent service counts as present only if the bus reports an owner. For example, a hung
        // daemon holding the name gives keyring_failed, while no owner leaves ErrorId::none.
        if (e.timed_out && !present_) present_ = serviceHasOwner();
        if (e.timed_out)
            return fail(
                error(fmt::format("{}: no answer within {} ms", what, deadline_.budget.count())));
        return fail(error(fmt::format("{}: {}", what, e.text)));
    }

    Status openPlainSession() {
        auto m = method(kServicePath, kServiceIface, "OpenSession", "sv");
        // The "plain" algorithm takes an empty string as its input.
        m.body.string("plain");
        m.body.variant("s");
        m.body.string("");
        session_ = QUON_TRY(call(m, kOpenSession, "vo", [](dbus::Reader& r) -> Result<std::string> {
            // The output variant of a plain session carries nothing needed and is skipped whatever
            // its type.
            QUON_TRY(r.skip("v"));
            return readPath(r);
        }));
        return {};
    }

    // Its result is ignored: the operation fails either way.
    void dismiss(const std::string& prompt) {
        (void)bus_.call(method(prompt, kPromptIface, "Dismiss"), deadline_);
    }

    // Uses its own short deadline instead of the operation's; any failure or odd reply counts as
    // no owner.
    bool serviceHasOwner() {
        auto m = Method("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                        "NameHasOwner", "s");
        m.body.string(kBusName);
        auto reply = bus_.call(m, Deadline(kOwnerCheckTimeout));
        if (!reply || reply->signature != "b") return false;
        auto r = reply->bodyReader();
        auto owned = r.boolean();
        return owned && *owned;
    }

    Bus bus_;
    Deadline deadline_;
    bool present_ = false;
    // Empty until a session is opened; GetSecret and CreateItem send it.
    std::string session_;
    // Empty in a plain session.
    std::optional<SessionCipher> cipher_;
    Bytes peer_; // the service's half of the key agreement
};

// A secret being looked up. Starting it sends the search for the item and
// the request for a session; finish() collects both, asks for the secret
// and decrypts it. Between the two the bus and the service do their part
// while the caller does its own.
class SecretLookup final : public PendingSecret {
  public:
    // Never fails itself: any error is stored in conv_ and reported by finish.
    static SecretLookup start(std::string_view name, std::string_view account,
                              std::chrono::milliseconds timeout) {
        auto endpoint = FindSessionBus();
        if (!endpoint) return SecretLookup(fail(std::move(endpoint).error()));
        auto conv = Conversation::start(std::move(*endpoint), timeout);
        if (!conv) return SecretLookup(std::move(conv));
        // The service searches while the key pair is made.
        const auto search = Conversation::searchRequest(name, account);
        // Sent before the key pair is generated, so the service searches while the keys are made.
        const std::uint32_t searched = conv->send({&search}).front();
        auto session = conv->sessionRequest(SessionCipher::generate());
        if (!session) return SecretLookup(fail(std::move(session).error()));
        const std::uint32_t opened = conv->send({&*session}).front();
        return SecretLookup(std::move(conv), {searched, opened});
    }

    Result<std::string> finish(const Context& ctx) override {
        if (!conv_) return fail(conv_.error());
        Conversation& conv = *conv_;
        conv.endWith(ctx);
        // Waits for both replies even when the search finds nothing.
        auto replies = conv.collect(sent_);
        // The search is judged first, so a missing entry gives not_found before the session reply
        // is looked at.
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
        // A refused algorithm turns into a plain session here, through one more call.
        QUON_TRY(conv.acceptSession(std::move(replies[1])));
        // The key is agreed on while the service reads the item.
        const auto request = conv.secretRequest(item);
        // GetSecret is sent before agreeOnKey, so the service reads the item while the shared key
        // is computed.
        const auto asked = conv.send({&request});
        QUON_TRY(conv.agreeOnKey());
        return conv.openSecret(std::move(conv.collect(asked).front()));
    }

  private:
    explicit SecretLookup(Result<Conversation> conv, std::array<std::uint32_t, 2> sent = {})
        : conv_(std::move(conv)), sent_(sent) {}

    Result<Conversation> conv_; // or why the lookup could not begin
    std::array<std::uint32_t, 2> sent_;
};

// Holds only the timeout; each operation opens and uses its own connection.
class SecretServiceKeyring final : public Keyring {
  public:
    explicit SecretServiceKeyring(std::chrono::milliseconds timeout) : timeout_(timeout) {}

    Result<std::string> get(std::string_view name, std::string_view account) override {
        // The background context never ends early, so only the timeout bounds this wait.
        return startGet(name, account)->finish(Context::background());
    }

    std::unique_ptr<PendingSecret> startGet(std::string_view name,
                                            std::string_view account) override {
        return std::make_unique<SecretLookup>(SecretLookup::start(name, account, timeout_));
    }

    Status set(std::string_view name, std::string_view account, std::string_view secret) override {
        auto conv = QUON_TRY(Conversation::start(QUON_TRY(FindSessionBus()), timeout_));
        const auto session = QUON_TRY(conv.sessionRequest(SessionCipher::generate()));
        const auto login = Conversation::aliasRequest("login");
        const auto fallback = Conversation::aliasRequest("default");
        // OpenSession and both ReadAlias calls travel in one round trip; replies come back as
        // session, login, default.
        auto replies = conv.callAll({&session, &login, &fallback});
        QUON_TRY(conv.acceptSession(std::move(replies[0])));
        // The key is agreed on before the collection is chosen, since CreateItem needs it to seal
        // the secret.
        QUON_TRY(conv.agreeOnKey());
        std::vector<CallResult> aliases;
        aliases.push_back(std::move(replies[1]));
        aliases.push_back(std::move(replies[2]));
        std::string collection = QUON_TRY(conv.targetCollection(std::move(aliases)));
        return conv.createItem(collection, name, account, secret);
    }

    Status del(std::string_view name, std::string_view account) override {
        auto conv = QUON_TRY(Conversation::start(QUON_TRY(FindSessionBus()), timeout_));
        const auto search = Conversation::searchRequest(name, account);
        // Searches once; every match is deleted, not only the first.
        auto found = QUON_TRY(conv.acceptSearch(std::move(conv.callAll({&search}).front())));
        if (found.unlocked.empty() && found.locked.empty()) return fail(notFound());
        // All locked matches are unlocked before any deletion, so an unlock that fails leaves
        // every item in place.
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
