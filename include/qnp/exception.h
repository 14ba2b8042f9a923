#pragma once

#include <string>
#include <utility>

// The protocol library's error with text: where it failed and what happened.
class CException {
public:
    CException() = default;
    CException(std::string where, std::string text) : where(std::move(where)), text(std::move(text)) {}
    virtual ~CException() = default;

    std::string where;
    std::string text;
};
