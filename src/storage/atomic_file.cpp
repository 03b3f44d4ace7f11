/*
 * Replaces a file's content through a temporary sibling and a rename, with the posix helpers doing
 * the single steps.
 */
#include "storage/atomic_file.h"

#include <sys/stat.h>
#include <cerrno>

#include "domain/errors.h"
#include "storage/posix_file.h"

namespace nuv {

void atomicWriteFile(const QString& path, QByteArrayView bytes) {
    const QString folder = posix::folderOf(path);
    if (!posix::isFolder(folder)) throw FileSystemError(QStringLiteral("保存目录不存在"), folder);
    const auto target = posix::entryStatus(path);

    const QString temporary = path + QStringLiteral(".nuv-tmp-") + posix::randomSuffix();
    posix::FileHandle file = posix::createExclusive(temporary);
    try {
        // The mask drops the file type bits: mode 0100640 is applied as 0640. Without a regular
        // target the temporary keeps the mode it was created with.
        if (target && S_ISREG(target->st_mode) && ::fchmod(file.get(), target->st_mode & 07777) != 0)
            throw FileSystemError(QStringLiteral("无法写入文件"), temporary);
        posix::writeAllAndSync(file, bytes, temporary);
        // Closed inside the try, so a failure here still prevents the rename.
        file.close(temporary);
        posix::renameOver(temporary, path);
    } catch (...) {
        posix::removeQuietly(temporary);
        throw;
    }
    posix::syncFolder(folder);
}

}  // namespace nuv
