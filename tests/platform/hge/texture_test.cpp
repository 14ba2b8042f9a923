// Textures: loading through the asset path resolver, sizes, lock and unlock.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>

#include <thread>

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
// transparent entries, 1-bit, grey, 16-bit grey and 16-bit colour.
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
    const std::pair<const char*, QImage> kinds[] = {
        {"32 bits with alpha", colour},
        {"32 bits opaque", colour.convertToFormat(QImage::Format_RGB32)},
        {"palette", palette},
        {"1 bit", colour.convertToFormat(QImage::Format_Mono)},
        {"grey", colour.convertToFormat(QImage::Format_Grayscale8)},
        {"16-bit grey", colour.convertToFormat(QImage::Format_Grayscale16)},
        {"16-bit colour with alpha", colour.convertToFormat(QImage::Format_RGBA64)},
    };
    hgecore::CTextureTable table;
    for (const auto& [kind, image] : kinds) {
        SCOPED_TRACE(kind);
        const QString path = m_Folder.filePath(QStringLiteral("kind.png"));
        ASSERT_TRUE(image.save(path));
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

// A 40 x 30 picture, its left half opaque, saved as a PNG at path.
QString SaveGradient(const QString& path)
{
    QImage image(40, 30, QImage::Format_ARGB32);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            image.setPixel(x, y, qRgba(x * 6, y * 8, 99, x < 20 ? 255 : 128));
    EXPECT_TRUE(image.save(path));
    return path;
}

TEST_F(TextureTest, PixelsDecodedAheadOnAWorkerAreTheSameAsAtFirstUse)
{
    const QString path = SaveGradient(m_Folder.filePath("ahead.png"));
    hgecore::CTextureTable lazy, ahead;
    const HTEXTURE lazyTexture = lazy.Load(path.toStdString());
    const HTEXTURE aheadTexture = ahead.Load(path.toStdString());
    ahead.DecodeAhead(aheadTexture);
    EXPECT_TRUE(ahead.Peek(aheadTexture)->m_Pixels.empty()) << "taken at the first use";
    // The worker runs only on an idle processor: given time, it finishes.
    for (int wait = 0; wait < 5000 && !ahead.DecodedAhead(aheadTexture); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(ahead.DecodedAhead(aheadTexture));
    const hgecore::CTexture* expected = lazy.Find(lazyTexture);
    const hgecore::CTexture* decoded = ahead.Find(aheadTexture);
    EXPECT_EQ(decoded->m_Pixels, expected->m_Pixels);
    EXPECT_EQ(decoded->m_Opaque, expected->m_Opaque);
    EXPECT_EQ(decoded->m_RowRuns, expected->m_RowRuns);
    // Laid out column by column on the worker too, as a quarter-turned draw reads them.
    EXPECT_TRUE(std::equal(decoded->Columns(), decoded->Columns() + 40 * 30, expected->Columns()));
    EXPECT_NE(decoded->m_Generation, expected->m_Generation);
    EXPECT_FALSE(ahead.DecodedAhead(aheadTexture));
    ahead.DecodeAhead(aheadTexture);  // decoded already: nothing to do
    EXPECT_FALSE(ahead.DecodedAhead(aheadTexture));

    // A first use before the worker has finished: the pixels are the same
    // either way.
    const HTEXTURE early = ahead.Load(path.toStdString());
    ahead.DecodeAhead(early);
    EXPECT_EQ(ahead.Find(early)->m_Pixels, expected->m_Pixels);

    // A texture freed while its worker runs, and a table cleared: nothing is left waiting.
    const HTEXTURE freed = ahead.Load(path.toStdString());
    ahead.DecodeAhead(freed);
    ahead.Free(freed);
    EXPECT_EQ(ahead.Peek(freed), nullptr);
    ahead.DecodeAhead(ahead.Load(path.toStdString()));
    ahead.Clear();
}

// Waits for the idle-priority worker: a busy machine holds it back for a while.
template <typename Condition>
void WaitFor(Condition done)
{
    for (int wait = 0; wait < 60000 && !done(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The worker's decoder, holding each decode at its start until the test lets
// it go: a worker that a busy processor holds back, made certain. Shared with
// the worker's thread, which may outlive the test's table.
class CHeldDecoder : public std::enable_shared_from_this<CHeldDecoder> {
public:
    hgecore::TextureDecoder Decoder()
    {
        return [self = shared_from_this()](hgecore::CTexture& texture) {
            {
                std::unique_lock<std::mutex> lock(self->m_Mutex);
                ++self->m_Begun;
                self->m_Holding = true;
                self->m_Changed.notify_all();
                // Bounded, so that a first use that waits for the worker still ends.
                self->m_Changed.wait_for(lock, std::chrono::seconds(5), [&] { return self->m_LetGo > 0; });
                self->m_LetGo = std::max(self->m_LetGo - 1, 0);
                self->m_Holding = false;
            }
            hgecore::DecodeTextureFile(texture);
            const bool whole = std::any_of(texture.m_Pixels.begin(), texture.m_Pixels.end(),
                                           [](uint32_t pixel) { return pixel != 0; });
            std::lock_guard<std::mutex> lock(self->m_Mutex);
            ++self->m_Ended;
            self->m_EndedWhole += whole ? 1 : 0;
            self->m_Changed.notify_all();
        };
    }
    // Waits until the worker holds its count-th decode.
    bool WaitHolding(int count)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_Begun == count && m_Holding; });
    }
    // Waits until the worker has ended its count-th decode.
    bool WaitEnded(int count)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_Ended >= count; });
    }
    bool IsHolding()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Holding;
    }
    void LetGo()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        ++m_LetGo;
        m_Changed.notify_all();
    }
    int Begun()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Begun;
    }
    // Decodes that ended with the picture's pixels (not a transparent texture).
    int EndedWhole()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_EndedWhole;
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    int m_Begun = 0;
    int m_Ended = 0;
    int m_EndedWhole = 0;
    int m_LetGo = 0;
    bool m_Holding = false;
};

