/*
 * Keeps one read-only table of rows for the inputs held and derives its sorted, filtered and
 * counted views. New inputs enter through setInputs, are summarised there or on the pool, and are
 * swapped in by take together with what was derived from them. A change of state ends in
 * changedState, which compares the filters in force with those of the rows held and emits
 * `changed` at once or after a pool run. Pool work uses captured values and static functions, not
 * the model; generation counters let the finished handlers, run on the model's thread, drop late
 * results.
 */
#include "library/library_browser_model.h"

#include "library/release_elsewhere.h"

#include "domain/original_catalog.h"
#include "domain/text.h"
#include "platform/app_language.h"

#include <QFutureWatcher>
#include <QHash>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <unordered_map>

namespace nuv {

QString librarySectionText(LibrarySection section) {
    return section == LibrarySection::Presets ? QStringLiteral("预制名阵") : QStringLiteral("我的存档");
}

QString librarySortKeyText(LibrarySortKey key) {
    return key == LibrarySortKey::Name ? QStringLiteral("名称") : QStringLiteral("最近修改");
}

LibraryBrowserModel::LibraryBrowserModel(LibraryBrowserInputs inputs, QObject* parent) : QObject(parent) {
    // The first inputs are taken at once, whatever their size (an owner of a large library builds
    // the view without its archives and hands them over with setInputs).
    Summary summary = summarisePresets(inputs.presets);
    // The preset rows are already in the table, so their number is the offset at which the archive
    // rows begin. There is no earlier table to reuse rows from.
    summariseArchives(inputs.archives, summary, summary.table.rows.size(), nullptr);
    // The inputs are moved only after both summaries have read them.
    take(std::move(inputs), std::move(summary));
}

LibraryBrowserModel::~LibraryBrowserModel() {
    // Read before the moves below, since the first of them empties table_. A pool run still going
    // holds its own reference to the table and does not depend on the model.
    const auto size = static_cast<qsizetype>(table_->rows.size());
    releaseElsewhere(std::move(table_), size);
    releaseElsewhere(std::move(filtered_), size);
    releaseElsewhere(std::move(inputs_), size);
}

LibraryBrowserModel::Summary LibraryBrowserModel::summarisePresets(const QList<BrowserPresetPtr>& presets) {
    // Presets are few and answer from the preview index: they are summarised where they are asked.
    Summary summary;
    // Every preset gets this one time, so under "最近修改" presets tie on time and their ordinal
    // decides.
    const qint64 defaultMs = LibraryEntry::defaultTime().toMSecsSinceEpoch();
    for (const BrowserPresetPtr& preset : presets) {
        LibraryEntry entry = LibraryEntry::preset(preset);
        RowSummary row{.entry = entry, .ownId = preset->id(), .name = entry.name(), .mapId = entry.mapId()};
        row.updatedMs = defaultMs;
        row.presetOrdinal = presetOrdinal(preset->id());
        row.cannons = entry.cannonCount();
        row.preset = true;
        // Rows and haystacks grow in step: one position serves both vectors, and passes() relies
        // on that.
        summary.table.haystacks.push_back(haystackOf(entry));
        summary.table.rows.push_back(std::move(row));
    }
    return summary;
}

// Fills the rows from `offset` on and leaves the preset rows before it alone. It touches no member
// of the model, so setInputs can run it on the pool.
void LibraryBrowserModel::summariseArchives(const QList<ArchiveRecord>& records, Summary& summary,
                                            std::size_t offset, const Table* reuse) {
    const qint64 defaultMs = LibraryEntry::defaultTime().toMSecsSinceEpoch();
    // Both vectors get their full size first, because the threads below write into them by index
    // and a vector that grew meanwhile would move its elements.
    summary.table.rows.resize(offset + static_cast<std::size_t>(records.size()));
    summary.table.haystacks.resize(summary.table.rows.size());
    // Several threads may set this flag. Relaxed stores are enough, as it is read only after the
    // blocking map has ended.
    std::atomic<bool> pending = false;
    std::unordered_map<const void*, std::size_t> held;  // record body -> its row in `reuse`
    // Without a table to reuse, `held` stays empty, so each lookup misses and `reuse` is never
    // dereferenced.
    if (reuse && !records.isEmpty()) {
        held.reserve(reuse->rows.size());
        for (std::size_t i = 0; i < reuse->rows.size(); ++i) {
            const RowSummary& row = reuse->rows[i];
            // Keyed by the address of the record's body, so an equal record with another body is
            // summarised afresh. If two old rows share a body, emplace keeps the first.
            if (!row.preset) held.emplace(row.entry.record()->body(), i);
        }
    }
    // Each archive row stands alone, so a large library is summarised on several threads, each row
    // written in its place.
    const auto summariseOne = [&](qsizetype i) {
        const ArchiveRecord& record = records[i];
        RowSummary& row = summary.table.rows[offset + static_cast<std::size_t>(i)];
        if (const auto found = held.find(record.body()); found != held.end()) {
            row = reuse->rows[found->second];
            summary.table.haystacks[offset + static_cast<std::size_t>(i)] = reuse->haystacks[found->second];
            // A reused row can still lack its summary, so it has to keep the whole set marked as
            // pending.
            if (!row.entry.summaryKnown()) pending.store(true, std::memory_order_relaxed);
            return;
        }
        LibraryEntry entry = LibraryEntry::archive(record);
        row.ownId = record.id();
        row.name = record.name();
        row.mapId = entry.mapId();
        // An archive without a time of its own sorts as if changed at the default time, the one
        // the presets have.
        row.updatedMs = record.hasUpdatedAt() ? record.updatedMs() : defaultMs;
        row.cannons = entry.cannonCount();
        if (!entry.summaryKnown()) pending.store(true, std::memory_order_relaxed);
        summary.table.haystacks[offset + static_cast<std::size_t>(i)] = haystackOf(entry);
        row.entry = std::move(entry);
    };
    // With 10000 records the chunks start at 0, 4096 and 8192, and the last one ends at 10000.
    // Fewer than 8192 records would not fill two chunks and are done in the calling thread.
    constexpr qsizetype kChunk = 4096;
    const qsizetype count = records.size();
    if (count < 2 * kChunk) {
        for (qsizetype i = 0; i < count; ++i) summariseOne(i);
    } else {
        std::vector<qsizetype> starts;
        for (qsizetype start = 0; start < count; start += kChunk) starts.push_back(start);
        // The call returns only when every chunk is done, so the lambda may refer to locals of
        // this method.
        QtConcurrent::blockingMap(starts, [&](qsizetype start) {
            for (qsizetype i = start; i < std::min(count, start + kChunk); ++i) summariseOne(i);
        });
    }
    summary.pending = summary.pending || pending.load();
    // Needs all rows written. It goes over the preset rows too, so it fills both cannon lists.
    collectCannons(summary.table);
}

void LibraryBrowserModel::collectCannons(Table& table) {
    std::set<int> archives, presets;
    // The sets drop duplicates and sort: archive rows with 2, 0 and 2 cannons give the list 0, 2.
    for (const RowSummary& row : table.rows) (row.preset ? presets : archives).insert(row.cannons);
    table.archiveCannons = QList<int>(archives.begin(), archives.end());
    table.presetCannons = QList<int>(presets.begin(), presets.end());
}

QString LibraryBrowserModel::haystackOf(const LibraryEntry& entry) {
    // Without note and tags the text is the name and a space, which a trimmed search text finds
    // exactly where it finds it in the name: the name alone serves, shared with the row when
    // lower case already changes nothing in it (most names), so a large library keeps no copy.
    const QStringList tags = entry.tags();
    if (tags.isEmpty() && entry.note().isEmpty()) return entry.name().toLower();
    // An empty note still leaves its separator: the name "Abc" with the tag "Foo" becomes "abc
    // foo", with two spaces. The lower case must match that of the needle in filterKey().
    QString text = entry.name();
    text += QLatin1Char(' ');
    text += entry.note();
    for (const QString& tag : tags) {
        text += QLatin1Char(' ');
        text += tag;
    }
    return std::move(text).toLower();
}

// Sorts positions and not rows, so that both orders can share one table. Rows named b, a, a give
// the positions 1, 2, 0 by name.
std::vector<qsizetype> LibraryBrowserModel::ordered(const std::vector<RowSummary>& rows, LibrarySortKey key) {
    std::vector<qsizetype> positions(rows.size());
    for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = static_cast<qsizetype>(i);
    // Stable, so rows that compare equal keep the owner's order; a filtered subsequence of this
    // order is the filtered rows sorted.
    if (key == LibrarySortKey::Name) {
        std::stable_sort(positions.begin(), positions.end(), [&](qsizetype a, qsizetype b) {
            return rows[static_cast<std::size_t>(a)].name < rows[static_cast<std::size_t>(b)].name;
        });
    } else {
        std::stable_sort(positions.begin(), positions.end(), [&](qsizetype ia, qsizetype ib) {
            const RowSummary& a = rows[static_cast<std::size_t>(ia)];
            const RowSummary& b = rows[static_cast<std::size_t>(ib)];
            // The newest comes first. The ties below have to be broken as in sortsBefore(), which
            // compares whole entries by the same rules.
            if (a.updatedMs != b.updatedMs) return a.updatedMs > b.updatedMs;
            if (a.preset && b.preset) return a.presetOrdinal < b.presetOrdinal;
            // The order of the rows' keys ("archive:…" before "preset:…"), without making them.
            if (a.preset != b.preset) return b.preset;
            // Both rows are archives here, so their keys share a prefix and the bare identifiers
            // compare the same way.
            return a.ownId < b.ownId;
        });
    }
    return positions;
}

// Sorts on first use and keeps the result until take() replaces it. Because this writes mutable
// members without a lock, pool runs are handed the finished positions instead of calling it.
const LibraryBrowserModel::Positions& LibraryBrowserModel::order(LibrarySortKey key) const {
    Positions& cached = key == LibrarySortKey::Name ? byName_ : byRecent_;
    if (!cached) cached = std::make_shared<const std::vector<qsizetype>>(ordered(table_->rows, key));
    return cached;
}

bool LibraryBrowserModel::passes(const Table& table, qsizetype position, const FilterKey& key) {
    const RowSummary& row = table.rows[static_cast<std::size_t>(position)];
    // The cheap tests first, so the text search runs only on rows that passed them.
    if (row.preset != (key.section == LibrarySection::Presets)) return false;
    if (!key.mapFilter.isEmpty() && row.mapId != key.mapFilter) return false;
    // The filter is an optional so that 0 can be chosen: it passes the rows without cannons, while
    // no value passes any count.
    if (key.cannonFilter && row.cannons != *key.cannonFilter) return false;
    if (key.tagFilter) {
        // The preset test must come first, since a tag filter reads the archive record and presets
        // carry no tags.
        if (row.preset || !row.entry.record()->tags().contains(*key.tagFilter)) return false;
    }
    return key.needle.isEmpty() || table.haystacks[static_cast<std::size_t>(position)].contains(key.needle);
}

void LibraryBrowserModel::firstShown() {
    // Archives still being summarised count as archives.
    if (inputs_.archives.isEmpty() && !inputsPending() && !inputs_.presets.isEmpty()) {
        state_.section = LibrarySection::Presets;
        changedState();
    }
}

void LibraryBrowserModel::setInputs(LibraryBrowserInputs inputs) {
    // Raised for small inputs too, so a large summary still running finds itself superseded when
    // it ends.
    const quint64 generation = ++pendingGeneration_;
    Summary summary = summarisePresets(inputs.presets);
    if (inputs.archives.size() < kSummariseElsewhere) {
        // The old table is still held here, as take() replaces it only afterwards; the rows to
        // keep are copied out of it.
        summariseArchives(inputs.archives, summary, summary.table.rows.size(), table_.get());
        take(std::move(inputs), std::move(summary));
        return;
    }
    // Rows, search texts, both sort orders and the tag counts of a large library are made on the
    // pool; the GUI thread only swaps them in.
    // The rows for the filters in force now come along; they are used if those still hold.
    auto made = std::make_shared<std::pair<LibraryBrowserInputs, Summary>>(std::move(inputs), std::move(summary));
    // The captured table pointer keeps the old rows alive even if take() replaces them during the
    // run. Filters and selection are copied as they stand now, and take() checks whether they
    // still hold.
    QFuture<void> summarising = QtConcurrent::run([made, key = filterKey(), reuse = table_,
                                                   selected = state_.selectedKey]() mutable {
        auto& [in, out] = *made;
        summariseArchives(in.archives, out, out.table.rows.size(), reuse.get());
        if (selected) {
            out.selectedFound = holds(out.table, *selected);
            out.selectedKey = std::move(selected);
        }
        out.byRecent = ordered(out.table.rows, LibrarySortKey::RecentlyModified);
        out.byName = ordered(out.table.rows, LibrarySortKey::Name);
        out.tagCounts = countAllTags(in.archives);
        // Has to be picked before the next line moves `key` away; the census below therefore reads
        // the key back from the filtered rows.
        const std::vector<qsizetype>& sorted = key.sortKey == LibrarySortKey::Name ? *out.byName : *out.byRecent;
        out.filtered = filter(out.table, sorted, std::move(key));
        out.census = countGroups(out.table, censusKeyOf(out.filtered->key), &*out.filtered);
    });
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, made, generation] {
        watcher->deleteLater();
        // Only the newest call may deliver. If a second setInputs came during this run, the
        // counter has moved on and these rows are released unused.
        if (generation != pendingGeneration_) {
            releaseElsewhere(std::move(*made), made->first.archives.size());  // superseded
            return;
        }
        take(std::move(made->first), std::move(made->second));
    });
    // Set after the connection is made, so that the end of a short run cannot be missed.
    watcher->setFuture(summarising);
}

