// Backgrounds, interface pictures and seed cards.
#include "scenes.h"

#include <QFont>
#include <QLinearGradient>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

#include "domain/formation.h"
#include "domain/original_catalog.h"
#include "editor/board_geometry.h"
#include "fonts.h"

namespace nuv::art {
namespace {

// The look of a cell, chosen by groundOf and painted by drawGroundCell. It is finer than the
// planting rules need: Stone, Path, Moss and Sand differ in drawing only. A new value needs its
// own case in drawGroundCell, because the switch there has no default and would leave the cell
// unpainted.
enum class Ground { Grass, Water, Dirt, Roof, Stone, Path, Moss, Sand };

// Exact, case-sensitive id match against a list built once on the first call. The mushroomGarden
// ids are not in it, so those maps get a night sky from drawLawnScene directly but no blue tint,
// and their house and street use the day colours.
bool isNight(const QString& id) {
    static const QStringList kNight = {"night", "fog", "moonRoof", "night6", "moonRoof6", "night3",
                                       "night1", "barrenNight", "fogShimmer"};
    return kNight.contains(id);
}

// What the ground of a cell looks like (the terrain of the planting rules, drawn).
Ground groundOf(const QString& id, const BoardMap& map, int row, int col) {
    // The order matters: the map's own roof and water-row flags win over the id checks below, so
    // those only decide what the flags leave open. On day1, for example, row 2 is grass and rows
    // 0, 1, 3 and 4 are dirt, unless the map marks one of them as water.
    if (map.isRoof) return Ground::Roof;
    if (map.isWaterRow(row)) return Ground::Water;
    if (id == "day3" || id == "night3") return row >= 1 && row <= 3 ? Ground::Grass : Ground::Dirt;
    if (id == "day1" || id == "night1") return row == 2 ? Ground::Grass : Ground::Dirt;
    if (id == "barren" || id == "barrenNight") return Ground::Dirt;
    // The only rule here that depends on the column: the fifth column (index 4) is the walkway.
    // Water depends on the row alone, which the pool edges in drawLawnScene rely on when they test
    // column 0 for a whole row.
    if (id == "greenhouse" || id == "greenhouseRestricted") return col == 4 ? Ground::Path : Ground::Stone;
    if (id == "mushroomGarden" || id == "mushroomGardenRestricted") return Ground::Moss;
    if (id == "aquarium") return row == 2 || row == 3 ? Ground::Water : Ground::Sand;
    if (id == "allWater") return Ground::Water;
    if (id == "flood") return row < 5 ? Ground::Water : Ground::Grass;
    if (id == "reversal") return row == 2 || row == 3 ? Ground::Grass : Ground::Water;
    return Ground::Grass;
}

// Cells where the mushroom garden's big background mushrooms stand.
bool gardenMushroom(int row, int col) {
    // One string per row and one character per column, '0' meaning a mushroom stands there. Row 0
    // is full of them, while row 3 has one only in column 8. Rows outside 0 to 4 answer false, but
    // the column is not checked, so callers must pass 0 to 8.
    static const char* kRows[] = {"000000000", "000111000", "000111110", "111111110", "111111100"};
    return row >= 0 && row < 5 && kRows[row][col] == '0';
}

// Paints one cell inside its own polygon. The generator is passed by reference and keeps advancing
// from cell to cell, so blades and specks fall differently in each; starting it afresh per cell
// would repeat one pattern over the whole board.
void drawGroundCell(QPainter& p, const BoardGeometry& g, int row, int col, Ground ground, Rng& rng) {
    const QPolygonF cell = g.cellPolygon(row, col);
    const QRectF box = cell.boundingRect();
    // Checkerboard parity: (0,0) is even and takes the lighter shade, (0,1) and (1,0) are odd and
    // take the darker one.
    const bool odd = (row + col) % 2 == 1;
    p.save();
    QPainterPath clip;
    clip.addPolygon(cell);
    // Blades, specks and tray marks are placed by the bounding box, which is larger than the
    // polygon when the cell is sloped. The clip cuts off what would spill into neighbouring cells,
    // and the restore at the end drops it again together with the pen and brush.
    p.setClipPath(clip);
    p.setPen(Qt::NoPen);
    switch (ground) {
        case Ground::Grass: {
            p.setBrush(odd ? rgb(0x5ca63a) : rgb(0x6bb844));
            p.drawPolygon(cell);
            p.setPen(QPen(odd ? rgb(0x4e9530) : rgb(0x5caa38), 1.2, Qt::SolidLine, Qt::RoundCap));
            for (int i = 0; i < 18; ++i) {
                // The root starts 4 below the top of the box and the blade then rises by 3 to 6
                // with a sideways lean of up to 2, so few tips reach the upper edge where the clip
                // would cut them.
                const QPointF a(rng.range(box.left(), box.right()), rng.range(box.top() + 4, box.bottom()));
                p.drawLine(a, a + QPointF(rng.range(-2, 2), -rng.range(3, 6)));
            }
            break;
        }
        case Ground::Water: {
            QLinearGradient w(box.topLeft(), box.bottomLeft());
            w.setColorAt(0, rgb(0x3f9fd0));
            w.setColorAt(1, rgb(0x2f86bd));
            p.setBrush(w);
            p.drawPolygon(cell);
            p.setPen(QPen(QColor(255, 255, 255, 90), 1.4, Qt::SolidLine, Qt::RoundCap));
            for (int i = 0; i < 4; ++i) {
                // Four ripples are spread over the height with a small jitter. In a cell 100 high
                // their base lines are at 12, 37, 62 and 87 from the top, each moved by up to 3.
                const double y = box.top() + 12 + i * box.height() / 4 + rng.range(-3, 3);
                const double x = box.left() + rng.range(6, 40);
                QPainterPath ripple(QPointF(x, y));
                // Two joined curves, the first bending up and the second down, make one wave 32
                // long. It starts at most 40 from the left, so it ends by 72 and fits in an 80
                // wide cell.
                ripple.quadTo(QPointF(x + 8, y - 3), QPointF(x + 16, y));
                ripple.quadTo(QPointF(x + 24, y + 3), QPointF(x + 32, y));
                p.drawPath(ripple);
            }
            break;
        }
        case Ground::Dirt: {
            p.setBrush(odd ? rgb(0x8a6a44) : rgb(0x947350));
            p.drawPolygon(cell);
            p.setBrush(rgb(0x6e5234));
            for (int i = 0; i < 10; ++i) {
                p.drawEllipse(QPointF(rng.range(box.left(), box.right()), rng.range(box.top(), box.bottom())),
                              rng.range(1, 3), rng.range(1, 2));
            }
            break;
        }
        case Ground::Roof: {
            p.setBrush(odd ? rgb(0xa5563a) : rgb(0xb46244));
            p.drawPolygon(cell);
            // Shingles follow the slope of the cell's top edge.
            const double h = g.cellHeight();
            // Relies on cellPolygon listing the top left corner first and the top right corner
            // second. All shingle lines are built from these two points, so another corner order
            // would turn the pattern.
            const QPointF tl = cell[0], tr = cell[1];
            for (int band = 0; band < 4; ++band) {
                const double dy = h * band / 4;
                p.setPen(QPen(rgb(0x7a3a26), 1.4));
                p.drawLine(tl + QPointF(0, dy), tr + QPointF(0, dy));
                for (int k = 0; k < 4; ++k) {
                    // Every second band is shifted by half a shingle so that the joints are
                    // staggered: band 0 has them at 0, 0.25, 0.5 and 0.75 of the width, band 1 at
                    // 0.125, 0.375, 0.625 and 0.875.
                    const double t = (k + (band % 2) * 0.5) / 4;
                    const QPointF top = tl + (tr - tl) * t + QPointF(0, dy);
                    p.drawLine(top, top + QPointF(0, h / 4));
                }
            }
            break;
        }
        case Ground::Stone:
        case Ground::Path: {
            // Stone and Path share the slab and its inset outline. Only the colours differ, and
            // Path ignores the checkerboard parity so that the walkway reads as one strip.
            const bool path = ground == Ground::Path;
            p.setBrush(path ? rgb(0xc8b89a) : (odd ? rgb(0x9aa08e) : rgb(0xa8ae9a)));
            p.drawPolygon(cell);
            p.setPen(QPen(path ? rgb(0xa8987a) : rgb(0x7a806e), 1.2));
            p.setBrush(Qt::NoBrush);
            p.drawRect(box.adjusted(4, 4, -4, -4));
            if (!path) {  // a tray of soil in every planting cell
                p.setPen(Qt::NoPen);
                p.setBrush(rgb(0x6e5234));
                // The tray fills the lower part of the slab: in a box 100 high it runs from 55 to
                // 92, with 12 left free on both sides.
                p.drawRoundedRect(box.adjusted(12, box.height() * 0.55, -12, -8), 4, 4);
            }
            break;
        }
        case Ground::Moss: {
            p.setBrush(odd ? rgb(0x3f7a4a) : rgb(0x4a8a52));
            p.drawPolygon(cell);
            p.setBrush(rgb(0x5a9a5a));
            for (int i = 0; i < 6; ++i) {
                p.drawEllipse(QPointF(rng.range(box.left(), box.right()), rng.range(box.top(), box.bottom())),
                              rng.range(2, 5), rng.range(1, 3));
            }
            break;
        }
        case Ground::Sand: {
            p.setBrush(odd ? rgb(0xe0c890) : rgb(0xead4a0));
            p.drawPolygon(cell);
            p.setBrush(rgb(0xc8b070));
            for (int i = 0; i < 8; ++i) {
                p.drawEllipse(QPointF(rng.range(box.left(), box.right()), rng.range(box.top(), box.bottom())), 1.5, 1);
            }
            break;
        }
    }
    p.restore();
}

// Fills the full 800 width from the top of the picture down to bottom, so it has to be painted
// before anything that stands in front of it. It sets pen and brush without restoring them;
// callers set their own afterwards.
void sky(QPainter& p, double bottom, bool night) {
    // The lower limit of 1 keeps the gradient's two end points apart when there is no sky to show.
    // The filled rectangle still uses the real height.
    QLinearGradient s(QPointF(0, 0), QPointF(0, std::max(bottom, 1.0)));
    s.setColorAt(0, night ? rgb(0x101a3a) : rgb(0x8fd0f0));
    s.setColorAt(1, night ? rgb(0x2a3a6a) : rgb(0xd8f0fa));
    p.fillRect(QRectF(0, 0, 800, bottom), s);
    if (night) {
        // A fixed seed, independent of the map, so the star pattern is the same for equal sky
        // heights.
        Rng rng(99);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 230, 200));
        for (int i = 0; i < 40; ++i) p.drawEllipse(QPointF(rng.range(0, 800), rng.range(0, bottom)), 1, 1);
        p.setBrush(rgb(0xf4f0c8));
        // The crescent is a bright disc partly covered by a smaller dark one moved right and up.
        // Both centres rise together when the sky is low: with a bottom of 60 they are at 30 and
        // 24, with 80 or more at 40 and 34, so the shift of 6 and the shape stay the same.
        p.drawEllipse(QPointF(700, std::min(40.0, bottom * 0.5)), 18, 18);
        p.setBrush(rgb(0x1c2850));
        p.drawEllipse(QPointF(708, std::min(34.0, bottom * 0.5 - 6)), 15, 15);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 200));
        for (const QPointF& c : {QPointF(150, 30), QPointF(480, 22), QPointF(650, 40)}) {
            // A cloud whose centre would lie below the sky is left out instead of being drawn over
            // the board area.
            if (c.y() > bottom) continue;
            p.drawEllipse(c, 30, 10);
            p.drawEllipse(c + QPointF(18, -6), 20, 10);
        }
    }
}

