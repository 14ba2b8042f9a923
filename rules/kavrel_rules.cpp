// The local rules: which kinds of play the engine accepts and when one play
// beats another.

#include "rules/card_pattern.h"
#include "rules/kavrel_logic.h"

// Runs have minimum card counts: five for singles, six for pairs (three pairs) and nine for
// triples (three triples). Any other kind that ClassifyCards reports is refused.
bool CKavrelLogic::IsAllowedPattern(int kind, int n) {
    switch (kind) {
    case PatternPass:
    case PatternSingle:
    case PatternPair:
    case PatternTriple:
    case PatternBomb:
    case PatternFourJokers:
        return true;
    case PatternRunOfSingles:
        return n >= 5;
    case PatternRunOfPairs:
        return n >= 6;
    case PatternRunOfTriples:
        return n >= 9;
    default:
        return false;
    }
}

// Both plays must be allowed kinds. A pass never beats, and anything beats a pass. Four jokers
// beat everything and are beaten by nothing. A bomb beats any non-bomb, a longer bomb beats a
// shorter one, and equal lengths compare by value; example: five of a kind (count 5) beat four of
// a kind (count 4). Other kinds need the same kind and count and a higher value.
bool CKavrelLogic::CanBeat(const CardCode* last, int lastCount, const CardCode* play, int playCount) {
    int lastValue = 0;
    int playValue = 0;
    const CardPatternKind lastKind = ClassifyCards(last, lastCount, kLowestRunStart, lastValue);
    const CardPatternKind playKind = ClassifyCards(play, playCount, kLowestRunStart, playValue);
    if (!IsAllowedPattern(lastKind, lastCount) || !IsAllowedPattern(playKind, playCount)) {
        return false;
    }
    if (playKind == PatternPass) {
        return false;
    }
    if (lastKind == PatternPass) {
        return true;
    }
    if (lastKind == PatternFourJokers) {
        return false;
    }
    if (playKind == PatternFourJokers) {
        return true;
    }
    if (playKind == PatternBomb && lastKind != PatternBomb) {
        return true;
    }
    if (lastKind == PatternBomb && playKind != PatternBomb) {
        return false;
    }
    if (playKind == PatternBomb) {
        if (playCount != lastCount) {
            return playCount > lastCount;
        }
        return playValue > lastValue;
    }
    return playKind == lastKind && playCount == lastCount && playValue > lastValue;
}
