/*
 * Keeps the client up to date by two routes. In the pulled route, OnFileInfo compares the server's
 * version word for the setup file with the own version; when the server's is newer it sets
 * m_Updating and m_ServerVersion and requests the file, which arrives through OnSetupReceived. In
 * the pushed route, an announce on the game or update connection opens a buffer that OnFileData
 * chunks fill up to the announced size. Both routes end in InstallSetup, which verifies the
 * signature and version, writes and starts the setup, and closes the main window. Failures go
 * through Cancel and ShowFailure, and m_Installing shuts out every later setup and cancellation
 * once an install has begun.
 */
#include "client/main/CSelfUpdate.h"

#include <sys/stat.h>

#include <cstdio>
#include <optional>
#include <utility>

#include "client/main/CClientData.h"
#include "client/main/CFileRecvBuff.h"
#include "client/main/CPacketSwitch.h"
#include "client/main/FileRequests.h"
#include "client/main/IConnectionHost.h"
#include "client/main/ILobbyServices.h"
#include "client/main/IProgramLauncher.h"
#include "client/main/ITableServices.h"
#include "platform/core/messagebox_style.h"
#include "platform/net/IClientSocket.h"
#include "qnp/log.h"
#include "qnp/messages_files.h"
#include "qnp/protocol_ids.h"
#include "qnp/setup_signature.h"
#include "util/files.h"
#include "util/format.h"
#include "util/paths.h"

namespace {

constexpr const char* PushedSetupName = "setupkavrelL.exe";
// This value is stored in m_UpdateState when a version check ends or a pulled update is cancelled.
constexpr uint8_t UpdateFinished = 2;
constexpr DWORD SettleMs = 50;

}  // namespace

CSelfUpdate::CSelfUpdate(CClientData& data, ITableServices& table, ILobbyServices& lobby, IConnectionHost& host,
                         IProgramLauncher& launcher, uint32_t ownVersion, std::function<std::string()> publicKey,
                         std::function<void()> cancelled)
    : m_Data(data),
      m_Table(table),
      m_Lobby(lobby),
      m_Host(host),
      m_Launcher(launcher),
      m_OwnVersion(ownVersion),
      m_PublicKey(std::move(publicKey)),
      m_Cancelled(std::move(cancelled))
{
}

void CSelfUpdate::RegisterWith(CPacketSwitch& packetSwitch)
{
    packetSwitch.Register(qnp::PID_FILETRANSFERS,
                          [this](IClientSocket* connection, qnp::bistream& body) { OnFileTransfers(connection, body); });
    packetSwitch.Register(qnp::PID_FILEDATA,
                          [this](IClientSocket* connection, qnp::bistream& body) { OnFileData(connection, body); });
}

std::wstring CSelfUpdate::SetupPath()
{
    return GetAppDataFolder() + L"kavrelL/setupkavrelL.exe";
}

void CSelfUpdate::OnFileInfo(IClientSocket* socket, const std::string& name, uint32_t versionWord)
{
    // Only the setup file on the update connection counts; any other file or socket is ignored.
    if (!socket || socket != m_Data.m_UpdateSocket || name != SetupFileName)
        return;
    // A newer server version starts the download. An equal or older one ends the check and closes
    // the update connection.
    if (m_OwnVersion < versionWord) {
        m_Data.m_Updating = true;
        m_ServerVersion = versionWord;
        if (m_Lobby.IsLoginDialogOpen())
            m_Lobby.CancelLoginDialog();
        RequestFileData(m_Data, m_Data.m_UpdateSocket, static_cast<uint32_t>(m_Data.NextRequestSerial()),
                        SetupFileName, "");
        return;
    }
    EndCheck();
}

void CSelfUpdate::OnFileInfoFailed(IClientSocket* socket, const std::string& name)
{
    if (!socket || socket != m_Data.m_UpdateSocket || name != SetupFileName)
        return;
    EndCheck();
}

void CSelfUpdate::OnFileProgress(IClientSocket* socket, const CFileRecvBuff& download)
{
    if (!socket || socket != m_Data.m_UpdateSocket)
        return;
    const std::string& name = download.m_Header.name;
    // The header name may carry zero padding, so only the part before the first zero byte is
    // compared.
    if (name.substr(0, name.find('\0')) != SetupFileName)
        return;
    // numbers[1] serves as the total, and a total of 0 shows nothing.
    ShowUpdateProgress(download.m_Data.size(), download.m_Header.numbers[1]);
}

