// What the encrypted keyring session costs a command, next to a plain one
// (which computes nothing): the first key pair of the process, the
// agreement with the service's public key (its key derivation included) and
// the decryption of a token, then a second key pair for scale.
// Medians over fresh processes are what a command pays; this prints one
// process's figures, run several times by bench/api.
#include <chrono>
#include <cstdio>

#include <openssl/ssl.h>

#include "pkg/tokenstore/session_cipher.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point& start) {
    const auto now = Clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - start).count();
    start = now;
    return ms;
}

} // namespace

int main() {
    using quon::pkg::tokenstore::SessionCipher;
    // The HTTP library has set up OpenSSL by the time a command looks its
    // token up.
    OPENSSL_init_ssl(0, nullptr);
    auto t = Clock::now();
    auto own = SessionCipher::generate();
    const double first = msSince(t);
    if (!own) return 1;
    auto service = SessionCipher::generate();
    const double second = msSince(t);
    if (!service || !service->agree(own->publicKey())) return 1;
    auto sealed = service->seal(R"({"access_token":"a token of some length","refresh_token":""})");
    if (!sealed) return 1;
    t = Clock::now();
    if (!own->agree(service->publicKey())) return 1;
    const double agree = msSince(t);
    auto token = own->open(sealed->iv, sealed->ciphertext);
    const double open = msSince(t);
    if (!token) return 1;
    std::printf("%.3f %.3f %.3f %.3f\n", first, agree, open, second);
    return 0;
}
