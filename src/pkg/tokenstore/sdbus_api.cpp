/*
 * Opens libsystemd at run time and fills the SdBusApi table by dlsym, once per process. The handle
 * is never closed, so the resolved pointers stay valid for the whole run.
 */
#include "pkg/tokenstore/sdbus_api.hpp"

#include <dlfcn.h>
#include <mutex>

namespace quon::pkg::tokenstore {

namespace {

SdBusApi g_api;

Result<const SdBusApi*> load() {
    void* lib = ::dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) return fail("load libsystemd: {}", ::dlerror());
// Each listed name is looked up under its own symbol name; the first one missing ends the load.
#define QUON_SDBUS_RESOLVE(name)                                                                   \
    g_api.name = reinterpret_cast<decltype(&::name)>(::dlsym(lib, #name));                         \
    if (g_api.name == nullptr) return fail("load libsystemd: missing {}", #name);
    QUON_SDBUS_FUNCTIONS(QUON_SDBUS_RESOLVE)
#undef QUON_SDBUS_RESOLVE
    return &g_api;
}

} // namespace

Result<const SdBusApi*> LoadSdBus() {
    static std::once_flag once;
    static Result<const SdBusApi*> loaded = fail("load libsystemd: not attempted");
    // call_once makes concurrent first callers share a single load. Its result, including a
    // failure, is cached and never retried.
    std::call_once(once, [] { loaded = load(); });
    return loaded;
}

const SdBusApi& sdbus() {
    return g_api;
}

} // namespace quon::pkg::tokenstore
