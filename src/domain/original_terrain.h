#pragma once

#include "domain/original_catalog.h"

namespace nuv {

// The lawn under each cell of the maps, as the game plants on it.
class OriginalTerrain {
  public:
    static constexpr int kNone = 0;  // outside the map, or no lawn
    static constexpr int kLand = 1;
    static constexpr int kWater = 2;

    // Terrain code of a cell; 0 outside the map's rows or columns 0..8 and on unknown maps.
    static int at(const BoardMap& map, int row, int column);
    // Terrain of a row as a whole: 0 outside the map; 1 on "aquarium", "mushroomGardenRestricted"
    // and "greenhouseRestricted" whatever the row; else the terrain of the row's column 0.
    static int rowType(const BoardMap& map, int row);
};

}  // namespace nuv
