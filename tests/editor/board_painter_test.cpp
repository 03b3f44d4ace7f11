// The board painter over the generated artwork, rendered offscreen: what shows before and after the
// artwork is decoded, where it lands, and in which order.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QSignalSpy>
#include <memory>

#include "domain/errors.h"
#include "domain/formation.h"
#include "domain/preset_catalog.h"
#include "editor/artwork_fixture.h"
#include "editor/board_damage.h"
#include "editor/board_geometry.h"
#include "editor/board_layer.h"
#include "editor/board_painter.h"
#include "editor/original_assets.h"
#include "editor/sprite_names.h"

namespace nuv {
namespace {

using testing::await;

// The effect names as QStrings, so that the effect lists below can be written as {kAsh, kShadow}
// and compared through hasEffect.
const QString kAsh = QString::fromUtf16(kEffectAsh);
const QString kFrozen = QString::fromUtf16(kEffectFrozen);
const QString kCharmed = QString::fromUtf16(kEffectCharmed);
const QString kHighlight = QString::fromUtf16(kEffectHighlight);
const QString kShadow = QString::fromUtf16(kEffectShadow);
const QString kImitater = QString::fromUtf16(kEffectImitater);

// The layer comes from the type's catalogue entry, so the draw order in these tests follows the
// catalogue. An empty opacity is passed on as unset. Tests that need a scale or a layer of their
// own build the Piece directly.
Piece piece(const QString& id, const QString& type, int row, int col, QStringList effects = {},
            std::optional<double> opacity = {}) {
    return Piece(PieceArgs{.id = id,
                           .type = type,
                           .row = row,
                           .col = col,
                           .layer = ObjectSpec::byId(type).layer,
                           .opacity = opacity,
                           .effects = std::move(effects)});
}

// Only the switches a test names are on.
Formation formation(const QString& mapId, QList<Piece> pieces,
                    std::initializer_list<DisplaySwitches::Entry> on = {}, FormationArgs args = {}) {
    // The map, pieces and display given as parameters overwrite whatever args held; its other
    // fields, such as seedSlots or fogColumns, pass through.
    args.mapId = mapId;
    args.pieces = std::move(pieces);
    args.display = DisplaySwitches(on);
    return Formation(std::move(args));
}

// Board units are 800 x 600, so at the default size one pixel is one unit and tests can sample the
// image at board coordinates.
QImage render(const BoardPainter& painter, QSize size = QSize(800, 600)) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. Clearing it lets tests tell painted pixels from
    // untouched ones by their alpha.
    image.fill(Qt::transparent);
    QPainter canvas(&image);
    painter.paint(canvas, QSizeF(size));
    // Ends painting while the image is still in place: canvas would otherwise still be active on
    // it when the image is returned.
    canvas.end();
    return image;
}

// Pixels in `area` that differ between two renderings.
int changedPixels(const QImage& a, const QImage& b, QRect area) {
    // QRect::bottom() and right() are the last row and column inside the rectangle, hence <= in
    // both loops. The area must lie inside both images, since QImage::pixel is undefined outside.
    int changed = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) changed += a.pixel(x, y) != b.pixel(x, y);
    }
    return changed;
}

// A pixel counts as soon as its alpha is above 0, so faint and half-transparent ones count as
// well. The measure therefore says most on renderings made without the background.
int opaquePixels(const QImage& image, QRect area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) count += qAlpha(image.pixel(x, y)) > 0;
    }
    return count;
}

// The store is new for each test and SetUp decodes no pictures by itself, so a test decides what
// is decoded by calling loadMap, loadBoard or loadImage. Tests of tokens, placeholders and plain
// backgrounds depend on leaving some of these out.
struct BoardPainterTest : ::testing::Test {
    std::unique_ptr<OriginalAssets> assets =
        std::make_unique<OriginalAssets>(AssetBundle(AssetBundle::buildRoot()));

    void SetUp() override { await(assets->ensureLoaded()); }
    void loadMap(const Formation& f) {
        // mapLayers returns a pointer that is null for a map without layers, so this helper is
        // only for maps that have them, and only after ensureLoaded.
        for (const MapLayer& layer : *assets->mapLayers(f.map().name)) await(assets->loadImage(layer.path));
    }
    // Decodes what a full rendering of f needs, so that no token or placeholder is left in it.
    // Call it before the first rendering that is compared with another, or a picture arriving in
    // between would show up as a difference.
    void loadBoard(const Formation& f) {
        auto board = assets->ensureBoardImages(f.map().name, f.seedSlots());
        await(board);
        auto pieces = assets->ensurePieceImages(f.objects());
        await(pieces);
        // Mowers are added by the draw list when their switch is on and are not among f.objects(),
        // so the call above does not cover them. The three types serve lawn, water and roof rows.
        auto mowers = assets->ensureSpriteTypes({"Lawnmower", "Poolcleaner", "Roofcleaner"});
        await(mowers);
        for (const char* path : {"image/GrowPlant.png", "image/ClickToContinue.png"})
            await(assets->loadImage(path));
    }
    // A new painter on each call. What is seen to carry over between two renderings is therefore
    // held in the asset store or in a draw index handed in through the options.
    BoardPainter painter(Formation f, BoardPainterOptions options = {}) {
        return BoardPainter(*assets, std::move(f), std::move(options));
    }
    // Uses the store, so the result is the sprite's rectangle and not the token's. toAlignedRect
    // rounds outwards, which keeps partly covered edge pixels inside.
    QRect boundsOf(const Formation& f, const Piece& p) {
        return BoardGeometry(f, assets.get()).pieceBounds(p).toAlignedRect();
    }
};

TEST_F(BoardPainterTest, SeedSlotBoundsAndTheirRange) {
    // A slot is 50 x 70 and the next one starts 51 further right: slot 9 starts at 89 + 9 * 51 =
    // 548. Only 0 to 9 are valid; the neighbours on both sides throw.
    EXPECT_EQ(BoardPainter::seedSlotBounds(0), QRectF(QPointF(89, 8), QPointF(139, 78)));
    EXPECT_EQ(BoardPainter::seedSlotBounds(9), QRectF(QPointF(548, 8), QPointF(598, 78)));
    EXPECT_THROW(BoardPainter::seedSlotBounds(10), ArgumentError);
    EXPECT_THROW(BoardPainter::seedSlotBounds(-1), ArgumentError);
}

