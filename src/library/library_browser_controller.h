#pragma once

#include "domain/archive_record.h"
#include "library/library_browser_model.h"
#include "library/library_entry.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <limits>
#include <optional>

namespace nuv {

class AppLanguage;

// What the owner of the archive browser carries out. Asynchronous callbacks are awaited by the
// browser; the others are started and left to the owner, which reports their failures itself.
// An empty optional callback hides the controls that would call it.
struct LibraryBrowserCallbacks {
    using Job = std::function<QCoro::Task<void>()>;
    using Records = QList<ArchiveRecord>;

    Job onRefresh;
    std::function<void()> onNewFormation;
    std::function<void()> onImportProject;
    std::function<void()> onImportString;
    std::function<void()> onImportGameSave;  // optional
    std::function<void(const ArchiveRecord&)> onOpenArchive;
    std::function<void(const ArchiveRecord&)> onOpenArchiveInNewTab;  // optional
    std::function<void(const QString& key, const ArchiveRecord&)> onArchiveAction;
    Job onSettings;                                                                  // optional
    std::function<void(const BrowserPresetPtr&)> onPickPreset;                       // optional: picker mode
    std::function<QCoro::Task<void>(BrowserPresetPtr)> onAddPreset;                  // optional
    std::function<QCoro::Task<void>(QString key, BrowserPresetPtr)> onPresetAction;  // optional
    std::function<QCoro::Task<void>(Records)> onExportArchives;                      // optional
    Job onDeduplicate;                                                               // optional
    // True when the archives were deleted (the owner asks first).
    std::function<QCoro::Task<bool>(Records)> onDeleteArchives;  // optional
};

// How the browser lays itself out at a width (logical pixels).
struct LibraryLayout {
    enum class Kind { Picker, Narrow, Wide };
    static constexpr int kNarrowMax = 500;
    static constexpr int kDetailBesideMin = 760;
    static constexpr int kFullRailMin = 860;

    Kind kind = Kind::Wide;
    bool detailBeside = false;  // wide: the detail pane stands beside the list
    bool compactRail = false;   // wide: the rail shows signs only

    static LibraryLayout at(int width, bool picker);
    bool operator==(const LibraryLayout&) const = default;
};

// One item of a menu; `text` is the untranslated source text.
struct LibraryMenuItem {
    QString key = {};
    QString text = {};
    bool enabled = true;
    QString name = {};                 // object name, where the item has a fixed one
    std::optional<bool> checked = {};  // checkable items only
    bool operator==(const LibraryMenuItem&) const = default;
};

// The selection bar as it stands at one rebuild; absent controls are false in `has…`.
struct LibrarySelectionBar {
    enum class Tick { Clear, Mixed, Ticked };

    bool shown = false;
    // Counts only: a bar is worked out at every rebuild, so it copies no record of a large library.
    int visible = 0;   // archive rows of the list (selection mode only)
    int selected = 0;  // selected archives present in the inputs
    int hiddenSelected = 0;
    int visibleSelected = 0;
    Tick selectAll = Tick::Clear;

    bool hasToggle = false, toggleEnabled = false;
    bool hasExportAll = false, exportAllEnabled = false;
    bool hasCount = false;
    bool hasSelectAll = false, selectAllEnabled = false;
    bool hasExportSelected = false, exportSelectedEnabled = false;
    bool hasDelete = false, deleteEnabled = false;
    bool hasDeduplicate = false, deduplicateEnabled = false;

    // "已选 3" or "已选 3（含 1 个筛选外存档）", untranslated.
    QString countText() const;
};

// What the list shows instead of rows when none passes.
struct LibraryEmptyView {
    enum class Sign { Plant, NoMatch };
    Sign sign = Sign::Plant;
    QString title;
    QString text = {};
    // Button keys in order: "library-clear-map-filter", "library-clear-cannon-filter",
    // "library-clear-search", "library-new".
    QStringList buttons;
};

// The archive browser's behaviour without widgets: what a tap, a menu key, a selection change or
// a batch operation does to the model and which of the owner's callbacks it runs. The view owns
// it; after every await it checks that it still lives (the view is still shown) before touching
// the state or showing a message.
class LibraryBrowserController : public QObject {
    Q_OBJECT

  public:
    using Messages = std::function<void(const QString& translated)>;

    LibraryBrowserController(AppLanguage& language, LibraryBrowserModel& model,
                             LibraryBrowserCallbacks callbacks, QObject* parent = nullptr);

    const LibraryBrowserCallbacks& callbacks() const noexcept { return callbacks_; }
    LibraryBrowserModel& model() const { return *model_; }
    // Where transient notes go (the view shows them at the foot of its window).
    void setMessages(Messages messages) { messages_ = std::move(messages); }
    bool isPicker() const { return static_cast<bool>(callbacks_.onPickPreset); }

    // The row whose detail is shown: the one with the selected key, else the first; none when
    // the list is empty.
    std::optional<LibraryEntry> shownEntry(const QList<LibraryEntry>& filtered) const;

