/*
 * Runs ProjectFiles against a files channel whose host end is played by the test, and checks what
 * reaches the host, what reaches the disk and what is turned down beforehand. ProjectFiles and
 * ExportPreferences talk through appEnd; the handler on hostEnd records each call in `calls` and
 * answers from `savePath`, `picked` or `forced`. A test sets these members before the call they
 * affect, then reads `calls` to learn whether and how the host was asked. Name shortening is
 * tested by itself through fitFileName().
 */
#include "platform/project_files.h"

#include "domain/errors.h"
#include "platform/await_task.h"
#include "platform/file_dialogs.h"
#include "storage/file_backups.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace nuv {
namespace {

// A fake host files channel: "chooseSavePath" answers `savePath` (none: cancelled), "pickFormation"
// answers `picked`, "openExternal" answers true; other replies can be forced with `forced`.
class ProjectFilesTest : public ::testing::Test {
protected:
    ProjectFilesTest() {
        Messenger::link(appEnd, hostEnd);
        // Only Documents is made here. The export folder inside it is left for the code under test
        // to create.
        QDir().mkpath(documents());
        host.setMethodCallHandler([this](const MethodCall& call, const MethodResult& result) {
            // Recorded before any answer is chosen, so a call that gets an error still counts as
            // asked.
            calls.push_back(call);
            // Checked first, so a forced reply also overrides the methods that have an answer of
            // their own.
            if (forced) {
                result.reply(*forced);
            } else if (call.method == QLatin1String("chooseSavePath")) {
                result.success(savePath ? channelText(*savePath) : ChannelValue());
            } else if (call.method == QLatin1String("pickFormation")) {
                result.success(picked);
            } else {
                result.success(true);
            }
        });
    }
    QString documents() const { return root.filePath(QStringLiteral("Documents")); }
    QString exportFolder() const { return documents() + QStringLiteral("/NuvFormationEditor"); }
    // Each call builds a new object over the same two folders, so one can show what another has
    // stored.
    ExportPreferences exports() {
        return ExportPreferences(root.filePath(QStringLiteral("Support")), documents(),
                                 MethodChannel(QString::fromLatin1(kFilesChannelName), &appEnd));
    }
    ProjectFiles files() { return ProjectFiles(MethodChannel(QString::fromLatin1(kFilesChannelName), &appEnd), exports(), backups); }
    static QByteArray read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir root;
    // Both ends come before host, which takes the address of hostEnd.
    Messenger appEnd;
    Messenger hostEnd;
    MethodChannel host{QString::fromLatin1(kFilesChannelName), &hostEnd};
    FileBackups backups;
    std::optional<QString> savePath;
    ChannelValue picked;
    std::optional<ChannelReply> forced;
    std::vector<MethodCall> calls;
};

// 8388608 is 8 * 1024 * 1024 bytes, the largest size accepted. One byte more throws before the
// host is asked, which leaves `calls` at 1.
TEST_F(ProjectFilesTest, SizeLimitIsCheckedBeforeThePanelOpens) {
    const ProjectFiles project = files();
    EXPECT_EQ(test::awaitTask(project.save(QStringLiteral("a.nuvf.json"), QByteArray(8388608, 'x'),
                                           QStringLiteral("application/json"))),
              std::nullopt);  // cancelled
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].method, QStringLiteral("chooseSavePath"));
    EXPECT_EQ(writeJson(calls[0].arguments),
              writeJson(ChannelValue{{"name", "a.nuvf.json"}, {"mime", "application/json"},
                                     {"directory", toUtf8(exportFolder())}}));
    // The folder is there even though the panel was cancelled, so it is created before the answer
    // is known.
    EXPECT_TRUE(QFileInfo(exportFolder()).isDir());
    // Cancelling chooses no folder, so no preference may be written.
    EXPECT_EQ(read(root.filePath(QStringLiteral("Support/export-preferences.json"))), QByteArray("<missing>"));

    try {
        test::awaitTask(project.save(QStringLiteral("a"), QByteArray(8388609, 'x'), QString()));
        // Reached only if save() returned. The try block is used instead of EXPECT_THROW because
        // the message is checked as well.
        ADD_FAILURE() << "accepted 8 MiB + 1";
    } catch (const FormatError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("项目文件超过 8 MiB"));
    }
    EXPECT_EQ(calls.size(), 1U);
}

