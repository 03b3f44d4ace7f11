/*
 * Two controls that show the browser model's filters and open the dialogs that change them.
 * Neither keeps filter values of its own: a click starts a dialog or calls the model, and the
 * model's changed signal leads back to refresh(), which rewrites texts and visibility. A language
 * change takes the same route. Model and language are held by weak pointers, so click handlers and
 * refreshes test them first and do nothing once either is gone.
 */
#include "library/library_filter_controls.h"

#include "library/archive_filter_dialog.h"
#include "library/library_browser_model.h"
#include "library/library_tag_picker.h"
#include "library/library_widgets.h"
#include "platform/app_language.h"

#include <QCoroTask>
#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace nuv {

namespace {

// Runs a dialog from a click; a failure is logged, never left to escape the event loop.
QCoro::Task<void> runGuarded(QCoro::Task<void> task) {
    // The click handlers drop the task returned here, so this coroutine's frame is what holds the
    // dialog's task until it ends.
    try {
        co_await task;
    } catch (const std::exception& error) {
        qWarning() << "library: filter control failed:" << failureText(error);
    }
}

}  // namespace

LibraryFilterRow::LibraryFilterRow(AppLanguage& language, LibraryBrowserModel& model, QWidget* parent)
    : QWidget(parent), language_(&language), model_(&model) {
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    toggle_ = textButton(QString(), QStringLiteral("library-filter-toggle"), this);
    toggle_->setFixedHeight(kHeight);
    toggle_->setStyleSheet(QStringLiteral(
        "QPushButton { color: #2F5538; border: 1px solid #C4CFBF; border-radius: 14px; padding: 0 12px; }"
        "QPushButton:hover { background: #E6EEE3; }"
        "QPushButton:disabled { color: #9AA596; border-color: #D8DFD4; }"));
    connect(toggle_, &QPushButton::clicked, this, [this] {
        if (language_ && model_) runGuarded(showFilters(this, *language_, *model_));
    });
    row->addWidget(toggle_);
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("library-filter-summary"));
    summary_->setMinimumWidth(0);
    // With an ignored width hint a long summary can't force the row wider; the label takes what
    // the stretch leaves, and the text is cut to that width.
    summary_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The label's width is settled by the layout after construction and changes with the window,
    // so its resizes are watched to cut the text anew.
    summary_->installEventFilter(this);
    row->addWidget(summary_, 1);
    clear_ = textButton(QString(), QStringLiteral("library-clear-filters"), this);
    clear_->setFixedHeight(kHeight);
    connect(clear_, &QPushButton::clicked, this, [this] {
        if (model_) model_->clearFilters();
    });
    row->addWidget(clear_);
    connect(&model, &LibraryBrowserModel::changed, this, &LibraryFilterRow::refresh);
    // The signal reports later changes only, so the first state is fetched here, after all three
    // child widgets exist.
    refresh();
}

QString LibraryFilterRow::summaryText() const {
    if (!language_ || !model_) return {};
    const QString summary = model_->filterSummary(*language_);
    // The prompt stands in for an empty summary, which is why refresh() asks the model itself
    // whether a filter is active.
    return summary.isEmpty() ? language_->text(QStringLiteral("场地 · 炮数")) : summary;
}

void LibraryFilterRow::refresh() {
    if (!language_ || !model_) return;
    toggle_->setText(language_->text(QStringLiteral("筛选")));
    // Scenes and cannon counts are offered once every archive's are known.
    toggle_->setEnabled(!model_->summariesPending());
    clear_->setText(language_->text(QStringLiteral("清除筛选")));
    // The tool tip doubles as the store of the full text that elide() reads, so it has to be set
    // before elide() runs.
    summary_->setToolTip(summaryText());
    const bool active = !model_->filterSummary(*language_).isEmpty();
    // The style sheet is set again only when the highlight flips. highlighted_ starts out false,
    // so without the test for an empty sheet a row that opens unfiltered would get no colour.
    if (active != highlighted_ || summary_->styleSheet().isEmpty()) {
        highlighted_ = active;
        summary_->setStyleSheet(active ? QStringLiteral("QLabel { color: #2F5538; font-weight: bold; }")
                                       : QStringLiteral("QLabel { color: #6B7468; }"));
    }
    elide();
    // A tag filter alone does not bring the button up here.
    clear_->setVisible(model_->hasSceneOrCannonFilter());
}

void LibraryFilterRow::elide() {
    // Starts from the full text, not from the label's own, which may already be cut; otherwise a
    // label that grows again could not regain its lost end.
    const QString text = summary_->toolTip();
    summary_->setText(
        summary_->fontMetrics().elidedText(text, Qt::ElideRight, std::max(0, summary_->width())));
}

bool LibraryFilterRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == summary_ && event->type() == QEvent::Resize) elide();
    // The resize is only observed here; passing it on lets the label handle it as usual.
    return QWidget::eventFilter(watched, event);
}

void LibraryFilterRow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) refresh();
    QWidget::changeEvent(event);
}

LibraryTagButton::LibraryTagButton(AppLanguage& language, LibraryBrowserModel& model, QWidget* pickerHost,
                                   QWidget* parent)
    : QPushButton(parent), language_(&language), model_(&model), pickerHost_(pickerHost) {
    setObjectName(QStringLiteral("library-tags"));
    setFlat(true);
    // Keeps Enter from pressing this button when it sits in a dialog.
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral(
        "QPushButton { color: #2F5538; border: 1px solid #C4CFBF; border-radius: 14px; padding: 4px 12px; }"
        "QPushButton:hover { background: #E6EEE3; }"));
    connect(this, &QPushButton::clicked, this, [this] {
        if (!language_ || !model_) return;
        // The host may be absent or already destroyed, in which case the picker opens over the
        // button's own window.
        QWidget* host = pickerHost_ ? pickerHost_.data() : window();
        runGuarded(showTagPicker(host, *language_, *model_));
    });
    connect(&model, &LibraryBrowserModel::changed, this, &LibraryTagButton::refresh);
    refresh();
}

void LibraryTagButton::refresh() {
    if (!language_ || !model_) return;
    const LibraryBrowserState& state = model_->state();
    // Showing a widget without a parent would open it as a window of its own, so such a button is
    // left as it is, also during the constructor's refresh.
    if (state.section == LibrarySection::Presets) {
        hide();
    } else if (parentWidget()) {
        show();
    }
    // A long tag is cut at its end so that the button keeps to the row; the whole tag is its tool tip.
    const QString shown = state.tagFilter
                              ? fontMetrics().elidedText(*state.tagFilter, Qt::ElideRight, kMaxTagWidth)
                              : QString::number(model_->tagCounts().size());
    setText(language_->text(QStringLiteral("标签 · ") + shown));
    // A tag that fits within the limit, or the plain tag number, clears the tool tip left by an
    // earlier long tag.
    setToolTip(state.tagFilter && shown != *state.tagFilter ? *state.tagFilter : QString());
}

void LibraryTagButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) refresh();
    QPushButton::changeEvent(event);
}

}  // namespace nuv
