/*
 * Drives a WindowBridge against a scripted host joined to it by two linked in-memory Messengers,
 * so both directions of the windows channel are tested without a real window. Calls from the
 * bridge land in the fixture's host handler, which records and answers them; calls from the host
 * go through the bridge to an owner handler that records events. The retry delay is injected, so
 * waits are logged instead of slept through. A bridge has to be initialized before its sends reach
 * the host, and it plays either the main window or the toolbox depending on the flag given then.
 */
#include "platform/window_bridge.h"

#include "domain/errors.h"

#include "platform/await_task.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>
#include <QSignalSpy>

#include <deque>
#include <map>

namespace nuv {
namespace {

using namespace std::chrono_literals;

ChannelValue text(const char* value) {
    return ChannelValue(std::string(value));
}

// The token is the part mainAction sends back to the host. The array gives equality checks some
// nested content, so a state that kept only its token would not pass for a full copy.
ChannelValue stateWithToken(const char* token) {
    ChannelValue state = ChannelValue::object();
    state["documentToken"] = text(token);
    state["cells"] = ChannelValue::array({1, 2});
    return state;
}

// Declared early because makeBridge's lambda calls fakeWait, while fakeWait's body needs the
// complete fixture and so has to follow it.
class WindowBridgeTest;

// One event-loop turn instead of the real wait, after the test's hook.
QCoro::Task<void> fakeWait(WindowBridgeTest* test, std::chrono::milliseconds wait);

// A fake host on the windows channel: answers each method from a queue of replies (then from
// `replies`, else true) and records every call. The owner's handler records what reaches it.
class WindowBridgeTest : public ::testing::Test {
  protected:
    WindowBridgeTest() {
        Messenger::link(appEnd, hostEnd);
        installHost();
    }

    // Separate from the constructor so that a test can remove the handler to play an absent host
    // and later bring it back. Installing it again keeps the recorded calls and the scripted
    // replies.
    void installHost() {
        host.setMethodCallHandler([this](const MethodCall& call, const MethodResult& result) {
            // Recording comes before the hook, and the hook before the reply. A hook that triggers
            // another call therefore finds the outer one already listed, and a hook that pushes a
            // state does so before the bridge has its answer.
            calls.push_back(call);
            if (onCall) onCall(call);
            const std::string method = call.method.toStdString();
            if (auto queued = queuedReplies.find(method);
                queued != queuedReplies.end() && !queued->second.empty()) {
                // Copied before the pop, which destroys the queue's front element. A drained queue
                // stays in the map, hence the emptiness check above before falling back to the
                // fixed reply.
                ChannelReply reply = queued->second.front();
                queued->second.pop_front();
                result.reply(reply);
            } else if (auto fixed = replies.find(method); fixed != replies.end()) {
                result.reply(fixed->second);
            } else {
                result.success(true);
            }
        });
    }

    std::unique_ptr<WindowBridge> makeBridge() {
        return std::make_unique<WindowBridge>(
            MethodChannel(QString::fromLatin1(WindowBridge::kChannelName), &appEnd),
            [this](std::chrono::milliseconds wait) { return fakeWait(this, wait); });
    }

    WindowBridge::EventHandler ownerHandler() {
        return [this](QString method, ChannelValue arguments) -> QCoro::Task<ChannelReply> {
            return recordEvent(this, std::move(method), std::move(arguments));
        };
    }

    // A static coroutine rather than a coroutine lambda: parameters are copied into the coroutine
    // frame, while a lambda's captures live in the closure object and could be gone when the body
    // resumes. The event is recorded before the throw, so refused events are counted too.
    static QCoro::Task<ChannelReply> recordEvent(WindowBridgeTest* test, QString method,
                                                 ChannelValue arguments) {
        test->events.emplace_back(method.toStdString(), arguments);
        if (test->ownerFailure) throw ChannelError(QStringLiteral("refused"), QStringLiteral("不接受"));
        co_return test->ownerReply;
    }

