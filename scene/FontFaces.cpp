/*
 * Maps the font face names the program asks for onto installed Qt families through a fixed alias
 * table: each alias lists candidate families in order, and InstalledAliasTarget picks the first
 * one present in the font database. ResolveFontFamily, InstalledFontFaces and
 * InstallFontSubstitutions query the database and apply that same choice.
 */
#include "scene/FontFaces.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>
#include <vector>

#include "platform/core/qtstrings.h"

namespace {

struct FaceAlias {
    // The face name as the program asks for it, compared exactly.
    const wchar_t* face;
    // Installed families, most fitting first. A name also matches the
    // regional variants of its family ("AR PL UMing CN", "... TW").
    QStringList families;
};

const std::vector<FaceAlias>& FaceAliases()
{
    static const std::vector<FaceAlias> aliases = {
        {L"宋体", {"AR PL UMing", "WenQuanYi Zen Hei"}},
        {L"新宋体", {"AR PL UMing", "WenQuanYi Zen Hei"}},
        {L"黑体", {"WenQuanYi Micro Hei", "WenQuanYi Zen Hei"}},
        {L"微软雅黑", {"WenQuanYi Micro Hei", "WenQuanYi Zen Hei"}},
        {L"楷体", {"AR PL UKai", "AR PL UMing"}},
        {L"Tahoma", {"DejaVu Sans"}},
    };
    return aliases;
}

bool IsFamilyOf(const QString& installed, const QString& family)
{
    // A match is the name itself or the name followed by a space and more: "AR PL UMing CN" is of
    // "AR PL UMing", but "AR PL UMingX" is not.
    return installed.compare(family, Qt::CaseInsensitive) == 0
        || installed.startsWith(family + ' ', Qt::CaseInsensitive);
}

// The first installed family of the alias, preferring the exact name and
// then the simplified-Chinese variant; empty when none is installed.
QString InstalledAliasTarget(const FaceAlias& alias, const QStringList& installed)
{
    for (const QString& family : alias.families) {
        QString variant;
        for (const QString& name : installed) {
            // An exact name wins at once, even over a variant already seen.
            if (name.compare(family, Qt::CaseInsensitive) == 0)
                return name;
            // The first variant seen is kept unless one ending in " CN" comes later: given "AR PL
            // UMing TW" and then "AR PL UMing CN", the CN one is chosen.
            if (IsFamilyOf(name, family) && (variant.isEmpty() || name.endsWith(" CN")))
                variant = name;
        }
        if (!variant.isEmpty())
            return variant;
    }
    return {};
}

}  // namespace

QString ResolveFontFamily(const std::wstring& face)
{
    for (const FaceAlias& alias : FaceAliases()) {
        if (face == alias.face) {
            const QString target = InstalledAliasTarget(alias, QFontDatabase::families());
            if (!target.isEmpty())
                return target;
        }
    }
    // A face with no alias, or an alias with nothing installed, is passed through under its own
    // name.
    return ToQString(face);
}

std::set<std::wstring> InstalledFontFaces()
{
    const QStringList installed = QFontDatabase::families();
    std::set<std::wstring> faces;
    for (const QString& family : installed)
        faces.insert(FromQString(family));
    for (const FaceAlias& alias : FaceAliases()) {
        if (!InstalledAliasTarget(alias, installed).isEmpty())
            faces.insert(alias.face);
    }
    return faces;
}

void InstallFontSubstitutions()
{
    const QStringList installed = QFontDatabase::families();
    for (const FaceAlias& alias : FaceAliases()) {
        const QString target = InstalledAliasTarget(alias, installed);
        if (!target.isEmpty())
            QFont::insertSubstitutions(ToQString(std::wstring(alias.face)), {target});
    }
}
