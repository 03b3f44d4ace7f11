/*
 * Finds duplicate archives, asks the user to confirm and removes them, as coroutines that wait
 * without blocking the GUI thread. The central flow prepares the open editors, has the repository
 * plan with the protected ids, shows the dialog, then prepares again and removes. Two sets of
 * callbacks supply "prepare" and "protected ids": one asks another engine over a channel, the
 * other works on the tabs controller directly. Prepare has to finish before the ids are read, and
 * a failure in it is thrown, which stops the flow before the next repository call.
 */
#include "library/archive_dedup_dialog.h"

#include <qcoro/qcorofuture.h>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QToolTip>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "domain/errors.h"
#include "editor/dialog_support.h"
#include "editor/editor_tabs.h"
#include "library/library_page_host.h"
#include "library/release_elsewhere.h"
#include "platform/app_language.h"
#include "platform/app_theme.h"
#include "platform/file_dialogs.h"
#include "storage/taken_result.h"

namespace nuv {

namespace {

constexpr int kContentWidth = 430;
constexpr int kMaxListHeight = 240;
constexpr QRgb kText = 0xFF1B1C18;
// Of the group lines: the list's inner margins and each line's space above and below its text.
constexpr int kLinesMarginX = 12;
constexpr int kLinesMarginY = 6;
constexpr int kLinePadding = 6;

QLabel* wrapped(const QString& text, int pixelSize, QRgb colour, QWidget* parent) {
    QLabel* label = styledLabel(text, pixelSize, 400, colour, parent);
    label->setWordWrap(true);
    // A word-wrapped label has no fixed height of its own; settling the width lets the layout work
    // out how many lines it needs.
    label->setFixedWidth(kContentWidth);
    return label;
}

// The buttons' rounded ends need 32 pixels of height; a Latin label alone gives them less.
constexpr int kButtonHeight = 32;

QHBoxLayout* buttonRow() {
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    row->addStretch(1);
    return row;
}

void styleDialog(QDialog* dialog, const QString& key, const QString& title) {
    dialog->setObjectName(key);
    dialog->setWindowTitle(title);
    QPalette background = dialog->palette();
    background.setColor(QPalette::Window, QColor::fromRgba(kDialogBackground));
    dialog->setPalette(background);
    dialog->setAutoFillBackground(true);
}

QVBoxLayout* dialogColumn(QDialog* dialog, const QString& title) {
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(0);
    // The dialog follows the size its layout asks for and cannot be resized by hand.
    column->setSizeConstraint(QLayout::SetFixedSize);
    QLabel* heading = styledLabel(title, static_cast<int>(TextSize::Title), 600, kText, dialog);
    heading->setWordWrap(true);
    heading->setFixedWidth(kContentWidth);
    column->addWidget(heading);
    column->addSpacing(16);
    return column;
}

// Opens the dialog over its parent window and awaits its end; the result code.
QCoro::Task<int> openAndAwait(QDialog* dialog) {
    // With a parent only that window is blocked while the question is open; without one there is
    // no window to attach to, so the whole application is.
    dialog->setWindowModality(dialog->parentWidget() != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->open();
    // The size is settled before centring, because the position depends on it.
    dialog->adjustSize();
    centreOverParent(dialog);
    // A parent destroyed during the wait takes the dialog with it. The guarded pointer then reads
    // null and the deletion below is skipped.
    QPointer<QDialog> held(dialog);
    DialogFinished finished(dialog);
    const int result = co_await finished;
    if (held) held->deleteLater();
    co_return result;
}

// Reads the language before the first wait only, so the reference is not needed once the dialog is
// open.
QCoro::Task<void> showNothingToRemove(QWidget* context, const AppLanguage& language) {
    QWidget* parent = context != nullptr ? context->window() : nullptr;
    auto* dialog = new QDialog(parent);
    const QString title = language.text(QStringLiteral("存档去重"));
    styleDialog(dialog, QStringLiteral("archive-dedup-empty-dialog"), title);
    QVBoxLayout* column = dialogColumn(dialog, title);
    column->addWidget(wrapped(language.text(QStringLiteral("没有可清理的重复存档。正在打开的存档会保留。")),
                              14, kText, dialog));
    column->addSpacing(20);
    QHBoxLayout* actions = buttonRow();
    QPushButton* ok =
        filledButton(language.text(QStringLiteral("确定")), QStringLiteral("archive-dedup-ok"), dialog);
    ok->setMinimumHeight(kButtonHeight);
    actions->addWidget(ok);
    column->addLayout(actions);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    ok->setFocus();
    auto waiting = openAndAwait(dialog);
    co_await waiting;
}

// Refuses the whole answer when it is not an array or when one item is not a string: skipping a
// bad item would leave an archive unprotected without notice. An empty array is valid and gives an
// empty set.
QSet<QString> stringList(const ChannelValue& value) {
    const QString refused = QStringLiteral("主编辑器暂时无法执行去重");
    if (!value.is_array()) throw StateError(refused);
    QSet<QString> ids;
    for (const ChannelValue& item : value) {
        if (!item.is_string()) throw StateError(refused);
        ids.insert(fromUtf8(item.get<std::string>()));
    }
    return ids;
}

// Coroutines of their own rather than coroutine lambdas, so that nothing they use lives in the
// callback object that started them.
QCoro::Task<void> askEditorToPrepare(MethodChannel library, std::shared_ptr<QSet<QString>> protectedIds) {
    auto asking = library.call(QStringLiteral("prepareDedup"));
    const ChannelReply reply = co_await asking;
    // Both this and a malformed list throw before the shared set is assigned, so it keeps its
    // former ids on failure.
    if (reply.isNotImplemented()) throw StateError(QStringLiteral("主编辑器暂时无法执行去重"));
    *protectedIds = stringList(hostReplyValue(reply));
}

// No controller means no open tabs and nothing to write. A failed flush throws, with the
// controller's last error if it has one, so no plan is made from archives that lag behind their
// editors.
QCoro::Task<void> flushTabs(std::shared_ptr<EditorTabsController> controller) {
    if (!controller) co_return;
    auto flushing = controller->flushAll();
    if (co_await flushing) co_return;
    throw StateError(controller->lastError().value_or(QStringLiteral("无法保存打开的存档")));
}

}  // namespace

// One widget paints all the lines instead of one label per group, which keeps a long list cheap.
// With a font height of 20, a line takes 20 + 2 * 6 = 32 pixels, and ten groups make the widget 12
// + 320 = 332 high.
DedupGroupLines::DedupGroupLines(const AppLanguage& language, const ArchiveDedupPlan& plan, int width,
                                 QWidget* parent)
    : QWidget(parent), language_(&language) {
    setObjectName(QStringLiteral("archive-dedup-group-lines"));
    setFont(sizedFont(font(), 14, 400));
    groups_.reserve(plan.groups().size());
    for (const ArchiveDuplicateGroup& group : plan.groups())
        groups_.emplace_back(group.keeper().name(), static_cast<int>(group.duplicates().size()));
    lineHeight_ = fontMetrics().height() + 2 * kLinePadding;
    // Far below a widget's greatest height (16,777,215) for any plan a library can give.
    setFixedSize(width, 2 * kLinesMarginY + count() * lineHeight_);
}

QString DedupGroupLines::lineText(int index) const {
    const auto& [name, duplicates] = groups_.at(static_cast<std::size_t>(index));
    // One arg() call: a "%2" inside the name must stay as typed.
    const QString line = QStringLiteral("保留：%1；清理 %2 份重复").arg(name, QString::number(duplicates));
    return language_ ? language_->text(line) : line;
}

// At a line height of 32, index 3 starts at y 6 + 96 = 102. Painting and tooltips both rely on
// this layout, so their divisions must change along with it.
QRect DedupGroupLines::lineRect(int index) const {
    return QRect(kLinesMarginX, kLinesMarginY + index * lineHeight_, width() - 2 * kLinesMarginX, lineHeight_);
}

void DedupGroupLines::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setPen(QColor::fromRgba(kText));
    const QRect area = event->rect();
    // Draws only the lines the exposed area touches. At a line height of 32, an area from y 100 to
    // 200 gives first (100 - 6) / 32 = 2 and last (200 - 6) / 32 = 6. With no groups last is at
    // most -1 and the loop does not run.
    const int first = std::max(0, (area.top() - kLinesMarginY) / lineHeight_);
    const int last = std::min(count() - 1, (area.bottom() - kLinesMarginY) / lineHeight_);
    for (int i = first; i <= last; ++i) {
        const QRect line = lineRect(i).adjusted(0, kLinePadding, 0, -kLinePadding);
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(lineText(i), Qt::ElideMiddle, line.width()));
    }
}