// The given top is the foot of the fence. Everything is built upwards from it, with picket tips 32
// above, so the call must come after the sky, which would otherwise cover it.
void hedgeAndFence(QPainter& p, double top, bool night) {
    // A hedge along the top of the lawn with a white picket fence in front of it.
    const double y = top;
    p.setPen(Qt::NoPen);
    p.setBrush(night ? rgb(0x1e4a2a) : rgb(0x3f8a3a));
    // The bumps are 56 wide at a spacing of 40, so they overlap into a closed edge. The rectangle
    // after them fills the gaps between their lower halves.
    for (int i = 0; i < 22; ++i) p.drawEllipse(QPointF(i * 40, y - 18), 28, 22);
    p.fillRect(QRectF(0, y - 18, 800, 18), night ? rgb(0x1e4a2a) : rgb(0x3f8a3a));
    const QColor wood = night ? rgb(0x9aa0b8) : rgb(0xf4f2ea);
    // Pickets are 10 wide at a spacing of 20, starting at x = 4. The two rails are filled after
    // the loop and therefore run across the front of the pickets.
    for (int i = 0; i < 41; ++i) {
        QPainterPath picket;
        const double x = i * 20 + 4;
        picket.moveTo(x, y);
        picket.lineTo(x, y - 26);
        picket.lineTo(x + 5, y - 32);
        picket.lineTo(x + 10, y - 26);
        picket.lineTo(x + 10, y);
        picket.closeSubpath();
        blob(p, picket, wood, 0.8);
    }
    p.fillRect(QRectF(0, y - 20, 800, 4), wood.darker(115));
    p.fillRect(QRectF(0, y - 9, 800, 4), wood.darker(115));
}