// Replaces the inputs, the table and everything derived from it in one go. Filtered rows and sort
// orders hold positions in the table, so keeping an old one beside a new table would point at the
// wrong rows.
void LibraryBrowserModel::take(LibraryBrowserInputs inputs, Summary summary) {
    ++filterGeneration_;  // rows being filtered from the old inputs are of no use
    filtering_.reset();
    // Compared before inputs_ is exchanged below, while the old archives can still be seen.
    const bool firstArchives = inputs_.archives.isEmpty() && !inputs.archives.isEmpty();
    const auto previous = table_ ? static_cast<qsizetype>(table_->rows.size()) : 0;
    // The old rows go on a pool thread: freeing a hundred thousand of them takes a while.
    releaseElsewhere(std::exchange(inputs_, std::move(inputs)), previous);
    releaseElsewhere(std::exchange(table_, std::make_shared<const Table>(std::move(summary.table))), previous);
    releaseElsewhere(std::exchange(filtered_, std::move(summary.filtered)), previous);
    census_ = std::move(summary.census);
    // A small library brings no orders; the null pointer stored then makes order() sort when first
    // asked.
    const auto sorted = [](std::optional<std::vector<qsizetype>>& order) {
        return order ? std::make_shared<const std::vector<qsizetype>>(std::move(*order)) : Positions();
    };
    byRecent_ = sorted(summary.byRecent);
    byName_ = sorted(summary.byName);
    tagCounts_ = std::move(summary.tagCounts);
    summariesPending_ = summary.pending;
    // take() runs only for the newest request, so from here on inputsPending() is false.
    takenGeneration_ = pendingGeneration_;
    // Raised before changedState(), so whoever reacts to `changed` already reads the new revision.
    ++inputsRevision_;
    if (firstArchives) {
        state_.section = LibrarySection::Archives;
        state_.selectedKey.reset();
        state_.narrowDetail = false;
    }
    // Walking a hundred thousand rows for the selected entry took the GUI thread tens of
    // milliseconds: a large library's rows say so themselves when the selection is the same.
    if (state_.selectedKey && summary.selectedKey == state_.selectedKey) {
        if (!summary.selectedFound) {
            state_.selectedKey.reset();
            state_.narrowDetail = false;
        }
    } else {
        // Reached when nothing is selected, when the summary was made without a selection check,
        // or when the selection changed during the pool run. The rows are then searched here.
        dropMissingSelection();
    }
    // If the filters changed during the summary, the rows that came along have another key, and a
    // large library is filtered once more before `changed` goes out.
    changedState();
}

