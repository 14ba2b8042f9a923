#pragma once
// File-transfer messages: the request family (ids 91 to 96) on the update and
// game connections, and the pushed client update (ids 108 and 109).

#include <array>
#include <cstdint>
#include <string>

#include "qnp/protocolbase.h"

namespace qnp {

// A request number and the file asked for (a path or a file-kind name).
template <class Derived, uint16_t Id>
class CFileRequest : public CMessage<Derived, Id> {
public:
    static constexpr size_t MAX_PATH_TEXT = 255;

    void read(bistream& in) override;
    void write(bostream& out) const override;

    uint32_t requestId = 0;
    std::string path;
};

class CReqFileInfo : public CFileRequest<CReqFileInfo, PID_REQFILEINFO> {};
class CReqFileData : public CFileRequest<CReqFileData, PID_REQFILEDATA> {};

// The five fields that open both the file information and the data header.
template <class Derived, uint16_t Id>
class CFileAnswer : public CMessage<Derived, Id> {
public:
    static constexpr size_t MAX_NAME = 255;

    uint32_t requestId = 0;
    uint8_t result = 0;  // 0 the file exists; non-zero a refusal, name says why
    std::string name;
    std::string name2;
    std::array<uint32_t, 3> numbers{};

protected:
    void ReadAnswer(bistream& in);
    void WriteAnswer(bostream& out) const;
};

class CRespFileInfo : public CFileAnswer<CRespFileInfo, PID_RESPFILEINFO> {
public:
    static constexpr size_t MAX_KIND = 255;

    void read(bistream& in) override;
    void write(bostream& out) const override;

    std::string kind;  // the file's kind tag
};

class CRespFileDataHeader : public CFileAnswer<CRespFileDataHeader, PID_RESPFILEDATAHEADER> {
public:
    static constexpr uint8_t MODE_LZ4 = 2;

    void read(bistream& in) override;
    void write(bostream& out) const override;

    uint8_t mode = 0;  // 2: the data that follow are one LZ4 block
};

// One chunk of a requested file.
class CRespFileData : public CMessage<CRespFileData, PID_RESPFILEDATA> {
public:
    static constexpr size_t MAX_DATA = 3072;

    void read(bistream& in) override;
    void write(bostream& out) const override;

    uint32_t requestId = 0;
    uint8_t more = 0;  // 0: the last chunk
    uint16_t length = 0;
    std::array<uint8_t, MAX_DATA> data{};
};

// Sent after a transfer whose header asked for a report has been assembled.
class CReportFileData : public CMessage<CReportFileData, PID_REPORT_FILEDATA> {
public:
    void read(bistream& in) override;
    void write(bostream& out) const override;

    uint32_t requestId = 0;
};

// Announces a pushed file.
class CFileTransfers : public CMessage<CFileTransfers, PID_FILETRANSFERS> {
public:
    static constexpr size_t MAX_NAME = 250;

    void read(bistream& in) override;
    void write(bostream& out) const override;

    std::string name;
    uint32_t value = 0;
    uint32_t totalSize = 0;
    uint8_t flag = 0;  // 0 to start receiving
};

// One chunk of a pushed file, appended in arrival order.
class CFileData : public CMessage<CFileData, PID_FILEDATA> {
public:
    static constexpr size_t MAX_DATA = 2048;

    void read(bistream& in) override;
    void write(bostream& out) const override;

    uint32_t value = 0;
    uint16_t length = 0;
    std::array<uint8_t, MAX_DATA> data{};
};

}  // namespace qnp
