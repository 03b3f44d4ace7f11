/*
 * Provides label makers, a height fitter for scroll areas, a wrapping layout and a pill-shaped
 * button. The layout uses a single routine both to measure and to place, so the height it reports
 * matches the rows it makes. It asks each item for its preferred and minimum size; the chip
 * answers with the full label's width and with that of a cut one, so a narrow row can shrink it.
 * The chip's hints and its painting share one sum for all that is not label, and must keep doing
 * so for the text to fit.
 */
#include "library/library_widgets.h"

#include "domain/errors.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <memory>

namespace nuv {

namespace {

// Pixel sizes. A badge adds its gap and two paddings, 18 in all, to the width of its text.
constexpr int kChipHeight = 30;
constexpr int kChipPadding = 12;
constexpr int kBadgeGap = 6;
constexpr int kBadgePadding = 6;

}  // namespace

// Scales the given font, so 10 points become 8.5 and a larger base stays in proportion. The chip
// measures and paints its badge with this same font.
QFont smallFont(const QFont& base) {
    QFont font = base;
    font.setPointSizeF(font.pointSizeF() * 0.85);
    return font;
}

QLabel* dialogTitle(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 1.25);
    font.setBold(true);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

QLabel* smallLabel(const QString& text, QWidget* parent, const QString& color) {
    auto* label = new QLabel(text, parent);
    label->setFont(smallFont(label->font()));
    label->setWordWrap(true);
    // The text goes into a style sheet as it is, so it must be a colour in style sheet syntax,
    // such as #6B7468.
    if (!color.isEmpty()) label->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(color));
    return label;
}

// With a limit of 300, content 420 high gives a 300 high area that scrolls, and content 200 high
// gives 200 without a bar. An area without a widget is left alone.
void fitScrollHeight(QScrollArea* scroll, int width, int limit) {
    QWidget* content = scroll->widget();
    if (content == nullptr) return;
    // Style sheet fonts and pending layout changes must be applied before measuring, or the height
    // would be that of an older state.
    content->ensurePolished();
    if (QLayout* layout = content->layout()) layout->activate();
    // Measured as if the scroll bar were shown, so that showing it never wraps the content taller.
    const int barWidth = scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
    // -1 marks content whose height does not depend on its width; its size hint is used instead.
    int height = content->hasHeightForWidth() ? content->heightForWidth(width - barWidth) : -1;
    if (height < 0) height = content->sizeHint().height();
    height = std::max(height, content->minimumSizeHint().height());
    scroll->setVerticalScrollBarPolicy(height > limit ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // Content just as high as the limit fits without a bar, and a negative limit ends as height 0.
    scroll->setFixedHeight(std::max(0, std::min(limit, height)));
}

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent), gap_(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items but not their widgets: deleting an item leaves the widget to its
// parent.
FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
    items_.push_back(item);
}

// Qt walks a layout by index until it gets null, so an index out of range must return null rather
// than fail.
QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

// The caller owns the returned item. Null for an empty list is what ends the loops in the
// destructor and in clear.
QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    return items_.takeAt(index);
}

void FlowLayout::clear() {
    while (QLayoutItem* item = takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // A chip may be clearing its own row from its click: it goes later, nameless and hidden.
            widget->hide();
            widget->setObjectName(QString());
            widget->deleteLater();
        }
        delete item;
    }
    // Drops cached sizes so that the parent measures the emptied row again.
    invalidate();
}

int FlowLayout::heightForWidth(int width) const {
    // A dry run from the top at 0: nothing moves, and only the resulting height counts.
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const {
    QSize size;
    // Each item may end up in a row of its own, so the largest single item sets the minimum. The
    // height for several rows comes from heightForWidth.
    for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
    return minimumSize();
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// Returns the height used, margins included. For example, with a width of 200, a gap of 8 and
// three items of 90 x 30, the first two start at 0 and 98; the third would run from 196 to 286, so
// it moves to y 38 and the height is 68.
int FlowLayout::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    for (QLayoutItem* item : items_) {
        // Hidden widgets count as empty and take neither room nor a gap.
        if (item->isEmpty()) continue;
        QSize hint = item->sizeHint();
        // An item wider than the row (a long tag) gets the row's width and elides its text.
        if (area.width() > 0) hint.setWidth(std::max(item->minimumSize().width(), std::min(hint.width(), area.width())));
        // The first item of a row never wraps, or one wider than the area would leave an empty row
        // above it. The 1 is there because QRect::right is the last pixel inside the rectangle.
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            x = area.x();
            y += rowHeight + gap_;
            rowHeight = 0;
        }
        if (apply) item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + gap_;
        rowHeight = std::max(rowHeight, hint.height());
    }
    const QMargins m = contentsMargins();
    // `y` already contains the rectangle's top and the upper margin, so the top is taken off and
    // only the lower margin added.
    return y + rowHeight - rect.y() + m.bottom();
}

