#include "sandbox/infra/tls.hpp"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace quon::sandbox {

namespace {

struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
struct ExtFree {
    void operator()(X509_EXTENSION* e) const { X509_EXTENSION_free(e); }
};

std::string openssl_error() {
    char buf[256] = {};
    // ERR_get_error takes the earliest queued error, and its text is cut to fit the 256-byte
    // buffer.
    ERR_error_string_n(ERR_get_error(), buf, sizeof buf);
    return buf;
}

bool add_extension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Passing the certificate as both issuer and subject lets the "hash" subject key identifier
    // come from its own public key, which is why set_pubkey has to run before these extensions.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, ExtFree> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

} // namespace

Result<Certificate> make_self_signed_certificate() {
    Certificate out;
    out.key.reset(EVP_EC_gen("P-256"));
    if (!out.key) return fail("generate key: {}", openssl_error());
    out.cert.reset(X509_new());
    auto* cert = out.cert.get();
    auto* name = X509_get_subject_name(cert);
    // Version value 2 means an X.509 v3 certificate, which the extensions need. The serial is the
    // current time in seconds, and validity runs from one hour ago to seven days ahead. CA:TRUE
    // with keyCertSign lets a client trust this certificate as its own root.
    bool ok =
        X509_set_version(cert, 2) == 1 &&
        ASN1_INTEGER_set(X509_get_serialNumber(cert), static_cast<long>(time(nullptr))) == 1 &&
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600) != nullptr &&
        X509_gmtime_adj(X509_getm_notAfter(cert), 7L * 24 * 3600) != nullptr &&
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("quon-sandbox"), -1, -1,
                                   0) == 1 &&
        X509_set_issuer_name(cert, name) == 1 && X509_set_pubkey(cert, out.key.get()) == 1 &&
        add_extension(cert, NID_basic_constraints, "critical,CA:TRUE") &&
        add_extension(cert, NID_key_usage, "critical,digitalSignature,keyCertSign") &&
        add_extension(cert, NID_ext_key_usage, "serverAuth") &&
        add_extension(cert, NID_subject_key_identifier, "hash") &&
        add_extension(cert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") &&
        X509_sign(cert, out.key.get(), EVP_sha256()) > 0;
    if (!ok) return fail("make certificate: {}", openssl_error());

    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) {
        return fail("encode certificate: {}", openssl_error());
    }
    char* data = nullptr;
    auto len = BIO_get_mem_data(bio.get(), &data);
    // The memory BIO owns the bytes that data points to, so they are copied out before the BIO is
    // freed.
    out.pem.assign(data, static_cast<std::size_t>(len));
    return out;
}

} // namespace quon::sandbox
