/*
 * Computes new formations from a given one by rewriting a copy of its piece list. apply picks a
 * helper by action name; the helpers read plants, cobs and pumpkins from the unchanged formation
 * and edit the separate working list, so their own additions never become new targets. imitate
 * marks the pieces that imitateSelects accepts, and the smart ladder action later looks for that
 * same mark on pumpkins, so marking comes first when the two are combined.
 */
#include "app/editor_page/quick_layout/original_actions.h"

#include "domain/errors.h"
#include "domain/original_terrain.h"

#include <QRandomGenerator>
#include <algorithm>
#include <random>
#include <utility>

namespace nuv {
namespace {

using Cell = std::pair<int, int>;

bool isAquaticType(const QString& type) {
    return type == u"cattail" || type == u"tangle" || type == u"seashroom";
}

// A type without an ObjectSpec counts as no plant.
bool isPlantPiece(const Piece& piece) {
    const ObjectSpec* spec = ObjectSpec::find(piece.type());
    return spec && spec->isPlant();
}

Piece newPiece(const QString& type, int row, int col) {
    return Piece(PieceArgs{
        .id = newId(), .type = type, .row = row, .col = col, .layer = ObjectSpec::byId(type).layer});
}

Piece withFrame(const Piece& piece, int frameRow, int frameCol) {
    return piece.copy({.frameRow = frameRow, .frameCol = frameCol});
}

bool at(const Piece& piece, const Cell& cell) {
    return piece.row() == cell.first && piece.col() == cell.second;
}

// Puts a pot or lily under each qualifying plant. A base of that type already in the cell gets a
// new frame instead of a second base being added.
void addBases(QList<Piece>& pieces, const Formation& formation, const QString& base, std::mt19937& random) {
    const BoardMap& map = formation.map();
    const bool pot = base == u"pot";
    QList<Cell> targets;
    const auto addTarget = [&targets](Cell cell) {
        // Drops columns past 8 and repeated cells. A cob in column 8 therefore gives only its own
        // cell, and a plant sharing its cell with a pumpkin gives one target.
        if (cell.second < 9 && !targets.contains(cell)) targets.append(cell);
    };
    QList<Cell> aquatic;
    for (const Piece& piece : formation.objects()) {
        if (isAquaticType(piece.type())) aquatic.append({piece.row(), piece.col()});
        if (!isPlantPiece(piece) || (piece.layer() != 10 && piece.type() != u"pumpkin")) continue;
        addTarget({piece.row(), piece.col()});
        if (piece.type() == u"cob") addTarget({piece.row(), piece.col() + 1});
    }
    std::uniform_int_distribution<int> column(0, pot ? 1 : 2);
    for (const Cell& cell : targets) {
        // Lilies skip cells that hold an aquatic type, even when another plant there made the cell
        // a target.
        if (!pot && aquatic.contains(cell)) continue;
        // Equality skips the wrong rows for both bases: pots (true) skip water rows, lilies
        // (false) skip rows that are not water.
        if (map.isWaterRow(cell.first) == pot) continue;
        const int frameRow = pot ? 1 : 0;
        const auto existing = std::find_if(pieces.begin(), pieces.end(), [&](const Piece& piece) {
            return piece.type() == base && at(piece, cell);
        });
        if (existing != pieces.end())
            *existing = withFrame(*existing, frameRow, column(random));
        else
            pieces.append(withFrame(newPiece(base, cell.first, cell.second), frameRow, column(random)));
    }
}

// Leaves exactly one ladder on each land cell that has an imitater pumpkin and removes all other
// ladders. With (2,3) as the only target, two ladders there and one at (4,1) shrink to the first
// one at (2,3).
void smartLadders(QList<Piece>& pieces, const Formation& formation) {
    const BoardMap& map = formation.map();
    QList<Cell> targets;
    for (const Piece& piece : formation.objects()) {
        if (piece.type() == u"pumpkin" && piece.hasEffect(kEffectImitater) &&
            OriginalTerrain::at(map, piece.row(), piece.col()) == OriginalTerrain::kLand)
            targets.append({piece.row(), piece.col()});
    }
    QList<Cell> laddered;
    QList<Piece> kept;
    for (const Piece& piece : pieces) {
        if (piece.type() == u"ladder") {
            const Cell cell{piece.row(), piece.col()};
            if (!targets.contains(cell) || laddered.contains(cell)) continue;
            laddered.append(cell);
        }
        kept.append(piece);
    }
    for (const Cell& cell : targets) {
        // Besides cells that kept their ladder, this skips repeats in `targets`, which two marked
        // pumpkins in one cell would cause.
        if (laddered.contains(cell)) continue;
        laddered.append(cell);
        kept.append(newPiece(QStringLiteral("ladder"), cell.first, cell.second));
    }
    pieces = std::move(kept);
}

// Only adds ladders, leaving existing ones in place. Columns 1 to 5 count from zero and are the 2
// to 6 of the button's tooltip.
void ladders(QList<Piece>& pieces, const Formation& formation) {
    const BoardMap& map = formation.map();
    for (const Piece& pumpkin : formation.objects()) {
        if (pumpkin.type() != u"pumpkin" || pumpkin.col() < 1 || pumpkin.col() > 5 ||
            OriginalTerrain::at(map, pumpkin.row(), pumpkin.col()) != OriginalTerrain::kLand)
            continue;
        const Cell cell{pumpkin.row(), pumpkin.col()};
        // Searches the growing working list, so a second pumpkin in the same cell finds the ladder
        // just added.
        const bool has = std::any_of(pieces.begin(), pieces.end(), [&](const Piece& piece) {
            return piece.type() == u"ladder" && at(piece, cell);
        });
        if (!has) pieces.append(newPiece(QStringLiteral("ladder"), cell.first, cell.second));
    }
}

// Removes pots and lilies from the cell to the right of each cob in rows of `rowType`. For a cob
// in column 4, the base in column 5 goes and the one in column 4 stays.
void removeCobRightBases(QList<Piece>& pieces, const Formation& formation, int rowType) {
    const BoardMap& map = formation.map();
    QList<Cell> targets;
    for (const Piece& cob : formation.objects()) {
        if (cob.type() == u"cob" && cob.col() + 1 <= 8 && OriginalTerrain::rowType(map, cob.row()) == rowType)
            targets.append({cob.row(), cob.col() + 1});
    }
    pieces.removeIf([&](const Piece& piece) {
        return (piece.type() == u"pot" || piece.type() == u"lily") &&
               targets.contains(Cell{piece.row(), piece.col()});
    });
}

// The types that the kind 非紫卡植物 leaves out.
constexpr const char16_t* kUpgrades[] = {u"gatling", u"doubleSun",  u"gloom", u"cattail",
                                         u"winter",  u"goldmagnet", u"spike", u"cob"};

bool isUpgradePlant(const QString& type) {
    return std::any_of(std::begin(kUpgrades), std::end(kUpgrades),
                       [&](const char16_t* id) { return type == id; });
}

bool imitateSelects(const Piece& piece, const QString& kind) {
    if (kind == u"南瓜") return piece.type() == u"pumpkin";
    if (kind == u"荷叶") return piece.type() == u"lily";
    if (kind == u"花盆") return piece.type() == u"pot";
    if (kind == u"非紫卡植物") return isPlantPiece(piece) && !isUpgradePlant(piece.type());
    if (kind == u"全部植物") return isPlantPiece(piece);
    return false;
}

}  // namespace

QStringList OriginalActions::layoutNames() {
    return {QStringLiteral("花盆"),  QStringLiteral("荷叶"),   QStringLiteral("智能搭梯"),
            QStringLiteral("搭梯"),  QStringLiteral("碾花盆"), QStringLiteral("炸荷叶"),
            QStringLiteral("破南瓜")};
}

QStringList OriginalActions::imitateKinds() {
    return {QStringLiteral("南瓜"), QStringLiteral("荷叶"), QStringLiteral("花盆"),
            QStringLiteral("非紫卡植物"), QStringLiteral("全部植物")};
}

Formation OriginalActions::apply(const Formation& formation, const QString& action) {
    // Seeded anew on each call, so repeating a base action can give the same cells different
    // frames.
    std::mt19937 random(QRandomGenerator::system()->generate());
    // QList shares its data until written to, so editing this copy leaves the formation's own list
    // untouched.
    QList<Piece> pieces = formation.objects();
    if (action == u"花盆" || action == u"荷叶") {
        addBases(pieces, formation, action == u"花盆" ? QStringLiteral("pot") : QStringLiteral("lily"),
                 random);
    } else if (action == u"智能搭梯") {
        smartLadders(pieces, formation);
    } else if (action == u"搭梯") {
        ladders(pieces, formation);
    } else if (action == u"碾花盆" || action == u"炸荷叶") {
        removeCobRightBases(pieces, formation,
                            action == u"碾花盆" ? OriginalTerrain::kLand : OriginalTerrain::kWater);
    } else if (action == u"破南瓜") {
        // Sets only the frame row, on every pumpkin whatever its terrain or effects.
        for (Piece& piece : pieces)
            if (piece.type() == u"pumpkin") piece = piece.copy({.frameRow = 2});
    } else {
        throw ArgumentError(QStringLiteral("未知快捷操作"));
    }
    // Checked after the action, on the final count: 4,995 pieces plus 6 new bases make 5,001 and
    // throw. The caller then gets no partial result.
    if (pieces.size() > kMaxObjects) throw FormatError(QStringLiteral("对象超过5000个"));
    return formation.copy({.pieces = std::move(pieces)});
}

Formation OriginalActions::imitate(const Formation& formation, const QString& kind) {
    QList<Piece> pieces = formation.objects();
    for (Piece& piece : pieces) {
        if (!imitateSelects(piece, kind)) continue;
        QStringList effects = piece.effects();
        effects.append(QString::fromUtf16(kEffectImitater));
        piece = piece.copy({.effects = effects});
    }
    // Marking never changes the number of pieces, so the size limit of apply is not needed here.
    return formation.copy({.pieces = std::move(pieces)});
}

}  // namespace nuv