// Paints only the margins beside the nine 80 wide columns, which span x = 40 to 760. It runs over
// the full height, so it comes after the sky and hedge and covers their ends.
void houseAndStreet(QPainter& p, bool night) {
    // The house wall on the left, the sidewalk and street on the right.
    QLinearGradient wall(QPointF(0, 0), QPointF(40, 0));
    wall.setColorAt(0, night ? rgb(0x5a5a70) : rgb(0xe8d8b0));
    wall.setColorAt(1, night ? rgb(0x4a4a60) : rgb(0xd4c094));
    p.fillRect(QRectF(0, 0, 38, 600), wall);
    p.setPen(QPen(night ? rgb(0x3a3a4a) : rgb(0xb8a478), 1));
    for (int y = 8; y < 600; y += 14) p.drawLine(QPointF(0, y), QPointF(38, y));
    p.fillRect(QRectF(760, 0, 40, 600), night ? rgb(0x4a4e58) : rgb(0xb8bcc4));
    p.setPen(QPen(night ? rgb(0x3a3e48) : rgb(0x9a9ea8), 1.4));
    for (int y = 0; y < 600; y += 40) p.drawLine(QPointF(760, y), QPointF(800, y));
    p.drawLine(QPointF(760, 0), QPointF(760, 600));
}

// Darkens the finished picture by multiplying each channel: red keeps about 46 percent, green 54
// and blue 77, so pure white becomes (118, 138, 196). It has to be the last step of a scene, since
// anything drawn later would stay in day brightness. The save and restore keep the multiply mode
// from leaking out.
void nightTint(QPainter& p) {
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Multiply);
    p.fillRect(QRectF(0, 0, 800, 600), QColor(118, 138, 196));
    p.restore();
}

// Paints from back to front: base fill, backdrop above the board, side margins, cells, pool edges,
// garden mushrooms, lower strip, sparkles and finally the tint. Moving a step changes what covers
// what. The whole board height is taken from map.rows, so boards with five and six rows use the
// same code.
void drawLawnScene(QPainter& p, const QString& id, const BoardMap& map, const BoardGeometry& g) {
    const bool night = isNight(id);
    const double top = g.boardTop();
    const double bottom = top + g.cellHeight() * map.rows;
    // Seeding from the id gives each map its own scatter of blades and specks while a repeated
    // call in the same run starts from the same seed. One generator serves the whole scene, so an
    // extra draw early on, such as the aquarium bubbles, shifts everything scattered after it.
    Rng rng(static_cast<std::uint32_t>(qHash(id)));
    const bool garden = id.startsWith("mushroomGarden");
    const bool greenhouse = id.startsWith("greenhouse");
    const bool aquarium = id == "aquarium";
    // Ground outside the cells.
    p.fillRect(QRectF(0, 0, 800, 600), garden ? rgb(0x2f5a3a) : greenhouse ? rgb(0x8a9080) : aquarium ? rgb(0xd8c080) : rgb(0x4f9a34));
    if (greenhouse) {
        QLinearGradient glass(QPointF(0, 0), QPointF(0, top));
        glass.setColorAt(0, rgb(0xbfe6f0));
        glass.setColorAt(1, rgb(0x8ac8d8));
        p.fillRect(QRectF(0, 0, 800, top), glass);
        p.setPen(QPen(rgb(0xf4f4f0), 3));
        for (int x = 0; x <= 800; x += 60) p.drawLine(QPointF(x, 0), QPointF(x, top));
        p.drawLine(QPointF(0, top * 0.5), QPointF(800, top * 0.5));
        p.fillRect(QRectF(0, top - 8, 800, 8), rgb(0x7a6a5a));
    } else if (aquarium) {
        QLinearGradient tank(QPointF(0, 0), QPointF(0, top));
        tank.setColorAt(0, rgb(0x2a7ab0));
        tank.setColorAt(1, rgb(0x5ab0d8));
        p.fillRect(QRectF(0, 0, 800, top), tank);
        p.setPen(QPen(QColor(255, 255, 255, 150), 1.2));
        p.setBrush(Qt::NoBrush);
        for (int i = 0; i < 20; ++i) p.drawEllipse(QPointF(rng.range(0, 800), rng.range(4, top - 4)), 3, 3);
    } else if (garden) {
        // Night is passed as a constant here, because the garden ids are not in the night list.
        // The dark bumps that follow are a far tree line whose lower part is covered by the first
        // row of cells.
        sky(p, top, true);
        p.setPen(Qt::NoPen);
        p.setBrush(rgb(0x1a3a2a));
        for (int i = 0; i < 14; ++i) p.drawEllipse(QPointF(i * 62, top - 10), 44, 30);
    } else {
        sky(p, top, night);
        hedgeAndFence(p, top, night);
    }
    // The greenhouse and the aquarium are indoors, so they keep the plain base fill in the side
    // margins.
    if (!greenhouse && !aquarium) houseAndStreet(p, night);
    for (int row = 0; row < map.rows; ++row) {
        for (int col = 0; col < 9; ++col) drawGroundCell(p, g, row, col, groundOf(id, map, row, col), rng);
    }
    // Pool edges: a tiled border above and below every run of water rows.
    for (int row = 0; row < map.rows; ++row) {
        const bool water = groundOf(id, map, row, 0) == Ground::Water;
        const bool above = row > 0 && groundOf(id, map, row - 1, 0) == Ground::Water;
        const bool below = row + 1 < map.rows && groundOf(id, map, row + 1, 0) == Ground::Water;
        if (!water) continue;
        const double y0 = top + g.cellHeight() * row;
        const double y1 = y0 + g.cellHeight();
        p.setPen(Qt::NoPen);
        p.setBrush(rgb(0xe8eef2));
        // The border is 6 high and centred on the row line, 3 to each side. The short strokes
        // below it divide it into tiles 20 wide.
        if (!above) p.drawRect(QRectF(40, y0 - 3, 720, 6));
        if (!below) p.drawRect(QRectF(40, y1 - 3, 720, 6));
        p.setPen(QPen(rgb(0xa8b8c4), 1));
        for (int x = 40; x < 760; x += 20) {
            if (!above) p.drawLine(QPointF(x, y0 - 3), QPointF(x, y0 + 3));
            if (!below) p.drawLine(QPointF(x, y1 - 3), QPointF(x, y1 + 3));
        }
    }
    if (garden) {  // big mushrooms where nothing can be planted
        for (int row = 0; row < map.rows; ++row) {
            for (int col = 0; col < 9; ++col) {
                if (!gardenMushroom(row, col)) continue;
                const QPointF c = g.cellCenter(row, col);
                // The stem goes first so that the cap hides its upper end.
                roundBlob(p, QRectF(c.x() - 8, c.y() - 10, 16, 40), 6, rgb(0xe8dcc0));
                QPainterPath cap;
                cap.moveTo(c + QPointF(-36, -4));
                // The control points lie at -50, but the curve only reaches about 38 above the
                // cell centre: 0.75 of the way from -4 to -50.
                cap.cubicTo(c + QPointF(-36, -50), c + QPointF(36, -50), c + QPointF(36, -4));
                cap.quadTo(c + QPointF(0, 4), c + QPointF(-36, -4));
                blob(p, cap, (row + col) % 2 ? rgb(0xc84a4a) : rgb(0x9a5ab8));
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(255, 255, 255, 170));
                p.drawEllipse(c + QPointF(-14, -26), 5, 4);
                p.drawEllipse(c + QPointF(12, -30), 4, 3);
            }
        }
    }
    // The strip below the last row.
    if (bottom < 600 && !garden && !greenhouse && !aquarium) {
        p.fillRect(QRectF(40, bottom, 720, 600 - bottom), night ? rgb(0x3a7a2a) : rgb(0x4f9a34));
    }
    if (id == "fogShimmer") {  // sparkles on the water
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 60; ++i) {
            const double x = rng.range(44, 756);
            // The factor counts in rows, so 2.05 to 3.95 keeps the sparkle centres inside rows 2
            // and 3 with a small margin to the pool edges.
            const double y = top + g.cellHeight() * rng.range(2.05, 3.95);
            p.setBrush(QColor(200, 240, 255, int(rng.range(120, 230))));
            p.drawPath(starPath(QPointF(x, y), rng.range(2, 4), 1, 4));
        }
    }
    if (night) nightTint(p);
}

