/*
 * Answers which terrain lies under a cell or a whole row, using a table of digit texts keyed by
 * map identifier. at() checks the position, finds the map's entry and turns one digit into a
 * terrain code; rowType() reads column 0 through at(), apart from three maps it settles itself.
 */
#include "domain/original_terrain.h"

#include <algorithm>
#include <iterator>

namespace nuv {

namespace {

// The digits are the codes kNone, kLand and kWater. Each text needs nine of them, because at()
// reads columns 0 to 8 without checking the length.
constexpr const char* kLand9 = "111111111";
constexpr const char* kWater9 = "222222222";
constexpr const char* kNone9 = "000000000";

struct TerrainEntry {
    const char16_t* mapId;
    const char* rows[6];  // nullptr past the map's last row
};

// One text per row, one digit per column.
constexpr TerrainEntry kTerrain[] = {
    {u"pool", {kLand9, kLand9, kWater9, kWater9, kLand9, kLand9}},
    {u"fog", {kLand9, kLand9, kWater9, kWater9, kLand9, kLand9}},
    {u"fogShimmer", {kLand9, kLand9, kWater9, kWater9, kLand9, kLand9}},
    {u"day", {kLand9, kLand9, kLand9, kLand9, kLand9, nullptr}},
    {u"night", {kLand9, kLand9, kLand9, kLand9, kLand9, nullptr}},
    {u"roof", {kLand9, kLand9, kLand9, kLand9, kLand9, nullptr}},
    {u"moonRoof", {kLand9, kLand9, kLand9, kLand9, kLand9, nullptr}},
    {u"greenhouse", {kLand9, kLand9, kLand9, kLand9, kLand9, nullptr}},
    {u"mushroomGarden", {kLand9, kLand9, kLand9, kLand9, kLand9, nullptr}},
    {u"day6", {kLand9, kLand9, kLand9, kLand9, kLand9, kLand9}},
    {u"night6", {kLand9, kLand9, kLand9, kLand9, kLand9, kLand9}},
    {u"roof6", {kLand9, kLand9, kLand9, kLand9, kLand9, kLand9}},
    {u"moonRoof6", {kLand9, kLand9, kLand9, kLand9, kLand9, kLand9}},
    {u"highland", {kLand9, kLand9, kLand9, kLand9, kLand9, kLand9}},
    {u"day3", {kNone9, kLand9, kLand9, kLand9, kNone9, nullptr}},
    {u"night3", {kNone9, kLand9, kLand9, kLand9, kNone9, nullptr}},
    {u"day1", {kNone9, kNone9, kLand9, kNone9, kNone9, nullptr}},
    {u"night1", {kNone9, kNone9, kLand9, kNone9, kNone9, nullptr}},
    {u"barren", {kNone9, kNone9, kNone9, kNone9, kNone9, nullptr}},
    {u"barrenNight", {kNone9, kNone9, kNone9, kNone9, kNone9, nullptr}},
    {u"aquarium", {kLand9, kLand9, kWater9, kWater9, kLand9, nullptr}},
    {u"allWater", {kWater9, kWater9, kWater9, kWater9, kWater9, kWater9}},
    {u"flood", {kWater9, kWater9, kWater9, kWater9, kWater9, kLand9}},
    {u"reversal", {kWater9, kWater9, kLand9, kLand9, kWater9, kWater9}},
    {u"mushroomGardenRestricted", {"000000000", "000111000", "000111110", "111111110", "111111100", nullptr}},
    {u"greenhouseRestricted", {"111101111", "111101111", "111101111", "111101111", "111101111", nullptr}},
};

// Matches by identifier, so the order here is independent of the map catalogue. Gives nullptr for
// a map without an entry.
const TerrainEntry* entryFor(const QString& mapId) {
    const auto it = std::find_if(std::begin(kTerrain), std::end(kTerrain), [&](const TerrainEntry& entry) {
        return mapId == QStringView(entry.mapId);
    });
    return it == std::end(kTerrain) ? nullptr : &*it;
}

}  // namespace

int OriginalTerrain::at(const BoardMap& map, int row, int column) {
    // The test against 6 protects the fixed-size `rows` array even if a caller's BoardMap claims
    // more rows.
    if (row < 0 || row >= map.rows || row >= 6 || column < 0 || column > 8) return kNone;
    const TerrainEntry* entry = entryFor(map.id);
    if (!entry || !entry->rows[row]) return kNone;
    // On "mushroomGardenRestricted", row 1 is "000111000": column 3 holds '1', and '1' - '0' gives
    // kLand.
    return entry->rows[row][column] - '0';
}

int OriginalTerrain::rowType(const BoardMap& map, int row) {
    if (row < 0 || row >= map.rows) return kNone;
    // Column 0 doesn't stand for the row here: it is '0' in row 1 of "mushroomGardenRestricted",
    // though that row has land, and '2' in row 2 of "aquarium", which still counts as land.
    if (map.id == u"aquarium" || map.id == u"mushroomGardenRestricted" || map.id == u"greenhouseRestricted")
        return kLand;
    return at(map, row, 0);
}

}  // namespace nuv
