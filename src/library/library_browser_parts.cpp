/*
 * Builds styled buttons and labels, empties and refills layouts, and fits text to the width a
 * label is given. Both label classes keep the whole text in full_ and treat QLabel's own text as a
 * shortened copy. A resize or font change works that copy out again from full_, so a label that
 * widens gets its text back. Their horizontal policy is Ignored, so the layout sets the width and
 * the text follows it.
 */
#include "library/library_browser_parts.h"

#include "library/library_widgets.h"

#include <QEvent>
#include <QLayout>
#include <QPushButton>
#include <QTextLayout>
#include <algorithm>

namespace nuv::browser {

void retire(QWidget* widget) {
    if (widget == nullptr) return;
    widget->hide();
    widget->setObjectName(QString());
    // The search covers the whole subtree, so controls nested at any depth lose their keys too.
    for (QObject* child : widget->findChildren<QObject*>()) child->setObjectName(QString());
    widget->deleteLater();
}

void mount(QWidget* host, QWidget* part) {
    // The host must have its layout set before this call.
    host->layout()->addWidget(part);
    if (host->isVisible()) part->show();
}

// Empties the layout but keeps the layout object itself. takeAt() hands over the item, which is
// deleted here, while its widget goes through retire(). For a nested layout the item is that
// layout, so it has to be emptied before the delete.
void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) retire(widget);
        if (QLayout* inner = item->layout()) clearLayout(inner);
        delete item;
    }
}

QPushButton* outlinedButton(const QString& text, const QString& key, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(key);
    // In a dialog, push buttons are auto-default and Enter could press one; this turns that off.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(kButtonHeight);
    button->setStyleSheet(QStringLiteral(
        "QPushButton { color: #2F5538; background: white; border: 1px solid #BCCBB7; border-radius: 6px; "
        "padding: 4px 12px; }"
        "QPushButton:hover { background: #E6EEE3; }"
        "QPushButton:disabled { color: #9AA597; border-color: #D5DDD0; }"));
    return button;
}

QPushButton* solidButton(const QString& text, const QString& key, QWidget* parent) {
    QPushButton* button = filledButton(text, key, parent);
    button->setMinimumHeight(kButtonHeight);
    return button;
}

QPushButton* iconButton(LibrarySign sign, const QString& key, const QString& tooltip, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(key);
    button->setIcon(librarySignIcon(sign, 18));
    // An 18-pixel icon in a 32-pixel square button leaves 7 pixels on each side.
    button->setIconSize(QSize(18, 18));
    button->setToolTip(tooltip);
    button->setFlat(true);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(kButtonHeight, kButtonHeight);
    button->setStyleSheet(
        QStringLiteral("QPushButton { border: none; border-radius: 6px; }"
                       "QPushButton:hover { background: #E6EEE3; }"));
    return button;
}

QLabel* signLabel(LibrarySign sign, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(librarySignPixmap(sign, size));
    label->setFixedSize(size, size);
    return label;
}

QLabel* boldLabel(const QString& text, double scale, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    // The scale multiplies the label's own point size: 1.5 makes 10 points 15.
    font.setPointSizeF(font.pointSizeF() * scale);
    label->setFont(font);
    return label;
}

// One line that never widens its column: a text too long for it loses its middle, so that its

MiddleElidedLabel::MiddleElidedLabel(QString text, QWidget* parent) : QLabel(parent), full_(std::move(text)) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setToolTip(full_);
    setText(full_);
}

void MiddleElidedLabel::setFullText(const QString& text) {
    full_ = text;
    setToolTip(full_);
    elide();
    updateGeometry();
}

QSize MiddleElidedLabel::minimumSizeHint() const {
    return {0, fontMetrics().height()};
}

QSize MiddleElidedLabel::sizeHint() const {
    // Measured from full_, not the shown text, so eliding does not shrink the hint.
    return {fontMetrics().horizontalAdvance(full_), fontMetrics().height()};
}

void MiddleElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // A new font changes the text's width without a resize, so the cut must be worked out again
    // here.
    if (event->type() == QEvent::FontChange) elide();
}

void MiddleElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void MiddleElidedLabel::elide() {
    setText(fontMetrics().elidedText(full_, Qt::ElideMiddle, std::max(width(), 0)));
}

ClampedTextLabel::ClampedTextLabel(QString text, int maxLines, QWidget* parent)
    : QLabel(parent), full_(std::move(text)), maxLines_(std::max(1, maxLines)) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Line breaks come from linesAt() as newlines; QLabel's wrapping would add its own.
    setWordWrap(false);
    setText(full_);
}

// Lays out paragraph by paragraph until maxLines_ is reached. With two lines allowed, "a\nb\nc"
// gives "a" and "b c": the last line gathers the remaining paragraphs, joined by spaces, and is
// elided if too wide.
QStringList ClampedTextLabel::linesAt(int width) const {
    if (width <= 0) return {full_};
    const QFontMetrics metrics(font());
    QStringList lines;
    // Each paragraph wraps on its own; a word longer than the line breaks anywhere.
    const QStringList paragraphs = full_.split(u'\n');
    for (qsizetype p = 0; p < paragraphs.size() && lines.size() < maxLines_; ++p) {
        const QString& paragraph = paragraphs[p];
        QTextLayout layout(paragraph, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width decides where this line ends, and so where the next createLine() starts.
            line.setLineWidth(width);
            if (lines.size() + 1 == maxLines_) {
                // The last line takes what is left of the text, cut at its end if need be.
                QString rest = paragraph.mid(line.textStart());
                const bool more = p + 1 < paragraphs.size();
                if (more || metrics.horizontalAdvance(rest) > width) {
                    if (more) rest += QChar(u' ') + paragraphs.mid(p + 1).join(u' ');
                    rest = metrics.elidedText(rest, Qt::ElideRight, width);
                }
                lines << rest;
                // Leaves only the inner loop; the outer one then stops because lines has reached
                // maxLines_.
                break;
            }
            lines << paragraph.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
        if (paragraph.isEmpty() && lines.size() < maxLines_) lines << QString();
    }
    return lines;
}

int ClampedTextLabel::heightForWidth(int width) const {
    // Measured as drawn: fallback fonts (CJK) may set taller lines than the label's own font.
    const QString shown = linesAt(width).join(u'\n');
    // The huge rectangle keeps the measurement from being limited by the label's present size.
    const int height = fontMetrics().boundingRect(QRect(0, 0, 100'000, 100'000), Qt::AlignLeft, shown).height();
    const QMargins m = contentsMargins();
    // An empty text still takes the height of one line.
    return std::max(height, fontMetrics().lineSpacing()) + m.top() + m.bottom();
}

QSize ClampedTextLabel::minimumSizeHint() const {
    return {0, fontMetrics().lineSpacing()};
}

QSize ClampedTextLabel::sizeHint() const {
    // Never asks for more than a line of text: the column gives the width.
    const int width = std::min(fontMetrics().horizontalAdvance(full_), 240);
    return {width, heightForWidth(width)};
}

void ClampedTextLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) clamp();
}

void ClampedTextLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    clamp();
}

void ClampedTextLabel::clamp() {
    const QStringList lines = linesAt(width());
    const QString shown = lines.join(u'\n');
    QString whole = full_;
    // Whitespace is collapsed on both sides, so wrapping at spaces alone sets no tooltip. Cut text
    // sets one, and so does a word broken in its middle.
    setToolTip(shown.simplified() == whole.simplified() ? QString() : full_);
    // updateGeometry() can lead to another resize and so back here; the comparison ends that cycle
    // once the text has settled.
    if (text() != shown) {
        setText(shown);
        updateGeometry();
    }
}

}  // namespace nuv::browser
