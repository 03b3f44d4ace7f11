#include "storage/formation_repository.h"

#include <qcoro/qcorofuture.h>
#include <sqlite3.h>
#include <QCryptographicHash>
#include <QDebug>
#include <QPromise>
#include <QRegularExpression>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <chrono>
#include <deque>
#include <limits>
#include <mutex>
#include <set>
#include <unordered_map>

#include "domain/errors.h"
#include "domain/text.h"
#include "storage/document_scan.h"
#include "storage/native_sqlite.h"

namespace nuv {
namespace {

constexpr std::int64_t kSchemaVersion = 4;
// The range of times a stored value may hold: ±100,000,000 days around the epoch, in ms.
constexpr std::int64_t kMaxTimeMs = 8'640'000'000'000'000;

const QString kDefaultName = QStringLiteral("新建阵型");
const QString kCorruptDocument = QStringLiteral("存储的文档已损坏");
// A name ending in a number in full-width brackets, or in a space and a number in round brackets.
const QRegularExpression kNumberedName(
    QRegularExpression::anchoredPattern(QStringLiteral("(.*?)(?:（([0-9]+)）| \\(([0-9]+)\\))")));

std::int64_t systemMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

QString text(const SqlRow& row, const char* column) {
    return sqlTextValue(row.at(column), column);
}

std::int64_t integer(const SqlRow& row, const char* column) {
    return sqlIntValue(row.at(column), column);
}

QString notWritable(const QString& path) {
    return QStringLiteral("无法写入存档数据库，请检查该文件及所在文件夹的写入权限：") + path;
}

// A stored time that a date can represent.
std::int64_t validTime(const SqlRow& row, const char* column) {
    const std::int64_t ms = integer(row, column);
    if (ms < -kMaxTimeMs || ms > kMaxTimeMs) throw FormatError(QStringLiteral("存储的时间超出范围"));
    return ms;
}

QDateTime toDate(std::int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(ms);
}

// The same instant kept in UTC, which a record turns into local time when asked: made for every
// row of a listing on several threads, where local times would wait on one another.
QDateTime toListedDate(std::int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

std::optional<QString> optionalText(const SqlRow& row, const char* column) {
    const SqlValue& value = row.at(column);
    if (sqlIsNull(value)) return std::nullopt;
    return sqlTextValue(value, column);
}

QString jsonTextOf(const Json& value) {
    return fromUtf8(writeJson(value));
}

Json tagsJson(const QStringList& tags) {
    Json array = Json::array();
    for (const QString& tag : tags) array.push_back(toUtf8(tag));
    return array;
}

QStringList parseTags(const QString& stored) {
    const Json parsed = readJson(stored, QStringLiteral("存储的标签已损坏"));
    QStringList tags;
    for (const Json& tag : jsonArray(parsed, "tags")) tags.append(jsonText(tag, "tags"));
    return tags;
}

Json parseDocumentJson(const QString& stored) {
    Json parsed = readJson(stored, kCorruptDocument);
    if (!parsed.is_object() || !parsed.contains("schemaVersion") ||
        !parsed["schemaVersion"].is_number_integer())
        throw FormatError(kCorruptDocument);
    return parsed;
}

Formation parseDocument(const QString& stored) {
    return Formation::fromJson(parseDocumentJson(stored));
}

ArchiveRecord archiveFromRow(const SqlRow& row, const Json* parsedDocument = nullptr) {
    const QString id = text(row, "id");
    const QString name = text(row, "name");
    const QString note = text(row, "note");
    const QStringList tags = parseTags(text(row, "tags"));
    const SqlValue& favorite = row.at(u"favorite");
    const bool isFavorite =
        std::holds_alternative<std::int64_t>(favorite) && std::get<std::int64_t>(favorite) == 1;
    Formation document =
        parsedDocument ? Formation::fromJson(*parsedDocument) : parseDocument(text(row, "document"));
    const std::int64_t createdAt = validTime(row, "created_at");
    const std::int64_t updatedAt = validTime(row, "updated_at");
    return ArchiveRecord(id, name, note, tags, isFavorite, std::move(document), toDate(updatedAt),
                         toDate(createdAt));
}

ArchiveVersion versionFromRow(const SqlRow& row) {
    return ArchiveVersion(text(row, "id"), text(row, "archive_id"), text(row, "name"), text(row, "note"),
                          parseTags(text(row, "tags")), toDate(validTime(row, "created_at")),
                          parseDocument(text(row, "document")));
}

DraftRecord draftFromRow(const SqlRow& row) {
    const QString id = text(row, "id");
    const QString name = text(row, "name");
    text(row, "map_id");
    Formation document = parseDocument(text(row, "document"));
    const std::int64_t revision = integer(row, "revision");
    const std::int64_t createdAt = validTime(row, "created_at");
    validTime(row, "updated_at");
    std::optional<QString> source = optionalText(row, "source_archive_id");
    optionalText(row, "thumbnail");
    optionalText(row, "saved_fingerprint");
    return DraftRecord(id, name, std::move(document), revision, toDate(createdAt), std::move(source));
}

// "12" -> "13", "999" -> "1000": names may carry numbers of any length.
QString incrementDecimal(QString digits) {
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        if (digits[i] != u'9') {
            digits[i] = QChar(digits[i].unicode() + 1);
            return digits;
        }
        digits[i] = u'0';
    }
    return QStringLiteral("1") + digits;
}

QString withoutLeadingZeros(const QString& digits) {
    qsizetype i = 0;
    while (i + 1 < digits.size() && digits[i] == u'0') ++i;
    return digits.mid(i);
}

QString trimmedName(const QString& wished) {
    QString base = trimWhiteSpace(wished);
    return base.isEmpty() ? kDefaultName : base;
}

// What availableName() puts numbers after: the name without a trailing number in brackets. Every
// name it may propose, and the trimmed name itself, begin with it.
QString nameStem(const QString& wished) {
    const QString base = trimmedName(wished);
    const QRegularExpressionMatch match = kNumberedName.match(base);
    return match.hasMatch() ? match.captured(1) : base;
}

// The wished name, trimmed, when free; else its stem with the next free number in full-width
// brackets. A trailing "（n）" or " (n)" is continued rather than a second number added.
QString availableName(const QString& wished, const QSet<QString>& taken) {
    const QString base = trimmedName(wished);
    if (!taken.contains(base)) return base;
    QString stem = base;
    QString n = QStringLiteral("2");
    const QRegularExpressionMatch match = kNumberedName.match(base);
    if (match.hasMatch()) {
        stem = match.captured(1);
        const QString found = match.capturedLength(2) > 0 ? match.captured(2) : match.captured(3);
        n = incrementDecimal(withoutLeadingZeros(found));
    }
    while (true) {
        QString candidate = stem + QStringLiteral("（") + n + QStringLiteral("）");
        if (!taken.contains(candidate)) return candidate;
        n = incrementDecimal(n);
    }
}

// Orders UTF-8 texts as their UTF-16 code units would order: like bytes, except that U+E000 to
// U+FFFF sort after the characters beyond U+FFFF (whose surrogates are D800 to DFFF).
bool utf16Less(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x == y) continue;
        const bool xHigh = x == 0xEE || x == 0xEF, yHigh = y == 0xEE || y == 0xEF;
        if (x >= 0xF0 && yHigh) return true;
        if (xHigh && y >= 0xF0) return false;
        return x < y;
    }
    return a.size() < b.size();
}

