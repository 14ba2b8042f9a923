/*
 * Carries short reports between processes of one user over a local socket, in the shape of
 * WM_COPYDATA. SendCopyData connects to the name from CopyDataSocketPath, checks the listener's
 * user with SO_PEERCRED, writes a 12-byte header and the payload, then waits for an 8-byte answer.
 * CCopyDataReceiver listens on the same name and refuses every peer but the accepted process. For
 * each connection it gathers bytes in m_Pending until header and payload are complete, then calls
 * the window procedure and writes back its result. When SocketFolder returns empty, the path is
 * empty, and neither end sends nor listens.
 */
#include "platform/core/copydata.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>

namespace {

// The header is a u64 code followed by a u32 byte count, so the payload starts at offset 12.
constexpr qsizetype HEADER_BYTES = 8 + 4;
// The answer is the window procedure's result as one 8-byte value.
constexpr qsizetype ANSWER_BYTES = 8;

// Appends the low count bytes of value, lowest first; for example, 0x0102 with count 4 appends 02
// 01 00 00.
void AppendLittleEndian(QByteArray& bytes, uint64_t value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Does no bounds check: the caller must already know that offset + count bytes are present.
uint64_t ReadLittleEndian(const QByteArray& bytes, qsizetype offset, int count)
{
    uint64_t value = 0;
    // The cast through uint8_t keeps a byte above 0x7F, a negative char, from sign-extending into
    // the higher bits.
    for (int i = 0; i < count; ++i)
        value |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[offset + i])) << (8 * i);
    return value;
}

// The runtime folder, else this user's own folder in the temporary folder,
// made when missing; empty when that one is a link, another user's or open
// to others: whoever else could reach a socket there would hear the reports.
std::string SocketFolder()
{
    // An unset, empty or non-directory XDG_RUNTIME_DIR falls through to the per-user folder in the
    // temporary folder.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(QString::fromLocal8Bit(runtime)).isDir())
        return runtime.toStdString();
    const std::string folder =
        QDir::tempPath().toLocal8Bit().toStdString() + "/quenlo-copydata-" + std::to_string(::getuid());
    // EEXIST is the normal case after the first run; whether an existing entry may be used is
    // decided by the checks below.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    // lstat, unlike stat, does not follow a symbolic link, so a link fails S_ISDIR. The mode must
    // be exactly 0700, so any group, other, setuid or sticky bit also rejects the folder.
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid() ||
        (status.st_mode & 07777) != 0700) {
        qWarning("copy-data folder %s is not this user's own (mode 0700), not used", folder.c_str());
        return {};
    }
    return folder;
}

// The user and process at the other end of a connected socket.
std::optional<ucred> PeerCredentials(const QLocalSocket& socket)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    // A failed getsockopt gives nullopt, which both callers treat as a refusal.
    if (::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return std::nullopt;
    return credentials;
}

QString SocketName(uint64_t windowNumber)
{
    // An unusable folder gives an empty name, which SendCopyData and Listen take as nothing to do.
    return QString::fromStdString(CopyDataSocketPath(windowNumber));
}

}  // namespace

// Encodes each wchar_t as a code point. Values above 0x10FFFF and lone surrogate values become
// U+FFFD. From 0x10000 up, a code point becomes a surrogate pair: U+1F600 gives 0xD83D then
// 0xDE00, each written low byte first.
std::string WideToUtf16Le(const std::wstring& text)
{
    std::string bytes;
    auto put = [&bytes](uint32_t unit) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>((unit >> 8) & 0xFF);
    };
    for (wchar_t character : text) {
        auto code = static_cast<uint32_t>(character);
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            code = 0xFFFD;
        if (code >= 0x10000) {
            put(0xD800 + ((code - 0x10000) >> 10));
            put(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            put(code);
        }
    }
    return bytes;
}

