#pragma once

// Formations coming into the archive library from outside (formation and collection files, pasted
// codes, PC endless saves) and archives leaving it as one collection file.

#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "domain/archive_bundle.h"
#include "domain/archive_record.h"
#include "domain/formation.h"
#include "platform/project_files.h"

namespace nuv {

class FormationRepository;
class LibraryPageHost;

// How a collection import went.
class ArchiveImportResult {
  public:
    int imported() const noexcept { return imported_; }
    // Entries whose content an archive, or an earlier entry of the same file, already has.
    int skipped() const noexcept { return skipped_; }
    // Stored entries whose archive name differs from the entry's name.
    int renamed() const noexcept { return renamed_; }
    // "导入 2 个，跳过 1 个，重命名 0 个"
    QString text() const;

  private:
    friend class ArchiveFiles;
        ArchiveImportResult(int imported, int skipped, int renamed)
        : imported_(imported), skipped_(skipped), renamed_(renamed) {}
    int imported_;
    int skipped_;
    int renamed_;
};

class ArchiveFiles {
  public:
    // "存档库-20260305.nuvlib.json" for 5 March 2026.
    static QString collectionFileName(const QDate& date);

    // Encodes the records (ArchiveBundle::encode's errors) and offers them in the save panel
    // under the collection file name of today's local date. False when the panel was cancelled.
    // The records are read and encoded on a worker, which counts the records read in `progress`
    // (optional) as it goes.
    static QCoro::Task<bool> exportCollection(ProjectFiles files, QList<ArchiveRecord> records,
                                              std::shared_ptr<std::atomic<int>> progress = {});

    // Called on the calling thread while an import runs: entries done, of all entries.
    using ImportProgress = std::function<void(int done, int total)>;

    // Decodes with ArchiveBundle::decode (nothing is stored when that fails), then importEntries.
    static QCoro::Task<ArchiveImportResult> importCollection(std::shared_ptr<FormationRepository> repository,
                                                             QString text, ImportProgress progress = {});

    // Stores each entry whose import fingerprint is new as a new archive under a free name, with
    // its note, tags and favourite mark (FormationRepository::importArchives, in batches on the
    // repository's worker). A failure names how many entries were stored before it
    // ("已导入 1/3 个存档：…"); those stay stored.
    static QCoro::Task<ArchiveImportResult> importEntries(std::shared_ptr<FormationRepository> repository,
                                                          QList<ArchiveBundleEntry> entries,
                                                          ImportProgress progress = {});
};

// The archive name a picked file suggests: the file name without ".nuvf.json", ".nuvf", ".json"
// or ".txt" (in any case), trimmed; "导入的阵型" without a path or when nothing is left.
QString importedFormationName(const std::optional<QString>& path);

// The library page's imports and collection export. None fails outward: each shows its own
// messages through the host while the page is mounted.
QCoro::Task<void> importProject(std::shared_ptr<LibraryPageHost> host);
QCoro::Task<void> importString(std::shared_ptr<LibraryPageHost> host);
QCoro::Task<void> importGameSave(std::shared_ptr<LibraryPageHost> host);
QCoro::Task<void> exportArchiveCollection(std::shared_ptr<LibraryPageHost> host,
                                          QList<ArchiveRecord> records,
                                          std::shared_ptr<std::atomic<int>> progress = {});

// True when an archive already has the formation's content, after showing "已跳过 1 个内容相同的阵型"
// while the page is mounted. The repository's errors go to the caller.
QCoro::Task<bool> skipExistingImport(std::shared_ptr<LibraryPageHost> host, Formation formation);

}  // namespace nuv
