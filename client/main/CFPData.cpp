/*
 * Picks the loader for a replay file by whether its path contains ".qns", setting the record's
 * kind before loading.
 */
#include "client/main/CFPData.h"

void CFPData::Load(const std::wstring& path)
{
    if (path.find(L".qns") != std::wstring::npos) {
        m_Kind = KIND_QNS;
        LoadQns(path);
    } else {
        m_Kind = KIND_JSON;
        LoadJson(path);
    }
}
