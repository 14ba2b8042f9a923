#pragma once
// The server's own certificate authority. On first start the server makes,
// in its data folder's "tls" sub-folder, a CA (ca.pem, ca-key.pem) and a
// server certificate signed by it (server.pem, server-key.pem) for
// "localhost", 127.0.0.1 and ::1, plus the listening address when it is a
// specific one, or the addresses of the machine's network interfaces when
// the server listens on every address (0.0.0.0, ::). Clients trust ca.pem
// through their "TlsCaFile" setting. Keys are P-256 and written readable by
// the owner only. A server certificate that is missing, or that does not
// cover these names (the server listened elsewhere before, or the machine
// has another address now), is made again from the existing CA.

#include <string>

struct ServerCertificateFiles {
    std::string caFile;
    std::string certFile;
    std::string keyFile;
};

// Makes what is missing under dataFolder + "/tls/". False, with the reason
// in error, when a file cannot be made or read.
bool EnsureServerCertificates(const std::string& dataFolder, const std::string& listenAddress,
                              ServerCertificateFiles& files, std::string& error);
