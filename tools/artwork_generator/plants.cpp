// Our own drawings of the plants: one friendly cartoon style, facing right (zombies come from the right).
#include <cmath>

#include "sprites.h"

namespace nuv::art {
namespace {

// Builds a catalogue of sprite definitions, each pairing a name with a callback that paints one
// plant for a given pose. Building and painting are separate: addPlants() fills the list, and
// nothing is drawn until a definition's draw function is called with a painter. The wrappers
// plant() and shroom() turn a drawing routine into a definition, passing the pose's mood as an
// argument of its own. Families that look alike share a routine, such as mushroom() or lobber(),
// and the rest are composed directly from the primitives in sprites.h. Shapes are painted back to
// front, so the order of calls within a routine decides what covers what.
const QColor kLeaf = rgb(0x5fb33e);
const QColor kStem = rgb(0x4e9a32);
const QColor kPea = rgb(0x79c84a);

// The point where a plant meets the ground, with y growing downwards. Many routines write their
// coordinates as plain numbers that assume this spot, so moving it would shift the stems and
// ground leaves but not the shapes drawn around them.
QPointF feet() { return QPointF(40, 82); }

// Sizes are fractions of r, so one routine serves radius 15, 13 and 11. The parameter snout
// stretches the tube's length alone; the rim and the opening are placed from the tube's right edge
// and follow it. With r = 15 the tube ends 22.5 right of the centre at snout 1.0 and about 26 at
// 1.25.
void peaHead(QPainter& p, QPointF c, double r, const QColor& colour, Mood mood, double snout = 1.0,
             bool facingLeft = false) {
    // The mirror transform and the pen and brush set below must not leak into the caller's later
    // drawing, so the painter state is restored at the end.
    p.save();
    if (facingLeft) {
        // Translating by twice the centre and then flipping x maps x to 2 * c.x() - x, a mirror
        // about the head's own centre, so the head stays put while the snout changes sides. With
        // the centre at 35 and r = 13, the tube from 42.15 to 54.5 lands on 15.5 to 27.85.
        p.translate(c.x() * 2, 0);
        p.scale(-1, 1);
    }
    // Snout: a short tube ending in a dark opening.
    const QRectF tube(c.x() + r * 0.55, c.y() - r * 0.45, r * 0.95 * snout, r * 0.9);
    roundBlob(p, tube, r * 0.35, colour.darker(105));
    ellipseBlob(p, QRectF(tube.right() - r * 0.3, tube.top() - r * 0.12, r * 0.55, tube.height() + r * 0.24),
                colour);
    p.setPen(Qt::NoPen);
    p.setBrush(rgb(0x20361a));
    p.drawEllipse(QRectF(tube.right() - r * 0.12, tube.top() + r * 0.08, r * 0.28, tube.height() - r * 0.16));
    // The head goes over the snout on purpose: the tube starts 0.55 r from the centre, well inside
    // this circle, and painting the circle later hides that back end.
    ellipseBlob(p, QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), colour);
    highlight(p, QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r));
    // The head is seen from the side, so it gets one eye, set slightly towards the snout. The mood
    // acts on the head through this call alone.
    eye(p, c + QPointF(r * 0.15, -r * 0.25), r * 0.32, mood);
    p.restore();
}

// Call this before peaHead() with the same head position. The stem ends at head + (-2, 8), about
// 8.2 from the centre, and relies on the head circle being painted later to cover that end.
void peaBody(QPainter& p, const Pose& pose, QPointF head, const QColor& leafColour = kLeaf) {
    QPainterPath s(feet() + QPointF(0, -2));
    // The sway is applied to the second control point but not to the end points, so the stem bends
    // while staying fixed to the ground and to the head.
    s.cubicTo(feet() + QPointF(-6, -18), head + QPointF(-8 + pose.sway(1.5), 16), head + QPointF(-2, 8));
    stem(p, s, 4.2, kStem);
    groundLeaves(p, feet(), leafColour);
}

// The value of heads is a switch rather than a count: 2 adds the crest and the eyebrow, and any
// other value draws the plain plant. One head is painted in both cases.
void peashooter(QPainter& p, const Pose& pose, Mood mood, const QColor& colour, int heads = 1) {
    const QPointF head(37, 36 + pose.bob(1.5));
    peaBody(p, pose, head);
    if (heads == 2) {  // repeater: a leafy crest behind the head
        // Both crest leaves start less than 13 from the head's centre, inside its radius of 15, so
        // they have to be painted before the head for their roots to disappear behind it.
        leaf(p, head + QPointF(-10, -8), head + QPointF(-26, -20), 5, kLeaf.darker(115));
        leaf(p, head + QPointF(-12, -2), head + QPointF(-28, -6), 4, kLeaf);
    }
    peaHead(p, head, 15, colour, mood);
    if (heads == 2) {
        p.save();
        p.setPen(QPen(rgb(0x1d1d22), 1.6, Qt::SolidLine, Qt::RoundCap));
        // The eyebrow lies over the finished head and slopes down towards the snout, from 12 above
        // the centre to 9 above it, which gives the stern look. It does not depend on the mood.
        p.drawLine(head + QPointF(-1, -12), head + QPointF(8, -9));
        p.restore();
    }
}

// Petals first, then the disc over their inner ends: a petal runs from 0.55 r to 1.45 r and the
// disc reaches 0.75 r. For r = 18 that is 9.9 to 26.1 against a disc radius of 13.5.
void sunflowerHead(QPainter& p, QPointF c, double r, Mood mood) {
    for (int i = 0; i < 14; ++i) {
        // The state is saved and restored for each petal because rotate() adds to the current
        // transform; without this the angles would pile up instead of stepping evenly by about
        // 25.7 degrees.
        p.save();
        p.translate(c);
        p.rotate(i * 360.0 / 14);
        ellipseBlob(p, QRectF(r * 0.55, -r * 0.28, r * 0.9, r * 0.56), rgb(0xf7c51e), 1.0);
        p.restore();
    }
    ellipseBlob(p, QRectF(c.x() - r * 0.75, c.y() - r * 0.75, r * 1.5, r * 1.5), rgb(0xb8742a));
    // An angry mood is replaced by the normal one, so this flower does not scowl; the other moods
    // pass through to the eyes.
    eyes(p, c + QPointF(0, -r * 0.15), r * 0.55, r * 0.2, mood == Mood::Angry ? Mood::Normal : mood);
    smile(p, c + QPointF(0, r * 0.2), r * 0.6, r * 0.18, 1.2);
}

