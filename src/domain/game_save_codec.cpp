/*
 * Walks a PC save from front to back: header, board block, six arrays of known record size, six of
 * unknown size, then the tail. The reader only moves forward, so arrays whose contents are merely
 * counted or ignored must still be read, or whatever follows would be misplaced. Once the
 * structure holds, plant and item records become pieces, each checked against the lawn. A failed
 * check throws, so no partial formation is ever returned.
 */
#include "domain/game_save_codec.h"

#include <array>
#include <optional>
#include <vector>

#include "domain/byte_reader.h"
#include "domain/errors.h"
#include "domain/website_codec.h"

namespace nuv {

namespace {

constexpr std::uint32_t kMagic = 0xFEEDDEADu;
constexpr std::uint32_t kVersion = 2;
// Counts the three words that follow the size word itself: magic, version and one more, 3 x 4 =
// 12.
constexpr std::uint32_t kHeaderBytes = 12;
constexpr std::uint32_t kBoardBytes = 22092;
constexpr std::uint32_t kMaxArrayCapacity = 65536;
constexpr std::uint64_t kMinStride = 4;
constexpr std::uint64_t kMaxStride = 16384;
constexpr std::uint64_t kMinTailBytes = 28;
constexpr std::int32_t kSaveMaxSun = 1'000'000'000;

// Board block offsets.
constexpr std::uint64_t kCellKinds = 4;  // 9 columns x 6 rows of ints, column by column
constexpr std::uint64_t kRowKinds = 1140;
constexpr std::uint64_t kScene = 21480;
constexpr std::uint64_t kSun = 21500;

// Record strides of the six arrays the reader knows, in file order.
constexpr std::uint32_t kZombieStride = 348;
constexpr std::uint32_t kPlantStride = 332;
constexpr std::uint32_t kProjectileStride = 148;
constexpr std::uint32_t kDropStride = 216;
constexpr std::uint32_t kMowerStride = 72;
constexpr std::uint32_t kItemStride = 236;
constexpr int kUnknownStrideArrays = 6;

// Plant record offsets.
constexpr std::uint64_t kPlantRow = 28;
constexpr std::uint64_t kPlantType = 36;
constexpr std::uint64_t kPlantCol = 40;
constexpr std::uint64_t kPlantImitaterType = 312;
// This offset and the three after it are single bytes read as flags; the other plant fields are
// four-byte integers.
constexpr std::uint64_t kPlantGoneA = 321;
constexpr std::uint64_t kPlantGoneB = 322;
constexpr std::uint64_t kPlantAsleep = 323;
constexpr std::uint64_t kPlantOnLawn = 324;
constexpr std::int32_t kImitaterPlant = 48;

// Lawn item record offsets.
constexpr std::uint64_t kItemType = 8;
constexpr std::uint64_t kItemCol = 16;
constexpr std::uint64_t kItemRow = 20;
constexpr std::uint64_t kItemGone = 32;

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Being `[[noreturn]]`, it lets callers use an optional directly after a failed check has been
// ruled out.
[[noreturn]] void fail(const char* utf8) {
    throw FormatError(text(utf8));
}

const char* const kTruncated = "PC 存档截断";
const char* const kBlockMismatch = "PC 存档结构尺寸不匹配或截断，可能为其他版本";

// Forward-only cursor over the whole file.
class SaveReader {
  public:
    explicit SaveReader(ByteView bytes) : bytes_(bytes) {}

    std::uint32_t uint() {
        const auto value = bytes_.u32(position_);
        if (!value) fail(kTruncated);
        position_ += 4;
        return *value;
    }

    // Reads a size word and then that many bytes. A size reaching past the end of the file yields
    // no slice and is refused, so the cursor never leaves the file.
    ByteView block(std::optional<std::uint32_t> expected = std::nullopt) {
        const std::uint32_t size = uint();
        if (expected && size != *expected) fail(kBlockMismatch);
        const auto view = bytes_.slice(position_, size);
        if (!view) fail(kBlockMismatch);
        position_ += size;
        return *view;
    }

