#include "storage/repository_core.h"

#include <QDebug>
#include <QHash>
#include <algorithm>
#include <functional>
#include <limits>
#include <mutex>

#include "domain/errors.h"
#include "domain/text.h"
#include "storage/document_scan.h"
#include "storage/row_pipeline.h"

namespace nuv {

using namespace repo;

namespace {

// The values that many rows of a library hold alike (a map, a set of tags), kept once for the whole
// listing: each row shares the first copy read instead of keeping its own. Used by the threads
// that read the rows.
class SharedValues {
  public:
    // The tags of a row as stored: a text met before is not decoded and parsed again (for most
    // rows a dozen short-lived blocks that the other threads wait to allocate). Only texts that
    // parsed are kept, so a damaged one fails again in every row that holds it.
    QStringList tags(const QByteArray& stored, const std::function<QStringList()>& parse) {
        {
            std::lock_guard hold(lock_);
            if (const auto found = tagsByText_.constFind(stored); found != tagsByText_.cend()) return *found;
        }
        QStringList read = parse();
        std::lock_guard hold(lock_);
        // Equal lists stored as different texts ("[\"a\"]", "[ \"a\"]") still share one copy.
        const QStringList kept = read.isEmpty() ? read : *tags_.insert(std::move(read));
        tagsByText_.insert(stored, kept);
        return kept;
    }
    QString map(QString read) {
        if (read.isEmpty()) return read;
        std::lock_guard hold(lock_);
        return *maps_.insert(std::move(read));
    }

  private:
    std::mutex lock_;
    QSet<QStringList> tags_;
    QHash<QByteArray, QStringList> tagsByText_;
    QSet<QString> maps_;
};

// A listed row read into a record whose document stays stored text: only the fields a list shows
// are read, and the document is scanned, not built. With `stored`, the document is left in the
// file and read back on request; without (a database in memory), it is kept compressed.
struct ListedSlot {
    const SqlRawRow* row = nullptr;
    std::shared_ptr<StoredDocuments> stored;
    SharedValues* shared = nullptr;
    bool headOnly = false;  // the row's document was not read (needs `stored`)
    std::optional<ArchiveRecord> record;
    QString shownId;
    std::int64_t updatedMs = std::numeric_limits<std::int64_t>::min();  // the listing's order
    QString problem;           // a readable failure: the row is skipped
    std::exception_ptr error;  // anything else: the job fails

    static QString textAt(const SqlRawRow& row, std::size_t column, const char* name) {
        const auto* bytes = std::get_if<QByteArray>(&row.at(column));
        if (!bytes) throw TypeError(QStringLiteral("存储的值类型无效：") + QLatin1String(name));
        std::optional<QString> decoded = decodeUtf8Strict(*bytes);
        if (!decoded) throw FormatError(QStringLiteral("数据库中的文本不是有效的 UTF-8"));
        return *decoded;
    }
    static std::int64_t timeAt(const SqlRawRow& row, std::size_t column, const char* name) {
        const auto* ms = std::get_if<std::int64_t>(&row.at(column));
        if (!ms) throw TypeError(QStringLiteral("存储的值类型无效：") + QLatin1String(name));
        if (*ms < -kMaxTimeMs || *ms > kMaxTimeMs) throw FormatError(QStringLiteral("存储的时间超出范围"));
        return *ms;
    }

    std::shared_ptr<const ArchiveDocument> listedDocument(const QByteArray& text, const QString& id) const {
        if (!stored) return std::make_shared<const ArchiveDocument>(compressed(text), &decodeStoredDocument);
        ArchiveDocument::Fetch fetch = [stored = stored, id, size = text.size(), hash = qHash(text)] {
            return stored->read(id, size, hash);
        };
        return std::make_shared<const ArchiveDocument>(std::move(fetch), &decodeStoredText);
    }

