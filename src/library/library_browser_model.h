#pragma once

#include "domain/archive_record.h"
#include "domain/formation_exchange.h"
#include "library/library_entry.h"
#include "library/library_filter_choice.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace nuv {

class AppLanguage;

// The two sections of the browser; their texts are "我的存档" and "预制名阵".
enum class LibrarySection { Archives, Presets };
// "最近修改" and "名称". In the preset section "最近修改" gives the catalogue order.
enum class LibrarySortKey { RecentlyModified, Name };

QString librarySectionText(LibrarySection section);
QString librarySortKeyText(LibrarySortKey key);

// What the owner hands the browser for one build; a reload hands a fresh set.
struct LibraryBrowserInputs {
    QList<ArchiveRecord> archives;  // in the owner's order
    QList<BrowserPresetPtr> presets;
    QSet<QString> favoritePresetIds;
    bool showTitle = false;            // "存档库" in the header
    std::optional<QString> errorText;  // the owner's last loading error, untranslated
};

// The browser's own state. It lives as long as the view and is never stored.
struct LibraryBrowserState {
    LibrarySection section = LibrarySection::Archives;
    QString query;  // the search text as typed
    LibrarySortKey sortKey = LibrarySortKey::RecentlyModified;
    QString mapFilter;  // empty: every scene
    std::optional<int> cannonFilter;
    std::optional<QString> tagFilter;
    std::optional<QString> selectedKey;  // LibraryEntry::id of the entry in the detail pane
    bool narrowDetail = false;
    FormationFormat copyFormat = FormationFormat::Toolkit;
    std::optional<QString> addingKey;
    bool selecting = false;
    QSet<QString> selectedIds;  // archive identifiers
    bool refreshing = false;
    bool exporting = false;
    bool deleting = false;
    bool deduplicating = false;
    bool filtersOpen = false;
    bool tagPickerOpen = false;
};

struct TagCount {
    QString tag;
    int count = 0;
    bool operator==(const TagCount&) const = default;
};

// The widget-free part of the archive browser: its rows, the search, the filters, the sort order
// and the state the views read. Every operation that changes the state emits `changed` once, so a
// view rebuilds once per operation. In a large library a change of the filters first has its rows
// made on the pool, and `changed` comes when they are ready; a later change supersedes one whose
// rows are still being made, so quick keystrokes end in one rebuild with the rows of the last.
class LibraryBrowserModel : public QObject {
    Q_OBJECT

  public:
    explicit LibraryBrowserModel(LibraryBrowserInputs inputs = {}, QObject* parent = nullptr);
    ~LibraryBrowserModel() override;

    const LibraryBrowserInputs& inputs() const noexcept { return inputs_; }
    const LibraryBrowserState& state() const noexcept { return state_; }

    // The view is shown for the first time: with no archives but some presets it opens on the
    // presets (so the preset picker starts on its list).
    void firstShown();
    // The owner rebuilt the view with new inputs. The first archives to arrive switch to "我的存档";
    // a shown entry that is no longer among the rows is dropped. A large library is summarised on
    // worker threads: until that ends the model keeps its previous inputs and rows (and emits
    // `changed` once it takes the new ones); a later call supersedes one still running.
    void setInputs(LibraryBrowserInputs inputs);
    // Counts the inputs taken (the detail of a shown entry is rebuilt when they change).
    int inputsRevision() const noexcept { return inputsRevision_; }
    // New inputs are still being summarised.
    bool inputsPending() const noexcept { return pendingGeneration_ != takenGeneration_; }
    // Row counts from which new inputs are summarised off the GUI thread.
    static constexpr qsizetype kSummariseElsewhere = 8192;

    // Any other change of the state, as one rebuild.
    void update(const std::function<void(LibraryBrowserState&)>& change);

    // Sets the section and clears the tag filter.
    void chooseSection(LibrarySection section);
    void setQuery(const QString& query);
    void setSortKey(LibrarySortKey key);
    // The filter dialog's choice; the tag filter and the search stay.
    void applyFilters(const QString& mapFilter, std::optional<int> cannonFilter);
    // Clears the tag, scene and cannon filters; the search, the section and the sort key stay.
    void clearFilters();
    // Shows the archives of one tag (none: all archives), with every other filter and the search
    // cleared. Batch selection stays.
    void openTag(const std::optional<QString>& tag);

    // One row per preset, then one per archive, in input order; new row objects at each call.
    QList<LibraryEntry> entries() const;
    // The rows that pass the section, scene, cannon and search tests, sorted. Kept until the
    // inputs or a filter change, so asking again costs nothing.
    QList<LibraryEntry> filtered() const;
    // A large library's rows for the filters in force are being made on the pool; `changed`
    // follows when they are ready.
    bool rowsPending() const noexcept { return filtering_.has_value(); }
    bool inSection(const LibraryEntry& entry) const;
    // The search text and the tag filter.
    bool matchesQuery(const LibraryEntry& entry) const;
    // The rows of the section that pass the search and the tag filter, counted by scene and cannon
    // count: what the filter dialog offers. A large library has them counted on the pool with its
    // filtered rows, so asking costs no work per row.
    QList<LibraryFilterChoice::Group> filterGroups() const;
    // The cannon counts of the rows of the section, ascending, each once; the search is ignored.
    QList<int> sectionCannons() const;
    // The number of archives of each tag, in the order tags are first met; blank tags skipped.
    QList<TagCount> tagCounts() const;
    // The set filters in the language in force, joined with " · "; empty without any filter.
    QString filterSummary(const AppLanguage& language) const;
    // True while some archive's map and cannon count are not read yet: the filters cannot be offered.
    bool summariesPending() const noexcept { return summariesPending_; }
    bool hasSceneOrCannonFilter() const {
        return !state_.mapFilter.isEmpty() || state_.cannonFilter.has_value();
    }