// Here the sky fills the whole picture and the roof is laid over it, since the sloping top edge
// leaves no straight horizon. There is no hedge, house wall or street.
void drawRoofScene(QPainter& p, const QString& id, const BoardMap& map, const BoardGeometry& g) {
    const bool night = isNight(id);
    sky(p, 600, night);
    Rng rng(static_cast<std::uint32_t>(qHash(id)));
    // The roof surface: everything below the top edge of row 0, following the slope.
    QPainterPath roof;
    roof.moveTo(0, 600);
    // Ten points for the boundaries of nine columns, x = 40 to 760. They use the same slope
    // offsets as the ridge below, so the surface, the ridge and the cells share one edge.
    for (int col = 0; col <= 9; ++col) roof.lineTo(40 + 80 * col, g.boardTop() + g.slope(col));
    roof.lineTo(800, g.boardTop());
    roof.lineTo(800, 600);
    roof.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(rgb(0x8a4630));
    p.drawPath(roof);
    // A chimney on the far left and the ridge cap along the top edge.
    roundBlob(p, QRectF(2, g.boardTop() + g.slope(0) - 70, 34, 90), 2, rgb(0xa8644a));
    for (int row = 0; row < map.rows; ++row) {
        // The ground is passed directly instead of asking groundOf, which would answer Roof for
        // every cell of a roof map anyway. The Roof case takes no random numbers, so the generator
        // is only there to satisfy the signature.
        for (int col = 0; col < 9; ++col) drawGroundCell(p, g, row, col, Ground::Roof, rng);
    }
    p.setPen(QPen(rgb(0x6a2e1e), 6, Qt::SolidLine, Qt::RoundCap));
    QPainterPath ridge;
    for (int col = 0; col <= 9; ++col) {
        const QPointF pt(40 + 80 * col, g.boardTop() + g.slope(col));
        if (col == 0) ridge.moveTo(pt);
        else ridge.lineTo(pt);
    }
    // Drawn after the cells, because the line is 6 wide and its lower half lies on row 0.
    p.drawPath(ridge);
    if (night) nightTint(p);
}

// A day scene with a step in the board: columns 4 to 8 stand 20 higher than columns 0 to 2, and
// column 3, x = 280 to 360, is the ramp between them. The constants 20, 280 and 360 repeat the
// shape of the board geometry and have to change together with it.
void drawHighland(QPainter& p, const BoardMap& map, const BoardGeometry& g) {
    sky(p, g.boardTop(), false);
    // The fence is raised by 20 so that it stands behind the raised columns. The earth fill after
    // it starts at the same height and shows where the low columns leave a gap below the fence.
    hedgeAndFence(p, g.boardTop() - 20, false);
    p.fillRect(QRectF(0, g.boardTop() - 20, 800, 620), rgb(0x7a5a3a));  // earth behind the step
    houseAndStreet(p, false);
    Rng rng(10);
    for (int row = 0; row < map.rows; ++row) {
        for (int col = 0; col < 9; ++col) drawGroundCell(p, g, row, col, Ground::Grass, rng);
    }
    // The rock face under the raised columns and the ramp of column 3.
    const double bottom = g.boardTop() + g.cellHeight() * map.rows;
    QPainterPath face;
    // The outline follows the lower edge of the board: up the ramp from (280, bottom) to (360,
    // bottom - 20), then level to the right side. It closes 4 below the board, and that overlap is
    // covered by the grass strip filled at the end.
    face.moveTo(280, bottom);
    face.lineTo(360, bottom - 20);
    face.lineTo(760, bottom - 20);
    face.lineTo(760, bottom + 4);
    face.lineTo(280, bottom + 4);
    face.closeSubpath();
    blob(p, face, rgb(0x9a7a58), 1.0);
    p.setPen(QPen(QColor(60, 40, 20, 90), 2));
    // One line more than there are rows, so that the bottom edge of the last row is marked too.
    // Each falls by 20 from x = 360 to 280, parallel to the ramp.
    for (int row = 0; row <= map.rows; ++row) {
        const double y = g.boardTop() + g.cellHeight() * row;
        p.drawLine(QPointF(360, y - 20), QPointF(280, y));
    }
    p.fillRect(QRectF(40, bottom, 720, 600 - bottom), rgb(0x4f9a34));
}

}  // namespace

