#pragma once
// The bare model of logins at scale: a server that does only what the wire
// requires of a login and nothing else (no protocol, no lobby, no database):
//   - the TLS handshake, with the stand-in server's own TLS context;
//   - sealing and sending a newcomer's own bytes (the stand-in server's
//     login reply, greeting and first view of the lobby) right after its
//     handshake, up to 256 KiB sealed per send, as the stand-in server's
//     sessions send them;
//   - each online session's news of the newcomers: gathered, and flushed
//     NewsDelayMs after the first (the longer after a costly flush, by the
//     server's rule) to every session that has any, one send each, as the
//     stand-in server flushes its presence news.
// The bytes are well-formed packages of a message id no client handles, in
// the sizes the benchmark measured from a real login in the same run. The
// first `online` connections to finish their handshake are the idle online
// sessions: they get news only; every later one is a newcomer.

#include <cstddef>
#include <string>

// Runs until killed; writes its port to portsFile. 1 when it cannot start.
int RunBareModelServer(const std::string& certFile, const std::string& keyFile, const std::string& portsFile,
                       int online, size_t newcomerBytes, size_t newsBytes);
