/*
 * Holds a board and its pieces as values and converts them to and from a JSON document.
 * Formation::fromJson reads the parts in a fixed order, hands each object to Piece::fromJson and
 * builds the result once numbers, slots and ids have passed; fit on the board is tested last.
 * Changes go through copy, which returns a new value. Writing fills a list of keys by position, so
 * Piece::jsonShape and Piece::fillJson must change together. Each effect list a piece stores has
 * been through normalizeEffects, and a copy with new effects derives the web designer's effect
 * code from that list.
 */
#include "domain/formation.h"

#include <QRandomGenerator>
#include <QSet>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include "domain/errors.h"
#include "domain/website_codec.h"

namespace nuv {

namespace {

const QString kTranslucent = QString::fromUtf16(kEffectTranslucent);

// A view of a text constant with its length taken from the array, so comparing against it measures
// nothing at run time.
template <std::size_t N>
QStringView known(const char16_t (&text)[N]) {
    return QStringView(text, qsizetype(N - 1));
}

// For these types the frame row says whether the piece sleeps (see Piece::asleep); for others it
// is a stored flag.
const QStringView kSleepingMushrooms[] = {
    known(u"puff"), known(u"sunshroom"), known(u"fume"),      known(u"hypno"),  known(u"scaredy"),
    known(u"ice"),  known(u"doom"),      known(u"seashroom"), known(u"magnet"), known(u"gloom")};

// A fixed text in both encodings, so writing it needs no conversion.
struct KnownText {
    QStringView utf16;
    const char* utf8;
};

// The effect names sorted by UTF-16 code unit, the order in which a piece writes them.
const KnownText kEffectsInCodeUnitOrder[] = {
    {known(kEffectFrozen), "冰冻"},        {known(kEffectTranslucent), "半透明"},
    {known(kEffectIAmZombie), "我是僵尸"}, {known(kEffectImitater), "模仿者"},
    {known(kEffectAsh), "灰烬"},           {known(kEffectShadow), "阴影"},
    {known(kEffectHighlight), "高亮"},     {known(kEffectCharmed), "魅惑"},
};
constexpr const char* kAppearanceDefaultUtf8 = "默认";

// The names a document may use. kEffectsInCodeUnitOrder holds the same eight; a name added only
// here would still be written in the right order, but through the sort in fillJson.
constexpr const char16_t* kEffectNames[] = {kEffectImitater,  kEffectShadow,     kEffectIAmZombie,
                                            kEffectAsh,       kEffectCharmed,    kEffectFrozen,
                                            kEffectHighlight, kEffectTranslucent};

// The eight display switches in their order.
const QStringList kDisplayKeys = {QStringLiteral("坐标"),     QStringLiteral("阳光"), QStringLiteral("卡槽"),
                                  QStringLiteral("小推车"),   QStringLiteral("脑子"), QStringLiteral("迷雾"),
                                  QStringLiteral("继续标识"), QStringLiteral("泥土")};

bool isExclusiveEffect(QStringView name) {
    return name == QStringView(kEffectImitater) || name == QStringView(kEffectShadow) ||
           name == QStringView(kEffectIAmZombie) || name == QStringView(kEffectAsh);
}

bool isAsciiDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

bool isHexDigit(char16_t c) {
    return isAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// ^[0-9a-fA-F]{1,2}$
bool isShortHex(const QString& text) {
    return (text.size() == 1 || text.size() == 2) &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return isHexDigit(c.unicode()); });
}

// ^-?[0-9]+(?:\.[0-9]+)?$ (ASCII digits only)
bool isDecimalField(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && text.at(i) == u'-') ++i;
    const qsizetype intStart = i;
    while (i < n && isAsciiDigit(text.at(i).unicode())) ++i;
    // Each part needs a digit: "-12.5" passes, "-" and ".5" stop here, and "12." fails on the last
    // line because nothing follows the point.
    if (i == intStart) return false;
    if (i == n) return true;
    if (text.at(i) != u'.') return false;
    ++i;
    const qsizetype fracStart = i;
    while (i < n && isAsciiDigit(text.at(i).unicode())) ++i;
    return i > fracStart && i == n;
}

bool containsText(const QStringList& list, QStringView text) {
    return std::any_of(list.begin(), list.end(), [&](const QString& item) { return item == text; });
}

QString jsonKeyText(const std::string& key) {
    return fromUtf8(key);
}

[[noreturn]] void fail(const char16_t* message) {
    throw FormatError(QString::fromUtf16(message));
}

// Reads an integer of a document: absent or null gives the fallback; reals and text are type errors.
std::int64_t optionalInt(const Json& object, const char* key, std::int64_t fallback) {
    const Json* value = jsonOptional(object, key);
    return value ? jsonInt(*value, key) : fallback;
}

