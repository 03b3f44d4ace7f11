#include "library/library_browser_model.h"

#include "library/release_elsewhere.h"

#include "domain/original_catalog.h"
#include "domain/text.h"
#include "platform/app_language.h"

#include <QHash>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>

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
    summariseArchives(inputs.archives, summary, summary.rows.size());
    take(std::move(inputs), std::move(summary));
}

LibraryBrowserModel::~LibraryBrowserModel() {
    const auto size = static_cast<qsizetype>(rows_.size());
    releaseElsewhere(std::move(rows_), size);
    releaseElsewhere(std::move(haystacks_), size);
    releaseElsewhere(std::move(inputs_), size);
}

LibraryBrowserModel::Summary LibraryBrowserModel::summarisePresets(const QList<BrowserPresetPtr>& presets) {
    // Presets are few and answer from the preview index: they are summarised where they are asked.
    Summary summary;
    const qint64 defaultMs = LibraryEntry::defaultTime().toMSecsSinceEpoch();
    for (const BrowserPresetPtr& preset : presets) {
        LibraryEntry entry = LibraryEntry::preset(preset);
        RowSummary row{.entry = entry, .id = entry.id(), .name = entry.name(), .mapId = entry.mapId()};
        row.updatedMs = defaultMs;
        row.presetOrdinal = presetOrdinal(preset->id());
        row.cannons = entry.cannonCount();
        row.preset = true;
        summary.haystacks.push_back(haystackOf(entry));
        summary.rows.push_back(std::move(row));
    }
    return summary;
}

void LibraryBrowserModel::summariseArchives(const QList<ArchiveRecord>& records, Summary& summary,
                                            std::size_t offset) {
    const qint64 defaultMs = LibraryEntry::defaultTime().toMSecsSinceEpoch();
    summary.rows.resize(offset + static_cast<std::size_t>(records.size()));
    summary.haystacks.resize(summary.rows.size());
    std::atomic<bool> pending = false;
    // Each archive row stands alone, so a large library is summarised on several threads, each row
    // written in its place.
    const auto summariseOne = [&](qsizetype i) {
        const ArchiveRecord& record = records[i];
        LibraryEntry entry = LibraryEntry::archive(record);
        RowSummary& row = summary.rows[offset + static_cast<std::size_t>(i)];
        row.id = entry.id();
        row.name = record.name();
        row.mapId = entry.mapId();
        row.updatedMs = record.hasUpdatedAt() ? record.updatedMs() : defaultMs;
        row.cannons = entry.cannonCount();
        if (!entry.summaryKnown()) pending.store(true, std::memory_order_relaxed);
        summary.haystacks[offset + static_cast<std::size_t>(i)] = haystackOf(entry);
        row.entry = std::move(entry);
    };
    constexpr qsizetype kChunk = 4096;
    const qsizetype count = records.size();
    if (count < 2 * kChunk) {
        for (qsizetype i = 0; i < count; ++i) summariseOne(i);
    } else {
        std::vector<qsizetype> starts;
        for (qsizetype start = 0; start < count; start += kChunk) starts.push_back(start);
        QtConcurrent::blockingMap(starts, [&](qsizetype start) {
            for (qsizetype i = start; i < std::min(count, start + kChunk); ++i) summariseOne(i);
        });
    }
    summary.pending = summary.pending || pending.load();
}

QString LibraryBrowserModel::haystackOf(const LibraryEntry& entry) {
    QString text = entry.name();
    text += QLatin1Char(' ');
    text += entry.note();
    for (const QString& tag : entry.tags()) {
        text += QLatin1Char(' ');
        text += tag;
    }
    return std::move(text).toLower();
}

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
            if (a.updatedMs != b.updatedMs) return a.updatedMs > b.updatedMs;
            if (a.preset && b.preset) return a.presetOrdinal < b.presetOrdinal;
            return a.id < b.id;
        });
    }
    return positions;
}

const std::vector<qsizetype>& LibraryBrowserModel::order(LibrarySortKey key) const {
    std::optional<std::vector<qsizetype>>& cached = key == LibrarySortKey::Name ? byName_ : byRecent_;
    if (!cached) cached = ordered(rows_, key);
    return *cached;
}

