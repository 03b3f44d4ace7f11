/*
 * Tests replacing a file while keeping its old bytes in a backup, restoring such a backup, and the
 * plain atomic write without one. A replacement reads the target, writes a backup and a JSON
 * sidecar next to it, checks the target again and then puts the new content in place. The fixture
 * fixes the clock and the random number, so the names of backup and temporary file are known in
 * advance, and its hook lets a test act just before the second check. Failures are judged by their
 * message and by what is left in the folder.
 */
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <functional>
#include <QDir>
#include <QFileInfo>

#include "storage/atomic_file.h"
#include "storage/file_backups.h"
#include "storage/posix_file.h"
#include "storage_test_support.h"

namespace nuv {
namespace {

using testing::await;
using testing::errorOf;
using testing::fileBytes;

// The assertion ends this helper only; the calling test runs on. The file is closed when the
// function returns, so a later read sees the bytes.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Names in the folder other than the target itself.
QStringList leftovers(const QTemporaryDir& dir, const QString& except = QStringLiteral("target.txt")) {
    // Hidden and system entries are included so that a stray temporary file or a dangling link
    // shows up. Folders are not listed.
    QStringList names =
        QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    names.removeAll(except);
    return names;
}

// The order of the members matters: target is built from dir. The callbacks capture this and read
// micros and hook at the time of the call, so a test can change either between two replacements.
// With the random number fixed at 42, two backups of one target need different values of micros.
class Backups : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    QString target = dir.filePath(QStringLiteral("target.txt"));
    std::int64_t micros = 1'700'000'000'123'456;
    std::function<void(const QString&)> hook;
    FileBackups backups{FileBackupsOptions{.nowMicros = [this] { return micros; },
                                           .random = [] { return 42u; },
                                           .pool = nullptr,
                                           .beforeRecheck =
                                               [this](const QString& path) {
                                                   if (hook) hook(path);
                                               }}};

    // Waits for the job and returns the path of the backup, or nothing if there was no file to
    // back up.
    std::optional<QString> replace(const QByteArray& bytes) { return await(backups.replace(target, bytes)); }
};

TEST(Checksum, IsTheStandardCrc32) {
    // cbf43926 is the published check value of CRC-32 for these nine digits. The empty input shows
    // that the text keeps its leading zeros and has eight digits.
    EXPECT_EQ(FileBackups::checksum(QByteArrayView("123456789")), QStringLiteral("cbf43926"));
    EXPECT_EQ(FileBackups::checksum(QByteArrayView("")), QStringLiteral("00000000"));
    EXPECT_EQ(FileBackups::checksum(QByteArrayView("a")), QStringLiteral("e8b7be43"));
}

TEST_F(Backups, ANewFileIsWrittenWithoutBackup) {
    EXPECT_FALSE(replace("new"));
    EXPECT_EQ(fileBytes(target), "new");
    EXPECT_TRUE(leftovers(dir).isEmpty());
}

TEST_F(Backups, ReplacingKeepsTheOldBytesAndTheirSidecar) {
    // The explicit length keeps the NUL and what follows: 3 + 1 + 5 = 9 bytes. A copy that treated
    // the content as a C string would stop after "old".
    writeFile(target, QByteArray("old\0bytes", 9));
    ::chmod(target.toUtf8().constData(), 0640);
    const auto backup = replace("new");
    ASSERT_TRUE(backup);
    // The name carries the full microsecond stamp and the random number. In the sidecar the same
    // stamp becomes a UTC time, with 123456 as its fraction.
    EXPECT_EQ(*backup, target + QStringLiteral(".nuv-backup-1700000000123456-42.bak"));
    EXPECT_EQ(fileBytes(target), "new");
    EXPECT_EQ(fileBytes(*backup), QByteArray("old\0bytes", 9));
    EXPECT_EQ(fileBytes(*backup + QStringLiteral(".json")).toStdString(),
              R"({"schemaVersion":1,"originalPath":")" + target.toStdString() +
                  R"(","createdAt":"2023-11-14T22:13:20.123456Z","bytes":9,"crc32":")" +
                  FileBackups::checksum(QByteArray("old\0bytes", 9)).toStdString() + R"("})");
    struct stat st {};
    ::stat(target.toUtf8().constData(), &st);
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // the new file keeps the target's permissions
    EXPECT_EQ(leftovers(dir).size(), 2);  // backup and sidecar; no temporary file
    // Whole milliseconds are written without the microsecond digits.
    micros = 1'700'000'000'120'000;
    const auto second = replace("newer");
    EXPECT_TRUE(
        fileBytes(*second + QStringLiteral(".json")).contains("\"createdAt\":\"2023-11-14T22:13:20.120Z\""));
}

