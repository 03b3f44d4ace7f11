/*
 * Paints a formation board as a picture that ignores the mouse, either alone or beneath a column
 * of centred captions. The captioned widget paints its text itself and leaves the board to a child
 * preview. Both take their scale and origin from placement(), so text and board shrink together
 * and stay aligned. New content, a new layout width or a resize positions the child again.
 */
#include "editor/formation_preview.h"

#include "editor/board_painter.h"
#include "editor/dialog_support.h"
#include "editor/original_assets.h"

#include <QPainter>
#include <QPainterPath>

namespace nuv {

FormationPreview::FormationPreview(OriginalAssets& assets, double radius, QWidget* parent)
    : QWidget(parent), assets_(&assets), radius_(radius) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Passing this as context ends the connection when the preview is destroyed.
    connect(&assets, &OriginalAssets::revisionChanged, this, [this] { update(); });
}

void FormationPreview::setFormation(std::optional<Formation> formation) {
    formation_ = std::move(formation);
    update();
}

void FormationPreview::paintEvent(QPaintEvent*) {
    if (!formation_ || !assets_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (radius_ > 0) {
        QPainterPath corners;
        corners.addRoundedRect(QRectF(rect()), radius_, radius_);
        painter.setClipPath(corners);
    }
    const BoardPainter board(*assets_, *formation_, {.helpers = false});
    board.paint(painter, QSizeF(size()));
}

CaptionedBoardPreview::CaptionedBoardPreview(OriginalAssets& assets, const QString& boardKey, QWidget* parent)
    : QWidget(parent), board_(new FormationPreview(assets, 6, this)) {
    board_->setObjectName(boardKey);
}

void CaptionedBoardPreview::setContent(QList<Caption> captions, std::optional<Formation> formation) {
    captions_ = std::move(captions);
    board_->setFormation(std::move(formation));
    // Other captions can change the caption height, which moves the board even when the widget
    // keeps its size.
    placeBoard();
    update();
}

void CaptionedBoardPreview::setLayoutWidth(int layoutWidth) {
    layoutWidth_ = layoutWidth;
    placeBoard();
    update();
}

int CaptionedBoardPreview::captionHeight() const {
    int height = 0;
    for (const Caption& caption : captions_) {
        height +=
            QFontMetrics(sizedFont(font(), caption.pixelSize, caption.weight)).height() + caption.gapAfter;
    }
    return height;
}

// Integer division drops the fraction: width 401 gives 300 for the board.
int CaptionedBoardPreview::naturalHeight(int width) const {
    return captionHeight() + width * 3 / 4;
}

CaptionedBoardPreview::Placement CaptionedBoardPreview::placement() const {
    Placement place;
    // A layout width of zero or less means the widget's own width is used.
    place.width = layoutWidth_ > 0 ? layoutWidth_ : width();
    const double natural = captionHeight() + place.width * 3.0 / 4.0;
    if (place.width > 0 && natural > 0) {
        // Shrinks to fit, never enlarges. With layout width 400, captions 40 high and a widget of
        // 200 by 340, natural is 340 and the scale min(1, 0.5, 1) = 0.5, so the board starts at 20
        // and measures 200 by 150.
        place.scale = std::min({1.0, width() / place.width, height() / natural});
    }
    place.origin = QPointF((width() - place.width * place.scale) / 2.0, 0);
    return place;
}

void CaptionedBoardPreview::placeBoard() {
    const Placement place = placement();
    const double top = captionHeight() * place.scale;
    const double side = place.width * place.scale;
    board_->setGeometry(QRectF(place.origin.x(), top, side, side * 3.0 / 4.0).toRect());
}

void CaptionedBoardPreview::resizeEvent(QResizeEvent*) {
    placeBoard();
}

void CaptionedBoardPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const Placement place = placement();
    painter.translate(place.origin);
    painter.scale(place.scale, place.scale);
    double y = 0;
    for (const Caption& caption : captions_) {
        const QFont font = sizedFont(this->font(), caption.pixelSize, caption.weight);
        const QFontMetrics metrics(font);
        painter.setFont(font);
        painter.setPen(QColor::fromRgba(caption.colour));
        // Elided in unscaled units because the painter already scales, so shrinking the widget
        // does not shorten the text further.
        const QString shown = metrics.elidedText(caption.text, Qt::ElideRight, static_cast<int>(place.width));
        painter.drawText(QRectF(0, y, place.width, metrics.height()), Qt::AlignHCenter | Qt::AlignTop, shown);
        // This advance must match captionHeight(), or the text would run into the board or leave a
        // gap.
        y += metrics.height() + caption.gapAfter;
    }
}

}  // namespace nuv
