#pragma once

// The one reader of files that the user can reach (preferences, picked and imported files, export
// settings, files linked to a document). It never blocks on what is not a plain file: a FIFO, a
// device, a socket or a folder is refused before it is opened for reading, and the open itself is
// non-blocking, so a FIFO swapped in meanwhile cannot hold the thread either. Blocking on disk
// reads all the same: callers run it on a worker thread.

#include "domain/json.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <optional>

namespace nuv {

enum class FileRefusal {
    Missing,     // no entry of that name
    NotAFile,    // a folder, FIFO, device, socket (or, with links refused, a link)
    TooLarge,    // more than the limit, also when the file grew while it was read
    Unreadable,  // the system refused to open or read it
};

struct BoundedFileFailure {
    FileRefusal refusal = FileRefusal::Unreadable;
    int error = 0;  // errno for Missing and Unreadable, else 0
    // What the user is told: "文件不存在", "只能读取普通文件", "文件超过 {limit}" or the system's
    // own description of the failure.
    QString message;
};

struct BoundedFileRead {
    QByteArray bytes;
    std::optional<BoundedFileFailure> failure;
    bool ok() const noexcept { return !failure.has_value(); }
};

struct BoundedFileOptions {
    std::size_t maxBytes = kMaxFileBytes;  // a file of exactly this size is read
    bool followLinks = true;               // false: a symbolic link is refused as NotAFile
};

// Reads the whole file at `path`, at most `options.maxBytes` bytes.
BoundedFileRead readBoundedFile(const QString& path, BoundedFileOptions options = {});

}  // namespace nuv
