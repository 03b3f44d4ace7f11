#include "host/files_channel.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "reply_probes.h"

#include <sys/stat.h>

namespace nuv {
namespace {

using test::codeOf;
using test::messageOf;
using test::valueOf;

class FakeWindows final : public WindowSystem {
public:
    QWidget* editorWindow() const override { return editor; }
    QWidget* keyWindow() const override { return key; }
    QString documentsFolder() const override { return QStringLiteral("/home/user/Documents"); }
    QWidget* editor = nullptr;
    QWidget* key = nullptr;
};

struct PanelRequest {
    QString kind;
    QWidget* parent = nullptr;
    QString startFolder;
    QString name;
    FilePanels::Done done;
};

class FakePanels final : public FilePanels {
public:
    void chooseSavePath(QWidget* parent, const QString& startFolder, const QString& name,
                        Done done) override {
        requests.push_back({QStringLiteral("save"), parent, startFolder, name, std::move(done)});
    }
    void chooseFile(QWidget* parent, Done done) override {
        requests.push_back({QStringLiteral("file"), parent, {}, {}, std::move(done)});
    }
    void chooseFolder(QWidget* parent, const QString& startFolder, Done done) override {
        requests.push_back({QStringLiteral("folder"), parent, startFolder, {}, std::move(done)});
    }
    std::vector<PanelRequest> requests;
};

class FakeUrls final : public UrlOpener {
public:
    bool open(const QUrl& url) override {
        opened.push_back(url);
        return answer;
    }
    std::vector<QUrl> opened;
    bool answer = true;
};

class FakeClipboard final : public ImageClipboard {
public:
    bool putImage(const QByteArray& pngBytes, const QByteArray& tiffBytes) override {
        ++puts;
        png = pngBytes;
        tiff = tiffBytes;
        return true;
    }
    int puts = 0;
    QByteArray png;
    QByteArray tiff;
};

Json binary(const QByteArray& bytes) {
    return Json::binary(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

QByteArray bytesOf(const Json& value) {
    const auto& b = value.get_binary();
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}

class FilesChannelTest : public ::testing::Test {
protected:
    FilesChannelTest() {
        windows.editor = &editor;
        channel.setLanguageSwitch([this](const QString& language, bool initializeOnly) {
            switches.push_back(language.toStdString() + (initializeOnly ? "/init" : ""));
        });
    }

    // Sends a call and waits (through the event loop, for worker threads) until it is answered.
    std::optional<HostReply> send(const char* method, const Json& arguments = Json()) {
        auto reply = std::make_shared<std::optional<HostReply>>();
        channel.handle(QString::fromLatin1(method), arguments,
                       [reply](HostReply r) { *reply = std::move(r); });
        pending = reply;
        return *reply;
    }
    HostReply await() {
        EXPECT_TRUE(QTest::qWaitFor([&] { return pending->has_value(); }, 10000));
        return pending->value_or(HostNotImplemented{});
    }
    QString writeFile(const QString& name, qsizetype size) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
        return path;
    }

    QTemporaryDir dir;
    QWidget editor;
    FakeWindows windows;
    FakePanels panels;
    FakeUrls urls;
    FakeClipboard clipboard;
    std::vector<std::string> switches;
    FilesChannel channel{windows, panels, urls, clipboard};
    std::shared_ptr<std::optional<HostReply>> pending;
};

TEST_F(FilesChannelTest, ReadingAPickedFileTakesRegularFilesUpToEightMiB) {
    const QString exact = writeFile(QStringLiteral("exact"), 8388608);
    const QString over = writeFile(QStringLiteral("over"), 8388609);
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    const auto good = readPickedFile(exact);
    ASSERT_TRUE(std::holds_alternative<QByteArray>(good));
    EXPECT_EQ(std::get<QByteArray>(good).size(), 8388608);

    struct Case {
        QString path;
        const char* code;
    };
    for (const Case& c : {Case{over, "too_large"}, Case{fifo, "read_failed"},
                          Case{dir.path(), "read_failed"},
                          Case{dir.filePath(QStringLiteral("missing")), "read_failed"}}) {
        const auto read = readPickedFile(c.path);
        ASSERT_TRUE(std::holds_alternative<HostError>(read)) << c.path.toStdString();
        EXPECT_EQ(std::get<HostError>(read).code.toStdString(), c.code) << c.path.toStdString();
        EXPECT_FALSE(std::get<HostError>(read).message.isEmpty());
    }
    EXPECT_EQ(std::get<HostError>(readPickedFile(over)).message.toStdString(),
              "项目文件超过 8 MiB");
}

TEST_F(FilesChannelTest, PickFormationRepliesPathAndBytesOrNullOnCancel) {
    const QString path = writeFile(QStringLiteral("a.nuvf.json"), 3);
    QWidget sidebar;
    windows.key = &sidebar;

    EXPECT_FALSE(send("pickFormation").has_value());  // answered only when the panel finishes
    ASSERT_EQ(panels.requests.size(), 1U);
    EXPECT_EQ(panels.requests[0].kind, QStringLiteral("file"));
    EXPECT_EQ(panels.requests[0].parent, &sidebar);  // the key window holds the panel
    panels.requests[0].done(path);
    const Json picked = valueOf(await());
    EXPECT_EQ(picked["path"], Json(toUtf8(path)));
    EXPECT_EQ(bytesOf(picked["bytes"]), QByteArray("xxx"));

    windows.key = nullptr;
    send("pickProject");
    EXPECT_EQ(panels.requests[1].parent, &editor);  // no key window: the editor window
    panels.requests[1].done(path);
    EXPECT_EQ(bytesOf(valueOf(await())), QByteArray("xxx"));

    send("pickFormation");
    panels.requests[2].done(std::nullopt);
    EXPECT_EQ(valueOf(await()), Json());

    send("pickFormation");
    panels.requests[3].done(writeFile(QStringLiteral("big"), 8388609));
    EXPECT_EQ(codeOf(await()), "too_large");
}

TEST_F(FilesChannelTest, SaveAndFolderPanelsStartInTheGivenFolderOrDocuments) {
    struct Case {
        const char* method;
        Json arguments;
        const char* kind;
        const char* start;
    };
    const std::vector<Case> cases = {
        {"chooseSavePath", Json{{"name", "a.png"}, {"mime", "image/png"}, {"directory", "/x/y"}},
         "save", "/x/y"},
        {"chooseSavePath", Json{{"name", "a.png"}}, "save", "/home/user/Documents"},
        {"chooseSavePath", Json{{"name", "a.png"}, {"directory", 7}}, "save",
         "/home/user/Documents"},
        {"chooseExportDirectory", Json(), "folder", "/home/user/Documents"},
        {"chooseExportDirectory", Json::array({1}), "folder", "/home/user/Documents"},
        {"chooseExportDirectory", Json{{"directory", "/e"}}, "folder", "/e"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        send(cases[i].method, cases[i].arguments);
        ASSERT_EQ(panels.requests.size(), i + 1) << cases[i].method;
        EXPECT_EQ(panels.requests[i].kind.toStdString(), cases[i].kind);
        EXPECT_EQ(panels.requests[i].startFolder.toStdString(), cases[i].start) << i;
    }
    EXPECT_EQ(panels.requests[0].name, QStringLiteral("a.png"));
    send("chooseSavePath", Json{{"name", "b.png"}});
    panels.requests.back().done(QStringLiteral("/x/y/b.png"));
    EXPECT_EQ(valueOf(await()), Json("/x/y/b.png"));
    send("chooseSavePath", Json{{"name", "c"}});
    panels.requests.back().done(std::nullopt);
    EXPECT_EQ(valueOf(await()), Json());

    for (const Json& bad : {Json(), Json{{"name", 1}}, Json{{"mime", "x"}}}) {
        const auto reply = send("chooseSavePath", bad);
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(codeOf(*reply), "arguments");
        EXPECT_EQ(messageOf(*reply), "文件参数无效");
    }
}

TEST_F(FilesChannelTest, SaveFileWritesTheWholeFileOrReportsTheFailure) {
    const QString target = dir.filePath(QStringLiteral("out.txt"));
    send("saveFile", Json{{"name", "out.txt"}, {"bytes", binary("new content")}});
    EXPECT_TRUE(panels.requests.back().startFolder.isEmpty());
    panels.requests.back().done(target);
    EXPECT_EQ(valueOf(await()), Json(toUtf8(target)));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("new content"));

    send("saveFile", Json{{"name", "x"}, {"bytes", binary("y")}});
    panels.requests.back().done(dir.filePath(QStringLiteral("no/such/folder/x")));
    EXPECT_EQ(codeOf(await()), "write_failed");

    send("saveFile", Json{{"name", "x"}, {"bytes", binary("y")}});
    panels.requests.back().done(std::nullopt);
    EXPECT_EQ(valueOf(await()), Json());

    EXPECT_EQ(codeOf(*send("saveFile", Json{{"name", "x"}, {"bytes", "text"}})), "arguments");
}

TEST_F(FilesChannelTest, WebAddressTable) {
    struct Case {
        const char* url;
        bool accepted;
    };
    const Case cases[] = {
        {"https://example.org/docs/page?q=1#top", true},
        {"HTTP://EXAMPLE.ORG", true},
        {"http://example.org:8080/a%20b", true},
        {"ftp://example.org/file", false},
        {"https:///path-only", false},
        {"https://user@example.org/", false},
        {"https://user:secret@example.org/", false},
        {"https://@example.org/", false},
        {"https://example.org/a b", false},
        {"https://example.org/a\tb", false},
        {"https://example.org/\x7f", false},
        {"https://example.org/x%0Ay", false},
        {"https://example.org/x%0dy", false},
        {"https://example.org/x%0by", true},
        {"javascript:alert(1)", false},
        {"example.org", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(acceptedWebAddress(QString::fromUtf8(c.url)).has_value(), c.accepted) << c.url;
    }
    // Characters a reader cannot see, or that reorder what is shown, anywhere in the address.
    const char16_t hidden[] = {
        0x202E,  // right-to-left override
        0x200B,  // zero-width space
        0x200E,  // left-to-right mark
        0x2066,  // left-to-right isolate
        0x00AD,  // soft hyphen
        0xFEFF,  // byte order mark
        0x0085,  // next line (a C1 control)
        0x2028,  // line separator
        0x2029,  // paragraph separator
        0xDC00,  // a lone low surrogate
    };
    for (const char16_t c : hidden) {
        for (const QString& address : {QStringLiteral("https://example.org/a") + QChar(c) + QStringLiteral("b"),
                                       QStringLiteral("https://exa") + QChar(c) + QStringLiteral("mple.org/")}) {
            EXPECT_FALSE(acceptedWebAddress(address).has_value()) << std::hex << int(c);
        }
    }
    // Tag characters (Cf) lie outside the basic plane.
    EXPECT_FALSE(acceptedWebAddress(QStringLiteral("https://example.org/\U000E0041")).has_value());
    EXPECT_TRUE(acceptedWebAddress(QStringLiteral("https://example.org/\u6587\U0001F600")).has_value())
        << "visible text outside ASCII stays";

    EXPECT_EQ(valueOf(*send("openExternal", Json{{"url", "https://example.org/"}})), Json(true));
    urls.answer = false;
    EXPECT_EQ(valueOf(*send("openExternal", Json{{"url", "https://example.org/"}})), Json(false));
    for (const Json& bad : {Json{{"url", "ftp://example.org"}}, Json{{"url", 3}}, Json()}) {
        const auto reply = *send("openExternal", bad);
        EXPECT_EQ(codeOf(reply), "invalid_url");
        EXPECT_EQ(messageOf(reply), "只支持有效的 HTTP/HTTPS 网页地址");
    }
    EXPECT_EQ(urls.opened.size(), 2U);
}

TEST_F(FilesChannelTest, CopyImagePutsPngAndTiffOrLeavesTheClipboardAlone) {
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray png;
    QByteArray bmp;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(image.save(&buffer, "PNG"));
        QBuffer other(&bmp);
        other.open(QIODevice::WriteOnly);
        ASSERT_TRUE(image.save(&other, "BMP"));
    }

    for (const Json& bad : {Json{{"bytes", binary("not an image at all")}}, Json{{"bytes", "x"}},
                            Json()}) {
        send("copyImage", bad);
        const HostReply reply = await();
        EXPECT_EQ(codeOf(reply), "image");
        EXPECT_EQ(messageOf(reply), "图片数据无效");
    }
    EXPECT_EQ(clipboard.puts, 0);

    send("copyImage", Json{{"bytes", binary(png)}});
    EXPECT_EQ(valueOf(await()), Json(true));
    EXPECT_EQ(clipboard.png, png);  // PNG bytes go on unchanged
    EXPECT_EQ(QImage::fromData(clipboard.tiff, "TIFF").size(), QSize(4, 3));

    send("copyImage", Json{{"bytes", binary(bmp)}});
    EXPECT_EQ(valueOf(await()), Json(true));
    EXPECT_TRUE(clipboard.png.startsWith("\x89PNG"));  // other formats are re-encoded
    EXPECT_EQ(QImage::fromData(clipboard.png, "PNG").pixelColor(0, 0), QColor(Qt::red));
}

TEST_F(FilesChannelTest, LanguageIsCheckedAndForwarded) {
    for (const Json& bad : {Json{{"language", "fr"}}, Json{{"language", 1}}, Json(),
                            Json::array({"en"})}) {
        const auto reply = *send("setLanguage", bad);
        EXPECT_EQ(codeOf(reply), "language");
        EXPECT_EQ(messageOf(reply), "Unsupported language");
    }
    EXPECT_TRUE(switches.empty());
    EXPECT_EQ(valueOf(*send("setLanguage", Json{{"language", "en"}, {"initializeOnly", true}})),
              Json());
    send("setLanguage", Json{{"language", "zh"}, {"initializeOnly", "yes"}});
    EXPECT_EQ(switches, (std::vector<std::string>{"en/init", "zh"}));
}

TEST_F(FilesChannelTest, EveryCallAfterTheWindowHasGoneIsClosed) {
    EXPECT_TRUE(std::holds_alternative<HostNotImplemented>(*send("unknown")));
    windows.editor = nullptr;
    for (const char* method : {"setLanguage", "pickFormation", "copyImage", "unknown"}) {
        const auto reply = *send(method, Json{{"language", "en"}});
        EXPECT_EQ(codeOf(reply), "closed");
        EXPECT_EQ(messageOf(reply), "窗口已关闭");
    }
    EXPECT_TRUE(panels.requests.empty());
    EXPECT_TRUE(switches.empty());
}

}  // namespace
}  // namespace nuv
