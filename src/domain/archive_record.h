#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "domain/formation.h"

namespace nuv {

// What a list of archives shows without reading whole documents: the "map" value of the stored
// document (empty when it has none) and how many of its "objects" are maps whose "type" is "cob".
struct ArchiveSummary {
    QString mapId;
    int cannonCount = 0;
    bool operator==(const ArchiveSummary&) const = default;

    static ArchiveSummary of(const Formation& document) {
        ArchiveSummary summary{document.mapId(), 0};
        for (const Piece& piece : document.objects())
            if (piece.type() == QLatin1String("cob")) ++summary.cannonCount;
        return summary;
    }
};

// An archive's document, either decoded already or kept as the stored JSON text and read into a
// Formation the first time someone asks. The copies of a record share one of these; reading it is
// safe from any thread, and a failed read is remembered, not retried.
class ArchiveDocument {
  public:
    using Decoder = Formation (*)(const QByteArray& utf8);

    explicit ArchiveDocument(Formation decoded) : decoded_(std::move(decoded)) {}
    ArchiveDocument(QByteArray stored, Decoder decoder) : stored_(std::move(stored)), decoder_(decoder) {}

    // Throws the decoder's error when the stored text is not a valid formation.
    const Formation& formation() const {
        std::lock_guard lock(mutex_);
        if (!decoded_ && !failure_) {
            try {
                decoded_ = decoder_(stored_);
                stored_ = QByteArray();  // the decoded formation is the document from now on
            } catch (...) {
                failure_ = std::current_exception();
            }
        }
        if (failure_) std::rethrow_exception(failure_);
        return *decoded_;
    }

    // A decoded copy that this object does not keep (for passing views such as list thumbnails, so
    // that looking at every row never holds every formation); none when it does not decode.
    std::optional<Formation> peek() const {
        QByteArray stored;
        {
            std::lock_guard lock(mutex_);
            if (decoded_) return decoded_;
            if (failure_) return std::nullopt;
            stored = stored_;
        }
        try {
            return decoder_(stored);
        } catch (...) {
            return std::nullopt;
        }
    }

  private:
    mutable std::mutex mutex_;
    mutable std::optional<Formation> decoded_;
    mutable QByteArray stored_;
    mutable std::exception_ptr failure_;
    Decoder decoder_ = nullptr;
};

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
          summary_(ArchiveSummary::of(document)),
          document_(std::make_shared<const ArchiveDocument>(std::move(document))),
          updatedAt_(std::move(updatedAt)),
          createdAt_(createdAt ? std::move(*createdAt) : updatedAt_),
          updatedMs_(updatedAt_.isValid() ? updatedAt_.toMSecsSinceEpoch() : 0) {}

    // A record whose document is decoded from its stored text only when it is first asked for.
    ArchiveRecord(QString id, QString name, QString note, QStringList tags, bool favorite,
                  std::shared_ptr<const ArchiveDocument> document, ArchiveSummary summary,
                  QDateTime updatedAt, QDateTime createdAt)
        : id_(std::move(id)),
          name_(std::move(name)),
          note_(std::move(note)),
          tags_(std::move(tags)),
          favorite_(favorite),
          summary_(std::move(summary)),
          document_(std::move(document)),
          updatedAt_(std::move(updatedAt)),
          createdAt_(std::move(createdAt)),
          updatedMs_(updatedAt_.isValid() ? updatedAt_.toMSecsSinceEpoch() : 0) {}

    const QString& id() const noexcept { return id_; }
    const QString& name() const noexcept { return name_; }
    const QString& note() const noexcept { return note_; }
    const QStringList& tags() const noexcept { return tags_; }
    bool favorite() const noexcept { return favorite_; }
    // Throws FormatError or TypeError when the stored document does not read as a formation.
    const Formation& document() const { return document_->formation(); }
    // The document without keeping it decoded; none when it does not read as a formation.
    std::optional<Formation> peekDocument() const { return document_->peek(); }
    const ArchiveSummary& summary() const noexcept { return summary_; }
    const QDateTime& updatedAt() const noexcept { return updatedAt_; }
    const QDateTime& createdAt() const noexcept { return createdAt_; }
    // updatedAt in milliseconds since the epoch (0 for an invalid time), for quick comparisons.
    qint64 updatedMs() const noexcept { return updatedMs_; }

    ArchiveRecord copy(const Changes& c) const {
        ArchiveRecord next(c.id.value_or(id_), c.name.value_or(name_), c.note.value_or(note_),
                           c.tags.value_or(tags_), c.favorite.value_or(favorite_), document_, summary_,
                           c.updatedAt.value_or(updatedAt_), c.createdAt.value_or(createdAt_));
        if (c.document) {
            next.summary_ = ArchiveSummary::of(*c.document);
            next.document_ = std::make_shared<const ArchiveDocument>(*c.document);
        }
        return next;
    }

  private:
    QString id_;
    QString name_;
    QString note_;
    QStringList tags_;
    bool favorite_;
    ArchiveSummary summary_;
    std::shared_ptr<const ArchiveDocument> document_;
    QDateTime updatedAt_;
    QDateTime createdAt_;
    qint64 updatedMs_;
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
