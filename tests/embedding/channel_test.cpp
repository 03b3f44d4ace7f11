/*
 * Checks the messaging between two linked messengers: method calls with replies, coroutine calls
 * and one-way texts. A call goes from the host end to the handler registered under the same
 * channel name at the app end, and its reply comes back to the caller's callback. Both directions
 * are queued as events, so the tests send first, check that nothing has run yet, and then let
 * drainEvents() deliver. The remaining cases cover calls that fail, are left unanswered or lose
 * one of their ends.
 */
#include "embedding/embedding.h"
#include "domain/errors.h"
#include "event_pump.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace nuv {
namespace {

using test::drainEvents;

constexpr const char* kChannel = "test/channel";

// Two joined ends, where calls made on `host` reach handlers set on `app`. Tests declare it before
// the channels, which only point to its messengers.
struct Link {
    Messenger host;
    Messenger app;
    Link() { Messenger::link(host, app); }
};

TEST(MethodChannelTest, CallsAndRepliesArriveQueuedAndInOrder) {
    Link link;
    std::vector<std::string> handled;
    // The channel object is a temporary, yet the handler keeps receiving calls: it is registered
    // with the messenger under the channel's name and does not depend on this object.
    MethodChannel(kChannel, &link.app).setMethodCallHandler([&](const MethodCall& call, const MethodResult& result) {
        handled.push_back(toUtf8(call.method));
        result.success(call.arguments);
    });
    MethodChannel host(kChannel, &link.host);
    std::vector<std::int64_t> replies;
    for (int i = 0; i < 5; ++i) {
        // Each call carries its index and the handler echoes it, so the replies 0 to 4 show both
        // the order and that every callback got its own answer.
        host.invokeMethod(QStringLiteral("m%1").arg(i), i, [&](const ChannelReply& reply) {
            replies.push_back(reply.value().get<std::int64_t>());
        });
    }
    EXPECT_TRUE(handled.empty()) << "a handler must never run inside the sending call";
    drainEvents();
    EXPECT_EQ(handled, (std::vector<std::string>{"m0", "m1", "m2", "m3", "m4"}));
    EXPECT_EQ(replies, (std::vector<std::int64_t>{0, 1, 2, 3, 4}));
}

TEST(MethodChannelTest, ReplyCallbackNeverRunsInsideTheAnswer) {
    Link link;
    // A copy of the result kept here outlives the handler, which lets the test answer later, from
    // outside any event delivery.
    std::optional<MethodResult> held;
    MethodChannel(kChannel, &link.app).setMethodCallHandler(
        [&](const MethodCall&, const MethodResult& result) { held = result; });
    bool replied = false;
    MethodChannel(kChannel, &link.host).invokeMethod("m", nullptr, [&](const ChannelReply&) { replied = true; });
    drainEvents();
    ASSERT_TRUE(held);
    held->success(true);
    EXPECT_FALSE(replied);
    drainEvents();
    EXPECT_TRUE(replied);
}

// Both sides change their value right after handing it over, while delivery is still queued. Had
// the channel kept references, the handler would see "changed" and the caller a list ending in 3.
TEST(MethodChannelTest, ValuesAreCopiedBothWays) {
    Link link;
    ChannelValue reply = {{"list", {1, 2}}};
    ChannelValue seen;
    MethodChannel(kChannel, &link.app).setMethodCallHandler([&](const MethodCall& call, const MethodResult& result) {
        seen = call.arguments;
        result.success(reply);
        reply["list"].push_back(3);  // after answering: must not reach the caller
    });
    // The length 2 is given explicitly because the data starts with a zero byte, where a plain C
    // string would end.
    ChannelValue arguments = {{"text", "原文"}, {"bytes", channelBytes(QByteArray("\x00\x01", 2))}};
    ChannelValue received;
    MethodChannel(kChannel, &link.host).invokeMethod("m", arguments, [&](const ChannelReply& r) { received = r.value(); });
    arguments["text"] = "changed";
    drainEvents();
    EXPECT_EQ(seen["text"], "原文");
    EXPECT_EQ(channelBytesValue(seen["bytes"], "bytes"), QByteArray("\x00\x01", 2));
    EXPECT_EQ(received, (ChannelValue{{"list", {1, 2}}}));
}

// Whether a handler exists is decided per call and per channel name. The four calls meet no
// handler, a handler, a removed handler and an unknown name, in the order of the expected kinds; a
// success() without an argument still counts as a value.
TEST(MethodChannelTest, NoHandlerAnswersNotImplemented) {
    Link link;
    MethodChannel appSide(kChannel, &link.app);
    MethodChannel host(kChannel, &link.host);
    std::vector<ChannelReply::Kind> kinds;
    auto record = [&](const ChannelReply& reply) { kinds.push_back(reply.kind()); };
    host.invokeMethod("m", nullptr, record);  // never had a handler
    drainEvents();
    appSide.setMethodCallHandler([](const MethodCall&, const MethodResult& result) { result.success(); });
    host.invokeMethod("m", nullptr, record);
    drainEvents();
    appSide.setMethodCallHandler({});  // removed again
    host.invokeMethod("m", nullptr, record);
    // Another channel name on the same messenger has no handler either.
    MethodChannel(QStringLiteral("test/other"), &link.host).invokeMethod("m", nullptr, record);
    drainEvents();
    EXPECT_EQ(kinds, (std::vector<ChannelReply::Kind>{ChannelReply::Kind::NotImplemented, ChannelReply::Kind::Value,
                                                        ChannelReply::Kind::NotImplemented,
                                                        ChannelReply::Kind::NotImplemented}));
}

// An exception from a handler becomes an error reply. ChannelError keeps its own code, TypeError
// gets the code "failed" with its own message, and a thrown int, which has no message, gets a
// fixed text. Only the explicit error carries details here.
TEST(MethodChannelTest, ErrorsCarryCodeMessageAndDetails) {
    Link link;
    MethodChannel(kChannel, &link.app).setMethodCallHandler([](const MethodCall& call, const MethodResult& result) {
        if (call.method == "explicit") result.error("arguments", "状态必须是对象", {{"key", "state"}});
        if (call.method == "channelError") throw ChannelError("too_large", "项目文件超过 8 MiB");
        if (call.method == "typeError") throw TypeError("类型错误");
        if (call.method == "notAnException") throw 42;  // must not escape into the event loop
    });
    struct Case {
        const char* method;
        const char* code;
        const char* message;
        ChannelValue details;
    };
    const std::vector<Case> cases = {
        {"explicit", "arguments", "状态必须是对象", {{"key", "state"}}},
        {"channelError", "too_large", "项目文件超过 8 MiB", nullptr},
        {"typeError", "failed", "类型错误", nullptr},
        {"notAnException", "failed", "处理失败", nullptr},
    };
    // Sized in advance so that each callback can write to its own slot.
    std::vector<ChannelReply> replies(cases.size());
    MethodChannel host(kChannel, &link.host);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // `i` is captured by value because the callbacks run in drainEvents(), after the loop
        // variable is gone.
        host.invokeMethod(cases[i].method, nullptr, [&, i](const ChannelReply& r) { replies[i] = r; });
    }
    drainEvents();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].method);
        EXPECT_TRUE(replies[i].isError());
        EXPECT_EQ(replies[i].errorCode(), QString::fromUtf8(cases[i].code));
        EXPECT_EQ(replies[i].errorMessage(), QString::fromUtf8(cases[i].message));
        EXPECT_EQ(replies[i].errorDetails(), cases[i].details);
    }
}

