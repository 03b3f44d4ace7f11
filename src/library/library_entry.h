#pragma once

#include "domain/archive_record.h"
#include "domain/formation.h"
#include "domain/json.h"

#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>

namespace nuv {

// What the archive browser reads of one built-in preset. The preset list owns the presets and
// answers these from its preview index where it can, so that listing and filtering do not decode
// every formation. Presets are compared by identity.
class BrowserPreset {
  public:
    virtual ~BrowserPreset();
    // "original-" and the catalogue position, or a layout group, "-" and the position in the group.
    virtual QString id() const = 0;
    virtual QString name() const = 0;
    // The scene the preset is drawn on (a BoardMap identifier, possibly one the catalogue lacks).
    virtual QString mapId() const = 0;
    virtual int cannonCount() const = 0;
    // The decoded formation; fails with the decoder's error when the preset's code is bad.
    virtual Formation document() const = 0;
    // The precomputed thumbnail key, if the preview index has one; thumbnails are drawn elsewhere.
    virtual std::optional<QString> thumbnailKey() const { return std::nullopt; }
};

using BrowserPresetPtr = std::shared_ptr<const BrowserPreset>;

// One row of the archive browser: an archive or a preset. The cannon count and the formation are
// worked out on first use and kept by the row (its copies share them). GUI thread only.
class LibraryEntry {
  public:
    // A place for a row yet to be assigned (large row lists are filled in place); nothing may be
    // asked of it before.
    LibraryEntry() = default;
    static LibraryEntry archive(ArchiveRecord record);
    static LibraryEntry preset(BrowserPresetPtr preset);

    bool isArchive() const noexcept { return data_->record.has_value(); }
    bool isPreset() const noexcept { return data_->preset != nullptr; }
    const std::optional<ArchiveRecord>& record() const noexcept { return data_->record; }
    const BrowserPresetPtr& presetRef() const noexcept { return data_->preset; }

    // "archive:" + the record's id, or "preset:" + the preset's id.
    QString id() const;
    // id() == key, without making id() (lists of a hundred thousand rows ask this of every row).
    bool hasId(const QString& key) const;
    // The same row object (copies of one row share it).
    bool sameRow(const LibraryEntry& other) const noexcept { return data_ == other.data_; }
    QString name() const;
    // The record's note; empty for presets.
    QString note() const;
    // The record's tags as stored; empty for presets.
    QStringList tags() const;
    // The record's modification time; presets (and records without a valid time) give
    // 1 January 2000, 00:00 local time.
    QDateTime updated() const;
    Json document() const;
    QString mapId() const;
    int cannonCount() const;
    // False while an archive's map and cannon count are not read yet (a first quick listing).
    bool summaryKnown() const { return !data_->record || data_->record->summary().known; }
    // A preset's formation fails with its decoder's error; an archive's is the stored document.
    std::optional<Formation> formation() const;
    // The Chinese name of the entry's map, or "Unknown" for a map the catalogue does not know.
    QString sceneName() const;
    static QString sceneNameOf(const QString& mapId);

    static QDateTime defaultTime();

  private:
    // Shared by the copies of one row, so that lists of many rows copy cheaply; what is worked
    // out on first use is kept for all of them.
    struct Data {
        std::optional<ArchiveRecord> record;
        BrowserPresetPtr preset;
        mutable std::optional<int> cannonCount;
        // Read once; none inside when the document does not decode (held apart: few rows are read).
        mutable std::shared_ptr<const std::optional<Formation>> formation;
    };
    explicit LibraryEntry(std::shared_ptr<Data> data) : data_(std::move(data)) {}

    std::shared_ptr<Data> data_;
};

}  // namespace nuv