    // Runs the opening handshake to its end. The toolbox flag decides the method sent, "ready"
    // when true and "initialize" when false; the result is true only if the host accepted.
    bool initialize(WindowBridge& bridge, bool toolbox, std::optional<QString> draft = std::nullopt,
                    std::optional<QString> path = std::nullopt) {
        return test::awaitTask(bridge.initialize(std::move(draft), std::move(path), ownerHandler(), toolbox));
    }

    // Plays the host calling into the app. Errors and a missing handler come back as a
    // ChannelReply to inspect, not as an exception.
    ChannelReply hostCalls(const char* method, ChannelValue arguments = nullptr) {
        return test::awaitTask(host.call(QString::fromLatin1(method), std::move(arguments)));
    }

    std::vector<std::string> methods() const {
        std::vector<std::string> names;
        for (const MethodCall& call : calls) names.push_back(call.method.toStdString());
        return names;
    }

  public:
    // Public because fakeWait, a free function, reaches into the fixture. The Messengers are
    // declared before the host channel, whose initializer takes the address of hostEnd.
    Messenger appEnd;
    Messenger hostEnd;
    MethodChannel host{QString::fromLatin1(WindowBridge::kChannelName), &hostEnd};
    std::map<std::string, std::deque<ChannelReply>> queuedReplies;
    std::map<std::string, ChannelReply> replies;
    std::vector<MethodCall> calls;
    std::function<void(const MethodCall&)> onCall;
    std::vector<std::chrono::milliseconds> waits;
    std::function<void()> onWait;
    std::vector<std::pair<std::string, ChannelValue>> events;
    ChannelReply ownerReply = ChannelReply::value(text("handled"));
    bool ownerFailure = false;
};

// Logs the wait first, so a hook can use waits.size() to tell which wait it is in. The zero-length
// sleep still suspends the coroutine, which keeps the retry loop asynchronous as it would be with
// a real delay.
QCoro::Task<void> fakeWait(WindowBridgeTest* test, std::chrono::milliseconds wait) {
    test->waits.push_back(wait);
    if (test->onWait) test->onWait();
    auto turn = QCoro::sleepFor(0ms);
    co_await turn;
}

TEST_F(WindowBridgeTest, MainSendsNothingBeforeItIsAttachedThenEverySteeringCall) {
    auto bridge = makeBridge();
    // Sends before attachment are dropped quietly: publish gives nullopt instead of the host's
    // answer, and the others simply finish.
    EXPECT_EQ(test::awaitTask(bridge->publish(stateWithToken("t1"))), std::nullopt);
    test::awaitTask(bridge->setVisible(true));
    test::awaitTask(bridge->deactivate());
    test::awaitTask(bridge->refreshLibrary());
    EXPECT_TRUE(calls.empty());

    ASSERT_TRUE(initialize(*bridge, false, std::nullopt, QStringLiteral("/data/archives.db")));
    EXPECT_TRUE(bridge->attached());
    replies["publishState"] = ChannelReply::value(text("kept"));
    EXPECT_EQ(test::awaitTask(bridge->publish(stateWithToken("t1"))),
              std::optional<ChannelValue>(text("kept")));
    EXPECT_EQ(bridge->lastState(), std::optional<ChannelValue>(stateWithToken("t1")));
    test::awaitTask(bridge->setVisible(true));
    test::awaitTask(bridge->setVisible(false, true));
    test::awaitTask(bridge->setVisible(false));
    test::awaitTask(
        bridge->selectMode(QStringLiteral("library"), QStringLiteral("a1"), QStringLiteral("/db")));
    test::awaitTask(bridge->selectMode(QStringLiteral("toolbox")));
    test::awaitTask(bridge->refreshLibrary());
    test::awaitTask(bridge->deactivate());
    // Deactivating also forgets the state remembered by the publish above.
    EXPECT_EQ(bridge->lastState(), std::nullopt);

    // Optional arguments are left out rather than sent as null: no draft key in "initialize", no
    // restoreIfMinimized unless it is true, and only the mode for a bare selectMode. Calls without
    // arguments carry null, not an empty map.
    const std::vector<std::pair<std::string, ChannelValue>> expected = {
        {"initialize", {{"dataPath", "/data/archives.db"}}},
        {"publishState", stateWithToken("t1")},
        {"setSidebarVisible", {{"visible", true}}},
        {"setSidebarVisible", {{"visible", false}, {"restoreIfMinimized", true}}},
        {"setSidebarVisible", {{"visible", false}}},
        {"selectSidebarMode", {{"mode", "library"}, {"dataPath", "/db"}, {"activeDraftId", "a1"}}},
        {"selectSidebarMode", {{"mode", "toolbox"}}},
        {"refreshLibrary", nullptr},
        {"deactivate", nullptr},
    };
    ASSERT_EQ(calls.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(calls[i].method.toStdString(), expected[i].first);
        EXPECT_EQ(calls[i].arguments, expected[i].second) << expected[i].first;
    }

    // Wrong-instance and bad-argument calls fail before sending anything.
    calls.clear();
    // mainAction belongs to the toolbox, so the main window gets a StateError. Mode names are
    // case-sensitive, which is why "Library" is refused.
    EXPECT_THROW(test::awaitTask(bridge->mainAction(QStringLiteral("save"))), StateError);
    EXPECT_THROW(test::awaitTask(bridge->selectMode(QStringLiteral("Library"))), ArgumentError);
    bridge->dispose();
    // The mode is checked before attachment: even on a disposed bridge a bad name throws, where a
    // valid one would have nothing to go to.
    EXPECT_THROW(test::awaitTask(bridge->selectMode(QStringLiteral("sidebar"))), ArgumentError);
    EXPECT_TRUE(calls.empty());
}

TEST_F(WindowBridgeTest, InitializeRetriesWhileTheHostIsNotReady) {
    // Ready after two waits: three attempts, 16 ms apart.
    host.setMethodCallHandler({});
    // With no handler the first two attempts reach nobody and are not recorded. The second wait's
    // hook installs the host, so the third attempt succeeds: two waits, but only one recorded
    // call.
    onWait = [this] {
        if (waits.size() == 2) installHost();
    };
    auto bridge = makeBridge();
    EXPECT_TRUE(initialize(*bridge, false));
    EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{16ms, 16ms}));
    EXPECT_EQ(methods(), (std::vector<std::string>{"initialize"}));
    EXPECT_EQ(calls[0].arguments, ChannelValue::object());

