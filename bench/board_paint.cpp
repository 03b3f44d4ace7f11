// Board repaint against a bare QPainter drawing of the same pre-scaled images onto an image of the
// same size (800 x 600), side by side in one run. The bare drawing gets, for every entry of the
// painter's draw list, the images the painter ends up drawing, prepared before timing: the decoded
// frames of a plain piece part by part, and one finished picture (tint, shadow copies, greys) of a
// piece with effects, drawn at the piece's opacity. Both draw the map's layers first.
//
// Hover: the pointer moves from one piece to the next on a 60-piece board with effects; the path
// repaints the region that changed (what the board widget asks for), clipped as a widget's paint
// event is, against the bare drawing of the whole board.
#include <benchmark/benchmark.h>

#include <qcoro/qcorotask.h>
#include <QHash>
#include <QImage>
#include <QPainter>

#include "domain/formation.h"
#include "editor/board_damage.h"
#include "editor/board_painter.h"
#include "editor/original_assets.h"
#include "editor/sprite_names.h"
#include "side_by_side.h"

namespace {

using namespace nuv;
using nuv::bench::sideBySide;

constexpr QSize kTarget(800, 600);
const QString kShadow = QStringLiteral("阴影");

enum class Mix { Plain, Shadow10, Shadow20Tint20, EveryEffect };

const char* const kTypes[] = {"pea",    "sunflower", "repeater", "wallnut",  "snow",   "chomper",  "puff",
                              "zombie", "cone",      "bucket",   "football", "imp",    "pumpkin",  "gloom",
                              "torch",  "melon",     "cabbage",  "garlic",   "squash", "starfruit"};

QStringList effectsFor(Mix mix, int i) {
    switch (mix) {
        case Mix::Plain:
            return {};
        case Mix::Shadow10:
            return i % 6 == 0 ? QStringList{kShadow} : QStringList{};
        case Mix::Shadow20Tint20:
            if (i % 3 == 0) return {kShadow};
            if (i % 3 == 1)
                return i % 2 ? QStringList{QStringLiteral("冰冻")} : QStringList{QStringLiteral("魅惑")};
            return {};
        case Mix::EveryEffect: {
            const QStringList all[] = {{QStringLiteral("模仿者")},
                                       {kShadow},
                                       {QStringLiteral("灰烬")},
                                       {QStringLiteral("魅惑")},
                                       {QStringLiteral("冰冻")},
                                       {QStringLiteral("高亮")},
                                       {QStringLiteral("半透明")},
                                       {QStringLiteral("冰冻"), QStringLiteral("魅惑")},
                                       {}};
            return all[i % 9];
        }
    }
    return {};
}

Formation makeFormation(int count, Mix mix) {
    QList<Piece> pieces;
    pieces.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString type = QString::fromLatin1(kTypes[i % std::size(kTypes)]);
        pieces.append(Piece(PieceArgs{.id = QString::number(i),
                                      .type = type,
                                      .row = i % 5,
                                      .col = (i / 5) % 9,
                                      .layer = ObjectSpec::byId(type).layer,
                                      .effects = effectsFor(mix, i)}));
    }
    return Formation(
        FormationArgs{.mapId = QStringLiteral("day"), .pieces = pieces, .display = DisplaySwitches()});
}

// One drawing of the bare baseline, in a piece's local (anchored, scaled) coordinates.
struct Draw {
    QImage image;
    QRectF dest;
};
struct Entry {
    QTransform transform;
    double opacity = 1;
    QList<Draw> draws;
};
struct Bare {
    QList<std::pair<QImage, QRectF>> layers;
    QList<Entry> entries;
};

// The extent of a sprite's parts in its local coordinates (after the 37.5 drop), with room for the
// shadow-style copies.
QRectF spriteExtent(const SpriteEntry& entry) {
    QRectF extent;
    for (const SpritePart& part : entry.images) {
        QSizeF size(part.w, part.h);
        if (part.isShadow()) size = QSizeF(part.w == 100 ? 86 : part.w, part.h == 100 ? 36 : part.h);
        extent |= QRectF(QPointF(part.x - entry.px, part.y - entry.py + 37.5), size);
    }
    return extent.adjusted(-12, -12, 12, 12);
}

