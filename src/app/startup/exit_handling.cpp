/*
 * Answers the host's prepareExit call on the lifecycle channel with the verdict of the engine's
 * exit guards.
 */
#include "app/startup/exit_handling.h"

#include "app/engine_context.h"
#include "domain/errors.h"

#include <QDebug>

namespace nuv {
namespace {

// Takes the task and the result by value, because the handler returns while this may still be
// suspended. Exceptions become error replies, so the host hears back whether the guards agree,
// refuse or throw.
QCoro::Task<void> answerPrepareExit(QCoro::Task<bool> guards, MethodResult result) {
    try {
        const bool agreed = co_await std::move(guards);
        result.success(agreed);
    } catch (const NuvError& error) {
        result.error(QStringLiteral("exit_guard_failed"), error.message());
    } catch (const std::exception& error) {
        qWarning() << "exit guard failed:" << error.what();
        result.error(QStringLiteral("exit_guard_failed"), QString::fromUtf8(error.what()));
    } catch (...) {
        result.error(QStringLiteral("exit_guard_failed"), QStringLiteral("退出检查失败"));
    }
}

}  // namespace

void initializeExitHandling(EngineContext& context) {
    QPointer<EngineContext> owner(&context);
    context.channel(QString::fromLatin1(kLifecycleChannelName))
        .setMethodCallHandler([owner](const MethodCall& call, const MethodResult& result) {
            if (call.method != QLatin1String("prepareExit")) {
                result.notImplemented();
                return;
            }
            // With the context gone there are no guards left to ask, so the exit is agreed to.
            if (!owner) {
                result.success(true);
                return;
            }
            // The copy of the guard list is taken here, when the call arrives.
            QCoro::Task<void> detached = answerPrepareExit(owner->exitGuards().runNewestFirst(), result);
        });
}

}  // namespace nuv