const QString& LibraryBrowserModel::haystack(qsizetype row) const {
    return haystacks_[static_cast<std::size_t>(row)];
}

bool LibraryBrowserModel::passes(qsizetype position, const QString& needle) const {
    const RowSummary& row = rows_[static_cast<std::size_t>(position)];
    // The cheap tests first, so the text search runs only on rows that passed them.
    if (row.preset != (state_.section == LibrarySection::Presets)) return false;
    if (!state_.mapFilter.isEmpty() && row.mapId != state_.mapFilter) return false;
    if (state_.cannonFilter && row.cannons != *state_.cannonFilter) return false;
    if (state_.tagFilter) {
        if (row.preset || !row.entry.record()->tags().contains(*state_.tagFilter)) return false;
    }
    return needle.isEmpty() || haystack(position).contains(needle);
}

void LibraryBrowserModel::firstShown() {
    // Archives still being summarised count as archives.
    if (inputs_.archives.isEmpty() && !inputsPending() && !inputs_.presets.isEmpty()) {
        state_.section = LibrarySection::Presets;
        emit changed();
    }
}

void LibraryBrowserModel::setInputs(LibraryBrowserInputs inputs) {
    const quint64 generation = ++pendingGeneration_;
    Summary summary = summarisePresets(inputs.presets);
    if (inputs.archives.size() < kSummariseElsewhere) {
        summariseArchives(inputs.archives, summary, summary.rows.size());
        take(std::move(inputs), std::move(summary));
        return;
    }
    // Rows, search texts, both sort orders and the tag counts of a large library are made on the
    // pool; the GUI thread only swaps them in.
    auto made = std::make_shared<std::pair<LibraryBrowserInputs, Summary>>(std::move(inputs), std::move(summary));
    QFuture<void> summarising = QtConcurrent::run([made] {
        auto& [in, out] = *made;
        summariseArchives(in.archives, out, out.rows.size());
        out.byRecent = ordered(out.rows, LibrarySortKey::RecentlyModified);
        out.byName = ordered(out.rows, LibrarySortKey::Name);
        out.tagCounts = countAllTags(in.archives);
    });
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, made, generation] {
        watcher->deleteLater();
        if (generation != pendingGeneration_) {
            releaseElsewhere(std::move(*made), made->first.archives.size());  // superseded
            return;
        }
        take(std::move(made->first), std::move(made->second));
    });
    watcher->setFuture(summarising);
}

void LibraryBrowserModel::take(LibraryBrowserInputs inputs, Summary summary) {
    const bool firstArchives = inputs_.archives.isEmpty() && !inputs.archives.isEmpty();
    const auto previous = static_cast<qsizetype>(rows_.size());
    // The old rows go on a pool thread: freeing a hundred thousand of them takes a while.
    releaseElsewhere(std::exchange(inputs_, std::move(inputs)), previous);
    releaseElsewhere(std::exchange(rows_, std::move(summary.rows)), previous);
    releaseElsewhere(std::exchange(haystacks_, std::move(summary.haystacks)), previous);
    byRecent_ = std::move(summary.byRecent);
    byName_ = std::move(summary.byName);
    tagCounts_ = std::move(summary.tagCounts);
    summariesPending_ = summary.pending;
    takenGeneration_ = pendingGeneration_;
    ++inputsRevision_;
    if (firstArchives) {
        state_.section = LibrarySection::Archives;
        state_.selectedKey.reset();
        state_.narrowDetail = false;
    }
    dropMissingSelection();
    emit changed();
}

void LibraryBrowserModel::dropMissingSelection() {
    if (!state_.selectedKey) return;
    const QString& key = *state_.selectedKey;
    for (const RowSummary& row : rows_) {
        if (row.id == key) return;
    }
    state_.selectedKey.reset();
    state_.narrowDetail = false;
}

void LibraryBrowserModel::update(const std::function<void(LibraryBrowserState&)>& change) {
    change(state_);
    emit changed();
}

void LibraryBrowserModel::chooseSection(LibrarySection section) {
    state_.section = section;
    state_.tagFilter.reset();
    emit changed();
}

void LibraryBrowserModel::setQuery(const QString& query) {
    state_.query = query;
    emit changed();
}

