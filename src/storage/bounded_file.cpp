/*
 * Reads a regular file into memory under a size limit and reports a refusal as a value, not an
 * exception. The path is checked, opened and checked again through the descriptor before reading
 * starts; each early way out goes through refused, which leaves the bytes empty and fills in the
 * failure.
 */
#include "storage/bounded_file.h"

#include "storage/posix_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace nuv {

namespace {

BoundedFileRead refused(FileRefusal refusal, int error, QString message) {
    BoundedFileRead read;
    read.failure = BoundedFileFailure{refusal, error, std::move(message)};
    return read;
}

// Sorts an errno value into the refusal kinds. Callers pass errno straight after the failing call,
// before anything else can overwrite it.
BoundedFileRead systemFailure(int error) {
    if (error == ENOENT || error == ENOTDIR)
        return refused(FileRefusal::Missing, error, QStringLiteral("文件不存在"));
    // ELOOP: O_NOFOLLOW met a link.
    if (error == ELOOP) return refused(FileRefusal::NotAFile, 0, QStringLiteral("只能读取普通文件"));
    return refused(FileRefusal::Unreadable, error, QString::fromLocal8Bit(std::strerror(error)));
}

// Uses the largest unit that divides the limit exactly, so the text never rounds: 2097152 gives "2
// MiB", 1572864 gives "1536 KiB" and 1500 stays in bytes.
QString limitText(std::size_t maxBytes) {
    if (maxBytes % (1024 * 1024) == 0)
        return QString::number(maxBytes / (1024 * 1024)) + QStringLiteral(" MiB");
    if (maxBytes % 1024 == 0) return QString::number(maxBytes / 1024) + QStringLiteral(" KiB");
    return QString::number(maxBytes) + QStringLiteral(" 字节");
}

BoundedFileRead tooLarge(std::size_t maxBytes) {
    return refused(FileRefusal::TooLarge, 0, QStringLiteral("文件超过 ") + limitText(maxBytes));
}

}  // namespace

BoundedFileRead readBoundedFile(const QString& path, BoundedFileOptions options) {
    // An empty path is reported as missing without asking the system.
    if (path.isEmpty()) return systemFailure(ENOENT);
    const QByteArray native = posix::nativePath(path);
    // Looked at before opening: opening a device or a FIFO can have effects of its own.
    struct stat entry {};
    // lstat describes the link itself, so with followLinks off a link fails the regular file test
    // below.
    const int looked =
        options.followLinks ? ::stat(native.constData(), &entry) : ::lstat(native.constData(), &entry);
    if (looked != 0) return systemFailure(errno);
    if (!S_ISREG(entry.st_mode)) return refused(FileRefusal::NotAFile, 0, QStringLiteral("只能读取普通文件"));
    // A file of exactly maxBytes is accepted.
    if (static_cast<std::uintmax_t>(entry.st_size) > options.maxBytes) return tooLarge(options.maxBytes);

    // O_NONBLOCK keeps the open from waiting for a writer if a FIFO has taken the file's place
    // since the look, and O_NOCTTY keeps a terminal from becoming the controlling one.
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    // Covers only the last part of the path; links among its folders are still followed.
    if (!options.followLinks) flags |= O_NOFOLLOW;
    posix::FileHandle file(::open(native.constData(), flags));
    if (!file.valid()) return systemFailure(errno);
    // The entry may have been replaced between the look and the open.
    struct stat opened {};
    if (::fstat(file.get(), &opened) != 0) return systemFailure(errno);
    if (!S_ISREG(opened.st_mode))
        return refused(FileRefusal::NotAFile, 0, QStringLiteral("只能读取普通文件"));
    if (static_cast<std::uintmax_t>(opened.st_size) > options.maxBytes) return tooLarge(options.maxBytes);

    // Sized from the file, one byte past the limit at most, so that growth since fstat shows.
    const std::size_t capacity =
        std::min<std::size_t>(options.maxBytes, static_cast<std::size_t>(opened.st_size)) + 1;
    BoundedFileRead read;
    read.bytes = QByteArray(static_cast<qsizetype>(capacity), Qt::Uninitialized);
    std::size_t total = 0;
    while (true) {
        if (total == capacity) {
            if (total > options.maxBytes) return tooLarge(options.maxBytes);
            // The file grew but is still within the limit: room for more, again one past it.
            const std::size_t grown = std::min<std::size_t>(options.maxBytes + 1, capacity * 2);
            if (grown <= total) return tooLarge(options.maxBytes);
            read.bytes.resize(static_cast<qsizetype>(grown));
        }
        const std::size_t room = static_cast<std::size_t>(read.bytes.size()) - total;
        const ssize_t got = ::read(file.get(), read.bytes.data() + total, room);
        if (got < 0) {
            // A signal interrupted the read before any byte arrived, so the same read is repeated
            // with total unchanged.
            if (errno == EINTR) continue;
            return systemFailure(errno);
        }
        if (got == 0) break;
        total += static_cast<std::size_t>(got);
    }
    if (total > options.maxBytes) return tooLarge(options.maxBytes);
    // The buffer was allocated uninitialized, so the part that was never filled has to be cut off:
    // 40 bytes read into 41 leave 40.
    read.bytes.truncate(static_cast<qsizetype>(total));
    return read;
}

}  // namespace nuv