bool DedupGroupLines::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const int index = (help->pos().y() - kLinesMarginY) / lineHeight_;
        // The y check is needed because integer division rounds towards zero: y 3 gives -3 / 32 =
        // 0, which would wrongly name the first line while the pointer is in the top margin.
        if (help->pos().y() >= kLinesMarginY && index < count()) {
            const QString text = lineText(index);
            // A tip appears only for a line too wide to be painted whole; it shows the full text
            // that painting shortened in the middle.
            if (fontMetrics().horizontalAdvance(text) > lineRect(index).width()) {
                QToolTip::showText(help->globalPos(), text, this, lineRect(index));
                return true;
            }
        }
        // Removes a tip left from another line when the pointer is now over a short line or a
        // margin.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

ArchiveDedupDialog::ArchiveDedupDialog(const AppLanguage& language, const ArchiveDedupPlan& plan,
                                       QWidget* parent)
    : QDialog(parent) {
    const QString title = language.text(QStringLiteral("存档去重"));
    styleDialog(this, QStringLiteral("archive-dedup-dialog"), title);
    QVBoxLayout* column = dialogColumn(this, title);

    const auto& groups = plan.groups();
    int removable = 0;
    for (const ArchiveDuplicateGroup& group : groups)
        removable += static_cast<int>(group.duplicates().size());
    QLabel* found = wrapped(
        language.text(QStringLiteral("发现 %1 组重复，可清理 %2 个存档。").arg(groups.size()).arg(removable)),
        15, kText, this);
    found->setObjectName(QStringLiteral("archive-dedup-summary"));
    column->addWidget(found);
    column->addSpacing(8);
    column->addWidget(wrapped(
        language.text(QStringLiteral(
            "仅合并阵型内容、备注、标签和收藏状态相同的存档，保留修改时间最早的一份；正在打开的其他副本暂"
            "不清理，历史版本会完整保留。")),
        12, kNoteColour, this));
    column->addSpacing(12);

    auto* listBox = new ScrollingListBox(this);
    listBox->setObjectName(QStringLiteral("archive-dedup-groups"));
    auto* lines = new DedupGroupLines(language, plan, kContentWidth - 8);
    listBox->scrollArea()->setWidget(lines);
    // The box shrinks to a short list and scrolls a long one: three lines of 32 give a height of
    // 108 and a box of 116, while ten give 332 and are cut to 240.
    listBox->setFixedSize(kContentWidth, std::min(kMaxListHeight, lines->height() + 8));
    column->addWidget(listBox);
    column->addSpacing(20);

    QHBoxLayout* actions = buttonRow();
    QPushButton* cancel =
        textButton(language.text(QStringLiteral("取消")), QStringLiteral("archive-dedup-cancel"), this);
    QPushButton* confirm = filledButton(language.text(QStringLiteral("确认去重")),
                                        QStringLiteral("archive-dedup-confirm"), this);
    for (QPushButton* button : {cancel, confirm}) {
        button->setMinimumHeight(kButtonHeight);
        actions->addWidget(button);
    }
    column->addLayout(actions);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
    // Focus starts on cancel, so a key pressed by habit does not begin the removal.
    cancel->setFocus();
}

