#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "domain/json.h"
#include "domain/original_catalog.h"

namespace nuv {

// Effect names, the only eight a document may hold.
inline constexpr char16_t kEffectImitater[] = u"模仿者";     // exclusive
inline constexpr char16_t kEffectShadow[] = u"阴影";         // exclusive
inline constexpr char16_t kEffectIAmZombie[] = u"我是僵尸";  // exclusive; stored as "阴影"
inline constexpr char16_t kEffectAsh[] = u"灰烬";            // exclusive
inline constexpr char16_t kEffectCharmed[] = u"魅惑";
inline constexpr char16_t kEffectFrozen[] = u"冰冻";
inline constexpr char16_t kEffectHighlight[] = u"高亮";
inline constexpr char16_t kEffectTranslucent[] = u"半透明";  // default opacity 0.5

inline constexpr char16_t kAppearanceDefault[] = u"默认";
inline constexpr char16_t kAppearanceOutline[] = u"轮廓";

// Limits that Formation::fromJson enforces (constructors accept any value).
inline constexpr int kMaxObjects = 5000;
inline constexpr int kMaxSeedSlots = 10;
inline constexpr int kMaxFogColumns = 10;
inline constexpr int kMaxSunValue = 99'999'999;

// The sun of a new formation; the codes carry no other.
inline constexpr int kDefaultSunValue = 9990;

// Constructor arguments of Piece. `id`, `type`, `row`, `col` and `layer` are required; the
// optionals distinguish "not given" where the constructor derives a default.
struct PieceArgs {
    QString id = {};
    QString type = {};
    int row = 0;
    int col = 0;
    int layer = 0;
    double scale = 1.0;
    std::optional<double> opacity = {};  // not given: 0.5 with "半透明", else 1.0
    std::optional<int> frameRow = {};    // not given: 1 for a sleeping mushroom given asleep=false, else 0
    int frameCol = 0;
    QString websiteEffects = QStringLiteral("0");
    std::optional<QStringList> websiteFields = {};
    std::optional<bool> asleep = {};  // not given: false
    bool flipped = false;
    bool flippedVertical = false;
    QStringList effects = {};
    QString appearance = QString::fromUtf16(kAppearanceDefault);
};

// Overrides of Piece::copy; everything else is kept.
struct PieceChanges {
    std::optional<QStringList> effects = {};
    std::optional<bool> flipped = {};
    std::optional<bool> flippedVertical = {};
    std::optional<int> frameRow = {};
    std::optional<int> frameCol = {};
    std::optional<double> opacity = {};
};

// One placed object of a formation. Immutable.
class Piece {
  public:
    explicit Piece(PieceArgs args);

    const QString& id() const { return id_; }
    const QString& type() const { return type_; }
    int row() const { return row_; }
    int col() const { return col_; }
    int layer() const { return layer_; }
    int frameRow() const { return frameRow_; }
    int frameCol() const { return frameCol_; }
    const QString& websiteEffects() const { return websiteEffects_; }
    const std::optional<QStringList>& websiteFields() const { return websiteFields_; }
    double scale() const { return scale_; }
    double opacity() const { return opacity_; }
    bool flipped() const { return flipped_; }
    bool flippedVertical() const { return flippedVertical_; }
    // Normalised, in insertion order.
    const QStringList& effects() const { return effects_; }
    bool hasEffect(QStringView name) const;
    const QString& appearance() const { return appearance_; }

    // For a sleeping mushroom: frame row 0. For every other type: the sleep flag it was built with.
    bool asleep() const;
    // Catalogue entry of `type` (FormatError "未知对象：…" for an unknown type).
    const ObjectSpec& spec() const;
    int width() const { return spec().width; }

    // Zero-based index in `websiteFields` of the web designer pixel X (pixel Y follows): 7 or 8.
    int websitePositionIndex() const;
    // The pixel position the web designer code gave the piece; absent when there are no fields,
    // the field does not exist or it does not parse as a number.
    std::optional<double> websitePixelX() const;
    std::optional<double> websitePixelY() const;

    // Identifier, type, row, column, layer, scale, web designer fields, sleep flag and appearance
    // are always kept. New effects recompute `websiteEffects` and, unless an opacity is given,
    // the translucency default.
    Piece copy(const PieceChanges& changes) const;

    Json toJson() const;
    // Fills the values of `json`, an object that already holds this piece's keys in order with any
    // values (a copy of the shape below): many pieces are written faster from one shape.
    void fillJson(Json& json) const;
    // The keys of a piece's JSON object, values null; with or without "websiteFields" and "asleep".
    static Json jsonShape(bool websiteFields, bool asleep);
    // Validating reader; FormatError or TypeError.
    static Piece fromJson(const Json& json);