std::wstring Utf16LeToWide(const std::string& bytes)
{
    auto unitAt = [&bytes](size_t index) {
        return static_cast<uint32_t>(static_cast<uint8_t>(bytes[2 * index]) |
                                     static_cast<uint8_t>(bytes[2 * index + 1]) << 8);
    };
    std::wstring text;
    // Integer division drops an odd last byte, so unitAt never reads past the string.
    const size_t units = bytes.size() / 2;
    for (size_t i = 0; i < units; ++i) {
        const uint32_t unit = unitAt(i);
        if (unit == 0)
            break;
        // The i + 1 < units test keeps a high surrogate in the last unit from reading a partner
        // that is not there.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
            const uint32_t low = unitAt(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Reverses the pairing: 0xD83D, 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600. The ++i then skips the low unit.
                text += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        // A high surrogate without a low partner, or a stray low one, becomes U+FFFD.
        text += (unit >= 0xD800 && unit <= 0xDFFF) ? L'\xFFFD' : static_cast<wchar_t>(unit);
    }
    return text;
}

std::string CopyDataSocketPath(uint64_t windowNumber)
{
    const std::string folder = SocketFolder();
    if (folder.empty())
        return {};
    // The user id and the window number both appear in the name, so two windows or two users get
    // different sockets.
    return folder + "/quenlo-copydata-" + std::to_string(::getuid()) + "-" + std::to_string(windowNumber);
}

bool SendCopyData(uint64_t windowNumber, uintptr_t code, const std::string& bytes, int waitMs)
{
    const QString name = SocketName(windowNumber);
    // Oversized reports are refused before any connection is made; the receiver would close on
    // them anyway.
    if (bytes.size() > COPYDATA_MAX_BYTES || name.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(waitMs))
        return false;
    // The report may hold a password: only a listener of this user hears it.
    const std::optional<ucred> listener = PeerCredentials(socket);
    // A failed credentials read counts the same as a listener of another user.
    if (!listener || listener->uid != ::getuid()) {
        qWarning("copy-data receiver runs as another user, nothing sent");
        socket.abort();
        return false;
    }
    QByteArray message;
    AppendLittleEndian(message, code, 8);
    // The count fits in 4 bytes because the size was checked against COPYDATA_MAX_BYTES above.
    AppendLittleEndian(message, bytes.size(), 4);
    message.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
    socket.write(message);
    // Write is buffered; this loop waits until the kernel has taken every byte. Any single wait
    // that times out gives false.
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(waitMs))
            return false;
    }
    // The answer's value is never read: the arrival of its 8 bytes is what confirms the report was
    // handled. A receiver that refuses or aborts closes the socket, so the wait fails and false
    // results.
    while (socket.bytesAvailable() < ANSWER_BYTES) {
        if (!socket.waitForReadyRead(waitMs))
            return false;
    }
    socket.disconnectFromServer();
    return true;
}

CCopyDataReceiver::CCopyDataReceiver(HWND window, uint64_t windowNumber, QObject* parent)
    : QObject(parent), m_Window(window), m_WindowNumber(windowNumber)
{
}

CCopyDataReceiver::~CCopyDataReceiver()
{
    // The sockets are children of the server; they are cut off from this
    // object before they go, so no disconnect reaches a half-destroyed one.
    if (m_Server) {
        // Sockets from nextPendingConnection are children of the server. Disconnecting them from
        // this object first keeps the deletion below from running the disconnected lambdas against
        // this object.
        for (QLocalSocket* socket : m_Server->findChildren<QLocalSocket*>())
            socket->disconnect(this);
        delete m_Server;
        m_Server = nullptr;
    }
}

bool CCopyDataReceiver::Listen()
{
    // Calling Listen again while listening is harmless.
    if (IsListening())
        return true;
    const QString name = SocketName(m_WindowNumber);
    if (name.isEmpty())
        return false;
    if (!m_Server) {
        // The server is made once and reused when a later Listen retries after a failure.
        m_Server = new QLocalServer(this);
        // UserAccessOption limits the socket file to the owning user.
        m_Server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_Server, &QLocalServer::newConnection, this, [this] { OnNewConnection(); });
    }
    // A socket file left by an ended process with the same number blocks
    // the name; the folder is the user's own.
    QLocalServer::removeServer(name);
    if (!m_Server->listen(name)) {
        qWarning("copy-data receiver cannot listen: %s", qPrintable(m_Server->errorString()));
        return false;
    }
    return true;
}

