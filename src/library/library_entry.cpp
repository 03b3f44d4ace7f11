/*
 * Gives the browser one kind of row for both presets and stored archives. Each factory fills one
 * side of a Data object, the preset or the record, and the accessors branch on which is set.
 * cannonCount() and formation() work out their answer on the first successful call and keep it in
 * Data, although they are const.
 */
#include "library/library_entry.h"

#include "domain/original_catalog.h"

namespace nuv {

BrowserPreset::~BrowserPreset() = default;

LibraryEntry LibraryEntry::archive(ArchiveRecord record) {
    auto data = std::make_shared<Data>();
    data->record = std::move(record);
    return LibraryEntry(std::move(data));
}

LibraryEntry LibraryEntry::preset(BrowserPresetPtr preset) {
    auto data = std::make_shared<Data>();
    data->preset = std::move(preset);
    return LibraryEntry(std::move(data));
}

// The prefix keeps the two kinds apart: a preset and an archive that both have id 7 become
// "preset:7" and "archive:7".
QString LibraryEntry::id() const {
    if (data_->preset) return QStringLiteral("preset:") + data_->preset->id();
    return QStringLiteral("archive:") + data_->record->id();
}

// Gives the same answer as comparing key with id(), without building that string, so the prefixes
// here must match those in id().
bool LibraryEntry::hasId(const QString& key) const {
    const QLatin1String prefix = data_->preset ? QLatin1String("preset:") : QLatin1String("archive:");
    if (!key.startsWith(prefix)) return false;
    const QStringView rest = QStringView(key).mid(prefix.size());
    return data_->preset ? rest == data_->preset->id() : rest == data_->record->id();
}

QString LibraryEntry::name() const {
    return data_->preset ? data_->preset->name() : data_->record->name();
}

QString LibraryEntry::note() const {
    return data_->record ? data_->record->note() : QString();
}

QStringList LibraryEntry::tags() const {
    return data_->record ? data_->record->tags() : QStringList();
}

QDateTime LibraryEntry::defaultTime() {
    return QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::LocalTime);
}

// Presets, and archives without a stored time, get the fixed default, so the result is a usable
// date either way.
QDateTime LibraryEntry::updated() const {
    if (data_->record && data_->record->hasUpdatedAt()) return data_->record->updatedAt();
    return defaultTime();
}

Json LibraryEntry::document() const {
    if (data_->preset) return data_->preset->document().toJson();
    const std::optional<Formation> formation = data_->record->peekDocument();
    return formation ? formation->toJson() : Json();
}

QString LibraryEntry::mapId() const {
    if (data_->preset) return data_->preset->mapId();
    // From the listing's summary: the document is not decoded for it.
    const QString& map = data_->record->summary().mapId;
    // A summary that names no map counts as "pool".
    return map.isEmpty() ? QStringLiteral("pool") : map;
}

int LibraryEntry::cannonCount() const {
    if (!data_->cannonCount) {
        if (data_->preset) {
            data_->cannonCount = data_->preset->cannonCount();
        } else {
            data_->cannonCount = data_->record->summary().cannonCount;
        }
    }
    return *data_->cannonCount;
}

std::optional<Formation> LibraryEntry::formation() const {
    // A null pointer means not asked yet; a pointer to an empty optional means asked and nothing
    // found, so an empty answer is kept as well.
    if (!data_->formation) {
        // A preset whose code does not decode throws here and is asked again next time.
        // An archive's document is decoded for this row alone; the record does not keep it.
        data_->formation = std::make_shared<const std::optional<Formation>>(
            data_->preset ? std::optional<Formation>(data_->preset->document()) : data_->record->peekDocument());
    }
    return *data_->formation;
}

QString LibraryEntry::sceneName() const {
    return sceneNameOf(mapId());
}

QString LibraryEntry::sceneNameOf(const QString& mapId) {
    // An id that find() does not know yields "Unknown" instead of a null dereference.
    const BoardMap* map = BoardMap::find(mapId);
    return map ? map->name : QStringLiteral("Unknown");
}

}  // namespace nuv
