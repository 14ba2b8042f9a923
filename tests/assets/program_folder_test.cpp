/*
 * Checks the built program folder against the manifest and against what the client expects of
 * particular assets. Every listed file must exist, and images must decode at their listed size.
 * Card sheets must cut into distinct cells, button states must differ from the normal image, and
 * digit strips must split into ten different cells. Further tests cover the LED "1" shape, box
 * pieces that tile, short PCM sounds, page markers, the challenge page's hidden block and two JSON
 * configuration files. The helpers read raw bytes, hash pixels, and cut card cells the way the
 * table does.
 */
#include "assettestsupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstring>
#include <map>
#include <set>

namespace {

// A file that cannot be opened gives an empty array, so the callers' size and content checks fail
// instead of the read throwing.
QByteArray ReadProgramFile(const std::string& relative)
{
    QFile file(ProgramFile(relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hashes only width*4 bytes of each ARGB32 scan line, leaving out any row padding. Converting
// first lets images loaded in other formats compare equal when their pixels match.
QByteArray PixelHash(const QImage& image)
{
    QImage copy = image.convertToFormat(QImage::Format_ARGB32);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (int y = 0; y < copy.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(copy.constScanLine(y)), copy.width() * 4));
    return hash.result();
}

constexpr int CellWidth = 210;
constexpr int CellHeight = 300;

// The sheet cell that shows card code 0..57, as the table cuts it.
QImage CardCell(const std::map<int, QImage>& sheets, int code)
{
    // Codes 1..52 come 13 per sheet, ranks 0..6 on the top row and 7..12 on the second. For
    // example, code 22 gives suit 1, rank 8, column 1, row 1, cut at (210, 300).
    if (code >= 1 && code <= 52) {
        const int suit = (code - 1) / 13;
        const int rank = (code - 1) % 13;
        const int column = rank < 7 ? rank : rank - 7;
        const int row = rank < 7 ? 0 : 1;
        return sheets.at(suit).copy(column * CellWidth, row * CellHeight, CellWidth, CellHeight);
    }
    // Every other code comes from sheet 4's top row: 53 at x 0, 54 at 210, 55 and 56 both at 420,
    // and anything else (such as 0) at 630.
    const int x = code == 53 ? 0 : code == 54 ? 210 : code == 55 || code == 56 ? 420 : 630;
    return sheets.at(4).copy(x, 0, CellWidth, CellHeight);
}

} // namespace

TEST(ProgramFolder, HoldsEveryListedFileAndEveryImageHasItsListedSize)
{
    const CAssetManifest& manifest = BuiltManifest();
    ASSERT_FALSE(manifest.GetEntries().empty());
    for (const CAssetEntry& entry : manifest.GetEntries()) {
        const QFileInfo info(ProgramFile(entry.m_Path));
        // A missing file stops the test. Non-image entries only have to be non-empty.
        ASSERT_TRUE(info.isFile()) << entry.m_Path << " is missing";
        EXPECT_GT(info.size(), 0) << entry.m_Path;
        if (!entry.IsImage())
            continue;
        const QImage image = LoadProgramImage(entry.m_Path);
        ASSERT_FALSE(image.isNull()) << entry.m_Path << " does not decode";
        EXPECT_EQ(image.width(), entry.m_Width) << entry.m_Path;
        EXPECT_EQ(image.height(), entry.m_Height) << entry.m_Path;
    }
}

TEST(ProgramFolder, CardSheetsShowFiftySixDistinctOpaqueCells)
{
    std::map<int, QImage> sheets;
    for (int sheet = 0; sheet < 5; ++sheet) {
        sheets[sheet] = LoadProgramImage("images/pai/cardstex" + std::to_string(sheet) + ".png");
        ASSERT_FALSE(sheets[sheet].isNull()) << sheet;
    }
    std::set<QByteArray> seen;
    // Codes 1..55 must all hash differently. (105, 150) is the centre of a 210 x 300 cell.
    for (int code = 1; code <= 55; ++code) {
        const QImage cell = CardCell(sheets, code);
        // Faces and back are opaque inside and have a transparent corner.
        EXPECT_EQ(qAlpha(cell.pixel(105, 150)), 255) << code;
        EXPECT_EQ(qAlpha(cell.pixel(0, 0)), 0) << code;
        EXPECT_TRUE(seen.insert(PixelHash(cell)).second) << "card " << code << " looks like another one";
    }
    // Code 56 is cut from the same place as 55, so the two cells must be identical.
    EXPECT_EQ(PixelHash(CardCell(sheets, 56)), PixelHash(CardCell(sheets, 55)));
    // The cell for code 0 must differ from all 55 cards, and its centre must be under half alpha.
    EXPECT_TRUE(seen.insert(PixelHash(CardCell(sheets, 0))).second) << "the empty slot looks like a card";
    EXPECT_LT(qAlpha(CardCell(sheets, 0).pixel(105, 150)), 128) << "the empty slot should let the felt show";
}

TEST(ProgramFolder, EveryCardFaceCarriesItsIndexInTheStripAFannedHandLeavesVisible)
{
    std::map<int, QImage> sheets;
    for (int sheet = 0; sheet < 5; ++sheet)
        sheets[sheet] = LoadProgramImage("images/pai/cardstex" + std::to_string(sheet) + ".png");
    // A neighbour covers all but the left 60 of 210 pixels; rank and suit must
    // stand there: count clearly inked pixels in the top-left corner.
    for (int code = 1; code <= 54; ++code) {
        const QImage cell = CardCell(sheets, code);
        int inked = 0;
        // The sampled box is 50 x 102 = 5100 pixels, and more than 300 must be darker than gray
        // 140. The loop stops at 54, so code 55 is not checked.
        for (int y = 8; y < 110; ++y)
            for (int x = 6; x < 56; ++x)
                if (qGray(cell.pixel(x, y)) < 140)
                    ++inked;
        EXPECT_GT(inked, 300) << "card " << code;
    }
}

TEST(ProgramFolder, ButtonStatesLookDifferentFromTheNormalImage)
{
    // Entries of one button share the path up to the state word.
    std::map<std::string, std::map<std::string, QByteArray>> buttons;
    for (const CAssetEntry& entry : BuiltManifest().GetEntries()) {
        if (entry.m_Recipe != "captionbutton" && entry.m_Recipe != "glyphbutton")
            continue;
        // For example, "images/pai/btnout_focus.png" gives the stem "images/pai/btnout". The state
        // key comes from Argument(0), not from the file name.
        std::string stem = entry.m_Path.substr(0, entry.m_Path.rfind('.'));
        for (const char* suffix : {"_normal", "_focus", "_pushed", "_disable"})
            if (stem.size() > strlen(suffix) && stem.compare(stem.size() - strlen(suffix), strlen(suffix), suffix) == 0)
                stem.resize(stem.size() - strlen(suffix));
        buttons[stem][entry.Argument(0)] = PixelHash(LoadProgramImage(entry.m_Path));
    }
    // At least 34 button groups are required. Each needs a "normal" image, and every other state
    // must hash differently from it.
    ASSERT_GE(buttons.size(), 34u);
    for (const auto& [stem, states] : buttons) {
        ASSERT_TRUE(states.count("normal")) << stem;
        for (const auto& [state, hash] : states) {
            if (state != "normal") {
                EXPECT_NE(hash, states.at("normal")) << stem << " " << state;
            }
        }
    }
}

TEST(ProgramFolder, DigitStripsSplitIntoTenDistinctCells)
{
    for (const char* path : {"images/game/led.png", "images/game/num.png"}) {
        const QImage strip = LoadProgramImage(path);
        // Each tenth of the strip is one digit 0..9. The set must end with ten entries, so no two
        // digits may look alike.
        ASSERT_EQ(strip.width() % 10, 0) << path;
        const int cell = strip.width() / 10;
        std::set<QByteArray> cells;
        for (int d = 0; d < 10; ++d)
            cells.insert(PixelHash(strip.copy(d * cell, 0, cell, strip.height())));
        EXPECT_EQ(cells.size(), 10u) << path;
    }
}

// The turn clock's "1" is the two right-hand segments; they must read as one
// stroke, not as two dots (a clock showing 18 read ":8"). In the cell's
// fullest column the lit rows run from near the top to near the bottom with
// at most a hairline break, as the same column of the "8" does.
TEST(ProgramFolder, LedOneIsOneStrokeOfTheRightHandSegments)
{
    const QImage strip = LoadProgramImage("images/game/led.png");
    const int cell = strip.width() / 10;
    auto lit = [&](int digit, int x, int y) { return qAlpha(strip.pixel(digit * cell + x, y)) > 128; };
    auto litRows = [&](int digit, int x) {
        int rows = 0;
        for (int y = 0; y < strip.height(); ++y)
            rows += lit(digit, x, y);
        return rows;
    };
    int stroke = 0;
    // Picks the column of the "1" with the most lit rows. Because the comparison is strict, ties
    // keep the leftmost column.
    for (int x = 1; x < cell; ++x) {
        if (litRows(1, x) > litRows(1, stroke))
            stroke = x;
    }
    EXPECT_GT(stroke, cell / 2) << "the stroke stands on the right";
    int first = -1;
    int last = -1;
    int longestBreak = 0;
    int run = 0;
    // Records the first and last lit rows and the longest unlit run between two lit rows. Unlit
    // rows after the last lit one are never folded in. For example, lit rows 2..10 and 12..20 give
    // a break of 1.
    for (int y = 0; y < strip.height(); ++y) {
        if (lit(1, stroke, y)) {
            if (first >= 0)
                longestBreak = std::max(longestBreak, run);
            first = first < 0 ? y : first;
            last = y;
            run = 0;
        } else {
            ++run;
        }
    }
    ASSERT_GE(first, 0);
    // The stroke must span at least half the strip's height. Its longest gap may be at most
    // height/18, so a 36-row strip allows a 2-row break.
    EXPECT_GE(last - first + 1, strip.height() / 2);
    EXPECT_LE(longestBreak, strip.height() / 18) << "the upper and lower segments fall apart";
    for (int y = first; y <= last; ++y) {
        if (lit(1, stroke, y)) {
            // Every lit row in the chosen column must also be lit in the same column of the "8".
            EXPECT_TRUE(lit(8, stroke, y)) << "row " << y << ": the 8 has the same right-hand segments";
        }
    }
}

TEST(ProgramFolder, BoxPiecesJoinAndTileWithoutSeams)
{
    std::vector<QImage> pieces;
    for (int i = 0; i < 9; ++i)
        pieces.push_back(LoadProgramImage("images/box/box" + std::to_string(i) + ".png"));
    // Full pixel lines are collected so that whole edges compare exactly, pixel by pixel.
    auto column = [](const QImage& image, int x) {
        std::vector<QRgb> values;
        for (int y = 0; y < image.height(); ++y)
            values.push_back(image.pixel(x, y));
        return values;
    };
    auto row = [](const QImage& image, int y) {
        std::vector<QRgb> values;
        for (int x = 0; x < image.width(); ++x)
            values.push_back(image.pixel(x, y));
        return values;
    };
    // Edges repeat: a tile's first and last line across the edge are equal.
    EXPECT_EQ(column(pieces[5], 0), column(pieces[5], 31)) << "top edge";
    EXPECT_EQ(column(pieces[8], 0), column(pieces[8], 31)) << "bottom edge";
    EXPECT_EQ(row(pieces[6], 0), row(pieces[6], 31)) << "left edge";
    EXPECT_EQ(row(pieces[7], 0), row(pieces[7], 31)) << "right edge";
    // The centre is one colour, so stretching it shows no edge.
    EXPECT_EQ(pieces[0].pixel(0, 0), pieces[0].pixel(31, 31));
    // Corners continue into their edges.
    EXPECT_EQ(column(pieces[1], 31), column(pieces[5], 0)) << "top-left into top";
    EXPECT_EQ(row(pieces[1], 31), row(pieces[6], 0)) << "top-left into left";
    EXPECT_EQ(row(pieces[4], 0), row(pieces[7], 31)) << "right into bottom-right";
}

TEST(ProgramFolder, SoundsArePlayableShortPcmAndAllDifferent)
{
    std::set<QByteArray> seen;
    int sounds = 0;
    for (const CAssetEntry& entry : BuiltManifest().GetEntries()) {
        if (!entry.IsSound())
            continue;
        ++sounds;
        const QByteArray bytes = ReadProgramFile(entry.m_Path);
        // The checks assume a canonical 44-byte header: "fmt " chunk at 12 and data chunk header
        // at 36. The u16 and u32 helpers read little-endian values at fixed offsets.
        ASSERT_GT(bytes.size(), 44) << entry.m_Path;
        auto u16 = [&](int at) { return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8; };
        auto u32 = [&](int at) { return static_cast<uint32_t>(u16(at)) | static_cast<uint32_t>(u16(at + 2)) << 16; };
        EXPECT_EQ(bytes.left(4), "RIFF") << entry.m_Path;
        EXPECT_EQ(bytes.mid(8, 8), "WAVEfmt ") << entry.m_Path;
        EXPECT_EQ(u16(20), 1) << entry.m_Path << " is not PCM";
        EXPECT_EQ(u16(22), 1) << entry.m_Path << " is not mono";
        const uint32_t rate = u32(24);
        EXPECT_TRUE(rate == 22050 || rate == 44100) << entry.m_Path;
        EXPECT_EQ(u16(34), 16) << entry.m_Path;
        EXPECT_EQ(bytes.mid(36, 4), "data") << entry.m_Path;
        const uint32_t dataSize = u32(40);
        // The file must be exactly header plus data, so any extra chunk fails.
        ASSERT_EQ(dataSize + 44, static_cast<uint32_t>(bytes.size())) << entry.m_Path;
        // Mono 16-bit samples take 2 bytes each. For example, 44100 data bytes at 22050 Hz last
        // 1.0 s.
        const double seconds = dataSize / 2.0 / rate;
        EXPECT_GT(seconds, 0.04) << entry.m_Path;
        EXPECT_LT(seconds, 1.5) << entry.m_Path << " is too long for an effect";
        int peak = 0;
        for (uint32_t i = 0; i < dataSize / 2; ++i)
            peak = std::max(peak, std::abs(static_cast<int16_t>(u16(44 + 2 * i))));
        EXPECT_GT(peak, 32767 * 0.3) << entry.m_Path << " is too quiet";
        EXPECT_LT(peak, 32767) << entry.m_Path << " clips";
        // The last sample's magnitude must be under 200.
        EXPECT_LT(std::abs(static_cast<int16_t>(u16(bytes.size() - 2))), 200) << entry.m_Path << " ends in a click";
        // Only the sample bytes are hashed, so equal audio under different headers still counts as
        // a repeat.
        EXPECT_TRUE(seen.insert(QCryptographicHash::hash(bytes.mid(44), QCryptographicHash::Sha1)).second)
            << entry.m_Path << " sounds like another effect";
    }
    EXPECT_EQ(sounds, 14);
}

TEST(ProgramFolder, PagesCarryEveryMarkerTheClientReplaces)
{
    int pages = 0;
    for (const CAssetEntry& entry : BuiltManifest().GetEntries()) {
        if (entry.m_Kind != "page")
            continue;
        ++pages;
        const QByteArray text = ReadProgramFile(entry.m_Path);
        EXPECT_TRUE(text.contains("charset=utf-8")) << entry.m_Path;
        EXPECT_TRUE(text.contains("</body>")) << entry.m_Path;
        ASSERT_GE(entry.m_Arguments.size(), 2u) << entry.m_Path << " lists no marker";
        // Argument 0 is skipped. Every later argument is a marker that must appear verbatim in the
        // page.
        for (size_t i = 1; i < entry.m_Arguments.size(); ++i)
            EXPECT_TRUE(text.contains(QByteArray::fromStdString(entry.m_Arguments[i])))
                << entry.m_Path << " lacks " << entry.m_Arguments[i];
    }
    EXPECT_EQ(pages, 10);
}

TEST(ProgramFolder, ChallengePageKeepsTheEnergyChoiceCommentedUntilUnlocked)
{
    // The client removes "<!--UE_START" and "UE_END-->" only when the player
    // can pay with energy; until then the energy link must be inside them.
    const QByteArray page = ReadProgramFile("templates/challengedlg.html");
    const qsizetype start = page.indexOf("<!--UE_START");
    const qsizetype end = page.indexOf("UE_END-->");
    ASSERT_GE(start, 0);
    ASSERT_GT(end, start);
    // The hidden part runs from "<!--UE_START" up to, but not including, "UE_END-->".
    const QByteArray hidden = page.mid(start, end - start);
    EXPECT_TRUE(hidden.contains("qnclose:chall_energy"));
    EXPECT_TRUE(hidden.contains("USE_ENERGY"));
    EXPECT_FALSE(hidden.contains("-->")) << "a comment inside would end the hidden part early";
}

TEST(ProgramFolder, GameAreasPointAtTheLocalServer)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(ReadProgramFile("gameareas.json"), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QJsonObject root = document.object();
    const QJsonArray areas = root["areas"].toArray();
    ASSERT_FALSE(areas.isEmpty());
    for (const QJsonValue& area : areas) {
        // Every area must use the same loopback host and port as the anonymous entry.
        EXPECT_EQ(area["host"].toString(), "127.0.0.1");
        EXPECT_EQ(area["port"].toInt(), 6310);
        EXPECT_FALSE(area["caption"].toString().isEmpty());
    }
    EXPECT_EQ(root["anonymous_host"].toString(), "127.0.0.1");
    EXPECT_EQ(root["anonymous_port"].toInt(), 6310);
    EXPECT_EQ(root["lobby_host"].toString(), "127.0.0.1");
    EXPECT_EQ(root["lobby_port"].toInt(), 3300);
    EXPECT_EQ(root["update_host"].toString(), "127.0.0.1");
    EXPECT_EQ(root["update_port"].toInt(), 3100);
    // toInteger reads the timestamp as a 64-bit value, so a missing key gives 0 and fails.
    EXPECT_GT(root["timestamp"].toInteger(), 0);
}

// The login file scripts/run.sh hands to kavrel: a guest login, so it
// carries no account and no secret.
TEST(ProgramFolder, GuestLoginFileLogsInAsGuest)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(ReadProgramFile("kavrel-guest.json"), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QJsonObject root = document.object();
    EXPECT_EQ(root["gamearea"].toString(), "Anonymous");
    // The username and password are only checked to be non-empty, never compared with any value.
    EXPECT_FALSE(root["username"].toString().isEmpty());
    EXPECT_FALSE(root["password"].toString().isEmpty());
}
