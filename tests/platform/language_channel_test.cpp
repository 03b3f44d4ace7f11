/*
 * Exercises ChannelLanguageHost over pairs of in-process messengers, with the test playing the
 * host at the far end. The adapter sits on the `app` end of a Link, while the test's handlers and
 * calls go through the `host` end. The cases cover the question the app asks, the "changed" call
 * the host sends, and a round trip in which two AppLanguage objects share one host language.
 * Results that no awaited task covers are checked only after settle().
 */
#include "platform/language_channel.h"
#include "embedding/messenger.h"
#include "embedding/method_channel.h"
#include "platform/app_language.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QCoroTask>
#include <QTemporaryDir>
#include <QThreadPool>

namespace nuv {
namespace {

// Alternates between pool and event loop because each can feed the other: a job may post an event
// back, and handling that event may start another job. Six rounds bound the chain that is
// followed, so a longer exchange of messages needs more.
void settle() {
    for (int i = 0; i < 6; ++i) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
}

struct Link {
    Link() { Messenger::link(app, host); }
    Messenger app;
    Messenger host;
    // Both channels take the address of host, so they are declared after it and destroyed before
    // it.
    MethodChannel hostLanguage{QString::fromLatin1(ChannelLanguageHost::kLanguageChannel), &host};
    MethodChannel hostFiles{QString::fromLatin1(ChannelLanguageHost::kFilesChannel), &host};
};

// An error reply, an empty success, a number and a host with no handler must all come out as
// nullopt, not as an exception from getLanguage().
TEST(ChannelLanguageHost, OnlyATextAnswerCounts) {
    struct Case {
        const char* name;
        std::function<void(const MethodResult&)> answer;  // empty: no handler on the host
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"text", [](const MethodResult& r) { r.success("en"); }, QStringLiteral("en")},
        {"none", [](const MethodResult& r) { r.success(); }, std::nullopt},
        {"number", [](const MethodResult& r) { r.success(5); }, std::nullopt},
        {"error", [](const MethodResult& r) { r.error("closed", "窗口已关闭"); }, std::nullopt},
        {"no handler", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        // A new link for each case, so a handler set for one cannot answer the next. The "no
        // handler" case depends on this.
        Link link;
        ChannelLanguageHost adapter(&link.app);
        if (c.answer) {
            link.hostLanguage.setMethodCallHandler([&](const MethodCall& call, const MethodResult& result) {
                EXPECT_EQ(call.method, QStringLiteral("getLanguage"));
                c.answer(result);
            });
        }
        EXPECT_EQ(QCoro::waitFor(adapter.getLanguage()), c.expected) << c.name;
    }
}

// A map hands on its "language" text. A bare text is still answered, but is reported as an empty
// string. A method the adapter does not serve reports nothing and gets notImplemented.
TEST(ChannelLanguageHost, AnswersChangedAndNothingElse) {
    Link link;
    ChannelLanguageHost adapter(&link.app);
    QStringList reported;
    QObject::connect(&adapter, &LanguageHost::changed,
                     [&](const QString& language) { reported << language; });
    std::vector<ChannelReply> replies;
    auto keep = [&](const ChannelReply& reply) { replies.push_back(reply); };
    link.hostLanguage.invokeMethod(QStringLiteral("changed"), ChannelValue{{"language", "en"}}, keep);
    link.hostLanguage.invokeMethod(QStringLiteral("changed"), ChannelValue("en"), keep);
    link.hostLanguage.invokeMethod(QStringLiteral("getLanguage"), nullptr, keep);
    settle();
    EXPECT_EQ(reported, (QStringList{"en", ""}));
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_TRUE(replies[0].isValue() && replies[0].value().is_null());
    EXPECT_TRUE(replies[1].isValue());
    EXPECT_TRUE(replies[2].isNotImplemented());
}

// Two engines and a host that keeps one language for both, as the real host does.
TEST(ChannelLanguageHost, AChoiceInOneEngineReachesTheOther) {
    QTemporaryDir dir;
    Link first;
    Link second;
    // Empty until an engine sends a language; until then getLanguage is answered with null.
    std::optional<std::string> hostLanguage;
    std::vector<ChannelValue> requests;
    for (Link* link : {&first, &second}) {
        link->hostLanguage.setMethodCallHandler([&](const MethodCall& call, const MethodResult& result) {
            if (call.method != QLatin1String("getLanguage")) return result.notImplemented();
            result.success(hostLanguage ? ChannelValue(*hostLanguage) : ChannelValue());
        });
        link->hostFiles.setMethodCallHandler([&](const MethodCall& call, const MethodResult& result) {
            requests.push_back(call.arguments);
            const bool initializeOnly = call.arguments.value("initializeOnly", false);
            // An initializeOnly request fills an empty slot but does not replace a language
            // already there. With nothing stored, an offer of "zh" is taken; a later offer changes
            // nothing, while {"en", false} overwrites it.
            if (!(initializeOnly && hostLanguage)) hostLanguage = call.arguments.value("language", "");
            result.success();
            // Both engines are told, the sender included, and also when an offer was ignored, so
            // each hears the language in force.
            for (Link* each : {&first, &second}) {
                each->hostLanguage.invokeMethod(QStringLiteral("changed"),
                                                ChannelValue{{"language", *hostLanguage}});
            }
        });
    }
    ChannelLanguageHost firstHost(&first.app);
    ChannelLanguageHost secondHost(&second.app);
    AppLanguage firstLanguage(dir.path(), &firstHost);
    AppLanguage secondLanguage(dir.path(), &secondHost);

    QCoro::waitFor(firstLanguage.load());
    QCoro::waitFor(secondLanguage.load());
    settle();
    EXPECT_EQ(hostLanguage, "zh");  // offered by the first engine, kept against the second's offer
    EXPECT_TRUE(secondLanguage.isHostConfirmed());

    QCoro::waitFor(firstLanguage.setLanguage(QStringLiteral("en")));
    settle();
    EXPECT_EQ(hostLanguage, "en");
    EXPECT_EQ(secondLanguage.locale(), QStringLiteral("en"));
    EXPECT_EQ(secondLanguage.text(QStringLiteral("关闭")), QStringLiteral("Close"));
    // Looks at the last request of all: an engine that met the broadcast with an offer of its own
    // would leave a different entry here.
    EXPECT_EQ(requests.back(), (ChannelValue{{"language", "en"}, {"initializeOnly", false}}));
}

}  // namespace
}  // namespace nuv
