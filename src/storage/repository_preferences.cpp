/*
 * Keeps small pieces of editor state in the database and reads them back: keyed rows of
 * editor_preferences, favourite presets, drafts and the draft-to-archive map. A missing row reads
 * as none or an empty list. The map is filled by migrateDrafts, which also empties drafts whenever
 * a database holding some is opened.
 */
#include "storage/repository_core.h"

#include "domain/errors.h"

namespace nuv {

using namespace repo;

void FormationRepository::Core::rememberEditorWorkspace(const Json& workspace) {
    q("INSERT OR REPLACE INTO editor_preferences(key,value) VALUES('open_workspace',?)",
      {jsonTextOf(workspace)});
}

std::optional<Json> FormationRepository::Core::editorWorkspace() {
    const auto rows = q("SELECT value FROM editor_preferences WHERE key='open_workspace'");
    if (rows.empty()) return std::nullopt;
    try {
        Json parsed = readJson(text(rows[0], "value"), QStringLiteral("工作区已损坏"));
        // Only an object with version 1 is accepted: {"version":2} or an array falls through to
        // none, like unreadable text.
        if (parsed.is_object() && parsed.contains("version") && parsed["version"] == 1) return parsed;
    } catch (const NuvError&) {
        // A workspace that cannot be read counts as none.
    }
    return std::nullopt;
}

void FormationRepository::Core::rememberOpenedArchive(const QString& id) {
    // The id is selected from archives, so an unknown one inserts nothing and the earlier choice
    // stays.
    q("INSERT OR REPLACE INTO editor_preferences(key,value) SELECT 'last_opened_archive',id FROM archives "
      "WHERE id=?",
      {id});
}

std::optional<ArchiveRecord> FormationRepository::Core::lastOpenedArchive() {
    // The join yields no row once the remembered archive is deleted, so a stale id reads as none.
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
    // The map has no foreign key to archives, so the id returned may belong to an archive since
    // deleted. It can differ from the draft's: if "d1" was taken, migration tries "legacy-d1-2"
    // next.
    const auto rows = q("SELECT archive_id FROM legacy_draft_archives WHERE draft_id=?", {id});
    if (rows.empty()) return std::nullopt;
    return text(rows[0], "archive_id");
}

}  // namespace nuv