void LibraryBrowserModel::setSortKey(LibrarySortKey key) {
    state_.sortKey = key;
    emit changed();
}

void LibraryBrowserModel::applyFilters(const QString& mapFilter, std::optional<int> cannonFilter) {
    state_.mapFilter = mapFilter;
    state_.cannonFilter = cannonFilter;
    emit changed();
}

void LibraryBrowserModel::clearFilters() {
    state_.tagFilter.reset();
    state_.mapFilter.clear();
    state_.cannonFilter.reset();
    emit changed();
}

void LibraryBrowserModel::openTag(const std::optional<QString>& tag) {
    state_.section = LibrarySection::Archives;
    state_.tagFilter = tag;
    state_.query.clear();
    state_.mapFilter.clear();
    state_.cannonFilter.reset();
    state_.selectedKey.reset();
    state_.narrowDetail = false;
    emit changed();
}

QList<LibraryEntry> LibraryBrowserModel::entries() const {
    QList<LibraryEntry> rows;
    rows.reserve(static_cast<qsizetype>(rows_.size()));
    for (const RowSummary& row : rows_) rows.push_back(row.entry);
    return rows;
}

bool LibraryBrowserModel::inSection(const LibraryEntry& entry) const {
    return state_.section == LibrarySection::Presets ? entry.isPreset() : entry.isArchive();
}

bool LibraryBrowserModel::matchesQuery(const LibraryEntry& entry) const {
    if (state_.tagFilter) {
        // Exact: same case, whole tag, no trimming. Presets carry no tags.
        if (!entry.isArchive() || !entry.record()->tags().contains(*state_.tagFilter)) return false;
    }
    const QString needle = trimWhiteSpace(state_.query).toLower();
    if (needle.isEmpty()) return true;
    return haystackOf(entry).contains(needle);
}

qint64 LibraryBrowserModel::presetOrdinal(const QString& id) {
    const QString tail = id.mid(id.lastIndexOf(QLatin1Char('-')) + 1);
    if (tail.isEmpty()) return 0;
    for (const QChar c : tail) {
        if (c < u'0' || c > u'9') return 0;
    }
    bool ok = false;
    const qint64 value = tail.toLongLong(&ok);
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

QList<LibraryEntry> LibraryBrowserModel::filtered() const {
    const QString needle = trimWhiteSpace(state_.query).toLower();
    QList<LibraryEntry> rows;
    for (const qsizetype position : order(state_.sortKey)) {
        if (passes(position, needle)) rows.push_back(rows_[static_cast<std::size_t>(position)].entry);
    }
    return rows;
}

namespace {

// Tag counts in the order their tags were first met.
struct TagCounter {
    QList<TagCount> counts;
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
    const std::vector<QList<TagCount>> parts =
        QtConcurrent::blockingMapped<std::vector<QList<TagCount>>>(starts, [&](qsizetype start) {
            return countTags(records, start, std::min(records.size(), start + kChunk));
        });
    TagCounter counter;
    for (const QList<TagCount>& part : parts)
        for (const TagCount& entry : part) counter.add(entry.tag, entry.count);
    return std::move(counter.counts);
}

QList<TagCount> LibraryBrowserModel::tagCounts() const {
    if (!tagCounts_) tagCounts_ = countAllTags(inputs_.archives);
    return *tagCounts_;
}

QString LibraryBrowserModel::cannonLabel(int count) {
    return count == 0 ? QStringLiteral("无炮") : QString::number(count) + QStringLiteral("炮");
}

QString LibraryBrowserModel::filterSummary(const AppLanguage& language) const {
    QStringList parts;
    if (state_.tagFilter) parts.push_back(language.text(QStringLiteral("标签：") + *state_.tagFilter));
    if (!state_.mapFilter.isEmpty()) {
        const BoardMap* map = BoardMap::find(state_.mapFilter);
        parts.push_back(map ? language.text(map->name) : QStringLiteral("Unknown"));
    }
    if (state_.cannonFilter) parts.push_back(language.text(cannonLabel(*state_.cannonFilter)));
    return parts.join(QStringLiteral(" · "));
}

}  // namespace nuv
