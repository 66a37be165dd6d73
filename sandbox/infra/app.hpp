#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>

#include "sandbox/data/store.hpp"
#include "sandbox/infra/jwt.hpp"

namespace quon::sandbox {

struct Options {
    int port = 0;
    bool tls = false;
    std::string cert_out;
    std::string seed = QUON_SANDBOX_SEED;
    int token_ttl = 3600;
    bool auto_approve = false;
    std::size_t items = 250;
    std::size_t contacts = 0; // made-up contacts in database 900
    // Size of every mixed recording; by default it follows the call's duration.
    std::optional<std::uint64_t> recording_size;
    // Polls a re-run transcript answers "processing" to before it completes.
    int transcript_polls = 2;
    bool quiet = false;
};

// Lets handlers that wait (delays, hangs) give up as soon as the server stops,
// so that shutting down never waits for an injected fault.
class Stopper {
  public:
    void stop();
    bool stopped() const;
    // Waits up to `d`; false when the server stopped first.
    bool wait_for(std::chrono::milliseconds d) const;
    void wait() const;

  private:
    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    bool stopped_ = false;
};

// What every endpoint family gets: the options, the shared store, the
// run's token key and the address clients reach us at.
struct App {
    App(Options o, State s) : options(std::move(o)), store(std::move(s)) {}

    Options options;
    Store store;
    TokenSigner signer;
    Stopper stopper;
    std::string base_url;
};

} // namespace quon::sandbox
