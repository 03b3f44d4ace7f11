#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstddef>
#include <exception>
#include <functional>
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
    // False for a record listed without reading its document (a first quick listing): map and
    // count are not known yet.
    bool known = true;
    bool operator==(const ArchiveSummary&) const = default;

    static ArchiveSummary of(const Formation& document) {
        ArchiveSummary summary{document.mapId(), 0};
        for (const Piece& piece : document.objects())
            if (piece.type() == QLatin1String("cob")) ++summary.cannonCount;
        return summary;
    }
};

// An archive's document: decoded already, kept as stored text, or left in the database and read
// back by `fetch` each time it is needed; it is read into a Formation when someone asks. The
// copies of a record share one of these; reading it is safe from any thread. A document that
// does not decode is remembered as such; a fetch that fails (the row changed or went, the file is
// busy) is tried again at the next request.
class ArchiveDocument {
  public:
    using Decoder = Formation (*)(const QByteArray& utf8);
    // Returns the stored text, or throws a NuvError that says why it cannot.
    using Fetch = std::function<QByteArray()>;

    explicit ArchiveDocument(Formation decoded) : decoded_(std::make_shared<const Formation>(std::move(decoded))) {}
    ArchiveDocument(QByteArray stored, Decoder decoder) : stored_(std::move(stored)), decoder_(decoder) {}
    ArchiveDocument(Fetch fetch, Decoder decoder) : fetch_(std::move(fetch)), decoder_(decoder) {}

    // Throws the decoder's error when the stored text is not a valid formation, and the fetch's
    // when the text cannot be read back.
    const Formation& formation() const {
        std::lock_guard lock(lockFor(this));
        if (!decoded_ && !failure_) {
            const QByteArray text = fetch_ ? fetch_() : stored_;
            try {
                decoded_ = std::make_shared<const Formation>(decoder_(text));
                stored_ = QByteArray();  // the decoded formation is the document from now on
            } catch (...) {
                failure_ = std::current_exception();
            }
        }
        if (failure_) std::rethrow_exception(failure_);
        return *decoded_;
    }

    // A decoded copy that this object does not keep; throws the fetch's error (the row changed or
    // went, the file is busy) or the decoder's, and remembers neither. Callers off the GUI thread
    // tell a document that does not decode from one that could not be read.
    Formation read() const {
        QByteArray stored;
        {
            std::lock_guard lock(lockFor(this));
            if (decoded_) return *decoded_;
            if (failure_) std::rethrow_exception(failure_);
            stored = stored_;
        }
        return decoder_(fetch_ ? fetch_() : stored);
    }

    // The decoded formation when this object holds it already: nothing to read or decode.
    std::shared_ptr<const Formation> held() const {
        std::lock_guard lock(lockFor(this));
        return decoded_;
    }

    // A decoded copy that this object does not keep (for passing views such as list thumbnails, so
    // that looking at every row never holds every formation); none when it cannot be read.
    std::optional<Formation> peek() const {
        QByteArray stored;
        {
            std::lock_guard lock(lockFor(this));
            if (decoded_) return *decoded_;
            if (failure_) return std::nullopt;
            stored = stored_;
        }
        try {
            return decoder_(fetch_ ? fetch_() : stored);
        } catch (...) {
            return std::nullopt;
        }
    }

  private:
    // A library holds one of these per archive: they share a few locks rather than carry one each.
    static std::mutex& lockFor(const void* document) {
        static std::mutex locks[37];
        return locks[reinterpret_cast<std::uintptr_t>(document) / alignof(std::max_align_t) % 37];
    }