// Three saves aim at one path. The first finds no file and makes no backup, the second keeps "one"
// in a backup and writes "two", and the third meets an error from the host and must leave "two"
// alone.
TEST_F(ProjectFilesTest, SavingWritesWithABackupAndMovesTheExportFolder) {
    const ProjectFiles project = files();
    const QString folder = root.filePath(QStringLiteral("Chosen"));
    QDir().mkpath(folder);
    savePath = folder + QStringLiteral("/b.txt");

    const auto fresh = test::awaitTask(project.saveWithBackup(QStringLiteral("b.txt"), "one", QStringLiteral("text/plain")));
    ASSERT_TRUE(fresh.has_value());
    EXPECT_EQ(fresh->path, *savePath);
    EXPECT_EQ(fresh->backupPath, std::nullopt);
    EXPECT_EQ(read(*savePath), QByteArray("one"));
    // Read through a new ExportPreferences, not the one inside `project`, so the folder must have
    // been stored and not merely remembered by that object.
    EXPECT_EQ(test::awaitTask(exports().loadDirectory()), folder);

    const auto again = test::awaitTask(project.saveWithBackup(QStringLiteral("b.txt"), "two", QStringLiteral("text/plain")));
    ASSERT_TRUE(again.has_value() && again->backupPath.has_value());
    EXPECT_EQ(read(*savePath), QByteArray("two"));
    EXPECT_EQ(read(*again->backupPath), QByteArray("one"));
    // The second panel was already offered the folder of the first save in place of the default
    // export folder.
    EXPECT_EQ(calls.back().arguments["directory"], ChannelValue(toUtf8(folder)));

    forced = ChannelReply::error(QStringLiteral("closed"), QStringLiteral("窗口已关闭"));
    // An error reply surfaces as ChannelError, unlike a cancelled panel, which gives nullopt.
    EXPECT_THROW(test::awaitTask(project.save(QStringLiteral("b.txt"), "three", QString())), ChannelError);
    EXPECT_EQ(read(*savePath), QByteArray("two"));
}

// The extension is kept whole and the stem gets the bytes left over. With ".png", 204 - 4 leaves
// 200 bytes, which hold 66 characters of 3 bytes (198); a 67th would need 201.
TEST(FileNameTest, LongNamesAreShortenedToWhatTheFileSystemTakesKeepingTheExtension) {
    const QString han(200, QChar(0x9635));        // 3 bytes each in UTF-8
    // Each is a surrogate pair, two QChars, so left(2 * 50) keeps 50 of them: 200 bytes beside the
    // 4 of ".txt". A cut between the halves would leave broken text.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80").repeated(100);  // 4 bytes each
    // A plain e (1 byte) and a combining accent (2 bytes), again two QChars. After 66 pairs, 198
    // bytes, a bare e would still fit, but without its accent, so the cut falls between whole
    // pairs.
    const QString accented = QStringLiteral("e\u0301").repeated(100);              // 3 bytes each
    // ".nuvf.json" counts as one extension of 10 bytes, which leaves 194 letters. 200 letters and
    // ".png" make exactly 204 and stay as they are, while 201 lose one. A name without an
    // extension may use all 204.
    struct Case {
        QString name;
        QString expected;
    };
    // At most 204 bytes: 255 for the name of the file, less 51 for the backup beside it.
    const Case cases[] = {
        {han + QStringLiteral(".png"), han.left(66) + QStringLiteral(".png")},  // 198 + 4 bytes
        {QString(300, u'a') + QStringLiteral(".nuvf.json"), QString(194, u'a') + QStringLiteral(".nuvf.json")},
        {emoji + QStringLiteral(".txt"), emoji.left(2 * 50) + QStringLiteral(".txt")},
        {accented + QStringLiteral(".png"), accented.left(2 * 66) + QStringLiteral(".png")},
        {QString(300, u'b'), QString(204, u'b')},
        {QString(201, u'c') + QStringLiteral(".png"), QString(200, u'c') + QStringLiteral(".png")},
        {QString(200, u'd') + QStringLiteral(".png"), QString(200, u'd') + QStringLiteral(".png")},
        {QStringLiteral("镜像1.png"), QStringLiteral("镜像1.png")},
    };
    for (const Case& c : cases) {
        const QString fitted = fitFileName(c.name);
        EXPECT_EQ(fitted, c.expected) << c.name.size();
        // Measured in UTF-8 bytes, since size() of a QString counts 16-bit units.
        EXPECT_LE(fitted.toUtf8().size(), 204);
    }
}

TEST_F(ProjectFilesTest, TheSavePanelProposesANameTheFileSystemTakes) {
    const ProjectFiles project = files();
    // The panel's own choice: the longest name the proposal may have, over an earlier file, so that
    // a backup is made beside it.
    savePath = root.filePath(QString(66, QChar(0x9635)) + QStringLiteral(".png"));
    QFile old(*savePath);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    // Closed before the save, so the code under test finds the complete earlier file.
    old.close();
    // 600 + 4 bytes, far over the limit. The request must carry 66 characters and the extension,
    // 202 bytes.
    const QString name = QString(200, QChar(0x9635)) + QStringLiteral(".png");
    const auto saved = test::awaitTask(project.save(name, "png", QStringLiteral("image/png")));
    ASSERT_EQ(calls.back().method, QStringLiteral("chooseSavePath"));
    EXPECT_EQ(calls.back().arguments["name"],
              ChannelValue(toUtf8(QString(66, QChar(0x9635)) + QStringLiteral(".png"))));
    // With up to 51 bytes more for the backup the name comes to 253, within the 255 a file name
    // may have, so the save goes through.
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(read(*saved), QByteArray("png"));
}