Bare prepareBare(OriginalAssets& assets, const Formation& formation) {
    Bare bare;
    const BoardGeometry geometry(formation, &assets);
    for (const MapLayer& layer : *assets.mapLayers(geometry.map().name)) {
        const QImage image = *assets.image(layer.path);
        bare.layers.append({image, QRectF(QPointF(layer.x, layer.y),
                                          assets.sourceSize(layer.path).value_or(QSizeF(image.size())))});
    }
    const BoardPainter painter(assets, formation, {});
    QHash<QString, QImage> pictures;  // one finished picture per appearance, as a cache would keep
    for (const Piece& piece : painter.drawList(geometry)) {
        const SpriteEntry* entry = assets.sprite(spriteNameOf(piece.type()));
        if (entry == nullptr) continue;
        Entry e;
        const QPointF anchor = geometry.pieceCenter(piece);
        e.transform.translate(anchor.x(), anchor.y());
        e.transform.scale(piece.flipped() ? -piece.scale() : piece.scale(),
                          piece.flippedVertical() ? -piece.scale() : piece.scale());
        e.opacity = piece.opacity();
        if (piece.effects().isEmpty() && piece.opacity() >= 1) {
            for (const SpritePart& part : entry->images) {
                const std::optional<QImage> image =
                    assets.spriteImage(part, piece.frameRow(), piece.frameCol(), 1);
                if (!image) continue;
                QSizeF size(part.w, part.h);
                if (part.isShadow()) size = QSizeF(part.w == 100 ? 86 : part.w, part.h == 100 ? 36 : part.h);
                e.draws.append(
                    {*image, QRectF(QPointF(part.x - entry->px, part.y - entry->py + 37.5), size)});
            }
        } else {
            // The finished picture at the frames' resolution (2 pixels per board unit).
            const QRectF extent = spriteExtent(*entry);
            const QString key =
                QStringLiteral("%1:%2:%3:").arg(piece.type()).arg(piece.frameRow()).arg(piece.frameCol()) +
                piece.effects().join(u',');
            QImage& picture = pictures[key];
            if (picture.isNull()) {
                picture = QImage((extent.size() * 2).toSize(), QImage::Format_ARGB32_Premultiplied);
                picture.fill(Qt::transparent);
                QPainter p(&picture);
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                p.scale(2, 2);
                p.translate(-extent.topLeft());
                painter.sprite(p, piece.copy({.opacity = 1.0}));
            }
            e.draws.append({picture, extent});
        }
        bare.entries.append(e);
    }
    return bare;
}

void drawBare(QImage& target, const Bare& bare) {
    QPainter p(&target);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const auto& [image, rect] : bare.layers) p.drawImage(rect, image);
    for (const Entry& e : bare.entries) {
        p.setTransform(e.transform);
        p.setOpacity(e.opacity);
        for (const Draw& d : e.draws) p.drawImage(d.dest, d.image);
    }
}

void drawPath(QImage& target, OriginalAssets& assets, const Formation& formation,
              BoardPainterOptions options = {}, const QRegion& clip = {}) {
    QPainter p(&target);
    if (!clip.isEmpty()) p.setClipRegion(clip);
    BoardPainter(assets, formation, std::move(options)).paint(p, QSizeF(kTarget));
}

struct Warm {
    std::unique_ptr<OriginalAssets> assets =
        std::make_unique<OriginalAssets>(AssetBundle(AssetBundle::buildRoot()));
    Formation formation;
    Warm(int count, Mix mix) : formation(makeFormation(count, mix)) {
        QCoro::waitFor(assets->ensureBoardImages(formation.map().name, {}));
        QCoro::waitFor(assets->ensurePieceImages(formation.objects()));
        QCoro::waitFor(
            assets->ensureSpriteTypes({QStringLiteral("Pumpkin_back"), QStringLiteral("GloomPuff")}));
        QImage target(kTarget, QImage::Format_ARGB32_Premultiplied);
        for (int i = 0; i < 2; ++i) drawPath(target, *assets, formation);  // greys and derived pictures
        QCoro::waitFor(assets->ensurePieceImages(formation.objects()));
        drawPath(target, *assets, formation);
    }
};

void Repaint(benchmark::State& state, int count, Mix mix) {
    Warm warm(count, mix);
    const Bare bare = prepareBare(*warm.assets, warm.formation);
    QImage target(kTarget, QImage::Format_ARGB32_Premultiplied);
    sideBySide(
        state, [&] { drawPath(target, *warm.assets, warm.formation); }, [&] { drawBare(target, bare); });
    state.counters["pieces"] = count;
}

void Hover(benchmark::State& state) {
    Warm warm(60, Mix::EveryEffect);
    const Bare bare = prepareBare(*warm.assets, warm.formation);
    QImage target(kTarget, QImage::Format_ARGB32_Premultiplied);
    const QList<Piece>& pieces = warm.formation.objects();
    int step = 0;
    double area = 0;
    int frames = 0;
    sideBySide(
        state,
        [&] {
            const QString from = pieces[step % pieces.size()].id();
            const QString to = pieces[(step + 1) % pieces.size()].id();
            ++step;
            BoardDamageState before{.hoverPieceId = from};
            BoardDamageState after{.hoverPieceId = to};
            const QRect region = boardDamage(*warm.assets, warm.formation, before, after).toAlignedRect();
            area += region.width() * region.height();
            ++frames;
            drawPath(target, *warm.assets, warm.formation, {.stateHoverId = to}, QRegion(region));
        },
        [&] { drawBare(target, bare); });
    state.counters["damagedShare"] = frames ? area / frames / (kTarget.width() * kTarget.height()) : 0;
}

BENCHMARK_CAPTURE(Repaint, plain60, 60, Mix::Plain)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Repaint, shadow10of60, 60, Mix::Shadow10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Repaint, shadow20tint20of60, 60, Mix::Shadow20Tint20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Repaint, everyEffect60, 60, Mix::EveryEffect)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Repaint, plain5000, 5000, Mix::Plain)->Iterations(9)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Repaint, everyEffect5000, 5000, Mix::EveryEffect)->Iterations(9)->Unit(benchmark::kMillisecond);
BENCHMARK(Hover)->Unit(benchmark::kMillisecond);

}  // namespace
