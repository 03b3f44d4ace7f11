/*
 * Wraps POSIX file calls so that a failure becomes a FileSystemError whose text is picked from
 * errno. The functions can be chained to replace a file: createExclusive under a temporary name in
 * the target's folder, writeAllAndSync, close, renameOver, then syncFolder, with removeQuietly
 * after a failure. FileHandle owns the descriptor meanwhile, so an exception on the way still
 * closes it.
 */
#include "storage/posix_file.h"

#include <fcntl.h>
#include <unistd.h>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>

#include "domain/errors.h"

namespace nuv::posix {
namespace {

const QString kWriteFailed = QStringLiteral("无法写入文件");

// Reads errno, so call it right after the failed call.
[[noreturn]] void fail(const QString& path) {
    throw FileSystemError(failureText(errno, kWriteFailed), path);
}

}  // namespace

QString failureText(int error, const QString& fallback) {
    switch (error) {
        case ENAMETOOLONG:
            return QStringLiteral("文件名过长");
        case EACCES:
        case EPERM:
            return QStringLiteral("没有权限访问此位置");
        case EROFS:
            return QStringLiteral("此位置只读");
        case ENOSPC:
        case EDQUOT:
            return QStringLiteral("磁盘空间不足");
        default:
            return fallback;
    }
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        // Without the self-check above, a self-move would close the descriptor and then keep its
        // stale number.
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

FileHandle::~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
}

int FileHandle::release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void FileHandle::close(const QString& path) {
    // Ownership is given up before closing, so when fail() throws the destructor does not close
    // the same number again. An empty handle passes through without an error.
    const int fd = release();
    // Linux releases the descriptor even when close reports EINTR, so it is never retried.
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) fail(path);
}

QByteArray nativePath(const QString& path) {
    return QFile::encodeName(path);
}

std::optional<struct stat> entryStatus(const QString& path) {
    struct stat st {};
    if (::lstat(nativePath(path).constData(), &st) == 0) return st;
    // ENOTDIR means a parent in the path is not a folder, so the entry cannot exist either.
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    throw FileSystemError(failureText(errno, QStringLiteral("无法读取文件信息")), path);
}

bool isFolder(const QString& path) {
    struct stat st {};
    return ::stat(nativePath(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

FileHandle createExclusive(const QString& path, mode_t mode) {
    // The process umask still trims mode: 0666 under umask 022 creates a 0644 file.
    const int fd =
        ::open(nativePath(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) fail(path);
    return FileHandle(fd);
}

void writeAllAndSync(const FileHandle& file, QByteArrayView bytes, const QString& path) {
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(file.get(), data, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(path);
        }
        // A short write moves on: if 4 of 10 bytes are taken, the next call starts at byte 4 with
        // 6 left.
        data += n;
        left -= n;
    }
    if (::fsync(file.get()) != 0) fail(path);
}

void syncFolder(const QString& folder) {
    FileHandle dir(::open(nativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) fail(folder);
    // Some file systems cannot sync a folder (EINVAL); the rename itself has still happened.
    if (::fsync(dir.get()) != 0 && errno != EINVAL) fail(folder);
}

void renameOver(const QString& from, const QString& to) {
    if (::rename(nativePath(from).constData(), nativePath(to).constData()) != 0) fail(to);
}

void removeQuietly(const QString& path) noexcept {
    ::unlink(nativePath(path).constData());
}

QString randomSuffix() {
    // 64 bits in base 36 give at most 13 characters from 0-9 and a-z.
    return QString::number(QRandomGenerator::system()->generate64(), 36);
}

QString folderOf(const QString& path) {
    return QFileInfo(path).path();
}

}  // namespace nuv::posix
