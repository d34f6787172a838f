#pragma once
// Certificates made at test time: a throwaway certificate authority and server certificates it
// signs, so that TLS tests need no files and no network.

#include <memory>
#include <string>
#include <vector>

#include "TestService.hpp"

namespace daridu::testing {

class TestCertificateAuthority {
  public:
    explicit TestCertificateAuthority(const std::string& commonName);
    ~TestCertificateAuthority();
    TestCertificateAuthority(const TestCertificateAuthority&) = delete;
    TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

    std::string certificatePem() const;
    // A server certificate for the names ("DNS:localhost", "IP:127.0.0.1", ...) with its key;
    // the chain holds the server certificate and this authority's.
    TlsIdentity issue(const std::vector<std::string>& subjectAltNames) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace daridu::testing