// An empty set passes. With no seed slots each index fails, as the range 0..seedCount − 1 is then
// empty.
void validateImitaterSlots(const std::set<int>& slotList, qsizetype seedCount) {
    if (slotList.size() > 1) fail(u"模仿者卡槽索引无效或超过一个");
    for (int index : slotList) {
        if (index < 0 || index >= seedCount) fail(u"模仿者卡槽索引无效或超过一个");
    }
}

// Appends a member to an object being built. The writers below add each key once, so the search
// that `operator[]` does on an insertion-ordered object is skipped.
// Appends without the search for an existing key: every writer here puts each key once.
template <std::size_t N>
void put(Json& object, const char (&key)[N], Json value) {
    object.get_ref<Json::object_t&>().emplace_back(std::string(key, N - 1), std::move(value));
}

std::string base36(std::uint64_t value) {
    constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string out;
    // Runs at least once, so 0 gives "0". Digits come out lowest first and are reversed
    // afterwards: 36 yields '0', '1' and becomes "10".
    do {
        out.push_back(kDigits[value % 36]);
        value /= 36;
    } while (value != 0);
    std::reverse(out.begin(), out.end());
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Piece

Piece::Piece(PieceArgs args)
    : id_(std::move(args.id)),
      type_(std::move(args.type)),
      row_(args.row),
      col_(args.col),
      layer_(args.layer),
      frameCol_(args.frameCol),
      websiteEffects_(std::move(args.websiteEffects)),
      websiteFields_(std::move(args.websiteFields)),
      scale_(args.scale),
      flipped_(args.flipped),
      flippedVertical_(args.flippedVertical),
      sleepFlag_(args.asleep.value_or(false)),
      effects_(normalizeEffects(args.effects)),
      appearance_(std::move(args.appearance)) {
    if (args.opacity) {
        opacity_ = *args.opacity;
    } else {
        // The default follows the effects as given, before normalisation (which keeps "半透明").
        opacity_ = containsText(args.effects, kTranslucent) ? 0.5 : 1.0;
    }
    // A given frame row wins over `asleep`. Without one, only a listed mushroom that is explicitly
    // not asleep starts on row 1; if `asleep` is left out too, it starts on row 0, which asleep()
    // reads as sleeping.
    if (args.frameRow) {
        frameRow_ = *args.frameRow;
    } else {
        frameRow_ = (isSleepingMushroom(type_) && args.asleep.has_value() && !*args.asleep) ? 1 : 0;
    }
}

bool Piece::hasEffect(QStringView name) const {
    return containsText(effects_, name);
}

// A listed mushroom sleeps exactly when its frame row is 0 and its flag is ignored, so changing
// the frame row through copy also wakes it or puts it to sleep. For other types the flag given at
// construction decides.
bool Piece::asleep() const {
    return isSleepingMushroom(type_) ? frameRow_ == 0 : sleepFlag_;
}

const ObjectSpec& Piece::spec() const {
    return ObjectSpec::byId(type_);
}

// The web designer code owns the field layout; these delegate so that the forms cannot disagree.
int Piece::websitePositionIndex() const {
    // The nuv:: prefix is needed: inside the class the plain name finds this member, which takes
    // no arguments.
    return nuv::websitePositionIndex(websiteFields_, type_);
}

std::optional<double> Piece::websitePixelX() const {
    // A piece without fields, or with too few, has no position. The constructor does not check the
    // length of the list, so it is checked on each access; y sits in the field after x.
    const qsizetype index = websitePositionIndex();
    if (!websiteFields_ || index >= websiteFields_->size()) return std::nullopt;
    return parseWebsiteNumber(websiteFields_->at(index));
}

std::optional<double> Piece::websitePixelY() const {
    const qsizetype index = websitePositionIndex() + 1;
    if (!websiteFields_ || index >= websiteFields_->size()) return std::nullopt;
    return parseWebsiteNumber(websiteFields_->at(index));
}

// Opacity and frame row are always set, so a piece rebuilt from the result does not fall back to
// the constructor's defaults for them. Normalising the already normalised effects again changes
// nothing.
PieceArgs pieceArgsOf(const Piece& piece) {
    PieceArgs args;
    args.id = piece.id();
    args.type = piece.type();
    args.row = piece.row();
    args.col = piece.col();
    args.layer = piece.layer();
    args.scale = piece.scale();
    args.opacity = piece.opacity();
    args.frameRow = piece.frameRow();
    args.frameCol = piece.frameCol();
    args.websiteEffects = piece.websiteEffects();
    args.websiteFields = piece.websiteFields();
    args.asleep = piece.asleep();
    args.flipped = piece.flipped();
    args.flippedVertical = piece.flippedVertical();
    args.effects = piece.effects();
    args.appearance = piece.appearance();
    return args;
}

// Only effects, flips, frames and opacity can change here. For another place, type or scale,
// change the result of pieceArgsOf and build a new piece.
Piece Piece::copy(const PieceChanges& changes) const {
    Piece result = *this;
    if (changes.effects) {
        result.effects_ = normalizeEffects(*changes.effects);
        // The web designer code has to follow the new effects. When the effects do not change it
        // stays as given, even where encodeWebsiteEffects would spell it differently.
        result.websiteEffects_ = encodeWebsiteEffects(result.effects_);
    }
    if (changes.flipped) result.flipped_ = *changes.flipped;
    if (changes.flippedVertical) result.flippedVertical_ = *changes.flippedVertical;
    if (changes.frameRow) result.frameRow_ = *changes.frameRow;
    if (changes.frameCol) result.frameCol_ = *changes.frameCol;
    if (changes.opacity) {
        result.opacity_ = *changes.opacity;
    } else if (changes.effects) {
        // An opacity that is not given follows the effects only where 半透明 is involved. Listing it
        // sets 0.5, even if the piece already had it with another opacity; dropping it, judged by
        // the old piece's effects, sets 1.0. A piece without it at 0.8 that gains 高亮 stays at 0.8.
        if (containsText(*changes.effects, kTranslucent)) {
            result.opacity_ = 0.5;
        } else if (hasEffect(kTranslucent)) {
            result.opacity_ = 1.0;
        }
    }
    return result;
}

// Lays out the keys in writing order with null values, which fillJson then replaces by position.
// `websiteFields` and `asleep` exist only when asked for, so both flags must match the piece that
// fills the shape.
Json Piece::jsonShape(bool websiteFields, bool asleep) {
    Json json = Json::object();
    // 12 leading keys, up to 2 optional ones and 4 trailing ones make 18, so the appends need no
    // reallocation.
    json.get_ref<Json::object_t&>().reserve(18);
    for (const char* key : {"id", "type", "row", "col", "layer", "width", "height", "scale", "opacity",
                            "frameRow", "frameCol", "websiteEffects"}) {
        json.get_ref<Json::object_t&>().emplace_back(key, nullptr);
    }
    if (websiteFields) put(json, "websiteFields", nullptr);
    if (asleep) put(json, "asleep", nullptr);
    for (const char* key : {"flipped", "flippedVertical", "effects", "appearance"}) {
        json.get_ref<Json::object_t&>().emplace_back(key, nullptr);
    }
    return json;
}

Json Piece::toJson() const {
    Json json = jsonShape(websiteFields_.has_value(), asleep());
    fillJson(json);
    return json;
}

// Expects an object fresh from jsonShape, with both flags taken from this same piece. Key names
// are not compared: an assignment added, dropped or moved here alone puts values under the wrong
// keys or runs past the end.
void Piece::fillJson(Json& json) const {
    Json::object_t& members = json.get_ref<Json::object_t&>();
    std::size_t at = 0;
    auto next = [&members, &at]() -> Json& { return (members.begin() + std::ptrdiff_t(at++))->second; };
    next() = toUtf8(id_);
    next() = toUtf8(type_);
    next() = row_;
    next() = col_;
    next() = layer_;
    next() = spec().width;
    next() = 1;
    next() = scale_;
    next() = opacity_;
    next() = frameRow_;
    next() = frameCol_;
    next() = toUtf8(websiteEffects_);
    if (websiteFields_) {
        Json fields = Json::array();
        fields.get_ref<Json::array_t&>().reserve(static_cast<std::size_t>(websiteFields_->size()));
        for (const QString& field : *websiteFields_) fields.push_back(toUtf8(field));
        next() = std::move(fields);
    }
    // Written only when true. An awake mushroom needs no key, because its frame row, written
    // above, already says so.
    if (asleep()) next() = true;
    next() = flipped_;
    next() = flippedVertical_;
    // Written in code-unit order. The names a document may hold are known, so walking them in that
    // order needs no sort; only a piece built in memory with other names takes the sort.
    Json effects = Json::array();
    effects.get_ref<Json::array_t&>().reserve(static_cast<std::size_t>(effects_.size()));
    // Stored effects have no duplicates, so a count equal to effects_.size() proves that each one
    // was written. A smaller count means a name outside the table, and the list is started over.
    qsizetype known = 0;
    for (const KnownText& name : kEffectsInCodeUnitOrder) {
        if (hasEffect(name.utf16)) {
            effects.push_back(std::string(name.utf8));
            ++known;
        }
    }
    if (known != effects_.size()) {
        effects.clear();
        QStringList sorted = effects_;
        std::sort(sorted.begin(), sorted.end());  // QString orders by UTF-16 code unit
        for (const QString& effect : sorted) effects.push_back(toUtf8(effect));
    }
    next() = std::move(effects);
    next() = appearance_ == QStringView(kAppearanceDefault) ? std::string(kAppearanceDefaultUtf8)
                                                            : toUtf8(appearance_);
}

Piece Piece::fromJson(const Json& json) {
    // With several faults, the order of the steps decides which error is thrown. Whole numbers
    // stay 64-bit until their ranges have passed and are cast to int only in the last step, so
    // narrowing cannot turn a large value into a valid one.
    jsonObject(json, "object");
    // 1. Type.
    const ObjectSpec& spec = ObjectSpec::byId(jsonText(jsonRequired(json, "type"), "type"));

    // 2. Numbers and effects.
    const double scale = jsonNumber(jsonRequired(json, "scale"), "scale");
    const Json* opacityJson = jsonOptional(json, "opacity");
    std::optional<double> givenOpacity;
    if (opacityJson) givenOpacity = jsonNumber(*opacityJson, "opacity");
    QStringList effects;
    for (const Json& effect : jsonArray(jsonRequired(json, "effects"), "effects"))
        effects.append(jsonText(effect, "effects"));
    const std::int64_t row = jsonInt(jsonRequired(json, "row"), "row");
    const std::int64_t col = jsonInt(jsonRequired(json, "col"), "col");
    const std::int64_t layer = jsonInt(jsonRequired(json, "layer"), "layer");
    // The constructor's default, worked out here because the range check below needs the value.
    const double opacity = givenOpacity ? *givenOpacity : (containsText(effects, kTranslucent) ? 0.5 : 1.0);

    // 3. Sleep flag.
    const Json* asleepJson = jsonOptional(json, "asleep");
    // A text or a number is refused here with a FormatError, not as a type error.
    if (asleepJson && !asleepJson->is_boolean()) fail(u"对象属性或占格无效");

    // 4. Ranges and occupancy.
    // Width, height and appearance are compared with what they must be, so a missing or null one
    // fails the check rather than the read; a present one of the wrong type is a type error.
    const Json* widthJson = jsonOptional(json, "width");
    const Json* heightJson = jsonOptional(json, "height");
    const Json* appearanceJson = jsonOptional(json, "appearance");
    const std::optional<std::int64_t> width =
        widthJson ? std::optional(jsonInt(*widthJson, "width")) : std::nullopt;
    const std::optional<std::int64_t> height =
        heightJson ? std::optional(jsonInt(*heightJson, "height")) : std::nullopt;
    const QString appearance = appearanceJson ? jsonText(*appearanceJson, "appearance") : QString();
    // Row and column get the wide bound 0..99, as no map is at hand; Formation::fits applies the
    // real one later. An empty optional equals no number, which is how a missing width or height
    // fails. Effects are checked as given, before normalising.
    const bool valid =
        std::isfinite(opacity) && opacity >= 0 && opacity <= 1 && std::isfinite(scale) && scale >= 0.25 &&
        scale <= 3 && row >= 0 && row <= 99 && col >= 0 && col <= 99 && layer >= -1000 && layer <= 1000 &&
        std::all_of(effects.begin(), effects.end(), isEffectName) && width == spec.width && height == 1 &&
        (appearance == QStringView(kAppearanceDefault) || appearance == QStringView(kAppearanceOutline));
    if (!valid) fail(u"对象属性或占格无效");

    // 5. Frames and web designer fields.
    const std::int64_t frameRow = optionalInt(json, "frameRow", 0);
    const std::int64_t frameCol = optionalInt(json, "frameCol", 0);
    const Json* effectsJson = jsonOptional(json, "websiteEffects");
    const QString websiteEffects =
        effectsJson ? jsonText(*effectsJson, "websiteEffects") : QStringLiteral("0");
    std::optional<QStringList> websiteFields;
    if (const Json* fieldsJson = jsonOptional(json, "websiteFields")) {
        QStringList fields;
        for (const Json& field : jsonArray(*fieldsJson, "websiteFields"))
            fields.append(jsonText(field, "websiteFields"));
        websiteFields = std::move(fields);
    }
    bool fieldsValid = frameRow >= 0 && frameRow <= 32 && frameCol >= 0 && frameCol <= 32 &&
                       validWebsiteEffects(websiteEffects);
    if (fieldsValid && websiteFields) {
        const QStringList& fields = *websiteFields;
        // The first field is one or two hex digits, field 5 may hold any text and the rest are
        // decimals: {"1f", "40", "-12.5", "0", "1", "x"} passes. The size test must come first, or
        // fields.at(0) would be reached on an empty list.
        fieldsValid = fields.size() >= 6 && fields.size() <= 11 && isShortHex(fields.at(0));
        for (qsizetype i = 1; fieldsValid && i < fields.size(); ++i) {
            if (i != 5 && !isDecimalField(fields.at(i))) fieldsValid = false;
        }
    }
    if (!fieldsValid) fail(u"原站外表或保留字段无效");

    // 6. Identifier.
    QString id = jsonText(jsonRequired(json, "id"), "id");
    // The length is counted in UTF-16 code units.
    if (id.isEmpty() || id.size() > 128) fail(u"对象 ID 无效");

    // 7. Build.
    std::optional<bool> asleep;
    if (asleepJson) asleep = asleepJson->get<bool>();
    const bool flipped = jsonBool(jsonRequired(json, "flipped"), "flipped");
    const Json* verticalJson = jsonOptional(json, "flippedVertical");
    const bool flippedVertical = verticalJson ? jsonBool(*verticalJson, "flippedVertical") : false;

    return Piece({.id = std::move(id),
                  .type = spec.id,
                  .row = static_cast<int>(row),
                  .col = static_cast<int>(col),
                  .layer = static_cast<int>(layer),
                  .scale = scale,
                  .opacity = opacity,
                  .frameRow = static_cast<int>(frameRow),
                  .frameCol = static_cast<int>(frameCol),
                  .websiteEffects = websiteEffects,
                  .websiteFields = std::move(websiteFields),
                  .asleep = asleep,
                  .flipped = flipped,
                  .flippedVertical = flippedVertical,
                  .effects = std::move(effects),
                  .appearance = appearance});
}

bool Piece::isSleepingMushroom(const QString& type) {
    return std::any_of(std::begin(kSleepingMushrooms), std::end(kSleepingMushrooms),
                       [&](QStringView name) { return type == name; });
}

bool Piece::isEffectName(const QString& name) {
    return std::any_of(std::begin(kEffectNames), std::end(kEffectNames),
                       [&](const char16_t* effect) { return name == QStringView(effect); });
}

// Duplicates go by first appearance; the last exclusive effect wins and moves to the end. {阴影, 高亮,
// 灰烬} becomes {高亮, 灰烬}. A repeat is skipped before the exclusive test, so {阴影, 灰烬, 阴影} still ends
// with 灰烬.
QStringList Piece::normalizeEffects(const QStringList& effects) {
    QStringList result;
    std::optional<QString> lastExclusive;
    QStringList seen;
    for (const QString& name : effects) {
        if (containsText(seen, name)) continue;
        seen.append(name);
        if (isExclusiveEffect(name)) {
            lastExclusive = name;
        } else {
            result.append(name);
        }
    }
    if (lastExclusive) {
        // 我是僵尸 is stored as 阴影, so no stored effect list contains it and running the function
        // again changes nothing.
        result.append(*lastExclusive == QStringView(kEffectIAmZombie) ? QString::fromUtf16(kEffectShadow)
                                                                      : *lastExclusive);
    }
    return result;
}

// One digit for 魅惑, a constant 0, then 冰冻 and 高亮, followed by a word for the exclusive effect:
// {冰冻, 灰烬} gives "0010black". 半透明 has no place in the code. After normalising at most one suffix
// test can hold, so their order does not matter.
QString Piece::encodeWebsiteEffects(const QStringList& effects) {
    const QStringList normal = normalizeEffects(effects);
    auto has = [&](const char16_t* name) { return containsText(normal, name); };
    QString digits;
    digits += has(kEffectCharmed) ? u'1' : u'0';
    digits += u'0';
    digits += has(kEffectFrozen) ? u'1' : u'0';
    digits += has(kEffectHighlight) ? u'1' : u'0';
    QString suffix;
    if (has(kEffectAsh)) {
        suffix = QStringLiteral("black");
    } else if (has(kEffectShadow)) {
        suffix = QStringLiteral("dropshadow");
    } else if (has(kEffectImitater)) {
        suffix = QStringLiteral("imitater");
    }
    // With no digit set, two cases shrink to one character; a lone 阴影 or 灰烬 keeps the zeros, as in
    // "0000dropshadow".
    if (digits == u"0000" && suffix == u"imitater") return QStringLiteral("1");
    if (digits == u"0000" && suffix.isEmpty()) return QStringLiteral("0");
    return digits + suffix;
}

QStringList Piece::decodeWebsiteEffects(const QString& text) {
    if (text == u"1") return {QString::fromUtf16(kEffectImitater)};
    QStringList result;
    // Apart from "1", handled above, digit strings shorter than four set no effect, though
    // validWebsiteEffects accepts them: "101" gives an empty list.
    if (text.size() >= 4) {
        if (text.at(0) == u'1') result.append(QString::fromUtf16(kEffectCharmed));
        if (text.at(2) == u'1') result.append(QString::fromUtf16(kEffectFrozen));
        if (text.at(3) == u'1') result.append(QString::fromUtf16(kEffectHighlight));
    }
    // More than one of these words occurs only in text that validWebsiteEffects would refuse.
    // normalizeEffects then keeps the last one appended, so black wins over dropshadow and
    // dropshadow over imitater.
    if (text.contains(u"imitater")) result.append(QString::fromUtf16(kEffectImitater));
    if (text.contains(u"dropshadow")) result.append(QString::fromUtf16(kEffectShadow));
    if (text.contains(u"black")) result.append(QString::fromUtf16(kEffectAsh));
    return normalizeEffects(result);
}

bool Piece::validWebsiteEffects(const QString& text) {
    // ^(?:[01]{1,7}|[01]{4}(?:imitater|dropshadow|black))$
    qsizetype digits = 0;
    while (digits < text.size() && (text.at(digits) == u'0' || text.at(digits) == u'1')) ++digits;
    // "00100" passes as digits only, while an empty text has a count of 0 and fails. Before a
    // suffix there must be exactly four digits, so "001black" is refused.
    if (digits == text.size()) return digits >= 1 && digits <= 7;
    if (digits != 4) return false;
    const QStringView suffix = QStringView(text).mid(4);
    return suffix == u"imitater" || suffix == u"dropshadow" || suffix == u"black";
}

std::pair<int, int> Piece::defaultPlantFrame(const QString& type) {
    if (type == u"fume" || type == u"gloom" || type == u"magnet") return {1, 0};
    return {0, 0};
}

// ---------------------------------------------------------------------------------------------
// DisplaySwitches

DisplaySwitches::DisplaySwitches(std::initializer_list<Entry> entries)
    : DisplaySwitches(std::vector<Entry>(entries)) {}

DisplaySwitches::DisplaySwitches(std::vector<Entry> entries) {
    // A key given twice keeps its first position and its last value, as a map would.
    for (Entry& entry : entries) {
        auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&](const Entry& existing) { return existing.first == entry.first; });
        if (it != entries_.end()) {
            it->second = entry.second;
        } else {
            entries_.push_back(std::move(entry));
        }
    }
}