bool CCopyDataReceiver::IsListening() const
{
    return m_Server && m_Server->isListening();
}

bool CCopyDataReceiver::IsAcceptedPeer(QLocalSocket* socket) const
{
    // Until AcceptProcess is given a positive id, every connection is refused and counted.
    if (m_AcceptedProcess <= 0)
        return false;
    const std::optional<ucred> sender = PeerCredentials(*socket);
    // Both the user id and the process id must match what getsockopt reports for the peer.
    return sender && sender->uid == ::getuid() && sender->pid == m_AcceptedProcess;
}

void CCopyDataReceiver::OnNewConnection()
{
    // One newConnection signal may stand for several connections, so every pending one is taken
    // here.
    while (QLocalSocket* socket = m_Server->nextPendingConnection()) {
        if (!IsAcceptedPeer(socket)) {
            ++m_Refusals;
            qWarning("copy-data from a process that was not started here refused");
            socket->abort();
            // abort closes the connection without waiting; the object itself is deleted later from
            // the event loop.
            socket->deleteLater();
            continue;
        }
        m_Pending.emplace(socket, CPending{});
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadable(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            // Erasing on disconnect keeps m_Pending from holding a pointer to a socket that is
            // about to be deleted.
            m_Pending.erase(socket);
            socket->deleteLater();
        });
        // Data that arrived before readyRead was connected is read now instead of waiting for the
        // next readyRead.
        if (socket->bytesAvailable() > 0)
            OnReadable(socket);
    }
}

void CCopyDataReceiver::OnReadable(QLocalSocket* socket)
{
    const auto found = m_Pending.find(socket);
    // A socket that has already been answered or dropped is no longer in m_Pending, so later data
    // on it is ignored.
    if (found == m_Pending.end())
        return;
    QByteArray& bytes = found->second.bytes;
    bytes.append(socket->readAll());
    if (bytes.size() < HEADER_BYTES)
        return;
    const uint64_t count = ReadLittleEndian(bytes, 8, 4);
    // An oversized count closes the connection before any of its payload is buffered.
    if (count > COPYDATA_MAX_BYTES) {
        m_Pending.erase(found);
        socket->abort();
        return;
    }
    // The code waits for the whole payload: with count 10, 22 bytes are needed. Bytes beyond that
    // are ignored.
    if (bytes.size() < HEADER_BYTES + static_cast<qsizetype>(count))
        return;
    // Copied out and forgotten first: the window procedure may pump
    // messages, and this socket's disconnect may be handled meanwhile.
    const QByteArray payload = bytes.mid(HEADER_BYTES, static_cast<qsizetype>(count));
    const uint64_t code = ReadLittleEndian(bytes, 0, 8);
    m_Pending.erase(found);

    COPYDATASTRUCT data;
    data.dwData = static_cast<uintptr_t>(code);
    data.cbData = static_cast<DWORD>(count);
    // lpData points into payload, which lives until this function returns, so it is valid only
    // during SendMessage.
    data.lpData = count > 0 ? payload.constData() : nullptr;
    // The QPointer becomes null if the socket is deleted while the window procedure runs.
    const QPointer<QLocalSocket> guard(socket);
    // result stays 0 when the procedure throws, so the sender still gets an answer.
    LRESULT result = 0;
    try {
        result = SendMessage(m_Window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    } catch (const std::exception& error) {
        qWarning("copy-data report dropped: %s", error.what());
    } catch (...) {
        qWarning("copy-data report dropped: unknown exception");
    }
    QByteArray answer;
    AppendLittleEndian(answer, static_cast<uint64_t>(result), 8);
    // The answer is written only if the socket still exists and is connected.
    if (guard && guard->state() == QLocalSocket::ConnectedState) {
        guard->write(answer);
        guard->flush();
    }
}
