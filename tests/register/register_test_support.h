#pragma once
// What the registration program's tests share: the Qt application (offscreen)
// with a settings folder of its own, a message pump with a hang guard, a
// connection that records instead of connecting, the packages a server
// would send, and a recorder of message boxes and copy-data reports.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/messagebox.h"
#include "platform/net/IClientSocket.h"
#include "qnp/protocolbase.h"

// Makes the application on first use; XDG_CONFIG_HOME and XDG_DATA_HOME
// point into a fresh folder.
void EnsureRegisterTestApplication();
// Pumps messages until done() holds; false if it still does not after a
// generous guard (a hang, not a speed limit).
bool PumpUntil(const std::function<bool()>& done);

class CFakeRegisterSocket final : public IClientSocket {
public:
    void Connect(const std::string& host, uint16_t port) override;
    void Close(bool notify) override;
    bool IsConnected() const override { return m_Connected; }
    uint8_t GetState() const override { return 0; }
    void SetState(uint8_t) override {}
    std::string GetHost() const override { return m_Host; }
    uint16_t GetPort() const override { return m_Port; }
    const std::wstring& GetName() const override { return m_Name; }
    void SendCheckAct() override {}
    bool SendProtocol(const qnp::IProtocol& message) override;
    bool SendJSON(uint16_t, const std::string&) override { return false; }
    bool HandleCryptProtocol(uint16_t, qnp::bistream&) override { return false; }
    bool IsProtocolAllowed(const qnp::IProtocol&) const override { return true; }
    void PauseDispatch() override {}
    void ResumeDispatch() override {}
    void FlushWait() override {}
    bool IsCRC() const override { return true; }
    bool IsVarLength() const override { return true; }
    void SetCRC(bool) override {}
    void SetCompressMode(int) override {}
    void SetCompressLevel(int) override {}
    void SetCryptNegotiated(bool) override {}
    void SetAES(bool) override {}
    AesContext* GetSendAES() override { return &m_Aes; }
    AesContext* GetRecvAES() override { return &m_Aes; }

    // Reads the index-th sent package into message; false when it has another id.
    bool ReadSent(size_t index, qnp::IProtocol& message) const;

    std::vector<std::string> m_Calls;  // "Connect host:port", "Close 0"
    std::vector<std::vector<uint8_t>> m_Sent;  // id and body of each package
    bool m_Connected = false;
    std::string m_Host;
    uint16_t m_Port = 0;
    std::wstring m_Name = L"LobbySocket";
    AesContext m_Aes{};
};

// The bytes of a package as the connection hands them over: id, then body.
std::vector<uint8_t> PackageBytes(const qnp::IProtocol& message);
// A package whose body is given as raw bytes.
std::vector<uint8_t> RawPackage(uint16_t id, const std::vector<uint8_t>& body);

struct CopyDataReport {
    uint64_t window;
    uintptr_t code;
    std::string bytes;  // UTF-16LE
};

// Answers every message box with answer and records it, while it lives.
class CBoxRecorder {
public:
    explicit CBoxRecorder(int answer = IDOK);
    ~CBoxRecorder();
    std::vector<MessageBoxRequest> m_Boxes;
    int m_Answer;
};

// UTF-16LE bytes of text.
std::string Utf16Le(const std::wstring& text);
