#pragma once
// The update role. A client's update connection asks, right after TLS, for
// the data of "_HTML_LOGIN" and "_JSON_GAME_AREA" and for the information of
// "_SETUP_SINGLE_KAVREL".
//
// - A data request is answered with a header (94) and chunks (95) as
//   file_transfer.h describes: result 0 (no report asked), the login page
//   and the area list plain, the setup as one LZ4 block. A file that is not
//   served, or asked for again in the same session, is refused (a header
//   with result 1 and one chunk with the flag 4), so the client drops it.
//   The login page and the area list are served up to 4 MiB; a configured
//   area list only while it reads as a whole JSON object, and neither one
//   as it was while it changed (shared_files.h).
// - A data or information request whose name is beyond its limit is
//   refused at once under its request number, naming no file.
// - The information request of the setup is answered with result 0, the
//   setup's name as name and kind tag, and as the first number the signed
//   version of the setup given with --setup; without one, or when the setup
//   is pushed instead (--push-setup), 0, which no client version is below.
//   Any other name gets result 1. The client then closes its update
//   connection, or asks for the setup's data when it is newer; the server
//   closes the connection if the client does not, once a linger has passed
//   since the socket took the last of what it was sent (the answer, and
//   a file the client asked for meanwhile, whole).
// - The setup is served whole: its payload with the signature trailer
//   (qnp/setup_signature.h), which the client checks before it runs it.
//   It is read and compressed once at the start; every session that
//   downloads it or is pushed it is sent that one copy as its socket takes
//   it (file_transfer.h), and the login page and a configured area list
//   come from one copy each too (shared_files.h).
//
// With --push-setup, a client whose version (11001) is below the setup's is
// sent the setup after its login on its lobby or game connection: 108 names
// it "setupkavrelL.exe" with its size, then 109 chunks of at most 2048 bytes.
// The update connection then does not announce it (see above) but still
// serves its data when asked. The 108 and 109 leave behind what was framed
// before the push as the socket takes them; what is framed after the push
// (the lobby view, news) may leave before its last chunks.
//
// The names map to fixed files (loginstart.html of the update folder, the
// area list and the setup file given); no name from the client becomes a
// path. Without an area list given (--game-areas) the server serves one that
// names itself (game_area_list.h); a gameareas.json in the update folder is
// not served (the program folder's names the built-in ports, not this
// server's).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class CMessageRouter;
class CServerSession;
struct ServerServices;

// The most the setup may be: the client keeps a download whole in memory.
constexpr size_t MAX_SETUP_FILE = 6 * 1024 * 1024;

struct PreparedFile;

struct ServedSetup {
    std::string file;      // payload and signature trailer, as served
    uint32_t version = 0;  // the signed version word
    // file as the update connection sends it (one LZ4 block), made once
    // and shared by every session that downloads it.
    std::shared_ptr<const PreparedFile> compressed;
};

// The setup file at path; null with error when it cannot be read, is larger
// than MAX_SETUP_FILE or has no signature trailer. The signature itself is
// the client's to check (a server may well serve a file it cannot verify).
std::shared_ptr<const ServedSetup> LoadServedSetup(const std::string& path, std::string& error);

void RegisterUpdateHandlers(CMessageRouter& router, ServerServices& services);
// With --push-setup and a setup, pushes it right after the login reply to
// each session whose client is older than the setup.
void RegisterSetupPush(ServerServices& services);
