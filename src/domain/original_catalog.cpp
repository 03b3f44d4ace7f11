/*
 * Holds the object catalogue and the lawn maps as constant tables and answers lookups by
 * identifier, category or position. The raw object rows become QString-based entries at start-up,
 * and a hash index is then built over those entries, so the definitions must stay in that order.
 * Lookups hand out pointers, references or spans into the shared tables, which callers neither own
 * nor free. The scene functions at the end translate between the scene enumeration and map
 * identifiers.
 */
#include "domain/original_catalog.h"

#include <QHash>
#include <array>

#include "domain/errors.h"

namespace nuv {

namespace {

// Pointers to literals and plain numbers keep the table constexpr, which QString members would
// hinder. The rows are filled by position, so a change of member order here must be repeated in
// every row.
struct RawSpec {
    const char16_t* id;
    const char16_t* name;
    const char16_t* category;
    // May be negative: iceTrail at -2 and crater at -1 sort below the lily and the pot, which have
    // layer 0.
    int layer;
    int width;
    // Packed as 0xAARRGGBB. For the lily, 0xFF63AB58 is alpha FF (opaque), red 63, green AB and
    // blue 58.
    std::uint32_t color;
};

// Short names for the header's category texts. Using the same constants keeps the rows in step
// with isPlant() and its siblings, which compare the text itself.
constexpr const char16_t* kPlant = kCategoryPlant;
constexpr const char16_t* kZombie = kCategoryZombie;
constexpr const char16_t* kItem = kCategoryItem;
constexpr const char16_t* kEffect = kCategoryEffect;

// The catalogue in its fixed order. `byId` returns the first match, and identifiers are unique.
constexpr RawSpec kRawSpecs[] = {
    {u"lily", u"睡莲", kPlant, 0, 1, 0xFF63AB58u},
    {u"pot", u"花盆", kPlant, 0, 1, 0xFFBF7952u},
    {u"pea", u"豌豆射手", kPlant, 10, 1, 0xFF76BF53u},
    {u"sunflower", u"向日葵", kPlant, 10, 1, 0xFFEFBB43u},
    {u"doubleSun", u"双子向日葵", kPlant, 10, 1, 0xFFE7A839u},
    {u"repeater", u"双发射手", kPlant, 10, 1, 0xFF4D9D54u},
    {u"gatling", u"机枪射手", kPlant, 10, 1, 0xFF458447u},
    {u"snow", u"寒冰射手", kPlant, 10, 1, 0xFF80C9DFu},
    {u"wallnut", u"坚果墙", kPlant, 10, 1, 0xFFB98C50u},
    {u"tallnut", u"高坚果", kPlant, 10, 1, 0xFF9F713Fu},
    {u"pumpkin", u"南瓜头", kPlant, 20, 1, 0xFFDF8A39u},
    {u"coffee", u"咖啡豆", kPlant, 30, 1, 0xFF8E6545u},
    {u"cob", u"玉米加农炮", kPlant, 10, 2, 0xFFD7BC55u},
    {u"gloom", u"忧郁菇", kPlant, 10, 1, 0xFF9672B8u},
    {u"fume", u"大喷菇", kPlant, 10, 1, 0xFFA97CC4u},
    {u"ice", u"寒冰菇", kPlant, 10, 1, 0xFFB1D9E6u},
    {u"doom", u"毁灭菇", kPlant, 10, 1, 0xFF74598Bu},
    {u"cattail", u"香蒲", kPlant, 10, 1, 0xFFD39D63u},
    {u"umbrella", u"叶子保护伞", kPlant, 10, 1, 0xFF75B568u},
    {u"spike", u"地刺王", kPlant, 10, 1, 0xFF8E9694u},
    {u"garlic", u"大蒜", kPlant, 10, 1, 0xFFE5DFC8u},
    {u"melon", u"西瓜投手", kPlant, 10, 1, 0xFF64A86Du},
    {u"winter", u"冰瓜", kPlant, 10, 1, 0xFF78BCC6u},
    {u"cherry", u"樱桃炸弹", kPlant, 10, 1, 0xFF83AF69u},
    {u"potato", u"土豆雷", kPlant, 10, 1, 0xFF83AF69u},
    {u"chomper", u"大嘴花", kPlant, 10, 1, 0xFF83AF69u},
    {u"puff", u"小喷菇", kPlant, 10, 1, 0xFF83AF69u},
    {u"sunshroom", u"阳光菇", kPlant, 10, 1, 0xFF83AF69u},
    {u"gravebuster", u"墓碑吞噬者", kPlant, 10, 1, 0xFF83AF69u},
    {u"hypno", u"魅惑菇", kPlant, 10, 1, 0xFF83AF69u},
    {u"scaredy", u"胆小菇", kPlant, 10, 1, 0xFF83AF69u},
    {u"squash", u"窝瓜", kPlant, 10, 1, 0xFF83AF69u},
    {u"threepea", u"三线射手", kPlant, 10, 1, 0xFF83AF69u},
    {u"tangle", u"缠绕海草", kPlant, 10, 1, 0xFF83AF69u},
    {u"jalapeno", u"火爆辣椒", kPlant, 10, 1, 0xFF83AF69u},
    {u"spikeweed", u"地刺", kPlant, 10, 1, 0xFF83AF69u},
    {u"torch", u"火炬树桩", kPlant, 10, 1, 0xFF83AF69u},
    {u"seashroom", u"海蘑菇", kPlant, 10, 1, 0xFF83AF69u},
    {u"plantern", u"路灯花", kPlant, 10, 1, 0xFF83AF69u},
    {u"cactus", u"仙人掌", kPlant, 10, 1, 0xFF83AF69u},
    {u"blover", u"三叶草", kPlant, 10, 1, 0xFF83AF69u},
    {u"splitpea", u"裂荚射手", kPlant, 10, 1, 0xFF83AF69u},
    {u"starfruit", u"杨桃", kPlant, 10, 1, 0xFF83AF69u},
    {u"magnet", u"磁力菇", kPlant, 10, 1, 0xFF83AF69u},
    {u"cabbage", u"卷心菜投手", kPlant, 10, 1, 0xFF83AF69u},
    {u"kernel", u"玉米投手", kPlant, 10, 1, 0xFF83AF69u},
    {u"goldmagnet", u"吸金磁", kPlant, 10, 1, 0xFF83AF69u},
    {u"marigold", u"金盏花", kPlant, 10, 1, 0xFF83AF69u},
    {u"zombie", u"普通僵尸", kZombie, 40, 1, 0xFF8F9C7Bu},
    {u"cone", u"路障僵尸", kZombie, 40, 1, 0xFFBD965Au},
    {u"bucket", u"铁桶僵尸", kZombie, 40, 1, 0xFF87969Du},
    {u"gargantuar", u"巨人僵尸", kZombie, 40, 1, 0xFF748169u},
    {u"flag", u"旗帜僵尸", kZombie, 40, 1, 0xFF8F9C7Bu},
    {u"pole", u"撑杆僵尸", kZombie, 40, 1, 0xFF8F9C7Bu},
    {u"newspaper", u"读报僵尸", kZombie, 40, 1, 0xFF8F9C7Bu},
    {u"screen", u"铁门僵尸", kZombie, 40, 1, 0xFF8F9C7Bu},
    {u"football", u"橄榄球僵尸", kZombie, 40, 1, 0xFF8F9C7Bu},
    {u"dancer", u"舞王僵尸", kZombie, 40, 1, 0xFF8F9C7Bu},
    {u"backup", u"伴舞僵尸", kZombie, 40, 1, 0xFF8F9C7Bu},
    {u"ducky", u"鸭子救生圈僵尸", kZombie, 40, 1, 0xFF8F9C7Bu},
    {u"snorkel", u"潜水僵尸", kZombie, 40, 1, 0xFF8F9C7Bu},
    {u"zomboni", u"冰车僵尸", kZombie, 40, 1, 0xFF8F9C7Bu},
    {u"bobsled", u"雪橇僵尸", kZombie, 40, 1, 0xFF8F9C7Bu},
    {u"dolphin", u"海豚骑士僵尸", kZombie, 40, 1, 0xFF8F9C7Bu},
    {u"jack", u"玩偶匣僵尸", kZombie, 40, 1, 0xFF8F9C7Bu},
    {u"balloon", u"气球僵尸", kZombie, 40, 1, 0xFF8F9C7Bu},
    {u"digger", u"矿工僵尸", kZombie, 40, 1, 0xFF8F9C7Bu},
    {u"pogo", u"跳跳僵尸", kZombie, 40, 1, 0xFF8F9C7Bu},
    {u"yeti", u"雪人僵尸", kZombie, 40, 1, 0xFF8F9C7Bu},
    {u"bungee", u"蹦极僵尸", kZombie, 40, 1, 0xFF8F9C7Bu},
    {u"ladderZombie", u"扶梯僵尸", kZombie, 40, 1, 0xFF8F9C7Bu},
    {u"catapult", u"投石车僵尸", kZombie, 40, 1, 0xFF8F9C7Bu},
    {u"imp", u"小鬼僵尸", kZombie, 40, 1, 0xFF8F9C7Bu},
    {u"boss", u"僵王标记", kZombie, 40, 1, 0xFF8F9C7Bu},
    {u"rake", u"钉耙", kItem, 5, 1, 0xFFBDA47Au},
    {u"grave", u"墓碑", kItem, 5, 1, 0xFF8B9292u},
    {u"ladder", u"梯子", kItem, 25, 1, 0xFFC5AA7Eu},
    {u"crater", u"弹坑", kItem, -1, 1, 0xFF766D5Du},
    {u"FumeCloud", u"喷菇烟雾", kEffect, 50, 1, 0xFF8F9C7Bu},
    {u"LanternShine", u"路灯光晕", kEffect, 50, 1, 0xFF8F9C7Bu},
    {u"Pumpkin_back", u"南瓜后半", kEffect, 50, 1, 0xFF8F9C7Bu},
    {u"Umbrellaleaf_BIG", u"撑开保护伞", kEffect, 50, 1, 0xFF8F9C7Bu},
    {u"GloomPuff", u"忧郁菇烟雾", kEffect, 50, 1, 0xFF8F9C7Bu},
    {u"Spotlight", u"舞台灯光", kZombie, 40, 1, 0xFF8F9C7Bu},
    {u"Spotlight2", u"舞台灯光二", kZombie, 40, 1, 0xFF8F9C7Bu},
    {u"BungiZombie_hand", u"蹦极僵尸手", kZombie, 40, 1, 0xFF8F9C7Bu},
    {u"Redeyed_Gargantuar", u"红眼巨人僵尸", kZombie, 40, 1, 0xFF8F9C7Bu},
    {u"Imitater", u"模仿者", kEffect, 50, 1, 0xFF8F9C7Bu},
    {u"ScaryPot", u"花瓶", kItem, 5, 1, 0xFF8F9C7Bu},
    {u"ScaryPot_back", u"花瓶后半", kItem, 5, 1, 0xFF8F9C7Bu},
    {u"Lawnmower", u"草地小推车", kItem, 5, 1, 0xFF8F9C7Bu},
    {u"Poolcleaner", u"泳池清理车", kItem, 5, 1, 0xFF8F9C7Bu},
    {u"Roofcleaner", u"屋顶清理车", kItem, 5, 1, 0xFF8F9C7Bu},
    {u"Brain", u"脑子", kItem, 5, 1, 0xFF8F9C7Bu},
    {u"Stripe", u"条纹", kItem, 5, 1, 0xFF8F9C7Bu},
    {u"SnowFlakes", u"雪花", kItem, 5, 1, 0xFF8F9C7Bu},
    {u"BungeeTarget", u"蹦极目标", kItem, 5, 1, 0xFF8F9C7Bu},
    {u"Ice", u"冰道", kItem, 5, 1, 0xFF8F9C7Bu},
    {u"Ice1", u"冰道边缘", kEffect, 50, 1, 0xFF8F9C7Bu},
    {u"sun", u"阳光", kEffect, 50, 1, 0xFFFFD664u},
    {u"iceTrail", u"冰道", kEffect, -2, 1, 0xFFB3DFEBu},
    {u"explosion", u"爆炸标记", kEffect, 50, 1, 0xFFEF9057u},
};

// Total bytes divided by the bytes of one row, which gives the number of rows.
constexpr std::size_t kSpecCount = sizeof kRawSpecs / sizeof kRawSpecs[0];
// Adding or removing a row stops the build until this count is changed too, so a row can't be lost
// or doubled unnoticed.
static_assert(kSpecCount == 102);

// Converts the rows one for one, so index i means the same object in both arrays and the table
// order carries over to all() and inCategory().
std::array<ObjectSpec, kSpecCount> makeSpecs() {
    std::array<ObjectSpec, kSpecCount> specs;
    for (std::size_t i = 0; i < kSpecCount; ++i) {
        const RawSpec& raw = kRawSpecs[i];
        // Filled by position in the member order of ObjectSpec. Layer and width are both int, so
        // swapping them would still compile. fromUtf16() gets no length and reads up to the
        // literal's terminating zero.
        specs[i] = ObjectSpec{QString::fromUtf16(raw.id),
                              QString::fromUtf16(raw.name),
                              QString::fromUtf16(raw.category),
                              raw.layer,
                              raw.width,
                              raw.color};
    }
    return specs;
}

// Builds one map row with the column count fixed at 9. The two flags stand side by side, roof
// first and original second, and the compiler won't notice if a caller swaps them. An absent
// `soddedRows` (nullopt) is distinct from an empty list.
BoardMap mapEntry(const char16_t* id, const char16_t* name, int rows, bool isRoof, bool isOriginal,
                  int websiteIndex, const char16_t* background, QList<int> waterRows,
                  std::optional<QList<int>> soddedRows) {
    // Also filled by position, so the order must follow the members of BoardMap.
    return BoardMap{QString::fromUtf16(id),
                    QString::fromUtf16(name),
                    rows,
                    9,
                    isRoof,
                    isOriginal,
                    websiteIndex,
                    QString::fromUtf16(background),
                    std::move(waterRows),
                    std::move(soddedRows)};
}

// Constant tables, built once at start-up and never changed.
const std::array<ObjectSpec, kSpecCount> kSpecs = makeSpecs();

// A map's position must equal its `websiteIndex`, because atIndex() uses the number directly as an
// array index; insert new maps at the end and raise the size. Too many rows fail to compile, but
// too few would leave default maps with an empty id at the end. Row numbers count from 0, so {2,
// 3} means the third and fourth lanes. Maps such as "allWater" list no water rows although
// OriginalTerrain reports water there, so isWaterRow() and the terrain codes are not
// interchangeable.
const std::array<BoardMap, 26> kMaps = {
    mapEntry(u"pool", u"白天泳池", 6, false, true, 0, u"background3.png", {2, 3}, std::nullopt),
    mapEntry(u"fog", u"夜晚泳池", 6, false, true, 1, u"background4.png", {2, 3}, std::nullopt),
    mapEntry(u"day", u"白天草地", 5, false, true, 2, u"background1.jpg", {}, std::nullopt),
    mapEntry(u"night", u"夜晚草地", 5, false, true, 3, u"background2.jpg", {}, std::nullopt),
    mapEntry(u"roof", u"白天屋顶", 5, true, true, 4, u"background5.jpg", {}, std::nullopt),
    mapEntry(u"moonRoof", u"夜晚屋顶", 5, true, true, 5, u"background6boss.jpg", {}, std::nullopt),
    mapEntry(u"day6", u"白天六行草地", 6, false, false, 6, u"D6E.jpg", {}, std::nullopt),
    mapEntry(u"night6", u"夜晚六行草地", 6, false, false, 7, u"N6E.jpg", {}, std::nullopt),
    mapEntry(u"roof6", u"白天六行屋顶", 6, true, false, 8, u"R6E.jpg", {}, std::nullopt),
    mapEntry(u"moonRoof6", u"夜晚六行屋顶", 6, true, false, 9, u"M6E.jpg", {}, std::nullopt),
    mapEntry(u"highland", u"高地", 6, false, false, 10, u"highland.gif", {}, std::nullopt),
    mapEntry(u"day3", u"三行草地", 5, false, false, 11, u"background1unsodded2.jpg", {}, QList<int>{1, 2, 3}),
    mapEntry(u"night3", u"三行草地(夜晚)", 5, false, false, 12, u"N3E.jpg", {}, QList<int>{1, 2, 3}),
    mapEntry(u"day1", u"单行草地", 5, false, false, 13, u"background1unsodded_1.jpg", {}, QList<int>{2}),
    mapEntry(u"night1", u"单行草地(夜晚)", 5, false, false, 14, u"N1E.jpg", {}, QList<int>{2}),
    mapEntry(u"barren", u"荒芜草地", 5, false, false, 15, u"background1unsodded.jpg", {}, std::nullopt),
    mapEntry(u"barrenNight", u"荒芜草地(夜晚)", 5, false, false, 16, u"N0E.jpg", {}, std::nullopt),
    mapEntry(u"greenhouse", u"温室花园", 5, false, false, 17, u"Background_Greenhouse.jpg", {}, std::nullopt),
    mapEntry(u"mushroomGarden", u"蘑菇园", 5, false, false, 18, u"Background_MushroomGarden.jpg", {},
             std::nullopt),
    mapEntry(u"aquarium", u"水族馆", 5, false, false, 19, u"aquarium1.jpg", {}, std::nullopt),
    mapEntry(u"allWater", u"全水路", 6, false, false, 20, u"background7.jpg", {}, std::nullopt),
    mapEntry(u"flood", u"洪水", 6, false, false, 21, u"background8.jpg", {}, std::nullopt),
    mapEntry(u"reversal", u"水路反转", 6, false, false, 22, u"background9.jpg", {}, std::nullopt),
    mapEntry(u"fogShimmer", u"订制夜晚泳池(波光)", 6, false, false, 23, u"background10.png", {2, 3},
             std::nullopt),
    mapEntry(u"mushroomGardenRestricted", u"订制蘑菇园(背景蘑菇处不能种植)", 5, false, false, 24,
             u"Background_MushroomGarden.jpg", {}, std::nullopt),
    mapEntry(u"greenhouseRestricted", u"订制温室花园(中间列不能种植)", 5, false, false, 25,
             u"Background_Greenhouse.jpg", {}, std::nullopt),
};

// Stores the addresses of the elements of kSpecs, so it must run after that array is built. Within
// one source file such objects are initialised in the order of their definitions, which is why the
// index is defined below the array. The addresses stay valid because the array never moves.
QHash<QString, const ObjectSpec*> makeSpecIndex() {
    QHash<QString, const ObjectSpec*> index;
    index.reserve(qsizetype(kSpecs.size()));
    // A repeated id would replace the earlier pointer, leaving only the later row reachable by id.
    for (const ObjectSpec& spec : kSpecs) index.insert(spec.id, &spec);  // ids are unique
    return index;
}

// Every write of a piece looks its width up by type.
const QHash<QString, const ObjectSpec*> kSpecIndex = makeSpecIndex();

}  // namespace

// The match is exact and case-sensitive: "ice" is a plant on layer 10, while "Ice" is an item on
// layer 5. An unknown or empty id gives nullptr and adds nothing to the index.
const ObjectSpec* ObjectSpec::find(const QString& id) {
    return kSpecIndex.value(id, nullptr);
}

// For callers that treat an unknown id as bad input: the failure carries the id in its message.
// Use find() where absence is an ordinary case.
const ObjectSpec& ObjectSpec::byId(const QString& id) {
    if (const ObjectSpec* spec = find(id)) return *spec;
    throw FormatError(QStringLiteral("未知对象：") + id);
}

// A view of the table itself, without copying any entry.
std::span<const ObjectSpec> ObjectSpec::all() {
    return kSpecs;
}

// Scans the whole table, since members of a category need not be adjacent: "Spotlight" is listed
// after the effects yet counts as a zombie. An unknown category gives an empty list.
QList<const ObjectSpec*> ObjectSpec::inCategory(const QString& category) {
    QList<const ObjectSpec*> result;
    for (const ObjectSpec& spec : kSpecs) {
        if (spec.category == category) result.append(&spec);
    }
    return result;
}

// A linear scan is used here, unlike the hash index for objects; the table has just 26 rows.
const BoardMap* BoardMap::find(const QString& id) {
    for (const BoardMap& map : kMaps) {
        if (map.id == id) return &map;
    }
    return nullptr;
}

// Throws on an unknown id, where find() returns nullptr.
const BoardMap& BoardMap::byId(const QString& id) {
    if (const BoardMap* map = find(id)) return *map;
    throw FormatError(QStringLiteral("未知地图：") + id);
}

std::span<const BoardMap> BoardMap::all() {
    return kMaps;
}

// Position 6 gives "day6"; -1 and 26 give nullptr.
const BoardMap* BoardMap::atIndex(int index) {
    // The negative test must come before the cast below, which would turn -1 into a huge unsigned
    // index.
    if (index < 0 || index >= static_cast<int>(kMaps.size())) return nullptr;
    return &kMaps[static_cast<std::size_t>(index)];
}

// Scene numbers are not table positions: Day is 0 here, but position 0 of the map table is "pool"
// and "day" stands at 2. Passing a scene number to atIndex() would therefore pick the wrong map.
QString sceneMapId(OriginalScene scene) {
    switch (scene) {
        case OriginalScene::Day:
            return QStringLiteral("day");
        case OriginalScene::Night:
            return QStringLiteral("night");
        case OriginalScene::Pool:
            return QStringLiteral("pool");
        case OriginalScene::Fog:
            return QStringLiteral("fog");
        case OriginalScene::Roof:
            return QStringLiteral("roof");
        case OriginalScene::MoonRoof:
            return QStringLiteral("moonRoof");
    }
    // Reached only when a number outside the enumerators was cast to OriginalScene; such a value
    // is treated as day.
    return QStringLiteral("day");
}

// Inverts sceneMapId() by trying each scene, so the pairs are written down in one place. "fog"
// matches at n = 3 and gives Fog, while "day6" matches none and gives nullopt.
std::optional<OriginalScene> sceneOfMap(const QString& mapId) {
    // The bound relies on the enumerators running from 0 to 5 without gaps; a new scene needs a
    // higher bound to be found.
    for (int n = 0; n < 6; ++n) {
        const auto scene = static_cast<OriginalScene>(n);
        if (sceneMapId(scene) == mapId) return scene;
    }
    return std::nullopt;
}

}  // namespace nuv
