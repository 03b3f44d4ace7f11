/*
 * Drives HostWindows, the sidebar, the hover tracker and the placement functions without a window
 * manager. FakePairWindows holds the answers a desktop would give and records what the host asks
 * of it, while WindowsFixture joins it to a plain editor widget and to engines that log their
 * messages. A test sets the fake's fields or sends a channel call, drains the posted events, then
 * compares logs. The logs keep growing, so tests clear them before the step they measure. Sidebar
 * placement is driven by frameWindow, which plays the late arrival of window decorations.
 */
#include "host/host_windows.h"

#include "embedding/embedding.h"
#include "host/editor_hover_tracker.h"
#include "host/pair_windows.h"
#include "host/sidebar_window.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <set>

namespace nuv {
namespace {

// A relayed call goes from one engine to the host, on to the main engine and back the same way,
// each hop as a posted event, so several rounds are allowed. Nothing here waits for real time to
// pass.
void drainEvents() {
    for (int round = 0; round < 30; ++round) QCoreApplication::sendPostedEvents();
}

// The public fields are the desktop's state. Tests write to them directly, and such a write tells
// the host nothing: it notices at its next query or when the test sends it a notice.
class FakePairWindows final : public PairWindowSystem {
  public:
    bool applicationActive() const override { return active; }
    bool applicationHidden() const override { return hidden; }
    bool modalWindowShown() const override { return modal; }
    bool isKeyWindow(const QWidget* window) const override { return window && window == key; }
    bool hasSheet(const QWidget* window) const override { return sheets.count(window) > 0; }
    // The minimized state is cleared before the window is shown, so the window really comes back
    // to the screen. Focus moves with it, unlike in orderAbove, which is only recorded.
    void activate(QWidget* window) override {
        if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->show();
        key = window;
        activations.push_back(window);
    }
    void makeKey(QWidget* window) override { key = window; }
    void orderAbove(QWidget* upper, QWidget* lower) override { orders.emplace_back(upper, lower); }
    std::optional<QRect> screenFrame(const QWidget*) const override { return screen; }
    // Empty until frameWindow has been called for the window, which is how the host sees that the
    // window manager has not framed it yet.
    std::optional<QRect> windowFrame(const QWidget* window) const override {
        const auto it = frames.find(window);
        return it == frames.end() ? std::nullopt : std::optional<QRect>(it->second);
    }
    void moveFrame(QWidget* window, const QPoint& topLeft, const QMargins& decorations) override {
        // The request is recorded even for an unframed window, but a frame is moved only if there
        // is one. The watcher is not called, so a move by the host does not come back to it as a
        // new framing.
        moves.push_back({window, topLeft, decorations});
        const auto it = frames.find(window);
        if (it != frames.end()) it->second.moveTopLeft(topLeft);
    }
    void watchFrame(QWidget* window, std::function<void()> framed) override {
        // One watcher for each window: a later registration replaces the earlier one.
        watchers[window] = std::move(framed);
    }
    // The window manager puts `frame` around the window, later than the window was shown.
    void frameWindow(QWidget* window, const QRect& frame) {
        // Stored before the watcher runs, because the watcher asks windowFrame for the new value.
        frames[window] = frame;
        if (watchers.count(window)) watchers[window]();
    }

    bool active = true;
    bool hidden = false;
    bool modal = false;
    // The focused window, or null for none. The host changes it through activate and makeKey, and
    // tests set it to play a click elsewhere.
    const QWidget* key = nullptr;
    std::set<const QWidget*> sheets;
    std::vector<QWidget*> activations;
    // Pairs of upper and lower window, in the order in which the host asked for them.
    std::vector<std::pair<QWidget*, QWidget*>> orders;
    // Large enough for both framed windows side by side in the placement tests, so the screen's
    // edges do not shift the expected positions there.
    std::optional<QRect> screen = QRect(0, 0, 1440, 875);

    struct Move {
        QWidget* window;
        QPoint topLeft;
        // The decorations that the host assumed for the window when it asked for the move.
        QMargins decorations;
    };
    std::vector<Move> moves;
    std::map<const QWidget*, QRect> frames;
    std::map<const QWidget*, std::function<void()>> watchers;
};

struct Received {
    QString method;
    Json arguments;
};

// The host's windows side over a plain editor window and fake engines: the main engine answers
// every call on its windows channel as told (true unless set) and records it; the toolbox and the
// library record what the host sends them, lifecycle texts included.
struct WindowsFixture {
    FakePairWindows windows;
    // A guarded pointer, because one test deletes the editor while the fixture is still in use; it
    // then turns null and the destructor's delete does nothing.
    QPointer<QWidget> editor = new QWidget();
    Engine main{"main"};
    std::vector<Received> toMain;
    // Looked up by method name at each call, so a test can change an answer between two calls on
    // the same fixture.
    std::map<QString, ChannelReply> mainAnswers;
    std::vector<Received> toToolbox;
    std::vector<Received> toLibrary;
    std::vector<QString> toolboxTexts;
    std::vector<QString> libraryTexts;
    std::vector<QString> closedKeys;
    int toolboxStarts = 0;
    int libraryStarts = 0;
    // Makes the toolbox's entry point throw; it is read at each start, so a later attempt can
    // succeed.
    bool toolboxFails = false;
    std::unique_ptr<HostWindows> host;

