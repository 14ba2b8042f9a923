// tessoran-assetgen: makes every file of the manifest in the program folder.
//
//   tessoran-assetgen <manifest.tsv> <assets source folder> <program folder>
//
// Images are drawn with Qt, sounds synthesised, pages and data files copied
// from the source folder. Each file is written whole to a temporary file and
// renamed, so an interrupted run leaves no half-written asset. Runs on Qt's
// offscreen platform; needs no display.

#include "assetmanifest.h"
#include "recipes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QSaveFile>
#include <cstdio>

namespace {

bool WriteWhole(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// Bitmaps and JPEGs hold no alpha: what is transparent shows the colour of
// the felt's dark edge, where those pictures stand.
QImage Flatten(const QImage& image)
{
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(QColor(0x0e, 0x3a, 0x20));
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    return flat;
}

// Pictures at least this large are stored in PNG files without compression.
constexpr int64_t StoredPngPixels = 1000000;

bool SaveImage(const QString& path, const QImage& image)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    bool written = false;
    if (suffix == "png") {
        // The felt is fine noise that deflate hardly shrinks (to about a
        // quarter), while inflating it costs the program's start-up some
        // twenty milliseconds: pictures of a million pixels and more are
        // stored uncompressed (quality 100), which decodes in a third of
        // the time to the same pixels.
        const int quality = int64_t(image.width()) * image.height() >= StoredPngPixels ? 100 : -1;
        written = image.convertToFormat(QImage::Format_ARGB32).save(&file, "PNG", quality);
    }
    else if (suffix == "bmp")
        written = Flatten(image).save(&file, "BMP");
    else if (suffix == "jpg" || suffix == "jpeg")
        written = Flatten(image).save(&file, "JPG", 92);
    return written && file.commit();
}

bool MakeEntry(const CAssetEntry& entry, const QDir& sources, const QDir& program, std::string& error)
{
    const QString target = program.filePath(QString::fromStdString(entry.m_Path));
    if (!QDir().mkpath(QFileInfo(target).path())) {
        error = "cannot create the folder of " + target.toStdString();
        return false;
    }
    if (entry.IsImage()) {
        const QString suffix = QFileInfo(target).suffix().toLower();
        if (suffix != "png" && suffix != "bmp" && suffix != "jpg" && suffix != "jpeg") {
            error = "an image path must end in .png, .bmp or .jpg";
            return false;
        }
        QImage image;
        if (!MakeImage(entry, image, error))
            return false;
        if (!SaveImage(target, image)) {
            error = "cannot write " + target.toStdString();
            return false;
        }
        return true;
    }
    if (entry.IsSound()) {
        std::vector<uint8_t> wave;
        if (!MakeSound(entry, wave, error))
            return false;
        if (!WriteWhole(target, QByteArray(reinterpret_cast<const char*>(wave.data()), static_cast<qsizetype>(wave.size())))) {
            error = "cannot write " + target.toStdString();
            return false;
        }
        return true;
    }
    if (entry.m_Recipe != "copy") {
        error = "unknown recipe \"" + entry.m_Recipe + "\" for a " + entry.m_Kind;
        return false;
    }
    QFile source(sources.filePath(QString::fromStdString(entry.Argument(0))));
    if (!source.open(QIODevice::ReadOnly)) {
        error = "cannot read " + source.fileName().toStdString();
        return false;
    }
    if (!WriteWhole(target, source.readAll())) {
        error = "cannot write " + target.toStdString();
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <manifest.tsv> <assets source folder> <program folder>\n", argv[0]);
        return 2;
    }
    CAssetManifest manifest;
    if (!manifest.Load(argv[1])) {
        std::fprintf(stderr, "tessoran-assetgen: %s\n", manifest.GetError().c_str());
        return 1;
    }
    const QDir sources(QString::fromLocal8Bit(argv[2]));
    const QDir program(QString::fromLocal8Bit(argv[3]));
    int failures = 0;
    for (const CAssetEntry& entry : manifest.GetEntries()) {
        std::string error;
        if (!MakeEntry(entry, sources, program, error)) {
            std::fprintf(stderr, "tessoran-assetgen: %s (manifest line %d): %s\n", entry.m_Path.c_str(), entry.m_Line, error.c_str());
            ++failures;
        }
    }
    return failures ? 1 : 0;
}