Json canonical(const Json& value) {
    if (value.is_object()) {
        std::vector<const std::string*> keys;
        keys.reserve(value.size());
        for (auto it = value.begin(); it != value.end(); ++it) keys.push_back(&it.key());
        std::sort(keys.begin(), keys.end(),
                  [](const std::string* a, const std::string* b) { return utf16Less(*a, *b); });
        Json result = Json::object();
        for (const std::string* key : keys) result.emplace(*key, canonical(value.at(*key)));
        return result;
    }
    if (value.is_array()) {
        Json result = Json::array();
        for (const Json& element : value) result.push_back(canonical(element));
        return result;
    }
    return value;
}

Json valueJson(const SqlValue& value) {
    if (const auto* i = std::get_if<std::int64_t>(&value)) return *i;
    if (const auto* d = std::get_if<double>(&value)) return *d;
    if (const auto* t = std::get_if<QString>(&value)) return toUtf8(*t);
    return nullptr;
}

Json rowJson(const SqlRow& row) {
    Json object = Json::object();
    for (const auto& [column, value] : row.columns()) object[toUtf8(column)] = valueJson(value);
    return object;
}

std::string canonicalText(const Json& value) {
    return writeJson(canonical(value));
}

// What makes two archives duplicates: document (without the placed objects' identifiers), note,
// tags and favourite flag; never name, identifier or times.
std::string duplicateContent(const SqlRow& row, Json document) {
    if (document.is_object() && document.contains("objects") && document["objects"].is_array()) {
        for (Json& element : document["objects"])
            if (element.is_object()) element.erase("id");
    }
    Json content = Json::object();
    content["document"] = std::move(document);
    content["note"] = toUtf8(text(row, "note"));
    content["tags"] = readJson(text(row, "tags"), QStringLiteral("存储的标签已损坏"));
    content["favorite"] = valueJson(row.at(u"favorite"));
    return canonicalText(content);
}

// Appends an encoding of the value in which values with equal canonical JSON text are equal
// bytes: keys in sorted order, numbers by value (an integer however it was parsed), texts with
// their length, every value tagged with its kind, so that different values give different bytes.
void addCanonical(std::string& out, const Json& value, bool withoutIds = false) {
    auto length = [&out](std::size_t n) {
        do {
            out.push_back(static_cast<char>((n & 0x7F) | (n > 0x7F ? 0x80 : 0)));
            n >>= 7;
        } while (n > 0);
    };
    auto fixed = [&out](char tag, const void* data, std::size_t size) {
        out.push_back(tag);
        out.append(static_cast<const char*>(data), size);
    };
    switch (value.type()) {
        case Json::value_t::object: {
            std::vector<std::pair<const std::string*, const Json*>> members;
            members.reserve(value.size());
            for (auto it = value.begin(); it != value.end(); ++it)
                if (!(withoutIds && it.key() == "id")) members.emplace_back(&it.key(), &it.value());
            std::sort(members.begin(), members.end(),
                      [](const auto& a, const auto& b) { return *a.first < *b.first; });
            out.push_back('{');
            length(members.size());
            for (const auto& [key, member] : members) {
                length(key->size());
                out.append(*key);
                addCanonical(out, *member);
            }
            break;
        }
        case Json::value_t::array:
            out.push_back('[');
            length(value.size());
            for (const Json& element : value) addCanonical(out, element);
            break;
        case Json::value_t::string: {
            const auto& text = value.get_ref<const std::string&>();
            out.push_back('s');
            length(text.size());
            out.append(text);
            break;
        }
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            if (value.is_number_unsigned() &&
                value.get<std::uint64_t>() >
                    static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                const std::uint64_t n = value.get<std::uint64_t>();
                fixed('u', &n, sizeof n);
            } else {
                const std::int64_t n = value.get<std::int64_t>();
                fixed('i', &n, sizeof n);
            }
            break;
        case Json::value_t::number_float: {
            const double d = value.get<double>();
            fixed('f', &d, sizeof d);
            break;
        }
        case Json::value_t::boolean:
            out.push_back(value.get<bool>() ? 'T' : 'F');
            break;
        case Json::value_t::binary: {
            const auto& bytes = value.get_binary();
            out.push_back('x');
            length(bytes.size());
            out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            break;
        }
        default:
            out.push_back('n');
            break;
    }
}

// The SHA-256 of duplicateContent() of the row in the encoding of addCanonical(), made without
// copying or writing the document: archives are duplicates exactly when their digests are equal.
QByteArray duplicateDigest(const SqlRow& row, const Json& document) {
    std::string out;
    out.reserve(16 * 1024);
    const Json* objects =
        document.is_object() && document.contains("objects") ? &document["objects"] : nullptr;
    if (objects && objects->is_array()) {
        // As addCanonical() of the document, with the placed objects' identifiers left out.
        std::vector<std::pair<const std::string*, const Json*>> members;
        for (auto it = document.begin(); it != document.end(); ++it)
            members.emplace_back(&it.key(), &it.value());
        std::sort(members.begin(), members.end(),
                  [](const auto& a, const auto& b) { return *a.first < *b.first; });
        out.push_back('D');
        addCanonical(out, Json(static_cast<std::int64_t>(members.size())));
        for (const auto& [key, member] : members) {
            addCanonical(out, Json(*key));
            if (member != objects) {
                addCanonical(out, *member);
                continue;
            }
            addCanonical(out, Json(static_cast<std::int64_t>(objects->size())));
            for (const Json& element : *objects) addCanonical(out, element, element.is_object());
        }
    } else {
        addCanonical(out, document);
    }
    addCanonical(out, Json(toUtf8(text(row, "note"))));
    addCanonical(out, readJson(text(row, "tags"), QStringLiteral("存储的标签已损坏")));
    addCanonical(out, valueJson(row.at(u"favorite")));
    return QCryptographicHash::hash(QByteArrayView(out.data(), static_cast<qsizetype>(out.size())),
                                    QCryptographicHash::Sha256);
}

// Waits for work on the pool that refers to the caller's locals before they go, also when the
// caller leaves by an exception.
struct FinishBeforeLeaving {
    QFuture<void>& work;
    ~FinishBeforeLeaving() {
        try {
            work.waitForFinished();
        } catch (...) {
            // Leaving already; the work's own failure has nobody left to report to.
        }
    }
};

// Reads the rows of `sql` raw, `batchSize` at a time, and runs `work(row, entry)` for each row on
// the pool while SQLite reads the next batches (a few batches at most wait, so the raw text held at
// once stays small); `take(entry)` then gets each entry on the calling thread, in row order.
template <typename Entry, typename Work, typename Take>
void pipelineRawRows(NativeSqlite& db, SqlText sql, std::size_t batchSize, Work work, Take take) {
    struct Batch {
        std::vector<SqlRawRow> rows;
        std::vector<Entry> entries;
        QFuture<void> running;
    };
    std::deque<std::unique_ptr<Batch>> pending;
    struct WaitForPending {
        std::deque<std::unique_ptr<Batch>>& pending;
        ~WaitForPending() {
            for (const auto& batch : pending) batch->running.waitForFinished();
        }
    } waitForPending{pending};
    const auto takeOldest = [&] {
        Batch& batch = *pending.front();
        batch.running.waitForFinished();
        for (Entry& entry : batch.entries) take(entry);
        pending.pop_front();
    };
    constexpr std::size_t kPendingBatches = 4;
    db.queryRawBatches(sql, {}, batchSize, [&](std::vector<SqlRawRow>& rows) {
        auto batch = std::make_unique<Batch>();
        batch->rows = std::move(rows);
        batch->entries.resize(batch->rows.size());
        Batch* held = batch.get();
        batch->running = QtConcurrent::map(batch->entries, [held, &work](Entry& entry) {
            work(held->rows[static_cast<std::size_t>(&entry - held->entries.data())], entry);
        });
        pending.push_back(std::move(batch));
        if (pending.size() >= kPendingBatches) takeOldest();
    });
    while (!pending.empty()) takeOldest();
}