// Copies of a result share one answer: after success(1), neither the error nor the copy's
// success(2) has any effect. If no copy answers, the loss of the last one sends "no_reply", at
// once for "drop" and only after the reset for "keep".
TEST(MethodChannelTest, AnsweredExactlyOnce) {
    Link link;
    std::optional<MethodResult> kept;
    MethodChannel(kChannel, &link.app).setMethodCallHandler([&](const MethodCall& call, const MethodResult& result) {
        if (call.method == "twice") {
            result.success(1);
            result.error("late", "late");
            MethodResult copy = result;
            copy.success(2);
        } else if (call.method == "keep") {
            kept = result;
        }
        // "drop": returns without answering
    });
    MethodChannel host(kChannel, &link.host);
    // Lists instead of flags, so that a second reply to one call would be noticed.
    std::vector<ChannelReply> twice, dropped, keptReplies;
    host.invokeMethod("twice", nullptr, [&](const ChannelReply& r) { twice.push_back(r); });
    host.invokeMethod("drop", nullptr, [&](const ChannelReply& r) { dropped.push_back(r); });
    host.invokeMethod("keep", nullptr, [&](const ChannelReply& r) { keptReplies.push_back(r); });
    drainEvents();
    ASSERT_EQ(twice.size(), 1u);
    EXPECT_EQ(twice[0].value(), 1);
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0].errorCode(), "no_reply");
    EXPECT_TRUE(keptReplies.empty()) << "a kept result is still pending";
    kept.reset();  // the last copy goes away unanswered
    drainEvents();
    ASSERT_EQ(keptReplies.size(), 1u);
    EXPECT_EQ(keptReplies[0].errorCode(), "no_reply");
}