// Four answers in turn: bytes alone, bytes with a path, null for a cancelled panel, and one byte
// too many. The limit for saving holds for picked files too, but here it can be checked only after
// the host has sent the bytes.
TEST_F(ProjectFilesTest, PickedFilesKeepTheirBytesAndAnOptionalPath) {
    const ProjectFiles project = files();
    picked = ChannelValue{{"bytes", channelBytes("abc")}};
    const auto noPath = test::awaitTask(project.pickWithPath());
    ASSERT_TRUE(noPath.has_value());
    EXPECT_EQ(noPath->path, std::nullopt);
    EXPECT_EQ(noPath->bytes, QByteArray("abc"));

    picked = ChannelValue{{"path", "/p/a.json"}, {"bytes", channelBytes("{}")}};
    EXPECT_EQ(test::awaitTask(project.pickWithPath())->path, QStringLiteral("/p/a.json"));

    picked = ChannelValue();
    EXPECT_EQ(test::awaitTask(project.pickWithPath()), std::nullopt);

    picked = ChannelValue{{"bytes", channelBytes(QByteArray(8388609, 'x'))}};
    EXPECT_THROW(test::awaitTask(project.pickWithPath()), FormatError);
}

TEST_F(ProjectFilesTest, WebAddressesAreCheckedBeforeTheHostIsAsked) {
    const ProjectFiles project = files();
    EXPECT_TRUE(test::awaitTask(project.openExternal(QStringLiteral("https://example.org/docs?page=2"))));
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].arguments, (ChannelValue{{"url", "https://example.org/docs?page=2"}}));
    // Scheme and host may be in upper or mixed case. validateExternal() is static and reports a
    // bad address by throwing, so it needs no channel.
    EXPECT_NO_THROW(ProjectFiles::validateExternal(QStringLiteral("HTTP://Example.org")));

    // Each breaks a rule: a scheme other than HTTP or HTTPS, no host, a user name, a space, an
    // escaped line feed or carriage return with the hex digit in either case, a mail address, and
    // nothing at all.
    for (const char* bad : {"ftp://example.org/", "https:///nohost", "https://user@example.org/",
                            "https://example.org/a b", "https://example.org/x%0Ay", "https://example.org/x%0dy",
                            "mailto:someone@example.org", ""}) {
        try {
            test::awaitTask(project.openExternal(QString::fromUtf8(bad)));
            ADD_FAILURE() << "accepted " << bad;
        } catch (const ArgumentError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("只支持有效的 HTTP/HTTPS 网页地址"));
        }
    }
    // Characters a reader cannot see, or that reorder what is shown: controls, format characters
    // (also outside the basic plane) and line and paragraph separators.
    for (const char32_t hidden : {U'\u202E', U'\u200B', U'\u200E', U'\u00AD', U'\uFEFF', U'\u0085', U'\u2028',
                                  U'\u2029', U'\U000E0041'}) {
        QString address = QStringLiteral("https://example.org/a");
        // U+E0041 lies beyond 16 bits and becomes two QChars, so a check of single QChars would
        // see two surrogates and miss the format character. The b after it keeps the hidden
        // character inside the address, where trimming the ends would not remove it.
        address.append(QChar::fromUcs4(hidden)).append(u'b');
        EXPECT_THROW(test::awaitTask(project.openExternal(address)), ArgumentError) << std::hex << static_cast<unsigned>(hidden);
    }
    // A surrogate half without its partner is no character at all: alone, at the end, or before
    // another half of its own kind.
    for (const QString& lone : {QString(QChar(0xDC00)) + u'b', QString(QChar(0xD83D)), QString(QChar(0xD83D)) + QChar(0xD83D) + u'b'}) {
        EXPECT_THROW(test::awaitTask(project.openExternal(QStringLiteral("https://example.org/a") + lone)), ArgumentError)
            << std::hex << static_cast<unsigned>(lone.front().unicode());
    }
    // Still only the call for the valid address at the top: none of the refused ones got through
    // to the host.
    EXPECT_EQ(calls.size(), 1U);
    // The counterpart of the loops above: a Chinese character and a complete surrogate pair are
    // accepted, so the check cannot simply refuse surrogates or whatever is not ASCII.
    EXPECT_NO_THROW(ProjectFiles::validateExternal(QStringLiteral("https://example.org/\u6587\U0001F600")));

    forced = ChannelReply::notImplemented();
    // A host that lacks the method gives false, not an exception.
    EXPECT_FALSE(test::awaitTask(project.openExternal(QStringLiteral("https://example.org/"))));
}

}  // namespace
}  // namespace nuv
