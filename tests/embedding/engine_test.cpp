/*
 * Checks that an engine starts a named entry point once and keeps that entry point's state,
 * messages and view to itself. echoEntry() acts as the application: it hangs a call counter on the
 * engine's owner object, answers calls on "test/echo" and puts a label into the view. The tests
 * then reach it through the engine's messengers and view, and destroy engines to see what goes
 * with them.
 */
#include "embedding/embedding.h"
#include "event_pump.h"

#include <QLabel>
#include <QPointer>
#include <gtest/gtest.h>

namespace nuv {
namespace {

using test::drainEvents;

// An entry point like the application's: answers "whoami" with its engine's name and counts calls
// in state owned by the engine.
struct Counter : QObject {
    using QObject::QObject;
    int calls = 0;
};

// The counter is parented to `owner`, so it needs no delete here. Its object name lets a test find
// it from outside.
void echoEntry(const EngineStart& start) {
    auto* counter = new Counter(start.owner);
    counter->setObjectName("counter");
    // Copied because the handler uses it after `start` is gone.
    const QString name = start.engineName;
    MethodChannel("test/echo", start.messenger)
        .setMethodCallHandler([counter, name](const MethodCall&, const MethodResult& result) {
            ++counter->calls;
            result.success({{"engine", toUtf8(name)}, {"calls", counter->calls}});
        });
    start.view->setContent(new QLabel(name));
}

// The two broken entries throw a standard exception and a plain int, so run() must catch more than
// std::exception to return false for both.
EntryPointRegistry registry() {
    EntryPointRegistry entries;
    entries.add("main", echoEntry);
    entries.add("broken", [](const EngineStart&) { throw std::runtime_error("no"); });
    entries.add("brokenOddly", [](const EngineStart&) { throw 7; });
    return entries;
}

TEST(EngineTest, RunsNamedEntryPointOnce) {
    const EntryPointRegistry entries = registry();
    Engine unknown("a");
    EXPECT_FALSE(unknown.run("missing", entries));
    EXPECT_FALSE(unknown.isRunning());

    Engine broken("b");
    EXPECT_FALSE(broken.run("broken", entries));
    Engine oddlyBroken("b2");
    EXPECT_FALSE(oddlyBroken.run("brokenOddly", entries)) << "whatever it throws, run() reports it did not start";

    Engine engine("c");
    EXPECT_TRUE(engine.run("main", entries));
    EXPECT_FALSE(engine.run("main", entries)) << "an engine runs one entry point once";
    // The cast gives null if the content is not a label, so this also checks that echoEntry()
    // filled the view.
    auto* label = qobject_cast<QLabel*>(engine.view()->content());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "c");
}

// The second engine's count starts at 1 after the first has reached 2, which a shared counter or
// handler would not allow.
TEST(EngineTest, TwoEnginesShareNothing) {
    const EntryPointRegistry entries = registry();
    Engine first("first");
    Engine second("second");
    ASSERT_TRUE(first.run("main", entries));
    ASSERT_TRUE(second.run("main", entries));
    std::vector<ChannelValue> replies;
    auto record = [&](const ChannelReply& r) { replies.push_back(r.value()); };
    MethodChannel toFirst("test/echo", first.messenger());
    MethodChannel toSecond("test/echo", second.messenger());
    toFirst.invokeMethod("m", nullptr, record);
    toFirst.invokeMethod("m", nullptr, record);
    toSecond.invokeMethod("m", nullptr, record);
    drainEvents();
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[0], (ChannelValue{{"engine", "first"}, {"calls", 1}}));
    EXPECT_EQ(replies[1], (ChannelValue{{"engine", "first"}, {"calls", 2}}));
    EXPECT_EQ(replies[2], (ChannelValue{{"engine", "second"}, {"calls", 1}}));
}

TEST(EngineTest, ViewMovesBetweenWindowsAndContentIsReplaced) {
    const EntryPointRegistry entries = registry();
    // Both windows outlive the engine below, so the final check can look for a view left behind in
    // its last parent.
    QWidget windowA;
    QWidget windowB;
    {
        Engine engine("moving");
        ASSERT_TRUE(engine.run("main", entries));
        // A QPointer turns null when its object is deleted, so it can be tested after the
        // replacement without touching a dead widget.
        QPointer<QWidget> firstContent = engine.view()->content();
        engine.view()->setParent(&windowA);
        engine.view()->setParent(&windowB);
        EXPECT_EQ(engine.view()->parentWidget(), &windowB);
        engine.view()->setContent(new QLabel("next"));
        drainEvents();
        EXPECT_TRUE(firstContent.isNull()) << "replaced content is deleted";
    }
    // The engine took its view with it, even though a window had adopted it.
    EXPECT_TRUE(windowB.findChildren<EngineView*>().isEmpty());
}

TEST(EngineTest, StateDiesWithTheEngineAndLaterCallsAnswerClosed) {
    const EntryPointRegistry entries = registry();
    Messenger* hostEnd = nullptr;
    auto engine = std::make_unique<Engine>("gone");
    ASSERT_TRUE(engine->run("main", entries));
    QPointer<QObject> counter = engine->findChild<QObject*>("counter");
    ASSERT_FALSE(counter.isNull());
    // The call must come from an end that the engine does not take with it, or there would be
    // nobody left to receive the answer.
    Messenger survivor;  // a host end that outlives the engine, linked to its app end
    Messenger::link(survivor, *engine->appMessenger());
    hostEnd = &survivor;
    engine.reset();
    EXPECT_TRUE(counter.isNull());
    // Filled only by the callback, so the comparison with "closed" also fails if no reply comes.
    ChannelReply reply;
    MethodChannel("test/echo", hostEnd).invokeMethod("m", nullptr, [&](const ChannelReply& r) { reply = r; });
    drainEvents();
    EXPECT_EQ(reply.errorCode(), "closed");
}

}  // namespace
}  // namespace nuv
