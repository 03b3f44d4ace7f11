#pragma once

// Where listed records find their documents when asked: read back from the file, or kept
// compressed for a database in memory.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>

#include "domain/formation.h"
#include "storage/native_sqlite.h"

namespace nuv::repo {

// Listed documents wait in memory compressed (formation JSON shrinks about tenfold), so a large
// library costs little until its rows are looked at.
Formation decodeStoredDocument(const QByteArray& compressed);
Formation decodeStoredText(const QByteArray& utf8);
QByteArray compressed(const QByteArray& utf8);

// Reads listed documents back from the file when someone asks for them, on a read-only
// connection of its own (asked from any thread, one read at a time), so that a listing holds no
// document at all: a large library costs its names and dates, not its formations.
class StoredDocuments {
  public:
    explicit StoredDocuments(QString path) : path_(std::move(path)) {}

    // The stored text of the archive, when it is still the one that was listed (same length and
    // hash); StateError otherwise.
    QByteArray read(const QString& id, qsizetype size, std::size_t hash);

    // The stored text of the archive, when it was not changed since `updatedMs` (a listing that did
    // not read the text knows only its time); StateError otherwise.
    QByteArray readUnchangedSince(const QString& id, std::int64_t updatedMs);

  private:
    static QString changed() { return QStringLiteral("存档已在别处更改，请刷新存档库"); }
    static QString deleted() { return QStringLiteral("存档已被删除，请刷新存档库"); }
    void connect();

    const QString path_;
    std::mutex mutex_;
    std::unique_ptr<NativeSqlite> db_;
};

}  // namespace nuv::repo
