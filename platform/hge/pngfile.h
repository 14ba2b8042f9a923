#pragma once
// A PNG file's pixels, decoded by libpng, a few rows at a time if need be
// (CPngReader) or whole (DecodePngFile): palette, grey and 16-bit files too,
// transparency chunks as alpha, no gamma applied (as Qt's reader does by
// default), premultiplied 0xAARRGGBB words.

#include <cstdint>
#include <memory>
#include <string>

struct png_struct_def;
struct png_info_def;

namespace hgecore {

class CPngReader {
public:
    struct CFileInput; // the file, read through a buffer of its own

    // Opens the file and reads its header: Failed() when it cannot, or when
    // the picture is not width x height.
    CPngReader(const std::string& utf8Path, int width, int height);
    ~CPngReader();
    CPngReader(const CPngReader&) = delete;
    CPngReader& operator=(const CPngReader&) = delete;

    // Decodes up to rows more rows into pixels (width * height words, the
    // same buffer at every call; an interlaced file's rows count once a
    // pass). True once every row is decoded, false before and for good once
    // the file fails to decode (its pixels are then partly written).
    bool Read(uint32_t* pixels, int rows);
    bool Failed() const { return m_State == State::Failed; }

private:
    enum class State { Reading, Finished, Failed };

    // Reads the header and sets the transformations; false when it fails.
    bool Start(int width, int height);
    void Close();

    std::unique_ptr<CFileInput> m_Input;
    png_struct_def* m_Png = nullptr;
    png_info_def* m_Info = nullptr;
    int m_Width = 0, m_Height = 0;
    int m_Passes = 1, m_Pass = 0, m_Row = 0; // the next row to decode
    State m_State = State::Reading;
};

// Decodes the PNG file at utf8Path, which must be width x height pixels,
// into pixels whole; false when it cannot (the pixels then partly written).
bool DecodePngFile(const std::string& utf8Path, int width, int height, uint32_t* pixels);

} // namespace hgecore