    enum class TapResult { Picked, Toggled, Shown };
    // A tap on a row (see the view for the scroll jump and the message dismissal on Shown).
    TapResult tap(const LibraryEntry& entry, bool narrow);
    // A right click: marks the row; the narrow layout stays on its list.
    void markForMenu(const LibraryEntry& entry);

    QList<LibraryMenuItem> importItems() const;
    void importSelected(const QString& key);

    // --- detail and menus
    QList<LibraryMenuItem> menuItems(const LibraryEntry& entry) const;
    // Archive keys go to the owner unawaited; preset keys run presetAction, except those that
    // only archives have.
    void action(const QString& key, const LibraryEntry& entry);
    QCoro::Task<void> presetAction(QString key, LibraryEntry entry);
    void openHere(const LibraryEntry& entry);
    void openInNewTab(const LibraryEntry& entry);
    void copyCode(const LibraryEntry& entry);
    bool presetControlsEnabled() const { return static_cast<bool>(callbacks_.onPresetAction); }
    bool canAddPreset() const;
    // "2024.03.05  09:07" in the time's own zone.
    static QString date(const QDateTime& time);

    // --- header
    // Failures go on to the caller; the flag is cleared either way while the view lives.
    QCoro::Task<void> refresh();
    // A failure shows "无法打开设置：{error}".
    QCoro::Task<void> openSettings();

    // --- batch selection and export
    LibrarySelectionBar selectionBar(const QList<LibraryEntry>& filtered) const;
    void toggleSelecting();
    // `shown`: the archive is a row of the list (its tile or its box was tapped), so the counts of
    // the selection bar change by one and a large list is not counted again.
    void toggleArchive(const QString& id, bool shown = false);
    // The select-all checkbox changed: a ticked box empties the selection (hidden ones too), any
    // other adds every visible archive. A long list is walked on the pool and the selection
    // changes when that ends (walked again if the selection or the list changed meanwhile); a
    // click meanwhile applies after it.
    void selectAllChanged(const QList<LibraryEntry>& filtered);
    QList<LibraryMenuItem> exportItems() const;
    bool exportMenuEnabled() const;
    // "all" exports the inputs' archives, "selected" the selected ones: those are picked on the
    // pool, and a selection larger than a collection holds comes to the owner cut at one past that
    // limit (it refuses such a selection whole, so which ones were picked does not matter).
    void exportSelected(const QString& key);
    QCoro::Task<void> exportArchives(QList<ArchiveRecord> records);
    QCoro::Task<void> exportSelection();
    QCoro::Task<void> deleteArchives(QList<ArchiveRecord> records);
    QCoro::Task<void> deleteSelection();
    QCoro::Task<void> deduplicateArchives();
    // The archives of `archives` whose identifiers are in `ids`, in their order, at most `limit`
    // of them. Made on any thread.
    static QList<ArchiveRecord> selectedOf(const QList<ArchiveRecord>& archives, const QSet<QString>& ids,
                                           qsizetype limit = std::numeric_limits<qsizetype>::max());

    // --- empty view
    LibraryEmptyView emptyView() const;
    void clearSearch();

  private:
    void showMessage(const QString& source);

    // What a click on select-all does to a selection: empty it, or grow it by every visible
    // archive. Made on any thread.
    struct SelectAll {
        bool clear = false;
        QSet<QString> grown;
        int visible = 0;  // archives in the list
    };
    static SelectAll selectAllOf(const QList<LibraryEntry>& filtered, QSet<QString> ids,
                                 const QList<ArchiveRecord>& archives);
    void applySelectAll(LibraryBrowserState& state, SelectAll outcome, qsizetype filtered);
    QCoro::Task<void> selectAllElsewhere(QList<LibraryEntry> filtered);
    bool selectAllRunning_ = false;  // a long list is being walked for a click
    bool selectAllAgain_ = false;    // an odd number of clicks came meanwhile

    // Set by select-all only while its own change is rebuilt: every archive is in the list and
    // selected (the list's row count and the archives' count).
    struct AllSelected {
        qsizetype filtered = 0;
        int archives = 0;
    };
    std::optional<AllSelected> allSelected_;

    // What the selection bar counted and what from: a rebuild that leaves the rows, the selection
    // and the inputs as they were (a flag changed, say) does not walk a large list again.
    struct SelectionCounts {
        QList<LibraryEntry> filtered;
        QSet<QString> ids;
        QList<ArchiveRecord> archives;
        int visible = 0, selected = 0, visibleSelected = 0;
    };
    // The counts in selection mode, from the last ones when they still hold.
    const SelectionCounts& selectionCounts(const QList<LibraryEntry>& filtered) const;
    mutable std::optional<SelectionCounts> counts_;

    QCoro::Task<void> exportFlagged(QList<ArchiveRecord> records, std::optional<QSet<QString>> selection);
    QCoro::Task<void> deleteFlagged(QList<ArchiveRecord> records, std::optional<QSet<QString>> selection);

    QPointer<AppLanguage> language_;
    QPointer<LibraryBrowserModel> model_;
    LibraryBrowserCallbacks callbacks_;
    Messages messages_;
};

// Starts a task from a click; a failure is logged, never left to escape the event loop.
void launchGuarded(QCoro::Task<void> task, const char* what);

}  // namespace nuv
