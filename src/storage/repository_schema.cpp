#include "storage/repository_core.h"

#include <sqlite3.h>

#include "domain/errors.h"
#include "storage/archive_names.h"

namespace nuv {

using namespace repo;

namespace {

QString notWritable(const QString& path) {
    return QStringLiteral("无法写入存档数据库，请检查该文件及所在文件夹的写入权限：") + path;
}


}  // namespace

void FormationRepository::Core::open(const QString& path, bool readOnly) {
    db_ = std::make_unique<NativeSqlite>(
        path, readOnly ? NativeSqlite::Access::ReadOnly : NativeSqlite::Access::ReadWrite);
    try {
        q("PRAGMA busy_timeout=5000");
        if (busyTimeoutMs_ != 5000) db_->setBusyTimeout(busyTimeoutMs_);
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
    // Free names are looked up by the range of names that begin with a stem: without this index
    // every new archive reads the whole table.
    q("CREATE INDEX IF NOT EXISTS archives_by_name ON archives(name)");
    // Everything the first look at a library shows, newest first: the heads listing reads this
    // index alone and never the table, whose rows are mostly documents.
    q("CREATE INDEX IF NOT EXISTS archives_listed ON archives(updated_at DESC,id,name,note,tags,favorite,"
      "created_at)");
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
    // The import fingerprint digest of each archive as it was at updated_at (empty for a document that
    // does not decode), so that an import need not decode the library again; a row whose time is not
    // the archive's is out of date. Older builds ignore the table; their deletes cascade into it.
    q("CREATE TABLE IF NOT EXISTS archive_fingerprints(archive_id TEXT PRIMARY KEY REFERENCES archives(id) ON "
      "DELETE CASCADE,updated_at INTEGER NOT NULL,digest TEXT NOT NULL)");
    // An import looks up each entry's digest here instead of reading every kept digest. Older
    // builds ignore it as they ignore the table; their cascading deletes keep it up to date.
    q("CREATE INDEX IF NOT EXISTS archive_fingerprints_by_digest ON archive_fingerprints(digest)");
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

}  // namespace nuv
