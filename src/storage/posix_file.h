#pragma once

// Small POSIX helpers shared by the file writers of this layer. Every failure is a FileSystemError
// carrying the path it concerns.

#include <sys/stat.h>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace nuv::posix {

// An owned file descriptor, closed on destruction.
class FileHandle {
  public:
    FileHandle() = default;
    explicit FileHandle(int fd) noexcept : fd_(fd) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    FileHandle(FileHandle&& other) noexcept : fd_(other.release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept;
    ~FileHandle();

    int get() const noexcept { return fd_; }
    bool valid() const noexcept { return fd_ >= 0; }
    int release() noexcept;
    // Closes now and reports a failed close (which can be the first sign of a failed write).
    void close(const QString& path);

  private:
    int fd_ = -1;
};

QByteArray nativePath(const QString& path);

// What the user is told when the system refused a file operation with `error` (an errno value):
// the common reasons by name, else `fallback`.
QString failureText(int error, const QString& fallback);

// The entry at `path` without following a link; nullopt when there is none.
std::optional<struct stat> entryStatus(const QString& path);

// True when `path` is a folder or a link to one (a folder reached through a link still holds
// the files written into it).
bool isFolder(const QString& path);

// Creates `path` for writing; fails if any entry of that name exists (no link is followed).
FileHandle createExclusive(const QString& path, mode_t mode = 0666);

// Writes every byte (retrying short writes and interrupts), then fsyncs the file.
void writeAllAndSync(const FileHandle& file, QByteArrayView bytes, const QString& path);

// fsync of a folder, so that a rename or a new entry in it survives a power loss.
void syncFolder(const QString& folder);

// POSIX rename: replaces `to` in one step (QFile::rename refuses to overwrite).
void renameOver(const QString& from, const QString& to);

// Removes the entry if it exists; errors are ignored (used on the way out of a failure).
void removeQuietly(const QString& path) noexcept;

// A random suffix for temporary names, from the system's secure generator.
QString randomSuffix();

// The folder part of an absolute or relative path ("." for a bare name).
QString folderOf(const QString& path);

}  // namespace nuv::posix