// The cap is placed from the stalk's height and the stalk stands on feet(). The parameter w is the
// full width of the cap, and the stalk takes 56 percent of it. Details that a caller paints
// afterwards use fixed coordinates and do not follow the cap's bob.
void mushroom(QPainter& p, const Pose& pose, Mood mood, const QColor& cap, const QColor& stalk, double w,
              double capH, double stalkH, bool spots = true) {
    // The bob reaches the cap but not the stalk or the face, so the cap seems to breathe on a
    // still body. A sleeping mushroom does not move at all.
    const double bob = mood == Mood::Asleep ? 0 : pose.bob(1.0);
    const QPointF base = feet();
    const QRectF stalkBox(base.x() - w * 0.28, base.y() - stalkH, w * 0.56, stalkH);
    roundBlob(p, stalkBox, w * 0.18, stalk);
    // The cap's rim sits a quarter of the cap's height below the top of the stalk, which hides the
    // joint. For a width of 30, cap height 16 and stalk height 14, the stalk top is at 68 and the
    // rim at 72 before the bob.
    const double capBottom = base.y() - stalkH + capH * 0.25 + bob;
    QPainterPath capPath;
    capPath.moveTo(base.x() - w / 2, capBottom);
    // A cubic with both control points at the same height rises to three quarters of it, so the
    // factor 1.25 gives a dome of about 0.94 capH. With capH = 16 the top is 15 above the rim.
    capPath.cubicTo(base.x() - w / 2, capBottom - capH * 1.25, base.x() + w / 2, capBottom - capH * 1.25,
                    base.x() + w / 2, capBottom);
    capPath.quadTo(base.x(), capBottom + capH * 0.22, base.x() - w / 2, capBottom);
    blob(p, capPath, cap);
    if (spots) {
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 170));
        p.drawEllipse(QPointF(base.x() - w * 0.2, capBottom - capH * 0.62), w * 0.09, w * 0.07);
        p.drawEllipse(QPointF(base.x() + w * 0.16, capBottom - capH * 0.72), w * 0.07, w * 0.06);
        p.drawEllipse(QPointF(base.x() + w * 0.32, capBottom - capH * 0.3), w * 0.05, w * 0.05);
        p.restore();
    }
    const QPointF face(base.x() + w * 0.03, base.y() - stalkH * 0.55);
    // The eye size follows the width but does not drop below 2, a floor that takes effect for
    // mushrooms narrower than about 22.
    eyes(p, face, w * 0.22, std::max(2.0, w * 0.09), mood);
    // A sleeper gets the zzz mark beside the cap in place of the smile.
    if (mood == Mood::Asleep) {
        zzz(p, QPointF(base.x() + w * 0.3, capBottom - capH * 0.9), 5);
    } else {
        smile(p, face + QPointF(0, w * 0.1), w * 0.16, w * 0.04, 1.0);
    }
}

// Wall-like body whose features are placed by fractions of the height, so the short and the tall
// nut share the code. At height 50 the shell's top is at 32 and the eyes at 48; at height 92 the
// top is at -10, above the drawing origin, and the eyes at about 19.4.
void nut(QPainter& p, const Pose& pose, Mood mood, double height, const QColor& colour) {
    const double bob = pose.bob(0.8);
    const QRectF box(40 - 20, 82 - height + bob, 40, height);
    QPainterPath shell;
    shell.addRoundedRect(box, 19, 22);
    blob(p, shell, colour);
    p.save();
    p.setPen(QPen(colour.darker(130), 1.0));
    // Qt takes arc angles in sixteenths of a degree, counter-clockwise from three o'clock, hence
    // the factor 16 here and in the other arcs. This one runs from 100 to 180 degrees, along the
    // upper left of the shell.
    p.drawArc(box.adjusted(6, 8, -20, -height * 0.4), 100 * 16, 80 * 16);
    p.drawArc(box.adjusted(22, height * 0.5, -5, -6), 280 * 16, 60 * 16);
    p.restore();
    highlight(p, box, 0.25);
    eyes(p, QPointF(44, box.top() + height * 0.32), 12, 3.6, mood);
    smile(p, QPointF(45, box.top() + height * 0.5), 6, 1.2);
}

// Shared body of the catapult plants; they differ in the head's colour and in what lies in the
// basket. The callback ammo gets the painter and the point to centre its drawing on. It is called
// unconditionally, so it must hold a function: calling an empty std::function throws.
void lobber(QPainter& p, const Pose& pose, Mood mood, const QColor& head,
            const std::function<void(QPainter&, QPointF)>& ammo) {
    groundLeaves(p, feet(), kLeaf, 1.3);
    const double b = pose.bob(1.0);
    // The catapult arm rises from behind the body and holds the basket over it.
    QPainterPath arm(QPointF(30, 58 + b));
    // The arm's tip and the basket below add the same second bob on top of b, so they swing
    // together, further than the body does, without coming apart.
    arm.cubicTo(QPointF(18, 44 + b), QPointF(14, 30 + b), QPointF(24, 22 + b + pose.bob(2)));
    stem(p, arm, 3.2, kStem.darker(110));
    const QPointF basket(26, 18 + b + pose.bob(2));
    QPainterPath cup;
    cup.moveTo(basket + QPointF(-13, -3));
    cup.quadTo(basket + QPointF(0, 12), basket + QPointF(13, -3));
    cup.closeSubpath();
    blob(p, cup, kLeaf.darker(125));
    // The load is painted after the cup and centred 7 above the basket point, so it rests on top
    // of the cup's rim and covers part of it.
    ammo(p, basket + QPointF(0, -7));
    // A round leafy head with a face, on a short stalk.
    const QRectF body(24, 44 + b, 36, 32);
    stemLine(p, feet() + QPointF(0, -2), body.center() + QPointF(0, 10), 5, kStem);
    for (int i = 0; i < 5; ++i) {
        // The step of 1.26 radians is close to a fifth of a full turn, so five leaves surround the
        // head almost evenly, starting at the upper left. Their tips lie on an ellipse of 22 by 18
        // around a head of 18 by 16, so just the points show once the head covers the rest. Each
        // leaf is a little darker than the one before.
        leaf(p, body.center(), body.center() + QPointF(std::cos(i * 1.26 - 2.2) * 22, std::sin(i * 1.26 - 2.2) * 18), 6,
             head.darker(105 + i * 4));
    }
    ellipseBlob(p, body, head);
    highlight(p, body, 0.3);
    eyes(p, body.center() + QPointF(5, -3), 11, 3.4, mood);
    smile(p, body.center() + QPointF(6, 6), 8, 1.6);
}

// An open mouth, slightly wider than high. It restores the painter, so callers can go on with the
// pen and brush they had.
void mouthO(QPainter& p, QPointF c, double r) {
    p.save();
    p.setPen(QPen(rgb(0x1d1d22), 1.0));
    p.setBrush(rgb(0x6a2a2a));
    p.drawEllipse(c, r, r * 0.8);
    p.restore();
}

// Adapts a three-argument drawing routine to the two-argument form stored in the definition,
// reading the mood from the pose at each call. The kind is set to Plant here; callers that need
// another kind, or other flags or sizes, change the result before appending it.
SpriteDef plant(QString name, std::function<void(QPainter&, const Pose&, Mood)> draw) {
    SpriteDef def;
    def.name = std::move(name);
    def.kind = QStringLiteral("Plant");
    // The routine is held through a shared pointer, so copying the definition's draw function
    // copies a pointer and the copies go on sharing one routine.
    auto shared = std::make_shared<std::function<void(QPainter&, const Pose&, Mood)>>(std::move(draw));
    def.draw = [shared](QPainter& p, const Pose& pose) { (*shared)(p, pose, pose.mood); };
    return def;
}

// Same as plant() but flagged as a sleeper. The flag does not change the painting: the routine
// draws a sleeping mushroom when the pose's mood says so.
SpriteDef shroom(QString name, std::function<void(QPainter&, const Pose&, Mood)> draw) {
    SpriteDef def = plant(std::move(name), std::move(draw));
    def.sleeper = true;
    return def;
}

}  // namespace