QCoro::Task<std::optional<ArchiveDedupResult>> showArchiveDedupDialog(
    QWidget* context, const AppLanguage& language, std::shared_ptr<FormationRepository> repository,
    ArchiveDedupCallbacks callbacks) {
    // The page can be destroyed during any of the waits below, so it is held by a guarded pointer
    // and tested before it is used again.
    const QPointer<QWidget> page(context);
    // Has to finish before protectedIds() is called: with the library window's callbacks the set
    // is filled by this very step.
    auto preparing = callbacks.prepare();
    co_await preparing;
    // Moved out of its future: a copy of a large library's plan is tens of megabytes.
    auto planning = takenResult(repository->planDuplicateArchives(callbacks.protectedIds()));
    ArchiveDedupPlan plan = co_await planning;
    // A large plan given up (the dialog cancelled) is let go of off the GUI thread.
    const auto letGo = [&plan] {
        // The size is read before the move, since the plan's groups may be gone afterwards. The
        // plan must not be used once this lambda has run.
        const auto size = static_cast<qsizetype>(plan.groups().size());
        releaseElsewhere(std::move(plan), size);
    };
    if (page.isNull()) {
        letGo();
        co_return std::nullopt;
    }
    if (plan.removableCount() == 0) {
        auto telling = showNothingToRemove(page.data(), language);
        co_await telling;
        co_return std::nullopt;
    }
    auto* dialog = new ArchiveDedupDialog(language, plan, page->window());
    auto asking = openAndAwait(dialog);
    const int answer = co_await asking;
    // If the page went away, even an accepted answer counts as a refusal and nothing is removed.
    if (answer != QDialog::Accepted || page.isNull()) {
        letGo();
        co_return std::nullopt;
    }
    // The editors may have changed while the dialog was open.
    auto again = callbacks.prepare();
    co_await again;
    // The ids are read afresh after the second prepare. If the plan was made with A protected and
    // B was opened while the dialog was up, the repository now receives both A and B and can spare
    // B, although the plan lists it.
    auto removing = repository->removeDuplicateArchives(std::move(plan), callbacks.protectedIds());
    co_return co_await removing;
}

