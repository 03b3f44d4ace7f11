#pragma once

#include <QByteArrayView>
#include <QString>

namespace nuv {

// Replaces the file at `path` with `bytes` so that a reader (or a crash) sees either the old or the
// new content, never a mix: the bytes go to a temporary file beside the target, which is flushed
// to disk and renamed over the target; then the folder is synced so the rename itself is durable.
// The new file keeps an existing target's permissions. The folder must exist. Every failure is a
// FileSystemError naming the path; the target is then unchanged and no temporary file remains.
// Blocking: call it off the GUI thread.
void atomicWriteFile(const QString& path, QByteArrayView bytes);

}  // namespace nuv
