/*
 * Lets file tests feed the client whole server messages as raw packets and watch what the file
 * families do through recording fakes. Each message is written as its id followed by its body and
 * handed to HandlePacket on a chosen connection, which is the route live traffic takes.
 * DeliverFile turns one file into a header followed by a run of chunks. The families are fields
 * that take references to each other and to LoginFixture's members, so they must be built in a
 * fixed order.
 */
#pragma once
// The file families over recording fakes: downloads, the finished-file
// dispatcher, the self-update and the saved games, wired to one packet
// switch and JSON dispatcher as the main window wires them. The temporary
// folder (TMPDIR) and the data folder live in the test's own home; the
// update key is whatever m_Key holds (empty: none).

#include "client/main/CFileDownloads.h"
#include "client/main/CJsonDispatcher.h"
#include "client/main/CPacketSwitch.h"
#include "client/main/CReceivedFiles.h"
#include "client/main/CSavedGames.h"
#include "client/main/CSelfUpdate.h"
#include "client/main/IProgramLauncher.h"
#include "qnp/messages_files.h"
#include "qnp/streams.h"
#include "tests/client/main/LoginFixture.h"

#include <algorithm>
#include <string>
#include <vector>

class CRecordingLauncher : public IProgramLauncher, public CCallRecorder {
public:
    // Joins the arguments with single spaces, so an empty argument list records an empty string.
    // It returns m_Result, so a test can make a launch fail by setting it to false.
    bool StartProgram(const std::wstring& program, const std::vector<std::wstring>& arguments) override
    {
        std::wstring joined;
        for (const std::wstring& argument : arguments)
            joined += (joined.empty() ? L"" : L" ") + argument;
        Record("StartProgram", program, joined);
        return m_Result;
    }
    bool m_Result = true;
};

// The package bytes of a message as the packet switch reads them.
inline std::vector<uint8_t> PackageOf(const qnp::IProtocol& message)
{
    // Starts with 64 KiB of room, then cuts the buffer back to the bytes actually written.
    std::vector<uint8_t> buffer(1 << 16);
    qnp::bostream out(buffer.data(), buffer.size());
    out << message.id();
    message.write(out);
    buffer.resize(static_cast<size_t>(out.tell()));
    return buffer;
}

class FilesFixture : public LoginFixture {
protected:
    static constexpr uint32_t OwnVersion = 0x01020304;
    static constexpr const wchar_t* ProgramPath = L"/opt/tessoran/kavrel";

    // Fields are built in the order they are declared, not the order listed here. m_TempHome comes
    // first, so TMPDIR already points into the test home before any family exists. m_SelfUpdate is
    // built before m_Files, and m_Files before m_Downloads, matching which one takes a reference
    // to which.
    FilesFixture()
        : m_TempHome("TMPDIR", m_Home.File("tmp")),
          m_SelfUpdate(m_Data, m_Table, m_Lobby, m_Host, m_Launcher, OwnVersion, [this] { return m_Key; }),
          m_Files(m_Data, m_Players, m_Lobby, m_Clock, m_SelfUpdate, m_Json),
          m_Downloads(m_Data, m_Clock, m_Files),
          m_Saved(m_Data, m_Players, m_Lobby, m_Launcher, m_Clock, ProgramPath)
    {
        // The folder that TMPDIR names does not exist until this line.
        std::filesystem::create_directories(m_Home.File("tmp"));
        m_Downloads.RegisterWith(m_Switch);
        m_SelfUpdate.RegisterWith(m_Switch);
        m_Saved.RegisterWith(m_Switch, m_Json);
        m_Json.RegisterWith(m_Switch);
    }

    void Deliver(const qnp::IProtocol& message, IClientSocket* connection)
    {
        const std::vector<uint8_t> bytes = PackageOf(message);
        m_Target->HandlePacket(connection, bytes.data(), bytes.size());
    }

    void DeliverHeader(IClientSocket* connection, uint32_t serial, const std::string& name, const std::string& path,
                       uint32_t storedSize, uint32_t fullSize = 0, uint8_t mode = 0, uint8_t report = 0,
                       uint32_t info = 0)
    {
        qnp::CRespFileDataHeader header;
        header.requestId = serial;
        header.result = report;
        header.name = name;
        header.name2 = path;
        // The header carries the stored size in the second number and the full size in the third;
        // the full size defaults to 0.
        header.numbers = {info, storedSize, fullSize};
        header.mode = mode;
        Deliver(header, connection);
    }

    void DeliverChunk(IClientSocket* connection, uint32_t serial, const std::string& bytes, uint8_t more)
    {
        qnp::CRespFileData chunk;
        chunk.requestId = serial;
        chunk.more = more;
        // The length is sent as 16 bits and the bytes are copied into chunk.data, so a chunk must
        // fit that buffer; DeliverFile's split by MAX_DATA keeps each chunk within it.
        chunk.length = static_cast<uint16_t>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), chunk.data.begin());
        Deliver(chunk, connection);
    }

    // A whole file in chunks of at most 3072 bytes, the last with flag 0.
    void DeliverFile(IClientSocket* connection, uint32_t serial, const std::string& name, const std::string& path,
                     const std::string& bytes)
    {
        DeliverHeader(connection, serial, name, path, static_cast<uint32_t>(bytes.size()));
        size_t at = 0;
        // A do-while so that even an empty file gets one chunk of length 0 with flag 0. For 7000
        // bytes and a 3072 limit, the chunks are 3072 with flag 1, 3072 with flag 1, then 856 with
        // flag 0.
        do {
            const size_t length = std::min<size_t>(qnp::CRespFileData::MAX_DATA, bytes.size() - at);
            DeliverChunk(connection, serial, bytes.substr(at, length), at + length == bytes.size() ? 0 : 1);
            at += length;
        } while (at < bytes.size());
    }

    // The data folder under the XDG_DATA_HOME that LoginFixture sets, which is the same folder
    // LoginFixture creates.
    std::string DataFile(const std::string& name) const { return m_Home.File("data/quenlo/kavrelL/" + name); }
    std::string TempFile(const std::string& name) const { return m_Home.File("tmp/" + name); }

    ScopedEnvironment m_TempHome;
    // The self-update lambda reads this at each call, so a test may set the key after
    // construction.
    std::string m_Key;
    CRecordingLauncher m_Launcher;
    CPacketSwitch m_Switch;
    // A test can point this at another switch to send delivered packets there instead.
    CPacketSwitch* m_Target = &m_Switch;  // where Deliver sends
    CJsonDispatcher m_Json;
    CSelfUpdate m_SelfUpdate;
    CReceivedFiles m_Files;
    CFileDownloads m_Downloads;
    CSavedGames m_Saved;
};
