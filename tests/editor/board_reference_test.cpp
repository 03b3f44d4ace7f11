// Boards held against pictures of how they were drawn when the kept pictures were made (the files in
// reference/): plain pieces, every effect, fog, roof and highland, at 1x and 2x. However the painter
// keeps or scales its images, the same board must come out with the same pixels, give or take the
// rounding of a resampled edge.
//
// To write the pictures again after a deliberate change of the drawing, run this test with
// NUV_WRITE_BOARD_REFERENCE=tests/editor/reference (from the source root).
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <memory>

#include "domain/formation.h"
#include "editor/artwork_fixture.h"
#include "editor/board_painter.h"
#include "editor/original_assets.h"
#include "editor/png_export.h"

namespace nuv {
namespace {

using testing::await;

Piece piece(const QString& id, const QString& type, int row, int col, QStringList effects = {},
            PieceArgs args = {}) {
    args.id = id;
    args.type = type;
    args.row = row;
    args.col = col;
    if (args.layer == 0) args.layer = ObjectSpec::byId(type).layer;
    args.effects = std::move(effects);
    return Piece(std::move(args));
}

struct Board {
    const char* name;
    Formation formation;
    BoardPainterOptions options;
    QRectF area;  // the part of the board that is kept, in board units
};

// The fog strips are artwork that changes on its own; the fog board is drawn from these two strips
// instead, stored in the cache under the strips' keys: eight 210 x 190 frames each.
void storeFixtureFog(OriginalAssets& assets) {
    QImage fog(8 * 210, 190, QImage::Format_ARGB32_Premultiplied);
    QImage mask(8 * 210, 190, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 190; ++y) {
        for (int x = 0; x < fog.width(); ++x) {
            const int frame = x / 210, fx = x % 210;
            fog.setPixel(x, y, qRgb(120 + frame * 12, 140 + y / 4, 170 + fx / 5));
            const int dx = fx - 105, dy = y - 95;
            const int bright = std::clamp(255 - (dx * dx + dy * dy) / (40 + frame * 8), 0, 255);
            mask.setPixel(x, y, qRgb(bright, 0, 0));
        }
    }
    assets.images().store(QStringLiteral("image/fog.jpg"), fog);
    assets.images().store(QStringLiteral("image/fog_.jpg"), mask);
}

QList<Board> boards() {
    const QString ash = QString::fromUtf16(kEffectAsh), frozen = QString::fromUtf16(kEffectFrozen),
                  charmed = QString::fromUtf16(kEffectCharmed),
                  highlight = QString::fromUtf16(kEffectHighlight),
                  shadow = QString::fromUtf16(kEffectShadow), zombie = QString::fromUtf16(kEffectIAmZombie),
                  imitater = QString::fromUtf16(kEffectImitater);
    QList<Board> list;
    list.append(
        Board{"plain",
              Formation(FormationArgs{
                  .mapId = "day",
                  .pieces = {piece("a", "pea", 1, 2), piece("b", "pumpkin", 1, 3),
                             piece("c", "sunflower", 1, 3), piece("d", "gloom", 2, 2),
                             piece("e", "zombie", 2, 4), piece("f", "wallnut", 3, 2, {}, {.scale = 1.3}),
                             piece("g", "cone", 3, 4, {}, {.flipped = true}),
                             piece("h", "repeater", 2, 3, {}, {.flippedVertical = true})},
                  .display = DisplaySwitches()}),
              {.background = false},
              QRectF(150, 140, 300, 290)});
    list.append(Board{
        "effects",
        Formation(FormationArgs{
            .mapId = "day",
            .pieces = {piece("a", "pea", 0, 1, {imitater}), piece("b", "pea", 0, 2, {shadow}),
                       piece("c", "zombie", 0, 3, {zombie}), piece("d", "wallnut", 1, 1, {ash}),
                       piece("e", "snow", 1, 2, {frozen}), piece("f", "cone", 1, 3, {charmed}),
                       piece("g", "sunflower", 2, 1, {highlight}),
                       piece("h", "repeater", 2, 2, {}, {.opacity = 0.5}),
                       piece("i", "bucket", 2, 3, {frozen, charmed}), piece("j", "pumpkin", 3, 2, {ash}),
                       piece("k", "gloom", 3, 1, {imitater, frozen}), piece("l", "chomper", 3, 3)},
            .display = DisplaySwitches()}),
        {.background = false, .stateHoverId = QStringLiteral("l")},
        QRectF(60, 20, 320, 430)});
    FormationArgs fogArgs{.mapId = "fog",
                          .pieces = {piece("t", "torch", 2, 7), piece("p", "pea", 1, 5)},
                          .display = DisplaySwitches({{"迷雾", true}})};
    fogArgs.fogColumns = 4;
    list.append(Board{"fog", Formation(fogArgs), {.background = false}, QRectF(440, 80, 300, 300)});
    list.append(Board{"roof",
                      Formation(FormationArgs{.mapId = "roof",
                                              .pieces = {piece("a", "pot", 2, 1), piece("b", "cabbage", 2, 1),
                                                         piece("c", "pot", 4, 6), piece("d", "melon", 4, 6),
                                                         piece("e", "zombie", 1, 3)},
                                              .display = DisplaySwitches({{"坐标", true}})}),
                      {},
                      QRectF(60, 200, 240, 200)});
    list.append(Board{"highland",
                      Formation(FormationArgs{.mapId = "highland",
                                              .pieces = {piece("a", "pea", 2, 3), piece("b", "pea", 2, 4),
                                                         piece("c", "football", 3, 4, {shadow})},
                                              .display = DisplaySwitches()}),
                      {},
                      QRectF(220, 200, 220, 260)});
    return list;
}

struct BoardReference : ::testing::Test {
    std::unique_ptr<OriginalAssets> assets =
        std::make_unique<OriginalAssets>(AssetBundle(AssetBundle::buildRoot()));

