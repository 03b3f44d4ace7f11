/*
 * Shows a modal panel that narrows the archive library by scene and by number of cannons.
 * showFilters marks the panel as open in the browser model, builds the dialog from a snapshot of
 * that model, waits until it closes and hands the chosen filters back only on acceptance. Inside
 * the dialog choice_ holds the selection: a tap changes it and then calls rebuild, which makes the
 * chips and the match count anew. Language changes go through retranslate, which ends in the same
 * rebuild.
 */
#include "library/archive_filter_dialog.h"

#include "library/library_browser_model.h"
#include "library/library_widgets.h"
#include "platform/app_language.h"

#include <QCoroTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <chrono>

namespace nuv {

namespace {

// A zero delay still goes through the event loop, so events already waiting get their turn before
// the coroutine resumes.
constexpr std::chrono::milliseconds kNextTurn{0};

QLabel* heading(QWidget* parent) {
    auto* label = new QLabel(parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

}  // namespace

// The badge appears only from one match upwards: a count of 3 gives "3阵", while zero or no count
// leaves the chip without one. The chip is the context of its own connection, so `onTap` cannot
// run after the chip is destroyed.
LibraryChip* filterChip(const AppLanguage& language, std::optional<int> count, const QString& key,
                        const QString& label, std::function<void()> onTap, bool selected, QWidget* parent) {
    auto* chip = new LibraryChip(parent);
    chip->setObjectName(key);
    chip->setLabel(language.text(label));
    if (count && *count >= 1) chip->setBadge(language.text(QString::number(*count) + QStringLiteral("阵")));
    chip->setSelected(selected);
    QObject::connect(chip, &QAbstractButton::clicked, chip, [onTap = std::move(onTap)] { onTap(); });
    return chip;
}

ArchiveFilterDialog::ArchiveFilterDialog(AppLanguage& language, LibraryFilterChoice choice, QWidget* parent)
    : QDialog(parent), language_(&language), choice_(std::move(choice)) {
    setObjectName(QStringLiteral("library-filters-panel"));
    // fitHeight derives the body's width from the same kWidth and the column's margins, so the
    // width must stay fixed for its measurement to hold.
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 16, 14);
    column->setSpacing(10);

    auto* top = new QHBoxLayout();
    title_ = dialogTitle(QString(), this);
    top->addWidget(title_, 1);
    close_ = textButton(QStringLiteral("✕"), QStringLiteral("library-filter-close"), this);
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    top->addWidget(close_, 0, Qt::AlignTop);
    column->addLayout(top);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("library-filter-scroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll_);
    auto* fields = new QVBoxLayout(body);
    fields->setContentsMargins(0, 0, 4, 0);
    fields->setSpacing(8);
    mapHeading_ = heading(body);
    fields->addWidget(mapHeading_);
    auto* mapGroup = new QWidget(body);
    mapGroup->setObjectName(QStringLiteral("library-map-filter"));
    mapChips_ = new FlowLayout(mapGroup, 8);
    fields->addWidget(mapGroup);
    fields->addSpacing(6);
    cannonHeading_ = heading(body);
    fields->addWidget(cannonHeading_);
    auto* cannonGroup = new QWidget(body);
    cannonGroup->setObjectName(QStringLiteral("library-cannon-filter"));
    cannonChips_ = new FlowLayout(cannonGroup, 8);
    fields->addWidget(cannonGroup);
    fields->addSpacing(6);
    note_ = smallLabel(QString(), body, QStringLiteral("#6B7468"));
    fields->addWidget(note_);
    // Spare height collects below the note instead of spreading the chip groups apart.
    fields->addStretch(1);
    scroll_->setWidget(body);
    column->addWidget(scroll_, 1);

    auto* footer = new QHBoxLayout();
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("library-filter-count"));
    count_->setStyleSheet(QStringLiteral("QLabel { color: #2F5538; }"));
    footer->addWidget(count_, 1);
    reset_ = textButton(QString(), QStringLiteral("library-filter-reset"), this);
    cancel_ = textButton(QString(), QStringLiteral("library-filter-cancel"), this);
    apply_ = filledButton(QString(), QStringLiteral("library-filter-apply"), this);
    // Resetting changes only the dialog's own choice and keeps the panel open; the browser's
    // filters stay as they are until the user accepts.
    connect(reset_, &QPushButton::clicked, this, [this] {
        choice_.reset();
        rebuild();
    });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(apply_, &QPushButton::clicked, this, &QDialog::accept);
    footer->addWidget(reset_);
    footer->addWidget(cancel_);
    footer->addWidget(apply_);
    column->addLayout(footer);

    // The title, headings and buttons were created with empty texts; this call fills them and
    // makes the first chips.
    retranslate();
}

void ArchiveFilterDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QDialog::changeEvent(event);
}

// The first height fit happens here, because rebuild skips it while the dialog is hidden.
void ArchiveFilterDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    fitHeight();
}

