/*
 * Wraps method calls in messages: maps with a "method" and an "arguments" member. invokeMethod()
 * packs the map, the function installed by setMethodCallHandler() unpacks it on the other end, and
 * call() parks a coroutine until the reply callback resumes it.
 */
#include "embedding/method_channel.h"

#include <QCoreApplication>

namespace nuv {
namespace {

constexpr const char* kMethodKey = "method";
constexpr const char* kArgumentsKey = "arguments";

}  // namespace

MethodChannel::MethodChannel(QString name, Messenger* messenger) : name_(std::move(name)), messenger_(messenger) {}

void MethodChannel::setMethodCallHandler(Handler handler) const {
    if (!messenger_) return;
    // Must be tested before wrapping: a lambda around an empty handler would itself count as a
    // handler and throw when called.
    if (!handler) {
        messenger_->setMessageHandler(name_, {});
        return;
    }
    messenger_->setMessageHandler(
        name_, [handler = std::move(handler)](const ChannelValue& message, const MethodResult& result) {
            // A malformed message still reaches the handler, with an empty method name, so the
            // handler must answer names it does not know.
            MethodCall call;
            if (message.is_object()) {
                const auto method = message.find(kMethodKey);
                if (method != message.end() && method->is_string()) {
                    call.method = fromUtf8(method->get<std::string>());
                }
                const auto arguments = message.find(kArgumentsKey);
                if (arguments != message.end()) call.arguments = *arguments;
            }
            handler(call, result);
        });
}

void MethodChannel::invokeMethod(const QString& method, ChannelValue arguments, ReplyCallback onReply) const {
    ChannelValue message = ChannelValue::object();
    message[kMethodKey] = toUtf8(method);
    message[kArgumentsKey] = std::move(arguments);
    if (!messenger_) {
        // Nothing to send through; the owner of this end is gone, so nobody waits for an answer.
        return;
    }
    messenger_->send(name_, std::move(message), std::move(onReply));
}

QCoro::Task<ChannelReply> MethodChannel::call(QString method, ChannelValue arguments) const {
    MethodCallAwaiter awaiter(*this, std::move(method), std::move(arguments));
    co_return co_await awaiter;
}

void MethodCallAwaiter::await_suspend(std::coroutine_handle<> handle) {
    if (!channel_.isValid()) {
        // Resume from the event loop as well, so a caller never sees the reply re-entrantly.
        reply_ = ChannelReply::error(QString::fromLatin1(kClosedCode), QStringLiteral("窗口已关闭"));
        QMetaObject::invokeMethod(qApp, [handle]() { handle.resume(); }, Qt::QueuedConnection);
        return;
    }
    channel_.invokeMethod(method_, std::move(arguments_), [this, handle](const ChannelReply& reply) {
        reply_ = reply;
        // `reply_` must be set by now, because resuming moves it out. Touch no member afterwards:
        // the coroutine may have finished and destroyed this awaiter.
        handle.resume();
    });
}

}  // namespace nuv
