/*
 * Serializes file requests, file answers and chunked file data. Two class templates give a shared
 * layout to a pair of messages each: CFileRequest carries a request id and a bounded path, and
 * CFileAnswer carries an answer header that CRespFileInfo and CRespFileDataHeader read or write
 * first, then extend with one trailing field. The data messages put a 16-bit length before their
 * bytes. Each write mirrors its read field for field, so changing one means changing the other.
 */
#include "qnp/messages_files.h"

#include "qnp/wire_fields.h"

namespace qnp {

template <class Derived, uint16_t Id>
void CFileRequest<Derived, Id>::read(bistream& in)
{
    in >> requestId;
    ReadText(in, path, MAX_PATH_TEXT);
}

template <class Derived, uint16_t Id>
void CFileRequest<Derived, Id>::write(bostream& out) const
{
    out << requestId;
    WriteText(out, path, MAX_PATH_TEXT);
}

// Explicit instantiation emits these member definitions in this file, so other files can call them
// although the template bodies exist only here.
template class CFileRequest<CReqFileInfo, PID_REQFILEINFO>;
template class CFileRequest<CReqFileData, PID_REQFILEDATA>;

template <class Derived, uint16_t Id>
void CFileAnswer<Derived, Id>::ReadAnswer(bistream& in)
{
    in >> requestId >> result;
    ReadText(in, name, MAX_NAME);
    ReadText(in, name2, MAX_NAME);
    for (uint32_t& number : numbers)
        in >> number;
}

template <class Derived, uint16_t Id>
void CFileAnswer<Derived, Id>::WriteAnswer(bostream& out) const
{
    out << requestId << result;
    WriteText(out, name, MAX_NAME);
    WriteText(out, name2, MAX_NAME);
    for (uint32_t number : numbers)
        out << number;
}

template class CFileAnswer<CRespFileInfo, PID_RESPFILEINFO>;
template class CFileAnswer<CRespFileDataHeader, PID_RESPFILEDATAHEADER>;

void CRespFileInfo::read(bistream& in)
{
    ReadAnswer(in);
    ReadText(in, kind, MAX_KIND);
}

void CRespFileInfo::write(bostream& out) const
{
    WriteAnswer(out);
    WriteText(out, kind, MAX_KIND);
}

void CRespFileDataHeader::read(bistream& in)
{
    ReadAnswer(in);
    in >> mode;
}

void CRespFileDataHeader::write(bostream& out) const
{
    WriteAnswer(out);
    out << mode;
}

void CRespFileData::read(bistream& in)
{
    in >> requestId >> more;
    // The length goes through ReadCount with MAX_DATA as its limit before ReadCounted takes that
    // many bytes, so data is only filled up to a checked count.
    length = ReadCount<uint16_t>(in, MAX_DATA);
    ReadCounted(in, data, length);
}

void CRespFileData::write(bostream& out) const
{
    // Checked before any field is written, so an oversized length fails without leaving a partial
    // message in out.
    RequireWithin(length, MAX_DATA);
    out << requestId << more << length;
    WriteCounted(out, data, length);
}

void CReportFileData::read(bistream& in)
{
    in >> requestId;
}

void CReportFileData::write(bostream& out) const
{
    out << requestId;
}

void CFileTransfers::read(bistream& in)
{
    ReadText(in, name, MAX_NAME);
    in >> value >> totalSize >> flag;
}

void CFileTransfers::write(bostream& out) const
{
    WriteText(out, name, MAX_NAME);
    out << value << totalSize << flag;
}

void CFileData::read(bistream& in)
{
    in >> value;
    length = ReadCount<uint16_t>(in, MAX_DATA);
    ReadCounted(in, data, length);
}

void CFileData::write(bostream& out) const
{
    RequireWithin(length, MAX_DATA);
    out << value << length;
    WriteCounted(out, data, length);
}

}  // namespace qnp
