#pragma once
// A connection that sends nothing: it records each package it is asked to
// send as the bytes the packet switch would see (16-bit id little-endian,
// then the body) and every other call as a line. The crypt pre-filter
// consumes the ids a test lists.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/net/IClientSocket.h"
#include "tests/client/support/CallRecorder.h"

class CRecordingClientSocket : public IClientSocket, public CCallRecorder {
public:
    explicit CRecordingClientSocket(std::wstring name = L"game") : m_Name(std::move(name)) {}

    void Connect(const std::string& host, uint16_t port) override;
    void Close(bool notify) override;
    bool IsConnected() const override { return m_Connected; }
    uint8_t GetState() const override { return m_State; }
    void SetState(uint8_t state) override;
    std::string GetHost() const override { return m_Host; }
    uint16_t GetPort() const override { return m_Port; }
    const std::wstring& GetName() const override { return m_Name; }
    void SendCheckAct() override;

    bool SendProtocol(const qnp::IProtocol& message) override;
    bool SendJSON(uint16_t subId, const std::string& text) override;
    void FlushWait() override { Record("FlushWait"); }

    bool HandleCryptProtocol(uint16_t id, qnp::bistream& in) override;
    bool IsProtocolAllowed(const qnp::IProtocol&) const override { return m_ProtocolAllowed; }
    void PauseDispatch() override;
    void ResumeDispatch() override;

    bool IsCRC() const override { return m_CRC; }
    bool IsVarLength() const override { return m_VarLength; }
    void SetCRC(bool crc) override;
    void SetCompressMode(int mode) override;
    void SetCompressLevel(int level) override;
    void SetCryptNegotiated(bool negotiated) override;
    void SetAES(bool useAES) override;
    AesContext* GetSendAES() override { return &m_SendAES; }
    AesContext* GetRecvAES() override { return &m_RecvAES; }
    // From the script's m_Params (0 for an index not listed).
    intptr_t GetParam(int index) const override
    {
        const auto found = m_Params.find(index);
        return found == m_Params.end() ? 0 : found->second;
    }

    // The id of each sent package.
    std::vector<uint16_t> SentIds() const;
    // The texts of the JSON messages sent, in order.
    std::vector<std::string> m_SentJson;
    // Each sent package's bytes, in order.
    std::vector<std::vector<uint8_t>> m_SentPackages;

    // Script.
    bool m_Connected = true;
    bool m_SendResult = true;
    bool m_ProtocolAllowed = true;
    std::set<uint16_t> m_CryptIds;  // consumed by the pre-filter
    std::map<int, intptr_t> m_Params;  // the notification's parameters
    bool m_CRC = true;
    bool m_VarLength = true;

    std::wstring m_Name;
    uint8_t m_State = 0;
    std::string m_Host;
    uint16_t m_Port = 0;
    AesContext m_SendAES{};
    AesContext m_RecvAES{};
};