    WindowsFixture() {
        editor->resize(810, 695);
        editor->show();
        MethodChannel(kWindowsChannelName, main.appMessenger())
            .setMethodCallHandler([this](const MethodCall& call, const MethodResult& result) {
                toMain.push_back({call.method, call.arguments});
                const auto answer = mainAnswers.find(call.method);
                result.reply(answer == mainAnswers.end() ? ChannelReply::value(true) : answer->second);
            });
        EntryPointRegistry entries;
        entries.add("toolboxMain", [this](const EngineStart& start) {
            // Counted before the possible throw, so a failed start is included in toolboxStarts.
            // The throw also comes before record, so a failed engine leaves nothing in the logs.
            ++toolboxStarts;
            if (toolboxFails) throw std::runtime_error("no toolbox");
            // The toolbox shares the windows channel's name with the main engine but uses its own
            // messenger, while the library speaks on a channel of its own.
            record(start.messenger, kWindowsChannelName, toToolbox, toolboxTexts);
        });
        entries.add("libraryMain", [this](const EngineStart& start) {
            ++libraryStarts;
            record(start.messenger, kLibraryChannelName, toLibrary, libraryTexts);
        });
        HostWindows::Setup setup;
        setup.editorWindow = editor;
        setup.mainMessenger = main.messenger();
        setup.entries = entries;
        setup.windows = &windows;
        // Keeps the keys of engines whose other channels the host wants closed, such as "toolbox"
        // after a failed start.
        setup.closeEngineChannels = [this](const QString& key) { closedKeys.push_back(key); };
        setup.diagnostics = []() { return Json{{"diagnostics", true}}; };
        host = std::make_unique<HostWindows>(std::move(setup));
    }
    ~WindowsFixture() {
        // The host holds pointers to the editor and to the fake desktop, and its engines write
        // into the logs, so it has to go before any of them.
        host.reset();
        delete editor.data();
    }

    // The handlers keep references to the two vectors, so these have to outlive the engine.
    // Passing fixture members, with the host reset first, ensures that.
    static void record(Messenger* messenger, const char* channel, std::vector<Received>& calls,
                       std::vector<QString>& texts) {
        MethodChannel(channel, messenger)
            .setMethodCallHandler([&calls](const MethodCall& call, const MethodResult& result) {
                calls.push_back({call.method, call.arguments});
                result.success(true);
            });
        TextChannel(kLifecycleTextChannel, messenger).setMessageHandler([&texts](const QString& text) {
            texts.push_back(text);
        });
    }

