/*
 * Checks how a formation becomes a PNG and where the PNG goes: to the pasteboard through the
 * host's "copyImage" method, or to a file whose path "chooseSavePath" answers. The fixture links
 * two messengers in one process, so what the app end sends reaches a handler on the host end that
 * records the call and answers from fields of the fixture. A test therefore sets savePath or
 * copyReply before it awaits the call that reads them.
 */
#include "library/formation_images.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "domain/errors.h"
#include "editor/asset_bundle.h"
#include "editor/await.h"
#include "editor/original_assets.h"
#include "embedding/channel_value.h"
#include "platform/file_dialogs.h"
#include "storage/file_backups.h"

namespace nuv {
namespace {

using nuv::testing::await;

// The host's files channel: "chooseSavePath" answers `savePath` (none: cancelled); "copyImage"
// answers `copyReply`.
struct FormationImagesTest : ::testing::Test {
    FormationImagesTest() {
        Messenger::link(appEnd, hostEnd);
        // The handler reads savePath and copyReply when a call arrives, so a test can change the
        // answer between two calls without linking again.
        host.setMethodCallHandler([this](const MethodCall& call, const MethodResult& result) {
            calls.push_back(call);
            if (call.method == QLatin1String("chooseSavePath")) {
                result.success(savePath ? channelText(*savePath) : ChannelValue());
            } else {
                result.reply(copyReply);
            }
        });
    }
    MethodChannel files() { return MethodChannel(QString::fromLatin1(kFilesChannelName), &appEnd); }
    FormationImages images() {
        // A fresh object per call still shares assets, backups and appEnd, so calls from several
        // instances land in the one list.
        ExportPreferences exports(root.filePath(QStringLiteral("Support")),
                                  root.filePath(QStringLiteral("Documents")), files());
        return FormationImages(assets, files(), ProjectFiles(files(), exports, backups));
    }
    // The failure message of the copy, or "(none)".
    QString copyFailure(const QByteArray& bytes) {
        // Another exception type leaves this helper and fails the test instead of being turned
        // into text.
        try {
            await(images().copyBytes(bytes));
        } catch (const NuvError& error) {
            return error.message();
        }
        return QStringLiteral("(none)");
    }

    QTemporaryDir root;
    OriginalAssets assets{AssetBundle(AssetBundle::buildRoot())};
    Messenger appEnd;
    Messenger hostEnd;
    // Holds a pointer to hostEnd, which must be declared above so that it is constructed first and
    // destroyed last.
    MethodChannel host{QString::fromLatin1(kFilesChannelName), &hostEnd};
    FileBackups backups;
    std::optional<QString> savePath;
    ChannelReply copyReply = ChannelReply::value(true);
    std::vector<MethodCall> calls;
};

TEST(FormationImageNameTest, UnsafeCharactersBecomeUnderscores) {
    struct Case {
        QString name;
        const char* file;
    };
    // Tab, line feed and 0x1F each become "_", while 0x7F stays; spaces, brackets and Chinese
    // characters stay too.
    const std::vector<Case> cases = {
        {QStringLiteral("A/B:C"), "A_B_C.png"},
        {QStringLiteral("a\\b*c?d\"e<f>g|h"), "a_b_c_d_e_f_g_h.png"},
        {QStringLiteral("行\t1\n") + QChar(0x1F) + QChar(0x7F), "行_1__\x7f.png"},
        {QStringLiteral("十二炮 (2)"), "十二炮 (2).png"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormationImages::fileName(c.name), QString::fromUtf8(c.file));
}

TEST_F(FormationImagesTest, ImagesAreTheBoardAtTwiceItsSizeAndGoToThePasteboardOrAFile) {
    const Formation formation(FormationArgs{.mapId = QStringLiteral("roof")});
    const QByteArray png = await(images().render(formation));
    const QImage image = QImage::fromData(png, "PNG");
    EXPECT_EQ(image.size(), QSize(1600, 1200));

    await(images().copy(formation));
    // One call so far: rendering asked nothing of the host.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, "copyImage");
    EXPECT_EQ(QImage::fromData(channelBytesValue(calls[0].arguments["bytes"], "bytes"), "PNG").size(),
              QSize(1600, 1200));

    // Cancelled panel: no file, no error.
    EXPECT_FALSE(await(images().exportImage(formation, QStringLiteral("A/B:C"))));
    // The host was asked for a path even though the panel is then cancelled, and it got the
    // cleaned name.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].arguments["name"], "A_B_C.png");
    EXPECT_EQ(calls[1].arguments["mime"], "image/png");

    savePath = root.filePath(QStringLiteral("out.png"));
    EXPECT_TRUE(await(images().exportImage(formation, QStringLiteral("屋顶"))));
    QFile saved(*savePath);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QImage::fromData(saved.readAll(), "PNG").size(), QSize(1600, 1200));
}

TEST_F(FormationImagesTest, OnlyATrueAnswerCountsAsCopied) {
    const QString unsupported = QStringLiteral("当前平台不支持复制图片");
    struct Case {
        const char* name;
        ChannelReply reply;
        QString failure;
    };
    const std::vector<Case> cases = {
        {"true", ChannelReply::value(true), QStringLiteral("(none)")},
        {"false", ChannelReply::value(false), unsupported},
        {"no answer", ChannelReply::value(nullptr), unsupported},
        {"no handler", ChannelReply::notImplemented(), unsupported},
        {"host error", ChannelReply::error(QStringLiteral("write_failed"), QStringLiteral("磁盘已满")),
         QStringLiteral("磁盘已满")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        copyReply = c.reply;
        EXPECT_EQ(copyFailure(QByteArray("png")), c.failure);
    }
    // The table compares messages alone; the type and the code need a ChannelError caught here,
    // since copyFailure catches its base.
    copyReply = ChannelReply::error(QStringLiteral("write_failed"), QStringLiteral("磁盘已满"));
    try {
        await(images().copyBytes(QByteArray("png")));
        ADD_FAILURE() << "copied";
    } catch (const ChannelError& error) {
        EXPECT_EQ(error.code(), "write_failed") << "the host's error passes through unchanged";
    }
}

}  // namespace
}  // namespace nuv
