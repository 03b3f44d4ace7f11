/*
 * Converts between raw database rows and the program's records. Single columns go through small
 * typed readers, tags and documents go through JSON, and the row functions at the end combine
 * these into archives, versions and drafts. Values are checked while they are read, so a time out
 * of range or a document without an integer schemaVersion throws FormatError before a record is
 * built.
 */
#include "storage/stored_rows.h"

#include <chrono>

#include "domain/errors.h"
#include "domain/text.h"

namespace nuv::repo {

QString corruptDocument() {
    return QStringLiteral("存储的文档已损坏");
}

// This is wall-clock time, which can jump when the system clock is set, so differences between two
// calls are not reliable durations.
std::int64_t systemMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// Rounds towards minus infinity, where C++ division rounds towards zero. For -7 and 2, q starts at
// -3 with remainder -1; the signs differ, so the result is -4. For 7 and 2 it stays 3. b must not
// be zero.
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

std::int64_t validTime(const SqlRow& row, const char* column) {
    const std::int64_t ms = integer(row, column);
    // Both ends are allowed: 100,000,000 days of 86,400,000 ms make exactly kMaxTimeMs, and one
    // millisecond more throws.
    if (ms < -kMaxTimeMs || ms > kMaxTimeMs) throw FormatError(QStringLiteral("存储的时间超出范围"));
    return ms;
}

QDateTime toDate(std::int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(ms);
}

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
    if (stored == QLatin1String("[]")) return {};  // most archives: no tags, nothing to parse
    const Json parsed = readJson(stored, QStringLiteral("存储的标签已损坏"));
    QStringList tags;
    for (const Json& tag : jsonArray(parsed, "tags")) tags.append(jsonText(tag, "tags"));
    return tags;
}

namespace {

Json checkedDocument(Json parsed) {
    // The order matters: the key is looked up only on an object, and indexed only once it is known
    // to exist. A schemaVersion of 4 passes, while "4" or 4.0 is refused. The number itself is not
    // compared with anything here.
    if (!parsed.is_object() || !parsed.contains("schemaVersion") ||
        !parsed["schemaVersion"].is_number_integer())
        throw FormatError(corruptDocument());
    return parsed;
}

}  // namespace

Json parseDocumentJson(const QString& stored) {
    return checkedDocument(readJson(stored, corruptDocument()));
}

Json parseDocumentJson(std::string_view utf8) {
    return checkedDocument(readJson(utf8, corruptDocument()));
}

Formation parseDocument(const QString& stored) {
    return Formation::fromJson(parseDocumentJson(stored));
}

ArchiveRecord archiveFromRow(const SqlRow& row, const Json* parsedDocument) {
    const QString id = text(row, "id");
    const QString name = text(row, "name");
    const QString note = text(row, "note");
    const QStringList tags = parseTags(text(row, "tags"));
    const SqlValue& favorite = row.at(u"favorite");
    // Only the integer 1 marks a favourite. Any other integer, a null or a text reads as false
    // instead of failing the row.
    const bool isFavorite =
        std::holds_alternative<std::int64_t>(favorite) && std::get<std::int64_t>(favorite) == 1;
    // A caller that has already parsed the document passes it in to save a second parse. That JSON
    // skips the schemaVersion check here, which only the column path runs.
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
    // The value is not carried into the record, but the column still goes through the text
    // conversion, so whatever that rejects also stops the draft from loading.
    text(row, "map_id");
    Formation document = parseDocument(text(row, "document"));
    const std::int64_t revision = integer(row, "revision");
    const std::int64_t createdAt = validTime(row, "created_at");
    // Checked though not kept: a draft whose updated_at is out of range throws here.
    validTime(row, "updated_at");
    std::optional<QString> source = optionalText(row, "source_archive_id");
    optionalText(row, "thumbnail");
    optionalText(row, "saved_fingerprint");
    return DraftRecord(id, name, std::move(document), revision, toDate(createdAt), std::move(source));
}


}  // namespace nuv::repo
