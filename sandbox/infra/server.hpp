#pragma once

#include <memory>
#include <string>
#include <thread>

#include <httplib.h>

#include "base/error.hpp"
#include "sandbox/infra/app.hpp"

namespace quon::sandbox {

// A running sandbox: bound to 127.0.0.1 and serving on a background thread
// until stop() or destruction.
class Sandbox {
  public:
    // Loads the seed, makes the certificate when asked for TLS, binds and
    // starts serving. Returns once requests are being answered.
    static Result<std::unique_ptr<Sandbox>> start(Options options);

    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT".
    const std::string& base_url() const { return app_->base_url; }
    int port() const { return port_; }
    // The PEM of the self-signed certificate; empty without TLS.
    const std::string& certificate_pem() const { return certificate_pem_; }

    // Releases waiting fault handlers, stops accepting and joins the workers.
    void stop();

  private:
    Sandbox() = default;

    std::unique_ptr<App> app_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    std::string certificate_pem_;
};

} // namespace quon::sandbox