    static bool isSleepingMushroom(const QString& type);
    // At most one exclusive effect survives: the last given ("我是僵尸" becomes "阴影"); the others
    // keep their order. Duplicates are dropped.
    static QStringList normalizeEffects(const QStringList& effects);
    static QString encodeWebsiteEffects(const QStringList& effects);
    static QStringList decodeWebsiteEffects(const QString& text);
    static bool validWebsiteEffects(const QString& text);
    static bool isEffectName(const QString& name);
    // (frame row, frame column) of a newly planted object in its default growth state.
    static std::pair<int, int> defaultPlantFrame(const QString& type);

    bool operator==(const Piece&) const = default;

  private:
    QString id_;
    QString type_;
    int row_ = 0;
    int col_ = 0;
    int layer_ = 0;
    int frameRow_ = 0;
    int frameCol_ = 0;
    QString websiteEffects_;
    std::optional<QStringList> websiteFields_;
    double scale_ = 1.0;
    double opacity_ = 1.0;
    bool flipped_ = false;
    bool flippedVertical_ = false;
    bool sleepFlag_ = false;
    QStringList effects_;
    QString appearance_;
};

// Constructor arguments that rebuild `piece` field for field (the sleep flag as `asleep` reads it).
// Layouts change some of them and build the new piece through the constructor, never through the
// validating JSON reader, so an in-memory piece outside the reader's limits cannot make them fail.
PieceArgs pieceArgsOf(const Piece& piece);

// The display switches of a formation: text keys with truth values, in insertion order. A key that
// is missing counts as off, whatever its default.
class DisplaySwitches {
  public:
    using Entry = std::pair<QString, bool>;

    DisplaySwitches() = default;
    DisplaySwitches(std::initializer_list<Entry> entries);
    explicit DisplaySwitches(std::vector<Entry> entries);

    // The eight switches of a new formation, with their defaults.
    static DisplaySwitches defaults();
    // The eight known keys, in their order.
    static const QStringList& knownKeys();
    static bool isKnownKey(const QString& key);

    bool isOn(const QString& key) const;
    std::optional<bool> value(const QString& key) const;
    bool contains(const QString& key) const { return value(key).has_value(); }
    // A copy with the key set: replaced in place when present, else appended. (A key given twice
    // to a constructor keeps its first position and its last value.)
    DisplaySwitches with(const QString& key, bool on) const;

    const std::vector<Entry>& entries() const { return entries_; }
    int size() const { return static_cast<int>(entries_.size()); }
    bool isEmpty() const { return entries_.empty(); }

    // Order-sensitive: the order is part of the document.
    bool operator==(const DisplaySwitches&) const = default;

  private:
    std::vector<Entry> entries_;
};

struct FormationArgs {
    QString mapId = QStringLiteral("pool");
    int sunValue = kDefaultSunValue;
    int fogColumns = 0;
    QStringList seedSlots = {};
    std::set<int> imitaterSeedSlots = {};
    QList<Piece> pieces = {};
    DisplaySwitches display = DisplaySwitches::defaults();
};

struct FormationChanges {
    std::optional<QString> mapId = {};
    std::optional<int> sunValue = {};
    std::optional<int> fogColumns = {};
    std::optional<QStringList> seedSlots = {};
    std::optional<std::set<int>> imitaterSeedSlots = {};
    std::optional<QList<Piece>> pieces = {};
    std::optional<DisplaySwitches> display = {};
};

// One formation document. Immutable; the constructor checks only the imitater slots
// (FormatError "模仿者卡槽索引无效或超过一个").
class Formation {
  public:
    Formation();
    explicit Formation(FormationArgs args);

    const QString& mapId() const { return mapId_; }
    // FormatError "未知地图：…" for an unknown map identifier.
    const BoardMap& map() const;
    int sunValue() const { return sunValue_; }
    int fogColumns() const { return fogColumns_; }
    const QStringList& seedSlots() const { return seedSlots_; }
    const std::set<int>& imitaterSeedSlots() const { return imitaterSeedSlots_; }
    const QList<Piece>& objects() const { return objects_; }
    const DisplaySwitches& display() const { return display_; }

    Formation copy(const FormationChanges& changes) const;

    // The piece lies on the map: 0 <= row < rows, col >= 0, col + catalogue width <= 9.
    static bool fits(const Piece& piece, const BoardMap& map);

    Json toJson() const;
    // Validating reader; FormatError or TypeError, nothing partial.
    static Formation fromJson(const Json& json);

    bool operator==(const Formation&) const = default;

  private:
    QString mapId_;
    int sunValue_ = kDefaultSunValue;
    int fogColumns_ = 0;
    QStringList seedSlots_;
    std::set<int> imitaterSeedSlots_;
    QList<Piece> objects_;
    DisplaySwitches display_;
};

// Sources behind new identifiers; tests hand in fixed ones.
struct IdSource {
    std::function<std::int64_t()> nowMicros;  // microseconds since the Unix epoch
    std::function<std::uint32_t()> random;    // uniform in 0 .. 2,147,483,646
    // The system clock and the platform's cryptographically secure generator.
    static IdSource system();
};

// base36(time in microseconds) + "-" + base36(secure random below 2^31 - 1).
QString newId(const IdSource& source);
QString newId();

}  // namespace nuv
