/*
 * Checks the file request, reply, chunk and push messages. It round-trips one filled sample of
 * each and compares the encoded size with a hand-summed byte count. It checks the length limits of
 * every path, name and chunk field. It also confirms that the info reply and the data header
 * encode identically except for their final field. The two reply types are filled through one
 * shared helper so that their common fields match.
 */
#include "qnp/messages_files.h"

#include "message_test_support.h"

namespace {

using namespace message_test;
using qnp::CFileData;
using qnp::CFileTransfers;
using qnp::CReportFileData;
using qnp::CReqFileData;
using qnp::CReqFileInfo;
using qnp::CRespFileData;
using qnp::CRespFileDataHeader;
using qnp::CRespFileInfo;

// Shared filler for the info reply and the data header, which have these fields in common. "a.bin"
// encodes as 6 bytes and the three numbers as 12, which the expected sums below rely on.
template <class Answer>
void FillAnswer(Answer& m)
{
    m.requestId = 12;
    m.result = 0;
    m.name = "a.bin";
    m.numbers = {1, 2, 3};
}

TEST(FileMessages, RoundTrip)
{
    // Worked sizes. The info request is a u32 id plus 21 bytes for the 20-character path. The info
    // reply is 4 + 1 + 6 for id, result and name, then 1 for the empty name2, 12 for the numbers,
    // and 7 for the 6-character kind. The data header ends in a single mode byte instead. The full
    // chunk is the id, the more flag, a u16 length and 3072 data bytes.
    ExpectRoundTrips({
        Sample<CReqFileInfo>("info request", 4 + 21,
                             [](auto& m) {
                                 m.requestId = 7;
                                 m.path = "_BACKUP_RANKINGLIST_";
                             }),
        Sample<CReqFileData>("data request", 4 + 12,
                             [](auto& m) {
                                 m.requestId = 999999999;
                                 m.path = "html/a.html";
                             }),
        Sample<CRespFileInfo>("file information", 4 + 1 + 6 + 1 + 12 + 7,
                              [](auto& m) {
                                  FillAnswer(m);
                                  m.kind = "_SETUP";
                              }),
        Sample<CRespFileDataHeader>("data header", 4 + 1 + 6 + 1 + 12 + 1,
                                    [](auto& m) {
                                        FillAnswer(m);
                                        m.mode = CRespFileDataHeader::MODE_LZ4;
                                    }),
        Sample<CRespFileData>("full chunk", 4 + 1 + 2 + 3072,
                              [](auto& m) {
                                  m.requestId = 12;
                                  m.more = 1;
                                  m.length = 3072;
                                  // A varying byte pattern means that shifted or truncated chunk
                                  // data would not match the original.
                                  for (size_t i = 0; i < m.data.size(); ++i)
                                      m.data[i] = static_cast<uint8_t>(i * 7);
                              }),
        Sample<CReportFileData>("report", 4, [](auto& m) { m.requestId = 12; }),
        Sample<CFileTransfers>("pushed file", 17 + 4 + 4 + 1,
                               [](auto& m) {
                                   m.name = "setupkavrelL.exe";
                                   m.value = 3;
                                   m.totalSize = 1 << 20;
                               }),
        Sample<CFileData>("pushed chunk", 4 + 2 + 10,
                          [](auto& m) {
                              m.value = 3;
                              m.length = 10;
                              // Only the first length (10) bytes count toward the expected 4 + 2 +
                              // 10, even though the whole buffer is filled.
                              m.data.fill(0xEE);
                          }),
    });
}

TEST(FileMessages, Limits)
{
    // In each Count entry, the two numbers after the maximum are the count field's byte offset and
    // width. The file chunk's length sits at offset 5, after its 4-byte id and 1-byte flag. The
    // pushed chunk's length sits at offset 4, after its u32 value. Both lengths are u16.
    ExpectLimits({
        Text<CReqFileInfo>("info path below 256", [](auto& m) -> std::string& { return m.path; }, 255),
        Text<CReqFileData>("data path below 256", [](auto& m) -> std::string& { return m.path; }, 255),
        Text<CRespFileInfo>("info name", [](auto& m) -> std::string& { return m.name; }, 255),
        Text<CRespFileInfo>("info name2", [](auto& m) -> std::string& { return m.name2; }, 255),
        Text<CRespFileInfo>("info kind", [](auto& m) -> std::string& { return m.kind; }, 255),
        Text<CRespFileDataHeader>("header name", [](auto& m) -> std::string& { return m.name; }, 255),
        Text<CRespFileDataHeader>("header name2", [](auto& m) -> std::string& { return m.name2; }, 255),
        Text<CFileTransfers>("pushed file name at most 250", [](auto& m) -> std::string& { return m.name; }, 250),
        Count<CRespFileData>("chunk at most 3072, after id, flag and length",
                             [](auto& m, size_t n) { m.length = static_cast<uint16_t>(n); }, 3072, 5, 2),
        Count<CFileData>("pushed chunk at most 2048",
                         [](auto& m, size_t n) { m.length = static_cast<uint16_t>(n); }, 2048, 4, 2),
    });
}

TEST(FileMessages, InfoAndHeaderDifferOnlyInTheirLastField)
{
    CRespFileInfo info;
    FillAnswer(info);
    info.kind = "k";
    CRespFileDataHeader header;
    FillAnswer(header);
    header.mode = 2;
    std::vector<uint8_t> infoBytes = Write(info);
    std::vector<uint8_t> headerBytes = Write(header);
    // The info reply ends with the kind "k" plus one byte, so dropping 2 bytes removes it. The
    // header's last byte is its mode, checked to be 2 and then dropped, so the remaining prefixes
    // must be equal.
    infoBytes.resize(infoBytes.size() - 2);
    EXPECT_EQ(headerBytes.back(), 2);
    headerBytes.pop_back();
    EXPECT_EQ(infoBytes, headerBytes);
}

}  // namespace
