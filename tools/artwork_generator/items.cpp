// Our own lawn items, effects and mowers.
#include <cmath>

#include "sprites.h"

namespace nuv::art {
namespace {

// Fills in what the lawn items share: one row, no shadow and the same light value. A caller that
// needs other values changes the returned definition before appending it. With more than one
// column the draw function runs once per frame and can tell the frames apart by pose.col.
SpriteDef item(QString name, QSizeF size, QPointF anchor, std::function<void(QPainter&, const Pose&)> draw,
               int cols = 1, QString kind = QStringLiteral("Prop")) {
    SpriteDef def;
    def.name = std::move(name);
    def.kind = std::move(kind);
    def.light = 1.6;
    def.size = size;
    def.anchor = anchor;
    def.rows = 1;
    def.cols = cols;
    def.shadow = false;
    def.draw = std::move(draw);
    return def;
}

// Draws all three vehicles inside the same 70 x 52 frame. The pool variant returns early, so it
// gets neither handle nor wheels; the roof variant is the ordinary mower with one extra part.
void mower(QPainter& p, const QColor& body, bool pool, bool roof) {
    if (pool) {  // a pool cleaner: a float with a vacuum hose
        roundBlob(p, QRectF(4, 20, 54, 24), 10, body);
        roundBlob(p, QRectF(12, 12, 30, 12), 5, body.lighter(120));
        p.setPen(QPen(rgb(0x3a3a44), 3, Qt::SolidLine, Qt::RoundCap));
        QPainterPath hose(QPointF(56, 30));
        hose.cubicTo(QPointF(66, 30), QPointF(60, 44), QPointF(68, 44));
        p.drawPath(hose);
        p.setPen(QPen(QColor(255, 255, 255, 180), 1.4));
        // Qt counts arc angles in sixteenths of a degree, so this is a half turn from the right
        // end over the top: the upper half of the ellipse.
        p.drawArc(QRectF(0, 40, 62, 10), 0, 180 * 16);
        return;
    }
    p.setPen(QPen(rgb(0x3a3a44), 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(44, 30), QPointF(62, 6));
    p.drawLine(QPointF(56, 6), QPointF(66, 6));
    QPainterPath deck;
    deck.addRoundedRect(QRectF(4, 22, 46, 18), 6, 6);
    blob(p, deck, body);
    roundBlob(p, QRectF(14, 14, 22, 10), 3, rgb(0x3a3a44));
    if (roof) {  // a roof cleaner: a broom head in front
        roundBlob(p, QRectF(0, 36, 14, 10), 2, rgb(0xc8a050));
    }
    // The wheels come last and overlap the deck. The left one spans x 7 to 21, so it also covers
    // part of the broom head, which ends at x 14.
    for (const double x : {14.0, 42.0}) ellipseBlob(p, QRectF(x - 7, 36, 14, 14), rgb(0x2a2a2e));
}

}  // namespace

// Appends to the list without clearing it. Every name must be unique across the whole sprite list,
// since generate() stops on a second drawing of the same name, and it looks sprites up by exact
// spelling. The draw functions work in the units of the size given to item(), with the origin at
// the frame's top left corner; renderSprite() does the scaling to pixels.
void addItems(QList<SpriteDef>& out) {
    out.append(item(QStringLiteral("Rake"), QSizeF(80, 40), QPointF(40, 30), [](QPainter& p, const Pose&) {
        p.setPen(QPen(rgb(0x9a6a3a), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8, 26), QPointF(62, 18));
        roundBlob(p, QRectF(60, 8, 6, 24), 2, rgb(0x8a949e));
        p.setPen(QPen(rgb(0x8a949e), 2, Qt::SolidLine, Qt::RoundCap));
        // The teeth start at x 64, inside the head that ends at x 66, so no gap shows. They sit at
        // y 10, 15, 20, 25 and 30, within the head's 8 to 32.
        for (int i = 0; i < 5; ++i) p.drawLine(QPointF(64, 10 + i * 5), QPointF(72, 10 + i * 5));
    }));
    {
        // Three columns hold three stone shapes: column 1 is a slab, column 2 a cross, and column
        // 0 falls through to the round-topped stone.
        SpriteDef grave = item(QStringLiteral("Tombstones"), QSizeF(70, 80), QPointF(35, 72), [](QPainter& p, const Pose& pose) {
            QPainterPath stone;
            if (pose.col == 1) {
                stone.addRoundedRect(QRectF(14, 20, 42, 54), 4, 4);
            } else if (pose.col == 2) {  // a cross
                stone.addRect(QRectF(29, 14, 12, 60));
                stone.addRect(QRectF(16, 28, 38, 11));
                // Merges the two bars into one outline. Left apart, their edges would cross inside
                // the shape, and the path's default odd-even fill would leave the overlap empty.
                stone = stone.simplified();
            } else {
                stone.moveTo(12, 74);
                stone.lineTo(12, 36);
                stone.cubicTo(12, 10, 58, 10, 58, 36);
                stone.lineTo(58, 74);
                stone.closeSubpath();
            }
            blob(p, stone, rgb(0x8e969c));
            p.setPen(QPen(rgb(0x5e666c), 1.4));
            // The cross has no inscription: its shaft is only 12 wide, from x 29 to 41, and its
            // arms end at y 39, so the lines would hang in the air beside it.
            if (pose.col != 2) {
                p.drawLine(QPointF(26, 40), QPointF(44, 40));
                p.drawLine(QPointF(22, 50), QPointF(48, 50));
                p.drawLine(QPointF(26, 58), QPointF(44, 58));
            }
            p.setPen(Qt::NoPen);
            p.setBrush(rgb(0x5a4030));
            // The earth is drawn after the stone to hide its foot: the stone reaches down to y 74
            // and the mound begins at y 68.
            p.drawEllipse(QRectF(4, 68, 62, 12));
            p.setBrush(rgb(0x5fa83a));
            p.drawEllipse(QRectF(10, 70, 10, 5));
            p.drawEllipse(QRectF(50, 71, 9, 4));
        }, 3);
        grave.shadow = false;
        out.append(grave);
    }
    out.append(item(QStringLiteral("Ladder"), QSizeF(50, 90), QPointF(25, 82), [](QPainter& p, const Pose&) {
        const QColor wood = rgb(0xb88a4a);
        // Each rail is drawn twice, first dark and 6 wide, then lighter and 4 wide, which leaves a
        // dark edge of one unit on both sides. The rungs below use the same method with widths 5
        // and 3.
        p.setPen(QPen(wood.darker(170), 6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(10, 86), QPointF(16, 6));
        p.drawLine(QPointF(38, 86), QPointF(42, 8));
        p.setPen(QPen(wood, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(10, 86), QPointF(16, 6));
        p.drawLine(QPointF(38, 86), QPointF(42, 8));
        for (int i = 0; i < 6; ++i) {
            // Six rungs, at y 16, 29, 42, 55, 68 and 81. They are drawn over the finished rails.
            const double y = 16 + i * 13;
            p.setPen(QPen(wood.darker(170), 5, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(14, y), QPointF(40, y));
            p.setPen(QPen(wood.lighter(110), 3, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(14, y), QPointF(40, y));
        }
    }));
    {
        SpriteDef crater = item(QStringLiteral("Crater"), QSizeF(80, 36), QPointF(40, 26), [](QPainter& p, const Pose&) {
            QRadialGradient g(QPointF(40, 20), 38);
            g.setColorAt(0, rgb(0x2e2418));
            g.setColorAt(0.7, rgb(0x5a4630));
            // Full transparency at radius 38 blends the left and right ends into the ground. The
            // ellipse is only 30 high, so its top and bottom lie about 16 from the centre and stay
            // opaque.
            g.setColorAt(1, QColor(90, 70, 48, 0));
            p.setPen(Qt::NoPen);
            p.setBrush(g);
            p.drawEllipse(QRectF(2, 4, 76, 30));
            p.setBrush(rgb(0x6e5a40));
            // The clods alternate between the upper rim at y 6 and the lower rim at y 30, from x 8
            // to x 73 in steps of 13.
            for (int i = 0; i < 6; ++i) p.drawEllipse(QPointF(8 + i * 13, 6 + (i % 2) * 24), 3, 2);
        });
        // A plain sprite is saved as one single frame and gets no entry in the frame index.
        crater.plain = true;
        out.append(crater);
        // This name differs from the later "Ice" only by case. They are two separate sprites, and
        // generate() gives their picture files distinct names.
        SpriteDef trail = item(QStringLiteral("ice"), QSizeF(80, 26), QPointF(40, 12), [](QPainter& p, const Pose&) {
            QLinearGradient g(QPointF(0, 0), QPointF(0, 26));
            g.setColorAt(0, QColor(230, 248, 255, 230));
            g.setColorAt(1, QColor(150, 205, 230, 230));
            p.setPen(QPen(QColor(120, 180, 210), 1));
            p.setBrush(g);
            p.drawRoundedRect(QRectF(0, 2, 80, 22), 4, 4);
            p.setPen(QPen(QColor(255, 255, 255, 220), 1.2));
            p.drawLine(QPointF(8, 8), QPointF(30, 6));
            p.drawLine(QPointF(44, 14), QPointF(70, 12));
        });
        trail.plain = true;
        out.append(trail);
    }
    out.append(item(QStringLiteral("Stripe"), QSizeF(14, 100), QPointF(7, 92), [](QPainter& p, const Pose&) {
        // Ten blocks of ten units fill the whole height of 100. Even ones are red, so the top
        // block is red and the bottom one white.
        for (int i = 0; i < 10; ++i) {
            p.setPen(Qt::NoPen);
            p.setBrush(i % 2 ? Qt::white : rgb(0xd83030));
            p.drawRect(QRectF(3, i * 10, 8, 10));
        }
    }));
    {
        // The column picks the glaze: 1 is blue, 2 is green, and anything else is the sand colour.
        // Band, dots and rim are derived from it, so a new glaze needs only one more case here.
        SpriteDef front = item(QStringLiteral("ScaryPot"), QSizeF(70, 80), QPointF(35, 74), [](QPainter& p, const Pose& pose) {
            const QColor glaze = pose.col == 1 ? rgb(0x4a7ac0) : pose.col == 2 ? rgb(0x5aa05a) : rgb(0xc8a060);
            QPainterPath vase;
            vase.moveTo(20, 30);
            vase.cubicTo(0, 44, 4, 76, 22, 78);
            vase.lineTo(48, 78);
            vase.cubicTo(66, 76, 70, 44, 50, 30);
            vase.closeSubpath();
            blob(p, vase, glaze);
            p.setPen(QPen(glaze.darker(150), 2));
            p.drawLine(QPointF(10, 52), QPointF(60, 52));
            p.setPen(QPen(glaze.lighter(150), 1.4));
            for (int i = 0; i < 4; ++i) p.drawEllipse(QPointF(18 + i * 11, 62), 3, 3);
            highlight(p, vase.boundingRect(), 0.3);
            // The rim follows the highlight so that it lies on top of the vase body and covers its
            // upper edge at y 30.
            ellipseBlob(p, QRectF(20, 26, 30, 8), glaze.lighter(115));
            p.setPen(QPen(rgb(0x1d1d22), 2, Qt::SolidLine, Qt::RoundCap));  // a question mark
            QPainterPath q(QPointF(30, 40));
            q.cubicTo(QPointF(30, 34), QPointF(42, 34), QPointF(40, 41));
            q.quadTo(QPointF(35, 44), QPointF(35, 47));
            p.drawPath(q);
            // With the round pen cap a single point comes out as a dot two units wide.
            p.drawPoint(QPointF(35, 50));
        }, 3);
        out.append(front);
        // The inside of the mouth, as a picture of its own. Size, anchor and column count match
        // the front, so both halves line up and share frame numbers. The drawing ignores the pose,
        // which makes its three frames identical; keep these values in step with the front.
        SpriteDef back = item(QStringLiteral("ScaryPot_back"), QSizeF(70, 80), QPointF(35, 74), [](QPainter& p, const Pose&) {
            ellipseBlob(p, QRectF(18, 20, 34, 14), rgb(0x5a4630));
            p.setPen(Qt::NoPen);
            p.setBrush(rgb(0x2a2018));
            p.drawEllipse(QRectF(22, 23, 26, 8));
        }, 3);
        out.append(back);
    }
    for (const auto& [name, colour, pool, roof] :
         {std::tuple{QStringLiteral("Lawnmower"), rgb(0xd83a2a), false, false},
          std::tuple{QStringLiteral("Poolcleaner"), rgb(0x3aa0d8), true, false},
          std::tuple{QStringLiteral("Roofcleaner"), rgb(0x8a5ab0), false, true}}) {
        // The draw function is stored in the list and runs long after this loop, so it captures
        // copies. A reference to the loop's tuple would dangle by then.
        const QColor c = colour;
        const bool isPool = pool, isRoof = roof;
        SpriteDef def = item(name, QSizeF(70, 52), QPointF(22, 46), [c, isPool, isRoof](QPainter& p, const Pose&) {
            mower(p, c, isPool, isRoof);
        });
        out.append(def);
    }
    out.append(item(QStringLiteral("Brain"), QSizeF(40, 34), QPointF(20, 28), [](QPainter& p, const Pose&) {
        brain(p, QPointF(4, 6));
    }));
    out.append(item(QStringLiteral("SnowFlakes"), QSizeF(80, 90), QPointF(40, 82), [](QPainter& p, const Pose& pose) {
        // The seed depends on the column, 41 for the first frame and 42 for the second, so each
        // frame gets its own scatter.
        Rng rng(41 + pose.col);
        for (int i = 0; i < 9; ++i) {
            // The margin of 8 exceeds the largest arm length of 7, so no flake is cut off at the
            // frame edge.
            const QPointF c(rng.range(8, 72), rng.range(8, 82));
            const double r = rng.range(3, 7);
            p.setPen(QPen(QColor(255, 255, 255, 230), 1.4, Qt::SolidLine, Qt::RoundCap));
            for (int k = 0; k < 3; ++k) {
                const double a = k * M_PI / 3;
                // Each stroke runs through the centre to both sides, so three strokes at 0, 60 and
                // 120 degrees make six arms.
                p.drawLine(c + QPointF(std::cos(a) * r, std::sin(a) * r), c - QPointF(std::cos(a) * r, std::sin(a) * r));
            }
        }
    }, 2));
    out.append(item(QStringLiteral("BungeeTarget"), QSizeF(70, 34), QPointF(35, 24), [](QPainter& p, const Pose&) {
        for (int i = 0; i < 3; ++i) {
            p.setPen(QPen(rgb(0xe03030), 3));
            p.setBrush(Qt::NoBrush);
            // Position and size change together to keep the rings concentric. The first ring has
            // its centre at 4 + 62 / 2 = 35 and 4 + 26 / 2 = 17, the second at 14 + 42 / 2 = 35
            // and 8.5 + 17 / 2 = 17. The cross lines below meet at the same point.
            p.drawEllipse(QRectF(4 + i * 10, 4 + i * 4.5, 62 - i * 20, 26 - i * 9));
        }
        p.setPen(QPen(rgb(0xe03030), 1.4));
        p.drawLine(QPointF(35, 0), QPointF(35, 34));
        p.drawLine(QPointF(0, 17), QPointF(70, 17));
    }));
    out.append(item(QStringLiteral("Ice"), QSizeF(80, 40), QPointF(40, 30), [](QPainter& p, const Pose&) {
        QPainterPath block;
        block.addRoundedRect(QRectF(2, 10, 76, 26), 5, 5);
        p.setPen(QPen(QColor(110, 170, 200), 1.2));
        // The gradient runs from y 10 to y 36, exactly the top and bottom of the block; move both
        // together.
        QLinearGradient g(QPointF(0, 10), QPointF(0, 36));
        g.setColorAt(0, QColor(240, 252, 255, 235));
        g.setColorAt(1, QColor(160, 214, 236, 235));
        p.setBrush(g);
        p.drawPath(block);
        p.setPen(QPen(Qt::white, 1.4));
        p.drawLine(QPointF(10, 16), QPointF(34, 14));
    }));
    out.append(item(QStringLiteral("Ice1"), QSizeF(24, 40), QPointF(12, 30), [](QPainter& p, const Pose&) {
        QPainterPath edge;
        edge.moveTo(2, 36);
        edge.quadTo(0, 20, 10, 10);
        edge.lineTo(22, 10);
        edge.lineTo(22, 36);
        edge.closeSubpath();
        p.setPen(QPen(QColor(110, 170, 200), 1.2));
        p.setBrush(QColor(200, 236, 250, 235));
        p.drawPath(edge);
    }, 1, QStringLiteral("Prop")));
    out.append(item(QStringLiteral("sun"), QSizeF(56, 56), QPointF(28, 48), [](QPainter& p, const Pose& pose) {
        p.setPen(Qt::NoPen);
        QRadialGradient glow(QPointF(28, 28), 28);
        glow.setColorAt(0, QColor(255, 250, 180, 200));
        // The glow reaches zero alpha at radius 28, which is also the edge of the 56-unit frame,
        // so no hard border shows.
        glow.setColorAt(1, QColor(255, 230, 90, 0));
        p.setBrush(glow);
        p.drawEllipse(QPointF(28, 28), 28, 28);
        blob(p, starPath(QPointF(28, 28), 22, 15, 12, pose.phase() * 30), rgb(0xffd23a), 0.8);
        ellipseBlob(p, QRectF(16, 16, 24, 24), rgb(0xffe45a), 0.8);
    }, 2));
    out.append(item(QStringLiteral("explosion"), QSizeF(90, 90), QPointF(45, 70), [](QPainter& p, const Pose&) {
        // Painted from the outside in: orange star, yellow star, then a pale core of radius 10,
        // each covering the middle of the one before.
        blob(p, starPath(QPointF(45, 45), 44, 24, 9), rgb(0xff7a1a), 1.2);
        blob(p, starPath(QPointF(45, 45), 30, 16, 9, -70), rgb(0xffc23a), 0);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 250, 220));
        p.drawEllipse(QPointF(45, 45), 10, 10);
    }));
    // The anchor sits near the left end, at x 20 of 160, so the cloud stretches to the right of
    // it.
    out.append(item(QStringLiteral("FumeCloud"), QSizeF(160, 60), QPointF(20, 44), [](QPainter& p, const Pose& pose) {
        Rng rng(5 + pose.col);
        for (int i = 0; i < 12; ++i) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(170, 110, 200, 110));
            const double x = 12 + i * 12 + rng.range(-3, 3);
            // Puffs stand about 12 apart with a half width from 12 up to 18.6, so neighbours
            // overlap. Because each is half transparent, the overlaps look denser.
            p.drawEllipse(QPointF(x, 30 + rng.range(-8, 8)), 12 + i * 0.6, 10 + rng.range(0, 4));
        }
    }, 2, QStringLiteral("Plant")));
    // The glow's centre is at y 120 and the anchor at y 158, which puts the light 38 units above
    // the anchor point.
    out.append(item(QStringLiteral("LanternShine"), QSizeF(240, 240), QPointF(120, 158), [](QPainter& p, const Pose&) {
        QRadialGradient glow(QPointF(120, 120), 118);
        glow.setColorAt(0, QColor(255, 246, 170, 120));
        glow.setColorAt(0.6, QColor(255, 240, 150, 60));
        glow.setColorAt(1, QColor(255, 240, 150, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(QPointF(120, 120), 118, 118);
    }, 1, QStringLiteral("Plant")));
    // The anchor lies below the picture, at y 80 of a 70-unit frame, so the canopy floats 10 units
    // above it. An anchor need not be inside the frame.
    out.append(item(QStringLiteral("Umbrellaleaf_BIG"), QSizeF(140, 70), QPointF(70, 80), [](QPainter& p, const Pose&) {
        QPainterPath canopy;
        canopy.moveTo(4, 52);
        canopy.cubicTo(14, 0, 126, 0, 136, 52);
        // Scallops the lower edge from right to left, ending at x 118, 85, 52 and 19. The control
        // point at y 44 lifts each arc to y 48 in its middle. The closing line covers the last
        // stretch back to x 4.
        for (int i = 0; i < 4; ++i) canopy.quadTo(119 - i * 33 + 16, 44, 119 - i * 33 - 1, 52);
        canopy.closeSubpath();
        blob(p, canopy, rgb(0x6ab85a));
        p.setPen(QPen(rgb(0x4a8a3a), 1.2));
        for (int i = 0; i < 5; ++i) p.drawLine(QPointF(70, 10), QPointF(10 + i * 30, 50));
    }, 1, QStringLiteral("Plant")));
    {
        SpriteDef imitater = item(QStringLiteral("Imitater"), QSizeF(80, 90), QPointF(40, 82), [](QPainter& p, const Pose& pose) {
            const double b = pose.bob(1.0);
            QPainterPath body;
            body.moveTo(40, 30 + b);
            // Only the upper points move with the bob while the foot stays at y 84, so the body
            // stretches and squashes on the spot. Swirl, leaf and eyes add the same offset to stay
            // attached.
            body.cubicTo(64, 30 + b, 66, 84, 40, 84);
            body.cubicTo(14, 84, 16, 30 + b, 40, 30 + b);
            blob(p, body, rgb(0xe8e8ec));
            p.setPen(QPen(rgb(0x8a8a96), 1.8));
            p.setBrush(Qt::NoBrush);
            QPainterPath swirl;
            for (int i = 0; i <= 36; ++i) {
                // A spiral in steps of half a radian whose radius grows by 0.3 each time. The last
                // point has radius 10.8 after 18 radians, a little under three turns.
                const double a = i * 0.5;
                const QPointF pt(40 + std::cos(a) * i * 0.3, 58 + b + std::sin(a) * i * 0.3);
                if (i == 0) swirl.moveTo(pt);
                else swirl.lineTo(pt);
            }
            p.drawPath(swirl);
            leaf(p, QPointF(40, 31 + b), QPointF(48, 18 + b), 4, rgb(0xc8c8d0));
            eyes(p, QPointF(42, 46 + b), 10, 3, pose.mood);
        }, 4, QStringLiteral("Plant"));
        // item() fixes one row and no shadow, so both are replaced here. The sheet then holds 3 x
        // 4 = 12 frames.
        imitater.rows = 3;
        imitater.shadow = true;
        out.append(imitater);
    }
}

}  // namespace nuv::art
