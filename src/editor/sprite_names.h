#pragma once

#include "domain/json.h"

#include <QString>
#include <span>

namespace nuv {

struct SpriteNameEntry {
    const char* type;
    const char* sprite;
};

// The constant type-to-sprite table (77 entries) shared by the painter, the artwork store and the
// editor window.
std::span<const SpriteNameEntry> spriteNameTable();

// The sprite name of an object type: its table entry, or the type itself when it has none.
QString spriteNameOf(const QString& type);
// Whether the table has an entry for the type.
bool hasSpriteName(const QString& type);
// The part of the type's sprite in a sprites manifest that holds its frame sheet: the last part
// that is no shadow; none when the manifest has no such part.
const Json* spriteSheetPart(const Json& spritesManifest, const QString& type);
// The seed-card file name of a type: "Tombstone" for "grave", else the sprite name.
QString cardNameOf(const QString& type);

}  // namespace nuv
