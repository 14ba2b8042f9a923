#include "client/main/CFPData.h"

// The two replay loaders read the saved-game files into the record. Until
// the replay reader is part of the client, no file loads and the record
// stays empty (the replay shows an empty table).

bool CFPData::LoadJson(const std::wstring&)
{
    return false;
}

bool CFPData::LoadQns(const std::wstring&)
{
    return false;
}