const QStringList& DisplaySwitches::knownKeys() {
    return kDisplayKeys;
}

DisplaySwitches DisplaySwitches::defaults() {
    // Values pair with keys by position, so reordering kDisplayKeys would change which switches
    // start on. Only 阳光, 卡槽 and 小推车 do.
    const QStringList& keys = knownKeys();
    return DisplaySwitches({{keys[0], false},
                            {keys[1], true},
                            {keys[2], true},
                            {keys[3], true},
                            {keys[4], false},
                            {keys[5], false},
                            {keys[6], false},
                            {keys[7], false}});
}

bool DisplaySwitches::isKnownKey(const QString& key) {
    return knownKeys().contains(key);
}

// An absent key counts as off, even one that defaults() turns on; value() tells absent from off.
bool DisplaySwitches::isOn(const QString& key) const {
    return value(key).value_or(false);
}

std::optional<bool> DisplaySwitches::value(const QString& key) const {
    for (const Entry& entry : entries_) {
        if (entry.first == key) return entry.second;
    }
    return std::nullopt;
}

// A key already present keeps its place and a new one goes to the end, which is the order toJson
// writes. The key is not checked against knownKeys(); fromJson would refuse an unknown one.
DisplaySwitches DisplaySwitches::with(const QString& key, bool on) const {
    DisplaySwitches result = *this;
    for (Entry& entry : result.entries_) {
        if (entry.first == key) {
            entry.second = on;
            return result;
        }
    }
    result.entries_.emplace_back(key, on);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Formation

Formation::Formation() : Formation(FormationArgs{}) {}

Formation::Formation(FormationArgs args)
    : mapId_(std::move(args.mapId)),
      sunValue_(args.sunValue),
      fogColumns_(args.fogColumns),
      seedSlots_(std::move(args.seedSlots)),
      imitaterSeedSlots_(std::move(args.imitaterSeedSlots)),
      objects_(std::move(args.pieces)),
      display_(std::move(args.display)) {
    // Runs for each formation built from arguments, changed copies included, and has to come after
    // both lists are stored. Ranges, duplicate ids and fit on the board are not tested here but in
    // fromJson, so code that builds a formation in memory must keep those rules itself.
    validateImitaterSlots(imitaterSeedSlots_, seedSlots_.size());
}

const BoardMap& Formation::map() const {
    return BoardMap::byId(mapId_);
}

// Goes through the constructor, so the slots are checked again: with five seed slots and imitater
// index 4, a change to three seed slots alone throws. Such a change must set imitaterSeedSlots
// too.
Formation Formation::copy(const FormationChanges& changes) const {
    return Formation({.mapId = changes.mapId.value_or(mapId_),
                      .sunValue = changes.sunValue.value_or(sunValue_),
                      .fogColumns = changes.fogColumns.value_or(fogColumns_),
                      .seedSlots = changes.seedSlots.value_or(seedSlots_),
                      .imitaterSeedSlots = changes.imitaterSeedSlots.value_or(imitaterSeedSlots_),
                      .pieces = changes.pieces.value_or(objects_),
                      .display = changes.display.value_or(display_)});
}

bool Formation::fits(const Piece& piece, const BoardMap& map) {
    // The right edge counts: a piece 2 wide fits in column 7 (7 + 2 = 9) but not in column 8. One
    // row is enough to test, as pieces are written and read with height 1.
    return piece.row() >= 0 && piece.row() < map.rows && piece.col() >= 0 &&
           piece.col() + piece.spec().width <= 9;
}

Json Formation::toJson() const {
    const BoardMap& board = map();
    Json json = Json::object();
    put(json, "schemaVersion", 1);
    put(json, "map", toUtf8(mapId_));
    put(json, "sunValue", sunValue_);
    put(json, "fogColumns", fogColumns_);
    Json slotList = Json::array();
    for (const QString& slot : seedSlots_) slotList.push_back(toUtf8(slot));
    put(json, "seedSlots", std::move(slotList));
    // The key is left out when no slot is marked, and fromJson reads its absence as an empty set.
    if (!imitaterSeedSlots_.empty()) {
        Json imitater = Json::array();
        for (int index : imitaterSeedSlots_) imitater.push_back(index);  // std::set: ascending
        put(json, "imitaterSeedSlots", std::move(imitater));
    }
    put(json, "board", Json{{"rows", board.rows}, {"columns", board.columns}});
    Json objects = Json::array();
    objects.get_ref<Json::array_t&>().reserve(static_cast<std::size_t>(objects_.size()));
    // One shape per combination of the optional keys, copied for each piece and filled in.
    std::array<std::optional<Json>, 4> shapes;
    for (const Piece& piece : objects_) {
        const bool fields = piece.websiteFields().has_value();
        const bool asleep = piece.asleep();
        // The two flags give an index 0..3: web fields without sleep is 1 × 2 + 0 = 2. A shape is
        // built when first needed and copied for each piece, since fillJson writes into the object
        // it gets and later pieces need the shape unfilled.
        std::optional<Json>& shape = shapes[std::size_t(fields) * 2 + std::size_t(asleep)];
        if (!shape) shape = Piece::jsonShape(fields, asleep);
        Json json = *shape;
        piece.fillJson(json);
        objects.push_back(std::move(json));
    }
    put(json, "objects", std::move(objects));
    Json display = Json::object();
    for (const auto& [key, on] : display_.entries()) display[toUtf8(key)] = on;
    put(json, "display", std::move(display));
    return json;
}

Formation Formation::fromJson(const Json& json) {
    jsonObject(json, "formation");
    // 1. Version.
    const Json* version = jsonOptional(json, "schemaVersion");
    // is_number_integer turns down 1.0, which the JSON library holds as a float, as well as text
    // and booleans.
    if (!version || !version->is_number_integer() || version->get<std::int64_t>() != 1)
        fail(u"不支持的文档版本");

    // 2. Sun and fog.
    const std::int64_t sunValue = optionalInt(json, "sunValue", kDefaultSunValue);
    const std::int64_t fogColumns = optionalInt(json, "fogColumns", 0);
    if (fogColumns < 0 || fogColumns > kMaxFogColumns) fail(u"雾列数应在0到10之间");
    if (sunValue < 0 || sunValue > kMaxSunValue) fail(u"阳光数值越界");

    // 3. Seed slots.
    QStringList seedSlots;
    if (const Json* slotListJson = jsonOptional(json, "seedSlots")) {
        const Json::array_t& slotList = jsonArray(*slotListJson, "seedSlots");
        if (slotList.size() > static_cast<std::size_t>(kMaxSeedSlots)) fail(u"卡槽不能超过10个");
        for (const Json& slot : slotList) {
            const QString id = jsonText(slot, "seedSlots");
            if (!ObjectSpec::contains(id)) throw FormatError(QStringLiteral("未知对象：") + id);
            seedSlots.append(id);
        }
    }

    // 4. Imitater slotList.
    std::set<int> imitater;
    // Must follow the seed slots, because an index is valid only below their count: with six
    // slots, 0..5 pass. The shape test leaves at most one entry, so the loop runs once or not at
    // all.
    if (const Json* imitaterJson = jsonOptional(json, "imitaterSeedSlots")) {
        const bool shapeOk = imitaterJson->is_array() && imitaterJson->size() <= 1 &&
                             std::all_of(imitaterJson->begin(), imitaterJson->end(),
                                         [](const Json& v) { return v.is_number_integer(); });
        if (!shapeOk) fail(u"模仿者卡槽必须是至多一个整数索引");
        for (const Json& value : *imitaterJson) {
            // Unsigned values above int64 and anything outside the slot list fail the same way.
            if (value.is_number_unsigned() &&
                value.get<std::uint64_t>() > static_cast<std::uint64_t>(kMaxSeedSlots))
                fail(u"模仿者卡槽索引无效或超过一个");
            const std::int64_t index = value.get<std::int64_t>();
            if (index < 0 || index >= seedSlots.size()) fail(u"模仿者卡槽索引无效或超过一个");
            imitater.insert(static_cast<int>(index));
        }
    }

    // 5. Map.
    const QString mapId = jsonText(jsonRequired(json, "map"), "map");
    const BoardMap& map = BoardMap::byId(mapId);

    // 6. Board.
    const Json& board = jsonObject(jsonRequired(json, "board"), "board");
    const std::int64_t rows = jsonInt(jsonRequired(board, "rows"), "rows");
    const std::int64_t columns = jsonInt(jsonRequired(board, "columns"), "columns");
    // The board can only confirm what the map fixes: rows must equal the map's, and columns must
    // be 9, the same width that fits() uses.
    if (rows != map.rows || columns != 9) fail(u"棋盘参数不一致");

    // 7. Objects.
    const Json::array_t& objects = jsonArray(jsonRequired(json, "objects"), "objects");
    // Refused before memory is reserved or a piece is built, so the limit also bounds the work
    // done below.
    if (objects.size() > static_cast<std::size_t>(kMaxObjects)) fail(u"对象超过 5000 个");
    QList<Piece> pieces;
    pieces.reserve(static_cast<qsizetype>(objects.size()));
    for (const Json& object : objects) pieces.append(Piece::fromJson(object));
    {
        QSet<QString> ids;
        ids.reserve(pieces.size());
        for (const Piece& piece : pieces) {
            if (ids.contains(piece.id())) fail(u"对象 ID 重复");
            ids.insert(piece.id());
        }
    }

    // 8. Display switches.
    std::vector<DisplaySwitches::Entry> display;
    const Json& displayJson = jsonObject(jsonRequired(json, "display"), "display");
    // Switches that the document leaves out stay absent and are not filled from defaults(), so
    // isOn reports them as off.
    for (auto it = displayJson.begin(); it != displayJson.end(); ++it) {
        const QString key = jsonKeyText(it.key());
        if (!DisplaySwitches::isKnownKey(key)) fail(u"未知显示设置");
        display.emplace_back(key, jsonBool(it.value(), "display"));
    }

    // 9. Build.
    Formation formation({.mapId = map.id,
                         .sunValue = static_cast<int>(sunValue),
                         .fogColumns = static_cast<int>(fogColumns),
                         .seedSlots = std::move(seedSlots),
                         .imitaterSeedSlots = std::move(imitater),
                         .pieces = std::move(pieces),
                         .display = DisplaySwitches(std::move(display))});

    // 10. Every piece on the board.
    for (const Piece& piece : formation.objects()) {
        // Needs the map's rows, which Piece::fromJson does not have: a piece in row 7 passes there
        // and fails here on a map with five rows.
        if (!fits(piece, map)) fail(u"对象越界");
    }
    return formation;
}

// ---------------------------------------------------------------------------------------------
// Identifiers

IdSource IdSource::system() {
    // The clock gives microseconds since the epoch and the generator a number from 0 to
    // 2147483646, as bounded() excludes its argument.
    return IdSource{
        .nowMicros =
            [] {
                using namespace std::chrono;
                return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
            },
        .random = [] { return QRandomGenerator::system()->bounded(2147483647u); },
    };
}

QString newId(const IdSource& source) {
    const std::int64_t micros = source.nowMicros();
    const std::uint32_t random = source.random();
    // A clock before the epoch counts as 0, since the unsigned cast would turn a negative value
    // into a huge one. 1295 microseconds and random 36 give "zz-10". Two ids of the same
    // microsecond differ only through the random part.
    return QString::fromLatin1(base36(static_cast<std::uint64_t>(std::max<std::int64_t>(micros, 0))) + "-" +
                               base36(random));
}

QString newId() {
    return newId(IdSource::system());
}

}  // namespace nuv
