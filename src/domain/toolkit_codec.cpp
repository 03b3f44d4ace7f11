/*
 * Converts between a formation and a short base64 code. The code holds a zlib stream of 16-bit
 * cell words, row by row, followed by one trailer byte for scene and rake row, with a mask XORed
 * over all bytes. Decoding checks text, trailer, block structure, checksum and cell flags in turn
 * and throws at the first failure. Encoding first runs exportIssues, which gathers the reasons a
 * formation cannot be represented, and packs bits only when that list is empty; the packing relies
 * on those checks.
 */
#include "domain/toolkit_codec.h"

#include <zlib.h>

#include <QSet>
#include <array>
#include <optional>
#include <vector>

#include "domain/base64.h"
#include "domain/code_support.h"
#include "domain/deflate_walker.h"
#include "domain/errors.h"
#include "domain/text.h"
#include "domain/website_codec.h"

namespace nuv {
namespace {

using namespace toolkit_cell;
using code_support::isDayScene;
using code_support::isNumberedPlant;
using code_support::isWaterRow;

constexpr qsizetype kMinTextLength = 4;
// The longest text matches the largest byte count: 122 bytes fill 41 groups of three, the last one
// padded, and 41 * 4 is 164.
constexpr qsizetype kMaxTextLength = 164;
constexpr qsizetype kMinBytes = 9;    // smallest zlib stream (8 bytes) + trailer
constexpr qsizetype kMaxBytes = 122;  // largest zlib stream (121 bytes) + trailer
constexpr int kColumns = 9;

// Main-plant field values (plant number + 1) of the objects that have fields of their own.
constexpr int kFieldLily = 17;
constexpr int kFieldPumpkin = 31;
constexpr int kFieldPot = 34;
constexpr int kFieldCoffee = 36;
constexpr int kFieldCob = 48;

const QString kImitater = QString::fromUtf16(kEffectImitater);

[[noreturn]] void fail(const char16_t* message) {
    throw FormatError(QString::fromUtf16(message));
}

// Scenes 2 and 3 have six rows, which makes 54 cells or 108 grid bytes; the others have five,
// which makes 45 cells or 90 bytes.
int rowsOf(int scene) {
    return scene == 2 || scene == 3 ? 6 : 5;
}

// "^[A-Za-z0-9+/_-]+={0,2}$"
bool looksLikeBase64(const QString& text) {
    qsizetype end = text.size();
    int padding = 0;
    // At most two "=" are taken off the end; a third stays in the checked range and fails as a
    // character there.
    while (end > 0 && text[end - 1] == u'=' && padding < 2) {
        --end;
        ++padding;
    }
    if (end == 0) return false;
    for (qsizetype i = 0; i < end; ++i) {
        const char16_t c = text[i].unicode();
        const bool ok = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
                        c == u'+' || c == u'/' || c == u'_' || c == u'-';
        if (!ok) return false;
    }
    return true;
}

// Refuses words that encode() would not write. Flags that belong to a plant, base, pumpkin or
// coffee are valid only when that object is present, so a stray bit is an error and is not
// silently lost on import.
bool validCell(std::uint16_t word, int col) {
    const int main = word >> kMainShift;
    const int base = (word & kBaseMask) >> kBaseShift;
    if (word >= 0xC400) return false;  // main-plant field above 48
    // These four have bits of their own in the word, so finding them in the main-plant field would
    // give one object two spellings.
    if (main == kFieldLily || main == kFieldPumpkin || main == kFieldPot || main == kFieldCoffee)
        return false;
    if (main == 0 && (word & (kAwake | kMainImitater))) return false;
    // Base value 0 is no base and 3 is a grave, and neither can be an imitater.
    if ((word & kBaseImitater) && (base == 0 || base == 3)) return false;
    if ((word & kPumpkinImitater) && !(word & kPumpkin)) return false;
    if ((word & kCoffeeImitater) && !(word & kCoffee)) return false;
    // A cob cannon is two cells wide; in the last column it would leave the board.
    if (main == kFieldCob && col + 2 > kColumns) return false;
    return true;
}

QByteArray compressZlib(const QByteArray& data) {
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw StateError(QStringLiteral("压缩失败"));
    }
    // deflateBound gives the worst-case size, so the single Z_FINISH call below can complete
    // without growing the buffer.
    QByteArray out(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(data.size()))), '\0');
    // zlib does not write through next_in; the cast only satisfies its pre-const interface.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&z, Z_FINISH);
    const auto written = static_cast<qsizetype>(z.total_out);
    // Released before the status is checked, so that the throw does not leak the compressor's
    // state.
    deflateEnd(&z);
    if (status != Z_STREAM_END) throw StateError(QStringLiteral("压缩失败"));
    out.truncate(written);
    return out;
}

}  // namespace

