#pragma once

#include <string>
#include <vector>

// The list of every file the client loads from its program folder.
//
// File format (assets/manifest.tsv, UTF-8): one entry per line, six fields
// separated by tabs; empty lines and lines starting with '#' are skipped.
//
//   path      relative to the program folder, '/' separated, no "..", unique
//   kind      image | sound | page | data
//   width     image width in pixels; "-" for every other kind
//   height    image height in pixels; "-" for every other kind
//   recipe    how the generator makes the file (a painter, a synthesiser or "copy")
//   arguments '|'-separated arguments of the recipe; may be empty
//
// A page lists the markers the client replaces in it as its arguments after
// the source file name, so the tests can check them.
struct CAssetEntry {
    std::string m_Path;
    std::string m_Kind;
    int m_Width = 0;
    int m_Height = 0;
    std::string m_Recipe;
    std::vector<std::string> m_Arguments;
    int m_Line = 0;

    bool IsImage() const { return m_Kind == "image"; }
    bool IsSound() const { return m_Kind == "sound"; }
    // The argument at index, or an empty text past the end.
    std::string Argument(size_t index) const;
};

class CAssetManifest {
public:
    // Parses the whole text; on the first bad line returns false, keeps no
    // entries and leaves a message naming the line in GetError.
    bool Parse(const std::string& text);
    bool Load(const std::string& path);

    const std::vector<CAssetEntry>& GetEntries() const { return m_Entries; }
    const std::string& GetError() const { return m_Error; }

private:
    std::vector<CAssetEntry> m_Entries;
    std::string m_Error;
};