// What a plan keeps of a row or of a list of version rows: the SHA-256 of the value in the
// encoding of addCanonical(), which is equal exactly when the canonical JSON texts are. A plan
// over a large library so holds digests, not copies of every document.
std::string fingerprintOf(const Json& value) {
    std::string out;
    addCanonical(out, value);
    return QCryptographicHash::hash(QByteArrayView(out.data(), static_cast<qsizetype>(out.size())),
                                    QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

std::string rowFingerprint(const SqlRow& row) {
    return fingerprintOf(rowJson(row));
}

std::string rowsFingerprint(const std::vector<SqlRow>& rows) {
    Json array = Json::array();
    for (const SqlRow& row : rows) array.push_back(rowJson(row));
    return fingerprintOf(array);
}

// Reading rows into records is mostly JSON parsing and independent per row: large results are
// spread over the global pool (the worker thread waits; order is kept by the entries).
template <typename Slot, typename Fn>
void forEachSlot(std::vector<Slot>& entries, Fn fn) {
    if (entries.size() < 256) {
        for (Slot& slot : entries) fn(slot);
    } else {
        QtConcurrent::blockingMap(entries, fn);
    }
}

// A row read into a record, or why it could not be.
struct RecordSlot {
    const SqlRow* row = nullptr;
    std::optional<ArchiveRecord> record;
    std::optional<std::string> content;  // duplicate content, when asked for
    QString problem;                     // a readable failure: the row is skipped
    std::exception_ptr error;            // anything else: the job fails

    void read(bool withContent) {
        try {
            if (withContent) {
                Json document = readJson(text(*row, "document"), kCorruptDocument);
                record.emplace(archiveFromRow(*row, &document));
                content = duplicateContent(*row, std::move(document));
            } else {
                record.emplace(archiveFromRow(*row));
            }
        } catch (const NuvError& e) {
            problem = e.message();
        } catch (const nlohmann::json::exception& e) {
            problem = QString::fromUtf8(e.what());
        } catch (...) {
            error = std::current_exception();
        }
        if (!problem.isEmpty() || error) {
            record.reset();
            content.reset();
        }
    }
};

// Listed documents wait in memory compressed (formation JSON shrinks about tenfold), so a large
// library costs little until its rows are looked at.
Formation decodeStoredText(const QByteArray& utf8);

Formation decodeStoredDocument(const QByteArray& compressed) {
    const QByteArray utf8 = qUncompress(compressed);
    if (utf8.isEmpty()) throw FormatError(kCorruptDocument);
    return decodeStoredText(utf8);
}

Formation decodeStoredText(const QByteArray& utf8) {
    const Json parsed =
        readJson(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())), kCorruptDocument);
    if (!parsed.is_object() || !parsed.contains("schemaVersion") ||
        !parsed["schemaVersion"].is_number_integer())
        throw FormatError(kCorruptDocument);
    return Formation::fromJson(parsed);
}

QByteArray compressed(const QByteArray& utf8) {
    QByteArray packed = qCompress(utf8, 1);
    packed.squeeze();  // the compressor reserves room for the worst case
    return packed;
}

// Reads listed documents back from the file when someone asks for them, on a read-only
// connection of its own (asked from any thread, one read at a time), so that a listing holds no
// document at all: a large library costs its names and dates, not its formations.
class StoredDocuments {
  public:
    explicit StoredDocuments(QString path) : path_(std::move(path)) {}

    // The stored text of the archive, when it is still the one that was listed (same length and
    // hash); StateError otherwise.
    QByteArray read(const QString& id, qsizetype size, std::size_t hash) {
        std::lock_guard lock(mutex_);
        connect();
        const std::vector<SqlRawRow> rows = db_->queryRaw("SELECT document FROM archives WHERE id=?", {id});
        if (rows.empty()) throw StateError(deleted());
        const auto* text = std::get_if<QByteArray>(&rows[0].at(0));
        if (!text || text->size() != size || qHash(*text) != hash) throw StateError(changed());
        return *text;
    }

    // The stored text of the archive, when it was not changed since `updatedMs` (a listing that did
    // not read the text knows only its time); StateError otherwise.
    QByteArray readUnchangedSince(const QString& id, std::int64_t updatedMs) {
        std::lock_guard lock(mutex_);
        connect();
        const std::vector<SqlRawRow> rows =
            db_->queryRaw("SELECT document,updated_at FROM archives WHERE id=?", {id});
        if (rows.empty()) throw StateError(deleted());
        const auto* text = std::get_if<QByteArray>(&rows[0].at(0));
        const auto* time = std::get_if<std::int64_t>(&rows[0].at(1));
        if (!text || !time || *time != updatedMs) throw StateError(changed());
        return *text;
    }

  private:
    static QString changed() { return QStringLiteral("存档已在别处更改，请刷新存档库"); }
    static QString deleted() { return QStringLiteral("存档已被删除，请刷新存档库"); }
    void connect() {
        if (db_) return;
        auto db = std::make_unique<NativeSqlite>(path_, NativeSqlite::Access::ReadOnly);
        db->query("PRAGMA busy_timeout=5000");
        db_ = std::move(db);
    }

    const QString path_;
    std::mutex mutex_;
    std::unique_ptr<NativeSqlite> db_;
};

// A listed row read into a record whose document stays stored text: only the fields a list shows
// are read, and the document is scanned, not built. With `stored`, the document is left in the
// file and read back on request; without (a database in memory), it is kept compressed.
struct ListedSlot {
    const SqlRawRow* row = nullptr;
    std::shared_ptr<StoredDocuments> stored;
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
            if (const auto* id = std::get_if<QByteArray>(&r.at(0))) shownId = QString::fromUtf8(*id);
            QString id = textAt(r, 0, "id");
            QString name = textAt(r, 1, "name");
            QString note = textAt(r, 2, "note");
            QStringList tags = parseTags(textAt(r, 3, "tags"));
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
                if (!scan.wellFormed || !scan.hasSchemaVersion) throw FormatError(kCorruptDocument);
                kept = listedDocument(*document, id);
                summary = ArchiveSummary{scan.map.value_or(QString()), scan.cannonCount};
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
        if (!problem.isEmpty() || error) record.reset();
    }
};

}  // namespace

// Everything a job touches. Lives as long as the repository or a job still running; used on the
// worker thread only (one job at a time), so it needs no lock.
class FormationRepository::Core {
  public:
    explicit Core(RepositoryOptions options)
        : nowMicros_(options.nowMicros ? std::move(options.nowMicros)
                                       : std::function<std::int64_t()>(systemMicros)) {}

    std::shared_ptr<const int> owner = std::make_shared<const int>(0);

    std::vector<SqlRow> q(SqlText sql, const std::vector<SqlValue>& values = {}) {
        return db_->query(sql, values);
    }

    std::int64_t nowMicros() const { return nowMicros_(); }
    std::int64_t nowMs() const { return floorDiv(nowMicros_(), 1000); }

    template <typename Body>
    auto transaction(Body&& body) -> decltype(body()) {
        q("BEGIN IMMEDIATE");
        try {
            if constexpr (std::is_void_v<decltype(body())>) {
                body();
                q("COMMIT");
            } else {
                auto result = body();
                q("COMMIT");
                return result;
            }
        } catch (...) {
            try {
                q("ROLLBACK");
            } catch (...) {
                // The first error is the one worth reporting; SQLite may already have rolled back.
            }
            throw;
        }
    }

    // Reads that pass over the whole file (the integrity check) go through a memory map of its
    // first 256 MiB: page by page system reads cost them several times as long. The map is given
    // back when they end, so the file's pages do not stay counted in the program's memory.
    class MappedReads {
      public:
        explicit MappedReads(Core& core) : core_(core) { run("PRAGMA mmap_size=268435456"); }
        ~MappedReads() { run("PRAGMA mmap_size=0"); }
        MappedReads(const MappedReads&) = delete;
        MappedReads& operator=(const MappedReads&) = delete;

