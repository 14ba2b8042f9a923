#pragma once
// The signing side of the client update (the layout and the check are in
// qnp/setup_signature.h). The private key lives in the data folder as
// update-key.pem (PEM, mode 0600); the clients are given its public half,
// base64 of the raw 32 bytes, as their setting "UpdatePublicKey".

#include <cstdint>
#include <iosfwd>
#include <string>

struct CommandLine;

// The key file of a data folder.
std::string UpdateKeyPath(const std::string& dataFolder);
// Makes the key unless the folder holds one already, and gives its public
// half. False with error when the key can be neither made nor read.
bool MakeUpdateKey(const std::string& dataFolder, std::string& publicKeyBase64, std::string& error);
// Signs the program in as version into the setup file out with the data
// folder's key. False with error when the key or in cannot be read, or out
// cannot be written.
bool SignSetupFile(const std::string& dataFolder, const std::string& in, const std::string& out, uint32_t version,
                   std::string& error);
// The commands --make-update-key (prints the public key) and --sign-setup
// IN OUT A.B.C.D; the process's exit code.
int RunUpdateKeyCommand(const CommandLine& line, std::ostream& output, std::ostream& errors);
