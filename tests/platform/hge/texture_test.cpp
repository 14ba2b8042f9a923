// Textures: loading through the asset path resolver, sizes, decoding (at the
// first use and ahead of it), lock and unlock.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <tuple>
#include <vector>

#include <png.h>

#include "engine_fixture.h"
#include "platform/hge/hgesprite.h"
#include "platform/hge/texture.h"

namespace {

class TextureTest : public EngineTest {
protected:
    QTemporaryDir m_Folder;
};

std::wstring Wide(const QString& text)
{
    return text.toStdWString();
}

// Saves image as an interlaced 8-bit PNG with alpha (Qt's writer makes none).
bool SaveInterlaced(const QImage& image, const QString& path)
{
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    std::vector<png_bytep> rows;
    for (int y = 0; y < pixels.height(); ++y)
        rows.push_back(const_cast<png_bytep>(pixels.constScanLine(y)));
    FILE* file = std::fopen(path.toLocal8Bit().constData(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(pixels.width()), png_uint_32(pixels.height()), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_bgr(png); // 0xAARRGGBB words are B, G, R, A bytes
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

TEST_F(TextureTest, LoadsPngBmpAndJpegWithTheirImageSize)
{
    QImage image(7, 5, QImage::Format_ARGB32);
    image.fill(QColor(200, 100, 50));
    const char* formats[] = {"png", "bmp", "jpg"};
    for (const char* format : formats) {
        SCOPED_TRACE(format);
        QString path = m_Folder.filePath(QString("image.") + format);
        ASSERT_TRUE(image.save(path));
        HTEXTURE texture = m_Engine->Texture_Load(Wide(path).c_str());
        ASSERT_NE(texture, 0u);
        EXPECT_EQ(m_Engine->Texture_GetWidth(texture, true), 7);
        EXPECT_EQ(m_Engine->Texture_GetHeight(texture, true), 5);
        EXPECT_EQ(m_Engine->Texture_GetWidth(texture, false), 7);
        hgeSprite sprite(texture, 0, 0, 7, 5);
        QImage frame = Draw(0xFF000000, [&] { sprite.Render(0, 0); });
        EXPECT_TRUE(SameColor(0xFFC86432, PixelAt(frame, 3, 2), 3));
        m_Engine->Texture_Free(texture);
        EXPECT_EQ(m_Engine->Texture_GetWidth(texture, true), 0);
    }
}

// PNG files are decoded by libpng directly; every kind decodes to the
// pixels Qt's reader gives it: 32 bits with and without alpha, a palette with
// transparent entries, 1-bit, grey, 16-bit grey, 16-bit colour, interlaced.
TEST_F(TextureTest, PngFilesOfEveryKindDecodeToThePixelsOfQtsReader)
{
    QImage colour(9, 7, QImage::Format_ARGB32);
    QImage palette(9, 7, QImage::Format_Indexed8);
    palette.setColorTable({qRgba(255, 0, 0, 255), qRgba(0, 200, 100, 128), qRgba(30, 60, 90, 0),
                           qRgba(250, 250, 10, 7)});
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) {
            colour.setPixel(x, y, qRgba(x * 28, y * 36, (x * y * 5) & 255, (x * 31 + y * 29) & 255));
            palette.setPixel(x, y, uint((x + y) % 4));
        }
    const std::tuple<const char*, QImage, bool> kinds[] = {
        {"32 bits with alpha", colour, false},
        {"32 bits opaque", colour.convertToFormat(QImage::Format_RGB32), false},
        {"palette", palette, false},
        {"1 bit", colour.convertToFormat(QImage::Format_Mono), false},
        {"grey", colour.convertToFormat(QImage::Format_Grayscale8), false},
        {"16-bit grey", colour.convertToFormat(QImage::Format_Grayscale16), false},
        {"16-bit colour with alpha", colour.convertToFormat(QImage::Format_RGBA64), false},
        {"interlaced", colour, true},
    };
    hgecore::CTextureTable table;
    for (const auto& [kind, image, interlaced] : kinds) {
        SCOPED_TRACE(kind);
        const QString path = m_Folder.filePath(QStringLiteral("kind.png"));
        ASSERT_TRUE(interlaced ? SaveInterlaced(image, path) : image.save(path));
        const QImage expected = QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const hgecore::CTexture* texture = table.Find(table.Load(path.toStdString()));
        ASSERT_NE(texture, nullptr);
        ASSERT_EQ(texture->m_Pixels.size(), 9u * 7u);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x)
                EXPECT_EQ(texture->m_Pixels[size_t(y) * 9 + x], reinterpret_cast<const uint32_t*>(expected.constScanLine(y))[x])
                    << x << ", " << y;
    }
}

TEST_F(TextureTest, PathsAreResolvedWithBackslashesAndAnyCase)
{
    ASSERT_TRUE(QDir(m_Folder.path()).mkpath("Pai"));
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(Qt::white);
    ASSERT_TRUE(image.save(m_Folder.filePath("Pai/CardsTex0.png")));
    std::wstring spelled = Wide(m_Folder.path()) + L"\\pai\\cardstex0.PNG";
    HTEXTURE texture = m_Engine->Texture_Load(spelled.c_str());
    EXPECT_NE(texture, 0u);
    EXPECT_EQ(m_Engine->Texture_GetWidth(texture, true), 3);
}

TEST_F(TextureTest, FileThatCannotBeLoadedGivesHandleZero)
{
    QFile notAnImage(m_Folder.filePath("broken.png"));
    ASSERT_TRUE(notAnImage.open(QIODevice::WriteOnly));
    notAnImage.write("not an image at all");
    notAnImage.close();
    const std::wstring paths[] = {Wide(m_Folder.filePath("missing.png")), Wide(m_Folder.filePath("broken.png")), L""};
    for (const std::wstring& path : paths)
        EXPECT_EQ(m_Engine->Texture_Load(path.c_str()), 0u);
    EXPECT_EQ(m_Engine->Texture_Load(nullptr), 0u);
}

// A file's pixels are decoded when first drawn or locked; its size comes
// from the header at once. A body that then does not decode leaves a
// transparent texture of the header's size.
TEST_F(TextureTest, PixelsAreDecodedAtFirstUseAndABrokenBodyIsTransparent)
{
    QImage image(6, 4, QImage::Format_ARGB32);
    image.fill(QColor(10, 20, 30));
    const QString path = m_Folder.filePath("late.png");
    ASSERT_TRUE(image.save(path));
    hgecore::CTextureTable table;
    const HTEXTURE texture = table.Load(path.toStdString());
    ASSERT_NE(texture, 0u);
    const hgecore::CTexture* peeked = table.Peek(texture);
    EXPECT_EQ(peeked->m_Width, 6);
    EXPECT_EQ(peeked->m_Height, 4);
    EXPECT_TRUE(peeked->m_Pixels.empty()) << "nothing decoded yet";
    const hgecore::CTexture* found = table.Find(texture);
    ASSERT_EQ(found->m_Pixels.size(), 24u);
    EXPECT_EQ(found->m_Pixels[0], 0xFF0A141Eu);
    EXPECT_TRUE(found->m_Opaque);

    // The header of a 6 x 4 picture and a body cut short.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();
    const QString broken = m_Folder.filePath("broken-body.png");
    QFile cut(broken);
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(whole.left(whole.size() - 20));
    cut.close();
    const HTEXTURE brokenTexture = table.Load(broken.toStdString());
    ASSERT_NE(brokenTexture, 0u);
    DWORD* pixels = table.Lock(brokenTexture, true, 0, 0, 0, 0);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels[0], 0u);
    EXPECT_EQ(pixels[23], 0u);
    table.Unlock(brokenTexture);
}

// A 40 x 30 picture, its left half opaque.
QImage Gradient()
{
    QImage image(40, 30, QImage::Format_ARGB32);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            image.setPixel(x, y, qRgba(x * 6, y * 8, 99, x < 20 ? 255 : 128));
    return image;
}

// The gradient saved as a PNG at path.
QString SaveGradient(const QString& path)
{
    EXPECT_TRUE(Gradient().save(path));
    return path;
}

// Processes the events (a decode ahead's steps among them) until done, for
// at most 10 s.
template <typename Condition>
bool ProcessEventsUntil(Condition done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents();
    return done();
}

// Pictures decoded ahead, a row a step here, plain and interlaced (whose
// rows come once a pass), have the pixels, runs and columns of a decode at
// the first use; a picture of another format is not decoded ahead.
TEST_F(TextureTest, PixelsDecodedAheadAreTheSameAsAtFirstUse)
{
    const QString plain = SaveGradient(m_Folder.filePath("ahead.png"));
    const QString interlaced = m_Folder.filePath("interlaced.png");
    ASSERT_TRUE(SaveInterlaced(Gradient(), interlaced));
    for (const QString& path : {plain, interlaced}) {
        SCOPED_TRACE(path.toStdString());
        hgecore::CTextureTable lazy, ahead(1);
        const HTEXTURE lazyTexture = lazy.Load(path.toStdString());
        const HTEXTURE aheadTexture = ahead.Load(path.toStdString());
        ahead.DecodeAhead(aheadTexture);
        EXPECT_EQ(ahead.GetAheadState(aheadTexture), hgecore::DecodeAheadState::Queued);
        EXPECT_TRUE(ahead.Peek(aheadTexture)->m_Pixels.empty()) << "taken at the first use";
        ASSERT_TRUE(ProcessEventsUntil([&] { return ahead.DecodedAhead(aheadTexture); }));
        for (int step = 0; step < 10; ++step)
            QCoreApplication::processEvents(); // some of the columns laid out ahead, the rest at their first use
        const hgecore::CTexture* expected = lazy.Find(lazyTexture);
        const hgecore::CTexture* decoded = ahead.Find(aheadTexture);
        EXPECT_EQ(decoded->m_Pixels, expected->m_Pixels);
        EXPECT_EQ(decoded->m_Opaque, expected->m_Opaque);
        EXPECT_EQ(decoded->m_RowRuns, expected->m_RowRuns);
        // Laid out column by column as a quarter-turned draw reads them.
        EXPECT_TRUE(std::equal(decoded->Columns(), decoded->Columns() + 40 * 30, expected->Columns()));
        EXPECT_NE(decoded->m_Generation, expected->m_Generation);
        EXPECT_FALSE(ahead.DecodedAhead(aheadTexture));
        ahead.DecodeAhead(aheadTexture); // decoded already: nothing to do
        EXPECT_FALSE(ahead.IsDecodingAhead(aheadTexture));
    }
    const QString bmp = m_Folder.filePath("ahead.bmp");
    ASSERT_TRUE(Gradient().save(bmp));
    hgecore::CTextureTable table;
    const HTEXTURE other = table.Load(bmp.toStdString());
    table.DecodeAhead(other);
    EXPECT_FALSE(table.IsDecodingAhead(other)) << "decoded at its first use";
}

// Nothing waits for a decode ahead, and it takes the pictures one at a time
// in the order they came: a first use of a picture in its decode finishes
// it (a picture that fails to decode is transparent), a first use of one not
// begun decodes it there and then, a picture freed at any point is dropped,
// and so is every picture of a table cleared.
TEST_F(TextureTest, AFirstUseFinishesADecodeAheadInProgressAndNothingWaitsForIt)
{
    const std::string path = SaveGradient(m_Folder.filePath("ahead.png")).toStdString();
    hgecore::CTextureTable lazy;
    const hgecore::LargePageVector<uint32_t> expected = lazy.Find(lazy.Load(path))->m_Pixels;
    // The header of the picture and its body cut short.
    QFile whole(QString::fromStdString(path));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QString brokenPath = m_Folder.filePath("broken.png");
    QFile broken(brokenPath);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(whole.readAll().chopped(20));
    broken.close();

    hgecore::CTextureTable ahead(1);
    const HTEXTURE during = ahead.Load(path), queued = ahead.Load(path), freedQueued = ahead.Load(path),
                   freedDuring = ahead.Load(path), failing = ahead.Load(brokenPath.toStdString()),
                   last = ahead.Load(path), cleared = ahead.Load(path);
    ASSERT_NE(failing, 0u);
    for (HTEXTURE texture : {during, queued, freedQueued, freedDuring, failing, last})
        ahead.DecodeAhead(texture);
    const auto state = [&](HTEXTURE texture) { return ahead.GetAheadState(texture); };
    using State = hgecore::DecodeAheadState;
    ASSERT_TRUE(ProcessEventsUntil([&] { return state(during) == State::Decoding; }));
    for (HTEXTURE texture : {queued, freedQueued, freedDuring, failing, last})
        EXPECT_EQ(state(texture), State::Queued);

    EXPECT_EQ(ahead.Find(queued)->m_Pixels, expected);
    EXPECT_EQ(state(queued), State::None);
    ahead.Free(freedQueued);
    EXPECT_EQ(ahead.Find(during)->m_Pixels, expected);
    EXPECT_EQ(state(during), State::None);

    ASSERT_TRUE(ProcessEventsUntil([&] { return state(freedDuring) == State::Decoding; }));
    ahead.Free(freedDuring);
    EXPECT_EQ(ahead.Peek(freedDuring), nullptr);
    // Its only data chunk ends early: the first rows fail already.
    ASSERT_TRUE(ProcessEventsUntil([&] { return state(failing) == State::Decoded; }));
    const hgecore::CTexture* transparent = ahead.Find(failing);
    EXPECT_EQ(transparent->m_Pixels.size(), expected.size());
    EXPECT_TRUE(std::all_of(transparent->m_Pixels.begin(), transparent->m_Pixels.end(),
                            [](uint32_t pixel) { return pixel == 0; }));
    ASSERT_TRUE(ProcessEventsUntil([&] { return ahead.DecodedAhead(last); }));
    EXPECT_EQ(ahead.Find(last)->m_Pixels, expected);

    ahead.DecodeAhead(cleared);
    ASSERT_TRUE(ProcessEventsUntil([&] { return state(cleared) == State::Decoding; }));
    ahead.Clear();
    EXPECT_EQ(ahead.Peek(cleared), nullptr);
    for (int round = 0; round < 10; ++round)
        QCoreApplication::processEvents(); // no step is left to run on what is gone
}

// The threads of this process.
int ThreadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Where the program started by the test below writes the time its end
// begins (steady clock, nanoseconds); set only in that program.
constexpr const char* EndBeginsFileVariable = "HGE_TESTS_END_BEGINS_FILE";

// A program ends at once while a picture is being decoded ahead: its end
// (the table dropped, the application destroyed, the exit handlers) waits
// for no decode, and the decode ahead runs on no thread of its own, which a
// busy processor could hold back and the process's end would wait for. The
// test starts this test program again, with this test alone, for the
// program's side.
TEST_F(TextureTest, AProgramEndsAtOnceWhileAPictureIsBeingDecodedAhead)
{
    if (const char* endBeginsFile = std::getenv(EndBeginsFileVariable)) {
        const std::string path = SaveGradient(m_Folder.filePath("ahead.png")).toStdString();
        hgecore::CTextureTable ahead(1);
        const HTEXTURE texture = ahead.Load(path);
        const int threads = ThreadCount();
        ahead.DecodeAhead(texture);
        ASSERT_TRUE(ProcessEventsUntil(
            [&] { return ahead.GetAheadState(texture) == hgecore::DecodeAheadState::Decoding; }));
        EXPECT_EQ(ThreadCount(), threads) << "the decode ahead started a thread";
        std::ofstream(endBeginsFile) << std::chrono::steady_clock::now().time_since_epoch().count();
        return;
    }
    const QString endBeginsFile = m_Folder.filePath("end-begins.txt");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(EndBeginsFileVariable, endBeginsFile);
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
    const bool ended = program.waitForFinished(120000); // a safety net: a sanitized start-up is slow
    const auto endedAt = std::chrono::steady_clock::now();
    if (!ended)
        program.kill();
    const std::string output = program.readAll().toStdString();
    ASSERT_TRUE(ended) << output;
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(program.exitCode(), 0) << output;
    std::ifstream written(endBeginsFile.toStdString());
    std::chrono::steady_clock::rep endBegan = 0;
    ASSERT_TRUE(written >> endBegan) << output;
    const double milliseconds =
        std::chrono::duration<double, std::milli>(endedAt.time_since_epoch()
                                                  - std::chrono::steady_clock::duration(endBegan))
            .count();
    std::printf("the program ended %.1f ms after its end began\n", milliseconds);
    // A safety net, far above a program's own end (tens of milliseconds on
    // a quiet machine, up to 0.8 s with four programs to each processor):
    // an end that waited for a decode held back took 5 s here, and one that
    // waited for a worker thread held back to end took seconds.
    EXPECT_LT(milliseconds, 2000.0) << output;
}

TEST_F(TextureTest, CreatedTextureIsLockedWrittenAndDrawn)
{
    HTEXTURE texture = m_Engine->Texture_Create(3, 2);
    ASSERT_NE(texture, 0u);
    int pitch = m_Engine->Texture_GetWidth(texture, false);
    DWORD* pixels = m_Engine->Texture_Lock(texture, false, 0, 0, 0, 0);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels[0], 0u) << "a new texture is transparent";
    EXPECT_EQ(m_Engine->Texture_Lock(texture, false), nullptr) << "a locked texture cannot be locked again";
    const DWORD written[2][3] = {{0xFFFF0000, 0xFF00FF00, 0xFF0000FF}, {0xFFFFFFFF, 0x80FFFFFF, 0x00000000}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            pixels[y * pitch + x] = written[y][x];
    m_Engine->Texture_Unlock(texture);

    hgeSprite sprite(texture, 0, 0, 3, 2);
    QImage frame = Draw(0xFF000000, [&] { sprite.Render(4, 4); });
    EXPECT_EQ(PixelAt(frame, 4, 4), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(frame, 6, 4), 0xFF0000FFu);
    EXPECT_EQ(PixelAt(frame, 4, 5), 0xFFFFFFFFu);
    EXPECT_TRUE(SameColor(0xFF808080, PixelAt(frame, 5, 5)));
    EXPECT_EQ(PixelAt(frame, 6, 5), 0xFF000000u);

    // Read back: straight alpha again, within rounding.
    const DWORD* read = m_Engine->Texture_Lock(texture, true);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read[1], 0xFF00FF00u);
    EXPECT_TRUE(SameColor(0x80FFFFFF, read[pitch + 1]));
    m_Engine->Texture_Unlock(texture);
}

