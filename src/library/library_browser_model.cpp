#include "library/library_browser_model.h"

#include "domain/original_catalog.h"
#include "domain/text.h"
#include "platform/app_language.h"

#include <QHash>
#include <algorithm>

namespace nuv {

QString librarySectionText(LibrarySection section) {
    return section == LibrarySection::Presets ? QStringLiteral("预制名阵") : QStringLiteral("我的存档");
}

QString librarySortKeyText(LibrarySortKey key) {
    return key == LibrarySortKey::Name ? QStringLiteral("名称") : QStringLiteral("最近修改");
}

LibraryBrowserModel::LibraryBrowserModel(LibraryBrowserInputs inputs, QObject* parent)
    : QObject(parent), inputs_(std::move(inputs)) {}

void LibraryBrowserModel::firstShown() {
    if (inputs_.archives.isEmpty() && !inputs_.presets.isEmpty()) {
        state_.section = LibrarySection::Presets;
        emit changed();
    }
}

void LibraryBrowserModel::setInputs(LibraryBrowserInputs inputs) {
    const bool firstArchives = inputs_.archives.isEmpty() && !inputs.archives.isEmpty();
    inputs_ = std::move(inputs);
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
    for (const BrowserPresetPtr& preset : inputs_.presets) {
        if (QStringLiteral("preset:") + preset->id() == key) return;
    }
    for (const ArchiveRecord& record : inputs_.archives) {
        if (QStringLiteral("archive:") + record.id() == key) return;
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
    rows.reserve(inputs_.presets.size() + inputs_.archives.size());
    for (const BrowserPresetPtr& preset : inputs_.presets) rows.push_back(LibraryEntry::preset(preset));
    for (const ArchiveRecord& record : inputs_.archives) rows.push_back(LibraryEntry::archive(record));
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
    QStringList parts{entry.name(), entry.note()};
    parts.append(entry.tags());
    return parts.join(QLatin1Char(' ')).toLower().contains(needle);
}

bool LibraryBrowserModel::passes(const LibraryEntry& entry) const {
    // The cheap tests first, so the text search runs only on rows that passed them.
    if (!inSection(entry)) return false;
    if (!state_.mapFilter.isEmpty() && entry.mapId() != state_.mapFilter) return false;
    if (state_.cannonFilter && entry.cannonCount() != *state_.cannonFilter) return false;
    return matchesQuery(entry);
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
    QList<LibraryEntry> rows;
    for (LibraryEntry& entry : entries()) {
        if (passes(entry)) rows.push_back(std::move(entry));
    }
    // Stable, so rows that compare equal keep the owner's order.
    const LibrarySortKey key = state_.sortKey;
    std::stable_sort(rows.begin(), rows.end(),
                     [key](const LibraryEntry& a, const LibraryEntry& b) { return sortsBefore(a, b, key); });
    return rows;
}

QList<TagCount> LibraryBrowserModel::tagCounts() const {
    QList<TagCount> counts;
    QHash<QString, qsizetype> position;  // tag -> index in `counts`
    for (const ArchiveRecord& record : inputs_.archives) {
        QSet<QString> seen;
        for (const QString& tag : record.tags()) {
            if (isBlank(tag) || seen.contains(tag)) continue;
            seen.insert(tag);
            const auto found = position.constFind(tag);
            if (found == position.constEnd()) {
                position.insert(tag, counts.size());
                counts.push_back({tag, 1});
            } else {
                ++counts[*found].count;
            }
        }
    }
    return counts;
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