      private:
        void run(SqlText pragma) noexcept {
            try {
                core_.q(pragma);
            } catch (...) {
                // Without a map the reads are slower, never different.
            }
        }
        Core& core_;
    };

    void open(const QString& path, bool readOnly);

    ArchiveRecord saveArchive(const Formation& document, const QString& id, QString name,
                              const SaveArchiveOptions& options);
    ArchiveListing listArchives(bool headsOnly);
    std::optional<ArchiveRecord> archiveById(const QString& id);
    std::optional<ArchiveRecord> latestArchive(const std::function<bool(const ArchiveRecord&)>& preferred);
    void deleteArchives(const QStringList& ids);
    std::vector<ArchiveVersion> listVersions(const QString& archiveId);
    ArchiveRecord restoreArchiveVersion(const QString& archiveId, const QString& fingerprint,
                                        const QString& name, const QString& versionId);
    QString uniqueDocumentName(const QString& name, const QSet<QString>& reserved);
    void updateArchiveMetadata(const QString& id, bool favorite);

    struct PlanParts {
        std::vector<ArchiveDuplicateGroup> groups;
        std::map<QString, std::string> rows;
        std::map<QString, std::string> versions;
    };
    PlanParts planDuplicates(const QSet<QString>& protectedIds);
    int removeDuplicates(const std::vector<ArchiveDuplicateGroup>& groups,
                         const std::map<QString, std::string>& rows,
                         const std::map<QString, std::string>& versions, const QSet<QString>& openIds);

    void rememberEditorWorkspace(const Json& workspace);
    std::optional<Json> editorWorkspace();
    void rememberOpenedArchive(const QString& id);
    std::optional<ArchiveRecord> lastOpenedArchive();
    QStringList listFavoritePresets();
    std::vector<DraftRecord> listDrafts();
    void discardSavedDraft(const QString& id);
    std::optional<QString> archiveForLegacyDraft(const QString& id);

  private:
    std::int64_t userVersion() { return integer(q("PRAGMA user_version").at(0), "user_version"); }
    void refuseNewer(std::int64_t version) {
        if (version > kSchemaVersion)
            throw StateError(QStringLiteral("数据库版本 %1 高于此应用支持的版本 4").arg(version));
    }
    void bringLayoutUpToDate();
    void migrateDrafts();
    // The taken names that availableName() could ask about for `wished`: those of archives and
    // drafts that begin with its stem, never the whole list.
    QSet<QString> takenNames(const QString& wished);
    std::int64_t nextArchiveTimestamp(const QString& id, std::int64_t updatedAt);
    std::vector<SqlRow> versionRowsById(const QString& id) {
        return q("SELECT * FROM archive_versions WHERE archive_id=? ORDER BY id", {id});
    }

    std::function<std::int64_t()> nowMicros_;
    std::unique_ptr<NativeSqlite> db_;
    // Where listed records read their documents back; none for a database in memory.
    std::shared_ptr<StoredDocuments> storedDocuments_;
};

void FormationRepository::Core::open(const QString& path, bool readOnly) {
    db_ = std::make_unique<NativeSqlite>(
        path, readOnly ? NativeSqlite::Access::ReadOnly : NativeSqlite::Access::ReadWrite);
    try {
        q("PRAGMA busy_timeout=5000");
        q("PRAGMA foreign_keys=ON");
        refuseNewer(userVersion());
        if (path != QLatin1String(":memory:")) storedDocuments_ = std::make_shared<StoredDocuments>(path);
        // SQLite opens a file it may not write without a word; every autosave would then fail.
        if (db_->readOnly()) throw StateError(notWritable(path));
        // Checked before anything writes, so a damaged file is refused as it was found.
        const QString damaged = QStringLiteral("数据库完整性检查失败");
        std::vector<SqlRow> check;
        try {
            const MappedReads mapped(*this);
            check = q("PRAGMA quick_check");
        } catch (const SqliteError& error) {
            // A page too damaged to report on stops the check itself.
            if (error.code() == SQLITE_CORRUPT || error.code() == SQLITE_NOTADB) throw StateError(damaged);
            throw;
        }
        if (check.size() != 1 || check[0].columns().size() != 1 ||
            check[0].columns()[0].second != SqlValue(QStringLiteral("ok")))
            throw StateError(damaged);
        try {
            transaction([&] { bringLayoutUpToDate(); });
        } catch (const SqliteError& error) {
            // The file itself, or the folder where its journal must be made, refuses writes.
            if (error.code() == SQLITE_READONLY || error.code() == SQLITE_CANTOPEN ||
                error.code() == SQLITE_PERM)
                throw StateError(notWritable(path) + QStringLiteral("（") + error.message() +
                                 QStringLiteral("）"));
            throw;
        }
    } catch (...) {
        try {
            db_->close();
        } catch (...) {
            // The open failure is the one to report; the destructor releases the handle.
        }
        db_.reset();
        storedDocuments_.reset();
        throw;
    }
}

void FormationRepository::Core::bringLayoutUpToDate() {
    // Another instance may have migrated (or upgraded) the file since the first look.
    refuseNewer(userVersion());
    q("CREATE TABLE IF NOT EXISTS drafts(id TEXT PRIMARY KEY,name TEXT NOT NULL,map_id TEXT NOT NULL,"
      "document TEXT NOT NULL,revision INTEGER NOT NULL,created_at INTEGER NOT NULL,updated_at INTEGER "
      "NOT NULL,source_archive_id TEXT,thumbnail TEXT,saved_fingerprint TEXT)");
    q("CREATE TABLE IF NOT EXISTS deleted_drafts(id TEXT PRIMARY KEY,deleted_at INTEGER NOT NULL)");
    q("CREATE TABLE IF NOT EXISTS archives(id TEXT PRIMARY KEY,name TEXT NOT NULL,note TEXT NOT NULL,"
      "tags TEXT NOT NULL,favorite INTEGER NOT NULL,document TEXT NOT NULL,created_at INTEGER NOT NULL,"
      "updated_at INTEGER NOT NULL)");
    q("CREATE TABLE IF NOT EXISTS archive_versions(id TEXT PRIMARY KEY,archive_id TEXT NOT NULL,name TEXT "
      "NOT NULL,note TEXT NOT NULL,tags TEXT NOT NULL,document TEXT NOT NULL,created_at INTEGER NOT NULL,"
      "FOREIGN KEY(archive_id) REFERENCES archives(id) ON DELETE CASCADE)");
    // Every version lookup, the latest version time of each save and the cascade of a deleted
    // archive go by archive; without this index each one scans all versions. Older builds ignore
    // it and keep reading and writing the file as before.
    q("CREATE INDEX IF NOT EXISTS archive_versions_by_archive ON archive_versions(archive_id,created_at)");
    // Only the column check: an unconditional ALTER for version 1 fails with "duplicate column
    // name" whenever the column is already there.
    bool hasFingerprint = false;
    for (const SqlRow& column : q("PRAGMA table_info(drafts)")) {
        const SqlValue* name = column.find(u"name");
        if (name && *name == SqlValue(QStringLiteral("saved_fingerprint"))) hasFingerprint = true;
    }
    if (!hasFingerprint) q("ALTER TABLE drafts ADD COLUMN saved_fingerprint TEXT");
    q("CREATE TABLE IF NOT EXISTS preset_preferences(preset_id TEXT PRIMARY KEY,favorite INTEGER NOT NULL "
      "CHECK(favorite IN (0,1)))");
    q("CREATE TABLE IF NOT EXISTS editor_preferences(key TEXT PRIMARY KEY,value TEXT NOT NULL)");
    q("CREATE TABLE IF NOT EXISTS legacy_draft_archives(draft_id TEXT PRIMARY KEY,archive_id TEXT NOT "
      "NULL)");
    if (!q("SELECT id FROM drafts LIMIT 1").empty()) migrateDrafts();
    // Written on every opening, also to a file at version 4 already: this write shows that the
    // file and its folder (where the journal is made) take changes, so a database that could not
    // keep an edit is refused now instead of failing every autosave later.
    q("PRAGMA user_version=4");
}

