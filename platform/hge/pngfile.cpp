#include "platform/hge/pngfile.h"

#include <png.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/hge/pixels.h"

namespace hgecore {

namespace {

// The file, read through a buffer of its own with plain system calls.
struct CFileInput {
    int m_Descriptor = -1;
    size_t m_Begin = 0, m_End = 0; // the bytes of m_Buffer not yet handed to libpng
    unsigned char m_Buffer[64 * 1024];
};

void ReadFile(png_structp png, png_bytep data, size_t length)
{
    auto* input = static_cast<CFileInput*>(png_get_io_ptr(png));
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

// libpng's errors end the decode (back to its setjmp); its warnings are
// dropped, as nothing is wrong with the pixels.
[[noreturn]] void Fail(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void Ignore(png_structp, png_const_charp) {}

// The decode proper. libpng's errors return into this frame by longjmp, so
// it holds nothing that must be destroyed; png and info are not changed
// after the setjmp.
bool Decode(CFileInput* input, int width, int height, png_bytep* rows)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Ignore);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, input, ReadFile);
    png_read_info(png, info);
    if (png_get_image_width(png, info) != png_uint_32(width) || png_get_image_height(png, info) != png_uint_32(height))
        png_error(png, "not the size its header was read with");
    const int colorType = png_get_color_type(png, info);
    // Every kind of file becomes 8-bit B, G, R, A bytes: 0xAARRGGBB words.
    png_set_expand(png); // palettes, grey below 8 bits, transparency chunks as alpha
    png_set_scale_16(png);
    if (!(colorType & PNG_COLOR_MASK_COLOR))
        png_set_gray_to_rgb(png);
    png_set_bgr(png);
    if (!(colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * 4)
        png_error(png, "not 32 bits a pixel after the transformations");
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

} // namespace

bool DecodePngFile(const std::string& utf8Path, int width, int height, uint32_t* pixels)
{
    if (width <= 0 || height <= 0)
        return false;
    auto input = std::make_unique<CFileInput>();
    input->m_Descriptor = ::open(utf8Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (input->m_Descriptor < 0)
        return false;
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        rows[size_t(y)] = reinterpret_cast<png_bytep>(pixels + size_t(y) * width);
    const bool decoded = Decode(input.get(), width, height, rows.data());
    ::close(input->m_Descriptor);
    if (!decoded)
        return false;
    const size_t count = size_t(width) * height;
    for (size_t i = 0; i < count; ++i)
        pixels[i] = PremultiplyPixel(pixels[i]);
    return true;
}

} // namespace hgecore
