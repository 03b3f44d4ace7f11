/*
 * Checks how the export folder is chosen, stored and asked for, using real folders under a
 * temporary root and a linked channel whose host end gives one prepared reply. Tests store and
 * load through the public calls and also read the JSON file directly, because a stored value and
 * the folder it leads to can differ. The folder in force falls back to a default inside the
 * documents folder whenever the stored choice does not count.
 */
#include "platform/export_preferences.h"

#include "domain/errors.h"
#include "embedding/method_channel.h"

#include "platform/await_task.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace nuv {
namespace {

class ExportPreferencesTest : public ::testing::Test {
protected:
    ExportPreferencesTest() {
        Messenger::link(appEnd, hostEnd);
        // Only the documents folder is made here. The support folder is left out, so storing a
        // choice also shows that its folder gets created.
        QDir().mkpath(documents());
        host.setMethodCallHandler([this](const MethodCall& call, const MethodResult& result) {
            calls.push_back(call);
            // `answer` is read at each call, so a test can set a new reply between two picks.
            result.reply(answer);
        });
    }
    QString documents() const { return root.filePath(QStringLiteral("Documents")); }
    QString support() const { return root.filePath(QStringLiteral("Support")); }
    QString defaultFolder() const { return documents() + QStringLiteral("/NuvFormationEditor"); }
    // The documents folder is a parameter so that a test can pass a null string for a system
    // without one.
    ExportPreferences preferences(QString documentsFolder) {
        return ExportPreferences(support(), std::move(documentsFolder),
                                 MethodChannel(QString::fromLatin1(kFilesChannel), &appEnd));
    }
    // The marker tells a file that was never written from one that is empty, and it cannot equal
    // any stored JSON.
    QByteArray stored() const {
        QFile file(support() + QStringLiteral("/export-preferences.json"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    QString makeFolder(const QString& name) const {
        const QString path = root.filePath(name);
        QDir().mkpath(path);
        return path;
    }

    static constexpr const char* kFilesChannel = "nuv_formation_editor/files";
    QTemporaryDir root;
    Messenger appEnd;
    Messenger hostEnd;
    MethodChannel host{QString::fromLatin1(kFilesChannel), &hostEnd};
    ChannelReply answer;
    std::vector<MethodCall> calls;
};

TEST_F(ExportPreferencesTest, WithoutAChoiceTheDefaultFolderIsUsedAndCreated) {
    auto prefs = preferences(documents());
    EXPECT_EQ(test::awaitTask(prefs.loadDirectory()), defaultFolder());
    // Loading only works out the path; it is ensureDirectory() that creates the folder.
    EXPECT_FALSE(QFileInfo::exists(defaultFolder()));
    EXPECT_EQ(test::awaitTask(prefs.ensureDirectory()), defaultFolder());
    EXPECT_TRUE(QFileInfo(defaultFolder()).isDir());
    EXPECT_EQ(prefs.defaultDirectory(), defaultFolder());
}

TEST_F(ExportPreferencesTest, StoredFoldersThatCountAsNoChoice) {
    auto prefs = preferences(documents());
    const QString legacy = makeFolder(QStringLiteral("Documents/NUV Formation Editor"));
    const QString gone = makeFolder(QStringLiteral("gone"));
    const QString other = makeFolder(QStringLiteral("Exports"));
    struct Case {
        QString chosen;
        QString expected;
        const char* file;  // expected file text, or nullptr for the chosen folder itself
    };
    // The rows run in order on one preferences object, each replacing the choice before it.
    // Documents itself, the same path spelled with "/./", and the older folder name all lead to
    // the default.
    const std::vector<Case> cases = {
        {documents(), defaultFolder(), nullptr},
        {documents() + QStringLiteral("/./"), defaultFolder(), nullptr},
        {legacy, defaultFolder(), nullptr},
        {defaultFolder(), defaultFolder(), R"({"directory":null})"},
        {QStringLiteral("  ") + defaultFolder() + QStringLiteral("/ "), defaultFolder(), R"({"directory":null})"},
        {QStringLiteral(" "), defaultFolder(), R"({"directory":null})"},
        {other, other, nullptr},
        {gone, defaultFolder(), nullptr},  // removed after storing
    };
    for (const Case& c : cases) {
        test::awaitTask(prefs.setDirectory(c.chosen));
        // Removed only after storing, because setDirectory() refuses a folder that does not exist.
        // Loading therefore has to check again.
        if (c.chosen == gone) QDir(gone).removeRecursively();
        EXPECT_EQ(test::awaitTask(prefs.loadDirectory()), c.expected) << c.chosen.toStdString();
        // Choosing the default folder, even with spaces or a final slash around it, is stored as
        // null and not as a path. A blank choice gives the same file.
        if (c.file) {
            EXPECT_EQ(stored(), QByteArray(c.file)) << c.chosen.toStdString();
        }
    }
    test::awaitTask(prefs.setDirectory(std::nullopt));
    EXPECT_EQ(stored(), QByteArray(R"({"directory":null})"));
}

TEST_F(ExportPreferencesTest, RefusedChoicesLeaveTheFileUnchanged) {
    auto prefs = preferences(documents());
    const QString other = makeFolder(QStringLiteral("Exports"));
    // A valid choice is stored first, so the later comparison would notice a refused choice that
    // cleared or rewrote the file.
    test::awaitTask(prefs.setDirectory(other));
    const QByteArray before = stored();
    // One path is relative, the other absolute but absent; both get the same message and an error
    // without a path.
    for (const QString& bad : {QStringLiteral("relative/folder"), root.filePath(QStringLiteral("missing"))}) {
        try {
            test::awaitTask(prefs.setDirectory(bad));
            ADD_FAILURE() << "accepted " << bad.toStdString();
        } catch (const FileSystemError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("请选择存在的绝对目录"));
            EXPECT_TRUE(e.path().isEmpty());
        }
    }
    EXPECT_EQ(stored(), before);

    // Broken files count as no choice.
    for (const char* text : {"{not json", R"({"directory":7})", R"(["/tmp"])"}) {
        QFile file(support() + QStringLiteral("/export-preferences.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        // Closing flushes the text to disk before loadDirectory() reads the file through its own
        // handle.
        file.close();
        EXPECT_EQ(test::awaitTask(prefs.loadDirectory()), defaultFolder()) << text;
    }
}

TEST_F(ExportPreferencesTest, SavedFilesMoveTheExportFolder) {
    auto prefs = preferences(documents());
    const QString other = makeFolder(QStringLiteral("Elsewhere"));
    // The image is never created; only the folder part of the path has to exist.
    test::awaitTask(prefs.rememberSavedFile(other + QStringLiteral("/a.png")));
    EXPECT_EQ(test::awaitTask(prefs.loadDirectory()), other);
    // Neither a relative path nor one in a missing folder may raise an error or replace the
    // remembered folder. awaitTask would rethrow a failure, so reaching the next check shows there
    // was none.
    test::awaitTask(prefs.rememberSavedFile(QStringLiteral("relative/b.png")));
    test::awaitTask(prefs.rememberSavedFile(root.filePath(QStringLiteral("missing/c.png"))));  // swallowed
    EXPECT_EQ(test::awaitTask(prefs.loadDirectory()), other);
}

TEST_F(ExportPreferencesTest, WithoutDocumentsOnlyAStoredFolderCounts) {
    auto prefs = preferences(QString());
    // Without a documents folder there is no default: loading reports that as no value, while
    // asking for the default directly throws.
    EXPECT_EQ(test::awaitTask(prefs.loadDirectory()), std::nullopt);
    EXPECT_THROW(prefs.defaultDirectory(), FileSystemError);
    const QString other = makeFolder(QStringLiteral("Exports"));
    test::awaitTask(prefs.setDirectory(other));
    EXPECT_EQ(test::awaitTask(prefs.loadDirectory()), other);
}

TEST_F(ExportPreferencesTest, PickAsksTheHostFromTheFolderInForce) {
    auto prefs = preferences(documents());
    // This folder does not exist, yet it comes back as given, so the host's reply is not checked
    // against the disk here.
    answer = ChannelReply::value(ChannelValue("/chosen"));
    EXPECT_EQ(test::awaitTask(prefs.pickDirectory()), QStringLiteral("/chosen"));
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].method, QStringLiteral("chooseExportDirectory"));
    // Nothing was stored, so the folder in force is the default one, and it is sent as the
    // starting point. The next check shows that picking also creates it.
    EXPECT_EQ(calls[0].arguments, (ChannelValue{{"directory", toUtf8(defaultFolder())}}));
    EXPECT_TRUE(QFileInfo(defaultFolder()).isDir());
    EXPECT_EQ(stored(), QByteArray("<missing>"));  // the choice is not stored here

    // A default reply means nothing was chosen and gives no value, while an error reply is passed
    // on as an exception with its code.
    answer = ChannelReply();
    EXPECT_EQ(test::awaitTask(prefs.pickDirectory()), std::nullopt);
    answer = ChannelReply::error(QStringLiteral("closed"), QStringLiteral("窗口已关闭"));
    try {
        test::awaitTask(prefs.pickDirectory());
        ADD_FAILURE() << "no error";
    } catch (const ChannelError& e) {
        EXPECT_EQ(e.code(), QStringLiteral("closed"));
    }
}

}  // namespace
}  // namespace nuv
