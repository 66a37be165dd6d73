#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/error.hpp"
#include "pkg/apiclient/client.hpp"
#include "pkg/config/config.hpp"
#include "pkg/http/http.hpp"
#include "pkg/iostreams/iostreams.hpp"
#include "pkg/tokenstore/store.hpp"

namespace quon::pkg::factory {

// What every command constructor receives: the process's streams, the lazily
// loaded configuration, the token store and the makers of HTTP and API
// clients. One per process, shared by reference.
struct Factory {
    virtual ~Factory() = default; // New() returns a subclass that owns its parts

    iostreams::IOStreams* IOStreams = nullptr;
    // Loads config.yml once; every caller gets the same object and sees
    // changes made to it in memory. Fails with "load config: ...".
    std::function<Result<config::Config*>()> Config;
    tokenstore::Store* TokenStore = nullptr;
    // A fresh plain HTTP client with a 30-second time-out per request.
    std::function<std::unique_ptr<http::Client>()> HTTPClient;
    // A fresh authenticated client for the configuration's host.
    std::function<Result<std::unique_ptr<apiclient::Client>>(const config::Config&)> APIClient;
    // Sent in the user agent and by the login flow.
    std::string AppVersion = "dev";
    // The root's --debug, as the pre-run hook found it.
    bool Debug = false;

    // Config() then APIClient(), the first error unchanged.
    Result<std::unique_ptr<apiclient::Client>> Client();
};

// Parts a Factory is built from; tests substitute streams, store and loader.
struct Parts {
    iostreams::IOStreams* io = nullptr;
    tokenstore::Store* store = nullptr;
    std::function<Result<config::Config>()> load_config = config::Load;
};

// A Factory over the given parts (which must outlive it).
std::unique_ptr<Factory> NewWith(Parts parts);

// The process's Factory: system streams and the keyring-backed store.
std::unique_ptr<Factory> New();

} // namespace quon::pkg::factory
