/*
 * Decides what taps, menus, the selection bar and bulk operations of the archive browser do, while
 * the state lives in the model and the real work in callbacks given by the owner. A view asks for
 * plain descriptions (menu items, bar, empty view) and hands back the chosen key or entry.
 * Operations that wait are coroutines: they typically raise a flag in the model's state, await the
 * callback, check that the controller still exists, then lower the flag, and other methods read
 * those flags to disable or refuse work. Large selections are walked and freed off the GUI thread,
 * and cached counts spare the selection bar a new walk.
 */
#include "library/library_browser_controller.h"

#include "domain/archive_bundle.h"
#include "domain/text.h"
#include "library/library_widgets.h"
#include "library/release_elsewhere.h"
#include "platform/app_language.h"
#include "platform/user_failure.h"
#include "storage/taken_result.h"

#include <QDebug>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <qcoro/qcorofuture.h>

namespace nuv {

namespace {

// Keys that action() drops for presets; menuItems() offers them for archives alone, so a new
// archive-only key has to be added in both places.
constexpr const char* kArchiveOnlyKeys[] = {"rename", "tags", "metadata", "versions", "delete"};

// Takes the task and the text by value, because a coroutine keeps its parameters in its own frame
// and this one can outlive the call that started it.
QCoro::Task<void> guarded(QCoro::Task<void> task, QString what) {
    try {
        co_await task;
    } catch (const std::exception& error) {
        qWarning().noquote() << "library:" << what << "failed:" << failureText(error);
    }
}

}  // namespace

// QCoro tasks start at once and keep running when their handle is dropped, so this returns at the
// task's first real suspension. An std::exception that escapes the task ends as a warning in the
// log, since no caller is left to receive it.
void launchGuarded(QCoro::Task<void> task, const char* what) {
    guarded(std::move(task), QString::fromLatin1(what));
}

// The picker flag wins over the width. With limits of 500, 760 and 860, width 500 is Narrow, 501
// is Wide with the detail not beside the list, 800 has the detail beside it and a compact rail,
// and 860 gets the full rail.
LibraryLayout LibraryLayout::at(int width, bool picker) {
    if (picker) return {Kind::Picker, false, false};
    if (width <= kNarrowMax) return {Kind::Narrow, false, false};
    return {Kind::Wide, width >= kDetailBesideMin, width < kFullRailMin};
}

// The hidden ones are part of the total, not added to it: 5 selected with 2 of them filtered out
// reads "已选 5（含 2 个筛选外存档）".
QString LibrarySelectionBar::countText() const {
    QString text = QStringLiteral("已选 ") + QString::number(selected);
    if (hiddenSelected >= 1) {
        text += QStringLiteral("（含 ") + QString::number(hiddenSelected) + QStringLiteral(" 个筛选外存档）");
    }
    return text;
}

LibraryBrowserController::LibraryBrowserController(AppLanguage& language, LibraryBrowserModel& model,
                                                   LibraryBrowserCallbacks callbacks, QObject* parent)
    : QObject(parent), language_(&language), model_(&model), callbacks_(std::move(callbacks)) {}

// The text is translated here, so callers pass the Chinese source. Without a message sink or a
// language the message is dropped.
void LibraryBrowserController::showMessage(const QString& source) {
    if (messages_ && language_) messages_(language_->text(source));
}

// Falls back to the first row when nothing is selected or the selected entry is filtered out. The
// state is left alone, so the selected entry shows again once the filter lets it back in; nullopt
// means the list is empty.
std::optional<LibraryEntry> LibraryBrowserController::shownEntry(const QList<LibraryEntry>& filtered) const {
    if (filtered.isEmpty()) return std::nullopt;
    if (const auto& key = model_->state().selectedKey) {
        for (const LibraryEntry& entry : filtered) {
            if (entry.hasId(*key)) return entry;
        }
    }
    return filtered.first();
}

LibraryBrowserController::TapResult LibraryBrowserController::tap(const LibraryEntry& entry, bool narrow) {
    // Comes first, so that picking a preset leaves selection and detail as they were. Picker mode
    // means a pick callback was given, hence no test before the call.
    if (isPicker() && entry.isPreset()) {
        callbacks_.onPickPreset(entry.presetRef());
        return TapResult::Picked;
    }
    const LibraryBrowserState& state = model_->state();
    // Selection mode turns a tap into a tick only for archives in the archives section; other taps
    // fall through and show the entry.
    if (state.selecting && state.section == LibrarySection::Archives && entry.isArchive()) {
        toggleArchive(entry.record()->id(), true);
        return TapResult::Toggled;
    }
    const QString key = entry.id();
    model_->update([&](LibraryBrowserState& s) {
        s.selectedKey = key;
        // The narrow layout has no room for list and detail together, so there a tap also switches
        // to the detail page.
        if (narrow) s.narrowDetail = true;
    });
    return TapResult::Shown;
}

// Selects the entry a menu is opened on without touching narrowDetail, so that the narrow layout
// stays on its list, unlike after tap().
void LibraryBrowserController::markForMenu(const LibraryEntry& entry) {
    const QString key = entry.id();
    model_->update([&](LibraryBrowserState& s) { s.selectedKey = key; });
}

QList<LibraryMenuItem> LibraryBrowserController::importItems() const {
    QList<LibraryMenuItem> items{
        {QStringLiteral("project"), QStringLiteral("导入项目文件")},
        {QStringLiteral("string"), QStringLiteral("导入阵型字符串")},
    };
    // Offered only when the owner can do it, while the two items above are always listed and
    // importSelected() does nothing for them if their callback is absent.
    if (callbacks_.onImportGameSave) {
        items.push_back({QStringLiteral("game-save"), QStringLiteral("导入PC无尽存档（实验）"), true,
                         QStringLiteral("library-import-game-save")});
    }
    return items;
}

void LibraryBrowserController::importSelected(const QString& key) {
    if (key == QLatin1String("game-save") && callbacks_.onImportGameSave) {
        callbacks_.onImportGameSave();
    } else if (key == QLatin1String("project")) {
        if (callbacks_.onImportProject) callbacks_.onImportProject();
    } else if (callbacks_.onImportString) {
        callbacks_.onImportString();
    }
}

// The keys are the contract with action(), which gets the chosen one back. An archive's items are
// left out when unsupported; a preset's items stay listed and are disabled instead.
QList<LibraryMenuItem> LibraryBrowserController::menuItems(const LibraryEntry& entry) const {
    QList<LibraryMenuItem> items;
    auto add = [&](const char* key, const char* text, bool enabled = true) {
        // Keys are plain ASCII, but the texts are Chinese literals and need the UTF-8 conversion.
        items.push_back({QString::fromLatin1(key), QString::fromUtf8(text), enabled});
    };
    if (entry.isArchive()) {
        add("open-current", "当前标签页打开");
        if (callbacks_.onOpenArchiveInNewTab) add("open-tab", "新标签页打开");
        add("copy-code", "复制 NuV Toolkit 码");
        add("copy-website-code", "复制网页阵型码");
        add("copy-image", "复制图片");
        add("export-image", "导出图片");
        add("preview", "只读预览");
        add("rename", "重命名");
        add("tags", "设置标签");
        add("metadata", "名称、备注、标签");
        add("copy", "另存为副本");
        add("versions", "历史版本与回退");
        add("export", "导出完整项目");
        add("delete", "删除存档");
        return items;
    }
    const bool enabled = presetControlsEnabled();
    add("open-current", "当前标签页使用模板", enabled);
    add("open-tab", "新标签页使用模板", enabled);
    add("copy-code", "复制 NuV Toolkit 码", enabled);
    add("copy-website-code", "复制网页阵型码", enabled);
    add("copy-image", "复制图片", enabled);
    add("export-image", "导出图片", enabled);
    add("preview", "只读预览", enabled);
    // Adding has a second way: presetAction() falls back to onAddPreset when there is no general
    // preset callback, so this item can be enabled while the others are not.
    add("copy", "加入我的存档", enabled || static_cast<bool>(callbacks_.onAddPreset));
    add("export", "导出完整项目", enabled);
    return items;
}

// Archive actions go straight to the owner with the record. Preset actions run as a coroutine of
// this controller, which adds the progress flag and the failure message.
void LibraryBrowserController::action(const QString& key, const LibraryEntry& entry) {
    if (entry.isArchive()) {
        if (callbacks_.onArchiveAction) callbacks_.onArchiveAction(key, *entry.record());
        return;
    }
    for (const char* only : kArchiveOnlyKeys) {
        if (key == QLatin1String(only)) return;
    }
    launchGuarded(presetAction(key, entry), "preset action");
}

// Key and entry are taken by value because the caller's references may be gone by the time the
// awaited callback finishes.
QCoro::Task<void> LibraryBrowserController::presetAction(QString key, LibraryEntry entry) {
    const bool adding = key == QLatin1String("copy");
    if (adding && model_->state().addingKey) co_return;  // one preset is added at a time
    // The controller can be destroyed while a callback is awaited; this pointer turns null then
    // and is tested before members are used again.
    QPointer<LibraryBrowserController> self(this);
    const BrowserPresetPtr preset = entry.presetRef();
    if (adding) {
        const QString id = entry.id();
        model_->update([&](LibraryBrowserState& s) { s.addingKey = id; });
    }
    try {
        // The general callback takes precedence, for "copy" too; onAddPreset is reached only
        // without it.
        if (callbacks_.onPresetAction) {
            auto run = callbacks_.onPresetAction(key, preset);
            co_await run;
            // Once a preset was opened, the browser goes back to its list with nothing selected. A
            // callback that throws skips this, so the detail stays where the user was.
            if (self && (key == QLatin1String("open-current") || key == QLatin1String("open-tab"))) {
                model_->update([](LibraryBrowserState& s) {
                    s.narrowDetail = false;
                    s.selectedKey.reset();
                });
            }
        } else if (adding && callbacks_.onAddPreset) {
            auto run = callbacks_.onAddPreset(preset);
            co_await run;
        }
    } catch (const std::exception& error) {
        if (self) self->showMessage(QStringLiteral("名阵操作失败：") + userReason(failureText(error)));
    }
    // Reached after a reported failure as well. Were the key left set, canAddPreset() would stay
    // false and further adds would return at the top.
    if (adding && self) model_->update([](LibraryBrowserState& s) { s.addingKey.reset(); });
}

// Archives have a callback of their own for opening and do not pass through onArchiveAction here;
// presets share the path of the "open-current" menu item.
void LibraryBrowserController::openHere(const LibraryEntry& entry) {
    if (entry.isArchive()) {
        if (callbacks_.onOpenArchive) callbacks_.onOpenArchive(*entry.record());
    } else {
        action(QStringLiteral("open-current"), entry);
    }
}

void LibraryBrowserController::openInNewTab(const LibraryEntry& entry) {
    if (entry.isArchive()) {
        if (callbacks_.onOpenArchiveInNewTab) callbacks_.onOpenArchiveInNewTab(*entry.record());
    } else {
        action(QStringLiteral("open-tab"), entry);
    }
}

// Resolves the remembered copy format to one of the two menu keys, so the button and the menu
// items end in the same action.
void LibraryBrowserController::copyCode(const LibraryEntry& entry) {
    const bool toolkit = model_->state().copyFormat == FormationFormat::Toolkit;
    action(toolkit ? QStringLiteral("copy-code") : QStringLiteral("copy-website-code"), entry);
}

// False while any preset is being added, not just this one, which matches the early return in
// presetAction().
bool LibraryBrowserController::canAddPreset() const {
    return (callbacks_.onPresetAction || callbacks_.onAddPreset) && !model_->state().addingKey;
}

// Month, day, hour and minute are padded to two digits and two spaces part date from time: 5 March
// 2024, 9:07 gives "2024.03.05  09:07". The time is shown in the zone it already carries.
QString LibraryBrowserController::date(const QDateTime& time) {
    const QDate day = time.date();
    const QTime clock = time.time();
    auto two = [](int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    return QString::number(day.year()) + u'.' + two(day.month()) + u'.' + two(day.day()) +
           QStringLiteral("  ") + two(clock.hour()) + u':' + two(clock.minute());
}

QCoro::Task<void> LibraryBrowserController::refresh() {
    QPointer<LibraryBrowserController> self(this);
    model_->update([](LibraryBrowserState& s) { s.refreshing = true; });
    try {
        if (callbacks_.onRefresh) {
            auto run = callbacks_.onRefresh();
            co_await run;
        }
    } catch (...) {
        // The flag is lowered for any kind of exception before it is passed on; unlike the other
        // operations here, this one leaves reporting to whoever awaits it.
        if (self) model_->update([](LibraryBrowserState& s) { s.refreshing = false; });
        throw;
    }
    if (self) model_->update([](LibraryBrowserState& s) { s.refreshing = false; });
}

QCoro::Task<void> LibraryBrowserController::openSettings() {
    if (!callbacks_.onSettings) co_return;
    QPointer<LibraryBrowserController> self(this);
    try {
        auto run = callbacks_.onSettings();
        co_await run;
    } catch (const std::exception& error) {
        if (self) self->showMessage(QStringLiteral("无法打开设置：") + userReason(failureText(error)));
    }
}

// The result follows the order of the archives, not of the set, and identifiers without an archive
// are skipped. It works on its arguments alone, which lets the export and delete coroutines run it
// on a worker thread.
QList<ArchiveRecord> LibraryBrowserController::selectedOf(const QList<ArchiveRecord>& archives,
                                                          const QSet<QString>& ids, qsizetype limit) {
    QList<ArchiveRecord> selected;
    if (ids.isEmpty() || limit <= 0) return selected;
    // None of the three can be exceeded by the result, so the smallest is enough: 100 ids, 40
    // archives and a limit of 10 reserve 10.
    selected.reserve(std::min({ids.size(), archives.size(), limit}));
    for (const ArchiveRecord& record : archives) {
        if (!ids.contains(record.id())) continue;
        selected.push_back(record);
        if (selected.size() >= limit) break;
    }
    return selected;
}

// Keeps the last counts with the lists they were made from. Holding those lists also makes the
// sharing test sound: their storage cannot be reused for other rows, and a change made elsewhere
// detaches from it. The returned reference is valid until the counts are next replaced.
const LibraryBrowserController::SelectionCounts& LibraryBrowserController::selectionCounts(
    const QList<LibraryEntry>& filtered) const {
    const QSet<QString>& ids = model_->state().selectedIds;
    const QList<ArchiveRecord>& archives = model_->inputs().archives;
    // Shared lists are the same rows; equal sets of a different size are told apart at once.
    if (counts_ && counts_->filtered.isSharedWith(filtered) && counts_->archives.isSharedWith(archives) &&
        counts_->ids == ids)
        return *counts_;
    SelectionCounts counts{.filtered = filtered, .ids = ids, .archives = archives};
    // Set during the update of a select-all over a list holding all archives, so the three counts
    // are the same number. The row count guards against using it for another list.
    if (allSelected_ && allSelected_->filtered == filtered.size()) {
        counts.visible = counts.visibleSelected = counts.selected = allSelected_->archives;
    } else {
        for (const LibraryEntry& entry : filtered) {
            if (!entry.isArchive()) continue;
            ++counts.visible;
            if (!ids.isEmpty() && ids.contains(entry.record()->id())) ++counts.visibleSelected;
        }
        // When every archive is in the list (no search or filter) the selected archives of the
        // inputs are the visible ones: a large library is not walked twice.
        if (counts.visible == archives.size()) {
            counts.selected = counts.visibleSelected;
        } else if (!ids.isEmpty()) {
            // Counts archives rather than taking the size of the set, because the set may hold
            // identifiers that are no longer among the inputs.
            for (const ArchiveRecord& record : archives) counts.selected += ids.contains(record.id()) ? 1 : 0;
        }
    }
    // The last counts may hold the only reference to rows or a selection that were replaced:
    // freeing those is left to the release thread. Otherwise only counts of references go down.
    std::optional<SelectionCounts> last = std::exchange(counts_, std::move(counts));
    if (last && (last->filtered.isDetached() || last->ids.isDetached() || last->archives.isDetached())) {
        const qsizetype size = std::max({last->filtered.size(), last->ids.size(), last->archives.size()});
        releaseElsewhere(std::move(*last), size);
    }
    return *counts_;
}

// Returns an untouched bar outside the archives section or when the owner gave none of the three
// bulk callbacks. With 10 visible archives, 4 of them selected and 6 selected overall, the tick is
// Mixed and 2 count as hidden.
LibrarySelectionBar LibraryBrowserController::selectionBar(const QList<LibraryEntry>& filtered) const {
    LibrarySelectionBar bar;
    const LibraryBrowserState& s = model_->state();
    const bool exportGiven = static_cast<bool>(callbacks_.onExportArchives);
    const bool deleteGiven = static_cast<bool>(callbacks_.onDeleteArchives);
    const bool dedupGiven = static_cast<bool>(callbacks_.onDeduplicate);
    if (s.section != LibrarySection::Archives || !(exportGiven || deleteGiven || dedupGiven)) return bar;
    bar.shown = true;
    const QSet<QString>& ids = s.selectedIds;
    // Only selection mode shows what depends on the selection (outside it nothing is selected).
    if (s.selecting) {
        const SelectionCounts& counts = selectionCounts(filtered);
        bar.visible = counts.visible;
        bar.selected = counts.selected;
        bar.visibleSelected = counts.visibleSelected;
    } else if (!ids.isEmpty()) {
        for (const ArchiveRecord& record : model_->inputs().archives) bar.selected += ids.contains(record.id()) ? 1 : 0;
    }
    bar.hiddenSelected = bar.selected - bar.visibleSelected;
    // With no archive in the list the tick stands for the hidden selection, so that a click can
    // clear it. selectAllOf() applies the same rule; change both together, or the box and its
    // click disagree.
    if (bar.visible == 0) {
        bar.selectAll = bar.selected == 0 ? LibrarySelectionBar::Tick::Clear : LibrarySelectionBar::Tick::Ticked;
    } else if (bar.visibleSelected == bar.visible) {
        bar.selectAll = LibrarySelectionBar::Tick::Ticked;
    } else {
        bar.selectAll =
            bar.visibleSelected == 0 ? LibrarySelectionBar::Tick::Clear : LibrarySelectionBar::Tick::Mixed;
    }
    const bool anyArchive = !model_->inputs().archives.isEmpty();
    const bool anySelected = bar.selected > 0;
    bar.hasToggle = exportGiven || deleteGiven;
    bar.toggleEnabled = !s.deduplicating && !s.exporting && !s.deleting;
    bar.hasExportAll = exportGiven;
    bar.exportAllEnabled = !s.exporting && !s.deduplicating && anyArchive;
    bar.hasCount = s.selecting;
    bar.hasSelectAll = s.selecting;
    // Stays usable with nothing visible as long as something is selected, since clearing is then
    // what the click does.
    bar.selectAllEnabled = !s.deleting && !s.exporting && (bar.visible > 0 || anySelected);
    bar.hasExportSelected = s.selecting && exportGiven;
    bar.exportSelectedEnabled = !s.exporting && !s.deleting && anySelected;
    bar.hasDelete = s.selecting && deleteGiven;
    bar.deleteEnabled = !s.exporting && !s.deleting && anySelected;
    // Deduplicating works on the whole library and not on a selection, so it is offered outside
    // selection mode.
    bar.hasDeduplicate = !s.selecting && dedupGiven;
    bar.deduplicateEnabled = !s.deduplicating && !s.exporting;
    return bar;
}

void LibraryBrowserController::toggleSelecting() {
    model_->update([](LibraryBrowserState& s) {
        s.selecting = !s.selecting;
        // Leaving selection mode drops the selection, which keeps a bulk action from later acting
        // on ticks the user no longer sees.
        if (!s.selecting) s.selectedIds.clear();
    });
}

void LibraryBrowserController::toggleArchive(const QString& id, bool shown) {
    // Must be worked out before the update, which changes the very selection it compares. It holds
    // only if the cached counts describe the present list, inputs and selection, and the caller
    // says the archive is in the list.
    const bool counted = shown && counts_ && counts_->filtered.isSharedWith(model_->filtered()) &&
                         counts_->archives.isSharedWith(model_->inputs().archives) &&
                         counts_->ids == model_->state().selectedIds;
    model_->update([&](LibraryBrowserState& s) {
        // remove() tells whether the id was there, so one lookup decides the direction: false
        // means it was not selected and is added now.
        const bool added = !s.selectedIds.remove(id);
        if (added) s.selectedIds.insert(id);
        if (!counted) return;
        const int step = added ? 1 : -1;
        // Corrected inside the update, so that a rebuild caused by this change finds matching
        // counts. Unticking a visible archive turns 4 selected, 3 of them visible, into 3 and 2,
        // without a walk.
        counts_->selected += step;
        counts_->visibleSelected += step;
        // The cache takes the new set, which shares its data with the state's, so the next
        // comparison in selectionCounts() is immediate. The old set may have lost its last other
        // owner and is then freed elsewhere.
        QSet<QString> before = std::exchange(counts_->ids, s.selectedIds);
        if (before.isDetached()) {
            const qsizetype size = before.size();
            releaseElsewhere(std::move(before), size);
        }
    });
}

// Uses no members, so it runs on the GUI thread for short lists and on a worker for long ones.
// With a and x selected and rows a, b, c (x filtered out), the result is a, x, b, c; a second call
// finds all rows selected and clears everything, x included.
LibraryBrowserController::SelectAll LibraryBrowserController::selectAllOf(const QList<LibraryEntry>& filtered,
                                                                        QSet<QString> ids,
                                                                        const QList<ArchiveRecord>& archives) {
    // Ticked when every visible archive is selected (or, with none visible, when any is): the
    // walk stops at the first one that is not.
    bool anyVisible = false;
    bool ticked = !ids.isEmpty();
    for (const LibraryEntry& entry : filtered) {
        if (!entry.isArchive()) continue;
        anyVisible = true;
        if (ids.isEmpty() || !ids.contains(entry.record()->id())) {
            ticked = false;
            break;
        }
    }
    if (!anyVisible) {
        // Ticked exactly when some archive of the inputs is selected.
        ticked = false;
        if (!ids.isEmpty()) {
            for (const ArchiveRecord& record : archives) {
                if (ids.contains(record.id())) {
                    ticked = true;
                    break;
                }
            }
        }
    }
    SelectAll outcome;
    if (ticked) {
        // The grown set stays empty here, and applySelectAll() puts that empty set into the state.
        outcome.clear = true;
        const qsizetype size = ids.size();
        releaseElsewhere(std::move(ids), size);  // a hundred thousand identifiers, say
        return outcome;
    }
    // Starts from the old selection, so archives ticked earlier but filtered out now stay
    // selected.
    outcome.grown = std::move(ids);
    outcome.grown.reserve(outcome.grown.size() + filtered.size());
    for (const LibraryEntry& entry : filtered) {
        if (!entry.isArchive()) continue;
        ++outcome.visible;
        outcome.grown.insert(entry.record()->id());
    }
    return outcome;
}

// To be called within a model update. The caller resets allSelected_ right after that update,
// because the shortcut describes this one change and would give wrong counts after the next.
void LibraryBrowserController::applySelectAll(LibraryBrowserState& s, SelectAll outcome, qsizetype filtered) {
    const qsizetype size = s.selectedIds.size();
    releaseElsewhere(std::exchange(s.selectedIds, std::move(outcome.grown)), size);
    // Every archive of the list is selected now: when the list holds every archive, the bar the
    // rebuild of this very change asks for is known without walking the selection again.
    if (!outcome.clear && outcome.visible == model_->inputs().archives.size())
        allSelected_ = AllSelected{.filtered = filtered, .archives = outcome.visible};
}

void LibraryBrowserController::selectAllChanged(const QList<LibraryEntry>& filtered) {
    if (selectAllRunning_) {
        // A click while the last one is walked: it applies to what that one leaves (two clicks
        // select and clear again).
        selectAllAgain_ = !selectAllAgain_;
        return;
    }
    // From this many rows on, the walk would hold up the GUI thread, so it moves to a worker.
    if (filtered.size() >= LibraryBrowserModel::kSummariseElsewhere) {
        launchGuarded(selectAllElsewhere(filtered), "select all");
        return;
    }
    QSet<QString> ids = model_->state().selectedIds;
    model_->update([&](LibraryBrowserState& s) {
        s.selectedIds = {};  // not shared while it grows
        applySelectAll(s, selectAllOf(filtered, std::move(ids), model_->inputs().archives), filtered.size());
    });
    allSelected_.reset();
}

// The list is taken by value and stays alive across the wait, which the sharing tests after it
// rely on.
QCoro::Task<void> LibraryBrowserController::selectAllElsewhere(QList<LibraryEntry> filtered) {
    QPointer<LibraryBrowserController> self(this);
    selectAllRunning_ = true;
    const QSet<QString> ids = model_->state().selectedIds;
    const QList<ArchiveRecord> archives = model_->inputs().archives;
    // Named, not a temporary of the awaiting expression: the compiler would destroy its captures twice.
    QFuture<SelectAll> walking =
        QtConcurrent::run([filtered, ids, archives] { return selectAllOf(filtered, ids, archives); });
    SelectAll outcome = co_await walking;
    // The browser went away during the walk; the result may be large, so it is still freed off
    // this thread.
    if (!self) {
        const qsizetype size = outcome.grown.size();
        releaseElsewhere(std::move(outcome.grown), size);
        co_return;
    }
    // Lowered before the calls to selectAllChanged() below, which would otherwise take them for
    // clicks during a walk and merely flip the flag.
    selectAllRunning_ = false;
    const bool again = std::exchange(selectAllAgain_, false);
    if (!model_) co_return;
    // What it was made from must still hold: the same selection (shared, so this is at once) and
    // the same rows in the list; else the click is walked again over what there is now.
    const QList<LibraryEntry> now = model_->filtered();
    const bool same = model_->state().selectedIds == ids && model_->inputs().archives.isSharedWith(archives) &&
                      now.isSharedWith(filtered);
    if (same) {
        model_->update([&](LibraryBrowserState& s) { applySelectAll(s, std::move(outcome), filtered.size()); });
        allSelected_.reset();
    } else {
        const qsizetype size = outcome.grown.size();
        releaseElsewhere(std::move(outcome.grown), size);
        selectAllChanged(now);
    }
    // If the repeat above started another walk, this call is remembered by that one and applied
    // when it ends.
    if (again) selectAllChanged(model_->filtered());
}

QList<LibraryMenuItem> LibraryBrowserController::exportItems() const {
    QList<LibraryMenuItem> items{{QStringLiteral("all"), QStringLiteral("我的存档"),
                                  !model_->inputs().archives.isEmpty(),
                                  QStringLiteral("library-export-all")}};
    // The second entry appears only with a selection; its key "selected" leads exportSelected() to
    // the ticked archives, any other key to the whole library.
    if (!model_->state().selectedIds.isEmpty()) {
        items.push_back({QStringLiteral("selected"), QStringLiteral("导出已选"), true,
                         QStringLiteral("library-export-selected")});
    }
    return items;
}

bool LibraryBrowserController::exportMenuEnabled() const {
    return !model_->state().exporting && !model_->state().deduplicating;
}

void LibraryBrowserController::exportSelected(const QString& key) {
    if (key == QLatin1String("selected"))
        launchGuarded(exportSelection(), "export");
    else
        launchGuarded(exportArchives(model_->inputs().archives), "export");
}

QCoro::Task<void> LibraryBrowserController::exportArchives(QList<ArchiveRecord> records) {
    if (records.isEmpty() || model_->state().exporting || !callbacks_.onExportArchives) co_return;
    // The task runs up to its first wait at once, so the exporting flag is set before control
    // returns and a second request is refused by the test above.
    QCoro::Task<void> exporting = exportFlagged(std::move(records), std::nullopt);
    co_await exporting;
}

QCoro::Task<void> LibraryBrowserController::exportSelection() {
    QSet<QString> ids = model_->state().selectedIds;
    if (ids.isEmpty() || model_->state().exporting || !callbacks_.onExportArchives) co_return;
    QCoro::Task<void> exporting = exportFlagged({}, std::move(ids));
    co_await exporting;
}

// The archives come either directly in `records` or as identifiers in `selection`, in which case
// `records` starts empty and is filled by the worker.
QCoro::Task<void> LibraryBrowserController::exportFlagged(QList<ArchiveRecord> records,
                                                          std::optional<QSet<QString>> selection) {
    QPointer<LibraryBrowserController> self(this);
    model_->update([](LibraryBrowserState& s) { s.exporting = true; });
    try {
        if (selection) {
            // Picking a hundred thousand selected archives out of the inputs takes the GUI thread
            // tens of milliseconds. One past what a collection holds is enough to be refused.
            QFuture<QList<ArchiveRecord>> picking =
                QtConcurrent::run([archives = model_->inputs().archives, ids = std::move(*selection)] {
                    return selectedOf(archives, ids, ArchiveBundle::kMaxEntries + 1);
                });
            QCoro::Task<QList<ArchiveRecord>> taking = takenResult(std::move(picking));
            records = co_await taking;
        }
        // The owner gets its own copy: a later change of the browser's inputs leaves it as it was.
        if (self && !records.isEmpty()) {
            auto run = callbacks_.onExportArchives(std::move(records));
            co_await run;
        }
    } catch (const std::exception& error) {
        if (self) self->showMessage(QStringLiteral("导出失败：") + userReason(failureText(error)));
    }
    // Also runs after a reported failure; a flag left up would refuse later exports and disable
    // the bar's buttons.
    if (self) model_->update([](LibraryBrowserState& s) { s.exporting = false; });
}

QCoro::Task<void> LibraryBrowserController::deleteArchives(QList<ArchiveRecord> records) {
    // Only emptiness is tested here: the checks for a running deletion and a missing callback are
    // in deleteFlagged(), shared with deleteSelection().
    if (records.isEmpty()) co_return;
    QCoro::Task<void> deleting = deleteFlagged(std::move(records), std::nullopt);
    co_await deleting;
}

QCoro::Task<void> LibraryBrowserController::deleteSelection() {
    QSet<QString> ids = model_->state().selectedIds;
    if (ids.isEmpty()) co_return;
    QCoro::Task<void> deleting = deleteFlagged({}, std::move(ids));
    co_await deleting;
}

QCoro::Task<void> LibraryBrowserController::deleteFlagged(QList<ArchiveRecord> records,
                                                          std::optional<QSet<QString>> selection) {
    if (model_->state().deleting || !callbacks_.onDeleteArchives) co_return;
    QPointer<LibraryBrowserController> self(this);
    model_->update([](LibraryBrowserState& s) { s.deleting = true; });
    // Gathered before the records are moved to the owner, because they are needed afterwards to
    // take the deleted archives out of the selection.
    QSet<QString> ids;
    try {
        if (selection) {
            // Picking a hundred thousand selected archives out of the inputs, and their ids, took
            // the GUI thread tens of milliseconds before the question showed.
            using Picked = std::pair<QList<ArchiveRecord>, QSet<QString>>;
            QFuture<Picked> picking =
                QtConcurrent::run([archives = model_->inputs().archives, selected = std::move(*selection)] {
                    Picked picked{selectedOf(archives, selected), {}};
                    picked.second.reserve(picked.first.size());
                    for (const ArchiveRecord& record : picked.first) picked.second.insert(record.id());
                    return picked;
                });
            QCoro::Task<Picked> taking = takenResult(std::move(picking));
            Picked picked = co_await taking;
            records = std::move(picked.first);
            ids = std::move(picked.second);
        } else {
            for (const ArchiveRecord& record : records) ids.insert(record.id());
        }
        if (self && !records.isEmpty()) {
            auto run = callbacks_.onDeleteArchives(std::move(records));
            const bool deleted = co_await run;
            // A false result leaves the selection as it is, so the user can try again. On true
            // just the ids handed over are removed: with a, b, c selected and a, b deleted, c
            // stays ticked.
            if (deleted && self) {
                model_->update([&](LibraryBrowserState& s) { s.selectedIds.subtract(ids); });
            }
        }
    } catch (const std::exception& error) {
        if (self) self->showMessage(QStringLiteral("删除失败：") + userReason(failureText(error)));
    }
    if (self) model_->update([](LibraryBrowserState& s) { s.deleting = false; });
    releaseElsewhere(std::move(ids), ids.size());
}

QCoro::Task<void> LibraryBrowserController::deduplicateArchives() {
    if (model_->state().deduplicating || !callbacks_.onDeduplicate) co_return;
    QPointer<LibraryBrowserController> self(this);
    // While this is up, selectionBar() disables the selection toggle, export of everything and
    // another deduplication.
    model_->update([](LibraryBrowserState& s) { s.deduplicating = true; });
    try {
        auto run = callbacks_.onDeduplicate();
        co_await run;
    } catch (const std::exception& error) {
        if (self) self->showMessage(QStringLiteral("去重失败：") + userReason(failureText(error)));
    }
    if (self) model_->update([](LibraryBrowserState& s) { s.deduplicating = false; });
}

LibraryEmptyView LibraryBrowserController::emptyView() const {
    const LibraryBrowserState& s = model_->state();
    // A query of nothing but white space does not count as a search.
    const bool searching = !trimWhiteSpace(s.query).isEmpty();
    LibraryEmptyView view;
    view.sign = searching ? LibraryEmptyView::Sign::NoMatch : LibraryEmptyView::Sign::Plant;
    // One text is chosen, in the order cannon filter, map filter, search, while the buttons below
    // add up. A map filter with a query gives the map text and the buttons for clearing the map
    // filter and the search.
    if (s.cannonFilter) {
        view.title = QStringLiteral("没有符合筛选条件的阵型");
        view.text = QStringLiteral("试试其他场地或炮数，也可以清除筛选。");
    } else if (!s.mapFilter.isEmpty()) {
        view.title = QStringLiteral("此场地下暂无阵型");
        view.text = QStringLiteral("换一个场地，或清除场地筛选查看全部阵型。");
    } else if (searching) {
        view.title = QStringLiteral("没有找到匹配的阵型");
        view.text = QStringLiteral("试试其他名称、备注或标签。");
    } else {
        view.title = QStringLiteral("你的阵型故事，从这里开始");
        view.text = QStringLiteral("新建阵型或导入已有作品，开始整理你的布阵。");
    }
    if (!s.mapFilter.isEmpty()) view.buttons.push_back(QStringLiteral("library-clear-map-filter"));
    if (s.cannonFilter) view.buttons.push_back(QStringLiteral("library-clear-cannon-filter"));
    if (searching) {
        view.buttons.push_back(QStringLiteral("library-clear-search"));
    } else if (s.mapFilter.isEmpty() && !s.cannonFilter) {
        // Creating a formation is offered only when nothing narrows the list; otherwise the way
        // out is to clear what does.
        view.buttons.push_back(QStringLiteral("library-new"));
    }
    return view;
}

void LibraryBrowserController::clearSearch() {
    model_->setQuery(QString());
}

}  // namespace nuv
