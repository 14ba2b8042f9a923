/*
 * Makes, keeps and uses the Ed25519 key that signs client setups. MakeUpdateKey reuses the data
 * folder's key file when one exists, or makes and writes a new one, then gives its public half.
 * SignSetupFile reads that key and a program and writes the signed setup. RunUpdateKeyCommand maps
 * the two command-line commands onto them and turns their results into output and exit codes.
 */
#include "server/update_signing.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <ostream>

#include "qnp/setup_signature.h"
#include "server/server_options.h"
#include "util/files.h"

namespace {

using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;

PrivateKeyPtr ReadKey(const std::string& path)
{
    std::optional<std::string> pem = ReadWholeFile(path);
    if (!pem)
        return nullptr;
    // The PEM is parsed from memory; pem is declared before bio, so the buffer outlives the BIO
    // that reads it.
    BioPtr bio(BIO_new_mem_buf(pem->data(), static_cast<int>(pem->size())), BIO_free);
    if (!bio)
        return nullptr;
    PrivateKeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    // A key of any other type gives null, just as a missing or unparsable file does, so callers
    // see one failure for all three.
    if (key && EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
        return nullptr;
    return key;
}

bool WriteKey(const std::string& path, EVP_PKEY* key)
{
    BioPtr bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return false;
    char* data = nullptr;
    // data points into the BIO's own memory, so it is copied into a string before bio is freed at
    // return.
    const long length = BIO_get_mem_data(bio.get(), &data);
    // The temporary file the write goes through is made with mode 0600.
    return length > 0 && WriteFileReplacing(path, std::string(data, static_cast<size_t>(length))) &&
           chmod(path.c_str(), 0600) == 0;
}

}  // namespace

std::string UpdateKeyPath(const std::string& dataFolder)
{
    return dataFolder + "/update-key.pem";
}

bool MakeUpdateKey(const std::string& dataFolder, std::string& publicKeyBase64, std::string& error)
{
    const std::string path = UpdateKeyPath(dataFolder);
    struct stat existing {};
    PrivateKeyPtr key;
    // Only existence is checked: a file that is present but unreadable or not Ed25519 is reported
    // as an error, so an existing key is never overwritten by a new one.
    if (stat(path.c_str(), &existing) == 0) {
        key = ReadKey(path);
        if (!key) {
            error = "cannot read the Ed25519 key " + path;
            return false;
        }
    } else {
        key = qnp::MakeSetupSigningKey();
        // The folder is created first, so a fresh data folder works.
        if (!key || !CreateFolders(dataFolder) || !WriteKey(path, key.get())) {
            error = "cannot write the key " + path;
            return false;
        }
    }
    publicKeyBase64 = qnp::SetupPublicKeyBase64(key.get());
    // An empty text is how a failure to take the public key is reported.
    if (publicKeyBase64.empty()) {
        error = "cannot take the public key of " + path;
        return false;
    }
    return true;
}

bool SignSetupFile(const std::string& dataFolder, const std::string& in, const std::string& out, uint32_t version,
                   std::string& error)
{
    PrivateKeyPtr key = ReadKey(UpdateKeyPath(dataFolder));
    if (!key) {
        error = "no update key in " + dataFolder + " (make it with --make-update-key)";
        return false;
    }
    std::optional<std::string> payload = ReadWholeFile(in);
    if (!payload) {
        error = "cannot read " + in;
        return false;
    }
    const std::string file = qnp::SignSetup(*payload, version, key.get());
    // An empty result means the signing failed.
    if (file.empty()) {
        error = "cannot sign " + in;
        return false;
    }
    if (!WriteFileReplacing(out, file)) {
        error = "cannot write " + out;
        return false;
    }
    return true;
}

int RunUpdateKeyCommand(const CommandLine& line, std::ostream& output, std::ostream& errors)
{
    std::string error;
    const std::string& dataFolder = line.options.dataFolder;
    // Any other command is handled as --sign-setup, with arguments 0, 1 and 2 as in, out and
    // version; it needs at least three arguments. Exit codes are 0 on success, 1 on a failure and
    // 2 for unreadable version text.
    if (line.command == "--make-update-key") {
        std::string publicKey;
        if (!MakeUpdateKey(dataFolder, publicKey, error)) {
            errors << "tessoran-server: " << error << "\n";
            return 1;
        }
        output << publicKey << "\n";
        return 0;
    }
    uint32_t version = 0;
    if (!ParseVersionText(line.arguments[2], version)) {
        errors << "tessoran-server: the version is A.B.C.D, each part 0..255\n";
        return 2;
    }
    if (!SignSetupFile(dataFolder, line.arguments[0], line.arguments[1], version, error)) {
        errors << "tessoran-server: " << error << "\n";
        return 1;
    }
    return 0;
}
