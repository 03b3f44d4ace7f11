#pragma once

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
// The seed-card file name of a type: "Tombstone" for "grave", else the sprite name.
QString cardNameOf(const QString& type);

}  // namespace nuv
