#pragma once
// The energy market page, made from the template "convenergy.html" and the
// shop description the server sends ("energymarket"): every marker of the
// template replaced, in this order:
//   <!-- SUBTITLE -->       the own energy; while the play type is 1 also the
//                           links "qnclose:dingjisai" and "qnclose:energy2jf"
//   <!-- TITLE -->          the shop's "title"
//   <!-- TABLEHEADER -->    the header row, with the energy word
//   <!-- TABLECONTENTS -->  one row per item of "list": number, "name",
//                           "comment", "energy", "expiry", and a link to the
//                           item's "link"
//   <!-- EXPLAIN -->        the shop's "explain", as HTML
//   <!-- WEBFONTSIZE -->    14, scaled on a scaled screen
// The shop's texts other than "explain" are HTML-escaped. A member of the
// wrong type reads as empty (0 for "energy"); an item that is no object gives
// no row.

#include "client/main/ScreenScale.h"

#include <cstdint>
#include <string>

#include <json/value.h>

struct EnergyMarketValues {
    std::wstring energyWord;
    int64_t energy = 0;           // the own energy
    bool placementLinks = false;  // play type 1
    CScreenScale scale = CScreenScale(DefaultScreenDpi);
};

std::wstring BuildEnergyMarketPage(std::wstring page, const Json::Value& shop, const EnergyMarketValues& values);

// The text of member key of an object; empty when absent, not a text, or
// when value is no object.
std::string ShopText(const Json::Value& value, const char* key);
// The first item of the shop's "list" whose "link" equals link exactly;
// null when none.
const Json::Value* FindShopItem(const Json::Value& shop, const std::string& link);
// An item's "energy"; 0 when absent or not an integer.
int64_t ShopItemEnergy(const Json::Value& item);
