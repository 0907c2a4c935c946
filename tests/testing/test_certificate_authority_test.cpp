// The run-time test CA: its server certificate must chain to it and carry the names clients dial.
#include <QTemporaryDir>
#include <QFile>
#include <gtest/gtest.h>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>

#include "engine/core/errors.h"
#include "testing/test_certificate_authority.h"

namespace zelvo::testing {
namespace {

using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

// Checks generated certificates with OpenSSL directly, independently of the TLS clients that use
// them elsewhere. PEM text from an authority is parsed here, then verified against a root, matched
// against host names or compared with its private key. The tests use both the authority shared by
// the process and ones built with names of their own. The caller owns the returned certificate,
// which is null when the text doesn't parse.
Cert parseCertificate(const std::string& pem) {
    // The BIO reads the string's own memory without copying, so pem must outlive it; it is freed
    // before the return.
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    Cert cert(PEM_read_bio_X509(bio, nullptr, nullptr, nullptr), X509_free);
    BIO_free(bio);
    return cert;
}

// Whether `server` chains to `ca` for TLS server use (purpose and key usage checked).
bool verifies(const std::string& caPem, const std::string& serverPem) {
    Cert ca = parseCertificate(caPem);
    Cert server = parseCertificate(serverPem);
    if (!ca || !server) return false;
    X509_STORE* store = X509_STORE_new();
    // The store takes its own reference, so it and `ca` can be released in either order.
    X509_STORE_add_cert(store, ca.get());
    X509_STORE_CTX* ctx = X509_STORE_CTX_new();
    // No intermediate certificates are passed, so the server certificate must be signed by this CA
    // itself.
    X509_STORE_CTX_init(ctx, store, server.get(), nullptr);
    X509_STORE_CTX_set_purpose(ctx, X509_PURPOSE_SSL_SERVER);
    // Only 1 means verified; 0 and negative values are both failures.
    const bool ok = X509_verify_cert(ctx) == 1;
    // The context refers to the store, so it goes first.
    X509_STORE_CTX_free(ctx);
    X509_STORE_free(store);
    return ok;
}

TEST(TestCertificateAuthorityTest, ServerCertificateChainsToItsCaAndNamesTheDialledHosts) {
    const TestCertificateAuthority& ca = TestCertificateAuthority::shared();
    EXPECT_EQ(&ca, &TestCertificateAuthority::shared());  // made once per process
    ASSERT_TRUE(verifies(ca.caCertificatePem(), ca.serverCertificatePem()));

    // Can't be null here: verifies() has just parsed the same text.
    Cert server = parseCertificate(ca.serverCertificatePem());
    for (const char* host : {"localhost", "api.zelvo.test", "chat.zelvo.test", "zelvo.test"})
        EXPECT_EQ(X509_check_host(server.get(), host, 0, 0, nullptr), 1) << host;
    // "a.b.zelvo.test" is one label deeper than the accepted names, and a wildcard covers a single
    // label only.
    for (const char* host : {"example.org", "a.b.zelvo.test"})
        EXPECT_NE(X509_check_host(server.get(), host, 0, 0, nullptr), 1) << host;
    // Addresses are matched against the certificate's IP entries, not its DNS names, so this needs
    // an entry of its own.
    EXPECT_EQ(X509_check_ip_asc(server.get(), "127.0.0.1", 0), 1);

    // The key is the certificate's.
    BIO* bio = BIO_new_mem_buf(ca.serverKeyPem().data(), static_cast<int>(ca.serverKeyPem().size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(X509_check_private_key(server.get(), key), 1);
    EVP_PKEY_free(key);
}

TEST(TestCertificateAuthorityTest, EachAuthorityIsItsOwnTrustRoot) {
    const TestCertificateAuthority other({"extra.example"});
    EXPECT_TRUE(verifies(other.caCertificatePem(), other.serverCertificatePem()));
    // Trusting one authority must not extend to another's certificates; the gRPC test with a wrong
    // trust root relies on this.
    EXPECT_FALSE(verifies(other.caCertificatePem(), TestCertificateAuthority::shared().serverCertificatePem()));
    Cert server = parseCertificate(other.serverCertificatePem());
    EXPECT_EQ(X509_check_host(server.get(), "extra.example", 0, 0, nullptr), 1);
    // The names passed in replace the shared authority's names instead of adding to them.
    EXPECT_NE(X509_check_host(server.get(), "api.zelvo.test", 0, 0, nullptr), 1);
}

TEST(TestCertificateAuthorityTest, RefusesADnsNameThatWouldAddAnotherEntry) {
    // OpenSSL's text form for alternative names separates entries with commas, so this one string
    // would read as two DNS entries.
    EXPECT_THROW(TestCertificateAuthority({"good.test,DNS:evil.test"}), StateError);
    EXPECT_THROW(TestCertificateAuthority({""}), StateError);
}

TEST(TestCertificateAuthorityTest, WritesTheCaCertificateToAFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("ca.pem").toStdString();
    const TestCertificateAuthority& ca = TestCertificateAuthority::shared();
    ca.writeCaCertificate(path);
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), ca.caCertificatePem());
    // The folder "missing" doesn't exist and isn't created, so the write must fail with an error
    // instead of passing silently.
    EXPECT_THROW(ca.writeCaCertificate(dir.filePath("missing/ca.pem").toStdString()), StateError);
}

}  // namespace
}  // namespace zelvo::testing
