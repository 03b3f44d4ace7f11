/*
 * Supplies menu icons that are painted on demand. menuIcon hands a MenuIconEngine to a QIcon,
 * which owns it from then on. Requests for a pixmap go through scaledPixmap into paint, and paint
 * fits a square into the given area and calls drawMenuIcon, so direct painting and pixmaps share
 * one set of shapes.
 */
#include "widgets/menu_icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace nuv {

namespace {

constexpr QRgb kDefaultIconColour = 0xFF376B50;

// Draws one icon in a design space of 18 x 18 units scaled into `rect`.
void drawMenuIcon(QPainter& painter, const QRectF& rect, MenuIcon kind, const QColor& colour, bool enabled) {
    // Paired with the restore at the end, so the scaling, pen and brush set here do not leak into
    // the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.topLeft());
    // The pen scales along with the shapes: in a 36 x 36 area the factor is 2 and the 1.5 unit
    // line becomes 3 wide.
    painter.scale(rect.width() / 18.0, rect.height() / 18.0);
    QColor ink = colour;
    // Multiplies the alpha instead of setting it, so a colour at 0.5 fades to 0.2 and keeps its
    // own transparency.
    if (!enabled) ink.setAlphaF(ink.alphaF() * 0.4);
    const QPen pen(ink, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    switch (kind) {
        case MenuIcon::Undo:
        case MenuIcon::Redo: {
            if (kind == MenuIcon::Redo) {
                // Mirrors the undo arrow by mapping x to 18 - x, so its tip at 3.5 lands at 14.5.
                // With the two calls swapped the arrow would fall outside the square.
                painter.translate(18, 0);
                painter.scale(-1, 1);
            }
            QPainterPath arc;
            arc.moveTo(4, 8);
            arc.lineTo(11, 8);
            arc.cubicTo(16.5, 8, 16.5, 15, 11, 15);
            arc.lineTo(7, 15);
            painter.drawPath(arc);
            QPainterPath head;
            head.moveTo(7, 4.5);
            head.lineTo(3.5, 8);
            head.lineTo(7, 11.5);
            painter.drawPath(head);
            break;
        }
        case MenuIcon::Save: {
            QPainterPath body;
            body.moveTo(3, 3);
            body.lineTo(12.5, 3);
            body.lineTo(15, 5.5);
            body.lineTo(15, 15);
            body.lineTo(3, 15);
            body.closeSubpath();
            painter.drawPath(body);
            painter.drawRect(QRectF(6, 3, 5, 3.5));
            // Set only now so that the shapes above stay outlines and just this one is filled.
            painter.setBrush(ink);
            painter.drawRoundedRect(QRectF(5.5, 10, 7, 3.2), 0.8, 0.8);
            break;
        }
        case MenuIcon::SaveAs:
            painter.drawRoundedRect(QRectF(6.5, 6.5, 8.5, 8.5), 1.5, 1.5);
            // The rear sheet is an open line that stops short of the front one, which begins at
            // 6.5, so no strokes cross.
            painter.drawPolyline(QPolygonF(
                {QPointF(11.5, 4), QPointF(11.5, 3), QPointF(3, 3), QPointF(3, 11.5), QPointF(4, 11.5)}));
            painter.drawLine(QPointF(10.75, 8.75), QPointF(10.75, 12.75));
            painter.drawLine(QPointF(8.75, 10.75), QPointF(12.75, 10.75));
            break;
        case MenuIcon::Rename: {
            QPainterPath pencil;
            pencil.moveTo(3.5, 14.5);
            pencil.lineTo(4.2, 11.3);
            pencil.lineTo(12, 3.5);
            pencil.lineTo(14.5, 6);
            pencil.lineTo(6.7, 13.8);
            pencil.closeSubpath();
            painter.drawPath(pencil);
            painter.drawLine(QPointF(10.5, 5), QPointF(13, 7.5));
            break;
        }
        case MenuIcon::History:
            painter.drawEllipse(QPointF(9, 9), 6, 6);
            painter.drawPolyline(QPolygonF({QPointF(9, 5.5), QPointF(9, 9), QPointF(11.8, 10.6)}));
            break;
    }
    painter.restore();
}

class MenuIconEngine : public QIconEngine {
  public:
    MenuIconEngine(MenuIcon kind, QColor colour) : kind_(kind), colour_(colour) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        // The shorter side decides, which keeps the icon undistorted: an area of 30 x 20 gets a 20
        // x 20 square starting 5 from the left.
        const qreal side = std::min(rect.width(), rect.height());
        QRectF square(0, 0, side, side);
        square.moveCenter(QRectF(rect).center());
        drawMenuIcon(*painter, square, kind_, colour_, mode != QIcon::Disabled);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        QPixmap image(size * scale);
        // A new QPixmap has undefined contents, so it is cleared before drawing.
        image.fill(Qt::transparent);
        image.setDevicePixelRatio(scale);
        QPainter painter(&image);
        // With the pixel ratio set, the painter works in logical units, hence the unscaled size:
        // 18 x 18 at scale 2 fills 36 x 36 pixels.
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return image;
    }

    QIconEngine* clone() const override { return new MenuIconEngine(kind_, colour_); }
    QString key() const override { return QStringLiteral("nuv-menu-icon"); }

  private:
    MenuIcon kind_;
    QColor colour_;
};

}  // namespace

QIcon menuIcon(MenuIcon kind, QColor colour) {
    // Any colour with zero alpha counts as none, whatever its other channels.
    if (colour.alpha() == 0) colour = QColor::fromRgba(kDefaultIconColour);
    return QIcon(new MenuIconEngine(kind, colour));
}

}  // namespace nuv
