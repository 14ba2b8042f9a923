#include "rules/dlpco.h"

#include "util/paths.h"
#include "util/textconv.h"

#include <dlfcn.h>

namespace {

// The entry's symbol. ELF linkers read an '@' in a symbol name as a version
// separator, so a library built with them carries "_pco@12" as the symbol
// "_pco" of version "12"; a symbol spelled out with the '@' is taken first.
void* FindEntry(void* module) {
    if (void* entry = dlsym(module, kCardTipEntryName)) {
        return entry;
    }
    const std::string name = kCardTipEntryName;
    const size_t at = name.find('@');
    return dlvsym(module, name.substr(0, at).c_str(), name.substr(at + 1).c_str());
}

}  // namespace

CDLPco::CDLPco() { Load(WideToUtf8(GetModuleFolder())); }

CDLPco::CDLPco(const std::string& folder) { Load(folder); }

CDLPco::~CDLPco() {
    if (m_Module != nullptr) {
        dlclose(m_Module);
    }
}

void CDLPco::Load(const std::string& folder) {
    // A path with a '/' makes dlopen take exactly that file: a library of the
    // same name in the current folder or on a search path is never opened.
    // An empty folder (program folder unknown) loads nothing.
    if (folder.empty()) {
        return;
    }
    std::string path = folder;
    if (path.back() != '/') {
        path += '/';
    }
    path += kCardTipFileName;
    m_Module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_Module != nullptr) {
        m_Entry = reinterpret_cast<CardTipEntry*>(FindEntry(m_Module));
    }
}

TipBlock CDLPco::GetTips(const uint8_t hand[kRankIndexCount], const uint8_t toBeat[kRankIndexCount]) const {
    TipBlock block{};
    if (IsLoaded()) {
        m_Entry(block.data(), hand, toBeat);
    }
    return block;
}

std::vector<uint8_t> TipSuggestion(const TipBlock& block, int index) {
    std::vector<uint8_t> ranks;
    if (index < 1 || index > block[0]) {
        return ranks;
    }
    size_t at = 1;
    for (int skipped = 1; skipped < index; ++skipped) {
        while (at < block.size() && block[at] != 0) {
            ++at;
        }
        ++at;  // past the suggestion's 0 byte
    }
    while (at < block.size() && block[at] != 0 && ranks.size() < static_cast<size_t>(kHandSlots)) {
        ranks.push_back(block[at++]);
    }
    return ranks;
}
