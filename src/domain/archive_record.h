#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

#include "domain/formation.h"

namespace nuv {

// One archive of the archive database as the rest of the system sees it. Times are local date and
// times converted from the stored milliseconds since the epoch.
class ArchiveRecord {
  public:
    // Overrides for copy(); a field left empty keeps its current value.
    struct Changes {
        std::optional<QString> id = std::nullopt;
        std::optional<QString> name = std::nullopt;
        std::optional<QString> note = std::nullopt;
        std::optional<QStringList> tags = std::nullopt;
        std::optional<bool> favorite = std::nullopt;
        std::optional<Formation> document = std::nullopt;
        std::optional<QDateTime> updatedAt = std::nullopt;
        std::optional<QDateTime> createdAt = std::nullopt;
    };

    // A record built without a creation time (an archive collection entry, say) takes updatedAt.
    ArchiveRecord(QString id, QString name, QString note, QStringList tags, bool favorite, Formation document,
                  QDateTime updatedAt, std::optional<QDateTime> createdAt = {})
        : id_(std::move(id)),
          name_(std::move(name)),
          note_(std::move(note)),
          tags_(std::move(tags)),
          favorite_(favorite),
          document_(std::move(document)),
          updatedAt_(std::move(updatedAt)),
          createdAt_(createdAt ? std::move(*createdAt) : updatedAt_) {}

    const QString& id() const noexcept { return id_; }
    const QString& name() const noexcept { return name_; }
    const QString& note() const noexcept { return note_; }
    const QStringList& tags() const noexcept { return tags_; }
    bool favorite() const noexcept { return favorite_; }
    const Formation& document() const noexcept { return document_; }
    const QDateTime& updatedAt() const noexcept { return updatedAt_; }
    const QDateTime& createdAt() const noexcept { return createdAt_; }

    ArchiveRecord copy(const Changes& c) const {
        return ArchiveRecord(c.id.value_or(id_), c.name.value_or(name_), c.note.value_or(note_),
                             c.tags.value_or(tags_), c.favorite.value_or(favorite_),
                             c.document.value_or(document_), c.updatedAt.value_or(updatedAt_),
                             c.createdAt.value_or(createdAt_));
    }

  private:
    QString id_;
    QString name_;
    QString note_;
    QStringList tags_;
    bool favorite_;
    Formation document_;
    QDateTime updatedAt_;
    QDateTime createdAt_;
};

// One kept state of an archive: its name, note, tags and document as they were before a change;
// createdAt is the time of that change.
class ArchiveVersion {
  public:
    ArchiveVersion(QString id, QString archiveId, QString name, QString note, QStringList tags,
                   QDateTime createdAt, Formation document)
        : id_(std::move(id)),
          archiveId_(std::move(archiveId)),
          name_(std::move(name)),
          note_(std::move(note)),
          tags_(std::move(tags)),
          createdAt_(std::move(createdAt)),
          document_(std::move(document)) {}

    const QString& id() const noexcept { return id_; }
    const QString& archiveId() const noexcept { return archiveId_; }
    const QString& name() const noexcept { return name_; }
    const QString& note() const noexcept { return note_; }
    const QStringList& tags() const noexcept { return tags_; }
    const QDateTime& createdAt() const noexcept { return createdAt_; }
    const Formation& document() const noexcept { return document_; }

  private:
    QString id_;
    QString archiveId_;
    QString name_;
    QString note_;
    QStringList tags_;
    QDateTime createdAt_;
    Formation document_;
};

// One autosave draft of the earlier database layout, still readable until it is discarded.
class DraftRecord {
  public:
    DraftRecord(QString id, QString name, Formation document, qint64 revision, QDateTime createdAt,
                std::optional<QString> sourceArchiveId)
        : id_(std::move(id)),
          name_(std::move(name)),
          document_(std::move(document)),
          revision_(revision),
          createdAt_(std::move(createdAt)),
          sourceArchiveId_(std::move(sourceArchiveId)) {}

    const QString& id() const noexcept { return id_; }
    const QString& name() const noexcept { return name_; }
    const Formation& document() const noexcept { return document_; }
    qint64 revision() const noexcept { return revision_; }
    const QDateTime& createdAt() const noexcept { return createdAt_; }
    const std::optional<QString>& sourceArchiveId() const noexcept { return sourceArchiveId_; }

  private:
    QString id_;
    QString name_;
    Formation document_;
    qint64 revision_;
    QDateTime createdAt_;
    std::optional<QString> sourceArchiveId_;
};

}  // namespace nuv