    // The in-use records of one object array, each a view of the whole record (id word included).
    std::vector<ByteView> array(std::optional<std::uint32_t> stride = std::nullopt) {
        const std::uint32_t allocated = uint();
        const std::uint32_t capacity = uint();
        const std::uint32_t used = uint();
        // `capacity` is the number of record slots in the block. `allocated` is checked against it
        // and not used further.
        if (capacity > kMaxArrayCapacity || used > capacity || allocated > capacity)
            fail("PC 存档数组计数损坏");
        const ByteView records = block();
        // Handled apart because the size calculation below divides by the capacity.
        if (capacity == 0) {
            if (records.size() != 0) fail("空数组尺寸无效");
            return {};
        }
        // Without a known stride the size is derived: 4096 bytes for 128 slots give 32. The
        // product check refuses a remainder, as 4100 bytes also give 32 but 32 x 128 is not 4100.
        // It also makes each slice in the loop below fit.
        const std::uint64_t size = stride ? *stride : records.size() / capacity;
        if (size < kMinStride || size > kMaxStride || size % 4 != 0 ||
            static_cast<std::uint64_t>(capacity) * size != records.size()) {
            fail("PC 存档数组结构不受支持");
        }
        std::vector<ByteView> inUse;
        inUse.reserve(used);  // bounded by the capacity check above
        for (std::uint32_t i = 0; i < capacity; ++i) {
            const ByteView record = *records.slice(static_cast<std::uint64_t>(i) * size, size);
            // The last word tells the state of the slot. A non-zero upper half marks a record in
            // use, whose lower half must be its own index: 0x00050003 is valid in slot 3 only. A
            // zero upper half marks a free slot. The capacity limit of 65536 keeps each index
            // within 16 bits.
            const std::uint32_t word = *record.u32(size - 4);
            // Must come before the upper-half test, which would otherwise take this value for a
            // record in use.
            if (word == 0xFFFFFFFFu) continue;
            if ((word >> 16) != 0) {
                if ((word & 0xFFFFu) != i) fail("PC 存档对象索引损坏");
                // Stops at the first surplus record; the check after the loop catches too few.
                if (inUse.size() == used) fail("PC 存档对象数量不一致");
                inUse.push_back(record);
            } else if (word > capacity) {
                fail("PC 存档空闲索引损坏");
            }
        }
        if (inUse.size() != used) fail("PC 存档对象数量不一致");
        return inUse;
    }

    // Cannot wrap below zero, since the position advances only past bytes that were found to
    // exist.
    std::uint64_t remaining() const { return bytes_.size() - position_; }

  private:
    ByteView bytes_;
    std::uint64_t position_ = 0;
};

// Fixed offsets inside a record or block whose size has already been checked.
std::int32_t intAt(const ByteView& view, std::uint64_t offset) {
    const auto value = view.i32(offset);
    if (!value) fail(kBlockMismatch);
    return *value;
}

bool flagAt(const ByteView& record, std::uint64_t offset) {
    const auto byte = record.u8(offset);
    if (!byte) fail(kBlockMismatch);
    // A byte other than 0 or 1 is taken as damage, not as true.
    if (*byte > 1) fail("PC 存档布尔字段损坏");
    return *byte == 1;
}

bool isPoolScene(std::int32_t scene) {
    return scene == 2 || scene == 3;
}

// Compares the full grid of six rows with the standard lawn, so changed terrain is refused. In a
// scene with five rows the sixth must still hold its filler values, row kind 0 and cell kind 2.
void checkTerrain(const ByteView& board, std::int32_t scene) {
    const int rows = isPoolScene(scene) ? 6 : 5;
    for (int row = 0; row < 6; ++row) {
        const bool beyond = row >= rows;
        const bool water = isPoolScene(scene) && (row == 2 || row == 3);
        const std::int32_t rowKind = beyond ? 0 : (water ? 2 : 1);
        const std::int32_t cellKind = beyond ? 2 : (water ? 3 : 1);
        if (intAt(board, kRowKinds + 4 * static_cast<std::uint64_t>(row)) != rowKind) {
            fail("暂不支持此存档的自定义草皮或水路");
        }
        for (int col = 0; col < 9; ++col) {
            // Cells lie column by column, 6 ints or 24 bytes each: column 2, row 3 is at 4 + 48 +
            // 12 = 64.
            const std::uint64_t at =
                kCellKinds + 24 * static_cast<std::uint64_t>(col) + 4 * static_cast<std::uint64_t>(row);
            if (intAt(board, at) != cellKind) fail("暂不支持此存档的自定义格位地形");
        }
    }
}

// Adds the pieces taken from the save, each checked against the lawn as it comes.
class PieceBuilder {
  public:
    // Keeps a reference, so the map has to outlive the builder.
    explicit PieceBuilder(const BoardMap& map) : map_(map) {}