// Appends the plants in a fixed order and leaves what the list already holds in place, so a second
// call on the same list would add every entry again. The drawing lambdas capture nothing; what
// varies between frames comes in through the pose.
void addPlants(QList<SpriteDef>& out) {
    // --- containers
    {
        SpriteDef lily = plant(QStringLiteral("Lilypad"), [](QPainter& p, const Pose& pose, Mood) {
            const double b = pose.bob(0.6);
            QPainterPath pad;
            pad.moveTo(40, 80 + b);
            // The arc starts at 60 degrees and sweeps 320, leaving open the 40 degrees between 20
            // and 60. Closing the path through the starting point near the middle turns that gap
            // into the pad's notch, at the upper right.
            pad.arcTo(QRectF(8, 62 + b, 64, 26), 60, 320);
            pad.closeSubpath();
            blob(p, pad, rgb(0x4fa84a));
            p.setPen(QPen(rgb(0x3b8a37), 1.0));
            // The veins run from the middle to x = 16, 28, 40, 52 and 64, ending alternately at
            // height 68 and 80 so that they spread over the pad.
            for (int i = 0; i < 5; ++i) p.drawLine(QPointF(40, 75 + b), QPointF(16 + i * 12, 68 + b + (i % 2) * 12));
            highlight(p, QRectF(8, 62 + b, 64, 26), 0.25);
        });
        lily.kind = QStringLiteral("Container");
        lily.shadow = false;
        out.append(lily);
        SpriteDef pot = plant(QStringLiteral("Pot"), [](QPainter& p, const Pose& pose, Mood) {
            // The pose's row selects a variant of the pot rather than a mood: row 1 is a lighter
            // clay with a sprout, row 2 is grey, and other rows get the standard clay.
            const QColor clay = pose.row == 2 ? rgb(0x8a8f96) : pose.row == 1 ? rgb(0xc97a4a) : rgb(0xb8683c);
            QPainterPath body;
            body.moveTo(18, 62);
            body.lineTo(62, 62);
            body.lineTo(56, 84);
            body.quadTo(40, 88, 24, 84);
            body.closeSubpath();
            blob(p, body, clay);
            roundBlob(p, QRectF(14, 56, 52, 10), 4, clay.lighter(112));
            p.setPen(Qt::NoPen);
            p.setBrush(rgb(0x5a3b22));
            p.drawEllipse(QRectF(19, 57.5, 42, 5));
            if (pose.row == 1) {  // a leaf sprouting from the soil
                leaf(p, QPointF(40, 59), QPointF(48, 48), 3, kLeaf);
            }
        });
        pot.kind = QStringLiteral("Container");
        out.append(pot);
    }
    // --- shooters
    out.append(plant(QStringLiteral("Peashooter"), [](QPainter& p, const Pose& pose, Mood m) { peashooter(p, pose, m, kPea); }));
    out.append(plant(QStringLiteral("Repeater"), [](QPainter& p, const Pose& pose, Mood m) {
        peashooter(p, pose, m, rgb(0x4f9e3a), 2);
    }));
    out.append(plant(QStringLiteral("Snowpea"), [](QPainter& p, const Pose& pose, Mood m) {
        const QPointF head(37, 36 + pose.bob(1.5));
        peaBody(p, pose, head, rgb(0x62b8d0));
        // A crown of five frosty leaves. Their tips are 18, 21, 24, 21 and 18 above the head's
        // centre, highest in the middle, and their roots lie inside the head, so they are painted
        // before it.
        for (int i = 0; i < 5; ++i) {
            leaf(p, head + QPointF(-6 + i * 3, -12), head + QPointF(-16 + i * 7, -24 + std::abs(i - 2) * 3), 2.5,
                 rgb(0xbfeaf7));
        }
        peaHead(p, head, 15, rgb(0x8fd3ea), m);
    }));
    out.append(plant(QStringLiteral("Gatlingpea"), [](QPainter& p, const Pose& pose, Mood m) {
        const QPointF head(35, 36 + pose.bob(1.5));
        peaBody(p, pose, head);
        peaHead(p, head, 15, rgb(0x3f8f3a), m, 1.25);
        // An army helmet with a short brim.
        QPainterPath helmet;
        // Painted after the head so that it sits on it. The helmet's lower edge, 4 above the
        // centre, passes across the eye, whose centre is 3.75 above, and the brim covers a little
        // more.
        helmet.moveTo(head + QPointF(-16, -4));
        helmet.cubicTo(head + QPointF(-16, -24), head + QPointF(16, -24), head + QPointF(16, -4));
        helmet.closeSubpath();
        blob(p, helmet, rgb(0x4d5a2c));
        roundBlob(p, QRectF(head.x() - 2, head.y() - 6, 24, 4), 2, rgb(0x3f4a24));
    }));
    out.append(plant(QStringLiteral("Threepeater"), [](QPainter& p, const Pose& pose, Mood m) {
        const QPointF root = feet();
        const QPointF heads[3] = {QPointF(30, 26 + pose.bob(1.2)), QPointF(30, 58 + pose.bob(1.0)),
                                  QPointF(42, 42 + pose.bob(1.4))};
        // Stems and heads are drawn in separate loops so that no stem crosses a head. The heads
        // overlap slightly, and the foremost one is last in the array, so it ends up on top.
        for (const QPointF& h : heads) stemLine(p, root + QPointF(0, -2), h + QPointF(-4, 6), 3.5, kStem);
        groundLeaves(p, root, kLeaf);
        for (const QPointF& h : heads) peaHead(p, h, 11, kPea, m);
    }));
    out.append(plant(QStringLiteral("Splitpea"), [](QPainter& p, const Pose& pose, Mood m) {
        const QPointF head(40, 38 + pose.bob(1.5));
        peaBody(p, pose, head);
        // The left-facing head comes first and the right-facing one partly covers it, their
        // centres being 10 apart with a radius of 13. The snout length of 1.0 is written out just
        // to reach the parameter after it.
        peaHead(p, head + QPointF(-5, 0), 13, kPea, m, 1.0, true);
        peaHead(p, head + QPointF(5, 0), 13, kPea, m);
    }));
    out.append(plant(QStringLiteral("Cactus"), [](QPainter& p, const Pose& pose, Mood m) {
        const double b = pose.bob(0.8);
        // The bob is added to the top and taken off the height, so the bottom edge stays at 82 and
        // the body stretches instead of leaving the ground.
        QRectF body(28, 28 + b, 24, 54 - b);
        roundBlob(p, body, 11, rgb(0x5aa04a));
        roundBlob(p, QRectF(14, 46 + b, 12, 20), 6, rgb(0x5aa04a));
        roundBlob(p, QRectF(54, 40 + b, 12, 20), 6, rgb(0x5aa04a));
        p.setPen(QPen(rgb(0xf5f0c8), 1.0));
        // Six pairs of spines, 8 apart, beginning one unit outside the body's sides. The
        // right-hand ones sit 3 lower, so the two sides do not line up.
        for (int i = 0; i < 6; ++i) {
            const double y = 34 + b + i * 8;
            p.drawLine(QPointF(27, y), QPointF(23, y - 2));
            p.drawLine(QPointF(53, y + 3), QPointF(57, y + 1));
        }
        ellipseBlob(p, QRectF(34, 20 + b, 12, 10), rgb(0xf06aa0));
        eyes(p, QPointF(42, 44 + b), 9, 3, m);
        mouthO(p, QPointF(43, 53 + b), 2.2);
    }));
    // --- sun makers
    out.append(plant(QStringLiteral("Sunflower"), [](QPainter& p, const Pose& pose, Mood m) {
        const QPointF head(40, 34 + pose.bob(1.5));
        QPainterPath s(feet());
        s.cubicTo(QPointF(34, 66), QPointF(44, 56), head + QPointF(0, 10));
        stem(p, s, 4, kStem);
        groundLeaves(p, feet(), kLeaf);
        // The sway shifts the head but not the stem. The stem ends 10 below the unshifted centre,
        // within the disc's radius of 13.5, which keeps the joint covered for a small sway.
        sunflowerHead(p, head + QPointF(pose.sway(1.2), 0), 18, m);
    }));
    out.append(plant(QStringLiteral("Twinsunflower"), [](QPainter& p, const Pose& pose, Mood m) {
        // The bob is added to one head and subtracted from the other, so one rises while the other
        // sinks.
        const QPointF a(26, 34 + pose.bob(1.5)), b(54, 30 - pose.bob(1.5));
        stemLine(p, feet(), a + QPointF(2, 10), 3.6, kStem);
        stemLine(p, feet(), b + QPointF(-2, 10), 3.6, kStem);
        groundLeaves(p, feet(), kLeaf);
        sunflowerHead(p, a, 14, m);
        sunflowerHead(p, b, 14, m);
    }));
    out.append(plant(QStringLiteral("Marigold"), [](QPainter& p, const Pose& pose, Mood m) {
        const QPointF head(40, 46 + pose.bob(1.2));
        stemLine(p, feet(), head + QPointF(0, 8), 3.5, kStem);
        groundLeaves(p, feet(), kLeaf);
        // Two rings of twelve petals, 30 degrees apart. The second is turned by 15 degrees to fill
        // the gaps of the first and is shorter, reaching 14 from the centre instead of 19, so both
        // colours stay visible.
        for (int ring = 0; ring < 2; ++ring) {
            for (int i = 0; i < 12; ++i) {
                p.save();
                p.translate(head);
                p.rotate(i * 30 + ring * 15);
                ellipseBlob(p, QRectF(6 - ring * 3, -5, 13 - ring * 2, 10), ring ? rgb(0xffa12a) : rgb(0xf27d1e), 0.9);
                p.restore();
            }
        }
        ellipseBlob(p, QRectF(head.x() - 8, head.y() - 8, 16, 16), rgb(0xffd35a));
        eyes(p, head + QPointF(0, -1), 7, 2.2, m);
        smile(p, head + QPointF(0, 3), 5, 1.0, 1.0);
    }));
    // --- walls
    out.append(plant(QStringLiteral("Wallnut"), [](QPainter& p, const Pose& pose, Mood m) {
        nut(p, pose, m, 50, rgb(0xb9864a));
    }));
    {
        SpriteDef tall = plant(QStringLiteral("Tallnut"), [](QPainter& p, const Pose& pose, Mood m) {
            nut(p, pose, m, 92, rgb(0xa36f3c));
        });
        // The shell is 92 high and rises above the drawing origin, so this plant sets a size and
        // an anchor of its own. The anchor lies 20 below feet(), which the drawing itself still
        // uses as its ground line.
        tall.size = QSizeF(80, 110);
        tall.anchor = QPointF(40, 102);
        out.append(tall);
    }
    {
        // The pumpkin is drawn in two halves around the plant it shelters.
        SpriteDef front = plant(QStringLiteral("Pumpkin"), [](QPainter& p, const Pose&, Mood m) {
            QPainterPath shell;
            shell.moveTo(6, 56);
            shell.cubicTo(4, 92, 76, 92, 74, 56);
            shell.cubicTo(70, 70, 10, 70, 6, 56);
            blob(p, shell, rgb(0xf08a24));
            p.setPen(QPen(rgb(0xb85a12), 1.2));
            for (const double x : {18.0, 30.0, 50.0, 62.0}) {  // the ridges of the shell
                QPainterPath ridge(QPointF(x, 66));
                // The ridges are mirrored about the middle at x = 40: they bulge outwards and then
                // turn in. The one at 18 bends through 15 and ends at 20, and the one at 62 bends
                // through 65 and ends at 60.
                ridge.quadTo(QPointF(x + (x < 40 ? -3 : 3), 78), QPointF(x + (x < 40 ? 2 : -2), 86));
                p.drawPath(ridge);
            }
            // Carved eyes and a grin on the front of the shell.
            p.setPen(Qt::NoPen);
            p.setBrush(rgb(0x5a2a08));
            p.drawPolygon(QPolygonF({QPointF(22, 72), QPointF(30, 70), QPointF(27, 77)}));
            p.drawPolygon(QPolygonF({QPointF(50, 70), QPointF(58, 72), QPointF(53, 77)}));
            if (m == Mood::Angry) p.drawRect(QRectF(30, 80, 20, 2.5));
            else p.drawChord(QRectF(30, 76, 20, 8), 180 * 16, 180 * 16);
        });
        front.kind = QStringLiteral("Shell");
        front.shadow = false;
        out.append(front);
        SpriteDef back = plant(QStringLiteral("Pumpkin_back"), [](QPainter& p, const Pose&, Mood) {
            QPainterPath shell;
            shell.moveTo(6, 60);
            shell.cubicTo(2, 10, 78, 10, 74, 60);
            // In the middle this lower edge dips to 67.5, while the front half's upper edge dips
            // to 66.5. The halves therefore overlap, and changing one curve without the other
            // could open a gap between them.
            shell.cubicTo(70, 70, 10, 70, 6, 60);
            blob(p, shell, rgb(0xd2701a));
            p.setPen(QPen(rgb(0xa8540f), 1.2));
            p.drawArc(QRectF(20, 20, 40, 80), 40 * 16, 100 * 16);
            stemLine(p, QPointF(40, 24), QPointF(44, 12), 4, rgb(0x6b8a2a));
            leaf(p, QPointF(42, 18), QPointF(56, 14), 4, kLeaf);
        });
        back.kind = QStringLiteral("Shell");
        out.append(back);
    }
    out.append(plant(QStringLiteral("Garlic"), [](QPainter& p, const Pose& pose, Mood m) {
        const double b = pose.bob(0.8);
        QPainterPath bulb;
        bulb.moveTo(40, 32 + b);
        // The bob moves the tip and the shoulders while the base stays at 84, so the bulb
        // stretches rather than hops.
        bulb.cubicTo(66, 44 + b, 66, 84, 40, 84);
        bulb.cubicTo(14, 84, 14, 44 + b, 40, 32 + b);
        blob(p, bulb, rgb(0xf1ead2));
        p.setPen(QPen(rgb(0xc9bea0), 1.0));
        p.drawArc(QRectF(24, 44 + b, 18, 40), 100 * 16, 160 * 16);
        p.drawArc(QRectF(38, 44 + b, 18, 40), 280 * 16, 160 * 16);
        stemLine(p, QPointF(40, 34 + b), QPointF(38, 22 + b), 3, rgb(0x9ab85a));
        eyes(p, QPointF(42, 58 + b), 10, 3, m);
        smile(p, QPointF(42, 66 + b), 6, 1.4);
    }));
    // --- instant plants
    out.append(plant(QStringLiteral("Cherrybomb"), [](QPainter& p, const Pose& pose, Mood m) {
        const double b = pose.bob(1.0);
        // The stems start at the cherries, which bob in opposite directions, and meet at the fixed
        // point (44, 22). Each start uses the same sign of b as its cherry and lies inside it, so
        // the fruit painted later hides the stem's end.
        QPainterPath s1(QPointF(28, 50 + b)), s2(QPointF(54, 54 - b));
        s1.quadTo(QPointF(34, 26), QPointF(44, 22));
        s2.quadTo(QPointF(50, 30), QPointF(44, 22));
        stem(p, s1, 2.4, kStem);
        stem(p, s2, 2.4, kStem);
        leaf(p, QPointF(44, 22), QPointF(56, 14), 4, kLeaf);
        for (const QPointF& c : {QPointF(26, 64 + b), QPointF(54, 66 - b)}) {
            ellipseBlob(p, QRectF(c.x() - 15, c.y() - 15, 30, 30), rgb(0xd92b2b));
            highlight(p, QRectF(c.x() - 15, c.y() - 15, 30, 30), 0.4);
            // Plants that attack at once scowl by default: the normal mood becomes the angry one,
            // while a blink or another mood is kept. The same substitution appears in several
            // routines below.
            eyes(p, c + QPointF(2, -2), 9, 2.8, m == Mood::Normal ? Mood::Angry : m);
            mouthO(p, c + QPointF(3, 6), 2.5);
        }
    }));
    out.append(plant(QStringLiteral("Jalapeno"), [](QPainter& p, const Pose& pose, Mood m) {
        const double b = pose.bob(1.0);
        QPainterPath pepper(QPointF(34, 26 + b));
        pepper.cubicTo(QPointF(56, 30 + b), QPointF(54, 70), QPointF(38, 84));
        pepper.cubicTo(QPointF(34, 66), QPointF(22, 44), QPointF(34, 26 + b));
        blob(p, pepper, rgb(0xd8311f));
        highlight(p, pepper.boundingRect(), 0.35);
        stemLine(p, QPointF(36, 28 + b), QPointF(30, 16 + b), 3, kStem);
        eyes(p, QPointF(42, 44 + b), 9, 3, m == Mood::Normal ? Mood::Angry : m);
        smile(p, QPointF(43, 53 + b), 5, -1.2);
    }));
    out.append(plant(QStringLiteral("Squash"), [](QPainter& p, const Pose& pose, Mood m) {
        const double b = pose.bob(1.0);
        QPainterPath body;
        body.moveTo(18, 82);
        body.cubicTo(8, 40 + b, 72, 40 + b, 62, 82);
        body.closeSubpath();
        blob(p, body, rgb(0x6fae3a));
        stemLine(p, QPointF(40, 48 + b), QPointF(42, 36 + b), 3.4, rgb(0x6b8a2a));
        groundLeaves(p, feet(), kLeaf, 1.2);
        eyes(p, QPointF(44, 62 + b), 14, 3.6, m == Mood::Normal ? Mood::Angry : m);
        smile(p, QPointF(45, 72 + b), 9, -1.6, 1.6);
    }));
    out.append(plant(QStringLiteral("Potatomine"), [](QPainter& p, const Pose& pose, Mood m) {
        p.setPen(Qt::NoPen);
        p.setBrush(rgb(0x6b4a2a));
        p.drawEllipse(QRectF(14, 74, 52, 12));
        ellipseBlob(p, QRectF(20, 58, 40, 26), rgb(0xc8a060));
        p.setPen(QPen(rgb(0x555555), 1.6));
        p.drawLine(QPointF(40, 58), QPointF(40, 46));
        p.setPen(Qt::NoPen);
        // The lamp alternates with the pose's column, bright red on even columns and pale on odd
        // ones, so it flashes as the columns are played in turn. Nothing else about the body
        // moves.
        p.setBrush(pose.col % 2 == 0 ? rgb(0xff3030) : rgb(0xffa0a0));
        p.drawEllipse(QPointF(40, 44), 3.5, 3.5);
        eyes(p, QPointF(42, 68), 9, 2.6, m);
    }));
    out.append(plant(QStringLiteral("Chomper"), [](QPainter& p, const Pose& pose, Mood m) {
        // This plant has no eyes, so a blink shows as the jaws snapping almost shut. The upper jaw
        // rises by this amount and the lower one drops by 0.4 of it: a blink leaves a gap of 2.8
        // at the front, against about 14 otherwise.
        const double open = m == Mood::Blink ? 2 : 10 + pose.bob(3);
        QPainterPath s(feet());
        s.cubicTo(QPointF(30, 66), QPointF(26, 52), QPointF(32, 44));
        stem(p, s, 4.5, kStem);
        groundLeaves(p, feet(), kLeaf, 1.2);
        const QPointF jaw(40, 36);
        QPainterPath top;
        top.moveTo(jaw + QPointF(-14, 0));
        top.cubicTo(jaw + QPointF(-18, -26), jaw + QPointF(26, -26), jaw + QPointF(30, -open));
        top.lineTo(jaw + QPointF(-14, 0));
        QPainterPath bottom;
        bottom.moveTo(jaw + QPointF(-14, 2));
        bottom.cubicTo(jaw + QPointF(-14, 22), jaw + QPointF(24, 20), jaw + QPointF(30, open * 0.4));
        bottom.lineTo(jaw + QPointF(-14, 2));
        p.setPen(Qt::NoPen);
        p.setBrush(rgb(0x6a1640));
        // The dark throat and the teeth are painted before the two jaws, which then cover their
        // rough edges.
        p.drawPolygon(QPolygonF({jaw + QPointF(-12, 0), jaw + QPointF(28, -open), jaw + QPointF(28, open * 0.4)}));
        p.setBrush(Qt::white);
        for (int i = 0; i < 4; ++i) {
            const double x = jaw.x() + 2 + i * 7;
            // The teeth step upwards with the slanting upper jaw, at 0.2, 0.4, 0.6 and 0.8 of the
            // opening, and so follow the jaw as it moves.
            p.drawPolygon(QPolygonF({QPointF(x, jaw.y() - open * (0.2 + i * 0.2)), QPointF(x + 4, jaw.y() - open * (0.2 + i * 0.2)),
                                     QPointF(x + 2, jaw.y() - open * (0.2 + i * 0.2) + 5)}));
        }
        blob(p, top, rgb(0xa23fb0));
        blob(p, bottom, rgb(0x8c2f9c));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 150));
        p.drawEllipse(jaw + QPointF(-2, -14), 3, 2);
        p.drawEllipse(jaw + QPointF(10, -16), 2.5, 2);
    }));
    // --- mushrooms (frame row 0 asleep)
    out.append(shroom(QStringLiteral("Puffshroom"), [](QPainter& p, const Pose& pose, Mood m) {
        mushroom(p, pose, m, rgb(0xb06ac8), rgb(0xe8dcc8), 30, 16, 14);
    }));
    out.append(shroom(QStringLiteral("Sunshroom"), [](QPainter& p, const Pose& pose, Mood m) {
        mushroom(p, pose, m, rgb(0xf2c53a), rgb(0xf4e6c0), 34, 18, 16);
    }));
    out.append(shroom(QStringLiteral("Fumeshroom"), [](QPainter& p, const Pose& pose, Mood m) {
        mushroom(p, pose, m, rgb(0x9c5ab8), rgb(0xd8c6a8), 52, 26, 26);
        // The cap is 52 wide and ends at x = 66, so the nozzle, from 56 to 72, begins on the cap
        // and sticks out towards the enemy.
        roundBlob(p, QRectF(56, 46, 16, 14), 6, rgb(0x8a4aa6));  // the nozzle
        p.setPen(Qt::NoPen);
        p.setBrush(rgb(0x3a1a48));
        p.drawEllipse(QRectF(66, 49, 5, 8));
    }));
    out.append(shroom(QStringLiteral("Hypnoshroom"), [](QPainter& p, const Pose& pose, Mood m) {
        mushroom(p, pose, m, rgb(0xe0509a), rgb(0xf0d8e8), 46, 28, 22, false);
        p.save();
        p.setPen(QPen(rgb(0x3ad0c8), 2.0));
        // drawPath() also fills with the current brush, so the brush is cleared to leave the swirl
        // a bare line.
        p.setBrush(Qt::NoBrush);
        QPainterPath swirl;
        // A spiral of 41 points. The angle grows by 0.45 radians a step, 18 in total or nearly
        // three turns, while the radius grows from 0 to 12.8 across and 8 down. The first point
        // needs moveTo(), since a path that begins with lineTo() would start from the origin.
        for (int i = 0; i <= 40; ++i) {
            const double a = i * 0.45;
            const QPointF pt(40 + std::cos(a) * i * 0.32, 42 + std::sin(a) * i * 0.2);
            if (i == 0) swirl.moveTo(pt);
            else swirl.lineTo(pt);
        }
        p.drawPath(swirl);
        p.restore();
    }));
    out.append(shroom(QStringLiteral("Scaredyshroom"), [](QPainter& p, const Pose& pose, Mood m) {
        mushroom(p, pose, m, rgb(0xa878c8), rgb(0xe6dcc6), 34, 18, 46);
    }));
    out.append(shroom(QStringLiteral("Iceshroom"), [](QPainter& p, const Pose& pose, Mood m) {
        mushroom(p, pose, m, rgb(0x7cc8e8), rgb(0xdff4fa), 48, 26, 22);
        p.save();
        p.setPen(QPen(QColor(255, 255, 255, 220), 1.4));
        for (int i = 0; i < 5; ++i) p.drawLine(QPointF(22 + i * 9, 40), QPointF(24 + i * 9, 46 + (i % 2) * 3));
        p.restore();
    }));
    out.append(shroom(QStringLiteral("Doomshroom"), [](QPainter& p, const Pose& pose, Mood m) {
        mushroom(p, pose, m, rgb(0x4a3a6a), rgb(0x9a8ab0), 54, 32, 22, false);
        p.save();
        p.setPen(QPen(rgb(0xd8c8f0), 1.6));
        p.drawArc(QRectF(26, 30, 14, 10), 0, 180 * 16);
        p.drawArc(QRectF(42, 28, 12, 10), 0, 180 * 16);
        p.restore();
    }));
    out.append(shroom(QStringLiteral("Seashroom"), [](QPainter& p, const Pose& pose, Mood m) {
        mushroom(p, pose, m, rgb(0x3ab8a8), rgb(0xd6f0ea), 30, 16, 14);
        p.setPen(QPen(rgb(0x7ad0f0), 1.2));
        p.drawArc(QRectF(14, 78, 52, 8), 0, 180 * 16);
    }));
    out.append(shroom(QStringLiteral("Magnetshroom"), [](QPainter& p, const Pose& pose, Mood m) {
        mushroom(p, pose, m, rgb(0x8a5ab0), rgb(0xe0d2c0), 40, 18, 22);
        // A horseshoe magnet held up above the cap.
        QPainterPath horseshoe;
        horseshoe.addEllipse(QRectF(26, 14, 28, 26));
        QPainterPath inner;
        inner.addEllipse(QRectF(33, 21, 14, 12));
        QPainterPath cut;
        cut.addRect(QRectF(24, 30, 32, 14));
        // Cutting an inner ellipse out of the outer one leaves a ring, and removing everything
        // below y = 30 opens it into a horseshoe. The legs are 7 wide, from 26 to 33 and from 47
        // to 54, and the pale tips use the same spans to cover the cut ends, so these numbers have
        // to change together.
        blob(p, horseshoe.subtracted(inner).subtracted(cut), rgb(0xd83030));
        roundBlob(p, QRectF(26, 28, 7, 5), 1, rgb(0xd8d8e0));
        roundBlob(p, QRectF(47, 28, 7, 5), 1, rgb(0xd8d8e0));
    }));
    {
        SpriteDef gloom = shroom(QStringLiteral("Gloomshroom"), [](QPainter& p, const Pose& pose, Mood m) {
            for (int i = 0; i < 7; ++i) {  // tentacle-like spikes around the cap
                // The angles run from 200 to 338 degrees. With y pointing down this is the upper
                // half of the circle, so the spikes fan out above the cap. They are painted first
                // and the mushroom covers their roots.
                const double a = (200 + i * 23) * M_PI / 180;
                const QPointF base(40 + std::cos(a) * 18, 52 + std::sin(a) * 12);
                leaf(p, base, base + QPointF(std::cos(a) * 14, std::sin(a) * 12), 3, rgb(0x6a3a8a));
            }
            mushroom(p, pose, m, rgb(0x7a4aa0), rgb(0xc6b0d8), 50, 26, 24, false);
        });
        out.append(gloom);
        // The cloud is a sprite of its own. It is built with plant() and not shroom(), so the
        // sleeper flag is set by hand below. When asleep it paints nothing, leaving an empty
        // frame.
        SpriteDef puff = plant(QStringLiteral("GloomPuff"), [](QPainter& p, const Pose& pose, Mood m) {
            if (m == Mood::Asleep) return;  // the puff shows only while the gloom-shroom is awake
            // The seed depends on the column, so the jitter differs from column to column and does
            // not rely on frames painted earlier.
            Rng rng(7 + pose.col);
            for (int i = 0; i < 9; ++i) {
                // Nine puffs at 40 degree steps close a full circle, which the phase turns slowly.
                // The radius varies around 26 and is flattened to 0.6 vertically, so the ring
                // seems to lie on the ground.
                const double a = i * 40 * M_PI / 180 + pose.phase() * 2;
                const double r = 26 + rng.range(-4, 4);
                const QPointF c(40 + std::cos(a) * r, 56 + std::sin(a) * r * 0.6);
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(150, 90, 190, 120));
                p.drawEllipse(c, 9 + rng.range(0, 4), 7 + rng.range(0, 3));
            }
        });
        puff.shadow = false;
        puff.sleeper = true;
        out.append(puff);
    }
    // --- water plants
    out.append(plant(QStringLiteral("Tanglekelp"), [](QPainter& p, const Pose& pose, Mood m) {
        for (int i = 0; i < 6; ++i) {
            QPainterPath w(QPointF(22 + i * 7, 84));
            // The roots stay at y = 84 while the middle and the tip sway, the tip with the larger
            // argument. Tip heights cycle through 52, 56 and 60 to make the bunch uneven.
            w.cubicTo(QPointF(14 + i * 8 + pose.sway(3), 70), QPointF(30 + i * 5, 62), QPointF(20 + i * 8 + pose.sway(4), 52 + (i % 3) * 4));
            stem(p, w, 3, i % 2 ? rgb(0x3f8a4a) : rgb(0x4fa05a));
        }
        eyes(p, QPointF(42, 70), 10, 3, m);
        p.setPen(QPen(rgb(0x7ad0f0), 1.4));
        p.drawArc(QRectF(10, 78, 60, 10), 0, 180 * 16);
    }));
    out.append(plant(QStringLiteral("Cattail"), [](QPainter& p, const Pose& pose, Mood m) {
        QPainterPath pad;
        pad.addEllipse(QRectF(8, 68, 64, 20));
        blob(p, pad, rgb(0x4fa84a));
        const QPointF head(40, 46 + pose.bob(1.0));
        ellipseBlob(p, QRectF(head.x() - 14, head.y() - 12, 28, 26), rgb(0xf0a0c0));
        leaf(p, head + QPointF(-8, -8), head + QPointF(-14, -22), 4, rgb(0xf0a0c0));
        leaf(p, head + QPointF(8, -8), head + QPointF(14, -22), 4, rgb(0xf0a0c0));
        QPainterPath tail(head + QPointF(10, 8));
        tail.cubicTo(head + QPointF(26, 10), head + QPointF(30, -12), head + QPointF(20, -26));
        stem(p, tail, 2.5, rgb(0x6b8a2a));
        // The tuft is centred at (19, -29) from the head and the tail ends at (20, -26), inside
        // it, so painting the tuft later hides the end. The ears, the tail and the tuft are placed
        // from the head and bob with it, while the pad stays still.
        ellipseBlob(p, QRectF(head.x() + 14, head.y() - 36, 10, 14), rgb(0x8a5a2a));
        eyes(p, head + QPointF(2, 0), 9, 3, m);
        smile(p, head + QPointF(2, 6), 5, 1.0, 1.0);
    }));
    // --- fire and light
    out.append(plant(QStringLiteral("Torchwood"), [](QPainter& p, const Pose& pose, Mood m) {
        // The flame's foot is fixed at y = 36 and its tips flicker. The trunk starts at 32 and is
        // painted afterwards, so it covers the foot and the fire appears to rise from inside.
        QPainterPath flame(QPointF(22, 36));
        flame.cubicTo(QPointF(20, 16 + pose.bob(3)), QPointF(34, 20), QPointF(38, 4 + pose.bob(4)));
        flame.cubicTo(QPointF(44, 18), QPointF(60, 12 + pose.sway(3)), QPointF(58, 36));
        flame.closeSubpath();
        blob(p, flame, rgb(0xff8a1a), 0.8);
        QPainterPath inner(QPointF(30, 36));
        inner.cubicTo(QPointF(30, 24), QPointF(38, 26), QPointF(40, 16 + pose.bob(2)));
        inner.cubicTo(QPointF(44, 26), QPointF(52, 24), QPointF(50, 36));
        blob(p, inner, rgb(0xffd23a), 0);
        roundBlob(p, QRectF(20, 32, 40, 52), 8, rgb(0x8a5a30));
        ellipseBlob(p, QRectF(20, 28, 40, 10), rgb(0xc08a50));
        p.setPen(QPen(rgb(0x6a4220), 1.0));
        p.drawLine(QPointF(28, 44), QPointF(26, 80));
        p.drawLine(QPointF(52, 46), QPointF(54, 80));
        eyes(p, QPointF(42, 54), 12, 3.4, m == Mood::Normal ? Mood::Angry : m);
        smile(p, QPointF(42, 64), 8, 1.4);
    }));
    out.append(plant(QStringLiteral("Plantern"), [](QPainter& p, const Pose& pose, Mood m) {
        p.setPen(Qt::NoPen);
        // The gradient fades to full transparency at radius 36, exactly the radius of the circle
        // drawn with it, so the glow has no visible rim. If one radius changes, the other must
        // follow. It is painted first, to lie behind the plant.
        QRadialGradient glow(QPointF(40, 40), 36);
        glow.setColorAt(0, QColor(255, 240, 150, 120));
        glow.setColorAt(1, QColor(255, 240, 150, 0));
        p.setBrush(glow);
        p.drawEllipse(QPointF(40, 40), 36, 36);
        stemLine(p, feet(), QPointF(40, 58), 4, kStem);
        groundLeaves(p, feet(), kLeaf);
        const QRectF lamp(24, 22 + pose.bob(1.0), 32, 36);
        roundBlob(p, lamp, 12, rgb(0xffd84a));
        roundBlob(p, QRectF(30, lamp.top() - 6, 20, 7), 3, rgb(0x6b8a2a));
        eyes(p, lamp.center() + QPointF(2, -2), 10, 3, m);
        smile(p, lamp.center() + QPointF(2, 5), 6, 1.2);
    }));
    // --- defenders
    out.append(plant(QStringLiteral("Umbrellaleaf"), [](QPainter& p, const Pose& pose, Mood m) {
        const double b = pose.bob(1.0);
        stemLine(p, feet(), QPointF(40, 40 + b), 3.2, kStem);
        groundLeaves(p, feet(), kLeaf);
        QPainterPath canopy;
        canopy.moveTo(10, 40 + b);
        canopy.cubicTo(14, 14 + b, 66, 14 + b, 70, 40 + b);
        canopy.quadTo(40, 32 + b, 10, 40 + b);
        blob(p, canopy, rgb(0x6ab85a));
        ellipseBlob(p, QRectF(28, 56, 24, 22), rgb(0x7cc86a));
        eyes(p, QPointF(42, 64), 8, 2.6, m);
        smile(p, QPointF(42, 70), 5, 1.0, 1.0);
    }));
    out.append(plant(QStringLiteral("Blover"), [](QPainter& p, const Pose& pose, Mood m) {
        stemLine(p, feet(), QPointF(40, 46), 3.2, kStem);
        groundLeaves(p, feet(), kLeaf);
        p.save();
        p.translate(40, 40);
        // The three leaves are 120 degrees apart, so a turn of 120 brings them back onto each
        // other: the pattern repeats whenever the phase has advanced by 1.
        p.rotate(pose.phase() * 120);
        for (int i = 0; i < 3; ++i) {
            p.save();
            p.rotate(i * 120);
            QPainterPath heart;
            heart.moveTo(0, 0);
            heart.cubicTo(-14, -8, -10, -26, 0, -20);
            heart.cubicTo(10, -26, 14, -8, 0, 0);
            blob(p, heart, rgb(0x5abf4a));
            p.restore();
        }
        // Leaving the rotated state here keeps the face upright while the leaves spin behind it.
        p.restore();
        ellipseBlob(p, QRectF(33, 33, 14, 14), rgb(0x7ad06a));
        eyes(p, QPointF(40, 39), 6, 2, m);
    }));
    {
        SpriteDef caltrop = plant(QStringLiteral("Caltrop"), [](QPainter& p, const Pose&, Mood m) {
            QPainterPath base;
            base.addRoundedRect(QRectF(8, 72, 64, 12), 6, 6);
            blob(p, base, rgb(0x6a8a3a));
            spikeRow(p, 7, 9, 4.5, 62, 3, rgb(0xd8d0c0));
            eyes(p, QPointF(40, 78), 9, 2.2, m == Mood::Normal ? Mood::Angry : m);
        });
        caltrop.shadow = false;
        out.append(caltrop);
        SpriteDef rock = plant(QStringLiteral("Spikerock"), [](QPainter& p, const Pose&, Mood m) {
            QPainterPath base;
            base.moveTo(6, 84);
            base.cubicTo(8, 64, 72, 64, 74, 84);
            base.closeSubpath();
            blob(p, base, rgb(0x7a7f86));
            spikeRow(p, 6, 11, 6, 54, 6, rgb(0xa8aeb6));
            eyes(p, QPointF(42, 77), 10, 2.6, m == Mood::Normal ? Mood::Angry : m);
        });
        rock.shadow = false;
        out.append(rock);
    }
    out.append(plant(QStringLiteral("Starfruit"), [](QPainter& p, const Pose& pose, Mood m) {
        groundLeaves(p, feet(), kLeaf);
        const QPointF c(40, 56 + pose.bob(1.5));
        blob(p, starPath(c, 26, 12, 5, -90 + pose.sway(4)), rgb(0xf6d23a));
        // The face is placed from the centre c alone, so it bobs with the star but does not rock
        // with the sway added to the star's angle.
        eyes(p, c + QPointF(0, -2), 8, 2.6, m);
        smile(p, c + QPointF(0, 4), 6, 1.2);
    }));
    out.append(plant(QStringLiteral("Gravebuster"), [](QPainter& p, const Pose& pose, Mood m) {
        groundLeaves(p, feet(), kLeaf, 1.4);
        const double b = pose.bob(2.0);
        QPainterPath body;
        body.moveTo(12, 80);
        body.cubicTo(6, 40 + b, 74, 40 + b, 68, 80);
        body.closeSubpath();
        blob(p, body, rgb(0x5aa04a));
        for (int i = 0; i < 5; ++i) {
            // The tips are spaced 13 apart against 11 for the roots, so the tuft spreads outwards,
            // and every second tip stands 6 higher.
            leaf(p, QPointF(18 + i * 11, 56 + b), QPointF(14 + i * 13, 40 + b - (i % 2) * 6), 3, rgb(0x7cc060));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(rgb(0x2a4a1a));
        p.drawEllipse(QRectF(26, 64 + b, 28, 8));
        eyes(p, QPointF(40, 58 + b), 14, 3, m == Mood::Normal ? Mood::Angry : m);
    }));
    {
    SpriteDef coffee = plant(QStringLiteral("Coffeebean"), [](QPainter& p, const Pose& pose, Mood m) {
        const QPointF c(40, 26 + pose.bob(2.0));
        ellipseBlob(p, QRectF(c.x() - 11, c.y() - 14, 22, 28), rgb(0x8a5a32));
        p.setPen(QPen(rgb(0x4a2a12), 1.4));
        p.drawArc(QRectF(c.x() - 3, c.y() - 12, 6, 24), 90 * 16, 180 * 16);
        leaf(p, c + QPointF(0, -13), c + QPointF(10, -22), 3.5, kLeaf);
        eyes(p, c + QPointF(2, -2), 8, 2.4, m);
        smile(p, c + QPointF(2, 5), 5, 1.0, 1.0);
    });
    coffee.shadow = false;  // it sits on top of the plant below it
    out.append(coffee);
    }
    // --- lobbers
    out.append(plant(QStringLiteral("Cabbagepult"), [](QPainter& p, const Pose& pose, Mood m) {
        // The inner lambda is handed to lobber(), which calls it with the basket position.
        // Everything it draws is relative to c, so the load travels with the arm.
        lobber(p, pose, m, rgb(0x8ccf5a), [](QPainter& q, QPointF c) {
            ellipseBlob(q, QRectF(c.x() - 8, c.y() - 7, 16, 14), rgb(0xb8e27a));
            q.setPen(QPen(rgb(0x6aa040), 0.8));
            q.drawArc(QRectF(c.x() - 5, c.y() - 6, 10, 12), 60 * 16, 240 * 16);
        });
    }));
    out.append(plant(QStringLiteral("Cornpult"), [](QPainter& p, const Pose& pose, Mood m) {
        lobber(p, pose, m, rgb(0xf2d24a), [](QPainter& q, QPointF c) {
            roundBlob(q, QRectF(c.x() - 6, c.y() - 6, 12, 10), 3, rgb(0xf8e27a));
        });
        // Painted after lobber(), so the husk leaves lie in front of the body. Their coordinates
        // are fixed, and they stay still while the head bobs between them.
        leaf(p, QPointF(30, 66), QPointF(20, 48), 5, kLeaf);
        leaf(p, QPointF(48, 66), QPointF(56, 48), 5, kLeaf);
    }));
    out.append(plant(QStringLiteral("Melonpult"), [](QPainter& p, const Pose& pose, Mood m) {
        lobber(p, pose, m, rgb(0x6aae5a), [](QPainter& q, QPointF c) {
            ellipseBlob(q, QRectF(c.x() - 11, c.y() - 9, 22, 18), rgb(0x3f8f3a));
            q.setPen(QPen(rgb(0x9ad06a), 1.2));
            q.drawArc(QRectF(c.x() - 6, c.y() - 9, 12, 18), 90 * 16, 180 * 16);
        });
    }));
    out.append(plant(QStringLiteral("Wintermelon"), [](QPainter& p, const Pose& pose, Mood m) {
        lobber(p, pose, m, rgb(0x78b8c6), [](QPainter& q, QPointF c) {
            ellipseBlob(q, QRectF(c.x() - 11, c.y() - 9, 22, 18), rgb(0x7ab8d8));
            q.setPen(QPen(Qt::white, 1.2));
            q.drawLine(c + QPointF(-6, -2), c + QPointF(6, 2));
            q.drawLine(c + QPointF(-2, -6), c + QPointF(2, 6));
        });
    }));
    // --- magnets and the cob cannon
    out.append(plant(QStringLiteral("GoldMagnet"), [](QPainter& p, const Pose& pose, Mood m) {
        groundLeaves(p, feet(), kLeaf, 1.2);
        stemLine(p, feet(), QPointF(40, 50), 4, kStem);
        const double b = pose.bob(1.0);
        QPainterPath horseshoe;
        horseshoe.addEllipse(QRectF(18, 16 + b, 44, 40));
        QPainterPath inner;
        inner.addEllipse(QRectF(29, 27 + b, 22, 18));
        QPainterPath cut;
        cut.addRect(QRectF(16, 40 + b, 48, 20));
        // The same construction as the smaller magnet above, with legs 11 wide. The ellipses, the
        // cut, the tips and the eyes add the same b, so the parts stay joined while it bobs.
        blob(p, horseshoe.subtracted(inner).subtracted(cut), rgb(0xf2c230));
        roundBlob(p, QRectF(18, 38 + b, 11, 7), 1, rgb(0xe8e8f0));
        roundBlob(p, QRectF(51, 38 + b, 11, 7), 1, rgb(0xe8e8f0));
        eyes(p, QPointF(40, 22 + b), 9, 2.6, m);
    }));
    {
        SpriteDef cob = plant(QStringLiteral("Cobcannon"), [](QPainter& p, const Pose& pose, Mood m) {
            // Two cells wide: the cannon sits across both columns.
            for (int i = 0; i < 2; ++i) {
                leaf(p, QPointF(30 + i * 100, 82), QPointF(6 + i * 100, 64), 7, kLeaf.darker(110));
                leaf(p, QPointF(50 + i * 60, 82), QPointF(80 + i * 50, 66), 7, kLeaf);
            }
            const double b = pose.bob(1.0);
            QPainterPath cob;
            // A corner radius of 15 is half the height of 30, which makes both ends of the cob
            // full half circles.
            cob.addRoundedRect(QRectF(24, 40 + b, 110, 30), 15, 15);
            blob(p, cob, rgb(0xf0cc3a));
            p.save();
            p.setPen(QPen(rgb(0xc89a20), 1.0));
            // The kernel grid: ten upright lines from x = 36 to 117 and three long rows at 48, 56
            // and 64 before the bob. The lines stop short of the outline so that they do not run
            // over it.
            for (int i = 0; i < 10; ++i) p.drawLine(QPointF(36 + i * 9, 42 + b), QPointF(36 + i * 9, 68 + b));
            for (int j = 0; j < 3; ++j) p.drawLine(QPointF(28, 48 + b + j * 8), QPointF(130, 48 + b + j * 8));
            p.restore();
            leaf(p, QPointF(30, 72 + b), QPointF(90, 78), 8, rgb(0x7cc060));
            leaf(p, QPointF(30, 44 + b), QPointF(84, 30 + b), 8, rgb(0x6ab050));
            roundBlob(p, QRectF(128, 44 + b, 14, 22), 5, rgb(0x5a6a3a));
            eyes(p, QPointF(112, 52 + b), 10, 3.2, m);
        });
        cob.size = QSizeF(160, 90);
        // The picture is 160 wide, but the anchor stays at the same place as feet() instead of the
        // middle, so the cannon lines up by its left cell and extends to the right.
        cob.anchor = QPointF(40, 82);
        out.append(cob);
    }
}

}  // namespace nuv::art
