/*
 * Reads and writes a comma-separated text code for a formation: a map number, then one entry for
 * each object. Decoding refuses on the first fault, while encoding first gathers a full list of
 * reasons and writes nothing unless that list is empty. The two directions are tied together by
 * the raw field texts that decoding stores in a piece: the tail builders and the effects writer go
 * back to them, so details the model does not interpret survive a round trip. The number tables
 * are constant, so calls share no changing state. The strict number parser and its matching
 * formatter keep written reals readable.
 */
#include "domain/website_codec.h"

#include <QSet>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "domain/code_support.h"
#include "domain/errors.h"
#include "domain/text.h"

namespace nuv {
namespace {

// Compared with the UTF-8 length, not with QString's count of 16-bit units, both on reading and on
// the finished output.
constexpr qsizetype kMaxCodeBytes = 8 * 1024 * 1024;  // 8 MiB of UTF-8
constexpr int kMaxEntries = 5000;
// Both counts include the type field. The six required fields are type, row, column, frame row,
// frame column and effects, which leaves 11 − 6 = 5 for the tail that the writer builds.
constexpr int kMinFields = 6;
constexpr int kMaxFields = 11;
constexpr int kMaxFrame = 32;
constexpr int kColumns = 9;
constexpr double kCellWidth = 80.0;  // board pixels per column, for a zombie's default pixel X
constexpr double kBoardLeft = 40.0;

// Type numbers 0..47: the plants in the game's order.
constexpr std::array<const char16_t*, 48> kPlants = {
    u"pea",       u"sunflower", u"cherry",    u"wallnut",    u"potato",      u"snow",    u"chomper",
    u"repeater",  u"puff",      u"sunshroom", u"fume",       u"gravebuster", u"hypno",   u"scaredy",
    u"ice",       u"doom",      u"lily",      u"squash",     u"threepea",    u"tangle",  u"jalapeno",
    u"spikeweed", u"torch",     u"tallnut",   u"seashroom",  u"plantern",    u"cactus",  u"blover",
    u"splitpea",  u"starfruit", u"pumpkin",   u"magnet",     u"cabbage",     u"pot",     u"kernel",
    u"coffee",    u"garlic",    u"umbrella",  u"marigold",   u"melon",       u"gatling", u"doubleSun",
    u"gloom",     u"cattail",   u"winter",    u"goldmagnet", u"spike",       u"cob"};

struct NumberedType {
    int number;
    const char16_t* type;
};

// The numbers have gaps (57 to 79, 90, 92, 93 and 100), so they cannot be used as array indexes
// and both lookups search this table. Matching is case-sensitive and must stay so: "ice" is plant
// 14, while "Ice" here is 56.
constexpr NumberedType kOtherTypes[] = {
    {48, u"ladder"},      {49, u"rake"},     {50, u"grave"},         {51, u"Stripe"},
    {52, u"crater"},      {53, u"ScaryPot"}, {54, u"SnowFlakes"},    {55, u"BungeeTarget"},
    {56, u"Ice"},         {80, u"zombie"},   {81, u"flag"},          {82, u"cone"},
    {83, u"pole"},        {84, u"bucket"},   {85, u"newspaper"},     {86, u"screen"},
    {87, u"football"},    {88, u"dancer"},   {89, u"backup"},        {91, u"snorkel"},
    {94, u"dolphin"},     {95, u"jack"},     {96, u"balloon"},       {97, u"digger"},
    {98, u"pogo"},        {99, u"yeti"},     {101, u"ladderZombie"}, {102, u"catapult"},
    {103, u"gargantuar"}, {104, u"imp"}};

// The code's own map list, in map-number order (the same order as the map table).
const QStringList kMapIds = {QStringLiteral("pool"),
                             QStringLiteral("fog"),
                             QStringLiteral("day"),
                             QStringLiteral("night"),
                             QStringLiteral("roof"),
                             QStringLiteral("moonRoof"),
                             QStringLiteral("day6"),
                             QStringLiteral("night6"),
                             QStringLiteral("roof6"),
                             QStringLiteral("moonRoof6"),
                             QStringLiteral("highland"),
                             QStringLiteral("day3"),
                             QStringLiteral("night3"),
                             QStringLiteral("day1"),
                             QStringLiteral("night1"),
                             QStringLiteral("barren"),
                             QStringLiteral("barrenNight"),
                             QStringLiteral("greenhouse"),
                             QStringLiteral("mushroomGarden"),
                             QStringLiteral("aquarium"),
                             QStringLiteral("allWater"),
                             QStringLiteral("flood"),
                             QStringLiteral("reversal"),
                             QStringLiteral("fogShimmer"),
                             QStringLiteral("mushroomGardenRestricted"),
                             QStringLiteral("greenhouseRestricted")};

// Translucency travels in the opacity field: decoding adds this effect when it reads 0.5, and the
// effects writer leaves it out when it compares the kept bits with the piece.
const QString kTranslucent = QString::fromUtf16(kEffectTranslucent);

[[noreturn]] void fail(const QString& message) {
    throw FormatError(message);
}

[[noreturn]] void failEntry(qsizetype entry, const char16_t* text) {
    fail(QStringLiteral("第 ") + QString::number(entry) + QString::fromUtf16(text));
}

// A type without a spec counts as a non-zombie.
bool isZombieType(const QString& type) {
    const ObjectSpec* spec = ObjectSpec::find(type);
    return spec && spec->isZombie();
}

bool isAsciiDigit(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// The −1 lets decoding use the same function first to test a character and then to convert it.
int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

// UTF-8 length of UTF-16 text: a surrogate pair is 4 bytes, a lone surrogate is written as U+FFFD.
qsizetype utf8Length(QStringView text) {
    // Counts without building a converted copy of a text that may be huge. For example, "A第" gives
    // 1 + 3 = 4.
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            bytes += 1;
        } else if (c < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
                   QChar::isLowSurrogate(text[i + 1].unicode())) {
            bytes += 4;
            // Skips the low half of the pair, which would otherwise be counted again as a lone
            // surrogate.
            ++i;
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

// The white-space separated fields of an entry; stops counting past `kMaxFields` so a huge entry
// is never split whole. An empty entry counts as one empty field.
std::vector<QStringView> splitFields(QStringView entry, bool& tooMany) {
    // The views point into the caller's text, which must outlive them.
    std::vector<QStringView> fields;
    tooMany = false;
    qsizetype i = 0;
    const qsizetype n = entry.size();
    while (i < n) {
        while (i < n && isWhiteSpace(entry[i].unicode())) ++i;
        const qsizetype start = i;
        while (i < n && !isWhiteSpace(entry[i].unicode())) ++i;
        if (i > start) {
            // Tested when a twelfth field has been found, not when the eleventh is stored, so
            // white space after eleven fields is still accepted. The writer ends its entries with
            // a space, so this matters for its own output.
            if (static_cast<int>(fields.size()) == kMaxFields) {
                tooMany = true;
                return fields;
            }
            fields.push_back(entry.mid(start, i - start));
        }
    }
    return fields;
}

bool isWhole(double value) {
    return std::trunc(value) == value;
}

QString label(const Piece& piece) {
    return piece.type() + QStringLiteral("（") + QString::number(piece.row() + 1) + QLatin1Char(',') +
           QString::number(piece.col() + 1) + QStringLiteral("）");
}

QSet<QString> effectSet(const QStringList& effects) {
    return QSet<QString>(effects.begin(), effects.end());
}

// The opacity as the non-zombie tail writes it: shortest decimal, no trailing ".0" ("1", "0.5").
QString shortOpacity(double opacity) {
    QString text = formatWebsiteReal(opacity);
    if (text.endsWith(QStringLiteral(".0"))) text.chop(2);
    return text;
}

// The translucent effect wins over the stored number: a piece with that effect and opacity 1.0 is
// written as 0.5.
double writtenOpacity(const Piece& piece) {
    return piece.hasEffect(kEffectTranslucent) ? 0.5 : piece.opacity();
}

// The tail after the six fields every entry has, shaped for the piece's opacity and flip.
QStringList shapedTail(QStringList tail, const Piece& piece) {
    const bool translucent = piece.hasEffect(kEffectTranslucent) || piece.opacity() == 0.5;
    // The tail must not be empty here. A leading "0" marks the form without an opacity, so one is
    // put in front: {"0", "160.0"} becomes {"0.5", "0", "160.0"}. The old zero then sits in the
    // flip position and is overwritten below to match the piece.
    if (tail.first() == u"0" && translucent) tail.prepend(QStringLiteral("0.5"));

    const std::optional<double> first = parseWebsiteNumber(tail.first());
    if (first && *first > 0 && *first <= 1) {
        tail[0] = shortOpacity(writtenOpacity(piece));
        if (tail.size() >= 2) {
            tail[1] = piece.flipped() ? QStringLiteral("1") : QStringLiteral("0");
        } else if (piece.flipped()) {
            tail.append(QStringLiteral("1"));
        }
        // Drops a closing "0" flip, which is what reading assumes when it is absent: {"1", "0"}
        // becomes {"1"}. With more fields behind it the zero has to stay, or those fields would
        // move one position forward.
        if (!piece.flipped() && tail.size() == 2) tail.removeLast();
    } else if (piece.flipped()) {
        // For a non-zombie, reading finds a flip only in the opacity form, so a flipped piece with
        // a tail led by zero is changed to that form: {"0", "160.0"} becomes {"1", "1", "160.0"}.
        tail[0] = QStringLiteral("1");
        tail.insert(1, QStringLiteral("1"));
    }
    return tail;
}

// Whether the reader takes an entry with this tail back: a seventh field within 0 to 1, and no more
// fields than an entry holds.
bool tailReadsBack(const QStringList& tail) {
    // The count has to be checked after shaping, because shaping can add a field. A kept tail of
    // five that starts with "0" grows to six for a translucent piece, and 6 + 6 = 12 exceeds the
    // limit of 11.
    const std::optional<double> seventh = parseWebsiteNumber(tail.first());
    return kMinFields + tail.size() <= kMaxFields && seventh && *seventh >= 0 && *seventh <= 1;
}

QStringList nonZombieTail(const Piece& piece) {
    QStringList tail;
    const auto& fields = piece.websiteFields();
    // The kept tail is reused only while the kept row and column still name the piece's cell;
    // otherwise a fresh one is written. The size test must come first because it guards the two
    // lookups, and a field that does not parse compares as unequal.
    if (fields && fields->size() >= kMinFields &&
        parseWebsiteNumber(fields->at(1)) == double(piece.row() + 1) &&
        parseWebsiteNumber(fields->at(2)) == double(piece.col() + 1)) {
        tail = fields->mid(6);
    }
    // Kept fields that no code could have given (a project file's own) are written afresh.
    if (!tail.isEmpty()) tail = shapedTail(tail, piece);
    // Also reached when the entry had just six fields, so such an entry is written back with a
    // seventh. Starting from "1", shaping gives "1", "0.5", "1 1" or "0.5 1", depending on
    // translucency and flip.
    if (tail.isEmpty() || !tailReadsBack(tail)) tail = shapedTail({QStringLiteral("1")}, piece);
    return tail;
}

QStringList zombieTail(const Piece& piece) {
    const auto& fields = piece.websiteFields();
    // The kept form decides where the pixel pair is read from, but the tail is written in the
    // opacity form, which puts X at index 6 + 2 = 8. Without a kept X the middle of the column is
    // used: column 0 gives 0.5 × 80 + 40 = 80. Y has no such default and is left out when unknown.
    const int index = websitePositionIndex(fields, piece.type());
    std::optional<double> pixelX;
    std::optional<double> pixelY;
    if (fields && index < fields->size()) pixelX = parseWebsiteNumber(fields->at(index));
    if (fields && index + 1 < fields->size()) pixelY = parseWebsiteNumber(fields->at(index + 1));
    QStringList tail = {formatWebsiteReal(writtenOpacity(piece)),
                        piece.flipped() ? QStringLiteral("1") : QStringLiteral("0"),
                        formatWebsiteReal(pixelX.value_or((piece.col() + 0.5) * kCellWidth + kBoardLeft))};
    if (pixelY) tail.append(formatWebsiteReal(*pixelY));
    return tail;
}

QString effectsField(const Piece& piece) {
    QStringList withoutTranslucent = piece.effects();
    withoutTranslucent.removeAll(kTranslucent);
    // The kept effects text is written back unchanged as long as it still means the same effects.
    // Comparing sets ignores order and repeats; after a real change the text is encoded anew.
    const QStringList stored = Piece::normalizeEffects(Piece::decodeWebsiteEffects(piece.websiteEffects()));
    if (Piece::validWebsiteEffects(piece.websiteEffects()) &&
        effectSet(stored) == effectSet(withoutTranslucent)) {
        return piece.websiteEffects();
    }
    return Piece::encodeWebsiteEffects(piece.effects());
}

}  // namespace

int websitePositionIndex(const std::optional<QStringList>& fields, const QString& type) {
    // With fewer than seven fields the result lies past the end, so callers must compare it with
    // the field count before using it.
    if (!fields || fields->size() < 7) return 8;
    const double seventh = parseWebsiteNumber(fields->at(6)).value_or(0.0);
    // Settles an ambiguity for zombies with exactly eight fields, where a seventh field of "1"
    // could be an opacity or a flip. In "50 1 1 0 0 0 1 80.0" the last field is not one of "0" to
    // "3", so it is taken as pixel X at index 7 and the "1" before it as the flip. Ending in "1 0"
    // instead, the entry is in the opacity form.
    const bool shortZombieForm = fields->size() == 8 && isZombieType(type) && fields->at(7) != u"0" &&
                                 fields->at(7) != u"1" && fields->at(7) != u"2" && fields->at(7) != u"3";
    return seventh > 0 && seventh <= 1 && !shortZombieForm ? 8 : 7;
}

std::optional<double> parseWebsiteNumber(QStringView field) {
    // The grammar is scanned by hand because from_chars accepts more than this code does, such as
    // exponents and "inf". Forms like "1e3", "+1", ".5" and "5." are refused here.
    qsizetype i = 0;
    const qsizetype n = field.size();
    if (i < n && field[i] == u'-') ++i;
    const qsizetype integerStart = i;
    while (i < n && isAsciiDigit(field[i])) ++i;
    if (i == integerStart) return std::nullopt;
    // Needed because from_chars reports overflow and underflow with the same error and leaves the
    // value untouched. A 400-digit integer is therefore refused, while "0." followed by 400 zeros
    // and a 1 becomes zero.
    bool integerIsZero = true;
    for (qsizetype k = integerStart; k < i; ++k) integerIsZero = integerIsZero && field[k] == u'0';
    if (i < n && field[i] == u'.') {
        const qsizetype fractionStart = ++i;
        while (i < n && isAsciiDigit(field[i])) ++i;
        if (i == fractionStart) return std::nullopt;
    }
    if (i != n) return std::nullopt;

    // Nothing is lost in this conversion, since the scan has let through just ASCII digits, a
    // minus sign and a point.
    const std::string ascii = field.toLatin1().toStdString();
    double value = 0;
    const auto result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // Below 1 in magnitude the only way out of range is underflow; above, it is overflow.
        if (!integerIsZero) return std::nullopt;
        return field[0] == u'-' ? -0.0 : 0.0;
    }
    if (result.ec != std::errc() || !std::isfinite(value)) return std::nullopt;
    return value;
}

QString formatWebsiteReal(double value) {
    if (!std::isfinite(value)) throw ArgumentError(QStringLiteral("数值无效"));
    // A double in shortest fixed form needs at most 309 integer digits or about 324 decimals, plus
    // sign and point, so it fits and the result's error code need not be tested.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (!text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
    return text;
}

int WebsiteCodec::indexForType(const QString& type) {
    for (std::size_t i = 0; i < kPlants.size(); ++i) {
        if (type == QStringView(kPlants[i])) return static_cast<int>(i);
    }
    for (const auto& entry : kOtherTypes) {
        if (type == QStringView(entry.type)) return entry.number;
    }
    return -1;
}

QString WebsiteCodec::typeForIndex(int number) {
    if (number >= 0 && number < static_cast<int>(kPlants.size())) return QString::fromUtf16(kPlants[number]);
    for (const auto& entry : kOtherTypes) {
        if (entry.number == number) return QString::fromUtf16(entry.type);
    }
    // Must be a null string, because decoding tells an unknown number by isNull.
    return {};
}

const QStringList& WebsiteCodec::mapIds() {
    return kMapIds;
}

int WebsiteCodec::mapNumber(const QString& mapId) {
    return static_cast<int>(kMapIds.indexOf(mapId));
}

// Different classes may share a cell: "lily", "pea" and "pumpkin" fall under Container, Plant and
// Shell, while two plants clash. A numbered decoration has a class of its own, so two different
// ones can stand together. The zombie class is not used for the clash test, which skips zombies.
QString WebsiteCodec::overlapKind(const QString& type) {
    if (isZombieType(type)) return QStringLiteral("Zombies");
    if (type == u"lily" || type == u"pot") return QStringLiteral("Container");
    if (type == u"pumpkin") return QStringLiteral("Shell");
    if (type == u"coffee") return QStringLiteral("Addons");
    if (type == u"ladder") return QStringLiteral("Ladder");
    if (type == u"rake") return QStringLiteral("Rake");
    if (type == u"grave") return QStringLiteral("Tombstones");
    if (code_support::isNumberedDecoration(type)) return QStringLiteral("Prop:") + type;
    return QStringLiteral("Plant");
}

Formation WebsiteCodec::decode(const QString& text) {
    return decode(text, IdSource::system());
}

Formation WebsiteCodec::decode(const QString& text, const IdSource& ids) {
    if (utf8Length(text) > kMaxCodeBytes) fail(QStringLiteral("原站字符串超过 8 MiB"));
    const QString trimmed = trimWhiteSpace(text);
    // Count before splitting, so a huge text of commas is refused without making its parts.
    if (trimmed.count(QLatin1Char(',')) + 1 > kMaxEntries + 1) fail(QStringLiteral("原站对象超过 5000 条"));
    // The parts are views into the trimmed text, which has to stay alive through the loop. A
    // trailing comma yields an empty last entry, which the field count then refuses.
    const QList<QStringView> parts = QStringView(trimmed).split(QLatin1Char(','));

    const QString mapPart = trimWhiteSpace(parts.first().toString());
    // The limit of two characters and the digit test come before toInt, so the conversion cannot
    // fail or overflow. A leading zero is accepted: "05" is map 5.
    if (mapPart.isEmpty() || mapPart.size() > 2 ||
        !std::all_of(mapPart.begin(), mapPart.end(), isAsciiDigit) ||
        mapPart.toInt() >= static_cast<int>(kMapIds.size())) {
        fail(QStringLiteral("原站地图编号应在0–25之间"));
    }
    const QString mapId = kMapIds.at(mapPart.toInt());
    const BoardMap& map = BoardMap::byId(mapId);

    QList<Piece> pieces;
    pieces.reserve(parts.size() - 1);
    QSet<QString> occupied;
    for (qsizetype entry = 1; entry < parts.size(); ++entry) {
        bool tooMany = false;
        const std::vector<QStringView> fields = splitFields(parts.at(entry), tooMany);
        const qsizetype count = fields.empty() ? 1 : static_cast<qsizetype>(fields.size());
        if (tooMany || count < kMinFields || count > kMaxFields)
            failEntry(entry, u" 条：字段数量必须在6到11之间");

        const QStringView typeField = fields[0];
        if (typeField.size() < 1 || typeField.size() > 2 ||
            !std::all_of(typeField.begin(), typeField.end(), [](QChar c) { return hexValue(c) >= 0; })) {
            failEntry(entry, u" 条：植物 ID 不是已验证的十六进制数");
        }
        int number = 0;
        // Two hex digits at most keep the number within 255. "2F" gives 2 × 16 + 15 = 47, which is
        // "cob".
        for (const QChar c : typeField) number = number * 16 + hexValue(c);
        const QString type = typeForIndex(number);
        if (type.isNull()) {
            fail(QStringLiteral("第 ") + QString::number(entry) + QStringLiteral(" 条：未知植物 ID ") +
                 typeField.toString());
        }
        const ObjectSpec& spec = ObjectSpec::byId(type);

        std::array<double, kMaxFields> values{};
        // Field 0 is the hex type and field 5 a bit string, so neither is parsed as a decimal. The
        // later fields must be numeric even where the model does not use them, since they are kept
        // for writing.
        for (std::size_t i = 1; i < fields.size(); ++i) {
            if (i == 5) continue;
            const auto value = parseWebsiteNumber(fields[i]);
            if (!value) failEntry(entry, u" 条：字段必须为数值");
            values[i] = *value;
        }
        const double row = values[1];
        const double col = values[2];
        const double frameRow = values[3];
        const double frameCol = values[4];
        // Frames are bounded here, before they are cast to int further down; row and column get
        // their range check later, once the spec's width and the map's rows are applied.
        if (!isWhole(row) || !isWhole(col) || !isWhole(frameRow) || !isWhole(frameCol) || frameRow < 0 ||
            frameRow > kMaxFrame || frameCol < 0 || frameCol > kMaxFrame) {
            failEntry(entry, u" 条：坐标和外表帧必须为有效整数");
        }
        const QString effectsText = fields[5].toString();
        if (!Piece::validWebsiteEffects(effectsText))
            failEntry(entry, u" 条：效果必须为至多七位二进制字符串");
        if (count >= 7 && (values[6] < 0 || values[6] > 1)) failEntry(entry, u" 条：第七字段仅验证默认值 1");

        QStringList written;
        written.reserve(count);
        for (const QStringView field : fields) written.append(field.toString());
        // The count test is needed because the index function also answers 8 for a six-field
        // entry, which has no opacity at all.
        const bool opacityForm = count >= 7 && websitePositionIndex(written, type) == 8;
        if (opacityForm && count >= 8 && written.at(7) != u"0" && written.at(7) != u"1") {
            failEntry(entry, u" 条：翻转字段仅验证0或1");
        }

        // Done on doubles, before the casts to int, so a huge coordinate is refused instead of
        // overflowing. Width counts to the right: a piece two columns wide fits at column 8 (7 + 2
        // = 9) but not at column 9 (8 + 2 = 10).
        if (row - 1 < 0 || row - 1 > map.rows - 1 || col - 1 < 0 || col - 1 + spec.width > kColumns) {
            failEntry(entry, u" 条：坐标或占格越界");
        }
        const int zeroRow = static_cast<int>(row) - 1;
        const int zeroCol = static_cast<int>(col) - 1;
        if (!spec.isZombie()) {
            const QString key = code_support::cellKey(zeroRow, zeroCol, overlapKind(type));
            if (occupied.contains(key)) failEntry(entry, u" 条：同格同类别重叠，无法无损导入");
            occupied.insert(key);
        }

        const double opacity = opacityForm ? values[6] : 1.0;
        bool flipped = false;
        if (opacityForm) {
            flipped = count >= 8 && written.at(7) == u"1";
        } else {
            // Without an opacity, the seventh field is a zombie's flip, and it counts only if
            // another field follows it.
            flipped = spec.isZombie() && count >= 8 && written.at(6) == u"1";
        }
        QStringList effects = Piece::decodeWebsiteEffects(effectsText);
        if (opacityForm && opacity == 0.5) effects.append(kTranslucent);

        PieceArgs args;
        args.id = newId(ids);
        args.type = type;
        args.row = zeroRow;
        args.col = zeroCol;
        args.layer = spec.layer;
        args.opacity = opacity;
        args.frameRow = static_cast<int>(frameRow);
        args.frameCol = static_cast<int>(frameCol);
        // The original texts are stored beside the interpreted values; the writer needs them to
        // reproduce the entry.
        args.websiteEffects = effectsText;
        args.websiteFields = written;
        args.flipped = flipped;
        args.effects = effects;
        pieces.append(Piece(std::move(args)));
    }

    FormationArgs args;
    args.mapId = mapId;
    args.pieces = std::move(pieces);
    return Formation(std::move(args));
}

QStringList WebsiteCodec::exportIssues(const Formation& formation) {
    code_support::IssueList issues;
    if (formation.fogColumns() != 0) issues.add(QStringLiteral("原站阵型字符串不能表达自定义雾列数"));
    if (!formation.seedSlots().isEmpty()) issues.add(QStringLiteral("原站阵型字符串不能表达自定义卡槽"));
    const bool knownMap = mapNumber(formation.mapId()) >= 0;
    if (!knownMap) issues.add(QStringLiteral("此地图没有原站地图编号"));
    if (formation.objects().size() > kMaxEntries) issues.add(QStringLiteral("对象数量超过 5000"));
    if (formation.sunValue() != kDefaultSunValue)
        issues.add(QStringLiteral("当前网页码导出不支持自定义阳光数值"));

    const DisplaySwitches defaults = DisplaySwitches::defaults();
    // Comparing the sizes as well catches a setting that has no default, which the loop over the
    // defaults would not visit.
    bool displayIsDefault = formation.display().size() == defaults.size();
    for (const auto& [key, on] : defaults.entries()) {
        displayIsDefault = displayIsDefault && formation.display().value(key) == on;
    }
    if (!displayIsDefault) issues.add(QStringLiteral("当前网页码导出不支持这些显示设置，请恢复默认设置"));

    // An unknown map has no row count; its pieces are then checked only against the columns.
    const BoardMap* map = knownMap ? BoardMap::find(formation.mapId()) : nullptr;
    QSet<QString> occupied;
    for (const Piece& piece : formation.objects()) {
        const QString name = label(piece);
        const ObjectSpec* spec = ObjectSpec::find(piece.type());
        if (indexForType(piece.type()) < 0 || spec == nullptr) {
            issues.add(name + QStringLiteral("：当前网页码导出不支持此对象类型"));
            // The remaining checks read the spec, which may be null here, so the piece gets no
            // further messages.
            continue;
        }
        if (piece.row() < 0 || (map && piece.row() >= map->rows) || piece.col() < 0 ||
            piece.col() + spec->width > kColumns) {
            issues.add(name + QStringLiteral("：对象越界"));
        }
        if (piece.asleep() && !Piece::isSleepingMushroom(piece.type()))
            issues.add(name + QStringLiteral("：此对象不支持睡眠状态"));
        if (piece.appearance() != QStringView(kAppearanceDefault)) {
            issues.add(name + QStringLiteral("：当前网页码导出不支持自定义外表名称"));
        }
        if (piece.scale() != 1.0) issues.add(name + QStringLiteral("：当前网页码导出不支持缩放"));
        if (piece.opacity() != 0.5 && piece.opacity() != 1.0)
            issues.add(name + QStringLiteral("：当前网页码导出仅支持完全显示或半透明"));
        if (piece.flippedVertical()) issues.add(name + QStringLiteral("：当前网页码导出不支持上下翻转"));
        if (piece.layer() != spec->layer) issues.add(name + QStringLiteral("：自定义图层不能表示"));
        if (!std::all_of(piece.effects().begin(), piece.effects().end(), Piece::isEffectName)) {
            issues.add(name + QStringLiteral("：此效果没有原站对应位"));
        }
        if (!spec->isZombie()) {
            const QString kind = overlapKind(piece.type());
            // Uses the same key and classes as decoding, so a formation that passes does not fail
            // the reader's overlap rule.
            const QString key = code_support::cellKey(piece.row(), piece.col(), kind);
            if (occupied.contains(key))
                issues.add(name + QStringLiteral("：同格同类别 ") + kind + QStringLiteral(" 重叠无法保留"));
            occupied.insert(key);
        }
    }
    return issues.list();
}

QString WebsiteCodec::encode(const Formation& formation) {
    const QStringList issues = exportIssues(formation);
    // The code below relies on this: map and type numbers are not −1, and opacity is 0.5 or 1.
    if (!issues.isEmpty()) fail(issues.join(QLatin1Char('\n')));

    QString out = QString::number(mapNumber(formation.mapId()));
    for (const Piece& piece : formation.objects()) {
        const bool zombie = isZombieType(piece.type());
        const QStringList tail = zombie ? zombieTail(piece) : nonZombieTail(piece);
        // Positions go back to one-based and the type to upper-case hex, so a "cob" in the first
        // cell starts with ",2F 1 1". The closing space is skipped on reading.
        out += QLatin1Char(',') + QString::number(indexForType(piece.type()), 16).toUpper() +
               QLatin1Char(' ') + QString::number(piece.row() + 1) + QLatin1Char(' ') +
               QString::number(piece.col() + 1) + QLatin1Char(' ') + QString::number(piece.frameRow()) +
               QLatin1Char(' ') + QString::number(piece.frameCol()) + QLatin1Char(' ') + effectsField(piece) +
               QLatin1Char(' ') + tail.join(QLatin1Char(' ')) + QLatin1Char(' ');
    }
    // The object limit does not bound the length, because kept fields can be long, so the finished
    // text is measured too.
    if (utf8Length(out) > kMaxCodeBytes) fail(QStringLiteral("原站字符串超过 8 MiB"));
    return out;
}

}  // namespace nuv