bool LibraryBrowserModel::holds(const Table& table, const QString& key) {
    for (const RowSummary& row : table.rows) {
        if (row.entry.hasId(key)) return true;
    }
    return false;
}

void LibraryBrowserModel::dropMissingSelection() {
    if (!state_.selectedKey || holds(*table_, *state_.selectedKey)) return;
    state_.selectedKey.reset();
    state_.narrowDetail = false;
}

// `change` may alter several fields at once; the filters are compared only after it returns, so
// the whole edit ends in one `changed`.
void LibraryBrowserModel::update(const std::function<void(LibraryBrowserState&)>& change) {
    change(state_);
    changedState();
}

void LibraryBrowserModel::chooseSection(LibrarySection section) {
    state_.section = section;
    // Only archives have tags, so a tag filter carried into the presets would leave no row.
    state_.tagFilter.reset();
    changedState();
}

void LibraryBrowserModel::setQuery(const QString& query) {
    // Stored as typed. The key holds the trimmed text, so a space added at the end filters nothing
    // anew.
    state_.query = query;
    changedState();
}

void LibraryBrowserModel::setSortKey(LibrarySortKey key) {
    state_.sortKey = key;
    changedState();
}

void LibraryBrowserModel::applyFilters(const QString& mapFilter, std::optional<int> cannonFilter) {
    state_.mapFilter = mapFilter;
    state_.cannonFilter = cannonFilter;
    changedState();
}

