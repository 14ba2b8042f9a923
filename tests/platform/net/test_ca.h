#pragma once
// Certificates made at test time: a CA, server certificates it signs, and a
// second CA nobody trusts. Written as PEM files into a folder of the test's own.

#include <memory>
#include <string>

struct TestCertificate {
    std::string certFile;
    std::string keyFile;
};

class CTestCa {
public:
    // Makes the CA in folder; commonName names it.
    CTestCa(const std::string& folder, const std::string& commonName);
    ~CTestCa();
    CTestCa(const CTestCa&) = delete;
    CTestCa& operator=(const CTestCa&) = delete;

    const std::string& CertFile() const { return m_Ca.certFile; }
    // A server certificate for the subject alternative names given in
    // OpenSSL's notation, e.g. "DNS:localhost,IP:127.0.0.1".
    TestCertificate IssueServer(const std::string& fileStem, const std::string& altNames);

private:
    struct Keys;
    std::string m_Folder;
    TestCertificate m_Ca;
    std::unique_ptr<Keys> m_Keys;  // OpenSSL objects kept out of the header
};