// The worker is never waited for, however long it is held back: a first use
// while it decodes the picture decodes it there and then, and the worker's
// pixels are dropped once its decode has ended whole (no decode is cut short
// into a transparent texture). A picture still waiting for the worker, used
// or freed, is never begun; one freed during its decode is dropped when that
// ends. A table cleared during a decode does not wait for it either.
TEST_F(TextureTest, AFirstUseNeverWaitsForTheWorkerAndNoDecodeIsCutShort)
{
    const std::string path = SaveGradient(m_Folder.filePath("ahead.png")).toStdString();
    hgecore::CTextureTable lazy;
    const hgecore::LargePageVector<uint32_t> expected = lazy.Find(lazy.Load(path))->m_Pixels;
    const auto held = std::make_shared<CHeldDecoder>();
    hgecore::CTextureTable ahead(held->Decoder());
    const HTEXTURE during = ahead.Load(path), queued = ahead.Load(path), freedQueued = ahead.Load(path),
                   freedDuring = ahead.Load(path), last = ahead.Load(path), cleared = ahead.Load(path);
    for (HTEXTURE texture : {during, queued, freedQueued, freedDuring, last})
        ahead.DecodeAhead(texture);
    ASSERT_TRUE(held->WaitHolding(1));
    EXPECT_EQ(ahead.GetAheadState(during), hgecore::DecodeAheadState::Decoding);
    EXPECT_EQ(ahead.GetAheadState(queued), hgecore::DecodeAheadState::Queued);

    EXPECT_EQ(ahead.Find(queued)->m_Pixels, expected);
    EXPECT_EQ(ahead.GetAheadState(queued), hgecore::DecodeAheadState::None);
    ahead.Free(freedQueued);
    EXPECT_EQ(ahead.Find(during)->m_Pixels, expected);
    EXPECT_TRUE(held->IsHolding()) << "the first use waited for the worker";
    EXPECT_EQ(ahead.GetAheadState(during), hgecore::DecodeAheadState::None);

    held->LetGo();
    ASSERT_TRUE(held->WaitHolding(2));
    EXPECT_EQ(ahead.GetAheadState(freedDuring), hgecore::DecodeAheadState::Decoding);
    ahead.Free(freedDuring);
    held->LetGo();
    ASSERT_TRUE(held->WaitHolding(3));
    held->LetGo();
    WaitFor([&] { return ahead.DecodedAhead(last); });
    ASSERT_TRUE(ahead.DecodedAhead(last));
    EXPECT_EQ(ahead.Find(last)->m_Pixels, expected);

    ahead.DecodeAhead(cleared);
    ASSERT_TRUE(held->WaitHolding(4));
    ahead.Clear();
    EXPECT_TRUE(held->IsHolding()) << "clearing waited for the worker";
    held->LetGo();
    ASSERT_TRUE(held->WaitEnded(4));
    EXPECT_EQ(held->Begun(), 4) << "the worker began only the pictures not taken or freed before their turn";
    EXPECT_EQ(held->EndedWhole(), 4) << "a decode was cut short";
}

// Where the program started by the test below writes the time its end
// begins (steady clock, nanoseconds); set only in that program.
constexpr const char* EndBeginsFileVariable = "HGE_TESTS_END_BEGINS_FILE";

// A program whose decode-ahead worker is held in a decode ends at once: its
// end (the table dropped, the application destroyed, the exit handlers)
// waits for no decode, and the decode left running reaches nothing that the
// end tears down (the sanitizer build would report it). The test starts this
// test program again, with this test alone, for the program's side.
TEST_F(TextureTest, AProgramEndsAtOnceWhileTheWorkerIsHeldInADecode)
{
    if (const char* endBeginsFile = std::getenv(EndBeginsFileVariable)) {
        const std::string path = SaveGradient(m_Folder.filePath("ahead.png")).toStdString();
        const auto held = std::make_shared<CHeldDecoder>();
        hgecore::CTextureTable ahead(held->Decoder());
        ahead.DecodeAhead(ahead.Load(path));
        ASSERT_TRUE(held->WaitHolding(1));
        std::ofstream(endBeginsFile) << std::chrono::steady_clock::now().time_since_epoch().count();
        return; // never let go: held for the 5 s of its bound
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
    // Far below the decode's hold of 5 s: the end did not wait for it.
    EXPECT_LT(milliseconds, 1000.0) << output;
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