    // Never ready: four attempts, three waits, then false and detached. The host's handler here
    // is there but answers not-implemented, as one without a windows handler would.
    waits.clear();
    onWait = nullptr;
    replies["initialize"] = ChannelReply::notImplemented();
    calls.clear();
    EXPECT_FALSE(initialize(*bridge, false));
    EXPECT_EQ(calls.size(), 4u);
    // There is no wait after the last attempt, so four attempts give three waits.
    EXPECT_EQ(waits.size(), 3u);
    EXPECT_FALSE(bridge->attached());
    EXPECT_FALSE(appEnd.hasMessageHandler(QString::fromLatin1(WindowBridge::kChannelName)));

    // A dispose during a wait ends the attempts with false.
    calls.clear();
    // The host still answers not-implemented from the step above, so the first attempt leads to a
    // wait, the hook disposes the bridge there, and no second attempt follows.
    onWait = [&bridge] { bridge->dispose(); };
    EXPECT_FALSE(initialize(*bridge, false));
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(WindowBridgeTest, RefusedOrMalformedOpeningRepliesDetach) {
    struct Case {
        bool toolbox;
        ChannelReply reply;
        const char* failure;  // the error's message, or nullptr for a plain false
    };
    // A plain false is a refusal and gives false in both roles. A reply of the wrong type throws
    // instead, and a host error keeps its own message. Null is malformed only for "initialize";
    // for "ready" it means there is no state yet.
    const std::vector<Case> cases = {
        {false, ChannelReply::value(false), nullptr},
        {true, ChannelReply::value(false), nullptr},
        {false, ChannelReply::value(nullptr), "Native window initialize must return a boolean"},
        {false, ChannelReply::value(text("true")), "Native window initialize must return a boolean"},
        {true, ChannelReply::value(5), "Native toolbox ready must return a state map or null"},
        {true, ChannelReply::value(ChannelValue::array()),
         "Native toolbox ready must return a state map or null"},
        {false, ChannelReply::error(QStringLiteral("closed"), QStringLiteral("窗口已关闭")), "窗口已关闭"},
    };
    for (const Case& c : cases) {
        replies[c.toolbox ? "ready" : "initialize"] = c.reply;
        auto bridge = makeBridge();
        if (!c.failure) {
            EXPECT_FALSE(initialize(*bridge, c.toolbox));
        } else {
            try {
                initialize(*bridge, c.toolbox);
                ADD_FAILURE() << "accepted for " << c.failure;
            } catch (const NuvError& error) {
                EXPECT_EQ(error.message().toStdString(), c.failure);
            }
        }
        // Whether the opening returned false or threw, the bridge must be left detached, with its
        // channel handler removed and publish sending nothing.
        EXPECT_FALSE(bridge->attached()) << c.failure;
        EXPECT_FALSE(appEnd.hasMessageHandler(QString::fromLatin1(WindowBridge::kChannelName)));
        EXPECT_EQ(test::awaitTask(bridge->publish(stateWithToken("t"))), std::nullopt);
    }
}

TEST_F(WindowBridgeTest, ToolboxTakesTheReadyStateOnceAndSendsItsActionsWithTheToken) {
    // The host pushes the latest state before it answers "ready" with the same map.
    replies["ready"] = ChannelReply::value(stateWithToken("t1"));
    // The hook runs before the host's reply is sent, so the pushed state gets to the bridge ahead
    // of the identical map in the "ready" answer. The owner must see it once, hence a single
    // event.
    onCall = [this](const MethodCall& call) {
        if (call.method == QLatin1String("ready"))
            host.invokeMethod(QStringLiteral("receiveState"), stateWithToken("t1"));
    };
    auto bridge = makeBridge();
    ASSERT_TRUE(initialize(*bridge, true));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, "receiveState");
    EXPECT_EQ(events[0].second, stateWithToken("t1"));

