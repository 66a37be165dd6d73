#pragma once

#include <memory>
#include <string>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include "base/error.hpp"

namespace quon::sandbox {

struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
struct PKeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

struct Certificate {
    std::unique_ptr<X509, X509Free> cert;
    std::unique_ptr<EVP_PKEY, PKeyFree> key;
    std::string pem; // the certificate only, for clients to trust
};

// A fresh self-signed EC P-256 certificate for 127.0.0.1 and localhost. It is
// its own CA so that clients can trust it directly (SSL_CERT_FILE).
Result<Certificate> make_self_signed_certificate();

} // namespace quon::sandbox