// Names the part of a cell word an object occupies; two objects with the same slot in one cell
// cannot both be stored. Lily pad, pot and grave share "base" because they are values of one
// field. The rake gets an empty name since it lives in the trailer byte.
QString ToolkitCodec::cellSlot(const QString& type) {
    if (type == u"lily" || type == u"pot" || type == u"grave") return QStringLiteral("base");
    if (type == u"pumpkin") return QStringLiteral("pumpkin");
    if (type == u"coffee") return QStringLiteral("coffee");
    if (type == u"ladder") return QStringLiteral("ladder");
    if (type == u"rake") return {};
    return QStringLiteral("main");
}

Formation ToolkitCodec::decode(const QString& input) {
    // 1. Shape of the text.
    const QString text = trimWhiteSpace(input);
    // A length of 4k + 1 is impossible in base64, because one leftover character carries 6 bits
    // and cannot make a byte.
    if (text.size() < kMinTextLength || text.size() > kMaxTextLength || !looksLikeBase64(text) ||
        text.size() % 4 == 1) {
        fail(u"Toolkit 阵型码 Base64 无效");
    }

    // 2. Canonical base64 of 9 to 122 bytes. The normaliser's own refusal passes through.
    const QString normalized = normalizeBase64(text);
    const std::optional<QByteArray> decoded = decodeBase64(normalized);
    // Encoding the bytes again must reproduce the normalised text, so two different normalised
    // texts cannot stand for the same bytes.
    if (!decoded || encodeBase64(*decoded) != normalized || decoded->size() < kMinBytes ||
        decoded->size() > kMaxBytes) {
        fail(u"Toolkit 阵型码长度或填充无效");
    }

    // 3. Unmask; the trailer byte names the scene and the rake row.
    QByteArray bytes = *decoded;
    // XOR undoes itself, so this is the same step encode() ends with. It covers the trailer too
    // and must come before the trailer is read.
    for (char& byte : bytes) byte = static_cast<char>(static_cast<std::uint8_t>(byte) ^ kToolkitByteMask);
    const auto trailer = static_cast<std::uint8_t>(bytes.back());
    bytes.chop(1);
    // The low four bits are the scene and the high four are the rake's row plus one, with 0 for no
    // rake. For example, 0x62 means scene 2 with a rake in row 5.
    const int scene = trailer & 0x0F;
    const int rakeField = trailer >> 4;
    // In the six-row scenes, fields 3 and 4 are rows 2 and 3, where a rake is refused.
    if (scene > 5 || rakeField > rowsOf(scene) ||
        ((scene == 2 || scene == 3) && (rakeField == 3 || rakeField == 4))) {
        fail(u"Toolkit 场景或钉耙行无效");
    }
    const int rows = rowsOf(scene);

    // 4. Block structure, with messages of its own.
    DeflateBoundary(bytes).verify();

    // 5. Raw inflate of the deflate data; header and checksum are checked by hand below, so that
    // a bad header reports the grid/checksum message rather than a generic inflater failure.
    BoundedBytes sink(kToolkitMaxGridBytes);
    try {
        // Skips the 2-byte zlib header and the 4-byte Adler-32 at the end. The minimum of 9 bytes,
        // less the trailer, leaves at least 8 here, so the length cannot go negative.
        inflateRawInto(QByteArrayView(bytes).sliced(2, bytes.size() - 6), sink);
    } catch (const FormatError&) {
        fail(u"Toolkit 压缩数据损坏或超限");
    }
    const QByteArray& grid = sink.bytes();

    // 6. Grid size, zlib header and Adler-32.
    const auto byteAt = [&bytes](qsizetype i) { return static_cast<std::uint8_t>(bytes[i]); };
    const qsizetype n = bytes.size();
    // The two header bytes read as one big-endian number must divide by 31, as 0x78DA = 998 * 31
    // does. Bit 0x20 would announce a preset dictionary, which this format does not use.
    const bool headerOk =
        n >= 6 && byteAt(0) == 0x78 && (0x7800 + byteAt(1)) % 31 == 0 && (byteAt(1) & 0x20) == 0;
    // The checksum is stored high byte first, unlike the cell words, which are low byte first.
    const std::uint32_t storedAdler =
        n >= 6 ? (std::uint32_t(byteAt(n - 4)) << 24) | (std::uint32_t(byteAt(n - 3)) << 16) |
                     (std::uint32_t(byteAt(n - 2)) << 8) | std::uint32_t(byteAt(n - 1))
               : 0;
    // This size check must precede the cell loop, which indexes the grid without further bounds
    // checks.
    if (grid.size() != 2 * kColumns * rows || !headerOk || adler32(grid) != storedAdler) {
        fail(u"Toolkit 网格长度或 zlib 校验无效");
    }

    // 7–10. Cells, then the rake.
    QList<Piece> pieces;
    const auto add = [&pieces](const QString& type, int row, int col, bool imitater, bool asleep) {
        PieceArgs args;
        // The list only grows, so its size before each append gives unique identifiers:
        // "toolkit-0", "toolkit-1" and so on.
        args.id = QStringLiteral("toolkit-") + QString::number(pieces.size());
        args.type = type;
        args.row = row;
        args.col = col;
        args.layer = ObjectSpec::byId(type).layer;
        args.asleep = asleep;
        if (imitater) args.effects = {kImitater};
        pieces.append(Piece(std::move(args)));
    };
    for (int i = 0; i < kColumns * rows; ++i) {
        const auto word = static_cast<std::uint16_t>(static_cast<std::uint8_t>(grid[2 * i]) |
                                                     (static_cast<std::uint8_t>(grid[2 * i + 1]) << 8));
        // Cells run left to right, then down: i = 13 is row 1, column 4.
        const int row = i / kColumns;
        const int col = i % kColumns;
        if (!validCell(word, col)) fail(u"Toolkit 网格标志无效");
        const int base = (word & kBaseMask) >> kBaseShift;
        // The order of these tests fixes the order of a cell's pieces in the list: base, main
        // plant, pumpkin, coffee, ladder.
        if (base == 1) add(QStringLiteral("lily"), row, col, word & kBaseImitater, false);
        if (base == 2) add(QStringLiteral("pot"), row, col, word & kBaseImitater, false);
        if (base == 3) add(QStringLiteral("grave"), row, col, false, false);
        // The field is the plant number plus one, so that 0 can mean an empty cell.
        if (const int main = word >> kMainShift; main != 0) {
            const QString type = WebsiteCodec::typeForIndex(main - 1);
            // A clear awake bit means sleep only for a sleeping mushroom in a day scene; elsewhere
            // the bit has no effect on the piece.
            const bool asleep = isDayScene(static_cast<OriginalScene>(scene)) &&
                                Piece::isSleepingMushroom(type) && !(word & kAwake);
            add(type, row, col, word & kMainImitater, asleep);
        }
        if (word & kPumpkin) add(QStringLiteral("pumpkin"), row, col, word & kPumpkinImitater, false);
        if (word & kCoffee) add(QStringLiteral("coffee"), row, col, word & kCoffeeImitater, false);
        if (word & kLadder) add(QStringLiteral("ladder"), row, col, false, false);
    }
    if (rakeField != 0) add(QStringLiteral("rake"), rakeField - 1, kToolkitRakeColumn, false, false);

    FormationArgs args;
    args.mapId = sceneMapId(static_cast<OriginalScene>(scene));
    args.pieces = std::move(pieces);
    return Formation(std::move(args));
}

