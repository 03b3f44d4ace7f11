/*
 * Asks the exit question over the lifecycle channel, as the host does, and checks what the
 * registered guards make of it. A test registers guards that note their names in a list, sends the
 * call with ask, and compares both the reply and the list, since the reply alone cannot show which
 * guards ran or in what order.
 */
#include "app/startup/exit_handling.h"
#include "app/app_fixture.h"
#include "app/startup/loaders.h"
#include "domain/errors.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

namespace nuv {
namespace {

using test::drainEvents;
using test::EngineFixture;

struct ExitFixture : EngineFixture {
    ExitFixture() : EngineFixture(EngineRole::Main, "main", [](EngineContext& c) { initializeExitHandling(c); }) {}

    ChannelReply ask(const char* method = "prepareExit") {
        // Starts as an error so that a call nobody answers cannot pass for a value. The callback
        // writes into this local, which is why events are drained before it is returned.
        ChannelReply reply = ChannelReply::error("none", "no reply yet");
        hostChannel(kLifecycleChannelName).invokeMethod(method, nullptr, [&](const ChannelReply& r) { reply = r; });
        drainEvents();
        return reply;
    }

    // The guard keeps only the pointer, so the list must outlive the fixture's use of it. The
    // returned token is what remove() takes.
    ExitGuards::Token addGuard(std::vector<std::string>* ran, std::string name, bool answer) {
        return context->exitGuards().add([ran, name, answer]() -> QCoro::Task<bool> {
            co_await NextTurn{};  // a real guard awaits its flush
            ran->push_back(name);
            co_return answer;
        });
    }
};

TEST(ExitHandlingTest, GuardsRunNewestFirstAndStopAtTheFirstRefusal) {
    struct Case {
        const char* name;
        std::vector<bool> answersInRegistrationOrder;
        std::vector<std::string> expectedRuns;
        bool expectedReply;
    };
    const std::vector<Case> cases = {
        {"no guards", {}, {}, true},
        {"all agree", {true, true}, {"g1", "g0"}, true},
        {"newest refuses", {true, false}, {"g1"}, false},
        {"oldest refuses", {false, true}, {"g1", "g0"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh engine per case keeps the guards of one row from running in the next. For {true,
        // false}, g1 is the newest and refuses, so g0 is never asked and the reply is false.
        ExitFixture fixture;
        std::vector<std::string> ran;
        for (std::size_t i = 0; i < c.answersInRegistrationOrder.size(); ++i) {
            fixture.addGuard(&ran, "g" + std::to_string(i), c.answersInRegistrationOrder[i]);
        }
        const ChannelReply reply = fixture.ask();
        ASSERT_TRUE(reply.isValue()) << reply.errorCode().toStdString();
        EXPECT_EQ(reply.value(), c.expectedReply);
        EXPECT_EQ(ran, c.expectedRuns);
    }
}

TEST(ExitHandlingTest, RemovedGuardsDoNotRunAndOtherMethodsAreNotImplemented) {
    ExitFixture fixture;
    std::vector<std::string> ran;
    fixture.addGuard(&ran, "kept", true);
    // It would refuse, so if it still ran it would show both in the list and in the reply.
    const ExitGuards::Token removed = fixture.addGuard(&ran, "removed", false);
    fixture.context->exitGuards().remove(removed);
    EXPECT_EQ(fixture.ask().value(), true);
    EXPECT_EQ(ran, std::vector<std::string>{"kept"});
    EXPECT_TRUE(fixture.ask("somethingElse").isNotImplemented());
}

TEST(ExitHandlingTest, AFailingGuardFailsTheCallAndStopsTheRest) {
    ExitFixture fixture;
    std::vector<std::string> ran;
    fixture.addGuard(&ran, "older", true);
    // Registered last and therefore asked first, which is why "older" must not appear. It throws
    // after suspending, so the failure has to travel through the awaited task to become the error
    // reply.
    fixture.context->exitGuards().add([]() -> QCoro::Task<bool> {
        co_await NextTurn{};
        throw StateError("保存失败");
    });
    const ChannelReply reply = fixture.ask();
    ASSERT_TRUE(reply.isError());
    EXPECT_EQ(reply.errorCode(), "exit_guard_failed");
    EXPECT_EQ(reply.errorMessage(), "保存失败");
    EXPECT_TRUE(ran.empty());
}

TEST(ExitHandlingTest, AGuardAddedDuringTheRunWaitsForTheNextQuestion) {
    ExitFixture fixture;
    std::vector<std::string> ran;
    EngineContext* context = fixture.context;
    context->exitGuards().add([&ran, context]() -> QCoro::Task<bool> {
        co_await NextTurn{};
        ran.push_back("adder");
        context->exitGuards().add([&ran]() -> QCoro::Task<bool> {
            ran.push_back("late");
            co_return false;
        });
        co_return true;
    });
    EXPECT_EQ(fixture.ask().value(), true);
    EXPECT_EQ(ran, std::vector<std::string>{"adder"});
    // The late guard is now the newest, so it is asked first and its refusal ends the run before
    // the adder could register another one.
    EXPECT_EQ(fixture.ask().value(), false) << "the next question sees the new guard";
}

}  // namespace
}  // namespace nuv
