// Board repaint against the least work for the same pixels, side by side in one run.
//
// The bare baseline takes every image the board shows (map layers, and each part's frame for every
// entry of the draw list), scales it once, before timing, to the device pixels it covers (mirrored
// for flipped pieces), and draws it 1:1 at the same place. For a board with effects the baseline is
// the plain images of the same pieces drawn that way: what effects cost beyond that is the
// painter's own.
//
// Hover, Preview and Drag: the pointer moves over a 5,000-piece board (from one piece to the next,
// dragging the planting preview from cell to cell, or dragging a piece, each move an edit); each
// frame computes the areas that changed and repaints each clipped, as the board widget does. They
// report the median and the longest frame and the share of the board that is redrawn.
#include <benchmark/benchmark.h>

#include <qcoro/qcorotask.h>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRegion>

#include "domain/formation.h"
#include "editor/board_damage.h"
#include "editor/board_painter.h"
#include "editor/original_assets.h"
#include "editor/sprite_names.h"
#include "editor/sprite_presentation.h"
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

// One bare drawing: an image already at its device pixels, drawn at a device pixel position.
struct Draw {
    QImage image;
    QPoint at;
};
struct Bare {
    QList<Draw> draws;
};

QSizeF shownSize(const SpritePart& part) {
    if (!part.isShadow()) return QSizeF(part.w, part.h);
    return QSizeF(part.w == 100 ? 86 : part.w, part.h == 100 ? 36 : part.h);
}

