#pragma once

#include "embedding/messenger.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <coroutine>

namespace nuv {

struct MethodCall {
    QString method;
    ChannelValue arguments;  // null when the caller sent none
};

// A named method channel on one end of an engine's link. Cheap to copy: it is a name and a weak
// pointer to the messenger; the handler lives on the messenger.
class MethodChannel {
public:
    using Handler = std::function<void(const MethodCall& call, const MethodResult& result)>;

    MethodChannel() = default;
    MethodChannel(QString name, Messenger* messenger);

    const QString& name() const noexcept { return name_; }
    Messenger* messenger() const { return messenger_.data(); }
    bool isValid() const { return !messenger_.isNull(); }

    // An empty handler removes it; calls then answer not-implemented.
    void setMethodCallHandler(Handler handler) const;

    // `onReply`, when given, runs exactly once on this end, queued.
    void invokeMethod(const QString& method, ChannelValue arguments = nullptr, ReplyCallback onReply = {}) const;

    // Awaiting `auto asking = channel.call("getLanguage");` inside a QCoro::Task yields the reply
    // (name the task first; never co_await the call with its temporaries directly). The coroutine
    // resumes from a queued event. If this end is destroyed before the reply arrives, it never
    // resumes (its owner is gone too).
    QCoro::Task<ChannelReply> call(QString method, ChannelValue arguments = nullptr) const;

private:
    QString name_;
    QPointer<Messenger> messenger_;
};

// Waits for one reply. Used only as a named local inside MethodChannel::call: g++ 12 may destroy a
// temporary co_await operand twice, which an awaiter owning its members cannot survive.
class MethodCallAwaiter {
public:
    MethodCallAwaiter(MethodChannel channel, QString method, ChannelValue arguments)
        : channel_(std::move(channel)), method_(std::move(method)), arguments_(std::move(arguments)) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle);
    ChannelReply await_resume() { return std::move(reply_); }

private:
    MethodChannel channel_;
    QString method_;
    ChannelValue arguments_;
    ChannelReply reply_;
};

}  // namespace nuv