    mutable std::shared_ptr<const Formation> decoded_;
    mutable QByteArray stored_;
    mutable std::exception_ptr failure_;
    Fetch fetch_;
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
                  QDateTime updatedAt, std::optional<QDateTime> createdAt = {}) {
        ArchiveSummary summary = ArchiveSummary::of(document);
        QDateTime created = createdAt ? std::move(*createdAt) : updatedAt;
        f_ = std::make_shared<const Fields>(std::move(id), std::move(name), std::move(note), std::move(tags),
                                            favorite, std::move(summary),
                                            std::make_shared<const ArchiveDocument>(std::move(document)),
                                            std::move(updatedAt), std::move(created));
    }

    // A record whose document is decoded from its stored text only when it is first asked for.
    ArchiveRecord(QString id, QString name, QString note, QStringList tags, bool favorite,
                  std::shared_ptr<const ArchiveDocument> document, ArchiveSummary summary,
                  QDateTime updatedAt, QDateTime createdAt)
        : f_(std::make_shared<const Fields>(std::move(id), std::move(name), std::move(note), std::move(tags),
                                            favorite, std::move(summary), std::move(document),
                                            std::move(updatedAt), std::move(createdAt))) {}

    // Copies share one body (a library holds several copies of each of its records); a record
    // is never left empty by a move.
    ArchiveRecord(const ArchiveRecord&) = default;
    ArchiveRecord& operator=(const ArchiveRecord&) = default;

    const QString& id() const noexcept { return f_->id; }
    const QString& name() const noexcept { return f_->name; }
    const QString& note() const noexcept { return f_->note; }
    const QStringList& tags() const noexcept { return f_->tags; }
    bool favorite() const noexcept { return f_->favorite; }
    // Throws FormatError or TypeError when the stored document does not read as a formation, and
    // StateError when a listed document can no longer be read back as it was listed.
    const Formation& document() const { return f_->document->formation(); }
    // The document without keeping it decoded; none when it does not read as a formation.
    std::optional<Formation> peekDocument() const { return f_->document->peek(); }
    // The document without keeping it decoded; throws as document() does, but remembers nothing,
    // so a read that failed for a busy file is simply asked again.
    Formation readDocument() const { return f_->document->read(); }
    // The decoded document when the record holds it already (no database read); null otherwise.
    std::shared_ptr<const Formation> heldDocument() const { return f_->document->held(); }
    const ArchiveSummary& summary() const noexcept { return f_->summary; }
    // Local times, also for a record built from times in UTC (a listing makes its times so: a
    // local time costs a time zone lookup that every thread waits its turn for).
    QDateTime updatedAt() const { return local(f_->updatedAt); }
    QDateTime createdAt() const { return local(f_->createdAt); }
    // updatedAt in milliseconds since the epoch (0 for an invalid time), for quick comparisons.
    qint64 updatedMs() const noexcept { return f_->updatedMs; }
    bool hasUpdatedAt() const noexcept { return f_->updatedAt.isValid(); }
    // The shared body of this record and its copies: equal for copies of one record only.
    const void* body() const noexcept { return f_.get(); }

    ArchiveRecord copy(const Changes& c) const {
        if (c.document) {
            return ArchiveRecord(c.id.value_or(f_->id), c.name.value_or(f_->name), c.note.value_or(f_->note),
                                 c.tags.value_or(f_->tags), c.favorite.value_or(f_->favorite), *c.document,
                                 c.updatedAt.value_or(f_->updatedAt), c.createdAt.value_or(f_->createdAt));
        }
        return ArchiveRecord(c.id.value_or(f_->id), c.name.value_or(f_->name), c.note.value_or(f_->note),
                             c.tags.value_or(f_->tags), c.favorite.value_or(f_->favorite), f_->document,
                             f_->summary, c.updatedAt.value_or(f_->updatedAt),
                             c.createdAt.value_or(f_->createdAt));
    }

  private:
    static QDateTime local(const QDateTime& time) {
        return time.timeSpec() == Qt::UTC ? time.toLocalTime() : time;
    }

    struct Fields {
        Fields(QString id, QString name, QString note, QStringList tags, bool favorite, ArchiveSummary summary,
               std::shared_ptr<const ArchiveDocument> document, QDateTime updatedAt, QDateTime createdAt)
            : id(std::move(id)),
              name(std::move(name)),
              note(std::move(note)),
              tags(std::move(tags)),
              favorite(favorite),
              summary(std::move(summary)),
              document(std::move(document)),
              updatedAt(std::move(updatedAt)),
              createdAt(std::move(createdAt)),
              updatedMs(this->updatedAt.isValid() ? this->updatedAt.toMSecsSinceEpoch() : 0) {}
        QString id;
        QString name;
        QString note;
        QStringList tags;
        bool favorite;
        ArchiveSummary summary;
        std::shared_ptr<const ArchiveDocument> document;
        QDateTime updatedAt;
        QDateTime createdAt;
        qint64 updatedMs;
    };
    std::shared_ptr<const Fields> f_;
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