// `image` scaled once to the pixels of `device` (a rectangle in device pixels, negative sizes
// mirror it), shared between draws of the same image at the same size.
Draw scaledOnce(QHash<QString, QImage>& shared, const QString& key, const QImage& image, QRectF device,
                bool mirrorX, bool mirrorY) {
    const QRect at = device.normalized().toRect();
    const QSize size(std::max(1, at.width()), std::max(1, at.height()));
    const QString sharedKey = QStringLiteral("%1|%2x%3|%4%5")
                                  .arg(key)
                                  .arg(size.width())
                                  .arg(size.height())
                                  .arg(mirrorX)
                                  .arg(mirrorY);
    QImage& scaled = shared[sharedKey];
    if (scaled.isNull()) {
        scaled = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .mirrored(mirrorX, mirrorY)
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return Draw{scaled, at.topLeft()};
}

// What the bare drawing needs for `formation` at `target` pixels: its effects and opacities are
// dropped (the plain images of the same pieces).
Bare prepareBare(OriginalAssets& assets, const Formation& withEffects, QSize target) {
    QList<Piece> plainPieces;
    for (const Piece& piece : withEffects.objects())
        plainPieces.append(piece.copy({.effects = QStringList(), .opacity = 1.0}));
    const Formation formation = withEffects.copy({.pieces = plainPieces});
    Bare bare;
    QHash<QString, QImage> shared;
    const QTransform board = QTransform::fromScale(target.width() / 800.0, target.height() / 600.0);
    const BoardGeometry geometry(formation, &assets);
    for (const MapLayer& layer : *assets.mapLayers(geometry.map().name)) {
        const QImage image = *assets.image(layer.path);
        const QRectF rect(QPointF(layer.x, layer.y),
                          assets.sourceSize(layer.path).value_or(QSizeF(image.size())));
        bare.draws.append(scaledOnce(shared, layer.path, image, board.mapRect(rect), false, false));
    }
    const BoardPainter painter(assets, formation, {});
    for (const Piece& piece : painter.drawList(geometry)) {
        const SpriteEntry* entry = assets.sprite(spriteNameOf(piece.type()));
        if (entry == nullptr) continue;
        const QPointF anchor = geometry.pieceCenter(piece);
        const double sx = piece.flipped() ? -piece.scale() : piece.scale();
        const double sy = piece.flippedVertical() ? -piece.scale() : piece.scale();
        QTransform local = QTransform::fromTranslate(anchor.x(), anchor.y());
        local.scale(sx, sy);
        local.translate(0, BoardGeometry::kSpriteOriginDrop);
        const QTransform device = local * board;
        for (const SpritePart& part : entry->images) {
            const QString path = assets.spriteFramePath(part, piece.frameRow(), piece.frameCol());
            const std::optional<QImage> image = assets.image(path);
            if (!image) continue;
            const QRectF rect(QPointF(part.x - entry->px, part.y - entry->py), shownSize(part));
            bare.draws.append(scaledOnce(shared, path, *image, device.mapRect(rect), sx < 0, sy < 0));
        }
    }
    return bare;
}

void drawBare(QImage& target, const Bare& bare) {
    QPainter p(&target);
    for (const Draw& d : bare.draws) p.drawImage(d.at, d.image);
}

void drawPath(QImage& target, OriginalAssets& assets, const Formation& formation,
              BoardPainterOptions options = {}, const QRegion& clip = {}) {
    QPainter p(&target);
    if (!clip.isEmpty()) p.setClipRegion(clip);
    BoardPainter(assets, formation, std::move(options)).paint(p, QSizeF(target.size()));
}

struct Warm {
    BoardDrawIndex index;  // kept between paints, as the board widget keeps it
    std::unique_ptr<OriginalAssets> assets =
        std::make_unique<OriginalAssets>(AssetBundle(AssetBundle::buildRoot()));
    Formation formation;
    Warm(int count, Mix mix, QSize target = kTarget) : formation(makeFormation(count, mix)) {
        QCoro::waitFor(assets->ensureBoardImages(formation.map().name, {}));
        QCoro::waitFor(assets->ensurePieceImages(formation.objects()));
        QCoro::waitFor(
            assets->ensureSpriteTypes({QStringLiteral("Pumpkin_back"), QStringLiteral("GloomPuff")}));
        QImage image(target, QImage::Format_ARGB32_Premultiplied);
        for (int i = 0; i < 2; ++i) drawPath(image, *assets, formation);  // greys and derived pictures
        QCoro::waitFor(assets->ensurePieceImages(formation.objects()));
        drawPath(image, *assets, formation);
    }
};

void Repaint(benchmark::State& state, int count, Mix mix, QSize target) {
    Warm warm(count, mix, target);
    const Bare bare = prepareBare(*warm.assets, warm.formation, target);
    QImage image(target, QImage::Format_ARGB32_Premultiplied);
    // Every effect includes the hover dimming of one piece.
    BoardPainterOptions options;
    if (mix == Mix::EveryEffect) options.stateHoverId = warm.formation.objects().first().id();
    options.drawIndex = &warm.index;
    sideBySide(
        state, [&] { drawPath(image, *warm.assets, warm.formation, options); },
        [&] { drawBare(image, bare); });
    state.counters["pieces"] = count;
}

// Frame times and the share of the board each frame redraws.
struct FrameTimes {
    std::vector<double> times;
    double area = 0;
    void add(const QElapsedTimer& clock, const QRegion& region) {
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
        for (const QRect& rect : region) area += double(rect.width()) * rect.height();
    }
    void report(benchmark::State& state) const {
        state.counters["frame_median_ms"] = nuv::bench::median(times);
        state.counters["frame_max_ms"] = times.empty() ? 0 : *std::max_element(times.begin(), times.end());
        state.counters["redrawnShare"] =
            times.empty() ? 0 : area / double(times.size()) / (kTarget.width() * kTarget.height());
    }
};

// Frame times of a pointer that moves `frames` times; `step` gives the before and after state of one
// move and the painter options of the frame after it.
template <typename Step>
void PointerFrames(benchmark::State& state, Warm& warm, Step step) {
    QImage image(kTarget, QImage::Format_ARGB32_Premultiplied);
    drawPath(image, *warm.assets, warm.formation, {.drawIndex = &warm.index});
    FrameTimes frames;
    int move = 0;
    for (auto _ : state) {
        auto [before, after, options] = step(move++);
        options.drawIndex = &warm.index;
        QElapsedTimer clock;
        clock.start();
        QRegion region;
        for (const QRectF& changed : boardDamageAreas(*warm.assets, warm.formation, before, after))
            region += changed.toAlignedRect();
        for (const QRect& rect : region)
            drawPath(image, *warm.assets, warm.formation, options, QRegion(rect));
        frames.add(clock, region);
    }
    frames.report(state);
}

void Hover(benchmark::State& state) {
    Warm warm(5000, Mix::EveryEffect);
    const QList<Piece>& pieces = warm.formation.objects();
    PointerFrames(state, warm, [&](int move) {
        const QString from = pieces[(move * 37) % pieces.size()].id();
        const QString to = pieces[(move * 37 + 37) % pieces.size()].id();
        return std::tuple{BoardDamageState{.hoverPieceId = from}, BoardDamageState{.hoverPieceId = to},
                          BoardPainterOptions{.stateHoverId = to}};
    });
}

void Preview(benchmark::State& state) {
    Warm warm(5000, Mix::EveryEffect);
    QCoro::waitFor(warm.assets->ensurePieceImages(
        QList<Piece>{Piece(PieceArgs{.id = "p", .type = "wallnut", .layer = 10})}));
    const BoardGeometry geometry(warm.formation, warm.assets.get());
    auto at = [&](int move) {
        const int row = (move / 9) % 5, col = move % 9;
        const Piece preview(
            PieceArgs{.id = "preview", .type = "wallnut", .row = row, .col = col, .layer = 10});
        return std::pair{preview, geometry.cellCenter(row, col) + QPointF(7, 11)};
    };
    PointerFrames(state, warm, [&](int move) {
        const auto [fromPiece, fromPoint] = at(move);
        const auto [toPiece, toPoint] = at(move + 1);
        return std::tuple{BoardDamageState{.plantingPreview = fromPiece, .plantingPosition = fromPoint},
                          BoardDamageState{.plantingPreview = toPiece, .plantingPosition = toPoint},
                          BoardPainterOptions{.plantingPosition = toPoint, .plantingPreview = toPiece}};
    });
}

// A piece dragged across a 5,000-piece board: every move is a new formation with the sprite
// presentation, as the board widget shows it; each frame finds the areas the edit changed (the
// piece's old and new place) and repaints each clipped, as the board widget does.
void Drag(benchmark::State& state) {
    Warm warm(5000, Mix::EveryEffect);
    SpritePresentation presentation(*warm.assets);
    QImage image(kTarget, QImage::Format_ARGB32_Premultiplied);
    QList<Piece> pieces = warm.formation.objects();
    Formation shown = warm.formation;
    drawPath(image, *warm.assets, shown, {.spritePresentation = &presentation, .drawIndex = &warm.index});
    FrameTimes frames;
    int move = 0;
    for (auto _ : state) {
        const Piece& dragged = pieces[0];
        pieces[0] = Piece(PieceArgs{.id = dragged.id(),
                                    .type = dragged.type(),
                                    .row = move % 5,
                                    .col = (move / 5) % 9,
                                    .layer = dragged.layer(),
                                    .effects = dragged.effects()});
        ++move;
        const Formation moved = shown.copy({.pieces = pieces});
        QElapsedTimer clock;
        clock.start();
        QRegion region;
        if (const std::optional<QList<QRectF>> areas = boardEditAreas(*warm.assets, shown, moved)) {
            for (const QRectF& changed : *areas) region += changed.toAlignedRect();
        } else {
            region = QRect(QPoint(0, 0), kTarget);
        }
        for (const QRect& rect : region)
            drawPath(image, *warm.assets, moved,
                     {.spritePresentation = &presentation, .drawIndex = &warm.index}, QRegion(rect));
        frames.add(clock, region);
        shown = moved;
    }
    frames.report(state);
    state.counters["rebuilds"] = warm.index.builds();
}

constexpr QSize kLarge(1200, 900);  // the board at 1.5x

BENCHMARK_CAPTURE(Repaint, plain60, 60, Mix::Plain, kTarget)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Repaint, plain600, 600, Mix::Plain, kTarget)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Repaint, plain5000, 5000, Mix::Plain, kTarget)
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Repaint, plain60at1_5x, 60, Mix::Plain, kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Repaint, shadow10of60, 60, Mix::Shadow10, kTarget)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Repaint, shadow20tint20of60, 60, Mix::Shadow20Tint20, kTarget)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Repaint, everyEffect60, 60, Mix::EveryEffect, kTarget)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Repaint, everyEffect5000, 5000, Mix::EveryEffect, kTarget)
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Hover)->Iterations(60)->Unit(benchmark::kMillisecond);
BENCHMARK(Preview)->Iterations(60)->Unit(benchmark::kMillisecond);
BENCHMARK(Drag)->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace
