/*
 * Lets the user pick from known tags and type new ones, then hands back the chosen set. A
 * widget-free state holds the offered labels and the chosen ones; the dialog draws one chip per
 * label from it and writes each toggle straight back, so the state decides what is saved. Adding
 * tags rebuilds the chips, while a toggle leaves them in place. The coroutine at the end opens the
 * dialog, waits for it to finish, reads the result and only then releases the widget.
 */
#include "library/archive_tags_dialog.h"

#include "domain/text.h"
#include "library/library_widgets.h"
#include "platform/app_language.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace nuv {

namespace {

// A QSet iterates in no fixed order, so sorting is what keeps the chips and the result in the same
// order from one call to the next.
QStringList sorted(const QSet<QString>& set) {
    QStringList list(set.begin(), set.end());
    std::sort(list.begin(), list.end());  // UTF-16 code units
    return list;
}

// Trims before inserting, so " a" and "a" become one entry and blank texts vanish.
void insertTrimmed(QSet<QString>& set, const QStringList& texts) {
    for (const QString& text : texts) {
        const QString trimmed = trimWhiteSpace(text);
        if (!trimmed.isEmpty()) set.insert(trimmed);
    }
}

}  // namespace

ArchiveTagsDialogState::ArchiveTagsDialogState(const QStringList& tags, const QStringList& knownTags) {
    insertTrimmed(chosen_, tags);
    insertTrimmed(labels_, knownTags);
    // A chosen tag that is not among the known ones still gets a label; without this it would have
    // no chip to untick.
    labels_.unite(chosen_);
}

QStringList ArchiveTagsDialogState::labels() const {
    return sorted(labels_);
}

// Leaves labels_ alone, so an unticked label keeps its chip. The label is stored as given, so pass
// one that labels() returned.
void ArchiveTagsDialogState::setChosen(const QString& label, bool chosen) {
    if (chosen) {
        chosen_.insert(label);
    } else {
        chosen_.remove(label);
    }
}

// "a, b,,c" gives "a", "b" and "c": the empty piece between the two commas is dropped. Repeated
// tags stay in the list; the sets in add() merge them.
QStringList ArchiveTagsDialogState::splitNewTags(const QString& text) {
    QStringList tags;
    QString current;
    auto flush = [&] {
        const QString tag = trimWhiteSpace(current);
        if (!tag.isEmpty()) tags.push_back(tag);
        current.clear();
    };
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // A "\r\n" pair flushes twice, but the second piece is empty and adds nothing.
        if (u == u',' || u == 0xFF0C || u == u'\n' || u == u'\r' || u == 0x2028 || u == 0x2029) {
            flush();
        } else {
            current += c;
        }
    }
    // The last tag has no separator behind it, so it is flushed here.
    flush();
    return tags;
}

bool ArchiveTagsDialogState::add(const QString& text) {
    const QStringList tags = splitNewTags(text);
    for (const QString& tag : tags) {
        labels_.insert(tag);
        chosen_.insert(tag);
    }
    // Also true when the tags were all known already: they may have just become chosen, and their
    // chips must show it.
    return !tags.isEmpty();
}

QStringList ArchiveTagsDialogState::result() const {
    return sorted(chosen_);
}

ArchiveTagsDialog::ArchiveTagsDialog(AppLanguage& language, const QStringList& knownTags,
                                     const QStringList& tags, QWidget* parent)
    : QDialog(parent), language_(&language), state_(tags, knownTags) {
    setObjectName(QStringLiteral("archive-tags-dialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(10);
    title_ = dialogTitle(QString(), this);
    column->addWidget(title_);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("archive-tags-scroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setFixedWidth(kContentWidth);
    auto* content = new QWidget(scroll_);
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(10);
    hint_ = smallLabel(QString(), content, QStringLiteral("#5C6659"));
    body->addWidget(hint_);
    empty_ = new QLabel(content);
    empty_->setObjectName(QStringLiteral("archive-tags-empty"));
    empty_->setWordWrap(true);
    body->addWidget(empty_);
    chipArea_ = new QWidget(content);
    chips_ = new FlowLayout(chipArea_, 8);
    body->addWidget(chipArea_);

    fieldLabel_ = smallLabel(QString(), content, QStringLiteral("#5C6659"));
    fieldLabel_->setWordWrap(false);
    auto* fieldColumn = new QVBoxLayout();
    fieldColumn->setSpacing(4);
    fieldColumn->addWidget(fieldLabel_);
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    field_ = new QLineEdit(content);
    field_->setObjectName(QStringLiteral("archive-tag-input"));
    // Return in the field and the add button share one handler.
    connect(field_, &QLineEdit::returnPressed, this, &ArchiveTagsDialog::addFromField);
    row->addWidget(field_, 1);
    add_ = textButton(QString(), QStringLiteral("archive-tag-add"), content);
    connect(add_, &QPushButton::clicked, this, &ArchiveTagsDialog::addFromField);
    row->addWidget(add_);
    field_->setFixedHeight(add_->sizeHint().height());
    fieldColumn->addLayout(row);
    body->addLayout(fieldColumn);
    scroll_->setWidget(content);
    column->addWidget(scroll_, 1);
    column->addSpacing(4);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    cancel_ = textButton(QString(), QStringLiteral("archive-tags-cancel"), this);
    save_ = filledButton(QString(), QStringLiteral("archive-tags-save"), this);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_, &QPushButton::clicked, this, &ArchiveTagsDialog::save);
    buttons->addWidget(cancel_);
    buttons->addWidget(save_);
    column->addLayout(buttons);

    // The labels were created without text, so the texts go in before rebuildChips() measures the
    // content.
    retranslate();
    rebuildChips();
}

// The chips show the tags themselves, untranslated, so a language change needs no rebuild.
void ArchiveTagsDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QDialog::changeEvent(event);
}

void ArchiveTagsDialog::retranslate() {
    if (!language_) return;
    const AppLanguage& l = *language_;
    setWindowTitle(l.text(QStringLiteral("设置标签")));
    title_->setText(l.text(QStringLiteral("设置标签")));
    hint_->setText(l.text(QStringLiteral("点击选择，可添加多个标签")));
    empty_->setText(l.text(QStringLiteral("还没有标签，先添加一个吧。")));
    fieldLabel_->setText(l.text(QStringLiteral("新标签")));
    field_->setPlaceholderText(l.text(QStringLiteral("新标签")));
    add_->setText(l.text(QStringLiteral("添加")));
    cancel_->setText(l.text(QStringLiteral("取消")));
    save_->setText(l.text(QStringLiteral("保存")));
}

// Throws the old chips away and draws new ones from state_; ticks survive because each toggle was
// already written there.
void ArchiveTagsDialog::rebuildChips() {
    chips_->clear();
    const QStringList labels = state_.labels();
    empty_->setVisible(labels.isEmpty());
    chipArea_->setVisible(!labels.isEmpty());
    for (const QString& label : labels) {
        auto* chip = new LibraryChip(chipArea_);
        chip->setObjectName(QStringLiteral("archive-tag-choice:") + label);
        chip->setCheckable(true);
        chip->setLabel(label);
        chip->setChecked(state_.isChosen(label));
        // Connected after setChecked(), so the initial tick is not reported back as a user's
        // toggle. The label is captured by value because the loop's reference ends before the chip
        // does.
        connect(chip, &LibraryChip::toggled, this, [this, label](bool on) { state_.setChosen(label, on); });
        chips_->addWidget(chip);
        chip->show();  // measured at once, not when the layout gets round to showing it
    }
    chipArea_->updateGeometry();
    fitContent();
}

void ArchiveTagsDialog::fitContent() {
    // The content grows with its chips up to 55 % of the screen's height, then scrolls.
    const QScreen* screen = this->screen();
    // With 1000 pixels available the limit is 550; without a screen it is 480.
    const int limit = screen ? screen->availableGeometry().height() * 55 / 100 : 480;
    fitScrollHeight(scroll_, kContentWidth, limit);
    adjustSize();
}

// The fit in the constructor ran before the dialog was shown, so it is repeated here.
void ArchiveTagsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    fitContent();
}

// The field is emptied even when the text held only blanks or separators; the chips are then left
// as they are.
void ArchiveTagsDialog::addFromField() {
    const bool added = state_.add(field_->text());
    field_->clear();
    if (added) rebuildChips();
}

// Text still in the field counts as entered, so a typed tag is saved without pressing the add
// button first. It must reach state_ before accept(), since the waiting caller reads the result
// afterwards.
void ArchiveTagsDialog::save() {
    state_.add(field_->text());
    field_->clear();
    accept();
}

QCoro::Task<std::optional<QStringList>> archiveTagsDialog(QWidget* context, AppLanguage& language,
                                                          QStringList knownTags, QStringList tags) {
    QWidget* parent = context != nullptr ? context->window() : nullptr;
    auto* dialog = new ArchiveTagsDialog(language, knownTags, tags, parent);
    dialog->setWindowModality(parent != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->open();
    // The dialog may be destroyed together with its parent during the wait; `held` then turns null
    // and the answer is none.
    QPointer<ArchiveTagsDialog> held(dialog);
    DialogFinished finished(dialog);
    const int code = co_await finished;
    std::optional<QStringList> chosen;
    if (held) {
        // Accepting with nothing ticked gives an empty list, which differs from the none of a
        // cancelled dialog.
        if (code == QDialog::Accepted) chosen = held->result();
        held->deleteLater();
    }
    co_return chosen;
}

}  // namespace nuv
