/*
 * Paints small line signs into pixmaps and icons at run time. Each shape is given once in units of
 * a 24-unit box, and the painter's scale turns those units into the requested size, so a shape
 * never deals with pixels. A pixmap call prepares a transparent image, scales the painter and
 * hands it to the drawing switch; an icon call goes through that path twice, in the wanted colour
 * and in a grey. Nothing is kept between calls, so every call paints afresh.
 */
#include "library/library_signs.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace nuv {

namespace {

// Draws in a 24 x 24 box.
void draw(QPainter& p, LibrarySign sign, const QColor& color) {
    // The width is in box units and scales with the sign: at size 12 the stroke is 1 logical pixel
    // wide. Half of it falls outside each outline, so shapes need a margin inside the box.
    QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // There is no default branch: a sign without a case here would come out as an empty
    // transparent pixmap.
    switch (sign) {
        case LibrarySign::Grass:
            p.setBrush(color);
            for (int i = 0; i < 3; ++i) {
                QPainterPath blade;
                // Blade centres fall at 6, 12 and 18, and each base reaches 3 to either side, so
                // neighbouring blades touch. The outer tips lean away by 2.5, to 3.5 and 20.5, and
                // stop at y 8, while the middle one stands upright to y 4.
                const double x = 6 + i * 6;
                blade.moveTo(x - 3, 21);
                blade.quadTo(x - 2, 10, x + (i - 1) * 2.5, 4 + (i == 1 ? 0 : 4));
                blade.quadTo(x + 1, 12, x + 3, 21);
                blade.closeSubpath();
                p.drawPath(blade);
            }
            break;
        case LibrarySign::Presets:
            p.drawRoundedRect(QRectF(4, 4, 16, 16), 3, 3);
            p.drawLine(QPointF(8, 10), QPointF(16, 10));
            p.drawLine(QPointF(8, 14), QPointF(13, 14));
            break;
        case LibrarySign::Archives:
            p.drawRoundedRect(QRectF(3, 7, 18, 13), 2, 2);
            p.drawLine(QPointF(6, 4), QPointF(18, 4));
            break;
        case LibrarySign::Plant:
            p.drawLine(QPointF(12, 21), QPointF(12, 10));
            p.setBrush(color);
            p.drawEllipse(QRectF(4, 5, 8, 5));
            p.drawEllipse(QRectF(12, 3, 8, 5));
            break;
        case LibrarySign::NoMatch:
            p.drawEllipse(QRectF(4, 4, 12, 12));
            p.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
            p.drawLine(QPointF(3, 21), QPointF(21, 3));
            break;
        case LibrarySign::Broken:
            p.drawRect(QRectF(4, 5, 16, 14));
            p.drawPolyline(QPolygonF(
                {QPointF(4, 16), QPointF(9, 11), QPointF(12, 14), QPointF(15, 10), QPointF(20, 15)}));
            p.drawLine(QPointF(3, 21), QPointF(21, 3));
            break;
        case LibrarySign::Arrow:
            p.drawPolyline(QPolygonF({QPointF(9, 5), QPointF(16, 12), QPointF(9, 19)}));
            break;
        case LibrarySign::Back:
            p.drawPolyline(QPolygonF({QPointF(15, 5), QPointF(8, 12), QPointF(15, 19)}));
            break;
        case LibrarySign::Refresh:
            // drawArc counts in sixteenths of a degree, anticlockwise from three o'clock. Starting
            // at 60 and sweeping 280 ends at 340, which leaves an 80 degree gap on the right for
            // the arrowhead.
            p.drawArc(QRectF(5, 5, 14, 14), 60 * 16, 280 * 16);
            p.drawPolyline(QPolygonF({QPointF(15, 3), QPointF(19, 6), QPointF(15, 9)}));
            break;
        case LibrarySign::Progress:
            pen.setWidthF(2.5);
            // The painter holds its own copy of the pen, so the new width counts only once the pen
            // is set again.
            p.setPen(pen);
            // A negative sweep runs clockwise: from the top through three quarters of the circle
            // to nine o'clock, with the upper left quarter open.
            p.drawArc(QRectF(5, 5, 14, 14), 90 * 16, -270 * 16);
            break;
        case LibrarySign::More:
            p.setBrush(color);
            for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(12, 6 + i * 6), 1.4, 1.4);
            break;
        case LibrarySign::Import:
            p.drawLine(QPointF(12, 3), QPointF(12, 15));
            p.drawPolyline(QPolygonF({QPointF(7, 10), QPointF(12, 15), QPointF(17, 10)}));
            p.drawPolyline(QPolygonF({QPointF(4, 16), QPointF(4, 20), QPointF(20, 20), QPointF(20, 16)}));
            break;
        case LibrarySign::Export:
            p.drawLine(QPointF(12, 15), QPointF(12, 3));
            p.drawPolyline(QPolygonF({QPointF(7, 8), QPointF(12, 3), QPointF(17, 8)}));
            p.drawPolyline(QPolygonF({QPointF(4, 16), QPointF(4, 20), QPointF(20, 20), QPointF(20, 16)}));
            break;
        case LibrarySign::Sort:
            p.drawLine(QPointF(5, 7), QPointF(19, 7));
            p.drawLine(QPointF(5, 12), QPointF(15, 12));
            p.drawLine(QPointF(5, 17), QPointF(11, 17));
            break;
        case LibrarySign::Settings: {
            // A cog: eight teeth round a ring with a hub.
            p.drawEllipse(QPointF(12, 12), 5.5, 5.5);
            p.drawEllipse(QPointF(12, 12), 2.2, 2.2);
            for (int i = 0; i < 8; ++i) {
                const double angle = i * 3.14159265358979 / 4;
                const QPointF direction(std::cos(angle), std::sin(angle));
                // The ring's radius of 5.5 plus half the stroke reaches 6.5, so each tooth starts
                // just at its outer edge. Teeth stand 45 degrees apart.
                p.drawLine(QPointF(12, 12) + direction * 6.5, QPointF(12, 12) + direction * 9.5);
            }
            break;
        }
        case LibrarySign::Help: {
            p.drawEllipse(QRectF(3, 3, 18, 18));
            QPainterPath hook;
            // Moves to the start of the arc first; without it arcTo would draw a line from the
            // path's origin. Path angles are whole degrees, unlike those of drawArc: 160 less 250
            // is -90, the bottom of the circle at (12, 13), from where the stem goes down.
            hook.arcMoveTo(QRectF(9, 7, 6, 6), 160);
            hook.arcTo(QRectF(9, 7, 6, 6), 160, -250);
            hook.lineTo(12, 15);
            p.drawPath(hook);
            // Set only after the hook is drawn, since a brush would fill the open path too.
            p.setBrush(color);
            p.drawEllipse(QPointF(12, 18), 0.8, 0.8);
            break;
        }
    }
}

}  // namespace

QPixmap librarySignPixmap(LibrarySign sign, int size, QColor color) {
    const qreal ratio = 2.0;
    // Size 16 gives 32 x 32 device pixels. With the ratio set before the painter begins, painter
    // coordinates are logical pixels.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's contents are undefined until filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Dividing by 24.0 keeps the fraction; an integer division would give 0 for sizes below 24.
    painter.scale(size / 24.0, size / 24.0);
    draw(painter, sign, color);
    return pixmap;
}

QIcon librarySignIcon(LibrarySign sign, int size, QColor color) {
    QIcon icon(librarySignPixmap(sign, size, color));
    // The disabled look is a fixed grey whatever `color` is, instead of one the style would derive
    // from the normal pixmap.
    icon.addPixmap(librarySignPixmap(sign, size, QColor(0x9A, 0xA5, 0x97)), QIcon::Disabled);
    return icon;
}

}  // namespace nuv