    // Without the push, the reply itself is delivered.
    onCall = nullptr;
    events.clear();
    // The new bridge takes over the same channel on appEnd. Its one state comes from the reply and
    // is still handed to the owner as an event, moving stateVersion to 1.
    auto second = makeBridge();
    ASSERT_TRUE(initialize(*second, true));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(second->stateVersion(), 1u);

    calls.clear();
    test::awaitTask(second->mainAction(QStringLiteral("save"), ChannelValue({{"name", "x"}})));
    test::awaitTask(second->mainAction(QStringLiteral("undo")));
    // The token comes from the remembered state, not from the caller. The payload key is present
    // only when a payload was given, as the "undo" call shows.
    EXPECT_EQ(calls[0].arguments,
              ChannelValue({{"action", "save"}, {"documentToken", "t1"}, {"payload", {{"name", "x"}}}}));
    EXPECT_EQ(calls[1].arguments, ChannelValue({{"action", "undo"}, {"documentToken", "t1"}}));
    // A published edit goes as "editState" and is remembered.
    test::awaitTask(second->publish(stateWithToken("t2")));
    EXPECT_EQ(calls[2].method, QStringLiteral("editState"));
    EXPECT_EQ(second->lastState(), std::optional<ChannelValue>(stateWithToken("t2")));
    // Showing the sidebar and deactivating are for the main window only; from the toolbox they
    // throw rather than being dropped.
    EXPECT_THROW(test::awaitTask(second->setVisible(true)), StateError);
    EXPECT_THROW(test::awaitTask(second->deactivate()), StateError);