TEST_F(TextureTest, PartialLockPointsAtTheRectangleWithTheTexturePitch)
{
    HTEXTURE texture = m_Engine->Texture_Create(4, 3);
    DWORD* pixels = m_Engine->Texture_Lock(texture, false, 1, 1, 2, 2);
    ASSERT_NE(pixels, nullptr);
    pixels[0] = 0xFFFF0000;
    pixels[4 + 1] = 0xFF0000FF;
    m_Engine->Texture_Unlock(texture);
    const DWORD* all = m_Engine->Texture_Lock(texture, true);
    EXPECT_EQ(all[4 + 1], 0xFFFF0000u);
    EXPECT_EQ(all[2 * 4 + 2], 0xFF0000FFu);
    EXPECT_EQ(all[0], 0u);
    m_Engine->Texture_Unlock(texture);
    EXPECT_EQ(m_Engine->Texture_Lock(texture, true, 3, 0, 2, 1), nullptr) << "outside the texture";
}

TEST_F(TextureTest, CreateRefusesImpossibleSizes)
{
    const std::pair<int, int> sizes[] = {{0, 5}, {5, 0}, {-1, 5}, {100000, 1}, {16384, 16384}};
    for (auto [width, height] : sizes)
        EXPECT_EQ(m_Engine->Texture_Create(width, height), 0u) << width << "x" << height;
    HTEXTURE blank = m_Engine->Texture_Create(1, 1);
    EXPECT_NE(blank, 0u);
    EXPECT_EQ(m_Engine->Texture_Lock(blank + 1000, false), nullptr);
}

} // namespace
