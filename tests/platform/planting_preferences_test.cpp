/*
 * Pins down how PlantingPreferencesStore reads and writes its JSON file: what a damaged file turns
 * into, which of two overlapping saves wins, and what remains after a write that fails. The tests
 * use a temporary folder and look at both current() and the bytes on disk. The two can differ,
 * because current() changes as soon as save() is called, while the file is known to be written
 * only once the task has been awaited.
 */
#include "platform/planting_preferences.h"

#include "domain/errors.h"

#include "platform/await_task.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace nuv {
namespace {

class PlantingPreferencesTest : public ::testing::Test {
protected:
    QString path() const { return dir.filePath(QString::fromLatin1(PlantingPreferencesStore::kFileName)); }
    void writeFile(const QByteArray& bytes) const {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray readFile() const {
        QFile file(path());
        // The marker keeps a file that cannot be opened apart from an empty one.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir dir;
};

// Fields fall back one by one: in {"autoLily":"no","potMode":"land"} the text "no" is not a bool,
// so autoLily becomes true while "land" is kept. An array, a cut-off object or an empty file gives
// both defaults, true and "roof".
TEST_F(PlantingPreferencesTest, LoadKeepsEachValidValueAndDefaultsTheRest) {
    struct Case {
        const char* file;  // nullptr: no file
        bool autoLily;
        const char* potMode;
    };
    const Case cases[] = {
        {nullptr, true, "roof"},
        {R"({"autoLily":"no","potMode":"land"})", true, "land"},
        {R"({"autoLily":false,"potMode":"sometimes"})", false, "roof"},
        {R"({"potMode":"ground","autoLily":false})", false, "ground"},
        {R"([false,"off"])", true, "roof"},
        {R"({"autoLily":false,)", true, "roof"},
        {"", true, "roof"},
    };
    for (const Case& c : cases) {
        // No case may see the file of the one before it.
        QFile::remove(path());
        if (c.file) writeFile(c.file);
        PlantingPreferencesStore store(dir.path());
        const PlantingPreferences loaded = test::awaitTask(store.load());
        EXPECT_EQ(loaded.autoLily, c.autoLily) << (c.file ? c.file : "no file");
        EXPECT_EQ(loaded.potMode.toStdString(), c.potMode) << (c.file ? c.file : "no file");
        EXPECT_EQ(store.current(), loaded);
    }
    // An empty folder path loads the defaults instead of failing.
    PlantingPreferencesStore nowhere{QString()};
    EXPECT_EQ(test::awaitTask(nowhere.load()), PlantingPreferences());
}

TEST_F(PlantingPreferencesTest, SavesRunInOrderAndTheFileEndsWithTheLast) {
    // Neither folder level exists yet, so saving has to create both.
    PlantingPreferencesStore store(dir.filePath(QStringLiteral("nested/support")));
    auto first = store.save(PlantingPreferences().copy(false, QStringLiteral("off")));
    EXPECT_EQ(store.current().potMode, QStringLiteral("off"));  // current at once
    auto second = store.save(PlantingPreferences().copy(true, QStringLiteral("land")));
    EXPECT_EQ(store.current().potMode, QStringLiteral("land"));
    // Awaited in reverse on purpose: the order of writes must follow the calls to save(), not who
    // waits first.
    test::awaitTask(std::move(second));
    test::awaitTask(std::move(first));
    QFile file(store.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray(R"({"autoLily":true,"potMode":"land"})"));
}

TEST_F(PlantingPreferencesTest, AFailedWriteKeepsTheOldFileLeavesNoTemporaryAndBlocksNothing) {
    PlantingPreferencesStore store(dir.path());
    // A folder in the file's place makes the final rename fail.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("planting-preferences.json/inside")));
    const auto value = PlantingPreferences().copy(false);
    EXPECT_THROW(test::awaitTask(store.save(value)), FileSystemError);
    // The value stays in force although it did not reach the disk.
    EXPECT_EQ(store.current(), value);
    // Hidden entries are listed too, so a leftover temporary with a leading dot would show up
    // beside the blocking folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("planting-preferences.json")});

    ASSERT_TRUE(QDir(path()).removeRecursively());
    // The same store is used again: an earlier failure must not hold up later saves.
    test::awaitTask(store.save(value));
    EXPECT_EQ(readFile(), QByteArray(R"({"autoLily":false,"potMode":"roof"})"));
}

}  // namespace
}  // namespace nuv