// Entry point for the board pictures: looks up the map, derives its geometry and hands both to one
// of three scene painters. The roof flag is tested first, highland is recognised by its id, and
// all other ids go to the lawn painter.
QImage mapBackground(const QString& mapId) {
    const BoardMap& map = BoardMap::byId(mapId);
    FormationArgs args;
    args.mapId = mapId;
    // The formation is made only to get the geometry for this map; apart from mapId its arguments
    // keep their defaults. The braces matter: with round brackets C++ would read the line as a
    // function declaration.
    const BoardGeometry g{Formation(args)};
    QImage image(800, 600, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so it is filled before painting.
    image.fill(Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (map.isRoof) {
        drawRoofScene(p, mapId, map, g);
    } else if (mapId == "highland") {
        drawHighland(p, map, g);
    } else {
        drawLawnScene(p, mapId, map, g);
    }
    // The painter is ended before the image is handed out, since a QImage should not be passed on
    // while a painter is still active on it.
    p.end();
    return image;
}

// ------------------------------------------------------------------ interface pictures

namespace {

// The grain lines keep 6 clear of the sides and stop short of the bottom, so they stay inside the
// rounded corners. Save and restore cover only the grain pen, not what roundBlob does to the
// painter.
void woodPanel(QPainter& p, const QRectF& box, double radius, const QColor& wood = rgb(0x9a6434)) {
    roundBlob(p, box, radius, wood, 2.0);
    p.save();
    p.setPen(QPen(wood.darker(125), 1));
    for (double y = box.top() + 6; y < box.bottom() - 4; y += 7) p.drawLine(QPointF(box.left() + 6, y), QPointF(box.right() - 6, y));
    p.restore();
}

// Centres the text in the box by the bounds of its drawn glyphs instead of the font's line height,
// so a word without descenders is centred by eye. The box is not a limit: text that is too large
// runs over it.
void caption(QPainter& p, const QRectF& box, const QString& text, double size, const QColor& colour,
             const QColor& outline = rgb(0x2a1a0a)) {
    QFont font = boldFont(size);
    QPainterPath path;
    path.addText(0, 0, font, text);
    const QRectF b = path.boundingRect();
    path.translate(box.center() - b.center());
    p.save();
    p.setPen(QPen(outline, size * 0.18, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(colour);
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    // The outline pen is centred on the glyph edge and would eat into the letters. Filling a
    // second time without a pen covers its inner half, so at size 20 the pen is 3.6 wide and 1.8
    // of it remains visible outside.
    p.drawPath(path);
    p.restore();
}

// Fixes the scale at 1.0 for the interface pictures, so the coordinates in the functions below are
// picture pixels. Sprites take their scale from the caller instead.
QImage at1x(QSizeF size, const std::function<void(QPainter&)>& draw) { return render(size, 1.0, draw); }

}  // namespace

QImage seedBank() {
    return at1x(QSizeF(595, 87), [](QPainter& p) {
        woodPanel(p, QRectF(1, 1, 593, 85), 8);
        // The sun counter: a sun above a light well for the number at (30, 62) of the board.
        ellipseBlob(p, QRectF(24, 6, 42, 42), rgb(0xffd23a));
        blob(p, starPath(QPointF(45, 27), 22, 16, 12), rgb(0xffc21a), 0.8);
        ellipseBlob(p, QRectF(31, 14, 28, 28), rgb(0xffe45a), 0.8);
        roundBlob(p, QRectF(8, 58, 72, 24), 5, rgb(0xf4e8c4), 1.2);
        // Ten card slots lined up with the cards at 89 + 51 i (the bank is drawn at x = 11).
        for (int i = 0; i < 10; ++i) {
            p.setPen(Qt::NoPen);
            p.setBrush(rgb(0x5a3a1a));
            // The 78 is 89 - 11, the card position less the position of the bank. Slots are 50
            // wide at a spacing of 51, and the tenth ends at 587, just inside the panel's right
            // edge at 594.
            p.drawRoundedRect(QRectF(78 + 51 * i, 8, 50, 70), 4, 4);
        }
    });
}

QImage menuButton() {
    return at1x(QSizeF(112, 46), [](QPainter& p) {
        roundBlob(p, QRectF(4, 12, 104, 30), 8, rgb(0x3a8a3a), 2.0);
        caption(p, QRectF(4, 12, 104, 30), QStringLiteral("MENU"), 16, rgb(0xf8f0b0));
    });
}

QImage brainImage() {
    return at1x(QSizeF(38, 32), [](QPainter& p) {
        brain(p, QPointF(3, 4));
    });
}

QImage shovel() {
    return at1x(QSizeF(80, 80), [](QPainter& p) {
        p.translate(40, 40);
        // The shovel is drawn upright around the origin, which the translation has put at the
        // picture centre. The negative angle turns it counterclockwise, so the grip leans to the
        // upper left and the blade points to the lower right.
        p.rotate(-40);
        roundBlob(p, QRectF(-4, -34, 8, 40), 3, rgb(0xa8743a));
        roundBlob(p, QRectF(-10, -38, 20, 8), 3, rgb(0x8a5a2a));
        QPainterPath blade;
        blade.moveTo(-13, 6);
        blade.lineTo(13, 6);
        blade.lineTo(12, 24);
        blade.quadTo(0, 38, -12, 24);
        blade.closeSubpath();
        blob(p, blade, rgb(0xb8c0c8));
        highlight(p, blade.boundingRect(), 0.4);
    });
}

QImage shovelBank() {
    return at1x(QSizeF(70, 72), [](QPainter& p) {
        woodPanel(p, QRectF(1, 1, 68, 70), 8);
        roundBlob(p, QRectF(7, 7, 56, 58), 6, rgb(0x5a3a1a), 1.0);
    });
}

// Eight frames of 210 by 190 side by side, in the same layout as fogMaskStrip, so frame f of one
// strip matches frame f of the other. This strip holds only opaque colour; frame count and size
// must be changed in both.
QImage fogStrip() {
    QImage image(210 * 8, 190, QImage::Format_RGB32);
    image.fill(rgb(0x9aa6b8));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int f = 0; f < 8; ++f) {
        Rng rng(300 + f);
        p.save();
        // A puff reaches up to 60 from a centre that may lie only 10 from the edge of its frame.
        // Without the clip it would show up in the neighbouring frame.
        p.setClipRect(QRect(210 * f, 0, 210, 190));
        for (int i = 0; i < 26; ++i) {
            const QPointF c(210 * f + rng.range(10, 200), rng.range(10, 180));
            QRadialGradient puff(c, rng.range(30, 60));
            const int shade = int(rng.range(190, 245));
            puff.setColorAt(0, QColor(shade, shade, std::min(255, shade + 8), 220));
            puff.setColorAt(1, QColor(shade, shade, shade, 0));
            p.setPen(Qt::NoPen);
            p.setBrush(puff);
            p.drawEllipse(c, 60, 50);
        }
        p.restore();
    }
    p.end();
    return image;
}

// Draws the brightness pattern that goes with fogStrip, white in the middle of each frame and
// black at its edges. The lobes are painted first, then a second pass over the pixels forces the
// edges down, since the random lobes alone can still be bright there.
QImage fogMaskStrip() {
    QImage image(210 * 8, 190, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int f = 0; f < 8; ++f) {
        Rng rng(500 + f);
        p.save();
        p.setClipRect(QRect(210 * f, 0, 210, 190));
        // A bright soft blob filling the tile with a few lobes, so neighbouring tiles overlap softly.
        for (int i = 0; i < 7; ++i) {
            const QPointF c(210 * f + 105 + rng.range(-35, 35), 95 + rng.range(-30, 30));
            QRadialGradient g(c, rng.range(70, 95));
            g.setColorAt(0, QColor(255, 255, 255));
            g.setColorAt(0.55, QColor(230, 230, 230));
            g.setColorAt(1, QColor(0, 0, 0, 0));
            p.setPen(Qt::NoPen);
            p.setBrush(g);
            p.drawEllipse(c, 95, 95);
        }
        p.restore();
    }
    // Painting must be finished here, as the loop below writes to the same pixels directly.
    p.end();
    // Neighbouring tiles overlap: each frame fades to nothing at its edges, so that no tile shows
    // its rectangle where it meets the next one.
    const auto fade = [](double distance, double margin) {
        const double t = std::clamp(distance / margin, 0.0, 1.0);
        // A smooth step: 0 at the edge, 0.5 at half the margin and 1 from the full margin inwards,
        // with no slope at either end, so the fade shows no crease where it begins and ends.
        return t * t * (3 - 2 * t);
    };
    for (int y = 0; y < image.height(); ++y) {
        // RGB32 stores 32 bits per pixel, which makes the cast to QRgb valid. Another image format
        // would need another access here.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // The 0.5 measures from pixel centres, so the first and last lines are both 0.5 from their
        // edge and the fade is symmetric. It depends on y only and is worked out once per line.
        const double vertical = fade(std::min(y + 0.5, image.height() - y - 0.5), 48);
        for (int x = 0; x < image.width(); ++x) {
            // Position within the frame: x = 209 is the last column of frame 0 and x = 210 is
            // column 0 of frame 1, so the horizontal fade starts anew in each frame.
            const int local = x % 210;
            const double weight = vertical * fade(std::min(local + 0.5, 210 - local - 0.5), 52);
            const int value = static_cast<int>(std::lround(qGray(line[x]) * weight));
            line[x] = qRgb(value, value, value);
        }
    }
    return image;
}

// Six animation frames of 61 by 34 in two rows, soil above and water below. Over the frames the
// specks spread from 6 to 26 while their opacity drops from 255 to 80.
QImage growStrip() {
    return at1x(QSizeF(61 * 6, 68), [](QPainter& p) {
        for (int water = 0; water < 2; ++water) {
            for (int f = 0; f < 6; ++f) {
                // Seeds 700 to 705 for soil and 710 to 715 for water, so no two frames share one.
                Rng rng(700 + f + water * 10);
                const QPointF c(61 * f + 30.5, 34 * water + 24);
                // There is no clip between the frames, so the numbers have to fit: the widest
                // spread of 26 plus a speck radius of up to 4 makes 30, within the 30.5 from the
                // frame centre to its side.
                const double spread = 6 + f * 4;
                const int alpha = 255 - f * 35;
                for (int i = 0; i < 7; ++i) {
                    // Angles from 180 to 360 degrees have a negative sine, which is upwards on the
                    // screen, so the seven specks form an arch over the centre. The added f * 0.8
                    // lets it sink again by up to 4.
                    const double a = M_PI + M_PI * i / 6;
                    const QPointF pt = c + QPointF(std::cos(a) * spread, std::sin(a) * spread * 0.5 + f * 0.8);
                    p.setPen(Qt::NoPen);
                    p.setBrush(water ? QColor(160, 220, 250, alpha) : QColor(120, 86, 50, alpha));
                    p.drawEllipse(pt, rng.range(2, 4), rng.range(1.5, 3));
                }
                p.setBrush(water ? QColor(200, 240, 255, alpha / 2) : QColor(140, 100, 60, alpha / 2));
                p.drawEllipse(c + QPointF(0, 4), spread, 3);
            }
        }
    });
}

QImage clickToContinue() {
    return at1x(QSizeF(230, 40), [](QPainter& p) {
        caption(p, QRectF(0, 0, 230, 40), QStringLiteral("Click to Continue"), 20, rgb(0xf8e04a));
    });
}

// The frame around an 800 by 600 board opening, with a title bar 27 high. Styles 1 to 3 choose a
// tone; style 2 adds bricks and style 3 stars, while the others get plain lines in the title bar.
QImage windowFrame(int style) {
    return at1x(QSizeF(810, 635), [style](QPainter& p) {
        const QColor tones[] = {rgb(0x8a5a2e), rgb(0x6a7078), rgb(0x2e3a5a)};
        // Maps styles 1, 2 and 3 to indexes 0, 1 and 2. Adding 3 before the remainder keeps style
        // 0 from giving a negative index; it lands on 2. The pattern checks below compare the
        // style itself and do not wrap.
        const QColor base = tones[(style - 1 + 3) % 3];
        QLinearGradient g(QPointF(0, 0), QPointF(0, 635));
        g.setColorAt(0, base.lighter(125));
        g.setColorAt(1, base.darker(125));
        p.fillRect(QRectF(0, 0, 810, 635), g);
        p.setPen(QPen(base.darker(150), 1));
        if (style == 2) {
            for (int y = 0; y < 635; y += 16) {
                // Odd courses begin half a brick to the right: y = 0 starts at x = 0, y = 16 at x
                // = 24, y = 32 at 0 again.
                for (int x = (y / 16) % 2 * 24; x < 810; x += 48) p.drawRect(QRectF(x, y, 48, 16));
            }
        } else {
            for (int y = 4; y < 27; y += 6) p.drawLine(QPointF(0, y), QPointF(810, y));
        }
        if (style == 3) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 220, 200));
            Rng rng(3);
            for (int i = 0; i < 30; ++i) p.drawEllipse(QPointF(rng.range(0, 810), rng.range(2, 24)), 1, 1);
        }
        // A lighter rim around the board opening at (3, 27).
        p.setPen(QPen(base.lighter(160), 2));
        p.setBrush(Qt::NoBrush);
        // The pen is 2 wide and centred on this rectangle, so it covers 1 to 3 on the left and 25
        // to 27 at the top and ends exactly where the opening begins. On the right its inner edge
        // is at 803, which is 3 + 800.
        p.drawRect(QRectF(2, 26, 802, 602));
        // Little leaves in the corners of the title bar.
        leaf(p, QPointF(10, 14), QPointF(30, 6), 5, rgb(0x5fb33e));
        leaf(p, QPointF(800, 14), QPointF(780, 6), 5, rgb(0x5fb33e));
    });
}

