#include "platform/hge/pngfile.h"

#include <png.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csetjmp>
#include <cstring>

#include "platform/hge/pixels.h"

namespace hgecore {

// Read with plain system calls.
struct CPngReader::CFileInput {
    int m_Descriptor = -1;
    size_t m_Begin = 0, m_End = 0; // the bytes of m_Buffer not yet handed to libpng
    unsigned char m_Buffer[64 * 1024];
};

namespace {

void ReadFile(png_structp png, png_bytep data, size_t length)
{
    auto* input = static_cast<CPngReader::CFileInput*>(png_get_io_ptr(png));
    while (length > 0) {
        if (input->m_Begin == input->m_End) {
            const ssize_t got = ::read(input->m_Descriptor, input->m_Buffer, sizeof input->m_Buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                png_error(png, "the file ends early or cannot be read");
            input->m_Begin = 0;
            input->m_End = size_t(got);
        }
        const size_t taken = std::min(length, input->m_End - input->m_Begin);
        std::memcpy(data, input->m_Buffer + input->m_Begin, taken);
        input->m_Begin += taken;
        data += taken;
        length -= taken;
    }
}

// libpng's errors end the decode (back to the setjmp of the call that
// decodes); its warnings are dropped, as nothing is wrong with the pixels.
[[noreturn]] void Fail(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void Ignore(png_structp, png_const_charp) {}

} // namespace

CPngReader::CPngReader(const std::string& utf8Path, int width, int height)
    : m_Input(std::make_unique<CFileInput>()), m_Width(width), m_Height(height)
{
    m_Input->m_Descriptor = width > 0 && height > 0 ? ::open(utf8Path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (m_Input->m_Descriptor < 0 || !Start(width, height)) {
        m_State = State::Failed;
        Close();
    }
}

CPngReader::~CPngReader()
{
    Close();
}

void CPngReader::Close()
{
    if (m_Png)
        png_destroy_read_struct(&m_Png, m_Info ? &m_Info : nullptr, nullptr);
    m_Png = nullptr;
    m_Info = nullptr;
    if (m_Input->m_Descriptor >= 0)
        ::close(m_Input->m_Descriptor);
    m_Input->m_Descriptor = -1;
}

// libpng's errors return into this frame and Read's by longjmp, so neither
// holds anything that must be destroyed.
bool CPngReader::Start(int width, int height)
{
    m_Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Ignore);
    if (!m_Png)
        return false;
    m_Info = png_create_info_struct(m_Png);
    if (!m_Info)
        return false;
    if (setjmp(png_jmpbuf(m_Png)))
        return false;
    png_set_read_fn(m_Png, m_Input.get(), ReadFile);
    png_read_info(m_Png, m_Info);
    if (png_get_image_width(m_Png, m_Info) != png_uint_32(width)
        || png_get_image_height(m_Png, m_Info) != png_uint_32(height))
        return false;
    const int colorType = png_get_color_type(m_Png, m_Info);
    // Every kind of file becomes 8-bit B, G, R, A bytes: 0xAARRGGBB words.
    png_set_expand(m_Png); // palettes, grey below 8 bits, transparency chunks as alpha
    png_set_scale_16(m_Png);
    if (!(colorType & PNG_COLOR_MASK_COLOR))
        png_set_gray_to_rgb(m_Png);
    png_set_bgr(m_Png);
    if (!(colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(m_Png, m_Info, PNG_INFO_tRNS))
        png_set_filler(m_Png, 0xFF, PNG_FILLER_AFTER);
    m_Passes = png_set_interlace_handling(m_Png);
    png_read_update_info(m_Png, m_Info);
    return png_get_rowbytes(m_Png, m_Info) == size_t(width) * 4;
}

bool CPngReader::Read(uint32_t* pixels, int rows)
{
    if (m_State != State::Reading)
        return m_State == State::Finished;
    if (setjmp(png_jmpbuf(m_Png))) {
        m_State = State::Failed;
        Close();
        return false;
    }
    for (int done = 0; done < rows && m_Pass < m_Passes; ++done) {
        uint32_t* row = pixels + size_t(m_Row) * m_Width;
        // Each pass writes its own pixels of the row: the row is whole after the last.
        png_read_row(m_Png, reinterpret_cast<png_bytep>(row), nullptr);
        if (m_Pass == m_Passes - 1)
            std::transform(row, row + m_Width, row, PremultiplyPixel);
        if (++m_Row == m_Height) {
            m_Row = 0;
            ++m_Pass;
        }
    }
    if (m_Pass < m_Passes)
        return false;
    png_read_end(m_Png, nullptr);
    m_State = State::Finished;
    Close();
    return true;
}

bool DecodePngFile(const std::string& utf8Path, int width, int height, uint32_t* pixels)
{
    return CPngReader(utf8Path, width, height).Read(pixels, INT_MAX);
}

} // namespace hgecore
