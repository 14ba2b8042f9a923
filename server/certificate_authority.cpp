/*
 * Keeps a private CA and a server certificate under the data folder. EnsureServerCertificates
 * creates the tls folder and calls MakeCa when either CA file is missing. It then calls
 * MakeServerCertificate when the CA is new, a server file is missing, or CoversNames finds the
 * stored certificate lacks a name from ListenNames. Both makers build a certificate with
 * NewCertificate, attach extensions with AddExtension, sign with SHA-256 and save through
 * WritePem, which writes a ".new" file and renames it into place.
 */
#include "server/certificate_authority.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "qnp/openssl_ptr.h"
#include "server/socket_addresses.h"
#include "util/files.h"
#include "util/ipv4.h"

namespace {

// 3650 days, about ten years, for the self-signed CA.
constexpr long CA_DAYS = 3650;
// 825 days for each server certificate; a new one is only made on the conditions in
// EnsureServerCertificates, not on expiry.
constexpr long SERVER_DAYS = 825;

PrivateKeyPtr NewKey()
{
    // Null when generation fails; each caller checks before use.
    return PrivateKeyPtr(EVP_EC_gen("P-256"));
}

bool AddExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Issuer and subject go into the context so values such as "hash" and "keyid:always" can be
    // computed. For the CA, both are the certificate itself.
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension)
        return false;
    // X509_add_ext stores its own copy, so the local extension is freed whether or not the add
    // succeeded.
    bool added = X509_add_ext(cert, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

CertificatePtr NewCertificate(EVP_PKEY* key, const char* commonName, long days)
{
    CertificatePtr cert(X509_new());
    // The version field counts from zero: 2 marks an X.509 v3 certificate, which is needed for
    // extensions.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit keeps the 128-bit serial positive when it is read as an ASN.1 INTEGER.
    serial[0] &= 0x7F;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
    BN_free(number);
    // Validity starts an hour in the past, so a client whose clock runs slightly behind still
    // accepts a freshly made certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    // For example, 825 days give 825 * 86400 = 71,280,000 seconds.
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), days * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Tessoran"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    return cert;
}

// write must return 1 on success, as the PEM_write functions do; any other value counts as
// failure.
bool WritePem(const std::string& path, bool secret, const std::function<int(FILE*)>& write)
{
    std::string temporary = path + ".new";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file)
        return false;
    // Permissions are narrowed before any key bytes are written into the file.
    if (secret)
        fchmod(fileno(file), 0600);
    bool ok = write(file) == 1;
    // fclose is checked too, because buffered data can fail to reach the disk there.
    ok = std::fclose(file) == 0 && ok;
    // On any failure the temporary file is removed, and an existing file at path is left
    // untouched.
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

bool WriteKey(const std::string& path, EVP_PKEY* key)
{
    return WritePem(path, true, [&](FILE* file) {
        return PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr);
    });
}

bool WriteCert(const std::string& path, X509* cert)
{
    return WritePem(path, false, [&](FILE* file) { return PEM_write_X509(file, cert); });
}

// Reads one PEM object with reader (PEM_read_PrivateKey, PEM_read_X509).
template <typename Pointer, typename Reader>
Pointer ReadPem(const std::string& path, Reader reader)
{
    // Null when the file is missing or does not parse; otherwise the returned Pointer owns the
    // object.
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return nullptr;
    Pointer object(reader(file, nullptr, nullptr, nullptr));
    std::fclose(file);
    return object;
}

// An address is covered as an address, anything else as a DNS name.
bool IsAddressName(const std::string& name)
{
    // A colon marks an IPv6 literal, which IsNumericHost alone may not accept.
    return IsNumericHost(name) || name.find(':') != std::string::npos;
}

// The names the server certificate covers besides the loopback ones: the
// listening address when it is a specific one, or, when the server listens
// on every address, the machine's addresses, which the game-area list then
// names to the clients (game_area_list.h).
std::vector<std::string> ListenNames(const std::string& listenAddress)
{
    // No listening address means only the three loopback names.
    if (listenAddress.empty())
        return {};
    if (ListensOnEveryAddress(listenAddress))
        return MachineAddresses();
    return {listenAddress};
}

std::string AltNames(const std::vector<std::string>& listenNames)
{
    // Listening names that match a loopback entry are skipped, because names already lists all
    // three.
    const std::vector<std::string> loopback = {"localhost", "127.0.0.1", "::1"};
    std::string names = "DNS:localhost,IP:127.0.0.1,IP:::1";
    for (const std::string& name : listenNames)
        if (std::find(loopback.begin(), loopback.end(), name) == loopback.end())
            names += (IsAddressName(name) ? ",IP:" : ",DNS:") + name;
    return names;
}