    // No remembered state: the token goes as null.
    replies["ready"] = ChannelReply::value(nullptr);
    calls.clear();
    auto third = makeBridge();
    ASSERT_TRUE(initialize(*third, true));
    test::awaitTask(third->mainAction(QStringLiteral("save")));
    // Unlike a missing payload, a missing token stays in the map as an explicit null. The last
    // call is checked because the "ready" call is recorded as well.
    EXPECT_EQ(calls.back().arguments, ChannelValue({{"action", "save"}, {"documentToken", nullptr}}));
}

TEST_F(WindowBridgeTest, ASecondInitializeVoidsTheFirst) {
    auto bridge = makeBridge();
    // The first call's reply arrives after the second initialize has started.
    bool started = false;
    // The hook also fires for the second initialize's own "ready" call, so the flag stops it from
    // starting another one without end.
    onCall = [&](const MethodCall&) {
        if (started) return;
        started = true;
        // Dropping the task does not cancel it: a QCoro task starts at once and its coroutine runs
        // on after the Task object is destroyed.
        auto second = bridge->initialize(std::nullopt, std::nullopt, ownerHandler(), true);
        Q_UNUSED(second);
    };
    auto first = bridge->initialize(
        std::nullopt, std::nullopt,
        [](QString, ChannelValue) -> QCoro::Task<ChannelReply> {
            ADD_FAILURE() << "the first owner got a host call";
            co_return ChannelReply();
        },
        false);
    // The host did accept the first "initialize", but by then a newer one owns the bridge, so the
    // late answer counts for nothing and the first call yields false.
    EXPECT_FALSE(test::awaitTask(std::move(first)));
    EXPECT_EQ(methods(), (std::vector<std::string>{"initialize", "ready"}));
    // This call has to reach the second owner, which records it; the first owner's handler would
    // fail the test. The generation is 2 after two initialize calls.
    hostCalls("showHistory");
    EXPECT_EQ(events.size(), 1u);
    EXPECT_TRUE(bridge->isToolbox());
    EXPECT_EQ(bridge->generation(), 2u);

    // After dispose the host finds no handler.
    bridge->dispose();
    EXPECT_TRUE(hostCalls("showHistory").isNotImplemented());
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(WindowBridgeTest, HostCallsReachTheOwnerAndErrorsComeBackAsReplies) {
    auto bridge = makeBridge();
    QSignalSpy pages(bridge.get(), &WindowBridge::sidebarPageChanged);
    ASSERT_TRUE(initialize(*bridge, false));

    // Events go to the owner unchanged, and its reply goes back unchanged.
    ChannelReply reply = hostCalls("sidebarStateChanged", {{"visible", true}, {"mode", "toolbox"}});
    EXPECT_EQ(reply.value(), text("handled"));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].second, ChannelValue({{"visible", true}, {"mode", "toolbox"}}));
    ownerReply = ChannelReply::error(QStringLiteral("stale"), QStringLiteral("过期"));
    EXPECT_EQ(hostCalls("editorPointerMoved", nullptr).errorCode(), QStringLiteral("stale"));

    // A state is remembered before the owner sees its copy.
    ownerReply = ChannelReply::value(true);
    EXPECT_TRUE(hostCalls("applyToolboxState", stateWithToken("t9")).isTrue());
    EXPECT_EQ(bridge->lastState(), std::optional<ChannelValue>(stateWithToken("t9")));
    EXPECT_EQ(bridge->stateVersion(), 1u);
    // An array is not a state map, so it is refused with a format error and stateVersion stays at
    // 1.
    reply = hostCalls("receiveState", ChannelValue::array({1}));
    EXPECT_EQ(reply.errorCode(), QString::fromLatin1(WindowBridge::kFormatCode));
    EXPECT_EQ(reply.errorMessage(), QStringLiteral("Window state must be a map"));
    EXPECT_EQ(bridge->stateVersion(), 1u);

    // An unknown event gets an error reply that names it, unlike the bare not-implemented reply
    // the host sees when no handler is installed at all.
    reply = hostCalls("resize");
    EXPECT_EQ(reply.errorCode(), QString::fromLatin1(WindowBridge::kNotImplementedCode));
    EXPECT_EQ(reply.errorMessage(), QStringLiteral("Unknown window event: resize"));

    // An owner that throws is answered with its error; nothing escapes the event loop.
    ownerFailure = true;
    reply = hostCalls("mainAction", {{"action", "save"}});
    EXPECT_EQ(reply.errorCode(), QStringLiteral("refused"));
    EXPECT_EQ(reply.errorMessage(), QStringLiteral("不接受"));

    // Only the exact text "library" selects the library page.
    const std::vector<std::pair<ChannelValue, const char*>> pageCases = {{text("library"), "library"},
                                                                         {text("Library"), "toolbox"},
                                                                         {text("library"), "library"},
                                                                         {ChannelValue(1), "toolbox"},
                                                                         {nullptr, "toolbox"}};
    // ownerFailure is still set, so anything passed to the owner would come back as an error. A
    // true reply shows that the bridge answers page selection itself.
    for (const auto& [argument, page] : pageCases) {
        EXPECT_TRUE(hostCalls("selectSidebarPage", argument).isTrue());
        EXPECT_EQ(bridge->sidebarPage().toStdString(), page);
    }
    // Five calls give four signals: library, toolbox, library and toolbox are changes, while the
    // final null asks for the toolbox page that is already selected.
    EXPECT_EQ(pages.count(), 4);
}

