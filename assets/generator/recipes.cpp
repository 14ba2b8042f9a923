/*
 * Turns a manifest entry into an image or a WAV by looking its recipe name up in a table of
 * drawing calls or, for sounds, by passing it to the effect synthesiser. Each image recipe gets a
 * transparent canvas already sized to the entry, reads its own arguments from the entry and
 * returns false to refuse them. MakeImage then reports either the refusal or a drawing of the
 * wrong size, naming the recipe.
 */
#include "recipes.h"

#include "buttonpainter.h"
#include "cardpainter.h"
#include "lobbypainter.h"
#include "paintkit.h"
#include "soundsynth.h"
#include "tablepainter.h"

#include <functional>
#include <map>

namespace {

// A manifest argument written as Ready\nGo becomes two lines of text.
QString Text(const CAssetEntry& entry, size_t index)
{
    // "\n" written in the manifest stands for a line break.
    return QString::fromStdString(entry.Argument(index)).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
}

int Number(const CAssetEntry& entry, size_t index, bool& ok)
{
    // ok turns false for anything toInt cannot read as a whole number, such as "3a", and the
    // callers then refuse the entry instead of drawing with 0.
    return QString::fromStdString(entry.Argument(index)).toInt(&ok);
}

using CImageRecipe = std::function<bool(const CAssetEntry&, QImage&)>;

const std::map<std::string, CImageRecipe>& ImageRecipes()
{
    // Built once on the first call as a function-local static and shared by every later lookup;
    // the keys are the recipe names the manifest may use.
    static const std::map<std::string, CImageRecipe> recipes = {
        {"cardsheet", [](const CAssetEntry& entry, QImage& image) {
             bool ok = false;
             const int sheet = Number(entry, 0, ok);
             // The card sheet is painted at its own size rather than into the given canvas, so it
             // is accepted only when it matches the listed width and height exactly.
             QImage sheetImage = ok ? PaintCardSheet(sheet) : QImage();
             if (sheetImage.isNull() || sheetImage.size() != image.size())
                 return false;
             image = sheetImage;
             return true;
         }},
        {"captionbutton", [](const CAssetEntry& entry, QImage& image) {
             EButtonState state;
             // The first argument names the button state; because of the short-circuit, an unknown
             // state refuses the entry before anything is painted.
             return ParseButtonState(Text(entry, 0), state) && PaintCaptionButton(image, state, Text(entry, 1), Text(entry, 2));
         }},
        {"glyphbutton", [](const CAssetEntry& entry, QImage& image) {
             EButtonState state;
             return ParseButtonState(Text(entry, 0), state) && PaintGlyphButton(image, state, Text(entry, 1));
         }},
        {"felt", [](const CAssetEntry& entry, QImage& image) { return PaintFeltBackground(image, Text(entry, 0)); }},
        {"boxpiece", [](const CAssetEntry& entry, QImage& image) {
             bool ok = false;
             const int piece = Number(entry, 0, ok);
             // A piece number that does not parse, or one that PaintBoxPiece does not know,
             // refuses the entry.
             return ok && PaintBoxPiece(image, piece);
         }},
        {"boxline", [](const CAssetEntry&, QImage& image) { PaintBoxLine(image); return true; }},
        {"trophy", [](const CAssetEntry&, QImage& image) { PaintTrophy(image); return true; }},
        {"barpart", [](const CAssetEntry& entry, QImage& image) { return PaintBarPart(image, Text(entry, 0)); }},
        {"digits", [](const CAssetEntry& entry, QImage& image) { return PaintDigitStrip(image, Text(entry, 0)); }},
        {"clock", [](const CAssetEntry& entry, QImage& image) { return PaintClock(image, Text(entry, 0)); }},
        {"bubble", [](const CAssetEntry& entry, QImage& image) { return PaintTipBubble(image, Text(entry, 1), Text(entry, 0)); }},
        {"readyhand", [](const CAssetEntry&, QImage& image) { PaintReadyHand(image); return true; }},
        {"band", [](const CAssetEntry&, QImage& image) { PaintMessageBand(image); return true; }},
        {"statusicon", [](const CAssetEntry& entry, QImage& image) {
             bool ok = false;
             const int code = Number(entry, 0, ok);
             return ok && PaintStatusIcon(image, code);
         }},
        {"roomtable", [](const CAssetEntry&, QImage& image) { PaintRoomTable(image); return true; }},
        {"roomseat", [](const CAssetEntry& entry, QImage& image) {
             bool ok = false;
             const int state = Number(entry, 0, ok);
             return ok && PaintRoomSeat(image, state);
         }},
        {"accounticon", [](const CAssetEntry& entry, QImage& image) { return PaintAccountIcon(image, Text(entry, 0)); }},
    };
    return recipes;
}

} // namespace

bool MakeImage(const CAssetEntry& entry, QImage& image, std::string& error)
{
    // Recipe names are matched exactly, case included.
    auto recipe = ImageRecipes().find(entry.m_Recipe);
    if (recipe == ImageRecipes().end()) {
        error = "unknown image recipe \"" + entry.m_Recipe + "\"";
        return false;
    }
    // The canvas has the entry's size before the recipe runs; the recipes draw into it in place,
    // except cardsheet, which replaces it.
    image = NewTransparentImage(entry.m_Width, entry.m_Height);
    if (!recipe->second(entry, image)) {
        error = "recipe \"" + entry.m_Recipe + "\" refused its arguments";
        return false;
    }
    // Checked after drawing because a recipe may assign a whole new image in place of the canvas.
    if (image.width() != entry.m_Width || image.height() != entry.m_Height) {
        error = "recipe \"" + entry.m_Recipe + "\" drew another size than listed";
        return false;
    }
    return true;
}

bool MakeSound(const CAssetEntry& entry, std::vector<uint8_t>& wave, std::string& error)
{
    // "effect" is the only sound recipe; its first argument is the effect name.
    if (entry.m_Recipe != "effect") {
        error = "unknown sound recipe \"" + entry.m_Recipe + "\"";
        return false;
    }
    const std::vector<int16_t> samples = SynthesiseEffect(entry.Argument(0));
    // Every effect SynthesiseEffect knows yields at least a few hundredths of a second of samples,
    // so an empty result can only mean an unknown name.
    if (samples.empty()) {
        error = "unknown effect \"" + entry.Argument(0) + "\"";
        return false;
    }
    // The samples become a mono 16-bit WAV at the synthesiser's own rate.
    wave = EncodeWave(samples, SoundSampleRate);
    return true;
}