    // "无炮" for 0, else the count and "炮" (untranslated source text).
    static QString cannonLabel(int count);
    // The comparison of the sort order: true when `a` comes before `b`.
    static bool sortsBefore(const LibraryEntry& a, const LibraryEntry& b, LibrarySortKey key);
    // The number after the last "-" of a preset identifier; 0 when that part is not a number.
    static qint64 presetOrdinal(const QString& id);

  signals:
    void changed();

  private:
    // What filtering and sorting read of one row, worked out once per inputs, so that a keystroke
    // of search or a change of sort touches no document and no date conversion.
    struct RowSummary {
        LibraryEntry entry;
        // The record's or the preset's own identifier, shared with it: a row's key ("archive:" and
        // this) is not kept for every row of a large library.
        QString ownId;
        QString name;
        QString mapId;
        qint64 updatedMs = 0;
        qint64 presetOrdinal = 0;
        int cannons = 0;
        bool preset = false;
    };
    // The rows of one set of inputs and what a search looks in; shared, read only, with the
    // threads that filter a large library.
    struct Table {
        std::vector<RowSummary> rows;  // presets then archives, in input order
        // Name, note and tags of each row in lower case, in the order of rows.
        std::vector<QString> haystacks;
        // The cannon counts of the archive rows and of the preset rows, ascending, each once.
        QList<int> archiveCannons, presetCannons;
    };
    using Positions = std::shared_ptr<const std::vector<qsizetype>>;  // in Table::rows

    // What the filtered rows depend on besides the inputs.
    struct FilterKey {
        LibrarySection section = LibrarySection::Archives;
        QString needle;  // the search text trimmed, in lower case
        LibrarySortKey sortKey = LibrarySortKey::RecentlyModified;
        QString mapFilter;
        std::optional<int> cannonFilter;
        std::optional<QString> tagFilter;
        bool operator==(const FilterKey&) const = default;
    };
    struct FilteredRows {
        FilterKey key;
        Positions positions;  // in sort order
        QList<LibraryEntry> rows;
    };
    // The rows a filter dialog counts: those of `key` with its scene and cannon filters left out.
    struct Census {
        FilterKey key;  // without scene, cannon and sort
        QList<LibraryFilterChoice::Group> groups;
    };
    // What filtering a large library on the pool gives.
    struct Filtering {
        FilteredRows rows;
        std::optional<Census> census;  // when the one held was not for these rows
    };

    // What summarising one set of inputs gives; made on any thread.
    struct Summary {
        Table table;
        bool pending = false;
        std::optional<std::vector<qsizetype>> byRecent, byName;
        std::optional<QList<TagCount>> tagCounts;
        std::optional<FilteredRows> filtered;  // for the filters in force when it began
        std::optional<Census> census;          // for the same filters
        // Whether the entry selected when it began is among the rows, found off the GUI thread.
        std::optional<QString> selectedKey;
        bool selectedFound = false;
    };
    // A record that `reuse` holds already (the same record, not an equal one) keeps its row there:
    // a list changed in a few places is summarised only where it changed, and its other rows stay
    // the same row objects.
    static void summariseArchives(const QList<ArchiveRecord>& records, Summary& summary, std::size_t offset,
                                  const Table* reuse);
    static std::vector<qsizetype> ordered(const std::vector<RowSummary>& rows, LibrarySortKey key);
    static QList<TagCount> countAllTags(const QList<ArchiveRecord>& records);
    static Summary summarisePresets(const QList<BrowserPresetPtr>& presets);
    void take(LibraryBrowserInputs inputs, Summary summary);
    static bool holds(const Table& table, const QString& key);

    FilterKey filterKey() const;
    static bool passes(const Table& table, qsizetype position, const FilterKey& key);
    // The rows among `candidates` (positions in sort order) that pass every test of `key`.
    static FilteredRows filter(const Table& table, const std::vector<qsizetype>& candidates, FilterKey key);
    static FilterKey censusKeyOf(FilterKey key);
    // Counts the rows of `key` (a census key) by scene and cannon count; `rows`, when filtered for
    // the same rows with no scene or cannon filter, spares a pass over the whole table.
    static Census countGroups(const Table& table, FilterKey key, const FilteredRows* rows);
    static void collectCannons(Table& table);
    // Where the rows of `key` are among: the last filtered rows when only the search text grew
    // (a row that fails the shorter text fails the longer one), else every row in sort order.
    Positions candidatesFor(const FilterKey& key) const;
    void keepFiltered(FilteredRows rows) const;
    // Emits `changed` for a change of state. A large library is filtered on the pool first when
    // the filters changed: `changed` follows once the rows are ready (the newest state wins).
    void changedState();
    const Positions& order(LibrarySortKey key) const;
    static QString haystackOf(const LibraryEntry& entry);
    void dropMissingSelection();

    LibraryBrowserInputs inputs_;
    LibraryBrowserState state_;
    std::shared_ptr<const Table> table_;
    // Row positions in each sort order (stable over input order), made when first needed.
    mutable Positions byRecent_, byName_;
    bool summariesPending_ = false;
    mutable std::optional<QList<TagCount>> tagCounts_;  // per inputs
    mutable std::optional<FilteredRows> filtered_;       // per inputs: the last rows filtered
    mutable std::optional<FilterKey> filtering_;         // the rows being filtered on the pool
    mutable std::optional<Census> census_;               // per inputs: the last rows counted
    mutable quint64 filterGeneration_ = 0;               // the newest filtering asked for
    int inputsRevision_ = 0;
    quint64 pendingGeneration_ = 0;  // the newest inputs asked for
    quint64 takenGeneration_ = 0;    // the inputs held
};

}  // namespace nuv