TEST(MethodChannelTest, ReceiverGoneAnswersClosedAndDeadCallerGetsNothing) {
    auto link = std::make_unique<Link>();
    auto app = std::make_unique<Messenger>();
    Messenger host;
    Messenger::link(host, *app);
    MethodChannel(kChannel, app.get()).setMethodCallHandler(
        [](const MethodCall&, const MethodResult& result) { result.success(); });
    std::vector<ChannelReply> replies;
    MethodChannel(kChannel, &host).invokeMethod("m", nullptr, [&](const ChannelReply& r) { replies.push_back(r); });
    app.reset();  // gone before the call was delivered
    // Sent when the other end no longer exists, unlike the first call, which was already queued.
    // Both must still be answered.
    MethodChannel(kChannel, &host).invokeMethod("m", nullptr, [&](const ChannelReply& r) { replies.push_back(r); });
    drainEvents();
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].errorCode(), "closed");
    EXPECT_EQ(replies[1].errorCode(), "closed");

    // A caller that dies while its call is pending is not called back.
    bool called = false;
    {
        auto caller = std::make_unique<Messenger>();
        // Joins the app end of `link` to a new host end that can be destroyed on its own.
        Messenger::link(*caller, link->app);
        MethodChannel(kChannel, &link->app).setMethodCallHandler(
            [](const MethodCall&, const MethodResult& result) { result.success(); });
        MethodChannel(kChannel, caller.get()).invokeMethod("m", nullptr, [&](const ChannelReply&) { called = true; });
        // Delivers only the events addressed to the app end. A full drainEvents() would also
        // deliver the reply, and the caller could not die with it still queued.
        QCoreApplication::sendPostedEvents(&link->app);  // handled, reply queued for the caller
    }
    drainEvents();
    EXPECT_FALSE(called);
}

// Takes the channel by value because the coroutine goes on after the caller's temporary is gone;
// `order` must stay alive until the task ends. It runs at once up to the first co_await, so 1 is
// recorded before the call returns.
QCoro::Task<ChannelReply> askTwice(MethodChannel channel, std::vector<int>* order) {
    order->push_back(1);
    auto askingFirst = channel.call("first");
    ChannelReply first = co_await std::move(askingFirst);
    order->push_back(3);
    auto askingSecond = channel.call("second", first.value());
    ChannelReply second = co_await std::move(askingSecond);
    co_return second;
}

// The test records 2 while the coroutine is suspended, and 3 follows once the first reply resumes
// it. The first answer, 20, becomes the argument of the second call, which gives 21.
TEST(MethodChannelTest, CoroutineCallResumesWithTheReply) {
    Link link;
    MethodChannel(kChannel, &link.app).setMethodCallHandler([](const MethodCall& call, const MethodResult& result) {
        if (call.method == "first") result.success(20);
        else result.success(call.arguments.get<int>() + 1);
    });
    std::vector<int> order;
    auto task = askTwice(MethodChannel(kChannel, &link.host), &order);
    order.push_back(2);
    // waitFor() runs an event loop until the task is done, so the queued calls are delivered
    // without drainEvents().
    const ChannelReply reply = QCoro::waitFor(std::move(task));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(reply.value(), 21);
}

// Texts have no reply, so their arrival order at the handler is the whole result.
TEST(TextChannelTest, TextsArriveInOrder) {
    Link link;
    std::vector<QString> texts;
    TextChannel(kLifecycleTextChannel, &link.app).setMessageHandler([&](const QString& t) { texts.push_back(t); });
    TextChannel host(kLifecycleTextChannel, &link.host);
    host.send(kLifecycleResumed);
    host.send(kLifecycleInactive);
    host.send(kLifecycleHidden);
    EXPECT_TRUE(texts.empty());
    drainEvents();
    EXPECT_EQ(texts, (std::vector<QString>{kLifecycleResumed, kLifecycleInactive, kLifecycleHidden}));
}

}  // namespace
}  // namespace nuv
