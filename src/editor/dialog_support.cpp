/*
 * Builds and paints the common parts of the editor's dialogs. A dialog is created and styled,
 * sized against the window it belongs to, and centred once it has that size; labels and buttons
 * get their fonts and colours here too. The custom widgets paint themselves from the shared colour
 * constants. ClampedLabel derives both its height and its painting from one line-breaking method,
 * so the two agree at a given width.
 */
#include "editor/dialog_support.h"

#include "widgets/screen_fit.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>
#include <memory>

namespace nuv {

QDialog* makeEditorDialog(QWidget* context, const QString& title, const QString& key) {
    // The dialog belongs to the top-level window, not to `context` itself, so it outlives a
    // context widget that is deleted while the window stays. With no context it has no parent to
    // delete it.
    QWidget* parent = context != nullptr ? context->window() : nullptr;
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(key);
    dialog->setWindowModality(parent != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    styleEditorDialog(dialog, title);
    return dialog;
}

void styleEditorDialog(QDialog* dialog, const QString& title) {
    dialog->setWindowTitle(title);
    QPalette palette = dialog->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(kDialogBackground));
    dialog->setPalette(palette);
    dialog->setAutoFillBackground(true);
}

QSize dialogBoxSize(QWidget* context, int width, int maxHeight) {
    QWidget* window = context != nullptr ? context->window() : nullptr;
    if (window == nullptr) return {width, maxHeight};
    const QSize space = window->size();
    // The 32 is 16 pixels for each of two edges: a width of 560 asked for in a window 500 wide
    // becomes 468. The outer max keeps a tiny window from giving a negative size.
    return {std::max(0, std::min(width, space.width() - 32)),
            std::max(0, std::min(maxHeight, space.height() - 32))};
}

// Uses the dialog's current size, so it has to run after the dialog was sized. A dialog without a
// parent stays where it is.
void centreOverParent(QDialog* dialog) {
    QWidget* parent = dialog->parentWidget();
    if (parent == nullptr) return;
    const QRect area = parent->window()->geometry();
    QRect box(QPoint(0, 0), dialog->size());
    box.moveCenter(area.center());
    // Over a window near the screen's edge the dialog still opens fully on the screen.
    dialog->move(fitRect(box, availableScreenGeometry(area.center(), parent)).topLeft());
}

QFont sizedFont(const QFont& base, int pixelSize, int weight) {
    QFont font = base;
    font.setPixelSize(pixelSize);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

QLabel* styledLabel(const QString& text, int pixelSize, int weight, QRgb colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(sizedFont(label->font(), pixelSize, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(colour));
    label->setPalette(palette);
    return label;
}

namespace {

QPushButton* roundedButton(const QString& text, const QString& key, const QString& style, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(key);
    // Push buttons in a QDialog are auto-default otherwise, and Enter could then press one of
    // them.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(32);  // the 16 px corners need the full height, also for short labels
    button->setStyleSheet(style);
    return button;
}

}  // namespace

QPushButton* textButton(const QString& text, const QString& key, QWidget* parent) {
    return roundedButton(
        text, key,
        QStringLiteral(
            "QPushButton { background: transparent; color: #456B4E; border: none; border-radius: 16px;"
            " padding: 7px 12px; font-weight: 600; }"
            "QPushButton:hover { background: rgba(69, 107, 78, 20); }"
            "QPushButton:pressed { background: rgba(69, 107, 78, 36); }"
            "QPushButton:disabled { color: rgba(27, 28, 24, 97); }"),
        parent);
}

QPushButton* filledButton(const QString& text, const QString& key, QWidget* parent) {
    return roundedButton(
        text, key,
        QStringLiteral(
            "QPushButton { background: #456B4E; color: white; border: none; border-radius: 16px;"
            " padding: 7px 20px; font-weight: 600; }"
            "QPushButton:hover { background: #51795A; }"
            "QPushButton:pressed { background: #3A5C42; }"
            "QPushButton:disabled { background: rgba(27, 28, 24, 31); color: rgba(27, 28, 24, 97); }"),
        parent);
}

CheckCircleMark::CheckCircleMark(int size, QRgb colour, QWidget* parent) : QWidget(parent), colour_(colour) {
    setFixedSize(size, size);
    // Clicks go through to the widget underneath, so the mark does not block a row it sits on.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CheckCircleMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    // Half a pixel of inset on each side keeps the antialiased edge from being cut off at the
    // widget's border.
    const QRectF circle(0.5, 0.5, side - 1.0, side - 1.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(colour_));
    painter.drawEllipse(circle);
    QPainterPath check;
    check.moveTo(side * 0.27, side * 0.52);
    check.lineTo(side * 0.43, side * 0.67);
    check.lineTo(side * 0.74, side * 0.36);
    QPen pen(Qt::white, std::max(1.5, side * 0.11), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(check);
}

// Opens its own painter on the row, so it must be called from that row's paintEvent while no other
// painter is active on it. The bar is filled last because the background covers the full width.
void paintSelectableRow(QWidget* row, bool selected) {
    if (!selected) return;
    QPainter painter(row);
    painter.fillRect(row->rect(), QColor::fromRgba(kSelectedRowBackground));
    painter.fillRect(QRect(0, 0, 3, row->height()), QColor::fromRgba(kSelectedAccent));
}

}  // namespace nuv

namespace nuv {

ClampedLabel::ClampedLabel(int maxLines, QWidget* parent) : QWidget(parent), maxLines_(maxLines) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The height depends on how the text wraps, so layouts have to ask heightForWidth instead of
    // relying on the size hint alone.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ClampedLabel::setText(const QString& text) {
    text_ = text;
    // New text can wrap into another number of lines, so the layout has to ask for the height
    // again; a new colour needs just a repaint.
    updateGeometry();
    update();
}

void ClampedLabel::setTextColour(QRgb colour) {
    colour_ = colour;
    update();
}

// Breaks the text with QTextLayout and stops at the last permitted line. With maxLines_ 2 and a
// text that wraps into three lines, the first pass stores line one; in the second, size() + 1
// equals 2, so everything from there on is elided as one piece. A rest that fits comes back
// without an ellipsis. Empty text or a width of zero gives no lines, and so a height of zero.
QStringList ClampedLabel::shownLines(int width) const {
    QStringList lines;
    if (text_.isEmpty() || width <= 0) return lines;
    const QFontMetrics metrics(font());
    QTextLayout layout(text_, font());
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // The width decides where the line breaks, so textLength() below is valid only after this
        // call.
        line.setLineWidth(width);
        if (lines.size() + 1 == maxLines_) {
            const QString rest = text_.mid(line.textStart());
            lines.push_back(metrics.elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.push_back(text_.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return lines;
}

int ClampedLabel::heightForWidth(int width) const {
    return static_cast<int>(shownLines(width).size()) * QFontMetrics(font()).lineSpacing();
}

QSize ClampedLabel::sizeHint() const {
    // The preferred width is that of the whole text on one line, while the height is taken for the
    // current width; the max avoids a zero width, for which no lines would be counted.
    const int width = std::max(1, this->width());
    return {QFontMetrics(font()).horizontalAdvance(text_), heightForWidth(width)};
}

QSize ClampedLabel::minimumSizeHint() const {
    // A minimum width of zero lets a layout squeeze the label, which then wraps or elides more.
    return {0, heightForWidth(std::max(1, width()))};
}

void ClampedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(QColor::fromRgba(colour_));
    painter.setFont(font());
    const QFontMetrics metrics(font());
    int y = 0;
    for (const QString& line : shownLines(width())) {
        // drawText places a point's y on the baseline, hence the added ascent. Trimming drops the
        // space left at the end of a wrapped line.
        painter.drawText(QPoint(0, y + metrics.ascent()), line.trimmed());
        y += metrics.lineSpacing();
    }
}

}  // namespace nuv

namespace nuv {

ScrollingListBox::ScrollingListBox(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, which matters because there is no horizontal bar
    // to reach anything wider.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area and its content are transparent so that the rounded box painted by this
    // widget shows behind the list.
    scroll_->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 2px 2px 0; }"
        "QScrollBar::handle:vertical { background: rgba(69, 107, 78, 80); border-radius: 3px; min-height: "
        "28px; }"
        "QScrollBar::handle:vertical:hover { background: rgba(69, 107, 78, 140); }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    column->addWidget(scroll_);
}

void ScrollingListBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(kListBackground));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

// Replaces the whole painting of QCheckBox, so a text set on the check box is not drawn.
void AccentCheckBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(QPointF(width() / 2.0 - 9, height() / 2.0 - 9), QSizeF(18, 18));
    const QColor accent = isEnabled() ? QColor::fromRgba(kSelectedAccent) : QColor(27, 28, 24, 97);
    if (isChecked()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent);
        painter.drawRoundedRect(box, 2, 2);
        QPainterPath check;
        check.moveTo(box.left() + 4, box.top() + 9.5);
        check.lineTo(box.left() + 7.5, box.top() + 13);
        check.lineTo(box.left() + 14, box.top() + 5.5);
        painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(check);
    } else {
        painter.setPen(QPen(isEnabled() ? QColor(0xFF44483F) : accent, 2));
        painter.setBrush(Qt::NoBrush);
        // A 2-pixel pen straddles its path, so moving the path in by 1 keeps the outline within
        // the same 18-pixel box that the checked state fills.
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 2, 2);
    }
    // Painted last, as a translucent disc over the box. Its radius of 16 needs a widget of 32 by
    // 32 pixels to show uncut.
    if (hasFocus()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(69, 107, 78, 30));
        painter.drawEllipse(box.center(), 16, 16);
    }
}

}  // namespace nuv
