/*
 * Reduces a formation to the pieces and looks a toolkit code can hold and words a notice about
 * what was lost. prepare() drops or resets pieces and counts both cases, notice() turns the counts
 * into text, and completion() adds that text to the copy message.
 */
#include "domain/placement_layout.h"

#include "domain/website_codec.h"

namespace nuv {

namespace {

// Type numbers above this are decoration and zombies, which a toolkit code never holds.
constexpr int kLastToolkitTypeNumber = 50;

// The imitater effect alone doesn't call for a reset, because reset() keeps it.
bool needsReset(const Piece& piece) {
    if (piece.scale() != 1.0 || piece.opacity() != 1.0 || piece.flipped() || piece.flippedVertical())
        return true;
    if (piece.layer() != piece.spec().layer) return true;
    if (piece.websitePixelX() || piece.websitePixelY()) return true;
    for (const QString& effect : piece.effects()) {
        if (effect != QStringView(kEffectImitater)) return true;
    }
    return false;
}

// Starts from the piece's own arguments, so whatever isn't overwritten below carries over.
Piece reset(const Piece& piece) {
    PieceArgs args = pieceArgsOf(piece);
    args.websiteEffects = QStringLiteral("0");
    args.websiteFields.reset();
    args.layer = piece.spec().layer;
    args.scale = 1.0;
    args.opacity = 1.0;
    args.flipped = false;
    args.flippedVertical = false;
    args.effects.clear();
    // Must follow the clear() above, which removes this effect too.
    if (piece.hasEffect(kEffectImitater)) args.effects.append(QString::fromUtf16(kEffectImitater));
    return Piece(std::move(args));
}

}  // namespace

PlacementLayout PlacementLayout::prepare(const Formation& formation) {
    QList<Piece> pieces;
    pieces.reserve(formation.objects().size());
    int ignored = 0;
    int stripped = 0;
    for (const Piece& piece : formation.objects()) {
        const int number = WebsiteCodec::indexForType(piece.type());
        // Tested first, so a dropped piece is never also counted as stripped.
        if (number > kLastToolkitTypeNumber) {
            ++ignored;
        } else if (number >= 0 && needsReset(piece)) {
            pieces.append(reset(piece));
            ++stripped;
        } else {
            // Also the types without a number: the toolkit's export issues name them.
            pieces.append(piece);
        }
    }
    // With nothing to change, the formation is passed on as it is.
    if (ignored == 0 && stripped == 0) return PlacementLayout(formation, 0, 0);
    FormationChanges changes;
    changes.pieces = std::move(pieces);
    return PlacementLayout(formation.copy(changes), ignored, stripped);
}

QString PlacementLayout::notice() const {
    QStringList parts;
    if (ignoredObjects_ > 0) {
        parts.append(QStringLiteral("已忽略 ") + QString::number(ignoredObjects_) +
                     QStringLiteral(" 个僵尸或装饰对象"));
    }
    if (strippedEffects_ > 0) {
        parts.append(QStringLiteral("已忽略 ") + QString::number(strippedEffects_) +
                     QStringLiteral(" 个对象的图像特效或外观变换"));
    }
    // The separator appears only when both counts are above zero; with neither, the result is
    // empty, which completion() relies on.
    return parts.join(QStringLiteral("；"));
}

QString PlacementLayout::completion(const Formation& formation) {
    const QString notice = prepare(formation).notice();
    const QString copied = QStringLiteral("已复制 Toolkit 阵型码");
    if (notice.isEmpty()) return copied;
    return copied + QStringLiteral("（") + notice + QStringLiteral("）");
}

}  // namespace nuv
