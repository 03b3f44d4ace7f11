/*
 * Translates the editor's object types into artwork names through one constant table. The lookups
 * share a linear search, and a type without a row passes through under its own name instead of
 * failing. The manifest search and the card name both build on that translation, so a changed row
 * affects both, except for the card of "grave".
 */
#include "editor/sprite_names.h"

#include <array>

namespace nuv {
namespace {

// The size is fixed at 77: a surplus row does not compile, and a missing one leaves an entry of
// null pointers at the end. A name must not be translated twice: "iceTrail" gives "ice", which is
// itself a type and would then give "Iceshroom".
constexpr std::array<SpriteNameEntry, 77> kSpriteNames{{
    {"lily", "Lilypad"},
    {"pot", "Pot"},
    {"pea", "Peashooter"},
    {"sunflower", "Sunflower"},
    {"doubleSun", "Twinsunflower"},
    {"repeater", "Repeater"},
    {"gatling", "Gatlingpea"},
    {"snow", "Snowpea"},
    {"wallnut", "Wallnut"},
    {"tallnut", "Tallnut"},
    {"pumpkin", "Pumpkin"},
    {"coffee", "Coffeebean"},
    {"cob", "Cobcannon"},
    {"gloom", "Gloomshroom"},
    {"fume", "Fumeshroom"},
    {"ice", "Iceshroom"},
    {"doom", "Doomshroom"},
    {"cattail", "Cattail"},
    {"umbrella", "Umbrellaleaf"},
    {"spike", "Spikerock"},
    {"garlic", "Garlic"},
    {"melon", "Melonpult"},
    {"winter", "Wintermelon"},
    {"cherry", "Cherrybomb"},
    {"potato", "Potatomine"},
    {"chomper", "Chomper"},
    {"puff", "Puffshroom"},
    {"sunshroom", "Sunshroom"},
    {"gravebuster", "Gravebuster"},
    {"hypno", "Hypnoshroom"},
    {"scaredy", "Scaredyshroom"},
    {"squash", "Squash"},
    {"threepea", "Threepeater"},
    {"tangle", "Tanglekelp"},
    {"jalapeno", "Jalapeno"},
    {"spikeweed", "Caltrop"},
    {"torch", "Torchwood"},
    {"seashroom", "Seashroom"},
    {"plantern", "Plantern"},
    {"cactus", "Cactus"},
    {"blover", "Blover"},
    {"splitpea", "Splitpea"},
    {"starfruit", "Starfruit"},
    {"magnet", "Magnetshroom"},
    {"cabbage", "Cabbagepult"},
    {"kernel", "Cornpult"},
    {"goldmagnet", "GoldMagnet"},
    {"marigold", "Marigold"},
    {"zombie", "Zombie"},
    {"cone", "ConeheadZombie"},
    {"bucket", "BucketheadZombie"},
    {"gargantuar", "Gargantuar"},
    {"flag", "FlagZombie"},
    {"pole", "PoleVaultingZombie"},
    {"newspaper", "NewspaperZombie"},
    {"screen", "ScreenDoorZombie"},
    {"football", "FootballZombie"},
    {"dancer", "DancingZombie"},
    {"backup", "BackupDancer"},
    {"ducky", "DuckyTubeZombie"},
    {"snorkel", "SnorkelZombie"},
    {"zomboni", "Zomboni"},
    {"dolphin", "DolphinRiderZombie"},
    {"jack", "JackinTheBoxZombie"},
    {"balloon", "BalloonZombie"},
    {"digger", "DiggerZombie"},
    {"pogo", "PogoZombie"},
    {"yeti", "ZombieYeti"},
    {"bungee", "BungiZombie"},
    {"ladderZombie", "LadderZombie"},
    {"catapult", "Catapult"},
    {"imp", "Imp"},
    {"rake", "Rake"},
    {"grave", "Tombstones"},
    {"ladder", "Ladder"},
    {"crater", "Crater"},
    {"iceTrail", "ice"},
}};

const SpriteNameEntry* findEntry(const QString& type) {
    for (const SpriteNameEntry& entry : kSpriteNames) {
        if (type == QLatin1String(entry.type)) return &entry;
    }
    return nullptr;
}

}  // namespace

std::span<const SpriteNameEntry> spriteNameTable() { return kSpriteNames; }

// An unlisted "foo" comes back as "foo", so a caller that must tell the two cases apart needs
// hasSpriteName.
QString spriteNameOf(const QString& type) {
    const SpriteNameEntry* entry = findEntry(type);
    return entry ? QString::fromLatin1(entry->sprite) : type;
}

bool hasSpriteName(const QString& type) { return findEntry(type) != nullptr; }

// The result points into spritesManifest, so it is valid only while that manifest lives unchanged.
// A manifest, entry or images value of the wrong kind gives null, just like an absent one.
const Json* spriteSheetPart(const Json& spritesManifest, const QString& type) {
    if (!spritesManifest.is_object()) return nullptr;
    const auto entry = spritesManifest.find(spriteNameOf(type).toStdString());
    if (entry == spritesManifest.end() || !entry->is_object()) return nullptr;
    const auto images = entry->find("images");
    if (images == entry->end() || !images->is_array()) return nullptr;
    const Json* sheet = nullptr;
    for (const Json& image : *images) {
        if (!image.is_object()) continue;
        const auto path = image.find("path");
        // A part with no path, or with a path that is not a string, still counts as a sheet. The
        // match is case-sensitive and looks at the whole path.
        if (path != image.end() && path->is_string() &&
            path->get<std::string>().find("shadow") != std::string::npos)
            continue;
        // The loop goes on because later parts override earlier ones: body.png, head.png,
        // shadow.png gives head.png.
        sheet = &image;
    }
    return sheet;
}

QString cardNameOf(const QString& type) {
    // The table holds the plural "Tombstones" for this type, so the lookup has to be bypassed.
    if (type == QLatin1String("grave")) return QStringLiteral("Tombstone");
    return spriteNameOf(type);
}

}  // namespace nuv
