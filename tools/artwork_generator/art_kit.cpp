/*
 * Paints cartoon shapes with QPainter from paths, and blob is the centre of it: leaves, spikes and
 * rounded bodies are built as a path and handed over to be filled with a shaded gradient and
 * ringed with a darker tone of the fill. Faces, stems and sleep marks stroke their lines
 * themselves, in back-to-front order. Sizes are in logical units with y growing downwards. render
 * supplies the canvas: it scales the painter once, so the drawing code passed to it never deals
 * with pixels.
 */
#include "art_kit.h"

#include <QLinearGradient>
#include <QRadialGradient>
#include <cmath>

namespace nuv::art {

// One full sine turn per row of frames. As phase is col / cols it stays below 1, so the last frame
// leads back into the first without a repeat: four columns give 0, +amplitude, 0, -amplitude.
double Pose::bob(double amplitude) const { return std::sin(phase() * 2 * M_PI) * amplitude; }
// A quarter turn ahead of bob. With a single column the phase is 0, so bob gives 0 but this gives
// the full amplitude.
double Pose::sway(double amplitude) const { return std::cos(phase() * 2 * M_PI) * amplitude; }

QColor outlineOf(const QColor& fill) {
    QColor c = fill.toHsl();
    // Lightness falls to 30 percent but not below 18: 200 becomes 60, while 40 would become 12 and
    // is raised to 18.
    const int l = std::max(18, c.lightness() * 30 / 100);
    // Qt reports hue -1 for greys, which is replaced by 0. The result is opaque even for a
    // translucent fill, since no alpha is passed on.
    return QColor::fromHsl(c.hslHue() < 0 ? 0 : c.hslHue(), std::min(255, c.hslSaturation() / 2 + 40), l);
}

// The light sits 35 percent across and 30 percent down the box. The gradient uses the painter's
// coordinates, so the box must be in the same space as the shape; beyond the radius the darkest
// colour simply continues.
QBrush shaded(const QColor& fill, const QRectF& box) {
    QRadialGradient g(box.left() + box.width() * 0.35, box.top() + box.height() * 0.3,
                      std::max(box.width(), box.height()) * 0.85);
    g.setColorAt(0.0, fill.lighter(135));
    g.setColorAt(0.55, fill);
    g.setColorAt(1.0, fill.darker(135));
    return QBrush(g);
}

void blob(QPainter& p, const QPainterPath& path, const QColor& fill, double outline) {
    p.save();
    p.setBrush(shaded(fill, path.boundingRect()));
    if (outline > 0) {
        QPen pen(outlineOf(fill), outline);
        // Round joins keep the outline from shooting out in long points at sharp corners such as
        // leaf tips and spikes.
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
    } else {
        p.setPen(Qt::NoPen);
    }
    p.drawPath(path);
    p.restore();
}

void ellipseBlob(QPainter& p, const QRectF& box, const QColor& fill, double outline) {
    QPainterPath path;
    path.addEllipse(box);
    blob(p, path, fill, outline);
}

void roundBlob(QPainter& p, const QRectF& box, double radius, const QColor& fill, double outline) {
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    blob(p, path, fill, outline);
}

// The two sides are quadratic curves whose control points lie `width` to either side of the
// midpoint. A curve reaches half way to its control point, so the leaf is `width` across in total:
// from (0,0) to (20,0) with width 5, the sides pass y = 2.5 and y = -2.5.
QPainterPath leafPath(QPointF base, QPointF tip, double width) {
    const QPointF d = tip - base;
    const QPointF n(-d.y(), d.x());
    const double len = std::hypot(n.x(), n.y());
    // When base and tip coincide there is no direction to normalise, so the offset stays zero
    // instead of dividing by zero.
    const QPointF u = len > 0 ? n / len * width : QPointF();
    QPainterPath path(base);
    path.quadTo(base + d * 0.5 + u, tip);
    path.quadTo(base + d * 0.5 - u, base);
    path.closeSubpath();
    return path;
}

void leaf(QPainter& p, QPointF base, QPointF tip, double width, const QColor& fill) {
    blob(p, leafPath(base, tip, width), fill);
    p.save();
    p.setPen(QPen(fill.darker(140), 0.8));
    // The midrib stops at 80 percent of the length, short of the tip.
    p.drawLine(base, base + (tip - base) * 0.8);
    p.restore();
}

void stem(QPainter& p, const QPainterPath& path, double width, const QColor& fill) {
    p.save();
    p.setBrush(Qt::NoBrush);
    // Three strokes of one path, widest first. The outline stroke leaves a rim of 1.3 on each side
    // of the fill stroke that covers its middle.
    p.setPen(QPen(outlineOf(fill), width + 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(path);
    p.setPen(QPen(fill, width, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(path);
    p.setPen(QPen(fill.lighter(130), width * 0.3, Qt::SolidLine, Qt::RoundCap));
    // Moves the thin light stroke to the left of the centre line; for width 10 it covers about
    // -3.5 to -0.5 on an upright stem.
    p.translate(-width * 0.2, 0);
    p.drawPath(path);
    p.restore();
}

void stemLine(QPainter& p, QPointF a, QPointF b, double width, const QColor& fill) {
    QPainterPath path(a);
    // A control point 2 units right of the middle bows the stem by 1 unit, so it doesn't look
    // ruled.
    path.quadTo((a + b) / 2 + QPointF(2, 0), b);
    stem(p, path, width, fill);
}

// `spread` stretches only the sideways reach of the leaves; their heights and widths stay fixed.
void groundLeaves(QPainter& p, QPointF feet, const QColor& fill, double spread) {
    leaf(p, feet + QPointF(-1, -1), feet + QPointF(-20 * spread, -6), 5, fill.darker(110));
    leaf(p, feet + QPointF(1, -1), feet + QPointF(20 * spread, -5), 5, fill);
    leaf(p, feet + QPointF(0, -1), feet + QPointF(-9 * spread, -2), 3, fill.lighter(110));
}

void eye(QPainter& p, QPointF c, double r, Mood mood, QPointF look) {
    p.save();
    const QColor ink = rgb(0x1d1d22);
    // Closed eyes are a single arc and return early, so this branch needs its own restore. Happy
    // bends upwards, Blink and Asleep bend downwards.
    if (mood == Mood::Blink || mood == Mood::Asleep || mood == Mood::Happy) {
        QPen pen(ink, std::max(1.0, r * 0.35), Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        QPainterPath arc;
        if (mood == Mood::Happy) {
            arc.moveTo(c + QPointF(-r, r * 0.2));
            arc.quadTo(c + QPointF(0, -r * 1.1), c + QPointF(r, r * 0.2));
        } else {
            arc.moveTo(c + QPointF(-r, -r * 0.1));
            arc.quadTo(c + QPointF(0, r * 0.9), c + QPointF(r, -r * 0.1));
        }
        p.drawPath(arc);
        p.restore();
        return;
    }
    p.setPen(QPen(ink, std::max(0.8, r * 0.22)));
    p.setBrush(Qt::white);
    p.drawEllipse(c, r * 0.85, r);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    // `look` is a direction with parts in -1..1, moving the pupil by up to 0.3 r. At (1, 0) its
    // edge reaches 0.75 r, still inside the white, which is 0.85 r wide.
    const QPointF pupil = c + QPointF(look.x() * r * 0.3, look.y() * r * 0.3 + r * 0.05);
    p.drawEllipse(pupil, r * 0.45, r * 0.55);
    p.setBrush(Qt::white);
    p.drawEllipse(pupil + QPointF(-r * 0.15, -r * 0.22), r * 0.16, r * 0.16);
    if (mood == Mood::Angry) {
        // The brow slopes down to the right whichever eye is drawn, as eyes passes nothing to tell
        // left from right.
        p.setPen(QPen(ink, r * 0.45, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c + QPointF(-r * 1.0, -r * 1.35), c + QPointF(r * 0.9, -r * 0.8));
    }
    p.restore();
}

void eyes(QPainter& p, QPointF c, double gap, double r, Mood mood, QPointF look) {
    eye(p, c - QPointF(gap / 2, 0), r, mood, look);
    eye(p, c + QPointF(gap / 2, 0), r, mood, look);
}

void smile(QPainter& p, QPointF c, double width, double depth, double pen) {
    p.save();
    p.setPen(QPen(rgb(0x1d1d22), pen, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath path(c + QPointF(-width / 2, 0));
    // The control point lies twice as deep as asked because the curve only gets half way there, so
    // the mouth's lowest point is `depth`. A negative depth turns it into a frown.
    path.quadTo(c + QPointF(0, depth * 2), c + QPointF(width / 2, 0));
    p.drawPath(path);
    p.restore();
}

void highlight(QPainter& p, const QRectF& box, double alpha) {
    p.save();
    p.setPen(Qt::NoPen);
    QColor white(255, 255, 255, int(alpha * 255));
    p.setBrush(white);
    p.drawEllipse(QRectF(box.left() + box.width() * 0.18, box.top() + box.height() * 0.12, box.width() * 0.3,
                         box.height() * 0.2));
    p.restore();
}

void zzz(QPainter& p, QPointF at, double size) {
    p.save();
    QPen pen(rgb(0xf4f4ff), size * 0.22, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    for (int i = 0; i < 3; ++i) {
        // Each letter is larger, higher and further right: size 10 gives sides of 6, 8.5 and 11.
        // The wide dark stroke goes first and stays visible as a rim around the pale one.
        const double s = size * (0.6 + 0.25 * i);
        const QPointF o = at + QPointF(i * size * 0.55, -i * size * 0.75);
        QPainterPath z(o);
        z.lineTo(o + QPointF(s, 0));
        z.lineTo(o + QPointF(0, s));
        z.lineTo(o + QPointF(s, s));
        p.setPen(QPen(rgb(0x2a2a50), size * 0.42, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(z);
        p.setPen(pen);
        p.drawPath(z);
    }
    p.restore();
}

void brain(QPainter& p, QPointF at) {
    QPainterPath outline;
    outline.addEllipse(QRectF(at, QSizeF(32, 24)));
    blob(p, outline, rgb(0xf2a0b4));
    p.setPen(QPen(rgb(0xc06a80), 1.2));
    p.drawLine(at + QPointF(16, 2), at + QPointF(16, 22));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so this is
    // an upper half and the next an lower half.
    p.drawArc(QRectF(at + QPointF(4, 4), QSizeF(10, 8)), 0, 180 * 16);
    p.drawArc(QRectF(at + QPointF(18, 10), QSizeF(10, 8)), 180 * 16, 180 * 16);
}

void spikeRow(QPainter& p, int count, double step, double halfWidth, double tipY, double drop,
              const QColor& fill) {
    for (int i = 0; i < count; ++i) {
        QPainterPath spike;
        spike.moveTo(10 + i * step, 74);
        // y grows downwards, so adding `drop` makes the odd spikes shorter.
        spike.lineTo(10 + halfWidth + i * step, tipY + (i % 2) * drop);
        spike.lineTo(10 + 2 * halfWidth + i * step, 74);
        blob(p, spike, fill, 0.8);
    }
}

QPainterPath starPath(QPointF c, double outer, double inner, int points, double rotation) {
    QPainterPath path;
    for (int i = 0; i < points * 2; ++i) {
        const double r = i % 2 == 0 ? outer : inner;
        // Outer and inner corners alternate, 180 / points degrees apart: five points make ten
        // corners at 36 degree steps, and a rotation of -90 puts the first tip at the top.
        const double a = (rotation + 180.0 * i / points) * M_PI / 180.0;
        const QPointF pt = c + QPointF(std::cos(a) * r, std::sin(a) * r);
        if (i == 0) {
            path.moveTo(pt);
        } else {
            path.lineTo(pt);
        }
    }
    path.closeSubpath();
    return path;
}

QImage render(QSizeF logical, double pixelScale, const std::function<void(QPainter&)>& draw) {
    // Rounded up so that a fractional size loses no edge: 33.3 units at scale 1.5 are 49.95 and
    // become 50 pixels.
    QImage image(int(std::ceil(logical.width() * pixelScale)), int(std::ceil(logical.height() * pixelScale)),
                 QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be cleared before anything is painted.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.scale(pixelScale, pixelScale);
    draw(p);
    // Painting must be finished before the image is handed out.
    p.end();
    return image;
}

}  // namespace nuv::art
