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
    return preset_ ? preset_->document().toJson() : record_->document().toJson();
}

QString LibraryEntry::mapId() const {
    if (preset_) return preset_->mapId();
    const QString& map = record_->document().mapId();
    return map.isEmpty() ? QStringLiteral("pool") : map;
}

int LibraryEntry::cannonCount() const {
    if (!cannonCount_) {
        if (preset_) {
            cannonCount_ = preset_->cannonCount();
        } else {
            int count = 0;
            for (const Piece& piece : record_->document().objects()) {
                if (piece.type() == QLatin1String("cob")) ++count;
            }
            cannonCount_ = count;
        }
    }
    return *cannonCount_;
}

std::optional<Formation> LibraryEntry::formation() const {
    if (!formation_) {
        // A preset whose code does not decode throws here and is asked again next time.
        formation_ = preset_ ? std::optional<Formation>(preset_->document())
                             : std::optional<Formation>(record_->document());
    }
    return *formation_;
}

QString LibraryEntry::sceneName() const {
    const BoardMap* map = BoardMap::find(mapId());
    return map ? map->name : QStringLiteral("Unknown");
}

}  // namespace nuv