QImage seedChooserBackground() {
    return at1x(QSizeF(465, 513), [](QPainter& p) {
        woodPanel(p, QRectF(1, 1, 463, 511), 12, rgb(0x7a4a24));
        roundBlob(p, QRectF(10, 4, 445, 32), 8, rgb(0x5a3418), 1.0);
        // A darker tray behind the card grid (25.25, 36 relative to the box top).
        roundBlob(p, QRectF(19, 30, 428, 432), 6, rgb(0x4a2a12), 1.0);
        for (int row = 0; row < 6; ++row) {
            for (int col = 0; col < 8; ++col) {
                p.setPen(Qt::NoPen);
                p.setBrush(rgb(0x3a200c));
                // Eight by six slots at a spacing of 52 by 70. They are 50 by 70, so columns have
                // a gap of 2 and rows touch. The last slot ends at (439.25, 456), inside the tray.
                p.drawRoundedRect(QRectF(25.25 + col * 52, 36 + row * 70, 50, 70), 4, 4);
            }
        }
    });
}

QImage imitaterAddOn() {
    return at1x(QSizeF(66, 93), [](QPainter& p) {
        woodPanel(p, QRectF(1, 1, 64, 91), 8, rgb(0x7a4a24));
        roundBlob(p, QRectF(4, 11, 52, 72), 4, rgb(0x3a200c), 1.0);
    });
}