void ArchiveFilterDialog::retranslate() {
    if (!language_) return;
    const AppLanguage& l = *language_;
    setWindowTitle(l.text(QStringLiteral("筛选阵型")));
    title_->setText(l.text(QStringLiteral("筛选阵型")));
    close_->setToolTip(l.text(QStringLiteral("关闭")));
    mapHeading_->setText(l.text(QStringLiteral("场地")));
    cannonHeading_->setText(l.text(QStringLiteral("炮数")));
    note_->setText(l.text(QStringLiteral("炮数按实际玉米加农炮数量统计；浅色徽标表示匹配的阵型数量。")));
    reset_->setText(l.text(QStringLiteral("重置")));
    cancel_->setText(l.text(QStringLiteral("取消")));
    apply_->setText(l.text(QStringLiteral("确定")));
    rebuild();
}

// Throws all chips away and makes them again from choice_, since one tap can change the selection
// and counts of other chips too. Does nothing once the language is gone, as the labels need it.
void ArchiveFilterDialog::rebuild() {
    if (!language_) return;
    const AppLanguage& l = *language_;
    mapChips_->clear();
    cannonChips_->clear();
    QWidget* mapGroup = mapChips_->parentWidget();
    for (const LibraryFilterChoice::Chip& chip : choice_.sceneChips()) {
        // Copied for the handler, which runs long after the loop: `chip` is only a reference to a
        // list element.
        const QString scene = chip.scene;
        mapChips_->addWidget(filterChip(
            l, chip.count, chip.key, chip.label,
            [this, scene] {
                choice_.chooseScene(scene);
                rebuild();
            },
            chip.selected, mapGroup));
    }
    QWidget* cannonGroup = cannonChips_->parentWidget();
    for (const LibraryFilterChoice::Chip& chip : choice_.cannonChips()) {
        const std::optional<int> cannons = chip.cannons;
        cannonChips_->addWidget(filterChip(
            l, chip.count, chip.key, chip.label,
            [this, cannons] {
                choice_.chooseCannons(cannons);
                rebuild();
            },
            chip.selected, cannonGroup));
    }
    count_->setText(
        l.text(QStringLiteral("匹配 ") + QString::number(choice_.matchCount()) + QStringLiteral(" 个阵型")));
    // A new set of chips may need more or fewer rows, so a panel already on screen is measured
    // again.
    if (isVisible()) fitHeight();
}

void ArchiveFilterDialog::fitHeight() {
    // The panel is at most the window's height less 80; the body scrolls beyond that.
    const QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    // A parent window 900 high gives a limit of 820; one 250 high gives 200 rather than 170.
    // Without a parent the limit is 640.
    const int limit = window ? std::max(200, window->height() - 80) : 640;
    const QMargins margins = layout()->contentsMargins();
    // Everything in the column except the scrolling body: the margins, the two gaps between its
    // three rows, and the heights of the title and button rows. With a title of 28 and buttons of
    // 32 that is 30 + 20 + 60 = 110, which leaves the body 710 of a limit of 820.
    const int chrome = margins.top() + margins.bottom() + 2 * layout()->spacing() +
                       title_->sizeHint().height() + apply_->sizeHint().height();
    const int bodyWidth = kWidth - margins.left() - margins.right();
    fitScrollHeight(scroll_, bodyWidth, limit - chrome);
    adjustSize();
}

// Runs the panel from opening to applying. The page, the model or the language may be destroyed
// during any wait, so each is held by a QPointer and checked again before use.
QCoro::Task<void> showFilters(QWidget* context, AppLanguage& language, LibraryBrowserModel& model) {
    // The flag doubles as a guard: it is set before the first wait, so a second call during the
    // opening turns returns here instead of making another dialog.
    if (model.state().filtersOpen) co_return;
    QPointer<LibraryBrowserModel> browser(&model);
    QPointer<QWidget> shown(context);
    QPointer<AppLanguage> words(&language);
    model.update([](LibraryBrowserState& s) { s.filtersOpen = true; });
    std::optional<LibraryFilterResult> result;
    try {
        // The browser's rebuild for the flag, making the dialog and showing it each take a turn
        // of their own: together they held a large library's window 30 to 80 ms.
        QCoro::Task<void> turn = QCoro::sleepFor(kNextTurn);
        co_await turn;
        QPointer<ArchiveFilterDialog> held;
        if (browser && words && (shown || !context)) {
            QWidget* parent = context != nullptr ? context->window() : nullptr;
            held = new ArchiveFilterDialog(language, LibraryFilterChoice::snapshot(model), parent);
            held->setWindowModality(parent != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
            QCoro::Task<void> next = QCoro::sleepFor(kNextTurn);
            co_await next;
        }
        // Checked anew, as the turn just awaited may have taken the dialog, the browser or the
        // page away. A dialog that can no longer be shown is still deleted below.
        if (held && browser && (shown || !context)) {
            held->open();
            DialogFinished finished(held.data());
            const int code = co_await finished;
            // The parent window owns the dialog and may have destroyed it during the wait. The
            // result is copied out before deleteLater.
            if (held && code == QDialog::Accepted) result = held->result();
        }
        if (held) held->deleteLater();
    } catch (...) {
        // Without this a failure would leave the flag set, and every later call would return at
        // once.
        if (browser) browser->update([](LibraryBrowserState& s) { s.filtersOpen = false; });
        throw;
    }
    if (!browser) co_return;
    // Cleared after cancelling as well as accepting, and before the filters are applied, so the
    // model no longer counts the panel as open when the list changes.
    browser->update([](LibraryBrowserState& s) { s.filtersOpen = false; });
    if (result && shown) browser->applyFilters(result->scene, result->cannons);
}

}  // namespace nuv