void FormationRepository::Core::migrateDrafts() {
    QSet<QString> takenIds;
    QSet<QString> names;
    for (const SqlRow& row : q("SELECT id,name FROM archives")) {
        takenIds.insert(text(row, "id"));
        names.insert(text(row, "name"));
    }
    for (const SqlRow& draft : q("SELECT * FROM drafts ORDER BY created_at,rowid")) {
        const QString draftId = text(draft, "id");
        const QString draftName = text(draft, "name");
        const SqlValue& document = draft.at(u"document");
        const auto mapped = q(
            "SELECT a.id,a.name,a.document FROM archives a JOIN legacy_draft_archives m ON a.id=m.archive_id "
            "WHERE m.draft_id=?",
            {draftId});
        if (!mapped.empty() && mapped[0].at(u"document") == document &&
            mapped[0].at(u"name") == SqlValue(draftName))
            continue;
        QString archiveId = draftId;
        for (QString n = QStringLiteral("2"); takenIds.contains(archiveId); n = incrementDecimal(n))
            archiveId = QStringLiteral("legacy-") + draftId + u'-' + n;
        const QString name = availableName(draftName, names);
        q("INSERT INTO archives VALUES(?,?,?,?,0,?,?,?)",
          {archiveId, name, QStringLiteral("由旧草稿迁入"), QStringLiteral("[]"), document,
           draft.at(u"created_at"), draft.at(u"updated_at")});
        q("INSERT OR REPLACE INTO legacy_draft_archives VALUES(?,?)", {draftId, archiveId});
        takenIds.insert(archiveId);
        names.insert(name);
    }
    q("DELETE FROM drafts");
}

QSet<QString> FormationRepository::Core::takenNames(const QString& wished) {
    // Compared as bytes: SQLite's text functions stop at a NUL, a blob does not.
    const QString stem = nameStem(wished);
    const std::int64_t bytes = stem.toUtf8().size();
    QSet<QString> names;
    for (const SqlRow& row :
         q("SELECT name FROM archives WHERE substr(CAST(name AS BLOB),1,?1)=CAST(?2 AS BLOB) UNION SELECT "
           "name FROM drafts WHERE substr(CAST(name AS BLOB),1,?1)=CAST(?2 AS BLOB)",
           {bytes, stem}))
        names.insert(text(row, "name"));
    return names;
}

// Strictly later than the archive's last update and than every one of its versions, even when
// the clock stands still or went back.
std::int64_t FormationRepository::Core::nextArchiveTimestamp(const QString& id, std::int64_t updatedAt) {
    std::int64_t t = nowMs();
    if (updatedAt >= t) t = updatedAt + 1;
    const auto latest = q("SELECT MAX(created_at) AS latest FROM archive_versions WHERE archive_id=?", {id});
    if (!latest.empty()) {
        const SqlValue& value = latest[0].at(u"latest");
        if (!sqlIsNull(value)) {
            const std::int64_t last = sqlIntValue(value, "latest");
            if (last >= kMaxTimeMs) throw FormatError(QStringLiteral("存储的时间超出范围"));
            if (last >= t) t = last + 1;
        }
    }
    if (t > kMaxTimeMs) throw FormatError(QStringLiteral("存储的时间超出范围"));
    return t;
}

ArchiveRecord FormationRepository::Core::saveArchive(const Formation& document, const QString& id,
                                                     QString name, const SaveArchiveOptions& options) {
    // The tree that the stored text is written from: the returned record is read from it, so a
    // save does not parse again the document it has just written.
    const Json tree = document.toJson();
    const QString doc = jsonTextOf(tree);
    return transaction([&] {
        const QString target = options.updateId.value_or(id);
        const auto rows = q("SELECT * FROM archives WHERE id=?", {target});
        if (options.updateId && rows.empty()) throw StateError(QStringLiteral("来源存档已不存在"));
        if (!options.updateId && !rows.empty()) throw StateError(QStringLiteral("存档 ID 已存在"));
        const bool existing = !rows.empty();
        QString note = options.note;
        QStringList tags = options.tags;
        if (!existing && options.uniqueName) name = availableName(name, takenNames(name));
        if (existing && options.preserveMetadata) {
            note = text(rows[0], "note");
            tags = parseTags(text(rows[0], "tags"));
        }
        const QString tagsText = jsonTextOf(tagsJson(tags));
        std::int64_t t = 0;
        if (existing) {
            const SqlRow& row = rows[0];
            if (row.at(u"document") == SqlValue(doc) && row.at(u"name") == SqlValue(name) &&
                row.at(u"note") == SqlValue(note) && row.at(u"tags") == SqlValue(tagsText))
                return archiveFromRow(row, &tree);
            t = nextArchiveTimestamp(target, validTime(row, "updated_at"));
            const QString versionId =
                target + u'-' + QString::number(t) + u'-' + QString::number(nowMicros());
            q("INSERT INTO archive_versions VALUES(?,?,?,?,?,?,?)",
              {versionId, target, row.at(u"name"), row.at(u"note"), row.at(u"tags"), row.at(u"document"), t});
            q("UPDATE archives SET name=?,note=?,tags=?,document=?,updated_at=? WHERE id=?",
              {name, note, tagsText, doc, t, target});
        } else {
            t = nowMs();
            q("INSERT INTO archives VALUES(?,?,?,?,0,?,?,?)", {target, name, note, tagsText, doc, t, t});
        }
        const auto saved = q("SELECT * FROM archives WHERE id=?", {target});
        if (saved.empty()) throw StateError(QStringLiteral("来源存档已不存在"));
        return archiveFromRow(saved[0], &tree);
    });
}

ArchiveListing FormationRepository::Core::listArchives(bool headsOnly) {
    headsOnly = headsOnly && storedDocuments_;
    // Raw bytes: the documents are the bulk of the rows, scanned for the summary and let go (read
    // back from the file when a caller asks). Sorted here rather than by SQLite, whose sorter would
    // copy every document once more. Read in batches, summarised on the pool while SQLite reads the
    // next ones; a few at most wait, so the raw text of the library is never held at once.
    std::vector<ListedSlot> listed;
    const auto read = [&](const SqlRawRow& row, ListedSlot& slot) {
        slot.row = &row;
        slot.stored = storedDocuments_;
        slot.headOnly = headsOnly;
        slot.read();
        slot.row = nullptr;
    };
    const auto take = [&](ListedSlot& slot) { listed.push_back(std::move(slot)); };
    // The same columns either way, so that a row reads alike; a heads listing leaves out only the
    // document, which is most of every row.
    if (headsOnly) {
        pipelineRawRows<ListedSlot>(
            *db_, "SELECT id,name,note,tags,favorite,NULL,created_at,updated_at FROM archives", 4096, read, take);
    } else {
        pipelineRawRows<ListedSlot>(
            *db_, "SELECT id,name,note,tags,favorite,document,created_at,updated_at FROM archives", 512, read,
            take);
    }
    std::stable_sort(listed.begin(), listed.end(),
                     [](const ListedSlot& a, const ListedSlot& b) { return a.updatedMs > b.updatedMs; });
    ArchiveListing listing;
    listing.archives.reserve(listed.size());
    for (ListedSlot& slot : listed) {
        if (slot.error) std::rethrow_exception(slot.error);
        if (slot.record) {
            listing.archives.push_back(std::move(*slot.record));
        } else {
            ++listing.skipped;
            qWarning().noquote() << "archive row skipped:" << slot.shownId << slot.problem;
        }
    }
    return listing;
}