// A piece is a token until its frames are decoded and a sprite after, in the same place; the
// revision signal asks for the repaint that shows it.
TEST_F(BoardPainterTest, TokenUntilTheFramesArriveThenTheSprite) {
    const Piece pea = piece("a", "pea", 2, 3);
    const Formation f = formation("day", {pea});
    loadMap(f);
    // Drawn with the same decoded map layers as the token picture, so the two differ by the piece
    // alone.
    const QImage empty = render(painter(formation("day", {})));
    const QImage token = render(painter(f));
    const QRect cell = BoardGeometry(f).cellPolygon(2, 3).boundingRect().toAlignedRect();
    EXPECT_GT(changedPixels(empty, token, cell), 200);
    // The token carries the catalogue colour.
    const QPointF centre = BoardGeometry(f, assets.get()).pieceCenter(pea);
    const double drop = BoardGeometry(f).cellHeight() * 0.25;
    // rgb() drops the alpha on both sides, so only the colour is compared.
    EXPECT_EQ(QColor(token.pixel((centre + QPointF(-20, drop)).toPoint())).rgb(),
              QColor::fromRgba(pea.spec().color).rgb());

    int repaints = 0;
    // Declared after the counter and so destroyed before it. A connection bound to this context
    // ends before the counter it writes to is gone.
    const QObject context;
    // The painter is a temporary that is gone at the end of this statement, yet the count must
    // rise during the load below. The connection may therefore not depend on the painter staying
    // alive.
    painter(f).connectRepaint(&context, [&] { ++repaints; });
    auto load = assets->ensurePieceImages(QList<Piece>{pea});
    await(load);
    EXPECT_GT(repaints, 0);
    const QImage sprite = render(painter(f));
    EXPECT_GT(changedPixels(token, sprite, cell), 200);
    EXPECT_GT(changedPixels(empty, sprite, boundsOf(f, pea)), 200);
    // Counting differences on the whole board and again near the sprite must give the same number,
    // which proves that nothing was painted more than 20 pixels outside the piece's bounds.
    EXPECT_EQ(changedPixels(empty, sprite, QRect(0, 0, 800, 600)),
              changedPixels(empty, sprite, boundsOf(f, pea).adjusted(-20, -20, 20, 20)));
}

TEST_F(BoardPainterTest, BackgroundColoursByMap) {
    struct Case {
        const char* map;
        QRgb colour;
    };
    // No map layers decoded: the background shows around the cells.
    for (const Case& c :
         {Case{"night", 0xFF182B35}, Case{"fog", 0xFF182B35}, Case{"moonRoof", 0xFF182B35},
          Case{"night6", 0xFFD5DFB2}, Case{"moonRoof6", 0xFFD5DFB2}, Case{"day", 0xFFD5DFB2}}) {
        // Neither loadMap nor loadBoard has run, so the flat colour is visible. The sample (790,
        // 590) lies right of the last column, which is centred at x 720 and ends at 760, so no
        // cell covers it.
        const QImage image = render(painter(formation(c.map, {})));
        EXPECT_EQ(image.pixel(790, 590), c.colour) << c.map;
    }
    // With the background off not a single pixel is painted, so the fallback cells belong to the
    // background as well.
    const QImage bare = render(painter(formation("day", {}), {.background = false}));
    EXPECT_EQ(opaquePixels(bare, QRect(0, 0, 800, 600)), 0);
}

TEST_F(BoardPainterTest, FallbackCellsWithoutMapLayers) {
    OriginalAssets& store = *assets;
    const Formation f = formation("pool", {});
    // The regular artwork does have layers for this map. The fallback seen below thus comes from
    // the empty manifests of the fixture and not from the choice of map.
    ASSERT_NE(store.mapLayers(f.map().name), nullptr);
    // An artwork tree without map layers.
    testing::ArtworkFixture fixture;
    fixture.writeManifests(Json::object(), Json::object());
    std::unique_ptr<OriginalAssets> bare = fixture.open();
    await(bare->ensureLoaded());
    const BoardGeometry geometry(f);
    const QImage image = render(BoardPainter(*bare, f));
    // Samples the middle of a cell, away from the edges where neighbouring colours could blend.
    auto at = [&](int row, int col) { return QColor(image.pixel(geometry.cellCenter(row, col).toPoint())); };
    // Allows a difference of 1 per channel, because mixing with white gives fractions. Grass red
    // on an even cell is 110 + 145 * 0.06 = 118.7, expected as 119.
    auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 1 && std::abs(a.green() - b.green()) <= 1 &&
               std::abs(a.blue() - b.blue()) <= 1;
    };
    // Grass 0xFF6E9F51 and water 0xFF428FA6, lightened towards white by 0.06 on even cells
    // (row + column) and by 0.14 on odd ones.
    EXPECT_TRUE(near(at(0, 0), QColor(119, 165, 91))) << at(0, 0).name().toStdString();
    // Row 0, column 1 is odd, so the lighter mix applies: red 110 + 145 * 0.14 = 130.3. Row 2
    // below is a water row of the pool, and 2 + 0 is even: red 66 + 189 * 0.06 = 77.3.
    EXPECT_TRUE(near(at(0, 1), QColor(130, 172, 105))) << at(0, 1).name().toStdString();
    EXPECT_TRUE(near(at(2, 0), QColor(77, 150, 171))) << at(2, 0).name().toStdString();
}