// Whether the certificate in certFile covers every name; false when it
// cannot be read.
bool CoversNames(const std::string& certFile, const std::vector<std::string>& names)
{
    // An unreadable certificate counts as not covering, which makes EnsureServerCertificates
    // create a new one.
    CertificatePtr cert = ReadPem<CertificatePtr>(certFile, PEM_read_X509);
    if (!cert)
        return false;
    // With an empty names list, all_of yields true, so a readable certificate is kept.
    return std::all_of(names.begin(), names.end(), [&](const std::string& name) {
        return IsAddressName(name) ? X509_check_ip_asc(cert.get(), name.c_str(), 0) == 1
                                   : X509_check_host(cert.get(), name.data(), name.size(), 0, nullptr) == 1;
    });
}

bool MakeCa(const ServerCertificateFiles& files, const std::string& caKeyFile, std::string& error)
{
    PrivateKeyPtr key = NewKey();
    if (!key) {
        error = "cannot make the CA key";
        return false;
    }
    CertificatePtr cert = NewCertificate(key.get(), "Tessoran stand-in server CA", CA_DAYS);
    // Self-signed: the issuer is the CA's own subject.
    X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get()));
    bool ok = AddExtension(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE") &&
              AddExtension(cert.get(), cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign") &&
              AddExtension(cert.get(), cert.get(), NID_subject_key_identifier, "hash") &&
              X509_sign(cert.get(), key.get(), EVP_sha256()) > 0;
    // The key is written before the certificate. A failed certificate write leaves a new key
    // beside an old or missing ca.pem, which is made again on the next start.
    if (!ok || !WriteKey(caKeyFile, key.get()) || !WriteCert(files.caFile, cert.get())) {
        error = "cannot write the CA to " + files.caFile;
        return false;
    }
    return true;
}

bool MakeServerCertificate(const ServerCertificateFiles& files, const std::string& caKeyFile,
                           const std::vector<std::string>& listenNames, std::string& error)
{
    PrivateKeyPtr caKey = ReadPem<PrivateKeyPtr>(caKeyFile, PEM_read_PrivateKey);
    CertificatePtr caCert = ReadPem<CertificatePtr>(files.caFile, PEM_read_X509);
    PrivateKeyPtr key = NewKey();
    // Any of the three being null aborts before anything is written, so the existing server files
    // stay as they were.
    if (!caKey || !caCert || !key) {
        error = "cannot read the CA in " + files.caFile;
        return false;
    }
    CertificatePtr cert = NewCertificate(key.get(), "localhost", SERVER_DAYS);
    // The issuer name and the authority key identifier added below both tie this certificate to
    // the CA loaded from disk.
    X509_set_issuer_name(cert.get(), X509_get_subject_name(caCert.get()));
    std::string altNames = AltNames(listenNames);
    bool ok = AddExtension(cert.get(), caCert.get(), NID_basic_constraints, "critical,CA:FALSE") &&
              AddExtension(cert.get(), caCert.get(), NID_key_usage, "critical,digitalSignature") &&
              AddExtension(cert.get(), caCert.get(), NID_ext_key_usage, "serverAuth") &&
              AddExtension(cert.get(), caCert.get(), NID_subject_alt_name, altNames.c_str()) &&
              AddExtension(cert.get(), caCert.get(), NID_authority_key_identifier, "keyid:always") &&
              X509_sign(cert.get(), caKey.get(), EVP_sha256()) > 0;
    if (!ok || !WriteKey(files.keyFile, key.get()) || !WriteCert(files.certFile, cert.get())) {
        error = "cannot write the server certificate to " + files.certFile;
        return false;
    }
    return true;
}

}  // namespace

bool EnsureServerCertificates(const std::string& dataFolder, const std::string& listenAddress,
                              ServerCertificateFiles& files, std::string& error)
{
    const std::string folder = dataFolder + "/tls/";
    if (!CreateFolders(folder)) {
        error = "cannot make " + folder;
        return false;
    }
    // The result is not checked; a failing chmod does not stop startup.
    chmod(folder.c_str(), 0700);
    files.caFile = folder + "ca.pem";
    files.certFile = folder + "server.pem";
    files.keyFile = folder + "server-key.pem";
    const std::string caKeyFile = folder + "ca-key.pem";

    bool newCa = false;
    // Losing either CA file replaces the whole CA. newCa then forces a new server certificate,
    // because the old one was signed by the previous CA.
    if (!FileExists(files.caFile) || !FileExists(caKeyFile)) {
        if (!MakeCa(files, caKeyFile, error))
            return false;
        newCa = true;
    }
    // A certificate made for another address is made again, from the same
    // CA, so the clients' trust stays.
    const std::vector<std::string> listenNames = ListenNames(listenAddress);
    // The first true condition short-circuits, so CoversNames reads the file only when both server
    // files exist and the CA is unchanged.
    if (newCa || !FileExists(files.certFile) || !FileExists(files.keyFile) ||
        !CoversNames(files.certFile, listenNames))
        return MakeServerCertificate(files, caKeyFile, listenNames, error);
    return true;
}
