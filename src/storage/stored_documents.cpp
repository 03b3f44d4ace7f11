/*
 * Turns stored archive text into formations and fetches that text from the database on demand.
 * Compressed bytes are unpacked first and then take the same path as plain text: JSON parsing with
 * its schema check, then Formation. Both reads hold the mutex across the lazy connect and the
 * query, and hand out text only while the row still matches what the caller saw.
 */
#include "storage/stored_documents.h"

#include "domain/errors.h"
#include "domain/json.h"
#include "storage/stored_rows.h"

namespace nuv::repo {

Formation decodeStoredDocument(const QByteArray& compressed) {
    const QByteArray utf8 = qUncompress(compressed);
    // Bytes that qUncompress cannot unpack come back as an empty array, so this one test catches
    // damage as well as an empty text.
    if (utf8.isEmpty()) throw FormatError(corruptDocument());
    return decodeStoredText(utf8);
}

Formation decodeStoredText(const QByteArray& utf8) {
    return Formation::fromJson(
        parseDocumentJson(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size()))));
}

QByteArray compressed(const QByteArray& utf8) {
    QByteArray packed = qCompress(utf8, 1);
    packed.squeeze();  // the compressor reserves room for the worst case
    return packed;
}

QByteArray StoredDocuments::read(const QString& id, qsizetype size, std::size_t hash) {
    std::lock_guard lock(mutex_);
    connect();
    const std::vector<SqlRawRow> rows = db_->queryRaw("SELECT document FROM archives WHERE id=?", {id});
    if (rows.empty()) throw StateError(deleted());
    const auto* text = std::get_if<QByteArray>(&rows[0].at(0));
    // qHash runs here with its default seed, so the caller's hash must be made the same way to
    // match.
    if (!text || text->size() != size || qHash(*text) != hash) throw StateError(changed());
    return *text;
}

QByteArray StoredDocuments::readUnchangedSince(const QString& id, std::int64_t updatedMs) {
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

void StoredDocuments::connect() {
    if (db_) return;
    auto db = std::make_unique<NativeSqlite>(path_, NativeSqlite::Access::ReadOnly);
    db->query("PRAGMA busy_timeout=5000");
    db_ = std::move(db);
}

}  // namespace nuv::repo