TEST_F(BoardPainterTest, SeedBankPlaceholdersThenCards) {
    FormationArgs args;
    // Twelve seeds, two more than there are slots, so that the last check can show that the
    // surplus is not drawn.
    args.seedSlots = {"pea",     "sunflower", "cherry", "wallnut",   "potato", "snow",
                      "chomper", "repeater",  "puff",   "sunshroom", "fume",   "grave"};
    // These are slot indices and not seed names: slot 1, the sunflower, is the imitater card.
    args.imitaterSeedSlots = {1};
    const Formation f = formation("day", {}, {{"卡槽", true}}, args);
    const QImage before = render(painter(f, {.background = false}));
    // Eight brown placeholders.
    EXPECT_EQ(before.pixel(285, 90), 0xFF967553);
    EXPECT_EQ(before.pixel(285 + 75 * 6, 90), 0xFF967553);

    // Loads the bank and the plain cards of slots 0 and 1 only. The imitater's own card stays
    // undecoded, which is the state the grey check needs.
    await(assets->loadImage("image/Seed.png"));
    await(assets->loadImage("image/Card/" + cardNameOf("pea") + ".png"));
    await(assets->loadImage("image/Card/" + cardNameOf("sunflower") + ".png"));
    const QImage plainOnly = render(painter(f, {.background = false}));
    EXPECT_NE(plainOnly.pixel(285, 90), 0xFF967553);
    // The imitater slot shows the plain card in grey while its own card loads.
    const QRect slot1 = BoardPainter::seedSlotBounds(1).toAlignedRect().adjusted(5, 5, -6, -6);
    // True when the red, green and blue of the opaque pixels stay within 2 of each other from one
    // channel to the next. Pixels that are not fully opaque are skipped, so an area without opaque
    // pixels counts as grey too.
    auto grey = [](const QImage& image, QRect area) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QRgb p = image.pixel(x, y);
                if (qAlpha(p) == 255 &&
                    (std::abs(qRed(p) - qGreen(p)) > 2 || std::abs(qGreen(p) - qBlue(p)) > 2))
                    return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(grey(plainOnly, slot1));
    EXPECT_FALSE(grey(plainOnly, BoardPainter::seedSlotBounds(0).toAlignedRect().adjusted(5, 5, -6, -6)));

    loadBoard(f);
    const QImage cards = render(painter(f, {.background = false}));
    EXPECT_FALSE(grey(cards, slot1));
    // Ten cards at most: slot 10 would start at x 599.
    const QImage none =
        render(painter(f.copy({.seedSlots = QStringList(f.seedSlots().mid(0, 10))}), {.background = false}));
    // The strip from x 590 holds the end of slot 9, which reaches 598, and the place where slot 10
    // would begin. Twelve seeds and the first ten must look the same there.
    EXPECT_EQ(changedPixels(cards, none, QRect(590, 8, 60, 70)), 0);
}

TEST_F(BoardPainterTest, HelpersDrawGridSelectionAndPreviewOnlyWhenOn) {
    const Formation f = formation("day", {piece("a", "pea", 1, 1)}, {{"坐标", true}});
    loadBoard(f);
    const BoardPainterOptions editing{.plantingPosition = QPointF(500, 300),
                                      .plantingPreview = piece("p", "wallnut", 2, 5),
                                      .selectedCells = {BoardCell{3, 7}},
                                      .shovelTargetIds = {"a"}};
    // Keeps all the editing options and turns off only the helpers switch, so the comparison shows
    // that this one switch silences them together.
    BoardPainterOptions plain = editing;
    plain.helpers = false;
    const QImage with = render(painter(f, editing));
    const QImage without = render(painter(f, plain));
    // This formation has the coordinate switch off and no editing options at all. That it equals
    // the rendering above shows that helpers = false also hides the coordinates that the formation
    // asks for.
    const QImage none = render(painter(formation("day", {piece("a", "pea", 1, 1)}), {.helpers = false}));
    const BoardGeometry geometry(f);
    // Inset by 5 pixels so that lines along the cell's border do not count towards the 100 pixels;
    // the inside of the selected cell has to change.
    const QRect selected = geometry.cellPolygon(3, 7).boundingRect().toAlignedRect().adjusted(5, 5, -5, -5);
    EXPECT_GT(changedPixels(with, without, selected), 100);
    EXPECT_GT(changedPixels(with, without, geometry.cellPolygon(2, 5).boundingRect().toAlignedRect()), 100);
    EXPECT_GT(changedPixels(with, without, boundsOf(f, f.objects().first())), 50);  // highlighted
    EXPECT_EQ(changedPixels(without, none, QRect(0, 0, 800, 600)), 0);
}

TEST_F(BoardPainterTest, GrowthEffectsInsideTheMapOnly) {
    const Formation f = formation("day", {}, {{"泥土", true}});
    loadBoard(f);
    // Same formation without effects. The differences counted below come from the growth effect
    // alone.
    const QImage base = render(painter(f, {.background = false}));
    struct Case {
        GrowthEffect effect;
        bool drawn;
    };
    const QPointF centre = BoardGeometry(f).cellCenter(2, 4);
    for (const Case& c :
         {Case{{2, 4, 5, true}, true}, Case{{2, 4, 0, false}, true}, Case{{2, 9, 0, false}, false},
          Case{{5, 4, 0, false}, false}, Case{{-1, 4, 0, false}, false}}) {
        const QImage image = render(painter(f, {.background = false, .growthEffects = {c.effect}}));
        // The day map has rows 0 to 4 and columns 0 to 8, so column 9, row 5 and row -1 lie just
        // outside and must leave the picture unchanged.
        EXPECT_EQ(changedPixels(base, image, QRect(0, 0, 800, 600)) > 0, c.drawn)
            << c.effect.row << "," << c.effect.col;
        if (c.drawn) {
            // The total number of changed pixels must equal the number inside a 63 x 36 box below
            // the cell centre, so nothing may be painted outside it. Column 4 is centred at x 400,
            // which puts the box at x 369 to 431.
            EXPECT_EQ(changedPixels(base, image, QRect(0, 0, 800, 600)),
                      changedPixels(base, image, QRect(int(centre.x()) - 31, int(centre.y() + 17), 63, 36)));
        }
    }
}

// Fog covers the columns it should: none left of its first tile's left edge.
TEST_F(BoardPainterTest, FogCoversItsColumns) {
    struct Case {
        int columns;
        bool on;
    };
    for (const Case& c : {Case{3, true}, Case{0, true}, Case{3, false}}) {
        FormationArgs args;
        args.fogColumns = c.columns;
        const Formation f = formation("fog", {}, {{"迷雾", c.on}}, args);
        loadBoard(f);
        const QImage image = render(painter(f, {.background = false}));
        // The first fog tile stands in column 9 - columns and starts 12 units left of 80 times
        // that column. For 3 columns this is 80 * 6 - 12 = 468.
        const int firstLeft = 80 * (9 - c.columns) - 12;
        // No columns, or the switch off, must leave the picture entirely empty; either one is
        // enough.
        if (c.columns == 0 || !c.on) {
            EXPECT_EQ(opaquePixels(image, QRect(0, 0, 800, 600)), 0) << c.columns;
            continue;
        }
        EXPECT_EQ(opaquePixels(image, QRect(0, 0, firstLeft, 600)), 0);
        // Starts 100 pixels inside the fog, past its ragged left edge. For 3 columns the area is
        // 232 x 400 = 92800 pixels, of which more than 20000 must carry fog.
        EXPECT_GT(opaquePixels(image, QRect(firstLeft + 100, 100, 800 - firstLeft - 100, 400)), 20000);
    }
}