    void add(const QString& type, std::int64_t row, std::int64_t col, bool imitater, bool asleep) {
        const ObjectSpec& spec = ObjectSpec::byId(type);
        // Done in 64 bits and before the casts to int below, which therefore lose nothing.
        if (row < 0 || row >= map_.rows || col < 0 || col + spec.width > map_.columns) {
            fail("PC 存档中的布阵格位越界");
        }
        // The formation JSON holds at most this many objects; refusing here keeps every import
        // readable back from the archive.
        if (pieces_.size() >= GameSaveCodec::kMaxPieces) fail("对象超过 5000 个");
        PieceArgs args;
        // Numbered by the pieces added so far, giving save-0, save-1 and so on, unique within one
        // import.
        args.id = QStringLiteral("save-") + QString::number(pieces_.size());
        args.type = type;
        args.row = static_cast<int>(row);
        args.col = static_cast<int>(col);
        args.layer = spec.layer;
        args.asleep = asleep;
        if (imitater) args.effects = QStringList{QString::fromUtf16(kEffectImitater)};
        pieces_.append(Piece(std::move(args)));
    }

    // Moves the list out, so it is to be called last.
    QList<Piece> take() { return std::move(pieces_); }

  private:
    const BoardMap& map_;
    QList<Piece> pieces_;
};

void takePlants(const std::vector<ByteView>& records, PieceBuilder& builder) {
    for (const ByteView& record : records) {
        // The three flags are read before any skip, so a damaged one is refused even in a record
        // that would be ignored.
        const bool goneA = flagAt(record, kPlantGoneA);
        const bool goneB = flagAt(record, kPlantGoneB);
        const bool onLawn = flagAt(record, kPlantOnLawn);
        if (goneA || goneB || !onLawn) continue;
        const std::int32_t type = intAt(record, kPlantType);
        const std::int32_t imitaterType = intAt(record, kPlantImitaterType);
        const bool imitater = type == kImitaterPlant || imitaterType == kImitaterPlant;
        // Both ways of storing an imitater lead to the copied plant: type 48 with imitater type 5
        // gives plant 5, and so does type 5 with imitater type 48. Type 5 with -1 is an ordinary
        // plant 5, while type 5 with 7 is refused as an unknown state.
        const std::int32_t taken = type == kImitaterPlant ? imitaterType : type;
        const bool stateKnown =
            type == kImitaterPlant || imitaterType == -1 || imitaterType == kImitaterPlant;
        // The range also refuses an imitater without a usable target, as type 48 with -1 or with
        // 48 again.
        if (taken < 0 || taken > 47 || !stateKnown) fail("PC 存档包含尚未支持的植物类型或模仿者状态");
        const bool asleep = flagAt(record, kPlantAsleep);
        // Relies on the website index of a plant being the same as its number in the save, for 0
        // to 47.
        builder.add(WebsiteCodec::typeForIndex(taken), intAt(record, kPlantRow), intAt(record, kPlantCol),
                    imitater, asleep);
    }
}

QString itemType(std::int32_t number) {
    switch (number) {
        case 1:
            return QStringLiteral("grave");
        case 2:
            return QStringLiteral("crater");
        case 3:
            return QStringLiteral("ladder");
        case 11:
            return QStringLiteral("rake");
        // An unsupported item refuses the whole save instead of being left out silently.
        default:
            throw FormatError(text("PC 存档包含尚未支持的场地物品（类型 ") + QString::number(number) +
                              text("）"));
    }
}

void takeItems(const std::vector<ByteView>& records, PieceBuilder& builder) {
    for (const ByteView& record : records) {
        // Skipped before the type is looked at, so a removed item of an unsupported type does not
        // block the import.
        if (flagAt(record, kItemGone)) continue;
        const QString type = itemType(intAt(record, kItemType));
        builder.add(type, intAt(record, kItemRow), intAt(record, kItemCol), false, false);
    }
}

}  // namespace

GameSaveImport GameSaveCodec::decode(QByteArrayView bytes) {
    if (bytes.size() < kMinBytes || bytes.size() > kMaxBytes) fail("PC 存档为空、过短或超过 32 MiB");
    const ByteView file(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                      static_cast<std::size_t>(bytes.size())));
    SaveReader reader(file);

