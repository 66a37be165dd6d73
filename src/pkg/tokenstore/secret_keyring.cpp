#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "pkg/tokenstore/glib_ptr.hpp"
#include "pkg/tokenstore/keyring.hpp"
#include "pkg/tokenstore/watchdog.hpp"

namespace quon::pkg::tokenstore {

namespace {

// Items carry exactly the attributes service and username; not matching the
// schema name keeps entries written by other clients with the same
// attributes visible.
const SecretSchema kSchema = {
    "org.freedesktop.Secret.Generic",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
};

constexpr const char* kContentType = "text/plain; charset=utf8";

Error notFound() {
    return Error("secret not found in keyring", ErrorId::not_found);
}

Error failure(const Watchdog& watchdog, const ErrorSlot& err, std::string_view what) {
    if (watchdog.fired())
        return Error(fmt::format("{}: no answer within {} ms", what, watchdog.timeout().count()));
    return Error(fmt::format("{}: {}", what, err ? err.get()->message : "unknown error"));
}

// Without an address GLib would try to autolaunch a bus through X11; a
// command-line tool should just fall back instead.
bool sessionBusConfigured() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') return false;
    std::string path = std::string(runtime) + "/bus";
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Without a bus there is nothing to load libsecret for.
Status ready() {
    if (!sessionBusConfigured()) return fail("no D-Bus session bus");
    QUON_TRY(LoadSecretApi());
    return {};
}

const char* objectPath(gpointer proxy) {
    return secret_lib().g_dbus_proxy_get_object_path(reinterpret_cast<GDBusProxy*>(proxy));
}

Result<GObjectPtr<SecretService>> connect(const Watchdog& watchdog) {
    ErrorSlot err;
    GObjectPtr<GDBusConnection> bus(
        secret_lib().g_bus_get_sync(G_BUS_TYPE_SESSION, watchdog.cancellable(), err.out()));
    if (!bus) return fail(failure(watchdog, err, "connect to the session bus"));
    // GLib's shared connection ends the process when the bus goes away.
    secret_lib().g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
    GObjectPtr<SecretService> service(secret_lib().secret_service_get_sync(
        SECRET_SERVICE_OPEN_SESSION, watchdog.cancellable(), err.out()));
    if (!service) return fail(failure(watchdog, err, "open the Secret Service"));
    return service;
}

void dismissPrompt(SecretService* service, const char* prompt, const Watchdog& watchdog) {
    GVariant* reply = secret_lib().g_dbus_connection_call_sync(
        secret_lib().g_dbus_proxy_get_connection(reinterpret_cast<GDBusProxy*>(service)),
        secret_lib().g_dbus_proxy_get_name(reinterpret_cast<GDBusProxy*>(service)), prompt,
        "org.freedesktop.Secret.Prompt", "Dismiss", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
        watchdog.cancellable(), nullptr);
    if (reply != nullptr) secret_lib().g_variant_unref(reply);
}

// Calls Unlock directly: libsecret's own unlock would show the password
// prompt and wait for the user, which a command-line tool must never do.
Status unlockWithoutPrompt(SecretService* service, const char* path, const Watchdog& watchdog) {
    const gchar* paths[] = {path, nullptr};
    ErrorSlot err;
    GVariantPtr reply(secret_lib().g_dbus_proxy_call_sync(
        reinterpret_cast<GDBusProxy*>(service), "Unlock",
        secret_lib().g_variant_new("(^ao)", paths), G_DBUS_CALL_FLAGS_NONE, -1,
        watchdog.cancellable(), err.out()));
    if (!reply) return fail(failure(watchdog, err, "unlock the keyring"));
    GVariant* unlocked_raw = nullptr;
    const gchar* prompt = nullptr;
    secret_lib().g_variant_get(reply.get(), "(@ao&o)", &unlocked_raw, &prompt);
    GVariantPtr unlocked(unlocked_raw);
    if (std::string_view(prompt) != "/") {
        dismissPrompt(service, prompt, watchdog);
        return fail("the keyring is locked and unlocking it needs a password prompt");
    }
    if (secret_lib().g_variant_n_children(unlocked.get()) == 0)
        return fail("the keyring is locked");
    return {};
}

// The login collection, else the default one, unlocked.
Result<GObjectPtr<SecretCollection>> targetCollection(SecretService* service,
                                                      const Watchdog& watchdog) {
    for (const char* alias : {"login", SECRET_COLLECTION_DEFAULT}) {
        ErrorSlot err;
        GObjectPtr<SecretCollection> collection(secret_lib().secret_collection_for_alias_sync(
            service, alias, SECRET_COLLECTION_NONE, watchdog.cancellable(), err.out()));
        if (err) return fail(failure(watchdog, err, "find the keyring collection"));
        if (!collection) continue;
        if (secret_lib().secret_collection_get_locked(collection.get()))
            QUON_TRY(unlockWithoutPrompt(service, objectPath(collection.get()), watchdog));
        return collection;
    }
    return fail("the keyring has no login or default collection");
}

GHashTablePtr attributes(std::string_view service, std::string_view account) {
    GHashTablePtr attrs(secret_lib().g_hash_table_new_full(
        secret_lib().g_str_hash, secret_lib().g_str_equal, nullptr, secret_lib().g_free));
    secret_lib().g_hash_table_insert(attrs.get(), const_cast<char*>("service"),
                                     secret_lib().g_strndup(service.data(), service.size()));
    secret_lib().g_hash_table_insert(attrs.get(), const_cast<char*>("username"),
                                     secret_lib().g_strndup(account.data(), account.size()));
    return attrs;
}

// Matching items; an empty list is a null pointer.
Result<GObjectListPtr> search(SecretService* service, std::string_view name,
                              std::string_view account, SecretSearchFlags flags,
                              const Watchdog& watchdog) {
    ErrorSlot err;
    GList* items =
        secret_lib().secret_service_search_sync(service, &kSchema, attributes(name, account).get(),
                                                flags, watchdog.cancellable(), err.out());
    if (err) return fail(failure(watchdog, err, "search the keyring"));
    return GObjectListPtr(items);
}

class SecretServiceKeyring final : public Keyring {
  public:
    explicit SecretServiceKeyring(std::chrono::milliseconds timeout) : timeout_(timeout) {}