void LibraryBrowserModel::clearFilters() {
    state_.tagFilter.reset();
    state_.mapFilter.clear();
    state_.cannonFilter.reset();
    changedState();
}

void LibraryBrowserModel::openTag(const std::optional<QString>& tag) {
    state_.section = LibrarySection::Archives;
    state_.tagFilter = tag;
    state_.query.clear();
    state_.mapFilter.clear();
    state_.cannonFilter.reset();
    state_.selectedKey.reset();
    state_.narrowDetail = false;
    changedState();
}

QList<LibraryEntry> LibraryBrowserModel::entries() const {
    QList<LibraryEntry> rows;
    rows.reserve(static_cast<qsizetype>(table_->rows.size()));
    for (const RowSummary& row : table_->rows) rows.push_back(row.entry);
    return rows;
}

bool LibraryBrowserModel::inSection(const LibraryEntry& entry) const {
    return state_.section == LibrarySection::Presets ? entry.isPreset() : entry.isArchive();
}

// Tests a single entry by the tag and search rules of passes(), building its search text at each
// call. A change to either method belongs in both, or an entry and the list would disagree.
bool LibraryBrowserModel::matchesQuery(const LibraryEntry& entry) const {
    if (state_.tagFilter) {
        // Exact: same case, whole tag, no trimming. Presets carry no tags.
        if (!entry.isArchive() || !entry.record()->tags().contains(*state_.tagFilter)) return false;
    }
    const QString needle = trimWhiteSpace(state_.query).toLower();
    if (needle.isEmpty()) return true;
    return haystackOf(entry).contains(needle);
}