// Collects problems instead of stopping at the first, so the user can be shown them together. What
// the format cannot hold is reported, not dropped.
QStringList ToolkitCodec::exportIssues(const Formation& formation) {
    code_support::IssueList issues;
    const std::optional<OriginalScene> scene = sceneOfMap(formation.mapId());
    if (!scene) issues.add(QStringLiteral("Toolkit 仅支持六种原版场景"));
    // Without a known scene, five rows are assumed so that the other checks can still run; the
    // scene issue already prevents encoding.
    const int rows = scene ? rowsOf(static_cast<int>(*scene)) : 5;
    const bool dayScene = scene && isDayScene(*scene);

    int rakes = 0;
    QSet<QString> occupied;
    for (const Piece& piece : formation.objects()) {
        const QString& type = piece.type();
        const bool plant = isNumberedPlant(type);
        const bool item = type == u"grave" || type == u"ladder" || type == u"rake";
        if (!plant && !item) {
            issues.add(type + QStringLiteral(": Toolkit 不支持此对象"));
            continue;
        }
        const ObjectSpec& spec = ObjectSpec::byId(type);
        // The width counts: a cob at column 7 ends at 9 and fits, while one at column 8 would end
        // at 10.
        if (piece.row() < 0 || piece.row() >= rows || piece.col() < 0 ||
            piece.col() + spec.width > kColumns) {
            issues.add(type + QStringLiteral(": 超出场景范围"));
        }
        const bool mushroom = Piece::isSleepingMushroom(type);
        const bool otherEffect = std::any_of(piece.effects().begin(), piece.effects().end(),
                                             [](const QString& effect) { return effect != kImitater; });
        // Frame row 1 is allowed for sleeping mushrooms because it marks them as awake, a state
        // the cell word can store.
        if (piece.scale() != 1.0 || piece.opacity() != 1.0 || piece.flipped() || piece.flippedVertical() ||
            (piece.frameRow() != 0 && !(mushroom && piece.frameRow() == 1)) || piece.frameCol() != 0 ||
            piece.appearance() != QStringView(kAppearanceDefault) || piece.websitePixelX() ||
            piece.websitePixelY() || otherEffect) {
            issues.add(type + QStringLiteral(": Toolkit 不支持位置微调、帧、变换或此特效"));
        }
        if (piece.layer() != spec.layer) issues.add(type + QStringLiteral(": Toolkit 不支持自定义层级"));
        // Mushrooms show sleep by frame row 0, other pieces by their flag. Sleep survives a round
        // trip only for mushrooms in day scenes, matching what decode() restores.
        if ((mushroom && piece.frameRow() == 0 && !dayScene) || (!mushroom && piece.asleep())) {
            issues.add(type + QStringLiteral(": 当前场景不支持此睡眠状态"));
        }
        if (item && piece.hasEffect(kEffectImitater))
            issues.add(type + QStringLiteral(": 此对象不能是模仿者"));
        if (type == u"rake") {
            ++rakes;
            if (piece.col() != kToolkitRakeColumn || (scene && isWaterRow(*scene, piece.row()))) {
                issues.add(QStringLiteral("钉耙必须位于第八列的陆地行"));
            }
            // The rake takes no cell bits, so it may share a cell with other objects and skips the
            // overlap check.
            continue;
        }
        const QString key = code_support::cellKey(piece.row(), piece.col(), cellSlot(type));
        // encode() merges bits with OR, so overlaps must be caught here: a lily pad (1) and a pot
        // (2) in one cell would combine to 3, a grave.
        if (occupied.contains(key)) issues.add(type + QStringLiteral(": 同格同层对象重叠"));
        occupied.insert(key);
    }
    if (rakes > 1) issues.add(QStringLiteral("Toolkit 仅支持一个钉耙"));
    if (!formation.seedSlots().isEmpty()) issues.add(QStringLiteral("Toolkit 不保存选卡"));
    if (formation.sunValue() != kDefaultSunValue) issues.add(QStringLiteral("Toolkit 不保存自定义阳光数"));
    if (formation.fogColumns() != 0) issues.add(QStringLiteral("Toolkit 不保存自定义雾范围"));
    return issues.list();
}

