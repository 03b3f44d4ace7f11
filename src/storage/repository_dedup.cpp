#include "storage/repository_core.h"

#include <QCryptographicHash>
#include <algorithm>
#include <deque>
#include <limits>
#include <set>
#include <unordered_map>
#include <utility>

#include "domain/errors.h"
#include "storage/row_pipeline.h"

namespace nuv {

using namespace repo;

namespace {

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

// What makes two archives duplicates: document (without the placed objects' identifiers), note,
// tags and favourite flag; never name, identifier or times. This is the SHA-256 of those four in
// the encoding of addCanonical(), made without copying or writing the document: archives are
// duplicates exactly when their digests are equal.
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

ArchiveRecord withStoredDocument(const ArchiveRecord& record, const std::shared_ptr<StoredDocuments>& stored,
                                 std::int64_t updatedMs) {
    ArchiveDocument::Fetch fetch = [stored, id = record.id(), updatedMs] {
        return stored->readUnchangedSince(id, updatedMs);
    };
    return ArchiveRecord(record.id(), record.name(), record.note(), record.tags(), record.favorite(),
                         std::make_shared<const ArchiveDocument>(std::move(fetch), &decodeStoredText),
                         record.summary(), toListedDate(updatedMs), record.createdAt().toUTC());
}

}  // namespace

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
        },
        &rowPool_);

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
        settled = QtConcurrent::map(&rowPool_, settling, [stored = storedDocuments_](Member* member) {
            try {
                member->record.emplace(archiveFromRow(member->row));
                member->updatedAt = validTime(member->row, "updated_at");
                // A plan shows names and counts: its records keep no decoded document, which is
                // read back from the file if someone asks (while the archive is unchanged).
                if (stored) member->record = withStoredDocument(*member->record, stored, member->updatedAt);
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
    // Only the buckets are needed from here on, and each only until its members are read.
    std::unordered_map<QByteArray, std::size_t>().swap(bucketOf);
    for (auto& bucket : buckets) {
        const std::vector<QString> ids = std::exchange(bucket, {});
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
        std::vector<Member*> readable;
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
            Member& member = *readable[i];
            if (i > 0 && protectedIds.contains(member.record->id())) continue;
            parts.rows[member.record->id()] = std::move(member.rowFingerprint);
            parts.versions[member.record->id()] = std::move(member.versionFingerprint);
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

}  // namespace nuv
