#include "library/library_entry.h"

#include "domain/original_catalog.h"

namespace nuv {

BrowserPreset::~BrowserPreset() = default;

LibraryEntry LibraryEntry::archive(ArchiveRecord record) {
    LibraryEntry entry;
    entry.record_ = std::move(record);
    return entry;
}

LibraryEntry LibraryEntry::preset(BrowserPresetPtr preset) {
    LibraryEntry entry;
    entry.preset_ = std::move(preset);
    return entry;
}

QString LibraryEntry::id() const {
    if (preset_) return QStringLiteral("preset:") + preset_->id();
    return QStringLiteral("archive:") + record_->id();
}

QString LibraryEntry::name() const {
    return preset_ ? preset_->name() : record_->name();
}

QString LibraryEntry::note() const {
    return record_ ? record_->note() : QString();
}

QStringList LibraryEntry::tags() const {
    return record_ ? record_->tags() : QStringList();
}

QDateTime LibraryEntry::defaultTime() {
    return QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::LocalTime);
}

QDateTime LibraryEntry::updated() const {
    if (record_ && record_->updatedAt().isValid()) return record_->updatedAt();
    return defaultTime();
}

Json LibraryEntry::document() const {
    if (preset_) return preset_->document().toJson();
    const std::optional<Formation> formation = record_->peekDocument();
    return formation ? formation->toJson() : Json();
}

QString LibraryEntry::mapId() const {
    if (preset_) return preset_->mapId();
    // From the listing's summary: the document is not decoded for it.
    const QString& map = record_->summary().mapId;
    return map.isEmpty() ? QStringLiteral("pool") : map;
}

int LibraryEntry::cannonCount() const {
    if (!cannonCount_) {
        if (preset_) {
            cannonCount_ = preset_->cannonCount();
        } else {
            cannonCount_ = record_->summary().cannonCount;
        }
    }
    return *cannonCount_;
}

std::optional<Formation> LibraryEntry::formation() const {
    if (!formation_) {
        // A preset whose code does not decode throws here and is asked again next time.
        // An archive's document is decoded for this row alone; the record does not keep it.
        formation_ = preset_ ? std::optional<Formation>(preset_->document()) : record_->peekDocument();
    }
    return *formation_;
}

QString LibraryEntry::sceneName() const {
    const BoardMap* map = BoardMap::find(mapId());
    return map ? map->name : QStringLiteral("Unknown");
}

}  // namespace nuv
