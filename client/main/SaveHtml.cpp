/*
 * Turns a pushed page's save-path template into a checked path and writes the page there.
 * SaveHtmlPath expands the folder variables and puts bare names in the temporary folder. It then
 * expands the per-request variables, normalises the result and confines it to the two folders.
 * SaveHtml adds the overwrite check through mayReplace and the write. All outside state comes from
 * SaveHtmlContext, and its serial and random generators are the only state that is advanced.
 */
#include "client/main/SaveHtml.h"

#include <cwctype>
#include <filesystem>

#include "util/strings.h"
#include "util/textfile.h"

namespace {

constexpr int VariablePasses = 5;

bool BeginsWith(const std::wstring& text, const std::wstring& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Purely lexical: "a/./b/../c" becomes "a/c" without touching the disk. Trailing slashes are then
// stripped so "/tmp/" compares equal to "/tmp", but a lone "/" is kept.
std::wstring Normalised(const std::wstring& path)
{
    std::wstring normal = std::filesystem::path(path).lexically_normal().wstring();
    while (normal.size() > 1 && normal.back() == L'/')
        normal.pop_back();
    return normal;
}

// path lies strictly inside folder (both normalised).
bool IsInside(const std::wstring& path, const std::wstring& folder)
{
    // An empty, root or "." folder would admit nearly any path, so such a folder contains nothing.
    // Example: "/tmp/x.html" is inside "/tmp", but "/tmpx.html" and "/tmp" itself are not.
    if (folder.empty() || folder == L"/" || folder == L".")
        return false;
    return path.size() > folder.size() + 1 && BeginsWith(path, folder) && path[folder.size()] == L'/';
}

}  // namespace

bool IsPageFileName(const std::wstring& path)
{
    std::wstring lower = path;
    for (wchar_t& c : lower)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    const auto endsWith = [&lower](const std::wstring& suffix) {
        return lower.size() >= suffix.size() && lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    return endsWith(L".htm") || endsWith(L".html");
}

std::wstring SaveHtmlPath(const SaveHtmlContext& context, const std::wstring& templateText)
{
    std::wstring path = templateText.empty() ? L"kavrelsave.html" : templateText;
    ReplaceAllInPlaceW(path, L"\\", L"/");
    const std::wstring tempFolder = Normalised(context.tempFolder);
    const std::wstring dataPath = Normalised(context.dataPath);
    if (BeginsWith(path, L"$TEMPPATH"))
        ReplaceAllInPlaceW(path, L"$TEMPPATH", tempFolder);
    else if (BeginsWith(path, L"$DATAPATH"))
        ReplaceAllInPlaceW(path, L"$DATAPATH", dataPath);
    else if (path[0] != L'/' && path.find(L':') == std::wstring::npos)
        path = tempFolder + L"/" + path;

    for (int pass = 0; pass < VariablePasses; ++pass) {
        const int serial = context.nextSerial ? context.nextSerial() : 0;
        const int random = context.nextRand ? context.nextRand() : 0;
        path = ReplaceTextW(path, L"$PSN", std::to_wstring(serial), false);
        path = ReplaceTextW(path, L"$TIME", std::to_wstring(context.now), true);
        path = ReplaceTextW(path, L"$RAND", std::to_wstring(random), false);
        path = ReplaceTextW(path, L"$UID", std::to_wstring(context.uid), true);
        path = ReplaceTextW(path, L"$THREADID", std::to_wstring(context.threadId), true);
        path = ReplaceTextW(path, L"$PID", std::to_wstring(context.processId), true);
    }

    // Checked only after every expansion, so "../" from any source counts. With a temporary folder
    // "/t/k", "$TEMPPATH/../x.html" normalises to "/t/x.html" and is refused unless it lies in the
    // data folder.
    const std::wstring normal = Normalised(path);
    if (!IsInside(normal, tempFolder) && !IsInside(normal, dataPath))
        return {};
    if (!IsPageFileName(normal))
        return {};
    return normal;
}

std::wstring SaveHtml(const SaveHtmlContext& context, const std::wstring& templateText, const std::wstring& text)
{
    const std::wstring path = SaveHtmlPath(context, templateText);
    if (path.empty())
        return {};
    // Never over a file someone else wrote (the client's own pages, files of
    // other programs in the temporary folder): only over a page pushed before.
    std::error_code error;
    // An error from exists reads as "absent", and the write goes ahead.
    if (std::filesystem::exists(std::filesystem::path(path), error) &&
        !(context.mayReplace && context.mayReplace(path)))
        return {};
    if (!WriteTextFile(text, path, kTextUtf8, true))
        return {};
    return path;
}
