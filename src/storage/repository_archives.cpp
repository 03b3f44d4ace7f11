#include "storage/repository_core.h"

#include "domain/errors.h"
#include "storage/archive_names.h"

namespace nuv {

using namespace repo;

QSet<QString> FormationRepository::Core::takenNames(const QString& wished, const QString& exceptId) {
    // availableName() asks about the trimmed name itself and about its stem followed by a number in
    // full-width brackets: only those names are read, by the name index, whatever else begins like
    // them ("布阵 5" does not read "布阵 50"). Compared as bytes: SQLite's text functions stop at a
    // NUL, a blob does not. A name that begins with the numbered prefix sorts from the prefix up to
    // the prefix followed by the byte FF, which no UTF-8 text holds; the byte test keeps exactly those.
    const QString numbered = nameStem(wished) + QStringLiteral("（");
    const std::int64_t bytes = numbered.toUtf8().size();
    const SqlValue except = exceptId.isNull() ? SqlValue(nullptr) : SqlValue(exceptId);
    QSet<QString> names;
    for (const SqlRow& row :
         q("SELECT name FROM archives WHERE name=?3 AND id IS NOT ?4 UNION SELECT name FROM archives WHERE "
           "name>=?2 AND name<?2||CAST(x'FF' AS TEXT) AND substr(CAST(name AS BLOB),1,?1)=CAST(?2 AS BLOB) AND "
           "id IS NOT ?4 UNION SELECT name FROM drafts WHERE (name=?3 OR substr(CAST(name AS BLOB),1,?1)=CAST(?2 "
           "AS BLOB)) AND id IS NOT ?4",
           {bytes, numbered, trimmedName(wished), except}))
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
            keepFingerprint(target, t, tree);
        } else {
            t = nowMs();
            q("INSERT INTO archives VALUES(?,?,?,?,0,?,?,?)", {target, name, note, tagsText, doc, t, t});
            keepFingerprint(target, t, tree);
        }
        const auto saved = q("SELECT * FROM archives WHERE id=?", {target});
        if (saved.empty()) throw StateError(QStringLiteral("来源存档已不存在"));
        return archiveFromRow(saved[0], &tree);
    });
}

std::optional<ArchiveRecord> FormationRepository::Core::archiveById(const QString& id) {
    const auto rows = q("SELECT * FROM archives WHERE id=?", {id});
    if (rows.empty()) return std::nullopt;
    return archiveFromRow(rows[0]);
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
                   Formation::fromJson(readJson(stored, corruptDocument()))) == fingerprint;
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
        const QString wished = text(version, "name");
        // The archive's own current name does not count as taken.
        const QSet<QString> taken = takenNames(wished, archiveId);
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
        keepFingerprintTime(id, validTime(rows[0], "updated_at"), t);
    });
}

}  // namespace nuv