TEST_F(BoardPainterTest, ScalesBoardUnitsToTheTargetSize) {
    const Formation f = formation("day", {}, {{"继续标识", true}});
    loadBoard(f);
    const QImage full = render(painter(f, {.background = false}));
    // Half the size means a factor of 0.5, so the strip that starts at x 40 starts at 20 here. The
    // samples are the full-size ones halved: (50, 270) is (100, 540), and (15, 270) is (30, 540).
    const QImage half = render(painter(f, {.background = false}), QSize(400, 300));
    EXPECT_GT(qAlpha(full.pixel(100, 540)), 0);  // the banner strip from x 40
    EXPECT_EQ(qAlpha(full.pixel(30, 540)), 0);
    EXPECT_GT(qAlpha(half.pixel(50, 270)), 0);
    EXPECT_EQ(qAlpha(half.pixel(15, 270)), 0);
}

// --- pieces

struct DrawListTest : BoardPainterTest {
    // Returns the ids in painting order: a later entry covers an earlier one where they overlap.
    QStringList order(const Formation& f, BoardPainterOptions options = {}) {
        const BoardPainter p = painter(f, std::move(options));
        QStringList ids;
        for (const Piece& entry : p.drawList(BoardGeometry(f, assets.get()))) ids.append(entry.id());
        return ids;
    }
};

TEST_F(DrawListTest, CompanionsLayersAndColumns) {
    Piece pumpkin = piece("pk", "pumpkin", 1, 4, {kAsh});
    const Formation f =
        formation("pool",
                  {piece("p2", "pea", 1, 2), pumpkin, piece("p5", "pea", 1, 5), piece("in", "pea", 1, 4),
                   piece("g", "gloom", 0, 0, {kImitater, kFrozen}), piece("z", "pea", 0, 3)},
                  {{"小推车", true}});
    const QStringList ids = order(f);
    // Rows go from back to front, and within a row the lower layer comes first. Within a layer the
    // column furthest right comes first, hence p5, in, p2 for columns 5, 4, 2. The pumpkin gives
    // two entries, its back before the row's plants and its front after them, so that the plant in
    // its cell stands between the two. Mowers close their rows, except that the puff of g comes
    // after the mower of row 0.
    EXPECT_EQ(ids, (QStringList{"z", "g", "decoration:mower:0", "g:GloomPuff", "pk:Pumpkin_back", "p5", "in",
                                "p2", "pk", "decoration:mower:1", "decoration:mower:2", "decoration:mower:3",
                                "decoration:mower:4", "decoration:mower:5"}));
    const QList<Piece> entries = painter(f).drawList(BoardGeometry(f, assets.get()));
    for (const Piece& e : entries) {
        if (e.id() == "pk:Pumpkin_back") {
            // The back sits 11 layers below the pumpkin itself, which brings it under the plants,
            // and it takes over the pumpkin's effects so that both halves look alike.
            EXPECT_EQ(e.layer(), pumpkin.layer() - 11);
            EXPECT_TRUE(e.hasEffect(kAsh));
        }
        if (e.id() == "g:GloomPuff") {
            // Unlike the pumpkin's back, the puff takes none of its owner's effects, although g is
            // both imitater and frozen.
            EXPECT_TRUE(e.effects().isEmpty());
        }
        // The mower type follows the ground of its row: row 2 of the pool is water, row 0 is lawn.
        if (e.id() == "decoration:mower:2") {
            EXPECT_EQ(e.type(), "Poolcleaner");
        }
        if (e.id() == "decoration:mower:0") {
            EXPECT_EQ(e.type(), "Lawnmower");
        }
    }
    // The formation has no pieces, so the entries of this list are the mowers alone.
    const Formation roof = formation("roof", {}, {{"小推车", true}});
    for (const Piece& e : painter(roof).drawList(BoardGeometry(roof, assets.get())))
        EXPECT_EQ(e.type(), "Roofcleaner");
}

TEST_F(DrawListTest, HoverAndShovelOnlyWithHelpers) {
    const Formation f = formation("day", {piece("a", "pea", 0, 0), piece("b", "pea", 0, 1)});
    // The same ids are passed both times. With helpers off they must leave no trace in the list,
    // neither an effect nor a changed opacity.
    for (const bool helpers : {true, false}) {
        const QList<Piece> entries =
            painter(f, {.helpers = helpers, .shovelTargetIds = {"a"}, .stateHoverId = "b"})
                .drawList(BoardGeometry(f, assets.get()));
        ASSERT_EQ(entries.size(), 2);
        EXPECT_EQ(entries[1].hasEffect(kHighlight), helpers);
        // A shovel target is faded to 0.55 in the draw list already, so later steps see an
        // ordinary translucent piece.
        EXPECT_DOUBLE_EQ(entries[0].opacity(), helpers ? 0.55 : 1.0);
    }
}

TEST_F(BoardPainterTest, TintsOfEffects) {
    struct Case {
        QStringList effects;
        double opacity;
        SpriteTint tint;
    };
    // Opacity below 1 sets translucent but not tinted. Colour factors multiply: highlight takes
    // the frozen and charmed result (0.5, 0.25, 3) times 1.5 to (0.75, 0.375, 4.5). Ash and shadow
    // are flags of their own; shadow also brings factors, ash leaves them at their defaults.
    const Case cases[] = {
        {{}, 0.5, {.translucent = true}},
        {{kFrozen, kCharmed}, 1, {.tinted = true, .red = 0.5, .green = 0.25, .blue = 3}},
        {{kFrozen, kCharmed, kHighlight}, 1, {.tinted = true, .red = 0.75, .green = 0.375, .blue = 4.5}},
        {{kAsh}, 1, {.tinted = true, .ash = true}},
        {{kShadow}, 1, {.tinted = true, .shadow = true, .red = 0.95, .green = 0.75, .blue = 0.6}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BoardPainter::tintOf(piece("a", "pea", 0, 0, c.effects, c.opacity)), c.tint)
            << c.effects.join(",").toStdString();
    }
}

