// Our own zombies: one shambling figure facing left, dressed up with hats, props and vehicles.
#include <cmath>

#include "sprites.h"

namespace nuv::art {
namespace {

const QColor kSkin = rgb(0x9fb58c);
const QColor kCoat = rgb(0x6e5a44);
const QColor kPants = rgb(0x4e5f73);

enum class Hat { None, Cone, Bucket, Football, Miner, Afro, Snorkel, Backup, Pole };
// Where a prop is painted depends on its depth: Balloon, Pole and Pogo go behind the body, Duck
// moves with the torso, and the held ones are drawn in the final switch of zombie(). A value
// without a case there still gets the ordinary reaching arm.
enum class Prop { None, Flag, Newspaper, Screen, Pole, Jack, Ladder, Pogo, Balloon, Duck };

// Plain aggregate filled by position in addZombies(), so field order matters: the Jack zombie's
// three values set hat, prop and coat. Three neighbouring fields are QColor, and swapping them
// would still compile while colouring the wrong part.
struct Look {
    Hat hat = Hat::None;
    Prop prop = Prop::None;
    QColor coat = kCoat;
    QColor skin = kSkin;
    QColor pants = kPants;
    bool tie = true;
    // Swaps the torso colour for a fixed pale one, hides the shirt and tie whatever `tie` says,
    // and lightens the front arm when no prop case draws that arm.
    bool furry = false;
    bool redEyes = false;
};

void limb(QPainter& p, QPointF a, QPointF b, double width, const QColor& colour) {
    QPainterPath path(a);
    path.lineTo(b);
    stem(p, path, width, colour);
}

// Draws a face around centre `c` with offsets that are multiples of `r`, so one routine serves
// radii from 12 (the bobsled crew) to 17 (the giant). From `look` it reads only skin and redEyes.
// Painter state is saved and restored around the features, so their pens and brushes do not reach
// the caller.
void head(QPainter& p, QPointF c, double r, const Look& look, Mood mood) {
    ellipseBlob(p, QRectF(c.x() + r * 0.75, c.y() - r * 0.2, r * 0.4, r * 0.55), look.skin.darker(110));  // ear
    QPainterPath skull;
    skull.addEllipse(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r * 1.05));
    blob(p, skull, look.skin);
    p.save();
    // Big round eye in front, a smaller one behind; zombies look left.
    const QColor ink = rgb(0x1d1d22);
    p.setPen(QPen(ink, 1.0));
    p.setBrush(look.redEyes ? rgb(0xff4030) : rgb(0xf8f6e8));
    p.drawEllipse(c + QPointF(-r * 0.45, -r * 0.15), r * 0.34, r * 0.36);
    p.drawEllipse(c + QPointF(r * 0.2, -r * 0.22), r * 0.26, r * 0.28);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    // moodOf() gives Blink to row 1 of the "Zombies" kind. Here it replaces the pupils with one
    // lid line across the front eye; the other moods share the same open eyes, with pupils set
    // left of each eye's centre to keep the gaze to the left.
    if (mood == Mood::Blink) {
        p.setPen(QPen(ink, 1.4));
        p.drawLine(c + QPointF(-r * 0.75, -r * 0.15), c + QPointF(-r * 0.15, -r * 0.15));
    } else {
        p.drawEllipse(c + QPointF(-r * 0.55, -r * 0.12), r * 0.09, r * 0.09);
        p.drawEllipse(c + QPointF(r * 0.12, -r * 0.2), r * 0.08, r * 0.08);
    }
    // A slack mouth with one tooth.
    p.setPen(QPen(ink, 1.0));
    p.setBrush(rgb(0x3a2222));
    QPainterPath mouth(c + QPointF(-r * 0.75, r * 0.5));
    mouth.quadTo(c + QPointF(-r * 0.3, r * 0.85), c + QPointF(r * 0.1, r * 0.55));
    mouth.quadTo(c + QPointF(-r * 0.3, r * 0.6), c + QPointF(-r * 0.75, r * 0.5));
    p.drawPath(mouth);
    p.setBrush(rgb(0xf4f0d8));
    p.drawRect(QRectF(c.x() - r * 0.42, c.y() + r * 0.55, r * 0.16, r * 0.16));
    // A few hairs.
    p.setPen(QPen(rgb(0x2a2a2a), 1.0));
    p.drawLine(c + QPointF(r * 0.1, -r), c + QPointF(r * 0.25, -r * 1.3));
    p.drawLine(c + QPointF(r * 0.35, -r * 0.92), c + QPointF(r * 0.6, -r * 1.2));
    p.restore();
}

// Works from the same centre and radius as head(), so a caller must pass matching values and call
// this afterwards, or the skull would cover the hat's lower edge. It does not save the painter, so
// a pen set in one of the cases may still be set when it returns.
void hat(QPainter& p, QPointF c, double r, Hat kind) {
    switch (kind) {
        case Hat::None:
            break;
        case Hat::Cone: {
            QPainterPath cone(c + QPointF(-r * 0.2, -r * 2.3));
            cone.lineTo(c + QPointF(r * 0.85, -r * 0.55));
            cone.lineTo(c + QPointF(-r * 1.0, -r * 0.55));
            cone.closeSubpath();
            blob(p, cone, rgb(0xf0821e));
            p.setPen(QPen(QColor(255, 255, 255, 200), r * 0.18));
            p.drawLine(c + QPointF(-r * 0.6, -r * 1.1), c + QPointF(r * 0.45, -r * 1.1));
            roundBlob(p, QRectF(c.x() - r * 1.2, c.y() - r * 0.7, r * 2.3, r * 0.3), 2, rgb(0xd86a12));
            break;
        }
        case Hat::Bucket: {
            QPainterPath bucket;
            bucket.moveTo(c + QPointF(-r * 1.05, -r * 0.4));
            bucket.lineTo(c + QPointF(-r * 0.8, -r * 1.9));
            bucket.lineTo(c + QPointF(r * 0.8, -r * 1.9));
            bucket.lineTo(c + QPointF(r * 1.05, -r * 0.4));
            bucket.closeSubpath();
            blob(p, bucket, rgb(0x9aa4ae));
            p.setPen(QPen(rgb(0x6a737c), 1.0));
            // The side narrows from 1.05r at -0.4r to 0.8r at -1.9r, so at -1.0r it is 1.05 - 0.25
            // * 0.4 = 0.95r and the seam ends exactly on the outline. Reshaping the bucket means
            // recomputing this.
            p.drawLine(c + QPointF(-r * 0.95, -r * 1.0), c + QPointF(r * 0.95, -r * 1.0));
            highlight(p, bucket.boundingRect(), 0.35);
            break;
        }
        case Hat::Football: {
            QPainterPath helmet;
            helmet.addEllipse(QRectF(c.x() - r * 1.1, c.y() - r * 1.25, r * 2.2, r * 1.7));
            blob(p, helmet, rgb(0xc82828));
            p.setPen(QPen(rgb(0xd8d8d8), 1.6));
            p.drawLine(c + QPointF(-r * 1.05, -r * 0.1), c + QPointF(-r * 1.2, r * 0.6));
            p.drawLine(c + QPointF(-r * 1.2, r * 0.2), c + QPointF(-r * 0.4, r * 0.25));
            p.setPen(QPen(Qt::white, r * 0.15));
            // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so
            // this is the upper half of a narrow ellipse: a stripe over the crown.
            p.drawArc(QRectF(c.x() - r * 0.2, c.y() - r * 1.25, r * 0.4, r * 1.7), 0, 180 * 16);
            break;
        }
        case Hat::Miner: {
            QPainterPath helmet;
            helmet.moveTo(c + QPointF(-r * 1.1, -r * 0.45));
            helmet.cubicTo(c + QPointF(-r * 1.1, -r * 1.6), c + QPointF(r * 1.1, -r * 1.6), c + QPointF(r * 1.1, -r * 0.45));
            helmet.closeSubpath();
            blob(p, helmet, rgb(0xe8c030));
            roundBlob(p, QRectF(c.x() - r * 0.85, c.y() - r * 1.05, r * 0.4, r * 0.35), 2, rgb(0xfff4a0));
            break;
        }
        case Hat::Afro: {
            ellipseBlob(p, QRectF(c.x() - r * 1.3, c.y() - r * 1.7, r * 2.6, r * 1.6), rgb(0x2a1a12));
            break;
        }
        case Hat::Backup: {
            ellipseBlob(p, QRectF(c.x() - r * 1.1, c.y() - r * 1.45, r * 2.2, r * 1.1), rgb(0x3a2a1a));
            break;
        }
        case Hat::Snorkel: {
            roundBlob(p, QRectF(c.x() - r * 0.95, c.y() - r * 0.5, r * 1.5, r * 0.75), r * 0.3, QColor(120, 200, 230, 200));
            QPainterPath tube(c + QPointF(r * 0.3, r * 0.4));
            tube.lineTo(c + QPointF(r * 0.5, -r * 1.6));
            stem(p, tube, r * 0.22, rgb(0xf0c020));
            break;
        }
        case Hat::Pole: {
            roundBlob(p, QRectF(c.x() - r * 1.05, c.y() - r * 0.9, r * 2.1, r * 0.35), 2, rgb(0xe03030));
            break;
        }
    }
}

// The shambling figure, feet at y = 122, facing left.
void zombie(QPainter& p, const Pose& pose, const Look& look) {
    // One phase drives the whole walk. At phase 0 the swing is 0 and the lift 1.5, so the feet
    // stand at x = 38 and 58 with the body raised; at phase 0.25 the swing is 7 and the lift 0,
    // which puts them at 45 and 51 with the body down. The swing stays within 7 units either way.
    const double swing = std::sin(pose.phase() * 2 * M_PI) * 7;
    const double lift = std::abs(std::cos(pose.phase() * 2 * M_PI)) * 1.5;
    // Hips and head both subtract the lift, so torso and head rise together, while the feet and
    // the arms' upper ends keep fixed heights.
    const QPointF hips(48, 90 - lift);
    // This prop and the next two are painted before the body, so limbs and torso overlap them. The
    // balloon also follows its string, hiding the string's upper end at y = 8.
    if (look.prop == Prop::Balloon) {
        p.setPen(QPen(rgb(0x555555), 0.8));
        p.drawLine(QPointF(20, 58), QPointF(26, 8));
        ellipseBlob(p, QRectF(12, -6, 28, 32), rgb(0xe83a3a));
        highlight(p, QRectF(12, -6, 28, 32), 0.4);
    }
    if (look.prop == Prop::Pole) {
        p.setPen(QPen(rgb(0x8a5a2a), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(86, 40), QPointF(4, 70));
    }
    if (look.prop == Prop::Pogo) {
        p.setPen(QPen(rgb(0x555a66), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(30, 60), QPointF(34, 126));
        roundBlob(p, QRectF(24, 96, 20, 5), 2, rgb(0x333842));
        p.setPen(QPen(rgb(0x888888), 1.2));
        for (int i = 0; i < 4; ++i) p.drawLine(QPointF(30, 104 + i * 4), QPointF(38, 106 + i * 4));
    }
    // Back arm.
    limb(p, QPointF(54, 60), QPointF(20, 66 + swing * 0.3), 6.5, look.coat.darker(115));
    ellipseBlob(p, QRectF(13, 62 + swing * 0.3, 9, 8), look.skin.darker(110));
    // Legs and shoes.
    const QPointF footA(38 + swing, 120), footB(58 - swing, 120);
    limb(p, hips + QPointF(4, 0), footB + QPointF(0, -3), 8, look.pants.darker(112));
    limb(p, hips + QPointF(-4, 0), footA + QPointF(0, -3), 8, look.pants);
    ellipseBlob(p, QRectF(footB.x() - 9, footB.y() - 4, 14, 7), rgb(0x2a2622));
    ellipseBlob(p, QRectF(footA.x() - 9, footA.y() - 4, 14, 7), rgb(0x2a2622));
    // Torso, leaning a little forward.
    p.save();
    p.translate(hips);
    // The origin is now at the hips, and a negative angle turns the figure anticlockwise on
    // screen, so the top of the coat, 40 units up, shifts about 4 units left. Everything up to
    // restore() is in these tilted coordinates.
    p.rotate(-6);
    QPainterPath coat;
    coat.addRoundedRect(QRectF(-17, -40, 34, 44), 8, 8);
    blob(p, coat, look.furry ? rgb(0xeef2f6) : look.coat);
    if (look.tie && !look.furry) {
        p.setPen(Qt::NoPen);
        p.setBrush(rgb(0xf2efe6));
        p.drawPolygon(QPolygonF({QPointF(-8, -39), QPointF(8, -39), QPointF(0, -22)}));
        p.setBrush(rgb(0xb8202a));
        p.drawPolygon(QPolygonF({QPointF(-2, -36), QPointF(2, -36), QPointF(3, -20), QPointF(0, -16), QPointF(-3, -20)}));
    }
    // Drawn inside the torso's transform so that the ring leans and rises with the coat.
    if (look.prop == Prop::Duck) {
        QPainterPath tube;
        tube.addEllipse(QRectF(-24, -10, 48, 18));
        blob(p, tube, rgb(0xf8d830));
        ellipseBlob(p, QRectF(-32, -24, 16, 16), rgb(0xf8d830));
        p.setBrush(rgb(0xf08a20));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(-38, -18, 8, 5));
        p.setBrush(rgb(0x1d1d22));
        p.drawEllipse(QPointF(-27, -19), 1.4, 1.4);
    }
    p.restore();
    // Comes after the coat and before the head, so the pads cover the coat and the chin overlaps
    // the pads.
    if (look.hat == Hat::Football) {  // shoulder pads
        roundBlob(p, QRectF(26, 50, 44, 14), 7, rgb(0xc82828));
    }
    const QPointF headCentre(40, 36 - lift);
    head(p, headCentre, 15, look, pose.mood);
    hat(p, headCentre, 15, look.hat);
    // Front arm reaching out to the left.
    const QPointF hand(8, 60 - swing * 0.3);
    // Order inside a case decides what is in front: Newspaper, Screen and Jack paint the arm first
    // so that the prop hides its end, while Flag and Ladder paint the arm last so that the hand
    // shows on top of the shaft.
    switch (look.prop) {
        case Prop::Flag: {
            p.setPen(QPen(rgb(0x6a4a2a), 2.4, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(30, 74), QPointF(26, 4));
            QPainterPath flag(QPointF(26, 6));
            flag.cubicTo(QPointF(14, 4 + pose.bob(2)), QPointF(8, 12), QPointF(-2, 8 + pose.bob(2)));
            flag.lineTo(QPointF(-2, 30));
            flag.cubicTo(QPointF(8, 34), QPointF(14, 26 + pose.bob(2)), QPointF(26, 28));
            flag.closeSubpath();
            blob(p, flag, rgb(0xc82a2a));
            ellipseBlob(p, QRectF(6, 12, 12, 9), rgb(0xf0a0b0), 0.8);  // a brain on the flag
            limb(p, QPointF(44, 60), QPointF(30, 66), 6.5, look.coat);
            ellipseBlob(p, QRectF(25, 62, 9, 8), look.skin);
            break;
        }
        case Prop::Newspaper: {
            limb(p, QPointF(44, 60), QPointF(22, 62), 6.5, look.coat);
            QPainterPath paper;
            paper.addRect(QRectF(4, 44, 26, 34));
            blob(p, paper, rgb(0xeeeae0), 1.0);
            p.setPen(QPen(rgb(0x888888), 0.8));
            for (int i = 0; i < 6; ++i) p.drawLine(QPointF(7, 52 + i * 4), QPointF(27, 52 + i * 4));
            p.setPen(QPen(rgb(0x333333), 1.4));
            p.drawLine(QPointF(7, 48), QPointF(24, 48));
            break;
        }
        case Prop::Screen: {
            limb(p, QPointF(44, 60), QPointF(22, 64), 6.5, look.coat);
            QPainterPath door;
            door.addRect(QRectF(-2, 30, 30, 72));
            blob(p, door, rgb(0x8a949e), 1.2);
            p.setPen(QPen(rgb(0x5a646e), 0.6));
            for (int i = 0; i < 8; ++i) p.drawLine(QPointF(0, 36 + i * 8), QPointF(26, 36 + i * 8));
            for (int i = 0; i < 4; ++i) p.drawLine(QPointF(3 + i * 7, 32), QPointF(3 + i * 7, 100));
            break;
        }
        case Prop::Jack: {
            limb(p, QPointF(44, 60), QPointF(22, 70), 6.5, look.coat);
            roundBlob(p, QRectF(4, 62, 24, 22), 2, rgb(0xc83a8a));
            p.setPen(QPen(rgb(0xf0c030), 1.6));
            p.drawLine(QPointF(28, 70), QPointF(34, 66));
            p.setPen(QPen(rgb(0xf8e060), 1.0));
            p.drawRect(QRectF(7, 65, 18, 16));
            break;
        }
        case Prop::Ladder: {
            p.setPen(QPen(rgb(0x8a6a3a), 3, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(0, 30), QPointF(10, 110));
            p.drawLine(QPointF(16, 28), QPointF(26, 108));
            // The rails drift 10 units right over 80 down, or 0.125 per unit. Each rung is 13
            // lower than the last, so it shifts by 13 * 0.125, about 1.6, to stay on them.
            for (int i = 0; i < 6; ++i) p.drawLine(QPointF(2 + i * 1.6, 40 + i * 13), QPointF(18 + i * 1.6, 38 + i * 13));
            limb(p, QPointF(44, 60), QPointF(20, 62), 6.5, look.coat);
            ellipseBlob(p, QRectF(14, 58, 9, 8), look.skin);
            break;
        }
        // Reached by None and by the props already painted above. The hand spans x = 4 to 14, and
        // the sleeve stops at x = 14, where the hand's outline begins.
        default:
            limb(p, QPointF(44, 60), hand + QPointF(6, 0), 6.5, look.furry ? rgb(0xdfe6ec) : look.coat);
            ellipseBlob(p, QRectF(hand.x() - 4, hand.y() - 4, 10, 9), look.skin);
            break;
    }
}

// Wraps a Look as a two-row sheet. The kind must stay "Zombies": moodOf() tests that exact string,
// and through it row 0 gets the normal face and row 1 the blink.
SpriteDef zombieDef(QString name, Look look) {
    SpriteDef def;
    def.name = std::move(name);
    def.kind = QStringLiteral("Zombies");
    def.light = 1.7;
    def.size = QSizeF(90, 130);
    def.anchor = QPointF(46, 92);
    def.rows = 2;
    def.cols = 4;
    def.shadowScale = 1.0;
    // The Look is copied into the closure because callers pass temporaries and block-local values
    // that are gone by the time a frame is drawn.
    def.draw = [look](QPainter& p, const Pose& pose) { zombie(p, pose, look); };
    return def;
}

// For figures that zombieDef() cannot express. It starts with a single row, which moodOf() maps to
// the normal face, so a caller that wants the blinking row sets rows to 2 afterwards. The draw
// function must own what it captures, since it outlives this call.
SpriteDef custom(QString name, QSizeF size, QPointF anchor, std::function<void(QPainter&, const Pose&)> draw) {
    SpriteDef def;
    def.name = std::move(name);
    def.kind = QStringLiteral("Zombies");
    def.light = 1.7;
    def.size = size;
    def.anchor = anchor;
    def.rows = 1;
    def.cols = 4;
    def.draw = std::move(draw);
    return def;
}

// A separate figure at fixed coordinates that reuses limb() and head() but not zombie(). Pole and
// legs go first, so the body, spanning y = 58 to 120, hides the leg tops at 110. The swing, at
// most 5 units, moves the feet in opposite directions and tips the pole's upper end.
void gargantuar(QPainter& p, const Pose& pose, bool redEyes) {
    const double swing = std::sin(pose.phase() * 2 * M_PI) * 5;
    // Telephone pole held high.
    p.setPen(QPen(rgb(0x7a5630), 7, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(96, 20 + swing), QPointF(40, 110));
    limb(p, QPointF(60, 110), QPointF(50 + swing, 160), 16, kPants);
    limb(p, QPointF(86, 110), QPointF(94 - swing, 160), 16, kPants.darker(112));
    ellipseBlob(p, QRectF(38 + swing, 152, 26, 12), rgb(0x2a2622));
    ellipseBlob(p, QRectF(84 - swing, 152, 26, 12), rgb(0x2a2622));
    QPainterPath body;
    body.addRoundedRect(QRectF(40, 58, 66, 62), 20, 20);
    blob(p, body, kSkin.darker(105));
    roundBlob(p, QRectF(44, 86, 58, 34), 10, rgb(0x6a5a3a));  // ragged trousers top
    p.setPen(QPen(rgb(0x6a7a5a), 1.6));
    p.drawArc(QRectF(56, 64, 30, 20), 200 * 16, 140 * 16);
    limb(p, QPointF(52, 70), QPointF(24, 96), 12, kSkin.darker(105));
    Look look;
    look.redEyes = redEyes;
    look.skin = kSkin.darker(108);
    head(p, QPointF(60, 42), 17, look, pose.mood);
    // The glow is centred by hand on the front eye: for a head at (60, 42) with r = 17 that eye
    // sits at about (52.4, 39.5) with radii near 6, so a radius of 9 leaves a halo of about 3.
    // Moving the head means moving this too.
    if (redEyes) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 40, 30, 90));
        p.drawEllipse(QPointF(52, 40), 9, 9);
    }
    // A little imp rides on its back.
    ellipseBlob(p, QRectF(92, 38, 20, 20), kSkin);
    eye(p, QPointF(98, 46), 3, Mood::Normal, QPointF(-1, 0));
}

}  // namespace

// Appends to the caller's list without clearing it, so allSprites() can chain the groups, and the
// sprites come out in the order written here.
void addZombies(QList<SpriteDef>& out) {
    out.append(zombieDef(QStringLiteral("Zombie"), Look{}));
    out.append(zombieDef(QStringLiteral("ConeheadZombie"), Look{Hat::Cone}));
    out.append(zombieDef(QStringLiteral("BucketheadZombie"), Look{Hat::Bucket}));
    out.append(zombieDef(QStringLiteral("FlagZombie"), Look{Hat::None, Prop::Flag}));
    {
        Look pole{Hat::Pole, Prop::Pole};
        pole.coat = rgb(0xd8d8d0);
        pole.pants = rgb(0x3a5aa8);
        pole.tie = false;
        out.append(zombieDef(QStringLiteral("PoleVaultingZombie"), pole));
    }
    {
        Look paper{Hat::None, Prop::Newspaper};
        paper.coat = rgb(0x8a7a6a);
        out.append(zombieDef(QStringLiteral("NewspaperZombie"), paper));
    }
    out.append(zombieDef(QStringLiteral("ScreenDoorZombie"), Look{Hat::None, Prop::Screen}));
    {
        Look football{Hat::Football};
        football.coat = rgb(0xc82828);
        football.pants = rgb(0xe8e8e8);
        football.tie = false;
        out.append(zombieDef(QStringLiteral("FootballZombie"), football));
    }
    {
        Look dancer{Hat::Afro};
        dancer.coat = rgb(0xf0f0f4);
        dancer.pants = rgb(0xf0f0f4);
        dancer.tie = false;
        out.append(zombieDef(QStringLiteral("DancingZombie"), dancer));
        Look backup{Hat::Backup};
        backup.coat = rgb(0x9a3ac8);
        backup.pants = rgb(0x5a2a8a);
        backup.tie = false;
        out.append(zombieDef(QStringLiteral("BackupDancer"), backup));
    }
    out.append(zombieDef(QStringLiteral("DuckyTubeZombie"), Look{Hat::None, Prop::Duck}));
    {
        Look snorkel{Hat::Snorkel};
        snorkel.coat = rgb(0x3a6a8a);
        snorkel.tie = false;
        out.append(zombieDef(QStringLiteral("SnorkelZombie"), snorkel));
    }
    out.append(zombieDef(QStringLiteral("JackinTheBoxZombie"), Look{Hat::None, Prop::Jack, rgb(0x8a3aa0)}));
    out.append(zombieDef(QStringLiteral("BalloonZombie"), Look{Hat::None, Prop::Balloon}));
    {
        Look digger{Hat::Miner};
        digger.coat = rgb(0x6a6a3a);
        digger.tie = false;
        SpriteDef def = zombieDef(QStringLiteral("DiggerZombie"), digger);
        // The finished draw function is copied before it is replaced. The new one paints the pick
        // and then calls the copy, so the figure lands in front of the tool.
        const auto base = def.draw;
        def.draw = [base](QPainter& p, const Pose& pose) {
            p.setPen(QPen(rgb(0x6a4a2a), 2.6, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(66, 30), QPointF(72, 86));
            QPainterPath pick(QPointF(54, 28));
            pick.quadTo(QPointF(66, 20), QPointF(80, 30));
            p.setPen(QPen(rgb(0x8a949e), 3.2, Qt::SolidLine, Qt::RoundCap));
            p.drawPath(pick);
            base(p, pose);
        };
        out.append(def);
    }
    out.append(zombieDef(QStringLiteral("PogoZombie"), Look{Hat::None, Prop::Pogo, rgb(0x5a8a5a)}));
    {
        Look yeti;
        yeti.furry = true;
        yeti.skin = rgb(0xb8d0e0);
        yeti.pants = rgb(0xdfe6ec);
        yeti.tie = false;
        SpriteDef def = zombieDef(QStringLiteral("ZombieYeti"), yeti);
        def.light = 1.3;
        out.append(def);
    }
    out.append(zombieDef(QStringLiteral("LadderZombie"), Look{Hat::None, Prop::Ladder, rgb(0x5a6a8a)}));
    {
        SpriteDef imp = custom(QStringLiteral("Imp"), QSizeF(60, 90), QPointF(30, 60), [](QPainter& p, const Pose& pose) {
            p.save();
            // Because the scale comes first, the shift is scaled too: a point at y lands at 0.66 *
            // (y + 10). The shoes' lower edge at 123 becomes 87.8, inside the 90-unit height;
            // shifting first would give 91.2.
            p.scale(0.66, 0.66);
            p.translate(0, 10);
            Look look;
            look.coat = rgb(0x8a6a4a);
            look.tie = false;
            zombie(p, pose, look);
            p.restore();
        });
        // The second row makes the blinking face available, since zombie() passes the pose's mood
        // on to head().
        imp.rows = 2;
        out.append(imp);
    }
    {
        SpriteDef garg = custom(QStringLiteral("Gargantuar"), QSizeF(120, 170), QPointF(64, 132),
                                [](QPainter& p, const Pose& pose) { gargantuar(p, pose, false); });
        garg.rows = 2;
        out.append(garg);
        SpriteDef red = custom(QStringLiteral("Redeyed_Gargantuar"), QSizeF(120, 170), QPointF(64, 132),
                               [](QPainter& p, const Pose& pose) { gargantuar(p, pose, true); });
        out.append(red);
    }
    out.append(custom(QStringLiteral("Zomboni"), QSizeF(150, 120), QPointF(70, 84), [](QPainter& p, const Pose& pose) {
        QPainterPath body;
        body.moveTo(10, 96);
        body.lineTo(14, 58);
        body.lineTo(86, 50);
        body.lineTo(140, 60);
        body.lineTo(144, 96);
        body.closeSubpath();
        blob(p, body, rgb(0x3a7ac8));
        roundBlob(p, QRectF(4, 92, 140, 10), 4, rgb(0xd8e8f0));  // the ice smoother
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(QPointF(30, 70), QPointF(120, 64));
        for (const double x : {36.0, 118.0}) {
            ellipseBlob(p, QRectF(x - 13, 90, 26, 26), rgb(0x2a2a2e));
            ellipseBlob(p, QRectF(x - 5, 98, 10, 10), rgb(0x9aa4ae));
        }
        Look look;
        look.coat = rgb(0x3a5a8a);
        head(p, QPointF(98, 34 + pose.bob(1)), 14, look, pose.mood);
        roundBlob(p, QRectF(76, 42, 10, 12), 2, rgb(0x2a2a2e));  // steering column
    }));
    out.append(custom(QStringLiteral("Catapult"), QSizeF(150, 120), QPointF(70, 84), [](QPainter& p, const Pose& pose) {
        roundBlob(p, QRectF(10, 60, 130, 36), 6, rgb(0x8a5a2a));
        p.setPen(QPen(rgb(0x6a4220), 1.2));
        for (int i = 0; i < 4; ++i) p.drawLine(QPointF(14 + i * 32, 62), QPointF(14 + i * 32, 94));
        for (const double x : {34.0, 116.0}) ellipseBlob(p, QRectF(x - 14, 86, 28, 28), rgb(0x3a2a1a));
        QPainterPath arm(QPointF(70, 66));
        // Arm tip, ball and seam all subtract the same bob(3), so they move as one piece. With no
        // bob the tip (22, 30) lies inside the ball, whose centre is (19, 27) and radius 11, and
        // the seam crosses that centre.
        arm.lineTo(QPointF(22, 30 - pose.bob(3)));
        stem(p, arm, 4, rgb(0x6a4a2a));
        ellipseBlob(p, QRectF(8, 16 - pose.bob(3), 22, 22), rgb(0xe8782a));  // a basketball
        p.setPen(QPen(rgb(0x3a1a0a), 1.0));
        p.drawLine(QPointF(8, 27 - pose.bob(3)), QPointF(30, 27 - pose.bob(3)));
        Look look;
        head(p, QPointF(104, 42 + pose.bob(1)), 14, look, pose.mood);
    }));
    out.append(custom(QStringLiteral("bobsled"), QSizeF(170, 110), QPointF(70, 78), [](QPainter& p, const Pose& pose) {
        // Crew heads stand 34 units apart, at x = 30, 64, 98 and 132. The sign flips between odd
        // and even seats, so neighbours bob in opposite directions, and each headband repeats its
        // head's offset so that it does not slide off.
        for (int i = 0; i < 4; ++i) {
            Look look;
            look.coat = rgb(0x3a6ab0);
            head(p, QPointF(30 + i * 34, 44 + pose.bob(1) * (i % 2 ? 1 : -1)), 12, look, pose.mood);
            roundBlob(p, QRectF(20 + i * 34, 28 + pose.bob(1) * (i % 2 ? 1 : -1), 22, 8), 4, rgb(0xe03030));
        }
        QPainterPath sled;
        sled.moveTo(4, 76);
        sled.quadTo(0, 56, 20, 58);
        sled.lineTo(160, 58);
        sled.lineTo(164, 84);
        sled.lineTo(16, 84);
        sled.closeSubpath();
        blob(p, sled, rgb(0xd83030));
        p.setPen(QPen(rgb(0x9aa4ae), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(6, 92), QPointF(160, 92));
    }));
    out.append(custom(QStringLiteral("DolphinRiderZombie"), QSizeF(120, 120), QPointF(60, 84), [](QPainter& p, const Pose& pose) {
        // The rider sits on the dolphin's back; the dolphin swims left with its snout up.
        p.save();
        // Here the shift precedes the scale, so it is in full-size units: the shoes, at y = 116 to
        // 123 in zombie(), land between about 77 and 83 before the bob. The dolphin is painted
        // over that area afterwards, which hides the shoes and lower legs and makes the rider look
        // seated.
        p.translate(30, -6 + pose.bob(1.5));
        p.scale(0.72, 0.72);
        Look look;
        look.coat = rgb(0x2a3a5a);
        look.tie = false;
        zombie(p, pose, look);
        // Repeats the head position and radius used by zombie(), apart from the small lift, and
        // must come before restore() so that the same shift and scale apply.
        hat(p, QPointF(40, 36), 15, Hat::Snorkel);
        p.restore();
        QPainterPath dolphin(QPointF(2, 84));
        dolphin.cubicTo(QPointF(10, 70), QPointF(40, 66), QPointF(70, 70));
        dolphin.cubicTo(QPointF(96, 74), QPointF(110, 84), QPointF(118, 76));
        dolphin.lineTo(QPointF(116, 96));
        dolphin.cubicTo(QPointF(96, 100), QPointF(60, 106), QPointF(24, 100));
        dolphin.cubicTo(QPointF(12, 98), QPointF(4, 92), QPointF(2, 84));
        blob(p, dolphin, rgb(0x7a8cb0));
        QPainterPath belly(QPointF(10, 92));
        belly.cubicTo(QPointF(40, 104), QPointF(80, 102), QPointF(110, 94));
        p.setPen(QPen(rgb(0xd8e0f0), 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(belly);
        leaf(p, QPointF(64, 70), QPointF(80, 52), 6, rgb(0x6a7ca0));
        eye(p, QPointF(16, 80), 2.8, Mood::Normal, QPointF(-1, 0));
        p.setPen(QPen(QColor(255, 255, 255, 200), 1.6));
        p.drawArc(QRectF(0, 98, 120, 14), 0, 180 * 16);
    }));
    {
        SpriteDef bungee = custom(QStringLiteral("BungiZombie"), QSizeF(90, 150), QPointF(46, 112), [](QPainter& p, const Pose& pose) {
            p.setPen(QPen(rgb(0xf0e0a0), 2));
            p.drawLine(QPointF(46, 0), QPointF(46, 60));
            p.save();
            // Together these two calls map y to 150 - y, so the figure hangs upside down but still
            // faces left. Its hips at about 90 land at about 60, where the cord ends, and its head
            // ends up near 114. Without the shift nearly everything would fall at negative y. The
            // 150 matches the sprite's height.
            p.translate(0, 150);
            p.scale(1, -1);
            Look look;
            look.coat = rgb(0x5a7a3a);
            zombie(p, pose, look);
            p.restore();
        });
        bungee.shadow = true;
        out.append(bungee);
        SpriteDef hand = custom(QStringLiteral("BungiZombie_hand"), QSizeF(40, 50), QPointF(20, 40), [](QPainter& p, const Pose&) {
            p.setPen(QPen(rgb(0xf0e0a0), 2));
            p.drawLine(QPointF(20, 0), QPointF(20, 20));
            // Fingers fan out from one point to x = 10, 17, 24 and 31; the palm is painted
            // afterwards to cover the place where they meet.
            for (int i = 0; i < 4; ++i) stemLine(p, QPointF(20, 24), QPointF(10 + i * 7, 40), 3, kSkin);
            ellipseBlob(p, QRectF(12, 18, 16, 12), kSkin);
        });
        hand.shadow = false;
        out.append(hand);
    }
    {
        SpriteDef boss = custom(QStringLiteral("boss"), QSizeF(120, 120), QPointF(60, 100), [](QPainter& p, const Pose& pose) {
            QPainterPath skull;
            skull.addRoundedRect(QRectF(12, 14, 96, 84), 30, 30);
            blob(p, skull, rgb(0x8a94a2));
            // Only the two eye slots move with the bob; skull, teeth and antenna stay fixed, and
            // the mood is not read.
            roundBlob(p, QRectF(24, 40 + pose.bob(1), 30, 18), 6, rgb(0xff3a2a));
            roundBlob(p, QRectF(64, 40 + pose.bob(1), 30, 18), 6, rgb(0xff3a2a));
            p.setPen(QPen(rgb(0x3a3a44), 2));
            for (int i = 0; i < 6; ++i) p.drawLine(QPointF(30 + i * 12, 74), QPointF(30 + i * 12, 90));
            p.drawLine(QPointF(26, 74), QPointF(94, 74));
            p.setPen(QPen(rgb(0xd8dde4), 2.4));
            p.drawLine(QPointF(60, 14), QPointF(60, 2));
            p.setBrush(rgb(0xff3a2a));
            p.drawEllipse(QPointF(60, 2), 3, 3);
        });
        out.append(boss);
    }
    for (const QString& name : {QStringLiteral("Spotlight"), QStringLiteral("Spotlight2")}) {
        // The trailing '2' in the name selects the blue tint, so renaming a sprite can change its
        // colour. The flag is captured by value because this variable is gone when a frame is
        // drawn.
        const bool second = name.endsWith(u'2');
        SpriteDef light = custom(name, QSizeF(90, 130), QPointF(46, 110), [second](QPainter& p, const Pose& pose) {
            QLinearGradient g(QPointF(46, 0), QPointF(46, 124));
            const QColor tint = second ? QColor(120, 200, 255) : QColor(255, 240, 160);
            g.setColorAt(0, QColor(tint.red(), tint.green(), tint.blue(), 30));
            // Alpha must stay within 0 to 255 for a valid QColor, so bob(30) has to return
            // something between -150 and 105. The lower end pulses while the top stays at a faint
            // 30.
            g.setColorAt(1, QColor(tint.red(), tint.green(), tint.blue(), 150 + int(pose.bob(30))));
            p.setPen(Qt::NoPen);
            p.setBrush(g);
            p.drawPolygon(QPolygonF({QPointF(38, 0), QPointF(54, 0), QPointF(84, 118), QPointF(8, 118)}));
            p.setBrush(QColor(tint.red(), tint.green(), tint.blue(), 170));
            p.drawEllipse(QRectF(6, 110, 80, 16));
        });
        light.shadow = false;
        out.append(light);
    }
}

}  // namespace nuv::art