TEST_F(Backups, AChangeBetweenTheReadsIsNotOverwritten) {
    writeFile(target, "first");
    // Runs after the first read and before the recheck, which is when another program's write
    // would otherwise be lost.
    hook = [](const QString& path) { writeFile(path, "someone else"); };
    QString error;
    QString errorPath;
    // Caught by hand because errorOf yields the message alone and the path is checked too. If
    // nothing is thrown, both texts stay empty and the checks below fail.
    try {
        replace("mine");
    } catch (const FileSystemError& e) {
        error = e.message();
        errorPath = e.path();
    }
    EXPECT_EQ(error, QStringLiteral("文件已被其他程序修改，未覆盖；请重新打开或另存为"));
    EXPECT_EQ(errorPath, target);
    EXPECT_EQ(fileBytes(target), "someone else");
    // The backup of the first read stays even though the replacement is refused; the temporary
    // file does not.
    EXPECT_EQ(fileBytes(target + QStringLiteral(".nuv-backup-1700000000123456-42.bak")), "first");
    EXPECT_FALSE(QFile::exists(target + QStringLiteral(".nuv-tmp-1700000000123456-42")));
    // A file that appears meanwhile counts as a change too.
    QFile::remove(target);
    // The target is missing at the first look, so no backup is made this time. The file that the
    // hook creates must still stop the write.
    hook = [](const QString& path) { writeFile(path, "appeared"); };
    EXPECT_THROW(replace("mine"), FileSystemError);
    EXPECT_EQ(fileBytes(target), "appeared");
}

TEST_F(Backups, OnlyPlainFilesInExistingFoldersAreReplaced) {
    writeFile(dir.filePath(QStringLiteral("real.txt")), "real");
    const QString link = dir.filePath(QStringLiteral("link.txt"));
    QFile::link(dir.filePath(QStringLiteral("real.txt")), link);
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    const QString notPlain = QStringLiteral("只能保存到普通文件，不能覆盖链接或目录");
    // The link points to a plain file and is refused all the same. The last check of this test
    // shows that nothing was written through it.
    EXPECT_EQ(errorOf([&] { await(backups.replace(link, "x")); }), notPlain);
    EXPECT_EQ(errorOf([&] { await(backups.replace(dir.filePath(QStringLiteral("folder")), "x")); }),
              notPlain);
    EXPECT_EQ(errorOf([&] { await(backups.replace(QStringLiteral("relative.txt"), "x")); }),
              QStringLiteral("文件路径必须为绝对路径"));
    try {
        await(backups.replace(dir.filePath(QStringLiteral("missing/x.txt")), "x"));
        ADD_FAILURE();
    } catch (const FileSystemError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("保存目录不存在"));
        // The error names the folder that is missing, not the file that was to be saved.
        EXPECT_EQ(e.path(), dir.filePath(QStringLiteral("missing")));
    }
    EXPECT_EQ(fileBytes(dir.filePath(QStringLiteral("real.txt"))), "real");
}

