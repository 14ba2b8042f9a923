/*
 * Reads the tab-separated asset manifest into CAssetEntry records. Load reads the whole file in
 * binary mode and hands the text to Parse. Parse checks each line in turn and builds the entries
 * in a local list. It moves that list into m_Entries only after every line has passed, so a
 * failure leaves no entries and a single message in m_Error. Load then puts the file path in front
 * of that message.
 */
#include "assetmanifest.h"

#include <charconv>
#include <fstream>
#include <set>
#include <sstream>

namespace {

// Splits on every separator and keeps empty pieces: "a||b" gives "a", "", "b", and an empty text
// gives one empty piece.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

bool ParseSize(const std::string& field, int& value)
{
    const char* first = field.data();
    const char* last = first + field.size();
    auto [end, error] = std::from_chars(first, last, value);
    // from_chars rejects an empty field, "-", a sign or leading spaces, and end == last rejects
    // trailing text such as "64px"; only 1 to 8192 passes.
    return error == std::errc{} && end == last && value > 0 && value <= 8192;
}

// A path must stay inside the program folder: relative, '/' separated, no
// empty, "." or ".." component.
bool IsPlainRelativePath(const std::string& path)
{
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos)
        return false;
    for (const std::string& part : Split(path, '/'))
        if (part.empty() || part == "." || part == "..")
            return false;
    return true;
}

} // namespace

std::string CAssetEntry::Argument(size_t index) const
{
    return index < m_Arguments.size() ? m_Arguments[index] : std::string();
}

bool CAssetManifest::Parse(const std::string& text)
{
    m_Entries.clear();
    m_Error.clear();
    std::vector<CAssetEntry> entries;
    std::set<std::string> paths;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    // number is captured by reference, so the message names the line being read when fail is
    // called; blank and comment lines still count towards it.
    auto fail = [&](const std::string& why) {
        m_Error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(lines, line)) {
        ++number;
        // The file is read in binary mode, so a CRLF line keeps its '\r' until it is dropped here.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line.front() == '#')
            continue;
        std::vector<std::string> fields = Split(line, '\t');
        // A line that ends after the recipe with no trailing tab has five fields and is given an
        // empty arguments field.
        if (fields.size() == 5)
            fields.emplace_back();
        if (fields.size() != 6)
            return fail("expected 6 tab-separated fields, found " + std::to_string(fields.size()));
        CAssetEntry entry;
        entry.m_Line = number;
        entry.m_Path = fields[0];
        entry.m_Kind = fields[1];
        entry.m_Recipe = fields[4];
        if (!IsPlainRelativePath(entry.m_Path))
            return fail("path \"" + entry.m_Path + "\" is not a plain relative path");
        // The duplicate check runs before the kind check, so a repeated path with an unknown kind
        // is reported as a repeat.
        if (!paths.insert(entry.m_Path).second)
            return fail("path \"" + entry.m_Path + "\" is listed twice");
        if (entry.m_Kind != "image" && entry.m_Kind != "sound" && entry.m_Kind != "page" && entry.m_Kind != "data")
            return fail("unknown kind \"" + entry.m_Kind + "\"");
        if (entry.IsImage()) {
            if (!ParseSize(fields[2], entry.m_Width) || !ParseSize(fields[3], entry.m_Height))
                return fail("an image needs a positive width and height");
        } else if (fields[2] != "-" || fields[3] != "-") {
            return fail("only an image has a width and height; write \"-\"");
        }
        if (entry.m_Recipe.empty())
            return fail("the recipe is empty");
        // An empty field gives no arguments, while "a|" gives two, the second one empty.
        if (!fields[5].empty())
            entry.m_Arguments = Split(fields[5], '|');
        entries.push_back(std::move(entry));
    }
    // A text holding only comments or blank lines fails here, with m_Entries already cleared
    // above.
    if (entries.empty()) {
        m_Error = "the manifest lists no file";
        return false;
    }
    m_Entries = std::move(entries);
    return true;
}

bool CAssetManifest::Load(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        m_Entries.clear();
        m_Error = "cannot read " + path;
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    if (!Parse(text.str())) {
        m_Error = path + " " + m_Error;
        return false;
    }
    return true;
}