LibraryChip::LibraryChip(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Narrower than its label when its row is: the label is then cut at its end.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void LibraryChip::setLabel(const QString& label) {
    label_ = label;
    setText(label);
    updateTip();
    // Tells the layout that the size hint has changed; repainting alone would keep the old width.
    updateGeometry();
    update();
}

// A checkable chip reserves room for the mark even while unchecked, so toggling does not shift its
// neighbours. Without a mark, a badge text 14 wide gives 24 + 6 + 12 + 14 = 56.
int LibraryChip::extraWidth() const {
    const QFontMetrics metrics(font());
    int width = kChipPadding * 2;
    if (isCheckable()) width += metrics.horizontalAdvance(QStringLiteral("✓ "));
    if (badge_) {
        const QFontMetrics small(smallFont(font()));
        width += kBadgeGap + kBadgePadding * 2 + small.horizontalAdvance(*badge_);
    }
    return width;
}

bool LibraryChip::isElided() const {
    return width() < sizeHint().width();
}

void LibraryChip::updateTip() {
    // The whole label is the tooltip of a cut one; a tooltip set by someone else stays.
    if (isElided()) {
        setToolTip(label_);
    } else if (toolTip() == label_) {
        setToolTip(QString());
    }
}

QSize LibraryChip::minimumSizeHint() const {
    // Room for one wide letter and the ellipsis; FlowLayout does not make the chip narrower than
    // this, even in a smaller row.
    return {extraWidth() + QFontMetrics(font()).horizontalAdvance(QStringLiteral("M…")), kChipHeight};
}

void LibraryChip::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    // A font set after the chip was laid out (a theme, a style sheet) changes its width.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        updateGeometry();
        updateTip();
    }
}

void LibraryChip::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    // The width given by the layout decides whether the label is cut, so the tooltip is settled
    // anew here.
    updateTip();
}

// An empty text is still a badge and takes up its 18 pixels; only nullopt removes it.
void LibraryChip::setBadge(const std::optional<QString>& badge) {
    badge_ = badge;
    updateTip();
    updateGeometry();
    update();
}

// Has no visible effect on a checkable chip, whose selection is its checked state. The width stays
// the same, so a repaint is enough.
void LibraryChip::setSelected(bool selected) {
    selected_ = selected;
    update();
}

QSize LibraryChip::sizeHint() const {
    return {extraWidth() + QFontMetrics(font()).horizontalAdvance(label_), kChipHeight};
}

void LibraryChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = isSelected();
    // Half a pixel inwards, so that the 1 pixel border is centred on pixels and not cut at the
    // widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = selected ? QColor(0xD3, 0xE8, 0xD5) : QColor(0xF6, 0xF8, 0xF3);
    if (underMouse() && !selected) fill = QColor(0xEC, 0xF2, 0xE8);
    const QColor border = selected ? QColor(0x45, 0x6B, 0x4E) : QColor(0xC4, 0xCF, 0xBF);
    // Keyboard focus shows only as a thicker border, so it stays visible on selected chips too.
    painter.setPen(QPen(border, hasFocus() ? 2.0 : 1.0));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);

    const QFontMetrics metrics(font());
    int x = kChipPadding;
    painter.setFont(font());
    painter.setPen(selected ? QColor(0x1F, 0x3A, 0x26) : QColor(0x2E, 0x36, 0x2C));
    // Whole when the chip has its full width: eliding to the rounded advance could cut a label
    // whose fractional width is a little wider.
    const int room = std::max(0, width() - extraWidth());
    QString shown = isElided() ? metrics.elidedText(label_, Qt::ElideRight, room) : label_;
    // The checked mark fills the room reserved for it. Unchecked, the label moves right by half
    // that room to stay centred: a mark 14 wide starts it at 19 instead of 12.
    if (isCheckable() && selected)
        shown = QStringLiteral("✓ ") + shown;
    else if (isCheckable())
        x += metrics.horizontalAdvance(QStringLiteral("✓ ")) / 2;
    const int labelWidth = metrics.horizontalAdvance(shown);
    painter.drawText(QRect(x, 0, labelWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
    x += labelWidth;

    if (badge_) {
        const QFont small = smallFont(font());
        const QFontMetrics smallMetrics(small);
        const int badgeWidth = smallMetrics.horizontalAdvance(*badge_) + kBadgePadding * 2;
        const int badgeHeight = smallMetrics.height() + 2;
        // Placed after the text as drawn, not at the chip's right edge, so the badge follows a cut
        // label closely.
        const QRectF badgeBox(x + kBadgeGap, (height() - badgeHeight) / 2.0, badgeWidth, badgeHeight);
        painter.setPen(Qt::NoPen);
        painter.setBrush(selected ? QColor(0x45, 0x6B, 0x4E) : QColor(0xE1, 0xEA, 0xDD));
        painter.drawRoundedRect(badgeBox, badgeHeight / 2.0, badgeHeight / 2.0);
        painter.setFont(small);
        painter.setPen(selected ? QColor(Qt::white) : QColor(0x45, 0x6B, 0x4E));
        painter.drawText(badgeBox, Qt::AlignCenter, *badge_);
    }
}

}  // namespace nuv
