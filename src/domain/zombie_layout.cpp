/*
 * Finds zombies by their web designer number: shifting it gives the game's own number, and one
 * piece with such a number is enough for a formation.
 */
#include "domain/zombie_layout.h"

#include <algorithm>

#include "domain/website_codec.h"

namespace nuv {

std::optional<int> ZombieLayout::gameType(const QString& type) {
    const int number = WebsiteCodec::indexForType(type);
    if (number >= 80 && number <= 104) return number - 80;
    return std::nullopt;
}

bool ZombieLayout::contains(const Formation& formation) {
    // An empty formation gives false.
    return std::any_of(formation.objects().begin(), formation.objects().end(),
                       [](const Piece& piece) { return gameType(piece.type()).has_value(); });
}

}  // namespace nuv
