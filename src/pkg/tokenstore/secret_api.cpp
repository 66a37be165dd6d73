/*
 * Opens libsecret at run time and fills the SecretApi table once per process. GLib symbols are
 * found through the same handle. The first symbol that is missing makes the whole load fail.
 */
#include "pkg/tokenstore/secret_api.hpp"

#include <dlfcn.h>
#include <mutex>

namespace quon::pkg::tokenstore {

namespace {

SecretApi g_api;

Result<const SecretApi*> load() {
    void* lib = ::dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) return fail("load libsecret: {}", ::dlerror());
        // GLib functions resolve through libsecret's own dependencies.
#define QUON_SECRET_RESOLVE(name)                                                                  \
    g_api.name = reinterpret_cast<decltype(&::name)>(::dlsym(lib, #name));                         \
    if (g_api.name == nullptr) return fail("load libsecret: missing {}", #name);
    // Expands into one dlsym lookup and null check for each name in QUON_SECRET_FUNCTIONS.
    QUON_SECRET_FUNCTIONS(QUON_SECRET_RESOLVE)
#undef QUON_SECRET_RESOLVE
    return &g_api;
}

} // namespace

Result<const SecretApi*> LoadSecretApi() {
    static std::once_flag once;
    // Starts as a failure so the static has a value; the once-only lambda replaces it with the
    // real outcome.
    static Result<const SecretApi*> loaded = fail("load libsecret: not attempted");
    // Later calls return the cached result, so a failed load is not retried.
    std::call_once(once, [] { loaded = load(); });
    return loaded;
}

const SecretApi& secret_lib() {
    return g_api;
}

} // namespace quon::pkg::tokenstore