// "abc-12" gives 12, "abc-" and "abc-1x" give 0. Without a "-" lastIndexOf returns -1, so the
// whole identifier is taken as the tail: "7" gives 7.
qint64 LibraryBrowserModel::presetOrdinal(const QString& id) {
    const QString tail = id.mid(id.lastIndexOf(QLatin1Char('-')) + 1);
    if (tail.isEmpty()) return 0;
    for (const QChar c : tail) {
        // toLongLong alone would also accept a sign or surrounding spaces, so only plain digits
        // get through.
        if (c < u'0' || c > u'9') return 0;
    }
    bool ok = false;
    const qint64 value = tail.toLongLong(&ok);
    // A number too large for 64 bits fails the conversion and counts as 0.
    return ok ? value : 0;
}

bool LibraryBrowserModel::sortsBefore(const LibraryEntry& a, const LibraryEntry& b, LibrarySortKey key) {
    if (key == LibrarySortKey::Name) return a.name() < b.name();  // UTF-16 code units, no collation
    const QDateTime ta = a.updated();
    const QDateTime tb = b.updated();
    if (ta != tb) return ta > tb;
    if (a.isPreset() && b.isPreset()) {
        return presetOrdinal(a.presetRef()->id()) < presetOrdinal(b.presetRef()->id());
    }
    return a.id() < b.id();
}