TEST_F(BoardPainterTest, TokenColourMixesItsEffects) {
    const Piece pea = piece("a", "pea", 0, 0);
    const QColor base = QColor::fromRgba(pea.spec().color);
    const QColor grey = QColor::fromRgba(0xFF9E9E9E);
    // The imitater token lies 80 % of the way from the catalogue colour to the grey above. The
    // tolerance of 0.01 covers rounding to 8 bits, where one step is about 0.004.
    const QColor imitater = BoardPainter::tokenColor(piece("a", "pea", 0, 0, {kImitater}));
    EXPECT_NEAR(imitater.redF(), base.redF() + (grey.redF() - base.redF()) * 0.8, 0.01);
    // Ash gives a dark colour of its own, while opacity only touches the alpha: 0.5 * 255 = 127.5,
    // rounded to 128.
    EXPECT_EQ(BoardPainter::tokenColor(piece("a", "pea", 0, 0, {kAsh})).rgba(), 0xFF494846);
    EXPECT_EQ(BoardPainter::tokenColor(piece("a", "pea", 0, 0, {}, 0.5)).alpha(), 128);
}

// Sprite pixels with effects: ash is black, frozen is bluer, a translucent piece lets the
// background through.
TEST_F(BoardPainterTest, EffectsColourTheSprite) {
    const Piece plain = piece("a", "wallnut", 2, 4);
    const Formation f = formation("day", {plain});
    loadBoard(f);
    const QRect area = boundsOf(f, plain);
    // Adds up each channel over the plain piece's bounds. The variants below stand in the same
    // cell with the same type, so the same area fits them all.
    auto sum = [&](const QImage& image) {
        double r = 0, g = 0, b = 0, a = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QRgb p = image.pixel(x, y);
                r += qRed(p), g += qGreen(p), b += qBlue(p), a += qAlpha(p);
            }
        }
        return std::array<double, 4>{r, g, b, a};
    };
    // Renders the piece with the given effects and without the background, so the sums hold sprite
    // pixels only.
    auto with = [&](QStringList effects, std::optional<double> opacity = {}) {
        return sum(render(painter(formation("day", {piece("a", "wallnut", 2, 4, effects, opacity)}),
                                  {.background = false})));
    };
    const auto normal = with({});
    const auto ash = with({kAsh});
    // No colour is left at all, while the alpha sum stays within 2 % of the plain sprite: ash
    // recolours the shape and does not remove it.
    EXPECT_EQ(ash[0] + ash[1] + ash[2], 0);
    EXPECT_NEAR(ash[3], normal[3], normal[3] * 0.02);
    const auto frozen = with({kFrozen});
    // Compares the ratio of blue to red and not blue alone, so a sprite that merely became
    // brighter would not pass.
    EXPECT_GT(frozen[2] / frozen[0], normal[2] / normal[0] * 1.5);
    const auto half = with({}, 0.5);
    EXPECT_NEAR(half[3], normal[3] * 0.5, normal[3] * 0.02);
    // The shadow effect also paints beyond the sprite's own outline. The area is widened by 6
    // pixels to count that rim, and the plain sprite is measured over the same area.
    EXPECT_GT(opaquePixels(render(painter(formation("day", {piece("a", "wallnut", 2, 4, {kShadow})}),
                                          {.background = false})),
                           area.adjusted(-6, -6, 6, 6)),
              opaquePixels(render(painter(f, {.background = false})), area.adjusted(-6, -6, 6, 6)));
}

// Each sprite is kept as one picture at the pixels it covers on its first paint (a sprite with
// effects also as its coloured picture at the frames' density) and drawn from the colour cache
// after: the second paint adds nothing to the cache and shows the same pixels, also once the
// pictures have been evicted and are made again.
TEST_F(BoardPainterTest, SpritePicturesAreKeptAndDrawnAgainAlike) {
    // One piece for each way of drawing: shadow, two colour effects together, opacity alone, and
    // plain.
    const Formation f = formation(
        "day", {piece("s", "pea", 1, 2, {kShadow}), piece("c", "wallnut", 3, 5, {kFrozen, kCharmed}),
                piece("h", "pea", 2, 6, {}, 0.5), piece("p", "sunflower", 0, 0)});
    loadBoard(f);
    const QImage first = render(painter(f, {.background = false}));
    // Picks the cache keys with a given prefix, which tells the pictures made by the painter from
    // the decoded artwork in the same cache.
    auto derived = [&](const char* prefix) {
        QStringList keys;
        for (const QString& key : assets->images().keys()) {
            if (key.startsWith(QLatin1String(prefix))) keys.append(key);
        }
        return keys;
    };
    EXPECT_EQ(derived("device/").size(), 4);   // one per sprite; the half-transparent pea shares none
    // Opacity alone needs no coloured picture, so the half-transparent pea adds nothing here.
    EXPECT_EQ(derived("painted/").size(), 2);  // shadow and tint
    const int stored = assets->images().count();
    const QImage second = render(painter(f, {.background = false}));
    EXPECT_EQ(assets->images().count(), stored);
    EXPECT_EQ(changedPixels(first, second, first.rect()), 0);
    // The two key lists are copies that are complete before the loop starts, so removing entries
    // does not disturb the iteration.
    for (const QString& key : derived("device/") + derived("painted/")) assets->images().remove(key);
    EXPECT_EQ(changedPixels(first, render(painter(f, {.background = false})), first.rect()), 0);
    // Another board scale makes pictures of its own.
    render(painter(f, {.background = false}), QSize(1200, 900));
    // The rendering above has put back the four pictures at scale 1. The size 1200 x 900 is scale
    // 1.5 and adds four more, while the old ones stay.
    EXPECT_EQ(derived("device/").size(), 8);
}

