/*
 * Builds an EC P-256 CA at construction, self-signed and written as PEM, and keeps its key in
 * memory to sign server certificates later. Each issued certificate gets a fresh key, and both the
 * certificate and its unencrypted key are written beside the CA file.
 */
#include "test_ca.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>

#include "qnp/openssl_ptr.h"

namespace {

// Increments with every certificate made, so serials differ within one test run.
long g_Serial = 1;

void AddExtension(X509* issuer, X509* subject, int nid, const char* value)
{
    X509V3_CTX context;
    // Setting issuer and subject in the context lets values such as hash and keyid:always be
    // derived from those certificates.
    X509V3_set_ctx(&context, issuer, subject, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension)
        throw std::runtime_error("bad certificate extension");
    X509_add_ext(subject, extension, -1);
    // X509_add_ext keeps its own copy, so the local extension is freed here.
    X509_EXTENSION_free(extension);
}

CertificatePtr NewCertificate(EVP_PKEY* key, const std::string& commonName)
{
    CertificatePtr cert(X509_new());
    // Version value 2 means X.509 v3, which extensions require. Validity runs from an hour ago to
    // a week ahead.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), g_Serial++);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7 * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert.get()), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    return cert;
}

void WritePem(const std::string& path, X509* cert, EVP_PKEY* key)
{
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file)
        throw std::runtime_error("cannot write " + path);
    if (cert)
        PEM_write_X509(file, cert);
    if (key)
        PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(file);
}

}  // namespace

struct CTestCa::Keys {
    PrivateKeyPtr key;
    CertificatePtr cert;
};

CTestCa::CTestCa(const std::string& folder, const std::string& commonName) : m_Folder(folder), m_Keys(std::make_unique<Keys>())
{
    m_Keys->key.reset(EVP_EC_gen("P-256"));
    m_Keys->cert = NewCertificate(m_Keys->key.get(), commonName);
    X509* cert = m_Keys->cert.get();
    X509_set_issuer_name(cert, X509_get_subject_name(cert));
    AddExtension(cert, cert, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign");
    // The subject key identifier must exist before IssueServer asks for keyid:always, which reads
    // it from this certificate.
    AddExtension(cert, cert, NID_subject_key_identifier, "hash");
    X509_sign(cert, m_Keys->key.get(), EVP_sha256());
    m_Ca.certFile = folder + "/" + commonName + "-ca.pem";
    // Only the certificate goes to disk; the CA key never leaves memory.
    WritePem(m_Ca.certFile, cert, nullptr);
}

CTestCa::~CTestCa() = default;

TestCertificate CTestCa::IssueServer(const std::string& fileStem, const std::string& altNames)
{
    PrivateKeyPtr key(EVP_EC_gen("P-256"));
    CertificatePtr cert = NewCertificate(key.get(), fileStem);
    X509* issuer = m_Keys->cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(issuer));
    AddExtension(issuer, cert.get(), NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(issuer, cert.get(), NID_ext_key_usage, "serverAuth");
    // If OpenSSL cannot parse altNames, AddExtension throws.
    AddExtension(issuer, cert.get(), NID_subject_alt_name, altNames.c_str());
    AddExtension(issuer, cert.get(), NID_authority_key_identifier, "keyid:always");
    // Signing with the CA's key makes the chain verify against CertFile.
    X509_sign(cert.get(), m_Keys->key.get(), EVP_sha256());
    TestCertificate issued{m_Folder + "/" + fileStem + ".pem", m_Folder + "/" + fileStem + "-key.pem"};
    WritePem(issued.certFile, cert.get(), nullptr);
    WritePem(issued.keyFile, nullptr, key.get());
    return issued;
}