// Brings the state into a form that can be compared: two states with equal keys show the same
// rows, whatever else differs between them.
LibraryBrowserModel::FilterKey LibraryBrowserModel::filterKey() const {
    return {.section = state_.section,
            .needle = trimWhiteSpace(state_.query).toLower(),
            .sortKey = state_.sortKey,
            .mapFilter = state_.mapFilter,
            .cannonFilter = state_.cannonFilter,
            .tagFilter = state_.tagFilter};
}

LibraryBrowserModel::FilteredRows LibraryBrowserModel::filter(const Table& table,
                                                              const std::vector<qsizetype>& candidates,
                                                              FilterKey key) {
    auto positions = std::make_shared<std::vector<qsizetype>>();
    // The order of the candidates is kept, so sorted candidates give sorted rows without another
    // sort.
    for (const qsizetype position : candidates) {
        if (passes(table, position, key)) positions->push_back(position);
    }
    QList<LibraryEntry> rows;
    rows.reserve(static_cast<qsizetype>(positions->size()));
    for (const qsizetype position : *positions) rows.push_back(table.rows[static_cast<std::size_t>(position)].entry);
    return {.key = std::move(key), .positions = std::move(positions), .rows = std::move(rows)};
}

LibraryBrowserModel::FilterKey LibraryBrowserModel::censusKeyOf(FilterKey key) {
    key.mapFilter.clear();
    key.cannonFilter.reset();
    // The order of rows does not alter a count, so the sort key is set to one fixed value and a
    // change of sort keeps the census.
    key.sortKey = LibrarySortKey::RecentlyModified;
    return key;
}

LibraryBrowserModel::Census LibraryBrowserModel::countGroups(const Table& table, FilterKey key,
                                                             const FilteredRows* rows) {
    // The map orders the groups by scene, then by cannon count. Rows (m, 0), (m, 2) and (m, 0)
    // give the groups m/0 with 2 rows and m/2 with 1.
    std::map<std::pair<QString, int>, int> counts;
    const auto add = [&](qsizetype position) {
        const RowSummary& row = table.rows[static_cast<std::size_t>(position)];
        ++counts[{row.mapId, row.cannons}];
    };
    // Rows already narrowed by scene or cannon count would give counts that are too low, so they
    // cannot stand in for the table.
    if (rows && rows->key.mapFilter.isEmpty() && !rows->key.cannonFilter && censusKeyOf(rows->key) == key) {
        for (const qsizetype position : *rows->positions) add(position);
    } else {
        for (std::size_t i = 0; i < table.rows.size(); ++i) {
            if (passes(table, static_cast<qsizetype>(i), key)) add(static_cast<qsizetype>(i));
        }
    }
    Census census{.key = std::move(key), .groups = {}};
    for (const auto& [group, count] : counts) census.groups.push_back({group.first, group.second, count});
    return census;
}