    Result<std::string> get(std::string_view name, std::string_view account) override {
        QUON_TRY(ready());
        Watchdog watchdog(timeout_);
        auto service = QUON_TRY(connect(watchdog));
        auto items = QUON_TRY(search(service.get(), name, account, SECRET_SEARCH_NONE, watchdog));
        if (!items) return fail(notFound());
        auto* item = static_cast<SecretItem*>(items->data);
        if (secret_lib().secret_item_get_locked(item))
            QUON_TRY(unlockWithoutPrompt(service.get(), objectPath(item), watchdog));
        ErrorSlot err;
        if (!secret_lib().secret_item_load_secret_sync(item, watchdog.cancellable(), err.out()))
            return fail(failure(watchdog, err, "read the keyring item"));
        SecretValuePtr value(secret_lib().secret_item_get_secret(item));
        if (!value) return fail("the keyring item has no secret");
        gsize length = 0;
        const gchar* data = secret_lib().secret_value_get(value.get(), &length);
        return std::string(data, length);
    }

    Status set(std::string_view name, std::string_view account, std::string_view secret) override {
        QUON_TRY(ready());
        Watchdog watchdog(timeout_);
        auto service = QUON_TRY(connect(watchdog));
        auto collection = QUON_TRY(targetCollection(service.get(), watchdog));
        std::string label = fmt::format("Password for '{}' on '{}'", account, name);
        SecretValuePtr value(secret_lib().secret_value_new(
            secret.data(), static_cast<gssize>(secret.size()), kContentType));
        ErrorSlot err;
        GObjectPtr<SecretItem> item(secret_lib().secret_item_create_sync(
            collection.get(), &kSchema, attributes(name, account).get(), label.c_str(), value.get(),
            SECRET_ITEM_CREATE_REPLACE, watchdog.cancellable(), err.out()));
        if (!item) return fail(failure(watchdog, err, "store the keyring item"));
        return {};
    }

    Status del(std::string_view name, std::string_view account) override {
        QUON_TRY(ready());
        Watchdog watchdog(timeout_);
        auto service = QUON_TRY(connect(watchdog));
        auto items = QUON_TRY(search(service.get(), name, account, SECRET_SEARCH_ALL, watchdog));
        if (!items) return fail(notFound());
        for (GList* l = items.get(); l != nullptr; l = l->next) {
            auto* item = static_cast<SecretItem*>(l->data);
            if (secret_lib().secret_item_get_locked(item))
                QUON_TRY(unlockWithoutPrompt(service.get(), objectPath(item), watchdog));
            ErrorSlot err;
            if (!secret_lib().secret_item_delete_sync(item, watchdog.cancellable(), err.out()))
                return fail(failure(watchdog, err, "delete the keyring item"));
        }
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