TEST_F(Backups, AFailedWriteSaysWhy) {
    // 86 three-byte characters: 258 bytes, over the 255 a Linux file name may have.
    const QString tooLong = dir.filePath(QString(86, QChar(0x9635)) + QStringLiteral(".png"));
    struct Case {
        const char* name;
        std::function<void()> write;
    };
    const Case cases[] = {
        {"replace", [&] { await(backups.replace(tooLong, "x")); }},
        {"atomic write", [&] { atomicWriteFile(tooLong, QByteArrayView("x")); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf(c.write), QStringLiteral("文件名过长")) << c.name;
    }
    // Reasons by name where the system gives a common one.
    EXPECT_EQ(posix::failureText(EROFS, QStringLiteral("无法写入文件")), QStringLiteral("此位置只读"));
    EXPECT_EQ(posix::failureText(ENOSPC, QStringLiteral("无法写入文件")), QStringLiteral("磁盘空间不足"));
    EXPECT_EQ(posix::failureText(EIO, QStringLiteral("无法写入文件")), QStringLiteral("无法写入文件"));
}

// A folder reached through a link (a Documents folder that is a link, say) is a folder.
TEST_F(Backups, AFolderReachedThroughALinkIsWrittenInto) {
    // The rule against links concerns the last part of the path. Here that part is a plain file,
    // and the link is a folder on the way to it.
    QDir(dir.path()).mkdir(QStringLiteral("real"));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("real")), dir.filePath(QStringLiteral("linked"))));
    const QString viaLink = dir.filePath(QStringLiteral("linked/x.txt"));
    EXPECT_FALSE(await(backups.replace(viaLink, "one")));
    const auto backup = await(backups.replace(viaLink, "two"));
    ASSERT_TRUE(backup);
    EXPECT_EQ(fileBytes(dir.filePath(QStringLiteral("real/x.txt"))), "two");
    EXPECT_EQ(fileBytes(*backup), "one");
    atomicWriteFile(dir.filePath(QStringLiteral("linked/p.json")), QByteArrayView("{}"));
    EXPECT_EQ(fileBytes(dir.filePath(QStringLiteral("real/p.json"))), "{}");
}

TEST_F(Backups, TheSizeLimitIsEightMebibytes) {
    // 8 × 1024 × 1024 = 8'388'608 bytes is still accepted and one byte more is not. The size check
    // after the refusal shows that the first content is still there.
    EXPECT_FALSE(replace(QByteArray(8'388'608, 'a')));
    EXPECT_EQ(errorOf([&] { replace(QByteArray(8'388'609, 'b')); }), QStringLiteral("文件超过 8 MiB"));
    EXPECT_EQ(QFileInfo(target).size(), 8'388'608);
    writeFile(target, QByteArray(8'388'609, 'c'));  // an existing target that is too large to back up
    // The new content is small, but the old content could not be kept, so the target is left
    // alone.
    EXPECT_EQ(errorOf([&] { replace("small"); }), QStringLiteral("文件超过 8 MiB"));
    EXPECT_EQ(QFileInfo(target).size(), 8'388'609);
}

TEST_F(Backups, ReplacementsOfOnePathRunInTurn) {
    // Through one object, and through two copies of it (what two features of one engine hold).
    for (const bool copies : {false, true}) {
        SCOPED_TRACE(copies);
        writeFile(target, "zero");
        hook = [this](const QString&) { micros += 1; };  // each job takes its own stamp
        FileBackups other = backups;
        // Both jobs are started before either is awaited. If they overlapped, both could read
        // "zero"; the second backup holding "one" proves that the second job began from the first
        // one's result. The copied object has to wait its turn just the same.
        auto first = backups.replace(target, "one");
        auto second = (copies ? other : backups).replace(target, "two");
        const auto firstBackup = await(std::move(first));
        const auto secondBackup = await(std::move(second));
        ASSERT_TRUE(firstBackup && secondBackup);
        EXPECT_EQ(fileBytes(*firstBackup), "zero");
        EXPECT_EQ(fileBytes(*secondBackup), "one");
        EXPECT_EQ(fileBytes(target), "two");
    }
}

TEST_F(Backups, TheSidecarIsCreatedExclusively) {
    writeFile(target, "old");
    const QString sidecar = target + QStringLiteral(".nuv-backup-1700000000123456-42.bak.json");
    // Takes the sidecar's name in advance, which the fixed stamp and random number make possible.
    // Without the sidecar a backup could not be checked later, so the replacement fails before the
    // target is touched.
    writeFile(sidecar, "someone's file");
    EXPECT_THROW(replace("new"), FileSystemError);
    EXPECT_EQ(fileBytes(target), "old");
    EXPECT_EQ(fileBytes(sidecar), "someone's file");
    EXPECT_FALSE(QFile::exists(target + QStringLiteral(".nuv-tmp-1700000000123456-42")));
}

