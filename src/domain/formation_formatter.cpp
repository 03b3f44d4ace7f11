/*
 * Rebuilds a formation piece by piece for a target format. The map is settled first, because its
 * row count and scene decide which pieces stay and whether mushrooms may sleep. A piece that
 * passes the filter is converted to the appearance the format holds, then evicts the kept pieces
 * it conflicts with before it is appended. Conflicts rest on column overlap within a row and on
 * slot names, which are coarser for the toolkit than for the website format. No state is kept
 * between calls.
 */
#include "domain/formation_formatter.h"

#include "domain/code_support.h"
#include "domain/placement_layout.h"
#include "domain/toolkit_codec.h"
#include "domain/website_codec.h"

namespace nuv {

namespace {

using code_support::isDayScene;
using code_support::isNumberedDecoration;
using code_support::isNumberedPlant;
using code_support::isWaterRow;

// A type without a spec counts as one column wide, so bounds and overlap tests still give an
// answer for it.
int widthOf(const Piece& piece) {
    const ObjectSpec* spec = ObjectSpec::find(piece.type());
    return spec ? spec->width : 1;
}

bool keeps(const Piece& piece, bool toolkit, int rows, std::optional<OriginalScene> scene) {
    const QString& type = piece.type();
    const bool rake = type == u"rake";
    if (toolkit) {
        if (!isNumberedPlant(type) && type != u"grave" && type != u"ladder" && !rake) return false;
    } else if (WebsiteCodec::indexForType(type) < 0) {
        return false;
    }
    // 64-bit so that no column near the int limit can wrap past the board's edge.
    if (piece.row() < 0 || piece.row() >= rows || piece.col() < 0 ||
        static_cast<std::int64_t>(piece.col()) + widthOf(piece) > 9) {
        // `col + width` may equal 9 but not pass it: a piece two columns wide fits at column 7 and
        // is dropped at column 8.
        return false;
    }
    // The toolkit holds a rake in one fixed column only. The water test needs a known scene and is
    // skipped when `scene` is empty.
    if (toolkit && rake && (piece.col() != kToolkitRakeColumn || (scene && isWaterRow(*scene, piece.row()))))
        return false;
    return true;
}

Piece convert(const Piece& piece, bool toolkit, std::optional<OriginalScene> scene) {
    PieceArgs args;
    args.id = piece.id();
    args.type = piece.type();
    args.row = piece.row();
    args.col = piece.col();
    args.layer = ObjectSpec::byId(piece.type()).layer;
    for (const QString& effect : piece.effects()) {
        // The toolkit keeps just the imitater effect, and that on numbered plants alone; the
        // website format keeps each recognised effect name.
        if (toolkit ? (effect == QStringView(kEffectImitater) && isNumberedPlant(piece.type()))
                    : Piece::isEffectName(effect)) {
            args.effects.append(effect);
        }
    }
    // Encoded from the filtered list, so it has to follow the loop above.
    args.websiteEffects = Piece::encodeWebsiteEffects(args.effects);
    // Opacity has two values here: exactly 0.5 survives for the website, while 0.7, say, becomes
    // 1.0.
    args.opacity = !toolkit && piece.opacity() == 0.5 ? 0.5 : 1.0;
    args.flipped = !toolkit && piece.flipped();
    if (toolkit) {
        args.frameCol = 0;
        if (Piece::isSleepingMushroom(piece.type())) {
            // Frame row 0 is the sleeping pose. It survives only in a day scene; elsewhere the
            // mushroom is woken by moving it to frame row 1.
            const bool asleep = piece.frameRow() == 0 && scene && isDayScene(*scene);
            args.asleep = asleep;
            args.frameRow = asleep ? 0 : 1;
        } else {
            args.asleep = false;
            args.frameRow = 0;
        }
    } else {
        args.frameCol = piece.frameCol();
        args.frameRow = piece.frameRow();
        // A mushroom's sleep lives in its frame row. Any other object cannot sleep in a web
        // designer code, whose export would refuse the flag, so it is cleared.
        args.asleep = false;
    }
    return Piece(std::move(args));
}

}  // namespace

QString FormationFormatter::originalMap(const QString& mapId) {
    if (sceneOfMap(mapId)) return mapId;
    if (mapId == u"fogShimmer") return QStringLiteral("fog");
    if (mapId == u"moonRoof6") return QStringLiteral("moonRoof");
    if (mapId == u"roof6") return QStringLiteral("roof");
    if (mapId.startsWith(u"night") || mapId == u"barrenNight" || mapId.startsWith(u"mushroomGarden")) {
        return QStringLiteral("night");
    }
    if (mapId == u"aquarium" || mapId == u"allWater" || mapId == u"flood" || mapId == u"reversal") {
        return QStringLiteral("pool");
    }
    return QStringLiteral("day");
}

QString FormationFormatter::slot(const Piece& piece, bool toolkit) {
    const QString& type = piece.type();
    if (type == u"lily" || type == u"pot") return QStringLiteral("base");
    // In the toolkit a grave therefore displaces a lily or pot in its cell; in the website format
    // they can share it.
    if (type == u"grave") return toolkit ? QStringLiteral("base") : QStringLiteral("grave");
    if (type == u"pumpkin" || type == u"coffee" || type == u"ladder" || type == u"rake") return type;
    const ObjectSpec* spec = ObjectSpec::find(type);
    if (spec && spec->isZombie()) return toolkit ? QStringLiteral("main") : QStringLiteral("zombie");
    if (isNumberedDecoration(type)) return toolkit ? QStringLiteral("main") : type;
    return QStringLiteral("main");
}

bool FormationFormatter::conflicts(const Piece& existing, const Piece& added, bool toolkit) {
    // Tested before the rows are compared, since the toolkit board holds one rake in total, not
    // one per row.
    if (toolkit && existing.type() == u"rake" && added.type() == u"rake") return true;
    if (existing.row() != added.row()) return false;
    const std::int64_t e = existing.col();
    const std::int64_t n = added.col();
    // Half-open ranges: a piece two wide at column 3 covers 3 and 4, so it meets a piece at 4 but
    // not one at 5.
    if (!(e < n + widthOf(added) && n < e + widthOf(existing))) return false;
    const QString existingSlot = slot(existing, toolkit);
    const QString addedSlot = slot(added, toolkit);
    if (existingSlot == addedSlot) return true;
    return (existing.type() == u"cob" && addedSlot == u"pumpkin") ||
           (added.type() == u"cob" && existingSlot == u"pumpkin");
}

Formation FormationFormatter::format(const Formation& formation, FormationFormat format) {
    if (format != FormationFormat::Toolkit && format != FormationFormat::Website) return formation;
    const bool toolkit = format == FormationFormat::Toolkit;
    const QString& source = formation.mapId();
    const QString target = !toolkit && WebsiteCodec::mapNumber(source) >= 0 ? source : originalMap(source);
    const int rows = BoardMap::byId(target).rows;
    const std::optional<OriginalScene> scene = sceneOfMap(target);

    QList<Piece> pieces;
    for (const Piece& piece : formation.objects()) {
        if (!keeps(piece, toolkit, rows, scene)) continue;
        const Piece converted = convert(piece, toolkit, scene);
        // Compares converted pieces, and may remove several: one piece two columns wide can
        // displace two single-width ones.
        pieces.removeIf([&](const Piece& existing) { return conflicts(existing, converted, toolkit); });
        pieces.append(converted);
    }
    FormationArgs args;
    args.mapId = target;
    args.pieces = std::move(pieces);
    return Formation(std::move(args));
}

}  // namespace nuv
