#include "test_ca.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>

namespace {

long g_Serial = 1;

void AddExtension(X509* issuer, X509* subject, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer, subject, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension)
        throw std::runtime_error("bad certificate extension");
    X509_add_ext(subject, extension, -1);
    X509_EXTENSION_free(extension);
}

X509* NewCertificate(EVP_PKEY* key, const std::string& commonName)
{
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), g_Serial++);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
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
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
};

CTestCa::CTestCa(const std::string& folder, const std::string& commonName) : m_Folder(folder), m_Keys(std::make_unique<Keys>())
{
    m_Keys->key = EVP_EC_gen("P-256");
    m_Keys->cert = NewCertificate(m_Keys->key, commonName);
    X509_set_issuer_name(m_Keys->cert, X509_get_subject_name(m_Keys->cert));
    AddExtension(m_Keys->cert, m_Keys->cert, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(m_Keys->cert, m_Keys->cert, NID_key_usage, "critical,keyCertSign,cRLSign");
    AddExtension(m_Keys->cert, m_Keys->cert, NID_subject_key_identifier, "hash");
    X509_sign(m_Keys->cert, m_Keys->key, EVP_sha256());
    m_Ca.certFile = folder + "/" + commonName + "-ca.pem";
    WritePem(m_Ca.certFile, m_Keys->cert, nullptr);
}

CTestCa::~CTestCa()
{
    X509_free(m_Keys->cert);
    EVP_PKEY_free(m_Keys->key);
}

TestCertificate CTestCa::IssueServer(const std::string& fileStem, const std::string& altNames)
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = NewCertificate(key, fileStem);
    X509_set_issuer_name(cert, X509_get_subject_name(m_Keys->cert));
    AddExtension(m_Keys->cert, cert, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(m_Keys->cert, cert, NID_ext_key_usage, "serverAuth");
    AddExtension(m_Keys->cert, cert, NID_subject_alt_name, altNames.c_str());
    AddExtension(m_Keys->cert, cert, NID_authority_key_identifier, "keyid:always");
    X509_sign(cert, m_Keys->key, EVP_sha256());
    TestCertificate issued{m_Folder + "/" + fileStem + ".pem", m_Folder + "/" + fileStem + "-key.pem"};
    WritePem(issued.certFile, cert, nullptr);
    WritePem(issued.keyFile, nullptr, key);
    X509_free(cert);
    EVP_PKEY_free(key);
    return issued;
}
