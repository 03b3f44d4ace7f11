/*
 * Draws the packet in one routine, drawPacket, for two uses. The widget paints it straight onto
 * itself at its current size, while render draws it into an image, from which icon builds a QIcon
 * for normal and double pixel density.
 */
#include "widgets/seed_packet_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace nuv {

namespace {

void drawPacket(QPainter& painter, qreal width, qreal height, const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(width / 18.0, height / 18.0);
    QPen pen(colour, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(QPointF(3, 1), QPointF(15, 17)), 2, 2);
    painter.drawLine(QPointF(3.5, 4), QPointF(14.5, 4));
    painter.drawLine(QPointF(9, 13.5), QPointF(9, 9));

    QPainterPath leaves;
    leaves.moveTo(9, 11);
    leaves.quadTo(4.8, 11, 5.5, 7);
    leaves.quadTo(9, 7.1, 9, 11);
    leaves.closeSubpath();
    // The two leaves meet at the stem, x = 9, without overlapping; under the path's default
    // odd-even fill an overlap would be left empty.
    leaves.moveTo(9, 10);
    leaves.quadTo(9, 6.5, 12.8, 6.5);
    leaves.quadTo(13.2, 10, 9, 10);
    leaves.closeSubpath();
    // Without this the leaves would also get the 1.3 unit outline and look thicker.
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(leaves);
    painter.restore();
}

}  // namespace

SeedPacketIcon::SeedPacketIcon(int size, QWidget* parent) : QWidget(parent), size_(size) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
}

void SeedPacketIcon::setIconColour(std::optional<QColor> colour) {
    // No colour and an explicit kDefaultColour count as different here, though they paint the
    // same.
    if (colour == colour_) return;
    colour_ = colour;
    update();
}

QColor SeedPacketIcon::iconColour() const {
    return colour_.value_or(QColor::fromRgba(kDefaultColour));
}

QImage SeedPacketIcon::render(int size, const QColor& colour) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawPacket(painter, size, size, colour);
    return image;
}

QIcon SeedPacketIcon::icon(const QColor& colour, int size) {
    QIcon icon;
    for (const int scale : {1, 2}) {
        QImage image = render(size * scale, colour);
        // For size 16 the images are 16 and 32 pixels wide; the ratio makes both 16 logical units,
        // so the second adds detail, not size.
        image.setDevicePixelRatio(scale);
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

void SeedPacketIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawPacket(painter, width(), height(), iconColour());
}

}  // namespace nuv
