// A certificate authority made at run time for tests and the local demo: a self-signed CA and one
// server certificate signed by it, valid for localhost, 127.0.0.1 and any extra DNS names. Nothing is
// stored in the tree; keys are EC P-256, so making one costs a few milliseconds.
#pragma once

#include <QSslConfiguration>
#include <string>
#include <vector>

namespace zelvo::testing {

// The host name tests use as the API authority; the shared authority's certificate covers it.
inline constexpr const char* kTestApiAuthority = "api.zelvo.test";

class TestCertificateAuthority {
public:
    // A new CA and server certificate. The server certificate names DNS:localhost, IP:127.0.0.1 and
    // each of `extraDnsNames` (wildcards such as "*.zelvo.test" are allowed).
    explicit TestCertificateAuthority(const std::vector<std::string>& extraDnsNames = {});

    // One authority per process, made on first use; its server certificate also names
    // "zelvo.test" and "*.zelvo.test" (so kTestApiAuthority). Thread-safe.
    static const TestCertificateAuthority& shared();

    const std::string& caCertificatePem() const { return caCertificatePem_; }
    const std::string& serverCertificatePem() const { return serverCertificatePem_; }
    const std::string& serverKeyPem() const { return serverKeyPem_; }

    // Writes the CA certificate (PEM) to `path`, replacing it; throws zelvo::StateError on failure.
    void writeCaCertificate(const std::string& path) const;

    // TLS settings for a Qt client that trusts this CA only.
    QSslConfiguration clientSslConfiguration() const;
    // TLS settings for a Qt server presenting the server certificate.
    QSslConfiguration serverSslConfiguration() const;

private:
    std::string caCertificatePem_;
    std::string serverCertificatePem_;
    std::string serverKeyPem_;
};

}  // namespace zelvo::testing