    static ChannelReply call(Messenger* messenger, const char* channel, const char* method, Json arguments) {
        // Returned unchanged if nothing answers while the events are drained, so a missing reply
        // shows up as the code "none".
        ChannelReply reply = ChannelReply::error("none", "no reply yet");
        MethodChannel(channel, messenger)
            .invokeMethod(method, std::move(arguments), [&](const ChannelReply& r) { reply = r; });
        drainEvents();
        return reply;
    }
    ChannelReply callMain(const char* method, Json arguments = nullptr) {
        return call(main.appMessenger(), kWindowsChannelName, method, std::move(arguments));
    }
    // Needs a started toolbox, since it speaks through that engine's messenger; callLibrary needs
    // a started library in the same way.
    ChannelReply callToolbox(const char* method, Json arguments = nullptr) {
        return call(host->toolboxEngine()->appMessenger(), kWindowsChannelName, method, std::move(arguments));
    }
    ChannelReply callLibrary(const char* method, Json arguments = nullptr) {
        return call(host->libraryEngine()->appMessenger(), kLibraryChannelName, method, std::move(arguments));
    }
    std::vector<QString> methods(const std::vector<Received>& calls) const {
        std::vector<QString> names;
        for (const Received& r : calls) names.push_back(r.method);
        return names;
    }
    int count(const std::vector<Received>& calls, const char* method) const {
        int n = 0;
        for (const Received& r : calls) n += r.method == QLatin1String(method);
        return n;
    }
    // Starts both engines: the toolbox by "initialize", the library by "showLibrary".
    void startBoth() {
        // The order decides the starting point of the tests that use this: the library is shown
        // last, so the sidebar is in library mode and has the focus.
        ASSERT_EQ(callMain("initialize").value(), true);
        ASSERT_EQ(callMain("showLibrary", {{"dataPath", "/data/formations.sqlite"}}).value(), true);
    }
};

// Checks the code, which programs compare, and the message, which users read. The message literal
// is UTF-8 and is converted before the comparison.
void expectReply(const ChannelReply& reply, const char* code, const char* message) {
    EXPECT_TRUE(reply.isError());
    EXPECT_EQ(reply.errorCode(), code);
    EXPECT_EQ(reply.errorMessage(), QString::fromUtf8(message));
}

TEST(HostWindowsTest, InitializeStartsTheToolboxHiddenAndAFailedStartIsTriedAgain) {
    WindowsFixture f;
    f.toolboxFails = true;
    EXPECT_EQ(f.callMain("initialize").value(), false);
    ASSERT_NE(f.host->sidebarWindow(), nullptr) << "the sidebar window is created all the same";
    EXPECT_EQ(f.host->toolboxEngine(), nullptr);
    // A start that throws has its channels closed again, so the next attempt can set them up
    // afresh under the same key.
    EXPECT_EQ(f.closedKeys, std::vector<QString>{"toolbox"});

    f.toolboxFails = false;
    // Drops what the failed attempt sent, so the two notices expected below belong to the second
    // one.
    f.toMain.clear();
    EXPECT_EQ(f.callMain("initialize", {{"dataPath", "/data/f.sqlite"}, {"activeDraftId", "d1"}}).value(),
              true);
    EXPECT_EQ(f.toolboxStarts, 2);
    EXPECT_EQ(f.host->sidebarWindow()->shownView(), f.host->toolboxView());
    EXPECT_FALSE(f.host->sidebarWindow()->isVisible());
    EXPECT_EQ(f.host->sidebarWindow()->size(), QSize(410, 695));
    EXPECT_EQ(f.host->sidebarWindow()->windowTitle(), "布阵器工具箱");
    ASSERT_EQ(f.methods(f.toMain), (std::vector<QString>{"sidebarStateChanged", "toolboxVisibilityChanged"}));
    EXPECT_EQ(f.toMain[0].arguments, (Json{{"visible", false}, {"mode", "toolbox"}}));
    EXPECT_EQ(f.toMain[1].arguments, false);
    // Just one text, because the engine that failed never got as far as recording. The toolbox
    // starts behind a hidden sidebar, so its first state is hidden.
    EXPECT_EQ(f.toolboxTexts, std::vector<QString>{"AppLifecycleState.hidden"});

    EXPECT_EQ(f.callMain("initialize").value(), true);
    EXPECT_EQ(f.toolboxStarts, 2) << "a started engine is never started again";
    EXPECT_EQ(f.callMain("diagnostics").value(), (Json{{"diagnostics", true}}));
    EXPECT_TRUE(f.callMain("noSuchMethod").isNotImplemented());
    EXPECT_TRUE(f.callToolbox("noSuchMethod").isNotImplemented());
}

TEST(HostWindowsTest, TheToolboxIsRefusedUntilTheMainEngineHasPublished) {
    WindowsFixture f;
    ASSERT_EQ(f.callMain("initialize").value(), true);
    f.toMain.clear();
    // Arguments are checked before activity: an array or a missing action gives "arguments"
    // although there is no active formation either, and only a well-formed call gets as far as
    // "inactive".
    expectReply(f.callToolbox("editState", Json::array({1})), "arguments", "工具箱状态必须是对象");
    expectReply(f.callToolbox("editState", Json::object()), "inactive", "当前没有活动阵型");
    expectReply(f.callToolbox("mainAction", {{"documentToken", "s:1"}}), "arguments", "缺少主窗口操作");
    expectReply(f.callToolbox("mainAction", {{"action", "undo"}}), "inactive", "当前没有活动阵型");
    // Not an error: a toolbox that is ready before anything was published gets null and has to
    // wait for receiveState.
    EXPECT_EQ(f.callToolbox("ready").value(), nullptr);
    EXPECT_TRUE(f.toMain.empty()) << "nothing is relayed";
    EXPECT_TRUE(f.toToolbox.empty()) << "nothing is sent to the toolbox";
    EXPECT_TRUE(f.windows.activations.empty());

    const Json state{{"documentToken", "s:1"}, {"activeDraftId", "d1"}};
    EXPECT_EQ(f.callMain("publishState", state).value(), true);
    // The refused text neither replaces the stored state nor reaches the toolbox, as the single
    // receiveState and the later ready reply show.
    expectReply(f.callMain("publishState", "state"), "arguments", "状态必须是对象");
    ASSERT_EQ(f.methods(f.toToolbox), std::vector<QString>{"receiveState"});
    EXPECT_EQ(f.toToolbox[0].arguments, state);
    EXPECT_EQ(f.callToolbox("ready").value(), state);
    EXPECT_EQ(f.toToolbox.size(), 2u) << "ready while a state exists sends it first";

    // Deactivating brings back the refusal from before the first publication, even for a state
    // that was accepted as current a moment ago.
    EXPECT_EQ(f.callMain("deactivate").value(), true);
    expectReply(f.callToolbox("editState", state), "inactive", "当前没有活动阵型");
}

TEST(HostWindowsTest, RelaysReachTheMainEngineAndItsRepliesComeBackUnchanged) {
    struct Case {
        const char* name;
        bool fromLibrary;
        const char* method;
        Json arguments;
        const char* mainMethod;
        ChannelReply mainReply;
    };
    const Json state{{"documentToken", "s:1"}, {"sunValue", 50}};
    // Values, errors and "not implemented" are all covered, because the host must pass on the kind
    // of reply too and not turn a refusal into a value.
    const std::vector<Case> cases = {
        {"edit, value", false, "editState", state, "applyToolboxState",
         ChannelReply::value(Json{{"applied", true}})},
        {"edit, error", false, "editState", state, "applyToolboxState",
         ChannelReply::error("stale", "状态已过期")},
        {"action",
         false,
         "mainAction",
         {{"action", "clear"}, {"documentToken", "s:1"}, {"payload", {1, 2}}},
         "mainAction",
         ChannelReply::notImplemented()},
        {"open",
         true,
         "openEditor",
         {{"kind", "archive"}, {"archiveId", "a1"}},
         "libraryOpen",
         ChannelReply::value(false)},
        {"dedup list", true, "prepareDedup", nullptr, "libraryPrepareDedup",
         ChannelReply::value(Json::array({"a", "b"}))},
        {"dedup error", true, "prepareDedup", nullptr, "libraryPrepareDedup",
         ChannelReply::error("save_failed", "保存失败")},
    };
    WindowsFixture f;
    f.startBoth();
    // Without a published state the toolbox rows would be refused as inactive and would not reach
    // the main engine.
    ASSERT_EQ(f.callMain("publishState", state).value(), true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.toMain.clear();
        // Two rows may share a method, so each writes its own answer over the one before.
        f.mainAnswers[c.mainMethod] = c.mainReply;
        const ChannelReply reply =
            c.fromLibrary ? f.callLibrary(c.method, c.arguments) : f.callToolbox(c.method, c.arguments);
        // Counts just the relayed method, so other notices that the host may send to the main
        // engine along the way do not disturb the check.
        ASSERT_EQ(f.count(f.toMain, c.mainMethod), 1);
        for (const Received& r : f.toMain) {
            if (r.method == QLatin1String(c.mainMethod)) {
                EXPECT_EQ(r.arguments, c.arguments);
            }
        }
        EXPECT_EQ(reply.kind(), c.mainReply.kind());
        EXPECT_EQ(reply.value(), c.mainReply.value());
        EXPECT_EQ(reply.errorCode(), c.mainReply.errorCode());
        EXPECT_EQ(reply.errorMessage(), c.mainReply.errorMessage());
    }
    // The edit rows were relayed and one was even answered with success, yet the host still holds
    // the state from publishState.
    EXPECT_EQ(f.host->latestToolboxState(), state) << "an edit reaches the host's copy only when published";
    EXPECT_TRUE(f.callLibrary("noSuchMethod").isNotImplemented());
    // A text instead of an object is refused by the host itself, before anything is relayed.
    expectReply(f.callLibrary("openEditor", "a1"), "arguments", "缺少存档参数");
}

TEST(HostWindowsTest, TheLibraryStartsAtItsFirstShowingAndIsRefreshedOnDraftChanges) {
    WindowsFixture f;
    ASSERT_EQ(f.callMain("initialize").value(), true);
    // An empty path, missing arguments and a mode change without a path are all refused, and none
    // of them starts the library engine.
    expectReply(f.callMain("showLibrary", {{"dataPath", ""}}), "arguments", "缺少存档库路径");
    expectReply(f.callMain("showLibrary"), "arguments", "缺少存档库路径");
    expectReply(f.callMain("selectSidebarMode", {{"mode", "library"}}), "sidebar_unavailable",
                "侧栏尚未准备好，请先初始化存档库路径");
    EXPECT_EQ(f.libraryStarts, 0);

    // A draft that was not given is reported as an explicit null, so the library receives both
    // keys either way.
    const Json configuration{{"dataPath", "/data/f.sqlite"}, {"activeDraftId", nullptr}};
    EXPECT_EQ(f.callMain("showLibrary", {{"dataPath", "/data/f.sqlite"}}).value(), true);
    EXPECT_EQ(f.libraryStarts, 1);
    ASSERT_EQ(f.methods(f.toLibrary), (std::vector<QString>{"refresh", "refresh"}))
        << "the switch and the request";
    EXPECT_EQ(f.toLibrary[0].arguments, configuration);
    EXPECT_EQ(f.host->sidebarMode(), "library");
    EXPECT_EQ(f.windows.key, f.host->sidebarWindow());
    EXPECT_EQ(f.callLibrary("ready").value(), configuration);

    struct Step {
        Json state;
        bool refresh;
    };
    // Each step is compared with the draft left by the one before: none, d1, d1, d2, none, and
    // none again for the number 3. A refresh is due only where two neighbours differ, which makes
    // 1, 0, 1, 1, 0.
    const std::vector<Step> steps = {
        {{{"activeDraftId", "d1"}}, true},  // none to a text
        {{{"activeDraftId", "d1"}}, false},
        {{{"activeDraftId", "d2"}}, true},
        {Json::object(), true},           // a text to a missing key
        {{{"activeDraftId", 3}}, false},  // not text counts as none
    };
    for (const Step& step : steps) {
        f.toLibrary.clear();
        EXPECT_EQ(f.callMain("publishState", step.state).value(), true);
        EXPECT_EQ(f.count(f.toLibrary, "refresh"), step.refresh ? 1 : 0) << step.state.dump();
    }
    f.toLibrary.clear();
    // Asked for outright, a refresh is sent even though neither the path nor the draft has
    // changed.
    EXPECT_EQ(f.callMain("refreshLibrary").value(), nullptr);
    EXPECT_EQ(f.methods(f.toLibrary), std::vector<QString>{"refresh"});
}

TEST(HostWindowsTest, SidebarCallsApplyTheirCommonKeysFirst) {
    WindowsFixture f;
    // Started without a data path, so the library is still unavailable at this point.
    ASSERT_EQ(f.callMain("initialize").value(), true);
    // The data path carried by the call makes the library available to the same call.
    EXPECT_EQ(f.callMain("selectSidebarMode",
                         {{"mode", "library"}, {"dataPath", "/d.sqlite"}, {"activeDraftId", "x"}})
                  .value(),
              true);
    EXPECT_EQ(f.callLibrary("ready").value(), (Json{{"dataPath", "/d.sqlite"}, {"activeDraftId", "x"}}));

    // The tab is passed on only if it is a number. The text "3" in the next call is ignored, but
    // the mode change that came with it still succeeds.
    EXPECT_EQ(f.callMain("selectSidebarMode", {{"mode", "toolbox"}, {"toolboxTab", 3}}).value(), true);
    EXPECT_EQ(f.callMain("selectSidebarMode", {{"mode", "toolbox"}, {"toolboxTab", "3"}}).value(), true);
    std::vector<Json> tabs;
    // Other messages may reach the toolbox as well, so the tab selections are picked out before
    // they are compared.
    for (const Received& r : f.toToolbox) {
        if (r.method == QLatin1String("selectToolboxTab")) tabs.push_back(r.arguments);
    }
    EXPECT_EQ(tabs, std::vector<Json>{3});
    EXPECT_EQ(f.host->sidebarWindow()->shownView(), f.host->toolboxView());

    // A bad mode still applies the keys that came with it: here an explicit null clears the draft.
    expectReply(f.callMain("selectSidebarMode", {{"mode", "mirror"}, {"activeDraftId", nullptr}}),
                "arguments", "缺少有效侧栏模式");
    expectReply(f.callMain("setSidebarVisible", {{"state", {{"documentToken", "s:2"}}}}), "arguments",
                "缺少侧栏可见状态");
    // The two visibility calls differ when "visible" is missing: setSidebarVisible has already
    // stored the state s:2 by the time it refuses, while setToolboxVisible refuses first and s:3
    // is dropped.
    EXPECT_EQ(f.host->latestToolboxState(), (Json{{"documentToken", "s:2"}}));
    expectReply(f.callMain("setToolboxVisible", {{"state", {{"documentToken", "s:3"}}}}), "arguments",
                "缺少可见状态");
    EXPECT_EQ(f.host->latestToolboxState(), (Json{{"documentToken", "s:2"}}))
        << "refused before anything is stored";

    // With a file panel on the sidebar only configureSidebar is answered, and it still applies.
    f.windows.sheets.insert(f.host->sidebarWindow());
    expectReply(f.callMain("setSidebarVisible", {{"visible", true}}), "file_dialog_open",
                "请先完成侧栏中的文件选择");
    expectReply(f.callToolbox("selectSidebarMode", {{"mode", "toolbox"}}), "file_dialog_open",
                "请先完成侧栏中的文件选择");
    EXPECT_EQ(f.callLibrary("configureSidebar", {{"dataPath", "/e.sqlite"}}).value(), true);
    // The path is the one just configured. The draft is null, not "x", because the refused call
    // with the mode "mirror" had cleared it.
    EXPECT_EQ(f.callLibrary("ready").value(), (Json{{"dataPath", "/e.sqlite"}, {"activeDraftId", nullptr}}));
    EXPECT_EQ(f.callMain("resetWindowPositions").value(), false) << "nothing moves while a panel is open";
}

TEST(HostWindowsTest, OpeningFromTheLibraryMovesTheWindowsOnlyAfterATrueReply) {
    struct Case {
        const char* kind;
        ChannelReply reply;
        const char* mode;  // afterwards
        bool editorKey;    // afterwards, else the sidebar is
        bool editorFirst;  // the editor was activated before the main engine was asked
    };
    // Opening an archive moves on to the toolbox and the editor, while renaming and deleting leave
    // the user in the library. Only the dedup row brings the editor forward before asking, so it
    // keeps the focus even after false. The text "yes" does not count as true.
    const std::vector<Case> cases = {
        {"archive", ChannelReply::value(true), "toolbox", true, false},
        {"archive-rename", ChannelReply::value(true), "library", false, false},
        {"archives-delete", ChannelReply::value(true), "library", false, false},
        {"archive-dedup", ChannelReply::value(false), "library", true, true},
        {"archive", ChannelReply::error("failed", "打开失败"), "library", false, false},
        {"archive", ChannelReply::value("yes"), "library", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.reply.value().dump());
        WindowsFixture f;
        f.startBoth();
        f.mainAnswers["libraryOpen"] = c.reply;
        // Starting the engines has already activated windows; without this, front() would not be
        // the first activation caused by openEditor.
        f.windows.activations.clear();
        f.callLibrary("openEditor", {{"kind", c.kind}});
        EXPECT_EQ(f.host->sidebarMode(), c.mode);
        EXPECT_EQ(f.windows.key, c.editorKey ? static_cast<QWidget*>(f.editor) : f.host->sidebarWindow());
        EXPECT_EQ(!f.windows.activations.empty() && f.windows.activations.front() == f.editor, c.editorFirst);
    }
}

TEST(HostWindowsTest, EveryChannelAnswersClosedOnceTheEditorWindowIsGone) {
    WindowsFixture f;
    f.startBoth();
    // The host and its engines live on without the editor, so calls still arrive and need an
    // answer. The main engine's error speaks of the window, the other two of the main window.
    delete f.editor.data();
    expectReply(f.callMain("publishState", Json::object()), "closed", "窗口已关闭");
    expectReply(f.callToolbox("ready"), "closed", "主窗口已关闭");
    expectReply(f.callLibrary("ready"), "closed", "主窗口已关闭");
}

TEST(HostWindowsTest, SidebarStateBecomesLifecycleTextsOncePerBurst) {
    WindowsFixture f;
    f.startBoth();  // the library is shown and focused
    f.toolboxTexts.clear();
    f.libraryTexts.clear();
    SidebarWindow* sidebar = f.host->sidebarWindow();
    struct Step {
        const char* name;
        std::function<void()> act;
        const char* toolbox;
        const char* library;
    };
    // The steps run on one fixture and build on each other. The visible view gets resumed with
    // focus and inactive without it; the view not shown, or both when the sidebar cannot be seen,
    // get hidden.
    const std::vector<Step> steps = {
        {"toolbox shown and focused",
         [&]() {
             f.callMain("selectSidebarMode", {{"mode", "toolbox"}});
         },
         "AppLifecycleState.resumed", "AppLifecycleState.hidden"},
        {"focus in the editor", [&]() { f.windows.key = f.editor; }, "AppLifecycleState.inactive",
         "AppLifecycleState.hidden"},
        {"sidebar minimized", [&]() { sidebar->setWindowState(Qt::WindowMinimized); },
         "AppLifecycleState.hidden", "AppLifecycleState.hidden"},
        {"library shown again",
         [&]() {
             // The sidebar is still minimized from the step before. Selecting a mode activates it,
             // which restores it and gives it the focus, so the library goes straight to resumed.
             f.callMain("selectSidebarMode", {{"mode", "library"}});
         },
         "AppLifecycleState.hidden", "AppLifecycleState.resumed"},
        {"application hidden", [&]() { f.windows.hidden = true; }, "AppLifecycleState.hidden",
         "AppLifecycleState.hidden"},
        {"closed",
         [&]() {
             // The application is unhidden first, so that the hidden texts of this step come from
             // the closed sidebar alone.
             f.windows.hidden = false;
             sidebar->close();
         },
         "AppLifecycleState.hidden", "AppLifecycleState.hidden"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        drainEvents();
        // The step's own changes may already have sent texts. They are dropped, and the burst
        // below has to send the state once more even if it equals the last one sent.
        f.toolboxTexts.clear();
        f.libraryTexts.clear();
        // A burst of notices before the job runs gives one text per engine, with the final state.
        f.host->sidebarLifecycleChanged();
        f.host->sidebarLifecycleChanged();
        f.host->notifySidebarState();
        drainEvents();
        EXPECT_EQ(f.toolboxTexts, std::vector<QString>{step.toolbox});
        EXPECT_EQ(f.libraryTexts, std::vector<QString>{step.library});
    }
    EXPECT_FALSE(sidebar->isVisible()) << "closing hides the sidebar";
    EXPECT_EQ(f.toMain.back().method, "toolboxVisibilityChanged");
}

TEST(HostWindowsTest, OrderJobsRunOnceForABurstAndCheckTheWindowsWhenTheyRun) {
    WindowsFixture f;
    ASSERT_EQ(f.callMain("initialize").value(), true);
    ASSERT_EQ(f.callMain("setSidebarVisible", {{"visible", true}}).value(), true);
    drainEvents();
    SidebarWindow* sidebar = f.host->sidebarWindow();
    // Upper window first: the sidebar above the editor is the one order expected in the whole
    // test, also when it is the editor that was restored.
    const std::pair<QWidget*, QWidget*> pair{sidebar, f.editor};

    // Clicks into the editor, then key changes and the program's activation: each burst puts the
    // sidebar directly above the editor once.
    f.windows.orders.clear();
    // The job looks at the focus when it runs, so the fake has to show the editor as focused
    // before the events are drained.
    f.windows.key = f.editor;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // Sent to the native window handle, where real input arrives first, so the host's own watching
    // of that window is tested and not a direct call. The second press comes before the first job
    // has run and must not add another.
    QCoreApplication::sendEvent(f.editor->windowHandle(), &press);
    QCoreApplication::sendEvent(f.editor->windowHandle(), &press);
    drainEvents();
    EXPECT_EQ(f.windows.orders, (std::vector<std::pair<QWidget*, QWidget*>>{pair}));
    // Two key changes and one activation are queued together and add a single pair to the one
    // already recorded, hence two in all.
    f.host->windowBecameKey(f.editor);
    f.host->windowBecameKey(f.editor);
    f.host->sidebarLifecycleChanged(
        true);  // also queues the editor-front job, which finds the sidebar unfocused
    drainEvents();
    EXPECT_EQ(f.windows.orders, (std::vector<std::pair<QWidget*, QWidget*>>{pair, pair}));

    // A minimized sidebar is not brought back; a panel on the sidebar or an inactive program stops
    // both jobs.
    for (const auto& block : std::vector<std::function<void()>>{
             [&]() { sidebar->setWindowState(Qt::WindowMinimized); },
             [&]() { f.windows.sheets.insert(sidebar); },
             [&]() { f.windows.active = false; },
         }) {
        // Each block is undone at the end of its round, so the three obstacles are tested one at a
        // time and a failure points to one of them.
        f.windows.orders.clear();
        block();
        f.windows.key = f.editor;
        f.host->queueVisibleSidebarFront();
        drainEvents();
        // The editor's job applies only while the sidebar has the focus. Setting the focus to
        // match each job makes sure that the block stops it and not the wrong focus.
        f.windows.key = sidebar;
        f.host->queueVisibleEditorFront();
        drainEvents();
        EXPECT_TRUE(f.windows.orders.empty());
        sidebar->setWindowState(Qt::WindowNoState);
        f.windows.sheets.clear();
        f.windows.active = true;
    }

    // Clicks into the sidebar while the editor is minimized: restored, placed below, focus kept.
    f.windows.orders.clear();
    f.windows.key = sidebar;
    f.editor->setWindowState(Qt::WindowMinimized);
    // Two presses and a key change ask for the same job three times before it can run.
    sidebar->pointerButton(true, QPointF(10, 10));
    sidebar->pointerButton(true, QPointF(10, 10));
    f.host->windowBecameKey(sidebar);
    drainEvents();
    EXPECT_FALSE(f.editor->isMinimized());
    // Restoring the editor must not take the focus from the sidebar that the user has just
    // clicked.
    EXPECT_EQ(f.windows.key, sidebar);
    EXPECT_EQ(f.windows.orders, (std::vector<std::pair<QWidget*, QWidget*>>{pair, pair}))
        << "the job once, and once more when the editor has come back";
}

TEST(HostWindowsTest, TheVersionHistoryCommandActivatesTheEditorUnlessAPanelIsOpen) {
    WindowsFixture f;
    ASSERT_EQ(f.callMain("initialize").value(), true);
    // Both obstacles are lifted again before the events are drained. The count of 0 therefore
    // shows that a blocked command is dropped at once and does not wait in a queue until the panel
    // has closed.
    f.windows.sheets.insert(f.host->sidebarWindow());
    f.host->showCurrentHistory();
    f.windows.sheets.clear();
    f.windows.modal = true;
    f.host->showCurrentHistory();
    f.windows.modal = false;
    drainEvents();
    EXPECT_EQ(f.count(f.toMain, "showHistory"), 0);
    f.host->showCurrentHistory();
    drainEvents();
    EXPECT_EQ(f.count(f.toMain, "showHistory"), 1);
    // The editor is brought forward as well, so the history opens in a window that has the focus.
    EXPECT_EQ(f.windows.key, f.editor);
}

TEST(SidebarWindowTest, TheFirstPressFocusesAndTheClickLogKeepsSixty) {
    FakePairWindows windows;
    SidebarWindow sidebar(windows);
    int requests = 0;
    sidebar.setForegroundRequest([&]() { ++requests; });
    // A press and its release make two records in the click log but only one foreground request.
    sidebar.pointerButton(true, QPointF(0, 5));
    sidebar.pointerButton(false, QPointF(0, 5));
    EXPECT_EQ(windows.key, &sidebar);
    EXPECT_EQ(requests, 1) << "after presses only";
    const Json& first = sidebar.pointerDiagnostics().front();
    EXPECT_EQ(first["type"], "down");
    // The focus is given before the record is written, so even the first press on an unfocused
    // sidebar is logged with the key state true.
    EXPECT_EQ(first["key"], true);
    // The press was 5 below the top of a window 695 high, and 695 - 5 = 690 above its bottom edge.
    EXPECT_EQ(first["y"], 690.0) << "window coordinates, y upwards";
    EXPECT_EQ(first.size(), 7u);

    // Presses anywhere in the window are seen through its window handle.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 5), QPointF(1, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(sidebar.windowHandle(), &press);
    EXPECT_EQ(requests, 2);
    // Adds 58 presses to the three records already there, 61 in all. With room for 60 the press at
    // x = 0 drops out, which leaves its release at the front.
    for (int i = 2; i <= 59; ++i) sidebar.pointerButton(true, QPointF(i, 5));
    ASSERT_EQ(sidebar.pointerDiagnostics().size(), 60u);
    EXPECT_EQ(sidebar.pointerDiagnostics().front()["type"], "up") << "the 61st record pushed out the first";
    EXPECT_EQ(sidebar.pointerDiagnostics().back()["x"], 59.0);
}

TEST(EditorHoverTrackerTest, ReportsViewPointsAndNullOnceWhenThePointerLeaves) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 30, 0, 0);  // a menu bar's height above the view
    auto* view = new QWidget(&window);
    view->setFixedSize(810, 695);
    layout->addWidget(view);
    // Showing the window applies the layout and puts the view at y = 30; before that, the tracker
    // would have no settled position to measure from.
    window.show();
    drainEvents();
    std::vector<Json> sent;
    EditorHoverTracker tracker(view, [&](const Json& point) { sent.push_back(point); });
    // Points are given in window coordinates and reported in the view's: 80 - 30 = 50. The view
    // covers y from 30 up to 725, so 10 and 12 lie outside it and 700 becomes 670.
    tracker.pointerAt(QPointF(100, 80));
    tracker.pointerAt(QPointF(100, 10));  // over the menu bar: left the view
    tracker.pointerAt(QPointF(100, 12));
    // The pointer had already left the view, so neither this nor the second point over the menu
    // bar sends another null.
    tracker.pointerAt(std::nullopt);
    tracker.pointerAt(QPointF(5, 700));
    tracker.pointerAt(std::nullopt);
    EXPECT_EQ(sent,
              (std::vector<Json>{{{"x", 100.0}, {"y", 50.0}}, nullptr, {{"x", 5.0}, {"y", 670.0}}, nullptr}));

