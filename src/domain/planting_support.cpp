/*
 * Edits a piece list in place to match what planting does on the board. removeConflicts filters
 * the list through one displacement predicate, while addMissing first clears lily pads under an
 * aquatic plant, then walks the planted piece's cells and appends a lily pad or pot by terrain and
 * options. Nothing is kept between calls: list, map and identifier source come from the caller,
 * and neither operation calls the other.
 */
#include "domain/planting_support.h"

#include <algorithm>

#include "domain/original_terrain.h"

namespace nuv {

namespace {

bool isType(const Piece& piece, const char16_t* type) {
    return piece.type() == QStringView(type);
}

// Whether `existing` gives way when `planted` goes onto an overlapping cell of the same row.
// The order of the rules matters: several of them decide for good ("only when").
bool displaces(const Piece& planted, const Piece& existing) {
    const ObjectSpec& n = planted.spec();
    const ObjectSpec& e = existing.spec();
    if (existing.id() == planted.id()) return false;
    if (existing.row() != planted.row()) return false;
    // The column ranges are half-open, so touching is not overlapping: a two-wide cob at column 3
    // covers 3 and 4. A one-wide piece at 4 hits it (3 < 5 and 4 < 5), one at 5 misses it (5 < 5
    // is false).
    const bool overlap = existing.col() < planted.col() + n.width && planted.col() < existing.col() + e.width;
    if (!overlap) return false;
    // Tested before the category checks, so a non-plant such as a ladder clears a cob too,
    // whatever its layer.
    if (isType(existing, u"cob") && !PlantingSupport::isBase(planted)) return true;
    // Layers here are the pieces' own: a piece moved to another drawing layer no longer competes.
    if (!n.isPlant()) return e.category == n.category && existing.layer() == planted.layer();
    if (isType(planted, u"cob") && isType(existing, u"ladder")) return true;
    if (!e.isPlant()) return false;
    // Bases swap only with each other; the next rule keeps a base under a non-base plant put on
    // it, a cob included.
    if (PlantingSupport::isBase(planted)) return PlantingSupport::isBase(existing);
    if (PlantingSupport::isBase(existing)) return false;
    if (isType(planted, u"coffee")) return isType(existing, u"coffee");
    // Planted bases and coffee were settled above, so of the plants that reach this rule only a
    // cob removes coffee.
    if (isType(existing, u"coffee")) return isType(planted, u"cob");
    if (isType(planted, u"pumpkin")) return isType(existing, u"pumpkin") || isType(existing, u"cob");
    if (isType(planted, u"cob")) return true;
    // Ordinary plants replace one another but go inside an existing pumpkin.
    return !isType(existing, u"pumpkin");
}

bool holdsAt(const QList<Piece>& pieces, int row, int column, const std::function<bool(const Piece&)>& test) {
    return std::any_of(pieces.begin(), pieces.end(), [&](const Piece& piece) {
        return piece.row() == row && piece.col() <= column && column < piece.col() + piece.width() &&
               test(piece);
    });
}

}  // namespace

bool PlantingSupport::isBase(const Piece& piece) {
    return isType(piece, u"lily") || isType(piece, u"pot");
}

bool PlantingSupport::isAquatic(const QString& type) {
    return type == u"cattail" || type == u"tangle" || type == u"seashroom";
}

// `planted` is read while elements are erased and moved, so it must be a separate object and not a
// reference into `pieces`. The same holds for the functions below that change the list.
void PlantingSupport::removeConflicts(QList<Piece>& pieces, const Piece& planted) {
    pieces.removeIf([&](const Piece& existing) { return displaces(planted, existing); });
}

void PlantingSupport::removeIncompatibleBases(QList<Piece>& pieces, const Piece& planted,
                                              const BoardMap& map) {
    if (!isAquatic(planted.type())) return;
    const int first = planted.col();
    const int last = planted.col() + planted.width() - 1;
    pieces.removeIf([&](const Piece& piece) {
        return isType(piece, u"lily") && piece.row() == planted.row() && piece.col() >= first &&
               piece.col() <= last &&
               OriginalTerrain::at(map, piece.row(), piece.col()) == OriginalTerrain::kWater;
    });
}

void PlantingSupport::addMissing(QList<Piece>& pieces, const Piece& planted, const BoardMap& map,
                                 bool autoLily, const QString& autoPotMode, const IdSource& ids) {
    const ObjectSpec& spec = planted.spec();
    if (!spec.isPlant() || spec.layer == 0 || isType(planted, u"coffee")) return;
    removeIncompatibleBases(pieces, planted, map);
    const bool wantPots = autoPotMode == u"land" || (autoPotMode == u"roof" && map.isRoof) ||
                          (autoPotMode == u"ground" && !map.isRoof);
    const bool imitater = planted.hasEffect(kEffectImitater);
    for (int column = planted.col(); column < planted.col() + spec.width && column < 9; ++column) {
        const int terrain = OriginalTerrain::at(map, planted.row(), column);
        // An aquatic plant already in the cell counts as well: a pumpkin planted around a cattail
        // on water gets no lily pad.
        const bool aquatic =
            isAquatic(planted.type()) ||
            holdsAt(pieces, planted.row(), column, [](const Piece& p) { return isAquatic(p.type()); });
        QString base;
        if (terrain == OriginalTerrain::kWater && autoLily && !aquatic) {
            base = QStringLiteral("lily");
        } else if (terrain == OriginalTerrain::kLand && wantPots) {
            base = QStringLiteral("pot");
        } else {
            continue;
        }
        // A base of either kind satisfies the cell, so a pot on water keeps a lily pad from being
        // added, and repeating the call adds no second base.
        const bool hasBase = std::any_of(pieces.begin(), pieces.end(), [&](const Piece& p) {
            return isBase(p) && p.row() == planted.row() && p.col() == column;
        });
        if (hasBase) continue;
        const bool pot = base == u"pot";
        pieces.append(
            Piece({.id = newId(ids),
                   .type = base,
                   .row = planted.row(),
                   .col = column,
                   .layer = ObjectSpec::byId(base).layer,
                   .frameRow = pot ? 1 : 0,
                   .effects = imitater ? QStringList{QString::fromUtf16(kEffectImitater)} : QStringList{}}));
    }
}

void PlantingSupport::addMissing(QList<Piece>& pieces, const Piece& planted, const BoardMap& map,
                                 bool autoLily, const QString& autoPotMode) {
    addMissing(pieces, planted, map, autoLily, autoPotMode, IdSource::system());
}

}  // namespace nuv