QList<LibraryFilterChoice::Group> LibraryBrowserModel::filterGroups() const {
    FilterKey key = censusKeyOf(filterKey());
    if (!census_ || census_->key != key) {
        // Counted here only in a small library, or when rows were made here too.
        const FilteredRows* rows = filtered_ ? &*filtered_ : nullptr;
        census_ = countGroups(*table_, std::move(key), rows);
    }
    return census_->groups;
}

QList<int> LibraryBrowserModel::sectionCannons() const {
    return state_.section == LibrarySection::Presets ? table_->presetCannons : table_->archiveCannons;
}

LibraryBrowserModel::Positions LibraryBrowserModel::candidatesFor(const FilterKey& key) const {
    // From "ab" to "abc" only the rows held are searched again; from "abc" back to "ab" the full
    // order is needed. An empty needle is contained in every text, so a first keystroke also
    // starts from the rows held.
    if (filtered_ && key.needle.contains(filtered_->key.needle)) {
        FilterKey shorter = key;
        shorter.needle = filtered_->key.needle;
        // With the needle evened out, all other fields must agree, the sort key among them, since
        // the held positions are in that order.
        if (shorter == filtered_->key) return filtered_->positions;
    }
    return order(key.sortKey);
}

void LibraryBrowserModel::keepFiltered(FilteredRows rows) const {
    const auto previous = filtered_ ? static_cast<qsizetype>(filtered_->rows.size()) : 0;
    releaseElsewhere(std::exchange(filtered_, std::move(rows)), previous);
}

QList<LibraryEntry> LibraryBrowserModel::filtered() const {
    FilterKey key = filterKey();
    if (filtered_ && filtered_->key == key) return filtered_->rows;
    // Made here and now: rows still being made on the pool for the same state are not needed.
    ++filterGeneration_;
    filtering_.reset();
    // Holds its own reference to the positions, which may be those of the filtered rows about to
    // be replaced.
    const Positions candidates = candidatesFor(key);
    keepFiltered(filter(*table_, *candidates, std::move(key)));
    return filtered_->rows;
}

void LibraryBrowserModel::changedState() {
    FilterKey key = filterKey();
    // This counts presets too, whereas setInputs looks at archives alone: 8190 archives with 10
    // presets are summarised at once, yet filtered on the pool. An unchanged key means that only
    // other state changed, and the rows held still serve.
    if (table_->rows.size() < static_cast<std::size_t>(kSummariseElsewhere) || (filtered_ && filtered_->key == key)) {
        // Needed when a search is typed and taken back during a run: the rows held fit again, and
        // those of the abandoned text must not replace them.
        ++filterGeneration_;  // whatever is being made on the pool is out of date
        filtering_.reset();
        emit changed();
        return;
    }
    // Rows for this very state are on their way; `changed` comes with them.
    if (filtering_ && *filtering_ == key) return;
    const quint64 generation = ++filterGeneration_;
    filtering_ = key;
    // The filter dialog's counts come along when the search, the tag or the section changed.
    const bool count = !census_ || census_->key != censusKeyOf(key);
    // candidatesFor() runs here, in the capture, because it reads and fills the model's caches.
    // The task gets shared pointers, so table and positions outlive a take() that happens
    // meanwhile.
    auto made = QtConcurrent::run([table = table_, candidates = candidatesFor(key), key, count]() mutable {
        Filtering made{.rows = filter(*table, *candidates, std::move(key)), .census = std::nullopt};
        if (count) made.census = countGroups(*table, censusKeyOf(made.rows.key), &made.rows);
        return made;
    });
    auto* watcher = new QFutureWatcher<Filtering>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        // Moves the rows out of the future instead of copying them, which can be done only once.
        Filtering made = watcher->future().takeResult();
        // take() raises this counter as well, so positions found in an old table never end up
        // beside a new one.
        if (generation != filterGeneration_) {  // superseded by a later state
            const auto size = static_cast<qsizetype>(made.rows.rows.size());
            releaseElsewhere(std::move(made), size);
            return;
        }
        // Cleared before the signal, so that rowsPending() is false and filtered() returns the new
        // rows while `changed` is handled.
        filtering_.reset();
        keepFiltered(std::move(made.rows));
        if (made.census) census_ = std::move(made.census);
        emit changed();
    });
    watcher->setFuture(made);
}