std::optional<ArchiveRecord> FormationRepository::Core::archiveById(const QString& id) {
    const auto rows = q("SELECT * FROM archives WHERE id=?", {id});
    if (rows.empty()) return std::nullopt;
    return archiveFromRow(rows[0]);
}

std::optional<ArchiveRecord> FormationRepository::Core::latestArchive(
    const std::function<bool(const ArchiveRecord&)>& preferred) {
    // The order is taken over identifiers only: sorting whole rows would copy every document
    // into SQLite's sorter (and spill it to disk in a large library) before the first row came.
    std::vector<QString> ids;
    db_->each("SELECT id FROM archives ORDER BY updated_at DESC", {}, [&](SqlRow& row) {
        ids.push_back(text(row, "id"));
        return true;
    });
    std::optional<ArchiveRecord> first;
    for (const QString& id : ids) {
        const auto rows = q("SELECT * FROM archives WHERE id=?", {id});
        if (rows.empty()) continue;
        std::optional<ArchiveRecord> record;
        try {
            record.emplace(archiveFromRow(rows[0]));
        } catch (const NuvError& e) {
            qWarning().noquote() << "archive row skipped:" << id << e.message();
            continue;
        } catch (const nlohmann::json::exception& e) {
            qWarning().noquote() << "archive row skipped:" << id << e.what();
            continue;
        }
        if (preferred(*record)) return record;
        if (!first) first = std::move(record);
    }
    return first;
}

void FormationRepository::Core::deleteArchives(const QStringList& ids) {
    // One statement per identifier, never an IN-list from a JSON array: SQLite's JSON functions
    // cut a text at an escaped NUL, so "a\0b" would select (and delete) the archive "a".
    transaction([&] {
        for (const QString& id : ids) {
            q("UPDATE drafts SET source_archive_id=NULL,saved_fingerprint=NULL WHERE source_archive_id=?",
              {id});
            // Files of older layouts may lack ON DELETE CASCADE: versions go first, explicitly.
            q("DELETE FROM archive_versions WHERE archive_id=?", {id});
            q("DELETE FROM archives WHERE id=?", {id});
        }
    });
}

std::vector<ArchiveVersion> FormationRepository::Core::listVersions(const QString& archiveId) {
    std::vector<ArchiveVersion> versions;
    for (const SqlRow& row :
         q("SELECT * FROM archive_versions WHERE archive_id=? ORDER BY created_at DESC,rowid DESC",
           {archiveId}))
        versions.push_back(versionFromRow(row));
    return versions;
}

namespace {

// Equal texts, or the stored text read as a formation and written again equals the fingerprint
// (so key order and formatting do not count). A text that is no formation does not match.
bool matchesFingerprint(const QString& stored, const QString& fingerprint) {
    if (stored == fingerprint) return true;
    try {
        return FormationRepository::documentFingerprint(
                   Formation::fromJson(readJson(stored, kCorruptDocument))) == fingerprint;
    } catch (const FormatError&) {
        return false;
    } catch (const TypeError&) {
        return false;
    } catch (const ArgumentError&) {
        return false;
    }
}

}  // namespace

ArchiveRecord FormationRepository::Core::restoreArchiveVersion(const QString& archiveId,
                                                               const QString& fingerprint,
                                                               const QString& expectedName,
                                                               const QString& versionId) {
    return transaction([&] {
        const auto archives = q("SELECT * FROM archives WHERE id=?", {archiveId});
        if (archives.empty()) throw StateError(QStringLiteral("来源存档已不存在"));
        const SqlRow& archive = archives[0];
        if (!matchesFingerprint(text(archive, "document"), fingerprint) ||
            text(archive, "name") != expectedName)
            throw StateError(
                QStringLiteral("存档版本与编辑基准不一致，当前修改已保留，请另存为副本或重新载入"));
        const auto versions =
            q("SELECT * FROM archive_versions WHERE id=? AND archive_id=?", {versionId, archiveId});
        if (versions.empty()) throw StateError(QStringLiteral("历史版本已不存在"));
        const SqlRow& version = versions[0];
        QSet<QString> taken;
        const QString wished = text(version, "name");
        const QString stem = nameStem(wished);
        for (const SqlRow& row :
             q("SELECT name FROM archives WHERE id<>?1 AND substr(CAST(name AS BLOB),1,?2)=CAST(?3 AS BLOB) "
               "UNION SELECT name FROM drafts WHERE id<>?1 AND substr(CAST(name AS BLOB),1,?2)=CAST(?3 AS "
               "BLOB)",
               {archiveId, std::int64_t{stem.toUtf8().size()}, stem}))
            taken.insert(text(row, "name"));
        const QString name = availableName(wished, taken);
        const std::int64_t t = nextArchiveTimestamp(archiveId, validTime(archive, "updated_at"));
        q("INSERT INTO archive_versions VALUES(?,?,?,?,?,?,?)",
          {archiveId + QStringLiteral("-restore-") + QString::number(t), archiveId, archive.at(u"name"),
           archive.at(u"note"), archive.at(u"tags"), archive.at(u"document"), t});
        q("UPDATE archives SET name=?,document=?,updated_at=? WHERE id=?",
          {name, version.at(u"document"), t, archiveId});
        const auto restored = q("SELECT * FROM archives WHERE id=?", {archiveId});
        return archiveFromRow(restored.at(0));
    });
}

QString FormationRepository::Core::uniqueDocumentName(const QString& name, const QSet<QString>& reserved) {
    QSet<QString> taken = reserved;
    taken.unite(takenNames(name));
    return availableName(name, taken);
}

void FormationRepository::Core::updateArchiveMetadata(const QString& id, bool favorite) {
    transaction([&] {
        const auto rows = q("SELECT * FROM archives WHERE id=?", {id});
        if (rows.empty()) return;
        const std::int64_t flag = favorite ? 1 : 0;
        if (rows[0].at(u"favorite") == SqlValue(flag)) return;
        const std::int64_t t = nextArchiveTimestamp(id, validTime(rows[0], "updated_at"));
        q("UPDATE archives SET favorite=?,updated_at=? WHERE id=?", {flag, t, id});
    });
}

