#pragma once
// The message boxes the windows asked for while it lives, each answered at
// once with OK.

#include "platform/core/messagebox.h"

#include <algorithm>
#include <string>
#include <vector>

// One of texts holds part.
inline bool AnyTextHolds(const std::vector<std::wstring>& texts, const std::wstring& part)
{
    return std::any_of(texts.begin(), texts.end(),
                       [&part](const std::wstring& text) { return text.find(part) != std::wstring::npos; });
}

struct BoxLog {
    BoxLog()
    {
        SetMessageBoxAutoAnswer([this](const MessageBoxRequest& request) {
            texts.push_back(request.m_Text);
            return 1;
        });
    }
    ~BoxLog() { SetMessageBoxAutoAnswer({}); }
    BoxLog(const BoxLog&) = delete;
    BoxLog& operator=(const BoxLog&) = delete;
    bool Has(const std::wstring& text) const { return std::find(texts.begin(), texts.end(), text) != texts.end(); }
    std::vector<std::wstring> texts;
};