    void read() {
        try {
            const SqlRawRow& r = *row;
            QString id = textAt(r, 0, "id");
            QString name = textAt(r, 1, "name");
            QString note = textAt(r, 2, "note");
            const auto* storedTags = std::get_if<QByteArray>(&r.at(3));
            QStringList tags = storedTags ? shared->tags(*storedTags, [&] { return parseTags(textAt(r, 3, "tags")); })
                                          : parseTags(textAt(r, 3, "tags"));
            const auto* favorite = std::get_if<std::int64_t>(&r.at(4));
            const std::int64_t createdAt = timeAt(r, 6, "created_at");
            const std::int64_t updatedAt = timeAt(r, 7, "updated_at");
            updatedMs = updatedAt;
            std::shared_ptr<const ArchiveDocument> kept;
            ArchiveSummary summary;
            if (headOnly) {
                ArchiveDocument::Fetch fetch = [stored = stored, id, updatedAt] {
                    return stored->readUnchangedSince(id, updatedAt);
                };
                kept = std::make_shared<const ArchiveDocument>(std::move(fetch), &decodeStoredText);
                summary.known = false;
            } else {
                const auto* document = std::get_if<QByteArray>(&r.at(5));
                if (!document) throw TypeError(QStringLiteral("存储的值类型无效：document"));
                const DocumentScan scan = scanDocument(*document);
                if (!scan.wellFormed || !scan.hasSchemaVersion) throw FormatError(corruptDocument());
                kept = listedDocument(*document, id);
                summary = ArchiveSummary{shared->map(scan.map.value_or(QString())), scan.cannonCount};
            }
            record.emplace(std::move(id), std::move(name), std::move(note), std::move(tags),
                           favorite && *favorite == 1, std::move(kept), std::move(summary),
                           toListedDate(updatedAt), toListedDate(createdAt));
        } catch (const NuvError& e) {
            problem = e.message();
        } catch (const nlohmann::json::exception& e) {
            problem = QString::fromUtf8(e.what());
        } catch (...) {
            error = std::current_exception();
        }
        if (!problem.isEmpty() || error) {
            record.reset();
            if (const auto* id = std::get_if<QByteArray>(&row->at(0))) shownId = QString::fromUtf8(*id);
        }
    }
};

}  // namespace

ArchiveListing FormationRepository::Core::listArchives(bool headsOnly) {
    headsOnly = headsOnly && storedDocuments_;
    // Raw bytes: the documents are the bulk of the rows, scanned for the summary and let go (read
    // back from the file when a caller asks). Sorted here rather than by SQLite, whose sorter would
    // copy every document once more. Read in batches, summarised on the pool while SQLite reads the
    // next ones; a few at most wait, so the raw text of the library is never held at once.
    struct Listed {
        std::int64_t updatedMs;
        ArchiveRecord record;
    };
    std::vector<Listed> listed;
    int skipped = 0;
    std::exception_ptr error;
    SharedValues shared;
    const auto read = [&](const SqlRawRow& row, ListedSlot& slot) {
        slot.row = &row;
        slot.stored = storedDocuments_;
        slot.shared = &shared;
        slot.headOnly = headsOnly;
        slot.read();
        slot.row = nullptr;
    };
    // Only the records travel on: a row that could not be read is counted and logged here.
    const auto take = [&](ListedSlot& slot) {
        if (slot.error) {
            if (!error) error = slot.error;
        } else if (slot.record) {
            listed.push_back(Listed{slot.updatedMs, std::move(*slot.record)});
        } else {
            ++skipped;
            qWarning().noquote() << "archive row skipped:" << slot.shownId << slot.problem;
        }
    };
    // The same columns either way, so that a row reads alike; a heads listing leaves out only the
    // document, which is most of every row, and so is read from the index archives_listed alone,
    // already in order.
    if (headsOnly) {
        pipelineRawRows<ListedSlot>(
            *db_, "SELECT id,name,note,tags,favorite,NULL,created_at,updated_at FROM archives ORDER BY updated_at DESC",
            4096, read, take, &rowPool_);
    } else {
        pipelineRawRows<ListedSlot>(
            *db_, "SELECT id,name,note,tags,favorite,document,created_at,updated_at FROM archives", 512, read,
            take, &rowPool_);
    }
    if (error) std::rethrow_exception(error);
    const auto newerFirst = [](const Listed& a, const Listed& b) { return a.updatedMs > b.updatedMs; };
    if (!std::is_sorted(listed.begin(), listed.end(), newerFirst))
        std::stable_sort(listed.begin(), listed.end(), newerFirst);
    ArchiveListing listing;
    listing.skipped = skipped;
    listing.archives.reserve(listed.size());
    for (Listed& entry : listed) listing.archives.push_back(std::move(entry.record));
    return listing;
}

std::vector<std::optional<ArchiveRecord>> FormationRepository::Core::listArchivesById(
    const QStringList& ids) {
    std::vector<std::optional<ArchiveRecord>> found;
    found.reserve(static_cast<std::size_t>(ids.size()));
    SharedValues shared;
    for (const QString& id : ids) {
        // Read and judged exactly as a listed row: what the listing would leave out is none here.
        const std::vector<SqlRawRow> rows = db_->queryRaw(
            "SELECT id,name,note,tags,favorite,document,created_at,updated_at FROM archives WHERE id=?",
            {id});
        ListedSlot slot;
        slot.row = rows.empty() ? nullptr : &rows[0];
        slot.stored = storedDocuments_;
        slot.shared = &shared;
        if (slot.row) {
            slot.read();
            if (slot.error) std::rethrow_exception(slot.error);
            if (!slot.problem.isEmpty()) qWarning().noquote() << "archive row skipped:" << id << slot.problem;
        }
        found.push_back(std::move(slot.record));
    }
    return found;
}

ArchiveListingStamp FormationRepository::Core::listingStamp() {
    const std::vector<SqlRawRow> rows = db_->queryRaw("SELECT count(*),sum(updated_at) FROM archives");
    ArchiveListingStamp stamp;
    if (rows.empty()) return stamp;
    if (const auto* count = std::get_if<std::int64_t>(&rows[0].at(0))) stamp.count = *count;
    if (const auto* sum = std::get_if<std::int64_t>(&rows[0].at(1))) stamp.updatedSum = *sum;
    return stamp;
}

std::optional<ArchiveRecord> FormationRepository::Core::latestArchive(
    const std::function<bool(const ArchiveRecord&)>& preferred) {
    // Newest first by the index archives_listed, stepped only as far as the first archive that
    // suits: starting the editor reads the heads of a few archives, not of the whole library. Each
    // record is read by its identifier; sorting whole rows would copy every document into
    // SQLite's sorter.
    std::optional<ArchiveRecord> first;
    std::optional<ArchiveRecord> chosen;
    db_->each("SELECT id FROM archives ORDER BY updated_at DESC", {}, [&](SqlRow& row) {
        const QString id = text(row, "id");
        const auto rows = q("SELECT * FROM archives WHERE id=?", {id});
        if (rows.empty()) return true;
        std::optional<ArchiveRecord> record;
        try {
            record.emplace(archiveFromRow(rows[0]));
        } catch (const NuvError& e) {
            qWarning().noquote() << "archive row skipped:" << id << e.message();
            return true;
        } catch (const nlohmann::json::exception& e) {
            qWarning().noquote() << "archive row skipped:" << id << e.what();
            return true;
        }
        if (preferred(*record)) {
            chosen = std::move(record);
            return false;
        }
        if (!first) first = std::move(record);
        return true;
    });
    return chosen ? chosen : first;
}

}  // namespace nuv
