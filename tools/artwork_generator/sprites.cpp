/*
 * Gathers sprite definitions in a fixed order, plants, zombies, then items, and picks a frame
 * row's mood, checking the sleeper flag before the kind.
 */
#include "sprites.h"

namespace nuv::art {

Mood moodOf(const SpriteDef& def, int row) {
    if (def.sleeper) return row == 0 ? Mood::Asleep : row == 2 ? Mood::Angry : Mood::Normal;
    if (def.kind == QLatin1String("Zombies")) return row == 1 ? Mood::Blink : Mood::Normal;
    return row == 1 ? Mood::Happy : row == 2 ? Mood::Angry : Mood::Normal;
}

QList<SpriteDef> allSprites() {
    QList<SpriteDef> out;
    addPlants(out);
    addZombies(out);
    addItems(out);
    return out;
}

}  // namespace nuv::art