    // Movements reach it through the window, whichever child of the view is under the pointer.
    sent.clear();
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 130), QPointF(40, 130), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // Sent to the window's handle, since a child widget under the pointer would otherwise take the
    // event before the tracker could see it; 130 - 30 gives 100.
    QCoreApplication::sendEvent(window.windowHandle(), &move);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(window.windowHandle(), &leave);
    EXPECT_EQ(sent, (std::vector<Json>{{{"x", 40.0}, {"y", 100.0}}, nullptr}));
}

TEST(HostWindowsTest, TheSidebarIsFirstPlacedBesideTheEditorsFrameOnceTheWindowManagerHasFramedIt) {
    // The editor's content at (200, 120); the window manager's frame adds a 20-pixel title bar and
    // 1-pixel borders. Beside that frame, 8 apart, tops level: (1019, 100).
    const QRect editorContent(200, 120, 810, 695);
    // The frame becomes 812 by 716 at (199, 100). Its right edge is at 199 + 812 = 1011, and 8
    // more gives the 1019 expected for the sidebar.
    const QRect editorFrame = editorContent.adjusted(-1, -20, 1, 1);
    const QPoint beside(1019, 100);
    const QMargins decorations(1, 20, 1, 1);
    struct Case {
        const char* name;
        bool editorFramedFirst;         // framed before the sidebar exists
        QMargins sidebarDecorations;    // what the window manager puts around the sidebar
        std::vector<QPoint> sidebarMoves;
    };
    // A sidebar decorated as assumed needs one move. The third row guesses wrong, so a second move
    // to the same point has to correct it.
    const Case cases[] = {
        {"editor framed late, sidebar framed as expected", false, decorations, {beside}},
        {"editor framed first", true, decorations, {beside}},
        {"sidebar decorated otherwise: put right once", false, QMargins(2, 30, 2, 2), {beside, beside}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowsFixture f;
        f.editor->setGeometry(editorContent);
        if (c.editorFramedFirst) f.windows.frameWindow(f.editor, editorFrame);
        ASSERT_EQ(f.callMain("initialize").value(), true);
        ASSERT_EQ(f.callMain("setToolboxVisible", {{"visible", true}}).value(), true);
        SidebarWindow* sidebar = f.host->sidebarWindow();
        // Filters by window, because the log could also hold moves of the editor.
        auto sidebarMoves = [&]() {
            std::vector<QPoint> points;
            for (const auto& move : f.windows.moves) {
                if (move.window == sidebar) points.push_back(move.topLeft);
            }
            return points;
        };
        if (!c.editorFramedFirst) {
            // Placing it now would measure from the bare content, so the host waits until the
            // watcher reports the editor's frame.
            EXPECT_TRUE(sidebarMoves().empty()) << "not placed against the unframed editor";
            f.windows.frameWindow(f.editor, editorFrame);
        }
        ASSERT_FALSE(f.windows.moves.empty());
        EXPECT_EQ(f.windows.moves[0].window, sidebar);
        EXPECT_EQ(f.windows.moves[0].topLeft, beside);
        // The sidebar has no frame of its own yet, so the margins measured on the editor are
        // passed along as a guess: 1, 20, 1, 1.
        EXPECT_EQ(f.windows.moves[0].decorations, decorations) << "the editor's frame stands for the sidebar's";

        // The window manager frames the sidebar around its content where the move left it.
        const QRect sidebarContent(beside + QPoint(decorations.left(), decorations.top()), QSize(410, 695));
        // With margins of 2 and 30 the frame's corner comes out at (1018, 90) instead of (1019,
        // 100), which triggers the correction. With the assumed margins it is already right and
        // nothing moves.
        f.windows.frameWindow(sidebar, sidebarContent.marginsAdded(c.sidebarDecorations));
        EXPECT_EQ(sidebarMoves(), c.sidebarMoves);
        EXPECT_EQ(f.windows.frames[sidebar].topLeft(), beside);

        // Later framings and moves of either window keep the place the user gives the sidebar.
        f.windows.frameWindow(f.editor, editorFrame.translated(50, 50));
        f.windows.frameWindow(sidebar, QRect(QPoint(5, 5), QSize(412, 716)));
        // The reply is the resulting visibility, so false is the expected answer to hiding and not
        // a failure. Showing the sidebar again must not place it a second time.
        ASSERT_EQ(f.callMain("setToolboxVisible", {{"visible", false}}).value(), false);
        ASSERT_EQ(f.callMain("setToolboxVisible", {{"visible", true}}).value(), true);
        EXPECT_EQ(sidebarMoves(), c.sidebarMoves);
    }
}

// On a first start on a display the editor can be exposed before the window manager has told its
// decorations: placed against the bare content, the sidebar is put right once both frames are
// known, level with the editor and 8 apart, and later left where the user puts it.
TEST(HostWindowsTest, TheSidebarIsPutRightOnceTheEditorsDecorationsAreKnown) {
    const QRect editorContent(200, 120, 810, 695);
    const QRect editorFrame = editorContent.adjusted(-1, -20, 1, 1);
    const QMargins decorations(1, 20, 1, 1);
    const QPoint beside(1019, 100);
    struct Case {
        const char* name;
        QRect exposed;       // the editor's frame as Qt first reports it
        bool editorFramed;   // the window manager's frame of the editor comes later
    };
    // In the second row the reported frame is 1 by 1, smaller than the content itself, so the host
    // cannot use its size and has to work from the content.
    const Case cases[] = {
        {"exposed before decorated", editorContent, true},
        // Measured against a frame window still being built, and never measured again: the
        // sidebar's decorations stand in.
        {"decorations measured too early", QRect(editorContent.topLeft(), QSize(1, 1)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowsFixture f;
        f.editor->setGeometry(editorContent);
        f.windows.frameWindow(f.editor, c.exposed);
        ASSERT_EQ(f.callMain("initialize").value(), true);
        ASSERT_EQ(f.callMain("setToolboxVisible", {{"visible", true}}).value(), true);
        SidebarWindow* sidebar = f.host->sidebarWindow();
        auto sidebarMoves = [&]() {
            std::vector<QPoint> points;
            for (const auto& move : f.windows.moves)
                if (move.window == sidebar) points.push_back(move.topLeft);
            return points;
        };
        // 200 + 810 + 8 = 1018, level with the content at y = 120. Both rows start here, since
        // neither frame shows any decorations.
        ASSERT_EQ(sidebarMoves(), (std::vector<QPoint>{QPoint(1018, 120)})) << "beside the bare content at first";

        if (c.editorFramed) f.windows.frameWindow(f.editor, editorFrame);
        // The sidebar comes framed around its content, not where its frame was asked to go.
        f.windows.frameWindow(sidebar, sidebar->geometry().marginsAdded(decorations));
        // The sidebar's margins give the editor an outer frame at (199, 100) in the second row,
        // the same one that is reported directly in the first, so both rows end at (1019, 100)
        // after exactly one correction.
        EXPECT_EQ(sidebarMoves(), (std::vector<QPoint>{QPoint(1018, 120), beside}));
        EXPECT_EQ(f.windows.frames[sidebar].topLeft(), beside) << "level with the editor's frame, 8 to its right";

        // From then on the user's place stays.
        f.windows.frameWindow(sidebar, QRect(QPoint(5, 5), QSize(412, 716)));
        f.windows.frameWindow(f.editor, editorFrame.translated(50, 50));
        EXPECT_EQ(sidebarMoves(), (std::vector<QPoint>{QPoint(1018, 120), beside}));
    }
}

// These functions take plain rectangles and sizes, so the arithmetic is checked without windows.
// In the first call the sidebar goes 8 to the right of the editor: 810 + 8 = 818.
TEST(PairPlacementTest, FirstPlacementAndResetKeepThePairOnTheScreen) {
    // Screen coordinates with y downwards; frames include the title bar.
    EXPECT_EQ(firstSidebarPosition(QRect(0, 0, 1440, 875), QRect(0, 0, 810, 723), QSize(410, 723)),
              QPoint(818, 0));
    // Beside the editor would be 300 + 810 + 8 = 1118, but the sidebar must end at 1000, so it
    // starts at 1000 - 410 = 590. It is taller than the screen, where keeping the bottom visible
    // would give -123, so the top at 0 is kept.
    EXPECT_EQ(firstSidebarPosition(QRect(0, 0, 1000, 600), QRect(300, 0, 810, 723), QSize(410, 723)),
              QPoint(590, 0))
        << "the right edge and the top edge win";
    // Level with the editor would be y = 400, but the lowest place that fits is 900 - 723 = 177.
    EXPECT_EQ(firstSidebarPosition(QRect(0, 0, 1440, 900), QRect(0, 400, 810, 723), QSize(410, 723)),
              QPoint(818, 177))
        << "raised to keep its bottom on the screen";

    // The pair is 1228 wide, so the editor starts at (1440 - 1228) / 2 = 106 and the sidebar at
    // 106 + 818 = 924. Vertically it is 25 + (875 - 723) / 2 = 101 for both.
    const PairPositions reset = resetPairPositions(QRect(0, 25, 1440, 875), QSize(810, 723), QSize(410, 723));
    EXPECT_EQ(reset.editor, QPoint(106, 101));
    EXPECT_EQ(reset.sidebar, QPoint(924, 101));
    // On a screen narrower than the pair the editor keeps the left edge and the sidebar the right
    // one, so they overlap by 810 - 590 = 220.
    const PairPositions narrow = resetPairPositions(QRect(0, 0, 1000, 600), QSize(810, 723), QSize(410, 723));
    EXPECT_EQ(narrow.editor, QPoint(0, 0));
    EXPECT_EQ(narrow.sidebar, QPoint(590, 0));
}

}  // namespace
}  // namespace nuv
