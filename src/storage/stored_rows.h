#pragma once

// The values of stored rows as the repository reads and writes them: texts, times, tags,
// documents, and whole rows turned into records. Shared by the repository's files; not part of
// the storage layer's interface.

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "domain/archive_record.h"
#include "domain/formation.h"
#include "domain/json.h"
#include "storage/native_sqlite.h"

namespace nuv::repo {

inline constexpr std::int64_t kSchemaVersion = 4;
// The range of times a stored value may hold: ±100,000,000 days around the epoch, in ms.
inline constexpr std::int64_t kMaxTimeMs = 8'640'000'000'000'000;

QString corruptDocument();  // "存储的文档已损坏"

std::int64_t systemMicros();
std::int64_t floorDiv(std::int64_t a, std::int64_t b);

QString text(const SqlRow& row, const char* column);
std::int64_t integer(const SqlRow& row, const char* column);
// A stored time that a date can represent.
std::int64_t validTime(const SqlRow& row, const char* column);
QDateTime toDate(std::int64_t ms);
// The same instant kept in UTC, which a record turns into local time when asked: made for every
// row of a listing on several threads, where local times would wait on one another.
QDateTime toListedDate(std::int64_t ms);
std::optional<QString> optionalText(const SqlRow& row, const char* column);

QString jsonTextOf(const Json& value);
Json tagsJson(const QStringList& tags);
QStringList parseTags(const QString& stored);
// A stored document: a JSON object with an integer "schemaVersion", else FormatError.
Json parseDocumentJson(const QString& stored);
Json parseDocumentJson(std::string_view utf8);
Formation parseDocument(const QString& stored);

ArchiveRecord archiveFromRow(const SqlRow& row, const Json* parsedDocument = nullptr);
ArchiveVersion versionFromRow(const SqlRow& row);
DraftRecord draftFromRow(const SqlRow& row);

}  // namespace nuv::repo
