/*
 * Replaces a user's file, or restores one from a backup, in coroutines that leave the disk work to
 * a pool thread. replaceIn() puts a job in the queue of its target path, and the job runs
 * replaceNow(): read the target, write the new bytes, backup and sidecar under fresh names, check
 * the target again, rename. restoreBackup() first has checkedBackup() hold the backup against its
 * sidecar, then goes the same way, so what it overwrites is backed up too. Failures reach whoever
 * awaits the task as exceptions.
 */
#include "storage/file_backups.h"

#include <fcntl.h>
#include <qcoro/qcorofuture.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <QDateTime>
#include <QDir>
#include <QRandomGenerator>
#include <QThreadPool>
#include <cerrno>
#include <chrono>
#include <map>

#include "domain/errors.h"
#include "domain/json.h"
#include "storage/blocking_job.h"
#include "storage/bounded_file.h"
#include "storage/posix_file.h"
#include "storage/serial_queue.h"

namespace nuv {

// Owned jointly by the copies of a FileBackups and by replacements under way, which can therefore
// outlive the object that began them.
struct FileBackups::State {
    FileBackupsOptions options;
    // One queue per path with work under way; replaceIn() adds it and takes it out again. There is
    // no lock, so worker jobs must stay away from it and read only the options.
    std::map<QString, std::shared_ptr<SerialQueue>> queues;
};

namespace {

const QString kTooLarge = QStringLiteral("文件超过 8 MiB");
const QString kMismatch = QStringLiteral("备份与目标文件不匹配");

std::int64_t systemMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

std::uint32_t systemRandom() {
    // bounded() leaves out its upper limit: the largest value is 2,147,483,646, ten digits, which
    // kSideFileSuffixBytes counts on.
    return QRandomGenerator::system()->bounded(2147483647u);
}

// The target's entry, when there is one; refuses anything that is not a plain file.
std::optional<struct stat> validateTarget(const QString& path) {
    if (!QDir::isAbsolutePath(path)) throw ArgumentError(QStringLiteral("文件路径必须为绝对路径"));
    const auto entry = posix::entryStatus(path);
    // A missing entry passes and comes back empty; replaceNow() then creates the file and makes no
    // backup.
    if (entry && !S_ISREG(entry->st_mode))
        throw FileSystemError(QStringLiteral("只能保存到普通文件，不能覆盖链接或目录"), path);
    const QString folder = posix::folderOf(path);
    if (!posix::isFolder(folder)) throw FileSystemError(QStringLiteral("保存目录不存在"), folder);
    return entry;
}

// The whole file, at most 8 MiB, also when it grows while being read; a link, FIFO or device
// swapped in meanwhile is refused without blocking.
QByteArray readLimited(const QString& path) {
    const BoundedFileRead read = readBoundedFile(path, {.followLinks = false});
    if (read.ok()) return read.bytes;
    switch (read.failure->refusal) {
        case FileRefusal::TooLarge:
            throw FormatError(kTooLarge);
        case FileRefusal::NotAFile:
            throw FileSystemError(QStringLiteral("只能保存到普通文件，不能覆盖链接或目录"), path);
        default:
            throw FileSystemError(QStringLiteral("无法读取文件"), path);
    }
}

QString isoUtc(std::int64_t micros) {
    // Rounds down, also before 1970, so that extra stays within 0 to 999: -1 gives ms = -1 and
    // extra = 999, printed as 1969-12-31T23:59:59.999999Z. Plain division would give ms = 0 and a
    // negative extra.
    const std::int64_t ms = micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);
    const int extra = static_cast<int>(micros - ms * 1000);
    QString text =
        QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // The microseconds follow the milliseconds directly: 1234567 ends in 01.234567Z, while 5000
    // has no extra and ends in 00.005Z.
    if (extra != 0) text += QStringLiteral("%1").arg(extra, 3, 10, QLatin1Char('0'));
    return text + u'Z';
}

// createExclusive() stands outside the try, so a name already taken throws without removing the
// file that holds it; a failure after that removes the partial file.
void writeNewFile(const QString& path, QByteArrayView bytes, const std::optional<struct stat>& like) {
    posix::FileHandle file = posix::createExclusive(path);
    try {
        // The rename puts the new file, with its own mode, in the target's place, so the target's
        // permission bits are copied first. This comes before the bytes are written, so the
        // content is never there under another mode.
        if (like && ::fchmod(file.get(), like->st_mode & 07777) != 0)
            throw FileSystemError(QStringLiteral("无法写入文件"), path);
        posix::writeAllAndSync(file, bytes, path);
        file.close(path);
    } catch (...) {
        posix::removeQuietly(path);
        throw;
    }
}

std::optional<QString> replaceNow(const QString& path, const QByteArray& bytes,
                                  const FileBackupsOptions& options) {
    const auto before = validateTarget(path);
    const std::optional<QByteArray> old =
        before ? std::optional<QByteArray>(readLimited(path)) : std::nullopt;
    const std::int64_t micros = options.nowMicros();
    // One stamp names all side files of a replacement: time 1700000000000000 and random 42 give
    // .nuv-tmp-1700000000000000-42 and .nuv-backup-1700000000000000-42.bak.
    const QString stamp = QString::number(micros) + u'-' + QString::number(options.random());
    const QString temporary = path + QStringLiteral(".nuv-tmp-") + stamp;
    const QString folder = posix::folderOf(path);
    std::optional<QString> backup;
    // Only a temporary file this job made is removed on failure: when the name is taken, the
    // file that holds it belongs to someone else.
    bool madeTemporary = false;
    try {
        writeNewFile(temporary, bytes, before);
        madeTemporary = true;
        if (old) {
            backup = path + QStringLiteral(".nuv-backup-") + stamp + QStringLiteral(".bak");
            writeNewFile(*backup, *old, before);
            Json sidecar = Json::object();
            sidecar["schemaVersion"] = 1;
            sidecar["originalPath"] = toUtf8(path);
            sidecar["createdAt"] = toUtf8(isoUtc(micros));
            sidecar["bytes"] = static_cast<std::int64_t>(old->size());
            sidecar["crc32"] = toUtf8(FileBackups::checksum(*old));
            const std::string text = writeJson(sidecar);
            writeNewFile(*backup + QStringLiteral(".json"),
                         QByteArrayView(text.data(), static_cast<qsizetype>(text.size())), before);
            // The backup must be durable before the rename can make it the only copy.
            posix::syncFolder(folder);
        }
        if (options.beforeRecheck) options.beforeRecheck(path);
        const auto now = validateTarget(path);
        // Three ways to differ: the file appeared, vanished or holds other bytes. With no file
        // before and none now, nothing is read and the replacement goes on.
        const bool changed = before.has_value() != now.has_value() || (old && readLimited(path) != *old);
        if (changed)
            throw FileSystemError(QStringLiteral("文件已被其他程序修改，未覆盖；请重新打开或另存为"), path);
        posix::renameOver(temporary, path);
    } catch (...) {
        if (madeTemporary) posix::removeQuietly(temporary);
        throw;
    }
    // Makes the rename itself durable. It stands after the try because the temporary name is gone
    // by now.
    posix::syncFolder(folder);
    return backup;
}

// Goes from cheap checks to dear ones: the sidecar's version and path before the backup is read,
// its length before the CRC-32. A field that is missing or of the wrong type counts as a mismatch,
// and the path is compared as text.
QByteArray checkedBackup(const QString& backupPath, const QString& targetPath) {
    const auto entry = posix::entryStatus(backupPath);
    if (!entry || !S_ISREG(entry->st_mode))
        throw FileSystemError(QStringLiteral("备份不是普通文件"), backupPath);
    const QByteArray sidecarBytes = readLimited(backupPath + QStringLiteral(".json"));
    const Json sidecar = readJson(
        std::string_view(sidecarBytes.constData(), static_cast<std::size_t>(sidecarBytes.size())), kMismatch);
    if (!sidecar.is_object()) throw FormatError(kMismatch);
    const Json* version = jsonOptional(sidecar, "schemaVersion");
    const Json* original = jsonOptional(sidecar, "originalPath");
    if (!version || !version->is_number_integer() || *version != 1 || !original || !original->is_string() ||
        fromUtf8(original->get<std::string>()) != targetPath)
        throw FormatError(kMismatch);
    QByteArray bytes = readLimited(backupPath);
    const Json* length = jsonOptional(sidecar, "bytes");
    if (!length || !length->is_number_integer() || *length != static_cast<std::int64_t>(bytes.size()))
        throw FormatError(QStringLiteral("备份长度不匹配"));
    const Json* crc = jsonOptional(sidecar, "crc32");
    if (!crc || !crc->is_string() || fromUtf8(crc->get<std::string>()) != FileBackups::checksum(bytes))
        throw FormatError(QStringLiteral("备份校验失败"));
    return bytes;
}

}  // namespace