// A repaint clipped to the area that a hover change touches shows, inside it, what a full repaint
// of the new state shows; pieces elsewhere are left out.
TEST_F(BoardPainterTest, AHoverRepaintOfTheDamageMatchesAFullRepaint) {
    const Formation f = formation("day", {piece("a", "pea", 2, 3, {kShadow}), piece("b", "pumpkin", 2, 4),
                                          piece("c", "wallnut", 2, 4), piece("far", "sunflower", 0, 8)});
    loadBoard(f);
    render(painter(f, {.stateHoverId = QStringLiteral("a")}));  // pictures made
    // The area to repaint when the hover moves from a to b. It has to cover both pieces, because
    // one loses the highlight and the other gains it.
    const QRectF damage =
        boardDamage(*assets, f, {.hoverPieceId = QStringLiteral("a")}, {.hoverPieceId = QStringLiteral("b")});
    ASSERT_FALSE(damage.isEmpty());
    const QRect region = damage.toAlignedRect();
    // Both the piece left and the one entered lie inside; the far sunflower does not.
    EXPECT_TRUE(region.contains(boundsOf(f, f.objects()[0])));
    EXPECT_TRUE(region.contains(boundsOf(f, f.objects()[1])));
    EXPECT_FALSE(region.intersects(boundsOf(f, f.objects()[3])));

    // Starts from the old state. What lies outside the region keeps these pixels, so a damage area
    // that is too small shows up in the comparison with the full picture.
    QImage partial = render(painter(f, {.stateHoverId = QStringLiteral("a")}));
    {
        // The block ends the painter before the image is read below.
        QPainter canvas(&partial);
        canvas.setClipRect(region);
        // Clear erases the region first; without it, translucent pixels of the new state would
        // blend with the old ones. SourceOver must be back before the board is painted, or the
        // painting itself would erase.
        canvas.setCompositionMode(QPainter::CompositionMode_Clear);
        canvas.fillRect(region, Qt::transparent);
        canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter(f, {.stateHoverId = QStringLiteral("b")}).paint(canvas, QSizeF(800, 600));
    }
    const QImage full = render(painter(f, {.stateHoverId = QStringLiteral("b")}));
    EXPECT_EQ(changedPixels(partial, full, full.rect()), 0);
    // The same hover before and after means that nothing needs repainting.
    EXPECT_TRUE(
        boardDamage(*assets, f, {.hoverPieceId = QStringLiteral("b")}, {.hoverPieceId = QStringLiteral("b")})
            .isEmpty());
}

// A draw index kept between paints serves clipped repaints with the same pixels as a full repaint,
// finds exactly the entries reaching a clip in drawing order, and is made again when the board's
// pieces change.
TEST_F(BoardPainterTest, AKeptDrawIndexServesClippedRepaintsUntilThePiecesChange) {
    const Formation f = formation(
        "day", {piece("a", "pea", 2, 3, {kShadow}), piece("b", "pumpkin", 2, 4), piece("c", "wallnut", 2, 4),
                piece("d", "zombie", 1, 4), piece("far", "sunflower", 0, 8)});
    loadBoard(f);
    // Owned by the test and only pointed to by the options, so it must outlive the painters that
    // use it.
    BoardDrawIndex index;
    QImage partial = render(painter(f, {.stateHoverId = QStringLiteral("a"), .drawIndex = &index}));
    EXPECT_EQ(index.builds(), 1);
    const QRect region =
        boardDamage(*assets, f, {.hoverPieceId = QStringLiteral("a")}, {.hoverPieceId = QStringLiteral("b")})
            .toAlignedRect();
    {
        QPainter canvas(&partial);
        canvas.setClipRect(region);
        canvas.setCompositionMode(QPainter::CompositionMode_Clear);
        canvas.fillRect(region, Qt::transparent);
        canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter(f, {.stateHoverId = QStringLiteral("b"), .drawIndex = &index})
            .paint(canvas, QSizeF(800, 600));
    }
    EXPECT_EQ(
        changedPixels(partial, render(painter(f, {.stateHoverId = QStringLiteral("b")})), partial.rect()), 0);
    // A changed hover is not a change of the pieces: the second painter reuses the list that the
    // first one made.
    EXPECT_EQ(index.builds(), 1);

    // reaching() looks up the spatial index, which the clipped repaint above has laid, so this has
    // to hold before the query.
    ASSERT_TRUE(index.indexed());
    const std::vector<int> found = index.reaching(QRectF(region));
    // Entries are stored in drawing order, so ascending indices mean that the pieces found can be
    // painted as they come.
    EXPECT_TRUE(std::is_sorted(found.begin(), found.end()));
    QStringList reached;
    for (int i = 0; i < index.entries().size(); ++i) {
        const bool listed = std::find(found.begin(), found.end(), i) != found.end();
        // Checks the lookup against a plain test of all entries: an index is listed exactly when
        // its bounds meet the region, neither too many nor too few.
        EXPECT_EQ(listed, index.entries()[i].bounds.intersects(QRectF(region))) << i;
        if (listed) reached.append(index.entries()[i].piece.id());
    }
    EXPECT_FALSE(reached.contains(QStringLiteral("far")));
    // Companions are entries with bounds of their own, so the pumpkin's back is found separately
    // from the pumpkin.
    EXPECT_TRUE(reached.contains(QStringLiteral("b:Pumpkin_back")));

    const Formation otherMap = formation("night", {piece("a", "pea", 3, 3)});
    render(painter(otherMap, {.drawIndex = &index}));
    // Another map with other pieces forces a second build, and the list then holds the single new
    // piece with nothing left of the old ones.
    EXPECT_EQ(index.builds(), 2);
    EXPECT_EQ(index.entries().size(), 1);
}