QString ToolkitCodec::encode(const Formation& formation) {
    const QStringList issues = exportIssues(formation);
    if (!issues.isEmpty()) throw FormatError(issues.join(QStringLiteral("；")));

    // exportIssues reports a map without a scene, so the optional holds a value once the issue
    // list is empty.
    const int scene = static_cast<int>(*sceneOfMap(formation.mapId()));
    const int rows = rowsOf(scene);
    std::vector<std::uint16_t> cells(static_cast<std::size_t>(kColumns * rows), 0);
    int rakeField = 0;
    for (const Piece& piece : formation.objects()) {
        const QString& type = piece.type();
        if (type == u"rake") {
            // Stored as row plus one, because 0 stands for no rake.
            rakeField = piece.row() + 1;
            continue;
        }
        const bool imitater = piece.hasEffect(kEffectImitater);
        std::uint16_t bits = 0;
        if (type == u"lily") {
            bits = (1 << kBaseShift) | (imitater ? kBaseImitater : 0);
        } else if (type == u"pot") {
            bits = (2 << kBaseShift) | (imitater ? kBaseImitater : 0);
        } else if (type == u"grave") {
            bits = 3 << kBaseShift;
        } else if (type == u"pumpkin") {
            bits = imitater ? (kPumpkin | kPumpkinImitater) : kPumpkin;
        } else if (type == u"coffee") {
            bits = imitater ? (kCoffee | kCoffeeImitater) : kCoffee;
        } else if (type == u"ladder") {
            bits = kLadder;
        } else {
            // The same reading as in exportIssues: frame row for sleeping mushrooms, the flag for
            // other plants. Plants that do not sleep therefore carry the awake bit.
            const bool awake = Piece::isSleepingMushroom(type) ? piece.frameRow() != 0 : !piece.asleep();
            bits = static_cast<std::uint16_t>((WebsiteCodec::indexForType(type) + 1) << kMainShift);
            if (imitater) bits |= kMainImitater;
            if (awake) bits |= kAwake;
        }
        // Only the left cell of a cob gets its word; its right cell receives nothing from it.
        cells[static_cast<std::size_t>(piece.row() * kColumns + piece.col())] |= bits;
    }
    QByteArray grid;
    grid.reserve(static_cast<qsizetype>(cells.size() * 2));
    for (const std::uint16_t word : cells) {
        // Low byte first, written out by hand so the result does not depend on the machine's byte
        // order.
        grid.append(static_cast<char>(word & 0xFF));
        grid.append(static_cast<char>(word >> 8));
    }
    QByteArray bytes = compressZlib(grid);
    // The trailer is added after compression, since decode() strips it before inflating, and
    // before masking, since it is masked too. Scene 2 with a rake in row 5 gives 2 | (6 << 4) =
    // 0x62.
    bytes.append(static_cast<char>(scene | (rakeField << 4)));
    for (char& byte : bytes) byte = static_cast<char>(static_cast<std::uint8_t>(byte) ^ kToolkitByteMask);
    return encodeBase64(bytes);
}

}  // namespace nuv
