#pragma once

#include <QList>
#include <QString>
#include <cstdint>
#include <optional>
#include <span>

namespace nuv {

// Category texts of the object catalogue.
inline constexpr char16_t kCategoryPlant[] = u"植物";
inline constexpr char16_t kCategoryZombie[] = u"僵尸";
inline constexpr char16_t kCategoryItem[] = u"物品";
inline constexpr char16_t kCategoryEffect[] = u"特效";

// One entry of the fixed object catalogue (102 entries). Identifiers are case-sensitive ASCII words.
struct ObjectSpec {
    QString id = {};
    QString name = {};        // Chinese display name
    QString category = {};    // "植物", "僵尸", "物品" or "特效"
    int layer = 0;            // drawing layer given to new pieces; a row is drawn in ascending layer
    int width = 1;            // cells covered to the right of the piece's column (2 only for "cob")
    std::uint32_t color = 0;  // ARGB of the placeholder token

    bool isPlant() const { return category == QStringView(kCategoryPlant); }
    bool isZombie() const { return category == QStringView(kCategoryZombie); }
    bool isItem() const { return category == QStringView(kCategoryItem); }
    bool isEffect() const { return category == QStringView(kCategoryEffect); }

    // The entry with exactly this identifier. FormatError "未知对象：" + id when there is none.
    static const ObjectSpec& byId(const QString& id);
    // The same without failing.
    static const ObjectSpec* find(const QString& id);
    static bool contains(const QString& id) { return find(id) != nullptr; }

    // The whole catalogue in table order.
    static std::span<const ObjectSpec> all();
    // The entries of one category, in table order.
    static QList<const ObjectSpec*> inCategory(const QString& category);
};

// One lawn map (26 maps). Every map has 9 columns and 5 or 6 rows.
struct BoardMap {
    QString id = {};
    QString name = {};  // Chinese display name; also the key of the map's layers in the artwork manifest
    int rows = 5;
    int columns = 9;
    bool isRoof = false;
    bool isOriginal = false;    // one of the six scenes of the game's adventure
    int websiteIndex = 0;       // the map's number in the web designer code == its table position
    QString background = {};    // file name of the whole background picture under "assets/original/image/"
    QList<int> waterRows = {};  // pool lanes; empty on every map without pool lanes
    std::optional<QList<int>> soddedRows = {};  // only on the maps with fewer playable rows

    bool isWaterRow(int row) const { return waterRows.contains(row); }

    // The map with exactly this identifier. FormatError "未知地图：" + id when there is none.
    static const BoardMap& byId(const QString& id);
    static const BoardMap* find(const QString& id);
    static bool contains(const QString& id) { return find(id) != nullptr; }

    // All maps in table order ("pool", "fog", "day", "night", "roof", "moonRoof", …).
    static std::span<const BoardMap> all();
    // The map at a table position (the web designer number), or nullptr outside 0..25.
    static const BoardMap* atIndex(int index);
};

// The six scenes of the game's adventure as toolkit codes and game saves number them.
enum class OriginalScene { Day = 0, Night = 1, Pool = 2, Fog = 3, Roof = 4, MoonRoof = 5 };

// The map identifier of a scene ("day", "night", "pool", "fog", "roof", "moonRoof").
QString sceneMapId(OriginalScene scene);
// The scene of a map identifier, or nullopt for maps that are not one of the six scenes.
std::optional<OriginalScene> sceneOfMap(const QString& mapId);

}  // namespace nuv
