#pragma once

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

namespace nuv {

// The most that the temporary, backup and sidecar files beside a replaced file add to its name:
// ".nuv-backup-", a time stamp of at most 19 digits, "-", a random number of at most 10 digits
// and ".bak.json".
inline constexpr qsizetype kSideFileSuffixBytes = 12 + 19 + 1 + 10 + 9;

struct FileBackupsOptions {
    // Microseconds since the Unix epoch, for the stamps and the sidecars' "createdAt".
    std::function<std::int64_t()> nowMicros;
    // Uniform in 0 .. 2,147,483,646; empty: the system's secure generator.
    std::function<std::uint32_t()> random;
    // Where the blocking file work runs; null: the global pool.
    QThreadPool* pool = nullptr;
    // Called on the worker just before the target is read the second time (tests change the file
    // there to show that the change is caught).
    std::function<void(const QString& target)> beforeRecheck;
};

// Writes users' files so that nothing is half-written, nothing another program changed meanwhile
// is overwritten, and the old content is kept: the new bytes go to a temporary file beside the
// target; the old content is kept byte for byte as "<target>.nuv-backup-<stamp>.bak" with a JSON
// sidecar ("….bak.json": length and CRC-32); the target is read again and must still hold what
// was read first; only then the temporary file is renamed over it. Backups are never deleted.
// Replacements of one path (compared as text) run one after another. Copies share one set of
// per-path queues (and the options): an engine makes one and hands copies to every feature that
// writes users' files, so two of them replacing one path cannot both back up the same old content
// and lose what one wrote. Its methods are called on the engine's thread.
class FileBackups {
  public:
    explicit FileBackups(FileBackupsOptions options = {});
    ~FileBackups();
    FileBackups(const FileBackups&) = default;
    FileBackups& operator=(const FileBackups&) = default;

    // The backup's path, or none when the target did not exist. FormatError "文件超过 8 MiB",
    // ArgumentError for a relative path, FileSystemError for a link, folder or missing folder, and
    // "文件已被其他程序修改，未覆盖；请重新打开或另存为" when the target changed meanwhile.
    QCoro::Task<std::optional<QString>> replace(QString path, QByteArray bytes);

    // Checks the backup against its sidecar and writes it over the target through replace().
    QCoro::Task<std::optional<QString>> restoreBackup(QString backupPath, QString targetPath);

    // CRC-32 (IEEE 802.3) as eight lowercase hexadecimal digits.
    static QString checksum(QByteArrayView bytes);

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace nuv
