/*
 * Builds a throwaway certificate authority in memory with OpenSSL and issues server certificates
 * it signs, all returned as PEM text. newKey makes P-256 keys, makeCertificate fills in the
 * serial, validity, subject, issuer and extensions and then signs, and the two pem overloads
 * serialise a certificate or a private key through a memory BIO. The authority's key and
 * certificate are made once in the constructor, live in Impl for the object's lifetime, and sign
 * every certificate that issue produces. Each OpenSSL object is held by a unique_ptr with its
 * matching free function. Failures in key generation, extension building and signing throw
 * std::runtime_error through check.
 */
#include "TestCertificates.hpp"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace daridu::testing {
namespace {

// Deleters that let unique_ptr release each OpenSSL object with its own free function, so early
// returns and exceptions leak nothing.
struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* c) const { X509_free(c); }
};
struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

Key newKey() {
    Key key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key generation");
    return key;
}

// Builds one extension from its text form, for example "critical,CA:TRUE", and adds it to the
// certificate.
void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The context names the issuer and the subject so that values such as "hash" and "keyid" can
    // be computed from their keys; with no config database, every value must be written literally.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    check(ext != nullptr, "extension");
    // X509_add_ext adds a copy, so the local extension is still owned here and is freed on the
    // next line.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A certificate for `key` named `commonName`, signed by the issuer (itself when none).
Cert makeCertificate(EVP_PKEY* key, const std::string& commonName, X509* issuer,
                     EVP_PKEY* issuerKey, bool authority, const std::string& altNames) {
    Cert cert(X509_new());
    // The value 2 means X.509 version 3, which extensions require.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit keeps the random 128-bit serial positive when it is read as a signed
    // DER integer.
    serial[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // Valid from one hour ago until 24 hours ahead, so a small clock difference cannot make a
    // fresh certificate look not yet valid.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                               0);
    // With no issuer the certificate signs itself: its own subject becomes the issuer name and, at
    // the signing step, its own key signs.
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    if (authority) {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        // The authority key identifier copies the signer's subject key identifier, which links the
        // leaf certificate to the authority certificate that signed it.
        addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid");
        if (!altNames.empty()) addExtension(cert.get(), signer, NID_subject_alt_name, altNames);
    }
    // Signs with SHA-256 using the issuer's key, or the certificate's own key when it is
    // self-signed.
    check(X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) > 0, "signing");
    return cert;
}

std::string pem(X509* cert) {
    Bio bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(bio.get(), cert);
    char* data = nullptr;
    // The returned pointer and length refer to the BIO's own buffer, so the text is copied into
    // the string before the BIO is freed.
    const long n = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(n));
}

std::string pem(EVP_PKEY* key) {
    Bio bio(BIO_new(BIO_s_mem()));
    // The key is written with no cipher and no passphrase, so the PEM text holds it unencrypted.
    PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(n));
}

}  // namespace

struct TestCertificateAuthority::Impl {
    Key key;
    Cert cert;
};

TestCertificateAuthority::TestCertificateAuthority(const std::string& commonName)
    : impl_(std::make_unique<Impl>()) {
    impl_->key = newKey();
    // The authority is self-signed, carries the CA extensions and has no alternative names.
    impl_->cert = makeCertificate(impl_->key.get(), commonName, nullptr, nullptr, true, "");
}

TestCertificateAuthority::~TestCertificateAuthority() = default;

std::string TestCertificateAuthority::certificatePem() const {
    return pem(impl_->cert.get());
}

TlsIdentity TestCertificateAuthority::issue(const std::vector<std::string>& altNames) const {
    std::string joined;
    for (const auto& n : altNames) joined += (joined.empty() ? "" : ",") + n;
    Key key = newKey();
    Cert cert = makeCertificate(key.get(), "Test service", impl_->cert.get(), impl_->key.get(),
                                false, joined);
    // Each issued certificate gets a fresh key; the chain is the leaf followed by the authority
    // certificate, and the key goes separately.
    return {pem(cert.get()) + pem(impl_->cert.get()), pem(key.get())};
}

}  // namespace daridu::testing
