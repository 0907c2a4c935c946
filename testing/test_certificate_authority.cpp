/*
 * Builds a small certificate chain in memory with OpenSSL. The constructor makes a self-signed CA,
 * uses its key to sign a localhost server certificate, and keeps the results only as PEM text. The
 * CA's private key is dropped when the constructor ends, so nothing more can be signed by that
 * authority afterwards. The Qt configurations parse the stored text anew on each call, and failed
 * OpenSSL steps surface as a StateError.
 */
#include "testing/test_certificate_authority.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

#include "engine/core/errors.h"

namespace zelvo::testing {
namespace {

using PKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;
using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;

// Reports the oldest queued OpenSSL error, then empties the thread's queue so that leftovers are
// not blamed on a later failure.
[[noreturn]] void fail(const std::string& what) {
    const unsigned long code = ERR_get_error();
    char detail[256] = "no detail";
    if (code != 0) ERR_error_string_n(code, detail, sizeof detail);
    ERR_clear_error();
    throw StateError("test CA: " + what + " failed (" + detail + ")");
}

// Tests for above zero, not for 1, because X509_sign returns the signature's length on success.
void check(int result, const char* what) {
    if (result <= 0) fail(what);
}

PKey makeKey() {
    PKey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free);
    if (!key) fail("key generation");
    return key;
}

// The value uses OpenSSL's configuration syntax, where a leading "critical," sets the critical
// flag. X509_add_ext stores a copy, so the extension is freed here, before check() can throw.
void addExtension(X509* cert, X509V3_CTX* ctx, int nid, const std::string& value) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value.c_str());
    if (!ext) fail("extension " + value);
    const int added = X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
    check(added, "adding an extension");
}

// A version 3 certificate for `key`, with a random serial, valid from an hour ago (clock skew) for a year.
Cert makeCertificate(EVP_PKEY* key, const std::string& commonName) {
    // Issuer, extensions and signature are left to the caller; the certificate is unusable until
    // they are set.
    Cert cert(X509_new(), X509_free);
    if (!cert) fail("X509_new");
    check(X509_set_version(cert.get(), X509_VERSION_3), "set version");
    unsigned char serial[8];
    check(RAND_bytes(serial, sizeof serial), "serial");
    // With the top bit clear (0xff becomes 0x7f), the DER integer needs no leading zero byte.
    serial[0] &= 0x7f;  // positive
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    if (!bn || !BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()))) {
        // BN_free accepts null, so this covers both ways the condition can fail.
        BN_free(bn);
        fail("serial");
    }
    BN_free(bn);
    if (!X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60 * 60)) fail("notBefore");
    if (!X509_gmtime_adj(X509_getm_notAfter(cert.get()), 365L * 24 * 60 * 60)) fail("notAfter");
    // Points into the certificate, so the entries added below change it directly and the name must
    // not be freed.
    X509_NAME* name = X509_get_subject_name(cert.get());
    check(X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                                     reinterpret_cast<const unsigned char*>("Zelvo Test"), -1, -1, 0),
          "subject O");
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                     reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0),
          "subject CN");
    check(X509_set_pubkey(cert.get(), key), "set public key");
    return cert;
}

std::string certificatePem(X509* cert) {
    Bio bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!bio) fail("BIO_new");
    check(PEM_write_bio_X509(bio.get(), cert), "PEM_write_bio_X509");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // The buffer belongs to the BIO and has no terminating zero, so it is copied by length before
    // the BIO goes.
    return std::string(data, static_cast<size_t>(size));
}

std::string keyPem(EVP_PKEY* key) {
    Bio bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!bio) fail("BIO_new");
    // No cipher is given, so the key is written unencrypted and serverSslConfiguration() can load
    // it without a passphrase.
    check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr), "PEM_write_bio_PrivateKey");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(size));
}

}  // namespace

