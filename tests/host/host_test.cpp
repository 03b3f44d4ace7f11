#include "app/engine_context.h"
#include "app/startup/entry_points.h"
#include "app/library_page/library_page.h"
#include "app/toolbox/toolbox_root.h"
#include "editor/asset_bundle.h"
#include "embedding/embedding.h"
#include "host/editor_window.h"
#include "host/host_application.h"
#include "host/host_language.h"
#include "host/host_windows.h"
#include "host/renderer_budget.h"
#include "host/sidebar_window.h"
#include "platform/app_language.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QMenuBar>
#include <QLabel>
#include <QMessageBox>
#include <QPixmapCache>
#include <gtest/gtest.h>
#include <optional>

namespace nuv {
namespace {

// Deferred deletions are sent by name because a plain sendPostedEvents outside an event loop
// leaves them queued. The repeated rounds let work posted by one pass, such as a reply or a
// deletion, be followed up in the next. Timers do not fire here, so this suits only work that
// moves by posted events.
void drainEvents() {
    for (int round = 0; round < 30; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// What the fake main engine answers to "prepareExit".
enum class ExitAnswer { True, False, Null, Text, Error, NoHandler, Hold };

// A host over a fake main engine: its entry point answers "prepareExit" as told, records the
// "changed" messages it gets and can call the host's channels.
struct FakeHost {
    // Read when the question arrives, not when the host is built, so a test can set it after
    // construction and change it between two quit requests.
    ExitAnswer answer = ExitAnswer::True;
    int prepareExitCalls = 0;
    int terminations = 0;
    // Filled by ExitAnswer::Hold: the result outlives the handler call, and the test sends the
    // reply through it later.
    std::optional<MethodResult> held;
    std::vector<ChannelValue> changed;
    // Null until the main entry point has run; appCall needs it to speak as the application inside
    // the engine.
    Messenger* appSide = nullptr;
    std::unique_ptr<HostApplication> host;

    // The handlers and the terminate callback capture this, so a FakeHost has to stay at the
    // address where it was built.
    explicit FakeHost(const QString& assetDirectory = QString()) {
        EntryPointRegistry entries;
        entries.add("main", [this](const EngineStart& start) {
            appSide = start.messenger;
            MethodChannel("nuv_formation_editor/lifecycle", start.messenger)
                .setMethodCallHandler([this](const MethodCall& call, const MethodResult& result) {
                    ++prepareExitCalls;
                    EXPECT_EQ(call.method, "prepareExit");
                    // Text sends the string "true" to show that the host does not convert it to a
                    // boolean. NoHandler answers as an engine that does not know the method would,
                    // and Hold leaves the question open.
                    switch (answer) {
                    case ExitAnswer::True: result.success(true); break;
                    case ExitAnswer::False: result.success(false); break;
                    case ExitAnswer::Null: result.success(nullptr); break;
                    case ExitAnswer::Text: result.success("true"); break;
                    case ExitAnswer::Error: result.error("exit_guard_failed", "保存失败"); break;
                    case ExitAnswer::NoHandler: result.notImplemented(); break;
                    case ExitAnswer::Hold: held = result; break;
                    }
                });
            MethodChannel("nuv_formation_editor/language", start.messenger)
                .setMethodCallHandler([this](const MethodCall& call, const MethodResult& result) {
                    // Other methods are answered but not recorded, so the size of the vector is
                    // the number of language notices alone.
                    if (call.method == "changed") changed.push_back(call.arguments);
                    result.success();
                });
        });
        // The terminate callback just counts, so a granted quit leaves the test process running
        // and a second termination would show up as 2.
        host = std::make_unique<HostApplication>(entries, assetDirectory, [this]() { ++terminations; });
        host->launch();
    }
    // The host goes first, while the counters and vectors that its callbacks write to still exist.
    ~FakeHost() { host.reset(); }

    EditorWindow& window() const { return *host->editorWindow(); }

    ChannelReply appCall(const char* channel, const char* method, ChannelValue arguments = nullptr) {
        // If no reply comes while the events are drained, this placeholder error is returned, so a
        // lost reply fails the test with a code of its own instead of looking like a null value.
        ChannelReply reply = ChannelReply::error("none", "no reply yet");
        MethodChannel(channel, appSide).invokeMethod(method, std::move(arguments), [&](const ChannelReply& r) { reply = r; });
        drainEvents();
        return reply;
    }
};

TEST(QuitHandshakeTest, OnlyTheBooleanTrueQuits) {
    // The last column is the number of terminations after the first request; rows with 0 go on to
    // a second request on the same host.
    struct Case {
        const char* name;
        ExitAnswer answer;
        int terminations;
    };
    const std::vector<Case> cases = {
        {"true", ExitAnswer::True, 1},         {"false", ExitAnswer::False, 0},
        {"null", ExitAnswer::Null, 0},         {"text", ExitAnswer::Text, 0},
        {"error", ExitAnswer::Error, 0},       {"not implemented", ExitAnswer::NoHandler, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost fake;
        fake.answer = c.answer;
        // Later means that the decision waits for the engine. The question is still a posted event
        // here, so the counter must be 0 until drainEvents has carried both the question and its
        // answer.
        EXPECT_EQ(fake.host->requestQuit(), QuitHandshake::Answer::Later);
        EXPECT_EQ(fake.terminations, 0) << "nothing happens before the reply";
        drainEvents();
        EXPECT_EQ(fake.prepareExitCalls, 1);
        EXPECT_EQ(fake.terminations, c.terminations);
        EXPECT_FALSE(fake.host->quitHandshake().isPending());
        if (c.terminations == 0) {
            // A refusal clears the pending mark: the next request asks again.
            fake.answer = ExitAnswer::True;
            // The second round takes the calls from 1 to 2 and the terminations from 0 to 1, which
            // shows that a refusal has no lasting effect on the host.
            fake.host->requestQuit();
            drainEvents();
            EXPECT_EQ(fake.prepareExitCalls, 2);
            EXPECT_EQ(fake.terminations, 1);
        }
    }
}

TEST(QuitHandshakeTest, APendingQuestionIsAskedOnceAndTheCloseButtonOnlyAsks) {
    FakeHost fake;
    fake.answer = ExitAnswer::Hold;
    EXPECT_EQ(fake.host->requestQuit(), QuitHandshake::Answer::Later);
    // Delivers the question, so the engine's handler has already returned without replying. The
    // handshake has to stay pending until the reply comes, not just until the handler ends.
    drainEvents();
    EXPECT_EQ(fake.host->requestQuit(), QuitHandshake::Answer::Later);
    fake.window().close();  // the close button and Ctrl+Q run the same handshake
    fake.window().quitAction()->trigger();
    drainEvents();
    EXPECT_EQ(fake.prepareExitCalls, 1) << "no second prepareExit while one is pending";
    EXPECT_TRUE(fake.window().isVisible()) << "closing never closes the editor window";
    ASSERT_TRUE(fake.held);
    // Four requests have been made by now: two direct ones, the close and the quit action. The
    // single held reply settles them all with one termination.
    fake.held->success(true);
    drainEvents();
    EXPECT_EQ(fake.terminations, 1);
}

// With nobody to ask, Answer::Now comes back and the terminate callback has already run. The
// counter therefore rises by one with each request: 1 for the null channel, 2 for the channel
// without a messenger, 3 for the host without a window.
TEST(QuitHandshakeTest, WithoutAWindowOrChannelItQuitsAtOnce) {
    int terminations = 0;
    QuitHandshake handshake([&]() { ++terminations; });
    EXPECT_EQ(handshake.request(nullptr), QuitHandshake::Answer::Now);
    MethodChannel gone;  // no messenger: the window's channel has gone
    EXPECT_EQ(handshake.request(&gone), QuitHandshake::Answer::Now);
    EXPECT_EQ(terminations, 2);

    // Never launched, so it has no editor window whose engine could be asked.
    HostApplication unlaunched(EntryPointRegistry{}, QString(), [&]() { ++terminations; });
    EXPECT_EQ(unlaunched.requestQuit(), QuitHandshake::Answer::Now);
    EXPECT_EQ(terminations, 3);
}

TEST(EditorWindowTest, TitleRuleHoldsWhateverTheTitleIsSetTo) {
    FakeHost fake;
    EditorWindow& window = fake.window();
    // A null language leaves the fresh host as it is, so the first row checks the title and menu
    // text in force before any switch.
    struct Case {
        const char* language;
        const char* title;
        const char* history;
    };
    const std::vector<Case> cases = {
        {nullptr, "Nuv布阵器", "历史版本…"},
        {"en", "NUV Formation Editor", "Version History…"},
        {"zh", "Nuv布阵器", "历史版本…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        if (c.language) fake.host->language().switchLanguage(c.language, false);
        // The attempts include both languages' real titles: with English in force even the Chinese
        // title has to be turned back, and the other way round.
        for (const QString& attempt : {QString(), QStringLiteral("Something else"), QStringLiteral("NUV Formation Editor"),
                                       QStringLiteral("Nuv布阵器")}) {
            window.setWindowTitle(attempt);
            EXPECT_EQ(window.windowTitle(), c.title);
        }
        EXPECT_EQ(window.versionHistoryAction()->text(), c.history);
    }
}

TEST(EditorWindowTest, FixedContentSizeNoMaximiseAndDiagnostics) {
    FakeHost fake;
    EditorWindow& window = fake.window();
    EXPECT_EQ(window.centralWidget()->size(), QSize(810, 695));
    // Equal limits are what keep the user from resizing the window; the size itself is checked on
    // the central widget, because the window also holds the menu bar.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(window.quitAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

    const Json diagnostics = window.windowDiagnostics();
    // The exact count pins the set of keys. The integration test with all engines running expects
    // 31 too, so parts that do not exist yet are reported as empty values, not left out.
    EXPECT_EQ(diagnostics.size(), 31u);
    EXPECT_EQ(diagnostics["mainContentSize"], Json::array({810.0, 695.0}));
    EXPECT_EQ(diagnostics["mainResizable"], false);
    EXPECT_EQ(diagnostics["mainTitle"], "Nuv布阵器");
    // Neither the toolbox nor the library has been started by this fake engine, so their frames
    // and sizes have nothing to report and come back as empty arrays.
    for (const char* key : {"toolboxFrame", "libraryFrame", "sidebarFrame", "toolboxContentSize", "sidebarContentSize"}) {
        EXPECT_EQ(diagnostics[key], Json::array()) << key;
    }
    EXPECT_EQ(diagnostics["sidebarHeaderSegments"], Json::object());
}

TEST(EditorWindowTest, AboutIsOneNonModalBoxWithOurCreditsAndLogo) {
    struct Case {
        const char* name;
        QString assetDirectory;
        bool logo;
    };
    // The logo and the window icon both come from the asset folder, so they are present or absent
    // together; the credits have to appear either way.
    const std::vector<Case> cases = {
        {"without an asset folder", QString(), false},
        {"with the generated assets", AssetBundle::buildRoot(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost fake(c.assetDirectory);
        fake.window().aboutAction()->trigger();
        fake.window().aboutAction()->trigger();  // brings the open box forward, makes no second one
        const auto boxes = fake.window().findChildren<QDialog*>("about-box");
        ASSERT_EQ(boxes.size(), 1);
        QDialog* box = boxes.front();
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->windowModality(), Qt::NonModal) << "the about box never blocks the editor";
        QStringList shown;
        // The texts of all labels are joined, so the check does not depend on how the credits are
        // divided among them.
        for (const QLabel* label : box->findChildren<QLabel*>()) shown << label->text();
        const QString text = shown.join(u'\n');
        for (const char* credit : {"NUV Formation Editor", "1.0.2", "Qt 6", "QCoro", "nlohmann JSON", "zlib", "SQLite", "MIT"}) {
            EXPECT_TRUE(text.contains(QString::fromUtf8(credit))) << credit;
        }
        auto* logo = box->findChild<QLabel*>(QStringLiteral("about-logo"));
        EXPECT_EQ(logo != nullptr, c.logo);
        EXPECT_EQ(fake.window().windowIcon().isNull(), !c.logo);
        box->close();
        // Closing has to destroy the box, not just hide it. The deletion is deferred, and
        // drainEvents delivers it before the window's children are searched again.
        drainEvents();
        EXPECT_TRUE(fake.window().findChildren<QDialog*>("about-box").isEmpty());
    }
}

// The pair is 810 + 8 + 410 = 1228 wide. On a 1728 wide area the left edge is (1728 - 1228) / 2 =
// 250; on a 1000 wide one the same sum would be -114, so the area's own edge is used.
TEST(EditorWindowTest, PlacementCentresTheEditorAndSidebarPair) {
    struct Case {
        QRect available;
        int left;
    };
    const std::vector<Case> cases = {
        {QRect(0, 0, 1000, 800), 0},        // narrower than the pair: at the left edge
        {QRect(100, 0, 1228, 800), 100},    // exactly the pair
        {QRect(0, 25, 1728, 1000), 250},    // wider: the pair is centred
    };
    for (const Case& c : cases) {
        const QPoint position = editorWindowPosition(c.available, QSize(810, 720));
        EXPECT_EQ(position.x(), c.left);
        // Only the editor's height counts vertically: 720 in an area of 800 gives 40, and in the
        // third row 25 + (1000 - 720) / 2 = 165.
        EXPECT_EQ(position.y(), c.available.top() + (c.available.height() - 720) / 2);
    }
}

TEST(HostLanguageTest, LanguageChannelAndSwitchThroughTheFilesChannel) {
    FakeHost fake;
    EXPECT_EQ(fake.appCall("nuv_formation_editor/language", "getLanguage").value(), nullptr) << "fresh host: none";
    EXPECT_TRUE(fake.appCall("nuv_formation_editor/language", "other").isNotImplemented());

    // A second engine, made before the first switch.
    Engine toolbox("toolbox");
    fake.host->language().configureLanguageChannel("toolbox", toolbox.messenger());
    std::vector<ChannelValue> toolboxChanged;
    MethodChannel("nuv_formation_editor/language", toolbox.appMessenger())
        .setMethodCallHandler([&](const MethodCall& call, const MethodResult& result) {
            toolboxChanged.push_back(call.arguments);
            result.success();
        });

    struct Case {
        const char* name;
        ChannelValue arguments;
        const char* inForce;
    };
    // The rows build on each other: none becomes zh, then en, the third row leaves en in place,
    // and the fourth goes back to zh because the text "yes" is not accepted as true.
    const std::vector<Case> cases = {
        {"first, initialize-only", {{"language", "zh"}, {"initializeOnly", true}}, "zh"},
        {"english", {{"language", "en"}}, "en"},
        {"initialize-only keeps english", {{"language", "zh"}, {"initializeOnly", true}}, "en"},
        {"initialize-only not a boolean counts as false", {{"language", "zh"}, {"initializeOnly", "yes"}}, "zh"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const ChannelReply reply = fake.appCall("nuv_formation_editor/files", "setLanguage", cases[i].arguments);
        EXPECT_TRUE(reply.isValue());
        EXPECT_EQ(reply.value(), nullptr);
        const ChannelValue expected{{"language", cases[i].inForce}};
        // Each accepted call sends exactly one notice to each engine. That holds for the third row
        // as well, where the language in force does not change.
        ASSERT_EQ(fake.changed.size(), i + 1);
        EXPECT_EQ(fake.changed.back(), expected) << "the asking engine hears it too";
        ASSERT_EQ(toolboxChanged.size(), i + 1);
        EXPECT_EQ(toolboxChanged.back(), expected);
        EXPECT_EQ(fake.appCall("nuv_formation_editor/language", "getLanguage").value(), cases[i].inForce);
        EXPECT_EQ(fake.window().windowTitle(), std::string(cases[i].inForce) == "en" ? "NUV Formation Editor" : "Nuv布阵器");
    }

    // A refused language changes nothing and tells nobody.
    const ChannelReply refused = fake.appCall("nuv_formation_editor/files", "setLanguage", {{"language", "fr"}});
    // The count stays at 4 and the language at zh, both left by the last row of the table.
    EXPECT_EQ(refused.errorCode(), "language");
    EXPECT_EQ(fake.changed.size(), cases.size());
    EXPECT_EQ(fake.host->language().languageCode(), QStringLiteral("zh"));

    // An engine configured later learns the language in force at once.
    Engine library("library");
    fake.host->language().configureLanguageChannel("library", library.messenger());
    ChannelReply late;
    MethodChannel("nuv_formation_editor/language", library.appMessenger())
        .invokeMethod("getLanguage", nullptr, [&](const ChannelReply& r) { late = r; });
    drainEvents();
    EXPECT_EQ(late.value(), "zh");
    // The keys are listed in the order in which the channels were configured.
    EXPECT_EQ(fake.host->language().channelKeys(), (QStringList{"main", "toolbox", "library"}));
}

TEST(RendererBudgetTest, SumsTheEnginesBudgets) {
    RendererBudget budget;
    Engine main("main");
    Engine library("library");
    budget.configureChannel("main", main.messenger());
    budget.configureChannel("library", library.messenger());
    std::vector<ChannelReply> replies;
    // The calls are only posted here and are handled in the order asked, which is why replies can
    // be matched to requests by index below.
    auto ask = [&](Engine& engine, ChannelValue bytes) {
        MethodChannel("nuv/renderer", engine.appMessenger())
            .invokeMethod("setResourceCacheMaxBytes", std::move(bytes), [&](const ChannelReply& r) { replies.push_back(r); });
    };
    ask(main, 25165824);
    ask(library, 12582912);
    ask(library, 12582912);  // asking again replaces, not adds
    ask(main, -1);
    ask(main, "lots");
    drainEvents();
    ASSERT_EQ(replies.size(), 5u);
    EXPECT_TRUE(replies[0].isValue());
    EXPECT_EQ(replies[3].errorCode(), "arguments");
    EXPECT_EQ(replies[4].errorCode(), "arguments");
    // The library counts once with its latest amount, and the two refused requests leave the main
    // engine's earlier amount standing: 25165824 + 12582912 = 37748736.
    EXPECT_EQ(budget.totalBytes(), 25165824 + 12582912);
    // QPixmapCache takes its limit in kilobytes, so the sum becomes 37748736 / 1024 = 36864.
    EXPECT_EQ(QPixmapCache::cacheLimit(), (25165824 + 12582912) / 1024);
}

}  // namespace
}  // namespace nuv

namespace nuv {
namespace {

// The real application in the main engine: start-up, the language agreed with the host, the
// window retitled by a switch in the engine, and a quit that its exit guards allow.
TEST(HostIntegrationTest, MainEngineStartsAgreesTheLanguageAndQuits) {
    // Has to happen before the host is launched: a preference file left by an earlier run could
    // bring another language and break the check for zh below.
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    int terminations = 0;
    HostApplication host(appEntryPoints(), AssetBundle::buildRoot(), [&]() { ++terminations; });
    host.launch();
    Engine* engine = host.editorWindow()->mainEngine();
    // Application start-up needs a running event loop, which qWaitFor provides while it polls;
    // drainEvents would not be enough.
    ASSERT_TRUE(QTest::qWaitFor([&]() { return engine->view()->findChild<AppRoot*>() != nullptr; }, 10000));
    // Without a preference file the engine offers its Chinese, and the host takes it.
    ASSERT_TRUE(QTest::qWaitFor([&]() { return host.language().languageCode().has_value(); }, 10000));
    EXPECT_EQ(*host.language().languageCode(), "zh");

    auto* context = engine->findChild<EngineContext*>();
    ASSERT_NE(context, nullptr);
    // Nothing awaits the task. The waits below run the event loop and watch its effects, first in
    // the host and then in the engine's own locale, since the two need not change at the same
    // moment.
    QCoro::Task<void> choosing = context->language().setLanguage("en");
    ASSERT_TRUE(QTest::qWaitFor([&]() { return host.language().englishUI(); }, 10000));
    EXPECT_EQ(host.editorWindow()->windowTitle(), "NUV Formation Editor");
    EXPECT_EQ(host.editorWindow()->versionHistoryAction()->text(), "Version History…");
    ASSERT_TRUE(QTest::qWaitFor([&]() { return context->language().locale() == "en"; }, 10000));
    auto* root = engine->view()->findChild<AppRoot*>();
    EXPECT_EQ(root->windowTitle(), context->language().text("Nuv布阵器")) << "the root follows the language";

    // The application's own exit guards answer this time, so the single termination shows that
    // they reply with true when nothing holds the quit back.
    EXPECT_EQ(host.requestQuit(), QuitHandshake::Answer::Later);
    EXPECT_TRUE(QTest::qWaitFor([&]() { return terminations == 1; }, 10000));
}

// The real application in all three engines: the main engine's "initialize" starts the toolbox in
// the sidebar, and the first showing of the library starts the library beside it.
TEST(HostIntegrationTest, SecondaryEnginesStartWithTheirRootsInTheSidebar) {
    HostApplication host(appEntryPoints(), AssetBundle::buildRoot(), []() {});
    host.launch();
    EditorWindow& window = *host.editorWindow();
    HostWindows& windows = window.hostWindows();
    Messenger* mainApp = window.mainEngine()->appMessenger();
    // Speaks on the windows channel as the main engine's application would. The optional tells "no
    // reply yet" apart from a reply that carries null.
    auto call = [&](const char* method, ChannelValue arguments) {
        std::optional<ChannelReply> reply;
        MethodChannel(kWindowsChannelName, mainApp)
            .invokeMethod(method, std::move(arguments), [&](const ChannelReply& r) { reply = r; });
        EXPECT_TRUE(QTest::qWaitFor([&]() { return reply.has_value(); }, 10000));
        return reply.value_or(ChannelReply::error("none", "no reply"));
    };

    // The main engine's editor page sends "initialize" itself and then shows the toolbox beside it.
    EXPECT_TRUE(QTest::qWaitFor(
        [&]() {
            return windows.toolboxEngine() != nullptr && windows.sidebarWindow() != nullptr &&
                   windows.sidebarWindow()->isVisible();
        },
        10000));
    // Stops the test here if the wait ran out, because the lines below dereference the engine and
    // the sidebar.
    ASSERT_NE(windows.toolboxEngine(), nullptr);
    EXPECT_EQ(windows.toolboxEngine()->name(), "nuv-toolbox");
    EXPECT_EQ(windows.sidebarWindow()->shownView(), windows.toolboxView());
    // The view exists as soon as its engine does, but the application builds its root widget
    // inside it later, hence a second wait.
    EXPECT_TRUE(QTest::qWaitFor(
        [&]() { return windows.toolboxView()->findChild<SidebarHost*>() != nullptr; }, 10000));
    EXPECT_EQ(host.language().channelKeys(), (QStringList{"main", "toolbox"}));

    // Gives the library a database path in a folder of its own, so the test does not touch stored
    // formations.
    QTemporaryDir data;
    EXPECT_EQ(call("showLibrary", {{"dataPath", toUtf8(data.filePath("formations.sqlite"))}}).value(), true);
    ASSERT_NE(windows.libraryEngine(), nullptr);
    EXPECT_TRUE(windows.sidebarWindow()->isVisible());
    EXPECT_EQ(windows.sidebarWindow()->shownView(), windows.libraryView());
    EXPECT_TRUE(QTest::qWaitFor(
        [&]() {
            // Looked up again at each poll, because the page may not exist yet and its browser may
            // be added after the page itself.
            auto* page = windows.libraryView()->findChild<LibraryPage*>();
            return page && page->mode() == LibraryPage::Mode::LibraryWindow && page->browser() != nullptr;
        },
        10000));
    const Json diagnostics = window.windowDiagnostics();
    EXPECT_EQ(diagnostics.size(), 31u);
    EXPECT_EQ(diagnostics["libraryVisible"], true);
    EXPECT_EQ(diagnostics["hasToolboxEngine"], true);
    EXPECT_EQ(diagnostics["sidebarContentSize"], Json::array({410.0, 695.0}));
}

}  // namespace
}  // namespace nuv