// An edit of a few pieces patches a kept draw index instead of making it anew: afterwards it holds
// the entries a new list would, in the same order, and a repaint clipped to the edit's areas shows
// what a full repaint of the edited board shows. Edits that move other pieces, or too many pieces,
// make the list anew.
TEST_F(BoardPainterTest, AnEditOfAFewPiecesPatchesTheDrawIndexAndRepaintsOnlyItsAreas) {
    const QList<Piece> base{piece("a", "pea", 2, 3, {kShadow}), piece("b", "pumpkin", 2, 4),
                            piece("c", "wallnut", 2, 4),        piece("d", "zombie", 1, 4),
                            piece("e", "gloom", 3, 1),          piece("f", "pea", 2, 5),
                            piece("far", "sunflower", 0, 8)};
    // Works on a copy, so each case starts from the same base and the indices used in the changes
    // refer to the order of that list.
    auto edited = [&](std::function<void(QList<Piece>&)> change) {
        QList<Piece> pieces = base;
        change(pieces);
        return pieces;
    };
    QList<Piece> many;
    // The <= makes one piece more than the limit for patching. The remainders keep them on the 5 x
    // 9 board: number 10 goes to row 0, column 1.
    for (int i = 0; i <= BoardPainter::kMostPatchedPieces; ++i)
        many.append(piece(QString::number(i), "pea", i % 5, i % 9));
    struct Case {
        const char* name;
        QList<Piece> pieces;
        bool patched;
    };
    const Case cases[] = {
        {"moved", edited([](QList<Piece>& p) { p[0] = piece("a", "pea", 4, 6, {kShadow}); }), true},
        {"dragged onto a neighbour's cell", edited([](QList<Piece>& p) { p[5] = piece("f", "pea", 2, 4); }),
         true},
        {"added at the end", edited([](QList<Piece>& p) { p.append(piece("n", "zombie", 2, 3)); }), true},
        {"removed in the middle", edited([](QList<Piece>& p) { p.removeAt(2); }), true},
        {"inserted in the middle while another changes", edited([](QList<Piece>& p) {
             // The insertion moves the later pieces up by one, so f, at index 5 in base, is at
             // index 6 in the next line.
             p.insert(1, piece("n", "wallnut", 2, 4));
             p[6] = piece("f", "pea", 2, 5, {kFrozen});
         }),
         true},
        {"taken out here and there, one put in at the end (planting into a crowded cell)",
         edited([](QList<Piece>& p) {
             // The higher index goes first. Removing index 1 before index 4 would shift the rest,
             // and the second call would take out another piece.
             p.removeAt(4);
             p.removeAt(1);
             p.append(piece("n", "wallnut", 2, 4));
         }),
         true},
        {"companions moved", edited([](QList<Piece>& p) { p[1] = piece("b", "pumpkin", 3, 1); }), true},
        {"a pot lifts its cell's plants",
         edited([](QList<Piece>& p) { p.append(piece("pot", "pot", 2, 4)); }), false},
        {"many pieces", many, false},
    };
    const Formation before = formation("day", base);
    // Loads the artwork for the types of all cases at once. The loop then decodes nothing, so
    // bounds and pictures change only through the edits.
    QList<Piece> all = base + many;
    all.append(piece("pot", "pot", 2, 4));
    all.append(piece("n", "zombie", 2, 3));
    loadBoard(formation("day", all));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Formation after = formation("day", c.pieces);
        // A new index per case, so that the counts of builds and patches start at zero.
        BoardDrawIndex index;
        QImage picture = render(painter(before, {.drawIndex = &index}));
        {
            // A clipped repaint lays the grid, which the patch keeps up.
            QPainter canvas(&picture);
            // A small corner is enough to make this a clipped repaint. The board is unchanged, so
            // the picture stays as it was.
            canvas.setClipRect(QRect(0, 0, 10, 10));
            painter(before, {.drawIndex = &index}).paint(canvas, QSizeF(800, 600));
        }
        ASSERT_TRUE(index.indexed());
        // No value means that the edit cannot be patched. This must agree with the painter, which
        // makes the list anew in those cases.
        const std::optional<QList<QRectF>> areas = boardEditAreas(*assets, before, after);
        ASSERT_EQ(areas.has_value(), c.patched);
        if (!areas) {
            render(painter(after, {.drawIndex = &index}));
            EXPECT_EQ(index.builds(), 2);
            EXPECT_EQ(index.patches(), 0);
            continue;
        }
        QRegion region;
        // Rounds outwards and adds a pixel on each side for smoothed edges. QRegion joins
        // overlapping areas into rectangles that do not overlap, so no pixel is cleared after it
        // has been repainted.
        for (const QRectF& area : *areas) region += area.toAlignedRect().adjusted(-1, -1, 1, 1);
        ASSERT_FALSE(region.isEmpty());
        // The last base piece, the sunflower in the far corner, is untouched by the patched cases
        // and must lie outside the repainted areas.
        EXPECT_FALSE(region.intersects(boundsOf(before, base.last())));
        {
            QPainter canvas(&picture);
            for (const QRect& rect : region) {
                canvas.setClipRect(rect);
                canvas.setCompositionMode(QPainter::CompositionMode_Clear);
                canvas.fillRect(rect, Qt::transparent);
                canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
                painter(after, {.drawIndex = &index}).paint(canvas, QSizeF(800, 600));
            }
        }
        EXPECT_EQ(index.builds(), 1);
        // The painter runs once per rectangle, but only the first run patches; the later ones find
        // the index up to date.
        EXPECT_EQ(index.patches(), 1);
        EXPECT_EQ(changedPixels(picture, render(painter(after)), picture.rect()), 0);
        // A list made from nothing for the edited board. Besides the piece, the sort order and the
        // anchor must match too, since a later patch would build on them.
        const QList<DrawEntry> fresh = painter(after).drawEntries(BoardGeometry(after, assets.get()));
        ASSERT_EQ(index.entries().size(), fresh.size());
        for (int i = 0; i < fresh.size(); ++i) {
            EXPECT_EQ(index.entries()[i].piece, fresh[i].piece) << i;
            EXPECT_EQ(index.entries()[i].order, fresh[i].order) << i;
            EXPECT_EQ(index.entries()[i].anchor, fresh[i].anchor) << i;
        }
    }
}