TEST_F(Backups, ATakenTemporaryNameFailsAndItsFileStays) {
    writeFile(target, "old");
    const QString temporary = target + QStringLiteral(".nuv-tmp-1700000000123456-42");
    // Cleaning up after the failure must not remove this file, because the job did not create it.
    writeFile(temporary, "someone's file");
    EXPECT_THROW(replace("new"), FileSystemError);
    EXPECT_EQ(fileBytes(target), "old");
    EXPECT_EQ(fileBytes(temporary), "someone's file");
}

TEST_F(Backups, RestoreChecksTheBackupAgainstItsSidecar) {
    writeFile(target, "original");
    const QString backup = *replace("edited");
    const QString otherTarget = dir.filePath(QStringLiteral("other.txt"));
    // The sidecar records the original path, so a backup can be restored only to the file it came
    // from.
    EXPECT_EQ(errorOf([&] { await(backups.restoreBackup(backup, otherTarget)); }),
              QStringLiteral("备份与目标文件不匹配"));
    const QString link = dir.filePath(QStringLiteral("link.bak"));
    QFile::link(backup, link);
    EXPECT_EQ(errorOf([&] { await(backups.restoreBackup(link, target)); }),
              QStringLiteral("备份不是普通文件"));
    // 7 bytes against the 8 in the sidecar. The next case has 8 bytes again, so only the checksum
    // can tell it apart.
    writeFile(backup, "origina");  // truncated
    EXPECT_EQ(errorOf([&] { await(backups.restoreBackup(backup, target)); }),
              QStringLiteral("备份长度不匹配"));
    writeFile(backup, "Original");  // same length, other bytes
    EXPECT_EQ(errorOf([&] { await(backups.restoreBackup(backup, target)); }), QStringLiteral("备份校验失败"));
    EXPECT_EQ(fileBytes(target), "edited");
    writeFile(backup, "original");
    // Restoring makes a backup of its own. With an unchanged stamp its name would be that of the
    // backup being restored.
    micros += 1000;
    const auto newBackup = await(backups.restoreBackup(backup, target));
    EXPECT_EQ(fileBytes(target), "original");
    ASSERT_TRUE(newBackup);
    // The restore can itself be undone: the content it replaced is in the new backup.
    EXPECT_EQ(fileBytes(*newBackup), "edited");
    // An oversized sidecar is refused by size, not read whole.
    writeFile(backup + QStringLiteral(".json"), QByteArray(8'388'609, ' '));
    EXPECT_EQ(errorOf([&] { await(backups.restoreBackup(backup, target)); }),
              QStringLiteral("文件超过 8 MiB"));
}

TEST(AtomicFile, ReplacesWholeKeepingPermissionsAndLeavesNoTemporary) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.json"));
    atomicWriteFile(path, QByteArrayView("{\"a\":1}"));
    EXPECT_EQ(fileBytes(path), "{\"a\":1}");
    ::chmod(path.toUtf8().constData(), 0600);
    // The mode was changed to 0600 after the first write, so the second has to take it over from
    // the existing file; a newly created file would not have it by itself.
    atomicWriteFile(path, QByteArrayView("{}"));
    EXPECT_EQ(fileBytes(path), "{}");
    struct stat st {};
    ::stat(path.toUtf8().constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("preferences.json")});
    try {
        atomicWriteFile(dir.filePath(QStringLiteral("missing/p.json")), QByteArrayView("{}"));
        ADD_FAILURE();
    } catch (const FileSystemError& e) {
        // As with a replacement, the path in the error is that of the missing folder.
        EXPECT_EQ(e.path(), dir.filePath(QStringLiteral("missing")));
    }
    // A folder where the file should be cannot be replaced; the folder stays.
    QDir(dir.path()).mkdir(QStringLiteral("taken"));
    EXPECT_THROW(atomicWriteFile(dir.filePath(QStringLiteral("taken")), QByteArrayView("{}")),
                 FileSystemError);
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("taken"))).isDir());
    // The listing leaves folders out, so taken does not appear, while a temporary file left by the
    // failed write would.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("preferences.json")});
}

}  // namespace
}  // namespace nuv
