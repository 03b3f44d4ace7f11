// Files the user can reach are read through one bounded reader that never blocks: a FIFO, a
// device or a folder in place of a file is refused at once, so start-up never hangs on one.

#include "domain/errors.h"
#include "embedding/method_channel.h"
#include "platform/app_language.h"
#include "platform/export_preferences.h"
#include "platform/planting_preferences.h"
#include "storage/bounded_file.h"

#include "platform/await_task.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace nuv {
namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

void makeFifo(const QString& path) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
}

// Should a read block on the FIFO anyway, this opens its other end after a while so that the test
// fails instead of hanging; `unblocked` then tells. Opening a FIFO for writing without blocking
// succeeds only while a reader is waiting in open(), so a reader that refused it never trips it.
class FifoWatchdog {
  public:
    explicit FifoWatchdog(QString path) : path_(QFile::encodeName(path)) {
        thread_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            while (!stop_) {
                if (wake_.wait_for(lock, std::chrono::seconds(2)) == std::cv_status::timeout) {
                    const int fd = ::open(path_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (fd >= 0) {
                        unblocked_ = true;
                        ::close(fd);
                    }
                }
            }
        });
    }
    ~FifoWatchdog() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    bool unblocked() const { return unblocked_; }

  private:
    QByteArray path_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::atomic<bool> unblocked_{false};
    std::thread thread_;
};

TEST(BoundedFileTest, ReadsPlainFilesUpToTheLimitAndRefusesEverythingElseWithoutBlocking) {
    QTemporaryDir dir;
    const QString exact = dir.filePath(QStringLiteral("exact"));
    const QString over = dir.filePath(QStringLiteral("over"));
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    const QString folder = dir.filePath(QStringLiteral("folder"));
    const QString link = dir.filePath(QStringLiteral("link"));
    writeFile(exact, QByteArray(16, 'a'));
    writeFile(over, QByteArray(17, 'a'));
    makeFifo(fifo);
    QDir().mkpath(folder);
    ASSERT_TRUE(QFile::link(exact, link));
    FifoWatchdog watchdog(fifo);

    struct Case {
        QString path;
        bool followLinks;
        std::optional<FileRefusal> refusal;
        const char* message;
    };
    const Case cases[] = {
        {exact, true, std::nullopt, ""},
        {link, true, std::nullopt, ""},
        {link, false, FileRefusal::NotAFile, "只能读取普通文件"},
        {over, true, FileRefusal::TooLarge, "文件超过 16 字节"},
        {dir.filePath(QStringLiteral("missing")), true, FileRefusal::Missing, "文件不存在"},
        {fifo, true, FileRefusal::NotAFile, "只能读取普通文件"},
        {folder, true, FileRefusal::NotAFile, "只能读取普通文件"},
        {QStringLiteral("/dev/zero"), true, FileRefusal::NotAFile, "只能读取普通文件"},
    };
    for (const Case& c : cases) {
        const BoundedFileRead read = readBoundedFile(c.path, {.maxBytes = 16, .followLinks = c.followLinks});
        SCOPED_TRACE(c.path.toStdString());
        if (!c.refusal) {
            ASSERT_TRUE(read.ok()) << read.failure->message.toStdString();
            EXPECT_EQ(read.bytes, QByteArray(16, 'a'));
        } else {
            ASSERT_FALSE(read.ok());
            EXPECT_EQ(read.failure->refusal, *c.refusal);
            EXPECT_EQ(read.failure->message.toStdString(), c.message);
        }
    }
    EXPECT_FALSE(watchdog.unblocked());
}

TEST(UserFilesTest, APreferenceFileThatIsAFifoIsIgnoredWithoutBlocking) {
    QTemporaryDir dir;
    const QString language = dir.filePath(QString::fromLatin1(AppLanguage::kPreferencesFileName));
    const QString planting = dir.filePath(QString::fromLatin1(PlantingPreferencesStore::kFileName));
    const QString exports = dir.filePath(QString::fromLatin1(ExportPreferences::kFileName));
    makeFifo(language);
    makeFifo(planting);
    makeFifo(exports);
    FifoWatchdog languageWatch(language);
    FifoWatchdog plantingWatch(planting);
    FifoWatchdog exportsWatch(exports);

    AppLanguage app(dir.path(), nullptr);
    test::awaitTask(app.load());
    EXPECT_EQ(app.locale(), QStringLiteral("zh"));

    PlantingPreferencesStore store(dir.path());
    EXPECT_EQ(test::awaitTask(store.load()), PlantingPreferences());

    // The export folder is asked for only when a file is saved; there the reader's refusal is
    // the message.
    Messenger appEnd;
    Messenger hostEnd;
    Messenger::link(appEnd, hostEnd);
    const ExportPreferences preferences(dir.path(), dir.filePath(QStringLiteral("Documents")),
                                        MethodChannel(QStringLiteral("nuv_formation_editor/files"), &appEnd));
    try {
        test::awaitTask(preferences.loadDirectory());
        ADD_FAILURE() << "a FIFO as export preferences was read";
    } catch (const FileSystemError& error) {
        EXPECT_EQ(error.message().toStdString(), "只能读取普通文件");
        EXPECT_EQ(error.path(), exports);
    }

    EXPECT_FALSE(languageWatch.unblocked());
    EXPECT_FALSE(plantingWatch.unblocked());
    EXPECT_FALSE(exportsWatch.unblocked());
}

}  // namespace
}  // namespace nuv