// Planting animations repaint where they come, go or step on.
TEST_F(BoardPainterTest, GrowthDamageCoversTheAnimationsThatChanged) {
    const Formation f = formation("day", {}, {{"泥土", true}});
    loadBoard(f);
    const QList<GrowthEffect> before{{.row = 1, .col = 2, .frame = 0}, {.row = 3, .col = 7, .frame = 2}};
    // Only the animation at row 1, column 2 steps from frame 0 to 1. The other is the same in both
    // lists.
    const QList<GrowthEffect> after{{.row = 1, .col = 2, .frame = 1}, {.row = 3, .col = 7, .frame = 2}};
    EXPECT_TRUE(growthDamageAreas(f, before, before).isEmpty());
    QRegion region;
    for (const QRectF& area : growthDamageAreas(f, before, after)) region += area.toAlignedRect();
    QImage picture = render(painter(f, {.growthEffects = before}));
    {
        QPainter canvas(&picture);
        // The old frame is not cleared first, so the repaint, which includes the background, has
        // to cover it completely for the last check to hold.
        canvas.setClipRegion(region);
        painter(f, {.growthEffects = after}).paint(canvas, QSizeF(800, 600));
    }
    const QImage full = render(painter(f, {.growthEffects = after}));
    // Makes sure that the two states really look different; otherwise the next check would pass
    // without any repaint.
    EXPECT_GT(changedPixels(render(painter(f, {.growthEffects = before})), full, full.rect()), 0);
    EXPECT_EQ(changedPixels(picture, full, full.rect()), 0);
}

// Two plants of one layer in a row: the one further left covers the other where they overlap.
TEST_F(BoardPainterTest, LeftPieceCoversItsRightNeighbour) {
    // Scaled up so that the two overlap.
    const Piece left(PieceArgs{.id = "l", .type = "wallnut", .row = 2, .col = 2, .layer = 10, .scale = 1.8});
    // Ash makes the right nut black, so that any part of it showing over the left one is noticed.
    const Piece right(PieceArgs{
        .id = "r", .type = "wallnut", .row = 2, .col = 3, .layer = 10, .scale = 1.8, .effects = {kAsh}});
    const Formation f = formation("day", {left, right});
    loadBoard(f);
    const QImage image = render(painter(f, {.background = false}));
    const QRect overlap = boundsOf(f, left) & boundsOf(f, right);
    ASSERT_FALSE(overlap.isEmpty());
    const QImage alone = render(painter(formation("day", {left}), {.background = false}));
    // Where the left nut is opaque, it is what shows.
    int compared = 0;
    for (int y = overlap.top(); y <= overlap.bottom(); ++y) {
        for (int x = overlap.left(); x <= overlap.right(); ++x) {
            // Compares only where the left nut is fully opaque. At its smoothed edges the right
            // one may rightly show through.
            if (qAlpha(alone.pixel(x, y)) == 255) {
                ++compared;
                EXPECT_EQ(image.pixel(x, y), alone.pixel(x, y));
            }
        }
    }
    // Guards against a loop that compared nothing and so could not fail.
    EXPECT_GT(compared, 0);
}

// A drop shadow declared 100 wide or high takes the shadow picture's own 86 x 36; other sizes stay.
TEST(BoardPainterParts, ShadowPartsDrawnSize) {
    struct Case {
        double w, h;
        QSize drawn;
    };
    // Width and height are replaced independently: 100 x 80 becomes 86 x 80, and 60 x 100 becomes
    // 60 x 36.
    for (const Case& c : {Case{100, 100, {86, 36}}, Case{100, 80, {86, 80}}, Case{60, 100, {60, 36}}}) {
        testing::ArtworkFixture fixture;
        QImage solid(4, 4, QImage::Format_ARGB32);
        solid.fill(Qt::black);
        fixture.writeImage("image/shadow.png", solid);
        const Json part{
            {"path", "image/shadow.png"}, {"x", 10}, {"y", 20}, {"w", c.w}, {"h", c.h}, {"rw", 4}, {"rh", 4}};
        // The shadow is the sprite's only part and the anchor offset is zero, so whatever is
        // painted is the shadow, placed directly by its own x and y.
        fixture.writeManifests(
            Json{{toUtf8(spriteNameOf("pea")), Json{{"px", 0}, {"py", 0}, {"images", Json::array({part})}}}},
            Json::object());
        std::unique_ptr<OriginalAssets> store = fixture.open();
        await(store->ensureLoaded());
        await(store->loadImage("image/shadow.png"));
        const Formation f = formation("day", {piece("a", "pea", 2, 4)});
        const QImage image = render(BoardPainter(*store, f, {.background = false}));
        QRect painted;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Leaves out faint smoothed edge pixels, which would make the rectangle larger
                // than the drawn size. The painted pixels are measured because pieceBounds ignores
                // shadow parts.
                if (qAlpha(image.pixel(x, y)) > 128) painted |= QRect(x, y, 1, 1);
            }
        }
        const QPointF anchor = BoardGeometry(f, store.get()).pieceCenter(f.objects().first());
        EXPECT_EQ(painted.size(), c.drawn) << c.w << "x" << c.h;
        // The part's own offset (10, 20) counts from the anchor, plus the drop that is applied to
        // sprite parts.
        EXPECT_EQ(painted.topLeft(), (anchor + QPointF(10, 20 + BoardGeometry::kSpriteOriginDrop)).toPoint());
    }
}

// The six scenes with one preset each, written as pictures for a look by eye.
TEST_F(BoardPainterTest, PresetScenes) {
    // Empty when the variable is not set; the scenes are then rendered and checked but not
    // written.
    const QByteArray out = qgetenv("NUV_PAINTER_PNG_DIR");
    const OriginalCatalog catalog;
    for (const int index : {0, 5, 11, 13, 18, 21}) {
        Formation f = catalog.formations().at(index).decode("day");
        f = f.copy({.display = DisplaySwitches::defaults()
                                   .with("坐标", true)
                                   .with("脑子", true)
                                   .with("迷雾", true)
                                   .with("继续标识", true)});
        // Gives the fog map three columns of fog, so that the fog switch turned on above has
        // something to show.
        if (f.mapId() == "fog") f = f.copy({.fogColumns = 3});
        loadBoard(f);
        const QImage image = render(painter(f, {.growthEffects = {{0, 8, 3, false}}}));
        // At least five sixths of the 480000 pixels must be painted, a coarse check that the scene
        // is not largely empty.
        EXPECT_GT(opaquePixels(image, QRect(0, 0, 800, 600)), 400000);
        if (!out.isEmpty()) image.save(QString::fromUtf8(out) + "/painter-" + f.mapId() + ".png");
    }
}

}  // namespace
}  // namespace nuv