// The two callbacks share one set: prepare replaces its contents with the editor's reply and
// protectedIds returns a copy. The shared pointer keeps it alive as long as either callback, or a
// running request, exists.
ArchiveDedupCallbacks libraryWindowDedupCallbacks(MethodChannel library) {
    auto protectedIds = std::make_shared<QSet<QString>>();
    ArchiveDedupCallbacks callbacks;
    callbacks.prepare = [library, protectedIds] { return askEditorToPrepare(library, protectedIds); };
    callbacks.protectedIds = [protectedIds] { return *protectedIds; };
    return callbacks;
}

// The tabs function is called anew on each use, so the controller may appear or go between
// planning and removal. The draft id, in contrast, is fixed when the callbacks are made.
ArchiveDedupCallbacks mainDedupCallbacks(std::function<std::shared_ptr<EditorTabsController>()> tabs,
                                         std::optional<QString> activeDraftId) {
    ArchiveDedupCallbacks callbacks;
    callbacks.prepare = [tabs] { return flushTabs(tabs()); };
    callbacks.protectedIds = [tabs, activeDraftId] {
        QSet<QString> ids;
        if (const std::shared_ptr<EditorTabsController> controller = tabs()) {
            // Also the sessions of each tab's history and those retired but not yet written: any of
            // them may still save into its archive.
            for (const EditorSessionPtr& session : controller->allSessions()) {
                // A session without an archive id has no stored archive to protect yet.
                if (session->archiveId()) ids.insert(*session->archiveId());
            }
        }
        if (activeDraftId) ids.insert(*activeDraftId);
        return ids;
    };
    return callbacks;
}

QCoro::Task<void> deduplicateLibraryArchives(std::shared_ptr<LibraryPageHost> host,
                                             ArchiveDedupCallbacks callbacks) {
    auto running =
        showArchiveDedupDialog(host->context(), host->language(), host->repository(), std::move(callbacks));
    const std::optional<ArchiveDedupResult> result = co_await running;
    // An empty result means there was nothing to remove or the user declined, so no success
    // message is due.
    if (result && host->isMounted()) {
        host->message(QStringLiteral("已清理 %1 个重复存档，历史版本已保留。").arg(result->removed));
    }
    // Also runs after a cancelled dialog, because preparing may already have saved open archives
    // and changed what the list should show.
    auto refreshing = host->refresh();
    co_await refreshing;
}

// Hands the whole job to the receiver of the request instead of opening a dialog here. An answer
// of false ends without a refresh; true reloads the list.
QCoro::Task<void> deduplicateThroughEditor(std::shared_ptr<LibraryPageHost> host,
                                           std::function<QCoro::Task<bool>(Json request)> onLibraryItem) {
    Json request = Json::object();
    request["kind"] = "archive-dedup";
    auto asking = onLibraryItem(std::move(request));
    if (!co_await asking) co_return;
    auto refreshing = host->refresh();
    co_await refreshing;
}

}  // namespace nuv