// Draws one piece of a dialog frame by its name. The header has its own shape; the eight border
// pieces share one routine driven by a table. An unknown name gives a null image, so callers can
// test for that.
QImage dialogPiece(const QString& name) {
    const QColor stone = rgb(0x4a4e64);
    const QColor trim = rgb(0xd7a41b);
    const auto frame = [&](QSizeF size, std::function<void(QPainter&)> draw) { return at1x(size, draw); };
    if (name == "dialog_header") {
        return frame(QSizeF(187, 64), [&](QPainter& p) {
            QPainterPath tomb;
            tomb.moveTo(6, 64);
            tomb.lineTo(6, 30);
            tomb.cubicTo(6, 2, 181, 2, 181, 30);
            tomb.lineTo(181, 64);
            tomb.closeSubpath();
            blob(p, tomb, rgb(0x6a7088), 2);
            p.setPen(QPen(trim, 2));
            // Qt counts arc angles in sixteenths of a degree, counterclockwise from the right,
            // hence the factors of 16: the trim runs from 20 to 160 degrees, over the top of the
            // stone.
            p.drawArc(QRectF(20, 10, 147, 60), 20 * 16, 140 * 16);
        });
    }
    // The flags name the sides that lie on the outside of the finished dialog. A corner has two, a
    // middle piece one; sides without a flag join another piece.
    struct Piece {
        const char* name;
        QSizeF size;
        bool top, bottom, left, right;
    };
    const Piece pieces[] = {
        {"dialog_topleft", {107, 97}, true, false, true, false},   {"dialog_topmiddle", {40, 97}, true, false, false, false},
        {"dialog_topright", {120, 97}, true, false, false, true},  {"dialog_centerleft", {107, 40}, false, false, true, false},
        {"dialog_centerright", {120, 40}, false, false, false, true}, {"dialog_bottomleft", {107, 114}, false, true, true, false},
        {"dialog_bottommiddle", {40, 114}, false, true, false, false}, {"dialog_bottomright", {120, 114}, false, true, false, true},
    };
    for (const Piece& piece : pieces) {
        if (name != piece.name) continue;
        return frame(piece.size, [&](QPainter& p) {
            // The inside of the frame is the panel's own fill; a stone band with a gold trim runs along
            // the outer sides, so the nine pieces join into one frame around the centre fill.
            const double band = 38;
            const QRectF all(0, 0, piece.size.width(), piece.size.height());
            QPainterPath outline;
            // On joining sides the outline goes 20 beyond the picture, more than the corner radius
            // of 18, so its rounding and border fall outside. The top middle piece therefore shows
            // a straight upper edge and runs through to its neighbours on both sides.
            outline.addRoundedRect(all.adjusted(piece.left ? 2 : -20, piece.top ? 2 : -20, piece.right ? -2 : 20,
                                                piece.bottom ? -2 : 20),
                                   18, 18);
            p.setClipPath(outline);
            p.fillRect(all, stone);
            p.setPen(QPen(stone.lighter(125), 1));
            for (double y = 10; y < all.height(); y += 18) p.drawLine(QPointF(0, y), QPointF(all.width(), y));
            // Outer sides give up 38 to the stone band. Joining sides reach 1 past the picture, so
            // the dark fill and the trim lines run right up to the seam.
            const QRectF inner = all.adjusted(piece.left ? band : -1, piece.top ? band : -1, piece.right ? -band : 1,
                                              piece.bottom ? -band : 1);
            p.fillRect(inner, rgb(0x212431));
            p.setPen(QPen(trim, 3));
            if (piece.top) p.drawLine(QPointF(inner.left(), inner.top()), QPointF(inner.right(), inner.top()));
            if (piece.bottom) p.drawLine(QPointF(inner.left(), inner.bottom()), QPointF(inner.right(), inner.bottom()));
            if (piece.left) p.drawLine(QPointF(inner.left(), inner.top()), QPointF(inner.left(), inner.bottom()));
            if (piece.right) p.drawLine(QPointF(inner.right(), inner.top()), QPointF(inner.right(), inner.bottom()));
            p.setPen(QPen(stone.darker(160), 3));
            p.setBrush(Qt::NoBrush);
            // Drawn last, over the stone. The clip is the same path, so only the inner half of the
            // 3 wide border is visible.
            p.drawPath(outline);
        });
    }
    return QImage();
}