namespace {

// Tag counts in the order their tags were first met.
struct TagCounter {
    QList<TagCount> counts;
    // Holds indexes and not pointers, because `counts` may move its elements as it grows.
    QHash<QString, qsizetype> position;  // tag -> index in `counts`

    void add(const QString& tag, int count) {
        const auto found = position.constFind(tag);
        if (found == position.constEnd()) {
            position.insert(tag, counts.size());
            counts.push_back({tag, count});
        } else {
            counts[*found].count += count;
        }
    }
};

// Counts the records from `begin` up to but not including `end`. A tag repeated within one record
// counts once, so the totals are numbers of archives.
QList<TagCount> countTags(const QList<ArchiveRecord>& records, qsizetype begin, qsizetype end) {
    TagCounter counter;
    for (qsizetype r = begin; r < end; ++r) {
        const QStringList& tags = records[r].tags();
        for (qsizetype i = 0; i < tags.size(); ++i) {
            const QString& tag = tags[i];
            // A record has few tags: an earlier equal one is found by looking back.
            if (isBlank(tag) || tags.indexOf(tag) < i) continue;
            counter.add(tag, 1);
        }
    }
    return counter.counts;
}

}  // namespace

QList<TagCount> LibraryBrowserModel::countAllTags(const QList<ArchiveRecord>& records) {
    constexpr qsizetype kChunk = 4096;
    if (records.size() < 2 * kChunk) return countTags(records, 0, records.size());
    // A large library is counted in parts on several threads, joined in order.
    std::vector<qsizetype> starts;
    for (qsizetype start = 0; start < records.size(); start += kChunk) starts.push_back(start);
    // The parts come back in the order of `starts`, whichever thread ends first, so tags keep the
    // order in which one pass would meet them.
    const std::vector<QList<TagCount>> parts =
        QtConcurrent::blockingMapped<std::vector<QList<TagCount>>>(starts, [&](qsizetype start) {
            return countTags(records, start, std::min(records.size(), start + kChunk));
        });
    TagCounter counter;
    // Parts a:3, b:1 and c:2, a:4 join to a:7, b:1, c:2.
    for (const QList<TagCount>& part : parts)
        for (const TagCount& entry : part) counter.add(entry.tag, entry.count);
    // A member of a local object is not moved by a plain return, so the move is spelled out.
    return std::move(counter.counts);
}

QList<TagCount> LibraryBrowserModel::tagCounts() const {
    // A large library brings its counts along from the pool; otherwise they are made at the first
    // call and kept until the next take().
    if (!tagCounts_) tagCounts_ = countAllTags(inputs_.archives);
    return *tagCounts_;
}

QString LibraryBrowserModel::cannonLabel(int count) {
    return count == 0 ? QStringLiteral("无炮") : QString::number(count) + QStringLiteral("炮");
}

// The parts come as tag, scene, cannon count. With the tag "x" and 0 cannons the source text is
// "标签：x · 无炮".
QString LibraryBrowserModel::filterSummary(const AppLanguage& language) const {
    QStringList parts;
    if (state_.tagFilter) parts.push_back(language.text(QStringLiteral("标签：") + *state_.tagFilter));
    if (!state_.mapFilter.isEmpty()) {
        const BoardMap* map = BoardMap::find(state_.mapFilter);
        // A scene identifier that find() does not know still gets a part, so the summary shows
        // that a filter is set.
        parts.push_back(map ? language.text(map->name) : QStringLiteral("Unknown"));
    }
    if (state_.cannonFilter) parts.push_back(language.text(cannonLabel(*state_.cannonFilter)));
    return parts.join(QStringLiteral(" · "));
}

}  // namespace nuv
