/*
 * Serializes the login-phase messages: crypt change, speed test, version check, login and password
 * change. Each read mirrors its write field for field. CTestSpeed also computes the size its frame
 * takes on the wire. That size is built from a fixed 28-byte header, an optional payload and CRC,
 * and a length prefix whose width depends on the total.
 */
#include "qnp/messages_login.h"

#include "qnp/wire_fields.h"

namespace qnp {

namespace {

// The fields of a speed-test frame before its payload, id not included.
constexpr uint32_t SPEED_FRAME_HEADER = 28;

}  // namespace

void CCryptChange::read(bistream& in)
{
    in >> crc >> compressMode >> compressLevel >> cipher;
    // Each block is a fixed-size array, read whole before the counted data.
    for (auto& block : blocks)
        ReadBytes(in, block);
    length = ReadCount<uint16_t>(in, MAX_DATA);
    ReadCounted(in, data, length);
}

void CCryptChange::write(bostream& out) const
{
    RequireWithin(length, MAX_DATA);
    out << crc << compressMode << compressLevel << cipher;
    for (const auto& block : blocks)
        WriteBytes(out, block);
    out << length;
    WriteCounted(out, data, length);
}

void CTestSpeed::read(bistream& in)
{
    in >> kind >> flag >> stamp >> remaining >> index >> count;
    length = ReadCount<uint16_t>(in, MAX_PAYLOAD);
    // Read and write both ask HasPayload after length is set, so a frame without payload still
    // carries its length field but no payload bytes.
    if (HasPayload())
        ReadCounted(in, payload, length);
}

void CTestSpeed::write(bostream& out) const
{
    RequireWithin(length, MAX_PAYLOAD);
    out << kind << flag << stamp << remaining << index << count << length;
    if (HasPayload())
        WriteCounted(out, payload, length);
}

// The frame size is the header plus the payload when present, plus 2 bytes for CRC, plus a prefix.
// The prefix is 2 bytes when fixed; otherwise it is 1 byte under 255 and 5 bytes from 255 up. For
// example, length 100 with CRC gives 28+100+2=130, then 131. Length 300 with CRC gives 330, then
// 335.
uint32_t CTestSpeed::GetFrameSize(bool crcOn, bool fixedPrefix) const
{
    uint32_t size = SPEED_FRAME_HEADER;
    if (HasPayload())
        size += length;
    if (crcOn)
        size += 2;
    if (fixedPrefix)
        return size + 2;
    return size + (size < 255 ? 1 : 5);
}

void CReqLobbyVersion::read(bistream& in)
{
    in >> version >> option;
}

void CReqLobbyVersion::write(bostream& out) const
{
    out << version << option;
}

void CRespLobbyVersion::read(bistream& in)
{
    in >> result >> version >> minVersion;
}

void CRespLobbyVersion::write(bostream& out) const
{
    out << result << version << minVersion;
}

void CReqLobbyLogin::read(bistream& in)
{
    in >> reserved >> kind >> reserved2;
    ReadText(in, account, MAX_ACCOUNT);
    ReadText(in, password, MAX_PASSWORD);
    ReadText(in, machineId, MAX_MACHINE_ID);
    ReadText(in, extra, MAX_EXTRA);
    in >> osVersion;
}

void CReqLobbyLogin::write(bostream& out) const
{
    out << reserved << kind << reserved2;
    WriteText(out, account, MAX_ACCOUNT);
    WriteText(out, password, MAX_PASSWORD);
    WriteText(out, machineId, MAX_MACHINE_ID);
    WriteText(out, extra, MAX_EXTRA);
    out << osVersion;
}

void CRespLobbyLogin::read(bistream& in)
{
    in >> flag >> result;
    ReadBytes(in, token);
    in >> uid;
    // The nested user record sits between uid and extraA, so its layout is part of this response.
    user.read(in);
    in >> extraA >> extraB;
    ReadText(in, text, MAX_TEXT);
}

void CRespLobbyLogin::write(bostream& out) const
{
    out << flag << result;
    WriteBytes(out, token);
    out << uid;
    user.write(out);
    out << extraA << extraB;
    WriteText(out, text, MAX_TEXT);
}

void CReqChangePwd::read(bistream& in)
{
    in >> reserved >> uid;
    ReadBytes(in, token);
    ReadText(in, oldPassword, MAX_PASSWORD);
    ReadText(in, newPassword, MAX_PASSWORD);
    ReadText(in, extra1, MAX_EXTRA1);
    ReadText(in, extra2, MAX_EXTRA2);
}

void CReqChangePwd::write(bostream& out) const
{
    out << reserved << uid;
    WriteBytes(out, token);
    WriteText(out, oldPassword, MAX_PASSWORD);
    WriteText(out, newPassword, MAX_PASSWORD);
    WriteText(out, extra1, MAX_EXTRA1);
    WriteText(out, extra2, MAX_EXTRA2);
}

void CRespChangePwd::read(bistream& in)
{
    in >> uid >> result;
}

void CRespChangePwd::write(bostream& out) const
{
    out << uid << result;
}

}  // namespace qnp