void CSelfUpdate::OnFileFailed(IClientSocket* socket, const std::string& name)
{
    // A failure counts only while a pull is under way and before an install has begun.
    if (!socket || socket != m_Data.m_UpdateSocket || name != SetupFileName || !m_Data.m_Updating ||
        m_Installing)
        return;
    Cancel(true, DownloadFailedText);
}

void CSelfUpdate::OnConnectionClosed(IClientSocket* socket)
{
    // An install under way has its file: the connection is no longer needed.
    if (!socket || socket != m_Data.m_UpdateSocket || !m_Data.m_Updating || m_ServerVersion == 0 || m_Installing)
        return;
    Log(4, "self-update: the update connection ended before the setup arrived");
    Cancel(true, ConnectionLostText);
}

void CSelfUpdate::OnSetupReceived(const std::string& file)
{
    // Only the download that our own version check asked for is taken.
    if (!m_Data.m_Updating || m_ServerVersion == 0) {
        Log(4, "self-update: a setup file that was not asked for is ignored");
        return;
    }
    // Passing m_ServerVersion means the signed version must equal the version announced by the
    // check.
    InstallSetup(file, m_ServerVersion, true);
}

bool CSelfUpdate::IsOurConnection(IClientSocket* connection) const
{
    return connection && (connection == m_Data.m_GameSocket || connection == m_Data.m_UpdateSocket);
}

void CSelfUpdate::OnFileTransfers(IClientSocket* connection, qnp::bistream& body)
{
    qnp::CFileTransfers announce;
    announce.read(body);
    // The message is read in full whether or not it is taken.
    if (!IsOurConnection(connection))
        return;
    if (announce.flag != 0 || announce.name != PushedSetupName)
        return;
    // A valid announce discards any partly filled buffer from an earlier push.
    if (announce.totalSize == 0 || announce.totalSize > MaxSetupSize) {
        Log(4, "self-update: a pushed setup of %u bytes is refused", announce.totalSize);
        return;
    }
    m_PushTotal = announce.totalSize;
    m_PushBuffer.clear();
    m_PushBuffer.reserve(m_PushTotal);
}

void CSelfUpdate::OnFileData(IClientSocket* connection, qnp::bistream& body)
{
    qnp::CFileData chunk;
    chunk.read(body);
    if (!IsOurConnection(connection))
        return;
    // A chunk that arrives before an announce, is empty, or would pass the announced size is
    // dropped whole, not trimmed. For example, with a total of 100 and 90 bytes held, a 20-byte
    // chunk is dropped, and the push then waits for a new announce.
    if (m_PushTotal == 0 || chunk.length == 0 || m_PushBuffer.size() + chunk.length > m_PushTotal)
        return;
    m_PushBuffer.append(reinterpret_cast<const char*>(chunk.data.data()), chunk.length);
    ShowUpdateProgress(m_PushBuffer.size(), m_PushTotal);
    if (m_PushBuffer.size() < m_PushTotal)
        return;
    // Complete: the transfer closes before anything else happens.
    const std::string file = std::move(m_PushBuffer);
    // The moved-from buffer is cleared, and the total is reset to 0, so later chunks are dropped
    // until the next announce.
    m_PushBuffer.clear();
    m_PushTotal = 0;
    // A push has no announced version, and its failures do not end a pulled update.
    InstallSetup(file, 0, false);
}

void CSelfUpdate::ShowUpdateProgress(uint64_t received, uint64_t total)
{
    if (total == 0)
        return;
    // On the pulled route the bar hides when the received size passes the header's total.
    m_Table.SetVisible(UpdateBarName, received <= total);
    m_Table.SetTextColor(UpdateBarName, UpdateTextColor);
    // The bar counts in int; a size is at most MaxSetupSize, far below.
    m_Table.SetMax(UpdateBarName, static_cast<int>(total));
    m_Table.SetValue(UpdateBarName, static_cast<int>(received));
    // The percent is computed in 64 bits: 2,500,000 of 10,000,000 bytes gives 25.
    const uint64_t percent = received * 100 / total;
    m_Table.SetText(UpdateBarName, FormatStringW(L"正在下载更新文件 %d%%", static_cast<int>(percent)));
}