    // The file is at least 24 bytes long, so the header's four words are there.
    const std::uint32_t headerSize = reader.uint();
    const std::uint32_t magic = reader.uint();
    const std::uint32_t version = reader.uint();
    // Read only to move the cursor on to the board block; the value is not checked.
    reader.uint();
    if (headerSize != kHeaderBytes || magic != kMagic || version != kVersion) {
        fail("不是支持的 PC 关卡存档；请选择 game*_13.dat，而非 user*.dat");
    }

    const ByteView board = reader.block(kBoardBytes);
    const std::int32_t scene = intAt(board, kScene);
    const std::int32_t sun = intAt(board, kSun);
    // The scene range checked here is what makes the later cast to `OriginalScene` valid.
    if (scene < 0 || scene > 5 || sun < 0 || sun > kSaveMaxSun)
        fail("存档场景或阳光数据无效，可能为其他游戏版本");
    // A sun the game allows but an archive cannot hold: refused, since an archive stored from it
    // could never be opened again.
    if (sun > kMaxSun) fail("存档阳光数值超过 99999999，无法导入");
    checkTerrain(board, scene);

    // These calls must keep the file's order. The records are views into `bytes`, not copies, so
    // they are usable only while that buffer lives.
    const auto zombies = reader.array(kZombieStride);
    const auto plants = reader.array(kPlantStride);
    const auto projectiles = reader.array(kProjectileStride);
    const auto drops = reader.array(kDropStride);
    const auto mowers = reader.array(kMowerStride);
    const auto items = reader.array(kItemStride);
    for (int i = 0; i < kUnknownStrideArrays; ++i) reader.array();
    // The magic word of the header must appear again as the last four bytes, which shows that the
    // end of the file is present.
    if (reader.remaining() < kMinTailBytes || *file.u32(file.size() - 4) != kMagic)
        fail("PC 存档尾部缺失或损坏");

    const QString mapId = sceneMapId(static_cast<OriginalScene>(scene));
    PieceBuilder builder(BoardMap::byId(mapId));
    // Plants go in before items, which fixes both the order of the pieces and their ids.
    takePlants(plants, builder);
    takeItems(items, builder);

    QStringList notes{
        text("实验性 PC 存档导入：仅提取六种标准场地的植物、睡眠、模仿者、墓碑、弹坑、梯子和钉耙。"),
        text("不恢复波数、血量、冷却、僵尸、子弹、掉落物、小推车或战斗动画；原文件保持不变。"),
    };
    if (!zombies.empty() || !projectiles.empty() || !drops.empty() || !mowers.empty()) {
        notes.append(text("此存档含 ") + QString::number(zombies.size()) + text(" 个僵尸、") +
                     QString::number(projectiles.size()) + text(" 个子弹、") + QString::number(drops.size()) +
                     text(" 个掉落物和 ") + QString::number(mowers.size()) + text(" 辆小推车，均未导入。"));
    }

    FormationArgs args;
    args.mapId = mapId;
    args.sunValue = sun;
    args.pieces = builder.take();
    // Read the result back through the archive's own reader: an import that the library could not
    // open again fails here instead of being stored.
    Formation formation = Formation::fromJson(Formation(std::move(args)).toJson());
    return GameSaveImport(std::move(formation), std::move(notes));
}

}  // namespace nuv
