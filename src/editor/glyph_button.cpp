/*
 * Draws a small line glyph with QPainter and lightens or shades it from the button's state. The
 * enter and leave handlers keep the hover flag and ask for a repaint, and paintEvent reads that
 * flag together with isEnabled() to choose background and ink. Clicks are left to QAbstractButton.
 */
#include "editor/glyph_button.h"

#include <QPainter>
#include <QPainterPath>

namespace nuv {

GlyphButton::GlyphButton(Glyph glyph, int glyphSize, QWidget* parent)
    : QAbstractButton(parent), glyph_(glyph), glyphSize_(glyphSize) {
    setCursor(Qt::PointingHandCursor);
    // The button never takes keyboard focus, so clicking it leaves the focus where it was.
    setFocusPolicy(Qt::NoFocus);
}

QSize GlyphButton::sizeHint() const {
    // Adds 4 pixels on each side of the glyph: a glyph size of 16 asks for 24 x 24.
    return QSize(glyphSize_ + 8, glyphSize_ + 8);
}

void GlyphButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void GlyphButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void GlyphButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A disabled button still records hovering but shows no shade.
    if (hovered_ && isEnabled()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 24));
        painter.drawRoundedRect(rect().adjusted(1, 1, -1, -1), 4, 4);
    }
    const QColor ink = isEnabled() ? QColor(0xFF34495D) : QColor(0x6034495D);
    // The stroke grows with the glyph but stays at least 1.5 wide: size 8 gives 1.5, size 16 gives
    // 2.
    QPen pen(ink, std::max(1.5, glyphSize_ / 8.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const double s = glyphSize_;
    const QPointF c = QRectF(rect()).center();
    // Points are offsets from the centre in half-sizes. For size 16, h is 8, so Back runs from
    // (+2.8, -5.6) through (-2.8, 0) to (+2.8, +5.6).
    const double h = s / 2.0;
    QPainterPath path;
    switch (glyph_) {
        case Glyph::Back:
            path.moveTo(c.x() + h * 0.35, c.y() - h * 0.7);
            path.lineTo(c.x() - h * 0.35, c.y());
            path.lineTo(c.x() + h * 0.35, c.y() + h * 0.7);
            break;
        case Glyph::Forward:
            path.moveTo(c.x() - h * 0.35, c.y() - h * 0.7);
            path.lineTo(c.x() + h * 0.35, c.y());
            path.lineTo(c.x() - h * 0.35, c.y() + h * 0.7);
            break;
        case Glyph::Cross:
            path.moveTo(c.x() - h * 0.6, c.y() - h * 0.6);
            path.lineTo(c.x() + h * 0.6, c.y() + h * 0.6);
            path.moveTo(c.x() + h * 0.6, c.y() - h * 0.6);
            path.lineTo(c.x() - h * 0.6, c.y() + h * 0.6);
            break;
        case Glyph::Plus:
            path.moveTo(c.x() - h * 0.75, c.y());
            path.lineTo(c.x() + h * 0.75, c.y());
            path.moveTo(c.x(), c.y() - h * 0.75);
            path.lineTo(c.x(), c.y() + h * 0.75);
            break;
    }
    painter.drawPath(path);
}

}  // namespace nuv
