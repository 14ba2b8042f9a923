#pragma once
// Test helper: cards written as rank words, "3 3 4 4", "10 J Q K A", "sj bj".
// Repeats of one rank take the next suit, so "7 7" is two different sevens.

#include "rules/card_codes.h"

#include <map>
#include <sstream>
#include <string>
#include <vector>

inline std::vector<CardCode> CardsFromText(const std::string& text) {
    static const std::map<std::string, int> ranks{
        {"A", 1}, {"2", 2}, {"3", 3}, {"4", 4}, {"5", 5}, {"6", 6}, {"7", 7},
        {"8", 8}, {"9", 9}, {"10", 10}, {"J", 11}, {"Q", 12}, {"K", 13}};
    std::vector<CardCode> cards;
    std::map<std::string, int> seen;
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        if (word == "sj") {
            cards.push_back(kSmallJoker);
        } else if (word == "bj") {
            cards.push_back(kBigJoker);
        } else {
            const int suit = seen[word]++ % 4;
            cards.push_back(static_cast<CardCode>(suit * 13 + ranks.at(word)));
        }
    }
    return cards;
}
