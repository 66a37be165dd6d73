/*
 * Builds the Factory that commands share. wire fills its callbacks from the given parts. NewWith
 * wraps parts supplied by the caller, while New makes a ProcessFactory that owns the system
 * streams and token store. The configuration is loaded on the first Config() call and cached.
 */
#include "pkg/factory/factory.hpp"

#include <optional>

namespace quon::pkg::factory {

namespace {

constexpr std::chrono::seconds kRequestTimeout{30};

// Owns what New() creates for the process.
struct ProcessFactory : Factory {
    iostreams::IOStreams streams;
    std::unique_ptr<tokenstore::Store> store;
};

void wire(Factory& f, Parts parts) {
    f.IOStreams = parts.io;
    f.TokenStore = parts.store;

    // Copies of the Config callback share this one cache. A failed load leaves the cache empty, so
    // the next call tries again.
    auto cache = std::make_shared<std::optional<config::Config>>();
    f.Config = [cache, load = std::move(parts.load_config)]() -> Result<config::Config*> {
        if (!cache->has_value()) {
            auto loaded = load();
            if (!loaded) return fail(loaded.error().wrap("load config"));
            *cache = std::move(*loaded);
        }
        return &cache->value();
    };

    f.HTTPClient = [] { return std::make_unique<http::Client>(kRequestTimeout); };

    // Captures the Factory by reference, so AppVersion is read at each call rather than when
    // wiring.
    f.APIClient = [&f](const config::Config& cfg) {
        std::string host = cfg.host.empty() ? config::kDefaultHost : cfg.host;
        return apiclient::Client::New(host, "quon-cli/" + f.AppVersion,
                                      std::make_unique<http::Client>(kRequestTimeout),
                                      f.TokenStore);
    };
}

} // namespace

Result<std::unique_ptr<apiclient::Client>> Factory::Client() {
    config::Config* cfg = QUON_TRY(Config());
    return APIClient(*cfg);
}

std::unique_ptr<Factory> NewWith(Parts parts) {
    auto f = std::make_unique<Factory>();
    wire(*f, std::move(parts));
    return f;
}

std::unique_ptr<Factory> New() {
    auto f = std::make_unique<ProcessFactory>();
    f->streams = iostreams::System();
    f->store = tokenstore::New(f->streams.err_out);
    // These parts point into the ProcessFactory's own members, so they live as long as the Factory
    // does.
    wire(*f, Parts{&f->streams, f->store.get()});
    return f;
}

} // namespace quon::pkg::factory
