#pragma once

#include <QString>
#include <optional>

#include "domain/formation.h"

namespace nuv {

// The game's own zombie type numbers of the objects that have one.
class ZombieLayout {
  public:
    // 0..24: the web designer type number minus 80 for numbers 80..104; none for every other
    // object (plants, items, and zombies such as "ducky" or "boss" that have no type number).
    static std::optional<int> gameType(const QString& type);
    // Whether any piece has a zombie type number.
    static bool contains(const Formation& formation);
};

}  // namespace nuv
