#pragma once

#include <atomic>
#include <chrono>
#include <httplib.h>
#include <mutex>
#include <set>

namespace quon::pkg::oauth {

// The receiver's HTTP server: cpp-httplib's routing and response writing,
// with connection handling of our own. Each connection carries one request
// whose reading must finish within the read limit from its acceptance, and
// the connections are tracked so that a shutdown can end them rather than
// wait for their timeouts.
class CallbackServer : public httplib::Server {
  public:
    explicit CallbackServer(std::chrono::steady_clock::duration read_limit);

    // Ends connections that have not sent anything yet; later connections
    // from the accept queue that have nothing to read are closed at once.
    void close_idle();
    // Ends every connection still open, whatever it is doing.
    void abort_all();

  private:
    struct Connection {
        int fd;
        std::atomic<bool> started{false};
    };
    class Stream;

    bool process_and_close_socket(socket_t sock) override;
    bool track(Connection& conn);
    void untrack(Connection& conn);

    std::chrono::steady_clock::duration read_limit_;
    std::mutex mu_;
    std::set<Connection*> open_;
    enum class Phase { serving, closing, aborted };
    Phase phase_ = Phase::serving;
};

} // namespace quon::pkg::oauth