    void SetUp() override { await(assets->ensureLoaded()); }

    // Everything the board shows decoded (greys included), then drawn at `scale` pixels per unit.
    QImage draw(const Board& board, double scale) {
        const Formation& f = board.formation;
        await(assets->ensureBoardImages(f.map().name, f.seedSlots()));
        await(assets->ensurePieceImages(f.objects()));
        if (QString(board.name) == QLatin1String("fog")) storeFixtureFog(*assets);
        const QRect area(QPoint(0, 0), (board.area.size() * scale).toSize());
        QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter canvas(&image);
        canvas.scale(scale, scale);
        canvas.translate(-board.area.topLeft());
        BoardPainter(*assets, f, board.options).paint(canvas, QSizeF(800, 600));
        canvas.end();
        return image;
    }
};

// Largest difference of one channel (premultiplied), and how many pixels differ by more than `small`.
struct Difference {
    int largest = 0;
    int beyondSmall = 0;
};
Difference compare(const QImage& a, const QImage& b, int small) {
    Difference d;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int most = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                       std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            d.largest = std::max(d.largest, most);
            d.beyondSmall += most > small;
        }
    }
    return d;
}

TEST_F(BoardReference, BoardsAreDrawnAsTheKeptPictures) {
    const QString out = qEnvironmentVariable("NUV_WRITE_BOARD_REFERENCE");
    for (const Board& board : boards()) {
        for (const int scale : {1, 2}) {
            const QString name = QStringLiteral("%1-%2x.png").arg(QLatin1String(board.name)).arg(scale);
            const QImage drawn = draw(board, scale);
            if (!out.isEmpty()) {
                ASSERT_TRUE(drawn.save(out + u'/' + name, "PNG")) << name.toStdString();
                continue;
            }
            QImage kept(QStringLiteral(":/reference/") + name);
            ASSERT_FALSE(kept.isNull()) << name.toStdString();
            kept = kept.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            ASSERT_EQ(kept.size(), drawn.size()) << name.toStdString();
            // Most pixels within rounding; a few resampled edge pixels may differ a little more.
            const Difference d = compare(kept, drawn, 4);
            EXPECT_LE(d.largest, 16) << name.toStdString();
            EXPECT_LE(d.beyondSmall, drawn.width() * drawn.height() / 500) << name.toStdString();
        }
    }
}

// A device of pixel ratio 2 (a high-density screen) gets the pixels of the board drawn at 2x.
TEST_F(BoardReference, APixelRatioOfTwoDrawsAsTwiceTheScale) {
    const Board board = boards()[1];
    const QImage twice = draw(board, 2);
    QImage dense(twice.size(), QImage::Format_ARGB32_Premultiplied);
    dense.setDevicePixelRatio(2);
    dense.fill(Qt::transparent);
    {
        QPainter canvas(&dense);
        canvas.translate(-board.area.topLeft());
        BoardPainter(*assets, board.formation, board.options).paint(canvas, QSizeF(800, 600));
    }
    dense.setDevicePixelRatio(1);
    const Difference d = compare(twice, dense, 4);
    EXPECT_LE(d.largest, 16);
    EXPECT_LE(d.beyondSmall, dense.width() * dense.height() / 500);
}

// A board widget sits somewhere inside its window: the window's pixels show the board where the
// widget is, as drawing it on its own does.
TEST_F(BoardReference, ABoardInsideAWindowLandsWhereItsWidgetIs) {
    struct BoardView : QWidget {
        OriginalAssets* assets;
        Board board;
        BoardView(OriginalAssets* a, Board b, QWidget* parent)
            : QWidget(parent), assets(a), board(std::move(b)) {}
        void paintEvent(QPaintEvent*) override {
            QPainter canvas(this);
            canvas.translate(-board.area.topLeft());
            BoardPainter(*assets, board.formation, board.options).paint(canvas, QSizeF(800, 600));
        }
    };
    const Board board = boards()[0];
    const QImage alone = draw(board, 1);
    QWidget window;
    window.resize(alone.width() + 70, alone.height() + 110);
    auto* view = new BoardView(assets.get(), board, &window);
    view->setGeometry(QRect(QPoint(37, 91), alone.size()));
    QImage shown(window.size(), QImage::Format_ARGB32_Premultiplied);
    shown.fill(Qt::transparent);
    window.render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
    const Difference d = compare(alone, shown.copy(view->geometry()), 4);
    EXPECT_LE(d.largest, 16);
    EXPECT_LE(d.beyondSmall, alone.width() * alone.height() / 500);
}

// A 4x export is drawn off the GUI thread in bands side by side; together they show the board as
// one paint of it does, seams included.
TEST_F(BoardReference, AnExportInBandsShowsTheBoardAsOnePaint) {
    const Formation f = boards()[1].formation;
    const QByteArray png = await(exportPng(*assets, f, {.multiplier = 4}));
    QImage exported;
    ASSERT_TRUE(exported.loadFromData(png, "PNG"));
    exported = exported.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage painted(exported.size(), QImage::Format_ARGB32_Premultiplied);
    painted.fill(Qt::transparent);
    {
        QPainter canvas(&painted);
        canvas.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                              QPainter::TextAntialiasing);
        canvas.scale(4, 4);
        BoardPainter(*assets, f, {.helpers = false}).paint(canvas, QSizeF(800, 600));
    }
    const Difference d = compare(painted, exported, 4);
    EXPECT_LE(d.largest, 16);
    EXPECT_LE(d.beyondSmall, painted.width() * painted.height() / 500);
}

}  // namespace
}  // namespace nuv