QImage shadowImage() {
    return at1x(QSizeF(86, 36), [](QPainter& p) {
        QRadialGradient g(QPointF(43, 18), 43);
        g.setColorAt(0, QColor(0, 0, 0, 110));
        g.setColorAt(0.7, QColor(0, 0, 0, 60));
        g.setColorAt(1, QColor(0, 0, 0, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.save();
        p.scale(1, 36.0 / 86);
        p.drawEllipse(QPointF(43, 43), 43, 43);
        p.restore();
    });
}

QImage spriteFrame(const SpriteDef& def, int row, int col, double pixelScale) {
    Pose pose;
    pose.row = row;
    pose.col = col;
    pose.cols = def.cols;
    pose.mood = moodOf(def, row);
    return render(def.size, pixelScale, [&](QPainter& p) { def.draw(p, pose); });
}

// A 50 by 70 card with a picture window above an empty plate. The definition may be null: the card
// then shows a disc in colourText, which is otherwise ignored. A zombie keeps its own background
// tone even when imitater is set, while the card face still turns grey.
QImage seedCard(const SpriteDef* def, const QString& colourText, bool imitater) {
    return render(QSizeF(50, 70), 1.0, [&](QPainter& p) {
        const bool zombie = def && def->kind == QLatin1String("Zombies");
        roundBlob(p, QRectF(0.5, 0.5, 49, 69), 4, imitater ? rgb(0xd8d8dc) : rgb(0xf2e6b8), 1.0);
        QLinearGradient back(QPointF(0, 4), QPointF(0, 54));
        const QColor top = zombie ? rgb(0x4a6a6a) : imitater ? rgb(0xb0b0b8) : rgb(0x9ad06a);
        back.setColorAt(0, top.lighter(120));
        back.setColorAt(1, top.darker(110));
        p.setPen(QPen(rgb(0x6a5a3a), 0.8));
        p.setBrush(back);
        p.drawRoundedRect(QRectF(4, 4, 42, 50), 3, 3);
        if (def) {
            // Sleepers are shown with the pose of row 1, all others with row 0.
            const int row = def->sleeper ? 1 : 0;
            // Rendered at double size and scaled down when drawn into the window, which keeps more
            // detail than drawing it at the final size.
            QImage frame = spriteFrame(*def, row, 0, 2.0);
            if (imitater) {  // the copy card shows the plant in grey
                for (int y = 0; y < frame.height(); ++y) {
                    QRgb* line = reinterpret_cast<QRgb*>(frame.scanLine(y));
                    for (int x = 0; x < frame.width(); ++x) {
                        // The grey is raised by a quarter and capped at a full channel: 100
                        // becomes 125, and 210 would give 262 and becomes 255.
                        const int v = std::min(255, qGray(line[x]) * 5 / 4);
                        line[x] = qPremultiply(qRgba(v, v, v, qAlpha(qUnpremultiply(line[x]))));
                    }
                }
            }
            const QSizeF box(40, 48);
            // The smaller ratio fits the whole sprite without distorting it. A sprite of 80 by 80
            // gives min(0.5, 0.6) = 0.5, so it is drawn 40 by 40 at (5, 14): centred on x = 25 and
            // standing on the window's lower edge at 54.
            const double s = std::min(box.width() / def->size.width(), box.height() / def->size.height());
            const QSizeF drawn = def->size * s;
            p.drawImage(QRectF(25 - drawn.width() / 2, 54 - drawn.height(), drawn.width(), drawn.height()), frame);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromString(colourText));
            p.drawEllipse(QRectF(13, 17, 24, 24));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(imitater ? rgb(0xf0f0f4) : rgb(0xfaf4dc));
        p.drawRoundedRect(QRectF(6, 57, 38, 10), 3, 3);
        if (imitater) {
            p.setPen(QPen(rgb(0x6a6a78), 1.2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QPointF(40, 10), 4, 4);
            // A three-quarter arc inside the small circle, 270 degrees in Qt's sixteenths.
            p.drawArc(QRectF(37.5, 7.5, 5, 5), 0, 270 * 16);
        }
    });
}

// Shows one sprite frame with the named effect applied to it. Names are compared with their exact
// case, and an unknown name leaves the picture as it is. Without a sprite the frame is null, the
// tint loops have no rows to visit and the card keeps only its window, badge and plate.
QImage effectCard(const QString& name, const SpriteDef* pea) {
    return render(QSizeF(50, 70), 1.0, [&](QPainter& p) {
        roundBlob(p, QRectF(0.5, 0.5, 49, 69), 4, rgb(0xeae0c8), 1.0);
        p.setPen(QPen(rgb(0x6a5a3a), 0.8));
        p.setBrush(rgb(0x6a7aa0));
        p.drawRoundedRect(QRectF(4, 4, 42, 50), 3, 3);
        QImage frame = pea ? spriteFrame(*pea, 0, 0, 2.0) : QImage();
        // A fixed target: unlike in seedCard, the frame is stretched to 40 by 45 whatever its
        // proportions.
        const QRectF target(5, 8, 40, 45);
        auto tinted = [&frame](const std::function<QRgb(QRgb)>& f) {
            // Converted to plain ARGB32, where colour is not multiplied by alpha. The tint
            // functions can then change colour or alpha on their own, as the translucent one does
            // by halving alpha only. The result is a new image; frame changes only where it is
            // assigned.
            QImage out = frame.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < out.height(); ++y) {
                QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
                for (int x = 0; x < out.width(); ++x) line[x] = f(line[x]);
            }
            return out;
        };
        if (name == "Imitater") {
            frame = tinted([](QRgb c) { const int v = std::min(255, qGray(c) * 5 / 4); return qRgba(v, v, v, qAlpha(c)); });
        } else if (name == "Frozen") {
            // Halves red and green and pushes blue up with a cap, so blue 50 becomes 160 and blue
            // 100 would be 260 and becomes 255. Alpha is kept, so transparent pixels stay
            // invisible although their blue is raised.
            frame = tinted([](QRgb c) { return qRgba(qRed(c) / 2, qGreen(c) / 2, std::min(255, qBlue(c) * 2 + 60), qAlpha(c)); });
        } else if (name == "Charm") {
            frame = tinted([](QRgb c) { return qRgba(qRed(c), qGreen(c) / 2, std::min(255, qBlue(c) * 3 / 2 + 40), qAlpha(c)); });
        } else if (name == "Highlights") {
            frame = tinted([](QRgb c) { return qRgba(std::min(255, qRed(c) * 3 / 2), std::min(255, qGreen(c) * 3 / 2), std::min(255, qBlue(c) * 3 / 2), qAlpha(c)); });
        } else if (name == "Ashes") {
            frame = tinted([](QRgb c) { return qRgba(0, 0, 0, qAlpha(c)); });
        } else if (name == "translucent") {
            frame = tinted([](QRgb c) { return qRgba(qRed(c), qGreen(c), qBlue(c), qAlpha(c) / 2); });
        }
        if (name == "Dropshadow") {
            QImage dark = tinted([](QRgb c) { return qRgba(128, 91, 59, qAlpha(c)); });
            // The brown silhouette goes down first, moved by (3, 2), so the normal picture drawn
            // next leaves only its lower right rim visible.
            p.drawImage(target.translated(3, 2), dark);
        }
        p.drawImage(QRectF(target.left(), target.top(), 40, 45), frame);
        if (name == "Frozen") {
            p.setPen(QPen(Qt::white, 1.4));
            for (int k = 0; k < 3; ++k) {
                // Three lines through the same centre at 0, 60 and 120 degrees give a star with
                // six arms.
                const double a = k * M_PI / 3;
                p.drawLine(QPointF(38 + std::cos(a) * 6, 14 + std::sin(a) * 6), QPointF(38 - std::cos(a) * 6, 14 - std::sin(a) * 6));
            }
        } else if (name == "Charm") {
            QPainterPath heart;
            heart.moveTo(38, 20);
            heart.cubicTo(30, 14, 32, 6, 38, 10);
            heart.cubicTo(44, 6, 46, 14, 38, 20);
            blob(p, heart, rgb(0xe04a9a), 0.8);
        } else if (name == "Highlights") {
            blob(p, starPath(QPointF(38, 13), 7, 2.5, 4), rgb(0xfff27a), 0.6);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(rgb(0xfaf4dc));
        p.drawRoundedRect(QRectF(6, 57, 38, 10), 3, 3);
    });
}

QImage appLogo() {
    return render(QSizeF(256, 256), 1.0, [](QPainter& p) {
        QRadialGradient g(QPointF(128, 110), 140);
        g.setColorAt(0, rgb(0x9ad86a));
        g.setColorAt(1, rgb(0x3f8a2e));
        p.setPen(QPen(rgb(0x2a5a1e), 6));
        p.setBrush(g);
        p.drawRoundedRect(QRectF(8, 8, 240, 240), 48, 48);
        // A checkered lawn tile with a pea shooter and a sunflower on it.
        p.save();
        QPainterPath clip;
        clip.addRoundedRect(QRectF(8, 8, 240, 240), 48, 48);
        // The checkered tiles run from 0 to 256 across and down to 258, past the rounded badge,
        // and the clip trims them to its shape. It is dropped again before the plants are drawn.
        p.setClipPath(clip);
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 4; ++c) {
                p.fillRect(QRectF(c * 64, 168 + r * 30, 64, 30), (r + c) % 2 ? rgb(0x5ca63a) : rgb(0x6bb844));
            }
        }
        p.restore();
        QList<SpriteDef> plants;
        addPlants(plants);
        for (const SpriteDef& def : plants) {
            // Plants are found by name in the full list, and one that is absent is simply not
            // drawn. The two rectangles overlap between x = 112 and 128, where the plant later in
            // the list lies on top.
            if (def.name == "Sunflower") p.drawImage(QRectF(24, 54, 104, 117), spriteFrame(def, 0, 0, 3.0));
            if (def.name == "Peashooter") p.drawImage(QRectF(112, 64, 112, 126), spriteFrame(def, 0, 0, 3.0));
        }
    });
}

}  // namespace nuv::art
