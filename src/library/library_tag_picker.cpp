/*
 * Shows a page of tags over a host widget and applies the one picked to the browser model. The
 * coroutine at the end drives it: it marks the picker as open in the model's state, builds the
 * dialog from the model's counts and waits for it to finish. A clicked row stores its tag and
 * accepts the dialog; the coroutine then reads the tag, disposes of the dialog, clears the mark
 * and opens the tag. Host and model may go away during the wait, so both are watched through weak
 * pointers.
 */
#include "library/library_tag_picker.h"

#include "library/library_widgets.h"
#include "platform/app_language.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace nuv {

// Count and highlight are fixed for the row's life; only the text can change later, which the
// language switch needs.
TagPickerRow::TagPickerRow(QString text, int count, bool highlighted, QWidget* parent)
    : QAbstractButton(parent), count_(count), highlighted_(highlighted) {
    setText(std::move(text));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TagPickerRow::setRowText(const QString& text) {
    setText(text);
    update();
}

QSize TagPickerRow::sizeHint() const {
    const QFontMetrics metrics(font());
    // The 80 covers the two side insets of 18, the gap of 16 before the number and 28 for its
    // digits. The height is at least 44 and grows with a large font: a 30 pixel font gives 50.
    return {metrics.horizontalAdvance(text()) + 80, std::max(44, metrics.height() + 20)};
}

void TagPickerRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(4, 2, -4, -2);
    if (highlighted_ || underMouse() || hasFocus()) {
        painter.setPen(Qt::NoPen);
        // The current filter's colour wins over the paler one shared by hover and keyboard focus.
        painter.setBrush(highlighted_ ? QColor(0xD3, 0xE8, 0xD5) : QColor(0xEC, 0xF2, 0xE8));
        painter.drawRoundedRect(box, 8, 8);
    }
    const QRect inner = rect().adjusted(18, 0, -18, 0);
    const QString number = QString::number(count_);
    const QFontMetrics metrics(font());
    // Measured in the plain font because the number is drawn in it, even on a highlighted row. In
    // a row 300 wide with a number 20 wide, 264 remain inside the insets and 228 for the text.
    const int numberWidth = metrics.horizontalAdvance(number);
    QFont font = this->font();
    font.setBold(highlighted_);
    painter.setFont(font);
    painter.setPen(highlighted_ ? QColor(0x1F, 0x3A, 0x26) : QColor(0x2E, 0x36, 0x2C));
    const QRect textBox = inner.adjusted(0, 0, -(numberWidth + 16), 0);
    // Cut by the metrics of the font in use: bold runs wider, so plain metrics would let a
    // highlighted text overflow.
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(font).elidedText(text(), Qt::ElideRight, textBox.width()));
    painter.setFont(this->font());
    painter.setPen(QColor(0x6B, 0x74, 0x68));
    painter.drawText(inner, Qt::AlignVCenter | Qt::AlignRight, number);
}

// The rows are a snapshot of `counts` and `tagFilter`; later changes in the model do not reach an
// open picker.
LibraryTagPicker::LibraryTagPicker(AppLanguage& language, const QList<TagCount>& counts, int archiveCount,
                                   std::optional<QString> tagFilter, QWidget* host)
    : QDialog(host), language_(&language) {
    // A page inside the browser rather than a window of its own.
    setWindowFlags(Qt::Widget);
    setObjectName(QStringLiteral("library-tag-picker"));
    // A child widget paints no background of its own by default, so the host would show through
    // between the rows.
    setAutoFillBackground(true);
    if (host) {
        // A child's geometry is relative to its parent, hence the host's rect and not its
        // geometry. The event filter repeats this on each resize of the host.
        setGeometry(host->rect());
        host->installEventFilter(this);
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(6);
    auto* top = new QHBoxLayout();
    back_ = textButton(QStringLiteral("←"), QStringLiteral("library-tag-picker-back"), this);
    QFont arrow = back_->font();
    arrow.setPointSizeF(arrow.pointSizeF() * 1.4);
    back_->setFont(arrow);
    connect(back_, &QPushButton::clicked, this, &QDialog::reject);
    top->addWidget(back_);
    title_ = dialogTitle(QString(), this);
    top->addWidget(title_, 1);
    column->addLayout(top);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("library-tag-picker-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    // Created without text, which retranslate fills in at the end of the constructor.
    all_ = new TagPickerRow(QString(), archiveCount, !tagFilter.has_value(), body);
    all_->setObjectName(QStringLiteral("library-tag-all"));
    connect(all_, &QAbstractButton::clicked, this, [this] { choose(QString()); });
    rows->addWidget(all_);
    QList<TagCount> sorted = counts;
    // QString's own order compares code units, not the rules of a language: "Z" comes before "a".
    std::sort(sorted.begin(), sorted.end(),
              [](const TagCount& a, const TagCount& b) { return a.tag < b.tag; });
    if (sorted.isEmpty()) {
        empty_ = smallLabel(QString(), body, QStringLiteral("#6B7468"));
        empty_->setObjectName(QStringLiteral("library-tag-empty"));
        empty_->setContentsMargins(18, 8, 18, 8);
        rows->addWidget(empty_);
    }
    for (const TagCount& count : sorted) {
        // An unset filter equals no tag, so then only the row for all archives is highlighted.
        auto* row = new TagPickerRow(count.tag, count.count, tagFilter == count.tag, body);
        row->setObjectName(QStringLiteral("library-tag:") + count.tag);
        // `count` refers into a list that ends with the constructor, so the click handler keeps
        // its own copy of the tag.
        const QString tag = count.tag;
        connect(row, &QAbstractButton::clicked, this, [this, tag] { choose(tag); });
        rows->addWidget(row);
    }
    // Takes up the spare height, so that a short list stays at the top.
    rows->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);
    // Must come last: it writes to the title, the back button and the first row without checking
    // them, and only the empty note may be null.
    retranslate();
}

bool LibraryTagPicker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    // The resize is only observed; passing it on lets the host handle it as usual.
    return QDialog::eventFilter(watched, event);
}

void LibraryTagPicker::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QDialog::changeEvent(event);
}

void LibraryTagPicker::retranslate() {
    if (!language_) return;
    const AppLanguage& l = *language_;
    title_->setText(l.text(QStringLiteral("选择标签")));
    back_->setToolTip(l.text(QStringLiteral("返回")));
    all_->setRowText(l.text(QStringLiteral("全部存档")));
    if (empty_) empty_->setText(l.text(QStringLiteral("在存档详情中设置标签即可分类。")));
}

void LibraryTagPicker::choose(const QString& tag) {
    // Stored before accept, because whoever waits for the dialog reads the result once it has
    // finished.
    result_ = tag;
    accept();
}

QCoro::Task<void> showTagPicker(QWidget* host, AppLanguage& language, LibraryBrowserModel& model) {
    // Nothing suspends between this check and setting the mark, so two calls cannot both get
    // through.
    if (model.state().tagPickerOpen) co_return;
    QPointer<LibraryBrowserModel> browser(&model);
    QPointer<QWidget> shown(host);
    model.update([](LibraryBrowserState& s) { s.tagPickerOpen = true; });
    std::optional<QString> result;
    // Building the dialog or waiting may throw; the mark must still be cleared, or no picker would
    // open again.
    try {
        auto* picker = new LibraryTagPicker(language, model.tagCounts(),
                                            static_cast<int>(model.inputs().archives.size()),
                                            model.state().tagFilter, host);
        picker->open();
        picker->raise();
        picker->setFocus();
        // The picker is the host's child and is deleted with it. Then `held` is null and no result
        // is taken.
        QPointer<LibraryTagPicker> held(picker);
        DialogFinished finished(picker);
        const int code = co_await finished;
        if (held) {
            if (code == QDialog::Accepted) result = held->result();
            // Accepting or rejecting merely hides the dialog, so it is deleted here, and later, as
            // its own signal may still be running.
            held->deleteLater();
        }
    } catch (...) {
        if (browser) browser->update([](LibraryBrowserState& s) { s.tagPickerOpen = false; });
        throw;
    }
    if (!browser) co_return;
    browser->update([](LibraryBrowserState& s) { s.tagPickerOpen = false; });
    // Three outcomes: an empty text opens all archives as nullopt, a tag opens that tag, and a
    // rejected dialog leaves `result` unset and the filter as it was.
    if (result && shown) browser->openTag(result->isEmpty() ? std::nullopt : std::optional<QString>(*result));
}

}  // namespace nuv