TEST_F(WindowBridgeTest, LaterSendsDetachWhenTheHostGoesAndPassItsErrorsOn) {
    auto bridge = makeBridge();
    ASSERT_TRUE(initialize(*bridge, false));

    replies["publishState"] =
        ChannelReply::error(QStringLiteral("arguments"), QStringLiteral("状态必须是对象"));
    try {
        test::awaitTask(bridge->publish(stateWithToken("t1")));
        ADD_FAILURE() << "the host's error was swallowed";
    } catch (const ChannelError& error) {
        EXPECT_EQ(error.code(), QStringLiteral("arguments"));
    }
    // An error reply still proves that the host is there, so it is thrown to the caller and the
    // bridge stays attached.
    EXPECT_TRUE(bridge->attached());

    // A state the channel cannot carry fails before anything is sent and is not remembered.
    calls.clear();
    ChannelValue bad = stateWithToken("t2");
    // These two bytes are not valid UTF-8, so the state cannot be carried as text on the channel.
    bad["name"] = std::string("\xff\xfe");
    EXPECT_THROW(test::awaitTask(bridge->publish(bad)), ArgumentError);
    EXPECT_THROW(copyWindowState(ChannelValue::array()), ArgumentError);
    EXPECT_TRUE(calls.empty());
    // The remembered state is t1 although the host rejected it: a state is kept once it can be
    // sent, not once it is accepted.
    EXPECT_EQ(bridge->lastState(), std::optional<ChannelValue>(stateWithToken("t1")));

    // refreshLibrary lets a missing handler fail without detaching; every other send detaches.
    replies["refreshLibrary"] = ChannelReply::notImplemented();
    EXPECT_THROW(test::awaitTask(bridge->refreshLibrary()), ChannelError);
    EXPECT_TRUE(bridge->attached());
    host.setMethodCallHandler({});
    EXPECT_EQ(test::awaitTask(bridge->publish(stateWithToken("t3"))), std::nullopt);
    EXPECT_FALSE(bridge->attached());
    // The host's return does not attach the bridge again, so setVisible sends nothing even though
    // a handler is there to record it.
    installHost();
    calls.clear();
    test::awaitTask(bridge->setVisible(true));
    EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace nuv