FileBackups::FileBackups(FileBackupsOptions options) : state_(std::make_shared<State>()) {
    // Fills the gaps once, so replaceNow() can call the clock and the generator untested;
    // beforeRecheck may stay empty and is tested there.
    if (!options.nowMicros) options.nowMicros = systemMicros;
    if (!options.random) options.random = systemRandom;
    if (!options.pool) options.pool = QThreadPool::globalInstance();
    state_->options = std::move(options);
}

FileBackups::~FileBackups() = default;

QString FileBackups::checksum(QByteArrayView bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    const auto* data = reinterpret_cast<const Bytef*>(bytes.data());
    qsizetype left = bytes.size();
    while (left > 0) {
        // zlib takes the length as a uInt, narrower than qsizetype, so longer data goes in parts
        // of at most 1 GiB, with the CRC carried from one to the next. Empty data skips the loop
        // and gives 00000000.
        const auto part = static_cast<uInt>(std::min<qsizetype>(left, 1 << 30));
        crc = crc32(crc, data, part);
        data += part;
        left -= part;
    }
    return QStringLiteral("%1").arg(static_cast<qulonglong>(crc), 8, 16, QLatin1Char('0'));
}

namespace {

// Holds the state, not the FileBackups object, across every await: the object may go first.
QCoro::Task<std::optional<QString>> replaceIn(std::shared_ptr<FileBackups::State> state, QString path,
                                              QByteArray bytes) {
    if (static_cast<std::size_t>(bytes.size()) > kMaxFileBytes) throw FormatError(kTooLarge);
    auto& slot = state->queues[path];
    if (!slot) slot = std::make_shared<SerialQueue>();
    std::shared_ptr<SerialQueue> queue = slot;
    struct Forget {
        std::shared_ptr<FileBackups::State> state;
        QString path;
        std::shared_ptr<SerialQueue> queue;
        ~Forget() {
            // Runs when the coroutine ends, also by an exception. The comparison with queue spares
            // one that a later call made for the same path after this one was dropped.
            const auto it = state->queues.find(path);
            if (it != state->queues.end() && it->second == queue && queue->idle()) state->queues.erase(it);
        }
    } forget{state, path, queue};
    // bytes is implicitly shared: a later change by the caller detaches the caller's own copy.
    // Every awaited operation is a named local: g++ 12 destroys temporaries of a co_await
    // expression twice when the awaited operation throws.
    auto job = [state, path, bytes] {
        auto work = [state, path, bytes] { return replaceNow(path, bytes, state->options); };
        return runBlocking(state->options.pool, std::move(work));
    };
    auto queued = queue->run(std::move(job));
    co_return co_await queued;
}

}  // namespace

QCoro::Task<std::optional<QString>> FileBackups::replace(QString path, QByteArray bytes) {
    return replaceIn(state_, std::move(path), std::move(bytes));
}

QCoro::Task<std::optional<QString>> FileBackups::restoreBackup(QString backupPath, QString targetPath) {
    // Copied before the first await, since this object may be gone when the coroutine resumes.
    std::shared_ptr<State> state = state_;
    auto check = [backupPath, targetPath] { return checkedBackup(backupPath, targetPath); };
    // The check runs on the pool but outside the path's queue; the bytes it returns are what gets
    // written, whatever happens to the backup file afterwards.
    QFuture<QByteArray> checked = runBlocking(state->options.pool, std::move(check));
    QByteArray bytes = co_await checked;
    auto replaced = replaceIn(state, targetPath, bytes);
    co_return co_await replaced;
}

}  // namespace nuv