FormationRepository::Core::PlanParts FormationRepository::Core::planDuplicates(
    const QSet<QString>& protectedIds) {
    // First pass: every row once, keeping only its identifier and the digest of its duplicate
    // content, so that neither time nor memory grows faster than the library. Rows are read raw in
    // batches; each batch is decoded and digested on the pool while the next ones are read.
    std::vector<std::vector<QString>> buckets;
    std::unordered_map<QByteArray, std::size_t> bucketOf;
    struct Seen {
        QString id;
        QByteArray digest;  // empty: the row cannot be read and is nobody's duplicate
    };
    static const std::vector<QString> kColumns = {QStringLiteral("id"),       QStringLiteral("note"),
                                                  QStringLiteral("tags"),     QStringLiteral("favorite"),
                                                  QStringLiteral("document"), QStringLiteral("updated_at")};
    pipelineRawRows<Seen>(
        *db_, "SELECT id,note,tags,favorite,document,updated_at FROM archives", 512,
        [](const SqlRawRow& raw, Seen& entry) {
            try {
                const SqlRow row = sqlRowOf(raw, kColumns);
                entry.id = text(row, "id");
                validTime(row, "updated_at");
                entry.digest = duplicateDigest(row, parseDocumentJson(text(row, "document")));
            } catch (const NuvError&) {
                entry.digest.clear();
            } catch (const nlohmann::json::exception&) {
                entry.digest.clear();
            }
        },
        [&](Seen& entry) {
            if (entry.digest.isEmpty()) return;
            auto [it, added] = bucketOf.emplace(std::move(entry.digest), buckets.size());
            if (added) buckets.emplace_back();
            buckets[it->second].push_back(std::move(entry.id));
        });

    // Second pass: only the archives that share a digest, read again whole with their versions,
    // in batches whose rows are dropped once turned into records and fingerprints.
    struct Member {
        SqlRow row;
        std::vector<SqlRow> versions;
        std::optional<ArchiveRecord> record;  // none: unreadable, nobody's duplicate
        std::int64_t updatedAt = 0;
        std::string rowFingerprint;
        std::string versionFingerprint;
    };
    PlanParts parts;
    std::deque<Member> members;                    // stable while a batch is settled meanwhile
    std::vector<std::vector<std::size_t>> groups;  // of members
    std::vector<Member*> batch;
    std::vector<Member*> settling;
    QFuture<void> settled;
    const FinishBeforeLeaving settledGuard{settled};
    auto startSettling = [&] {
        settled.waitForFinished();
        settling.clear();
        std::swap(batch, settling);
        settled = QtConcurrent::map(settling, [](Member* member) {
            try {
                member->record.emplace(archiveFromRow(member->row));
                member->updatedAt = validTime(member->row, "updated_at");
                member->rowFingerprint = rowFingerprint(member->row);
                member->versionFingerprint = rowsFingerprint(member->versions);
            } catch (const NuvError&) {
                member->record.reset();  // the listing reports it
            } catch (const nlohmann::json::exception&) {
                member->record.reset();
            }
            member->row = SqlRow();
            member->versions.clear();
        });
    };
    for (const auto& ids : buckets) {
        if (ids.size() < 2) continue;
        auto& group = groups.emplace_back();
        for (const QString& id : ids) {
            auto rows = q("SELECT * FROM archives WHERE id=?", {id});
            if (rows.size() != 1) continue;  // gone meanwhile
            Member& member = members.emplace_back();
            member.row = std::move(rows[0]);
            member.versions = versionRowsById(id);
            group.push_back(members.size() - 1);
            batch.push_back(&member);
            if (batch.size() >= 256) startSettling();
        }
    }
    startSettling();
    settled.waitForFinished();

    for (const auto& group : groups) {
        std::vector<const Member*> readable;
        for (const std::size_t index : group)
            if (members[index].record) readable.push_back(&members[index]);
        if (readable.size() < 2) continue;
        std::stable_sort(readable.begin(), readable.end(), [](const Member* a, const Member* b) {
            if (a->updatedAt != b->updatedAt) return a->updatedAt < b->updatedAt;
            return a->record->id() < b->record->id();
        });
        std::vector<ArchiveRecord> duplicates;
        for (std::size_t i = 1; i < readable.size(); ++i)
            if (!protectedIds.contains(readable[i]->record->id())) duplicates.push_back(*readable[i]->record);
        if (duplicates.empty()) continue;
        for (std::size_t i = 0; i < readable.size(); ++i) {
            const Member& member = *readable[i];
            if (i > 0 && protectedIds.contains(member.record->id())) continue;
            parts.rows[member.record->id()] = member.rowFingerprint;
            parts.versions[member.record->id()] = member.versionFingerprint;
        }
        parts.groups.emplace_back(*readable[0]->record, std::move(duplicates));
    }
    return parts;
}

int FormationRepository::Core::removeDuplicates(const std::vector<ArchiveDuplicateGroup>& groups,
                                                const std::map<QString, std::string>& rows,
                                                const std::map<QString, std::string>& versions,
                                                const QSet<QString>& openIds) {
    return transaction([&] {
        const QString changed = QStringLiteral("存档或历史版本已更新，请重新检查重复存档");
        for (const auto& [id, fingerprint] : rows) {
            const auto found = q("SELECT * FROM archives WHERE id=?", {id});
            if (found.size() != 1 || rowFingerprint(found[0]) != fingerprint) throw StateError(changed);
            const auto recorded = versions.find(id);
            if (recorded == versions.end() || rowsFingerprint(versionRowsById(id)) != recorded->second)
                throw StateError(changed);
        }
        for (const auto& group : groups)
            for (const auto& duplicate : group.duplicates())
                if (openIds.contains(duplicate.id()))
                    throw StateError(QStringLiteral("待去重存档已打开编辑，请重新检查"));
        std::set<QString> removed;
        for (const auto& group : groups) {
            const QString keeper = group.keeper().id();
            for (const auto& duplicate : group.duplicates()) {
                const QString id = duplicate.id();
                if (rows.find(id) == rows.end()) throw StateError(changed);
                // Read again rather than kept from the checks: the rows of a large plan need not
                // all be held at once, and nothing can change them inside this transaction.
                const auto found = q("SELECT * FROM archives WHERE id=?", {id});
                if (found.empty()) throw StateError(changed);
                const SqlRow& d = found[0];
                q("UPDATE archive_versions SET archive_id=? WHERE archive_id=?", {keeper, id});
                q("INSERT INTO archive_versions VALUES(?,?,?,?,?,?,?)",
                  {keeper + QStringLiteral("-dedup-") + id + u'-' + QString::number(nowMicros()), keeper,
                   d.at(u"name"), d.at(u"note"), d.at(u"tags"), d.at(u"document"), d.at(u"updated_at")});
                q("UPDATE editor_preferences SET value=? WHERE key='last_opened_archive' AND value=?",
                  {keeper, id});
                q("UPDATE legacy_draft_archives SET archive_id=? WHERE archive_id=?", {keeper, id});
                q("UPDATE drafts SET source_archive_id=? WHERE source_archive_id=?", {keeper, id});
                q("DELETE FROM archives WHERE id=?", {id});
                removed.insert(id);
            }
        }
        return static_cast<int>(removed.size());
    });
}

void FormationRepository::Core::rememberEditorWorkspace(const Json& workspace) {
    q("INSERT OR REPLACE INTO editor_preferences(key,value) VALUES('open_workspace',?)",
      {jsonTextOf(workspace)});
}

std::optional<Json> FormationRepository::Core::editorWorkspace() {
    const auto rows = q("SELECT value FROM editor_preferences WHERE key='open_workspace'");
    if (rows.empty()) return std::nullopt;
    try {
        Json parsed = readJson(text(rows[0], "value"), QStringLiteral("工作区已损坏"));
        if (parsed.is_object() && parsed.contains("version") && parsed["version"] == 1) return parsed;
    } catch (const NuvError&) {
        // A workspace that cannot be read counts as none.
    }
    return std::nullopt;
}

void FormationRepository::Core::rememberOpenedArchive(const QString& id) {
    q("INSERT OR REPLACE INTO editor_preferences(key,value) SELECT 'last_opened_archive',id FROM archives "
      "WHERE id=?",
      {id});
}

std::optional<ArchiveRecord> FormationRepository::Core::lastOpenedArchive() {
    const auto rows =
        q("SELECT a.* FROM archives a JOIN editor_preferences p ON p.value=a.id WHERE "
          "p.key='last_opened_archive'");
    if (rows.empty()) return std::nullopt;
    return archiveFromRow(rows[0]);
}

QStringList FormationRepository::Core::listFavoritePresets() {
    QStringList ids;
    for (const SqlRow& row :
         q("SELECT preset_id FROM preset_preferences WHERE favorite=1 ORDER BY preset_id"))
        ids.append(text(row, "preset_id"));
    return ids;
}

std::vector<DraftRecord> FormationRepository::Core::listDrafts() {
    std::vector<DraftRecord> drafts;
    for (const SqlRow& row : q("SELECT * FROM drafts ORDER BY updated_at DESC"))
        drafts.push_back(draftFromRow(row));
    return drafts;
}

