#pragma once
// IClientSocket: what the client's packet switch, JSON dispatcher and message
// handlers ask of a connection. CClientSocket implements it; the tests use a
// recording fake. The owner window's own plumbing (select events, notify
// parameters, handshake polling) stays on CClientSocket.
//
// Thread affinity: the UI thread.

#include <cstdint>
#include <string>

#include "qnp/aes.h"
#include "qnp/protocolbase.h"
#include "qnp/streams.h"

class IClientSocket {
public:
    virtual ~IClientSocket() = default;

    // Transport and state.
    virtual void Connect(const std::string& host, uint16_t port) = 0;
    virtual void Close(bool notify) = 0;
    virtual bool IsConnected() const = 0;
    virtual uint8_t GetState() const = 0;
    virtual void SetState(uint8_t state) = 0;
    virtual std::string GetHost() const = 0;
    virtual uint16_t GetPort() const = 0;
    virtual const std::wstring& GetName() const = 0;
    // The keep-alive: sends a check message when its interval has passed.
    virtual void SendCheckAct() = 0;

    // Sending. Both frame one package; false when nothing was sent.
    virtual bool SendProtocol(const qnp::IProtocol& message) = 0;
    // A qnp::CProtocolJSON with subId and text; false for a text of 0x8000
    // bytes or more.
    virtual bool SendJSON(uint16_t subId, const std::string& text) = 0;
    // Waits (bounded) until everything queued has gone out.
    virtual void FlushWait() = 0;

    // Receiving: the crypt pre-filter sees each package first and returns
    // true when it consumed it.
    virtual bool HandleCryptProtocol(uint16_t id, qnp::bistream& in) = 0;
    virtual bool IsProtocolAllowed(const qnp::IProtocol& message) const = 0;
    virtual void PauseDispatch() = 0;
    virtual void ResumeDispatch() = 0;

    // Frame options set by the cipher change.
    virtual bool IsCRC() const = 0;
    // True: a 1- or 5-byte length prefix; false: the fixed 2-byte one.
    virtual bool IsVarLength() const = 0;
    virtual void SetCRC(bool crc) = 0;
    virtual void SetCompressMode(int mode) = 0;
    virtual void SetCompressLevel(int level) = 0;
    virtual void SetCryptNegotiated(bool negotiated) = 0;
    virtual void SetAES(bool useAES) = 0;
    virtual AesContext* GetSendAES() = 0;
    virtual AesContext* GetRecvAES() = 0;

    // A parameter of the notification being handled (index 2 of a received
    // package: the length of the frame that carried it, its prefix
    // included); 0 outside a notification, for an unknown index, and for a
    // connection that keeps no such parameters.
    virtual intptr_t GetParam(int index) const
    {
        (void)index;
        return 0;
    }

protected:
    IClientSocket() = default;
    IClientSocket(const IClientSocket&) = default;
    IClientSocket& operator=(const IClientSocket&) = default;
};