void CSelfUpdate::InstallSetup(const std::string& file, uint32_t requiredVersion, bool pulled)
{
    if (m_Installing) {
        Log(4, "self-update: a setup arriving while another is installed is ignored");
        return;
    }
    const std::string key = m_PublicKey ? m_PublicKey() : std::string();
    const std::optional<qnp::SignedSetupParts> setup = qnp::VerifySignedSetup(file, key);
    if (!setup) {
        Log(4, "self-update: the setup file does not verify%s", key.empty() ? " (no key)" : "");
        Cancel(pulled, FailedText);
        return;
    }
    // The signed version must be newer than the own version, and on a pull it must also equal the
    // announced version. For example, own 0x0102, announced 0x0104 and signed 0x0103 is refused.
    if (setup->version <= m_OwnVersion || (requiredVersion != 0 && setup->version != requiredVersion)) {
        Log(4, "self-update: signed version %08x refused (own %08x, announced %08x)", setup->version,
            m_OwnVersion, requiredVersion);
        Cancel(pulled, VersionText);
        return;
    }
    // From here the install is under way: the pending events run once before
    // the file is written, and what they bring (the update connection's end,
    // another setup) neither cancels it nor starts a second one.
    m_Installing = true;
    m_Host.WaitStep(SettleMs);

    const std::wstring path = SetupPath();
    const std::string nativePath = NativePath(path);
    CreateFolders(NativePath(GetAppDataFolder() + L"kavrelL"));
    // Any old setup file is removed first. A failed write or chmod removes the partial file and
    // clears m_Installing, so a later setup can still install.
    std::remove(nativePath.c_str());
    if (!WriteFileReplacing(nativePath, std::string(setup->payload)) || ::chmod(nativePath.c_str(), 0700) != 0) {
        Log(3, "self-update: the setup file cannot be written");
        std::remove(nativePath.c_str());
        m_Installing = false;
        Cancel(pulled, NotWrittenText);
        return;
    }
    if (!m_Launcher.StartProgram(path, {})) {
        Log(3, "self-update: the setup program cannot be started");
        m_Installing = false;
        Cancel(pulled, NotStartedText);
        return;
    }
    // After a successful start, m_Installing stays set while the main window closes.
    m_Lobby.CloseMainWindow();
}

void CSelfUpdate::Cancel(bool pulled, const wchar_t* text)
{
    // The bar hides on both routes, but only a pull ends the update session: the flags are
    // cleared, the update connection closes, and the state becomes finished.
    m_Table.SetVisible(UpdateBarName, false);
    if (pulled) {
        m_Data.m_Updating = false;
        m_ServerVersion = 0;
        if (m_Data.m_UpdateSocket)
            m_Data.m_UpdateSocket->Close(false);
        m_Data.m_UpdateState = UpdateFinished;
    }
    ShowFailure(pulled, text);
}

void CSelfUpdate::ShowFailure(bool pulled, const wchar_t* text)
{
    // When a box is already open, a pulled failure is stored to be shown afterwards, and only the
    // latest stored one is kept. A pushed failure is only logged.
    if (m_BoxOpen) {
        if (pulled)
            m_WaitingPullBox = text;
        else
            Log(4, "self-update: a failed push while a box is open shows no further box");
        return;
    }
    // The box's nested loop may bring further failures: they wait above.
    m_BoxOpen = true;
    m_Lobby.ShowMessageBox(MB_OK | MB_ICONERROR, 0, L"", text);
    bool tellLogin = pulled;
    // Each waiting box can itself let a further pulled failure in, so the loop drains them until
    // none is left.
    while (m_WaitingPullBox) {
        const wchar_t* waiting = std::exchange(m_WaitingPullBox, nullptr);
        m_Lobby.ShowMessageBox(MB_OK | MB_ICONERROR, 0, L"", waiting);
        tellLogin = true;
    }
    m_BoxOpen = false;
    // The login side is told only when a pulled failure was shown and no new update has started in
    // the meantime.
    if (tellLogin && m_Cancelled && !m_Data.m_Updating)
        m_Cancelled();
}

void CSelfUpdate::EndCheck()
{
    // The check ends without touching m_Updating.
    if (m_Data.m_UpdateSocket)
        m_Data.m_UpdateSocket->Close(false);
    m_Data.m_UpdateState = UpdateFinished;
}
