#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

#include "domain/archive_record.h"
#include "domain/formation.h"

namespace nuv {

// One archive read from a collection file.
class ArchiveBundleEntry {
  public:
    ArchiveBundleEntry(QString name, QString note, QStringList tags, bool favorite, Formation document)
        : name_(std::move(name)),
          note_(std::move(note)),
          tags_(std::move(tags)),
          favorite_(favorite),
          document_(std::move(document)) {}

    const QString& name() const noexcept { return name_; }  // trimmed, never blank
    const QString& note() const noexcept { return note_; }  // as written
    const QStringList& tags() const noexcept { return tags_; }
    bool favorite() const noexcept { return favorite_; }
    const Formation& document() const noexcept { return document_; }

    bool operator==(const ArchiveBundleEntry&) const = default;

  private:
    QString name_;
    QString note_;
    QStringList tags_;
    bool favorite_;
    Formation document_;
};

// The archive collection file: many archives with their names, notes, tags and favourite marks in
// one UTF-8 JSON text {"type": "nuvstudio.archive-collection", "version": 1, "archives": [...]},
// written with a two-space indent. Pure and synchronous.
class ArchiveBundle {
  public:
    static constexpr qsizetype kMaxEntries = 10000;
    static constexpr qsizetype kMaxBytes = 8 * 1024 * 1024;

    // FormatError "请选择需要导出的存档" for no record or more than 10,000, the formation reader's
    // error for a record whose document is not valid, "批量存档文件超过 8 MiB，请分批导出" for a
    // text over 8 MiB. An entry carries a "toolkit" code when the formation can be one.
    static QString encode(const QList<ArchiveRecord>& records);

    // A JSON object whose "type" is the collection's. Never fails.
    static bool recognizes(const QString& text);

    // The entries in file order, or the first failure: "批量存档文件超过 8 MiB", a JSON error,
    // "不支持的批量存档格式或版本", "批量存档数量无效", "批量存档条目无效", "单个阵型超过 8 MiB" or
    // the formation reader's own error. Nothing partial.
    static QList<ArchiveBundleEntry> decode(const QString& text);

    // The compact JSON of the formation without its pieces' identifiers: equal texts mean the
    // same content.
    static QString importFingerprint(const Formation& formation);
};

}  // namespace nuv
