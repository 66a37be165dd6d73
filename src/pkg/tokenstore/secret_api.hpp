/*
 * Declares the table of GLib, GIO and libsecret functions the keyring calls, and the two entry
 * points that fill it and hand it out. The library headers are included only for their
 * declarations: each table member takes its type from the declared function, so every call through
 * the table is type-checked against the real signature. Callers run LoadSecretApi first and then
 * reach the functions through secret_lib(); the deleters in glib_ptr.hpp go through it as well.
 */
#pragma once

#include <gio/gio.h>
#include <libsecret/secret.h>

#include "base/error.hpp"

// libsecret (and the GLib stack under it) is loaded on first use rather than
// linked: most commands never touch the keyring, and loading GLib costs every
// start-up a few milliseconds and megabytes.
namespace quon::pkg::tokenstore {

// The list of every function name the keyring resolves, written once and expanded twice: into the
// members of SecretApi below and into the dlsym lookups in secret_api.cpp. Adding a name here both
// declares and loads it. Each name must match an exported symbol exactly, because the stringified
// name is what dlsym searches for, and a name the library lacks makes the whole load fail.
#define QUON_SECRET_FUNCTIONS(X)                                                                   \
    X(g_bus_get_sync)                                                                              \
    X(g_cancellable_cancel)                                                                        \
    X(g_cancellable_new)                                                                           \
    X(g_dbus_connection_call_sync)                                                                 \
    X(g_dbus_connection_set_exit_on_close)                                                         \
    X(g_dbus_proxy_call_sync)                                                                      \
    X(g_dbus_proxy_get_connection)                                                                 \
    X(g_dbus_proxy_get_name)                                                                       \
    X(g_dbus_proxy_get_object_path)                                                                \
    X(g_error_free)                                                                                \
    X(g_free)                                                                                      \
    X(g_hash_table_insert)                                                                         \
    X(g_hash_table_new_full)                                                                       \
    X(g_hash_table_unref)                                                                          \
    X(g_list_free_full)                                                                            \
    X(g_object_unref)                                                                              \
    X(g_str_equal)                                                                                 \
    X(g_str_hash)                                                                                  \
    X(g_strndup)                                                                                   \
    X(g_variant_get)                                                                               \
    X(g_variant_n_children)                                                                        \
    X(g_variant_new)                                                                               \
    X(g_variant_unref)                                                                             \
    X(secret_collection_for_alias_sync)                                                            \
    X(secret_collection_get_locked)                                                                \
    X(secret_item_create_sync)                                                                     \
    X(secret_item_delete_sync)                                                                     \
    X(secret_item_get_locked)                                                                      \
    X(secret_item_get_secret)                                                                      \
    X(secret_item_load_secret_sync)                                                                \
    X(secret_service_get_sync)                                                                     \
    X(secret_service_search_sync)                                                                  \
    X(secret_value_get)                                                                            \
    X(secret_value_new)                                                                            \
    X(secret_value_unref)

// The functions the keyring uses, resolved from the loaded library.
struct SecretApi {
// Each member is a pointer of its function's own type, null until LoadSecretApi resolves it.
#define QUON_SECRET_MEMBER(name) decltype(&::name) name = nullptr;
    QUON_SECRET_FUNCTIONS(QUON_SECRET_MEMBER)
#undef QUON_SECRET_MEMBER
};

// Loads libsecret once per process; fails with "load libsecret: ..." when
// the library or one of its functions is missing.
Result<const SecretApi*> LoadSecretApi();

// The loaded functions; only valid after LoadSecretApi succeeded.
const SecretApi& secret_lib();

} // namespace quon::pkg::tokenstore