void FormationRepository::Core::discardSavedDraft(const QString& id) {
    q("DELETE FROM drafts WHERE id=?", {id});
}

std::optional<QString> FormationRepository::Core::archiveForLegacyDraft(const QString& id) {
    const auto rows = q("SELECT archive_id FROM legacy_draft_archives WHERE draft_id=?", {id});
    if (rows.empty()) return std::nullopt;
    return text(rows[0], "archive_id");
}

// ---------------------------------------------------------------------------------------------

int ArchiveDedupPlan::removableCount() const noexcept {
    int count = 0;
    for (const auto& group : groups_) count += static_cast<int>(group.duplicates().size());
    return count;
}

FormationRepository::FormationRepository(RepositoryOptions options)
    : core_(std::make_shared<Core>(std::move(options))), pool_(std::make_unique<QThreadPool>()) {
    // One thread that never expires: the connection's jobs run strictly one after another, in the
    // order queued (equal priorities keep their order in the pool's queue).
    pool_->setMaxThreadCount(1);
    pool_->setExpiryTimeout(-1);
}

FormationRepository::~FormationRepository() {
    pool_->waitForDone();
}

// The promise is fulfilled by a plain pool task, not by QtConcurrent::run: a future made by
// QtConcurrent carries its runnable, and waiting on it (result(), waitForFinished()) takes a job
// that has not started off the pool and runs it on the waiting thread, so that the connection
// would be used from two threads at once, inside another job's transaction and out of order.
template <typename Fn>
auto FormationRepository::submit(Fn fn) -> QFuture<std::invoke_result_t<Fn&, Core&>> {
    using Result = std::invoke_result_t<Fn&, Core&>;
    auto promise = std::make_shared<QPromise<Result>>();
    // Started when queued, as QtConcurrent does: a future that was never started counts as done.
    promise->start();
    QFuture<Result> future = promise->future();
    // std::function needs a copyable callable; the job itself is moved once, into shared state.
    auto job = std::make_shared<Fn>(std::move(fn));
    pool_->start([promise, job, core = core_] {
        try {
            if constexpr (std::is_void_v<Result>) {
                (*job)(*core);
            } else {
                promise->addResult((*job)(*core));
            }
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

QCoro::Task<std::shared_ptr<FormationRepository>> FormationRepository::open(QString path,
                                                                            RepositoryOptions options) {
    const bool readOnly = options.readOnly;
    std::shared_ptr<FormationRepository> repository(new FormationRepository(std::move(options)));
    // Named, not a temporary inside the co_await: g++ 12 destroys such temporaries twice when the
    // awaited operation throws.
    auto job = [path, readOnly](Core& core) { core.open(path, readOnly); };
    QFuture<void> opened = repository->submit(std::move(job));
    co_await opened;
    co_return repository;
}

QString FormationRepository::documentFingerprint(const Formation& document) {
    return jsonTextOf(document.toJson());
}

QFuture<ArchiveRecord> FormationRepository::saveArchive(Formation document, QString id, QString name,
                                                        SaveArchiveOptions options) {
    return submit(
        [document = std::move(document), id = std::move(id), name = std::move(name),
         options = std::move(options)](Core& core) { return core.saveArchive(document, id, name, options); });
}

QFuture<ArchiveListing> FormationRepository::listArchives() {
    return submit([](Core& core) { return core.listArchives(false); });
}

QFuture<ArchiveListing> FormationRepository::listArchiveHeads() {
    return submit([](Core& core) { return core.listArchives(true); });
}

QFuture<std::optional<ArchiveRecord>> FormationRepository::archiveById(QString id) {
    return submit([id = std::move(id)](Core& core) { return core.archiveById(id); });
}

QFuture<std::optional<ArchiveRecord>> FormationRepository::latestArchive(
    std::function<bool(const ArchiveRecord&)> preferred) {
    return submit([preferred = std::move(preferred)](Core& core) { return core.latestArchive(preferred); });
}

QFuture<void> FormationRepository::deleteArchive(QString id) {
    return deleteArchives(QStringList{std::move(id)});
}

QFuture<void> FormationRepository::deleteArchives(QStringList ids) {
    ids.removeDuplicates();
    if (ids.isEmpty()) return QtFuture::makeReadyFuture();
    return submit([ids = std::move(ids)](Core& core) { core.deleteArchives(ids); });
}

QFuture<std::vector<ArchiveVersion>> FormationRepository::listVersions(QString archiveId) {
    return submit([archiveId = std::move(archiveId)](Core& core) { return core.listVersions(archiveId); });
}

QFuture<ArchiveRecord> FormationRepository::restoreArchiveVersion(QString archiveId,
                                                                  QString expectedFingerprint,
                                                                  QString expectedName, QString versionId) {
    return submit([=](Core& core) {
        return core.restoreArchiveVersion(archiveId, expectedFingerprint, expectedName, versionId);
    });
}

QFuture<QString> FormationRepository::uniqueDocumentName(QString name, QSet<QString> reservedNames) {
    return submit([name = std::move(name), reserved = std::move(reservedNames)](Core& core) {
        return core.uniqueDocumentName(name, reserved);
    });
}

QFuture<void> FormationRepository::updateArchiveMetadata(QString id, bool favorite) {
    return submit([id = std::move(id), favorite](Core& core) { core.updateArchiveMetadata(id, favorite); });
}

QFuture<ArchiveDedupPlan> FormationRepository::planDuplicateArchives(QSet<QString> protectedIds) {
    return submit([protectedIds = std::move(protectedIds)](Core& core) {
        auto parts = core.planDuplicates(protectedIds);
        return ArchiveDedupPlan(std::move(parts.groups), core.owner, std::move(parts.rows),
                                std::move(parts.versions));
    });
}

QFuture<ArchiveDedupResult> FormationRepository::removeDuplicateArchives(ArchiveDedupPlan plan,
                                                                         QSet<QString> openIds) {
    return submit([plan = std::move(plan), openIds = std::move(openIds)](Core& core) {
        if (plan.owner_ != core.owner) throw StateError(QStringLiteral("去重计划属于其他存档库，请重新检查"));
        return ArchiveDedupResult{
            core.removeDuplicates(plan.groups_, plan.rowFingerprints_, plan.versionFingerprints_, openIds)};
    });
}

QFuture<void> FormationRepository::rememberEditorWorkspace(Json workspace) {
    return submit(
        [workspace = std::move(workspace)](Core& core) { core.rememberEditorWorkspace(workspace); });
}

QFuture<std::optional<Json>> FormationRepository::editorWorkspace() {
    return submit([](Core& core) { return core.editorWorkspace(); });
}

QFuture<void> FormationRepository::rememberOpenedArchive(QString archiveId) {
    return submit([id = std::move(archiveId)](Core& core) { core.rememberOpenedArchive(id); });
}

QFuture<std::optional<ArchiveRecord>> FormationRepository::lastOpenedArchive() {
    return submit([](Core& core) { return core.lastOpenedArchive(); });
}

QFuture<QStringList> FormationRepository::listFavoritePresets() {
    return submit([](Core& core) { return core.listFavoritePresets(); });
}

QFuture<std::vector<DraftRecord>> FormationRepository::listDrafts() {
    return submit([](Core& core) { return core.listDrafts(); });
}

QFuture<void> FormationRepository::discardSavedDraft(QString draftId) {
    return submit([id = std::move(draftId)](Core& core) { core.discardSavedDraft(id); });
}

QFuture<std::optional<QString>> FormationRepository::archiveForLegacyDraft(QString draftId) {
    return submit([id = std::move(draftId)](Core& core) { return core.archiveForLegacyDraft(id); });
}

}  // namespace nuv