TestCertificateAuthority::TestCertificateAuthority(const std::vector<std::string>& extraDnsNames) {
    PKey caKey = makeKey();
    Cert ca = makeCertificate(caKey.get(), "Zelvo Test CA");
    check(X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get())), "CA issuer");
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The CA is both issuer and subject here. "hash" below reads the subject's public key through
    // this context, so the key must already be set.
    X509V3_set_ctx(&ctx, ca.get(), ca.get(), nullptr, nullptr, 0);
    addExtension(ca.get(), &ctx, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(ca.get(), &ctx, NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(ca.get(), &ctx, NID_subject_key_identifier, "hash");
    // Signing comes last because the signature covers the issuer and extensions; a later change
    // would invalidate it.
    check(X509_sign(ca.get(), caKey.get(), EVP_sha256()), "signing the CA");

    PKey serverKey = makeKey();
    Cert server = makeCertificate(serverKey.get(), "localhost");
    check(X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get())), "server issuer");
    X509V3_set_ctx_nodb(&ctx);
    // The issuer is now the CA, whose subject key identifier must already exist: "keyid:always"
    // below copies it and fails without one.
    X509V3_set_ctx(&ctx, ca.get(), server.get(), nullptr, nullptr, 0);
    std::string altNames = "DNS:localhost,IP:127.0.0.1";
    for (const std::string& dns : extraDnsNames) {
        // A comma would smuggle another entry into the list.
        if (dns.empty() || dns.find_first_of(", \t\r\n") != std::string::npos)
            throw StateError("test CA: bad DNS name \"" + dns + "\"");
        altNames += ",DNS:" + dns;
    }
    addExtension(server.get(), &ctx, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(server.get(), &ctx, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    addExtension(server.get(), &ctx, NID_ext_key_usage, "serverAuth");
    addExtension(server.get(), &ctx, NID_subject_key_identifier, "hash");
    addExtension(server.get(), &ctx, NID_authority_key_identifier, "keyid:always");
    addExtension(server.get(), &ctx, NID_subject_alt_name, altNames);
    check(X509_sign(server.get(), caKey.get(), EVP_sha256()), "signing the server certificate");

    caCertificatePem_ = certificatePem(ca.get());
    serverCertificatePem_ = certificatePem(server.get());
    serverKeyPem_ = keyPem(serverKey.get());
}

const TestCertificateAuthority& TestCertificateAuthority::shared() {
    // The wildcard covers one label, as in "api.zelvo.test", but not the bare "zelvo.test", so
    // both are listed. If construction throws, the next call tries again.
    static const TestCertificateAuthority authority({"zelvo.test", "*.zelvo.test"});
    return authority;
}

void TestCertificateAuthority::writeCaCertificate(const std::string& path) const {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw StateError("cannot write the CA certificate to " + path + ": " + file.errorString().toStdString());
    const QByteArray pem = QByteArray::fromStdString(caCertificatePem_);
    // QFile buffers writes, so the flush brings a full disk to light here instead of losing the
    // error on close.
    if (file.write(pem) != pem.size() || !file.flush())
        throw StateError("cannot write the CA certificate to " + path + ": " + file.errorString().toStdString());
}

QSslConfiguration TestCertificateAuthority::clientSslConfiguration() const {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // Replaces the default roots instead of adding to them, so servers with publicly issued
    // certificates fail verification.
    config.setCaCertificates(QSslCertificate::fromData(QByteArray::fromStdString(caCertificatePem_), QSsl::Pem));
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return config;
}

QSslConfiguration TestCertificateAuthority::serverSslConfiguration() const {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(QSslCertificate(QByteArray::fromStdString(serverCertificatePem_), QSsl::Pem));
    // The algorithm must match makeKey(): a PEM key of another type would load as a null key.
    config.setPrivateKey(QSslKey(QByteArray::fromStdString(serverKeyPem_), QSsl::Ec, QSsl::Pem));
    config.setPeerVerifyMode(QSslSocket::VerifyNone);  // no client certificates
    return config;
}

}  // namespace zelvo::testing
