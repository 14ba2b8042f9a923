#pragma once
// The self-update: the setup program fetched over the update connection
// after its version check (pull), or pushed by a server with 108/109 (push),
// stored in the data folder and started only when its signature checks.
//
// Pull: the setup's file information (92) of "_SETUP_SINGLE_KAVREL" on the
// update connection carries the server's version word. Above ours: the busy
// flag is set, an open login dialog is cancelled, and its data is asked for;
// otherwise the update connection closes and the check ends (state 2). A
// refused information ends the check the same way.
//
// Push: 108 with flag 0 and the name "setupkavrelL.exe" exactly opens a
// transfer of its total size (1 to MaxSetupSize bytes); 109 chunks are
// appended while one is open, and a chunk that would pass the total is
// ignored. The transfer closes when complete. Both come only from the game
// or the update connection, never from a local packet.
//
// The setup file (qnp/setup_signature.h) must verify against the setting
// "UpdatePublicKey" (no key: it does not), its signed version must be above
// ours and, on the pull path, equal to the version word of the 92 that
// started the download. Then the payload goes to
// <data>/kavrelL/setupkavrelL.exe (temporary file, rename, mode 0700), is
// started through the launcher, and the main window closes. Otherwise (and
// when the download fails, the file cannot be written or the program not be
// started) nothing runs, the busy flag is cleared, the check ends (state 2,
// the update connection closed) and a box names the cause: "更新文件校验失败，
// 已取消更新。" only when the signature does not check, other texts for a
// version that does not fit, a failed download, a connection that ended, a
// file that cannot be written and a program that cannot be started.
// A pulled download also fails when the update connection ends before it is
// complete. After the box the cancelled callback runs: the start-up login,
// which the update stopped or whose dialog it cancelled, runs again.
//
// Once a verified setup is being installed (its settle wait included),
// nothing else cancels or starts an install: a connection that ends or a
// push that completes meanwhile changes nothing.
//
// A pushed setup that fails touches no pull under way (its busy flag,
// version word, connection and check state stay) and tells the login
// nothing: a push never stopped it. The failure boxes never nest: while one
// is open (its nested loop keeps reading), a failed push shows none, and a
// failed pull's box waits and comes once the open box has closed.
//
// The progress bar "update setup" shows "正在下载更新文件 %d%%" in yellow.
//
// UI thread only.

#include <cstdint>
#include <functional>
#include <string>

class CClientData;
class CPacketSwitch;
class IClientSocket;
class IConnectionHost;
class ILobbyServices;
class IProgramLauncher;
class ITableServices;
struct CFileRecvBuff;

namespace qnp {
class bistream;
}

inline constexpr const char* SetupFileName = "_SETUP_SINGLE_KAVREL";

class CSelfUpdate {
public:
    static constexpr size_t MaxSetupSize = 64u << 20;
    static constexpr const wchar_t* UpdateBarName = L"update setup";
    static constexpr uint32_t UpdateTextColor = 0xFFFFFF00;
    static constexpr const wchar_t* FailedText = L"更新文件校验失败，已取消更新。";
    static constexpr const wchar_t* VersionText = L"更新文件版本不符，已取消更新。";
    static constexpr const wchar_t* DownloadFailedText = L"更新文件下载失败，已取消更新。";
    static constexpr const wchar_t* ConnectionLostText = L"更新连接已断开，已取消更新。";
    static constexpr const wchar_t* NotWrittenText = L"更新文件无法保存，已取消更新。";
    static constexpr const wchar_t* NotStartedText = L"更新程序无法启动，已取消更新。";

    // ownVersion: the running program's version word (VersionToUInt32).
    // publicKey: the base64 key to verify with (the setting
    // "UpdatePublicKey"; empty: none). cancelled: runs after an update was
    // cancelled or failed and the busy flag cleared (empty: nothing).
    CSelfUpdate(CClientData& data, ITableServices& table, ILobbyServices& lobby, IConnectionHost& host,
                IProgramLauncher& launcher, uint32_t ownVersion, std::function<std::string()> publicKey,
                std::function<void()> cancelled = {});

    // Registers 108 and 109.
    void RegisterWith(CPacketSwitch& packetSwitch);

    // From the file downloads.
    void OnFileInfo(IClientSocket* socket, const std::string& name, uint32_t versionWord);
    void OnFileInfoFailed(IClientSocket* socket, const std::string& name);
    void OnFileProgress(IClientSocket* socket, const CFileRecvBuff& download);
    void OnFileFailed(IClientSocket* socket, const std::string& name);
    // A connection ended: the update connection takes a pulled download
    // that is not complete with it.
    void OnConnectionClosed(IClientSocket* socket);
    // The dispatcher's row for the setup on the update connection.
    void OnSetupReceived(const std::string& file);

    void OnFileTransfers(IClientSocket* connection, qnp::bistream& body);
    void OnFileData(IClientSocket* connection, qnp::bistream& body);

    void ShowUpdateProgress(uint64_t received, uint64_t total);
    // The stored setup program's path.
    static std::wstring SetupPath();

private:
    bool IsOurConnection(IClientSocket* connection) const;
    // requiredVersion 0: any signed version above ours.
    void InstallSetup(const std::string& file, uint32_t requiredVersion, bool pulled);
    // Ends a pulled update (its state reset) or a push with the box that
    // names the cause.
    void Cancel(bool pulled, const wchar_t* text);
    // One box at a time; a pulled failure's box waits for an open one.
    void ShowFailure(bool pulled, const wchar_t* text);
    void EndCheck();

    CClientData& m_Data;
    ITableServices& m_Table;
    ILobbyServices& m_Lobby;
    IConnectionHost& m_Host;
    IProgramLauncher& m_Launcher;
    uint32_t m_OwnVersion;
    std::function<std::string()> m_PublicKey;
    std::function<void()> m_Cancelled;
    uint32_t m_ServerVersion = 0;  // the 92 word that started the pull; 0 none
    // The pushed transfer: open while m_PushTotal > 0 and below it.
    uint32_t m_PushTotal = 0;
    std::string m_PushBuffer;
    bool m_Installing = false;  // a verified setup is being written and started
    bool m_BoxOpen = false;
    const wchar_t* m_WaitingPullBox = nullptr;  // a pull's failure box, waiting
};
