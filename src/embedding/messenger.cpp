/*
 * Carries channel messages between two linked ends and brings the answers back. send() pairs a
 * message with a result bound to the sending end and posts both to the peer, where deliver() looks
 * up the handler and turns exceptions into error replies. The result's shared state remembers
 * whether it was answered, and its destructor answers when nobody did.
 */
#include "embedding/messenger.h"

#include "domain/errors.h"

#include <QDebug>
#include <QMetaObject>

namespace nuv {

ChannelReply ChannelReply::value(ChannelValue value) {
    ChannelReply reply;
    reply.value_ = std::move(value);
    return reply;
}

ChannelReply ChannelReply::error(QString code, QString message, ChannelValue details) {
    ChannelReply reply;
    reply.kind_ = Kind::Error;
    reply.code_ = std::move(code);
    reply.message_ = std::move(message);
    reply.details_ = std::move(details);
    return reply;
}

ChannelReply ChannelReply::notImplemented() {
    ChannelReply reply;
    reply.kind_ = Kind::NotImplemented;
    return reply;
}

struct MethodResult::State {
    std::function<void(ChannelReply)> deliver;
    bool answered = false;
    // What an unanswered result says when it dies: "closed" while the message is still on its way
    // (the receiver went away before it arrived), "no_reply" once a handler has had it.
    QString unansweredCode = QString::fromLatin1(kClosedCode);

    ~State() {
        // An answered result must not answer again here, and a message sent without a callback has
        // no `deliver` to call.
        if (answered || !deliver) return;
        if (unansweredCode == QLatin1String(kClosedCode)) {
            deliver(ChannelReply::error(unansweredCode, QStringLiteral("窗口已关闭")));
        } else {
            deliver(ChannelReply::error(unansweredCode, QStringLiteral("没有收到回复")));
        }
    }
};

void MethodResult::reply(ChannelReply reply) const {
    if (!state_) return;
    if (state_->answered) {
        qWarning() << "channel result answered twice; the later answer is ignored";
        return;
    }
    // Marked first, so neither a second reply() nor the destructor can deliver another answer.
    state_->answered = true;
    if (state_->deliver) state_->deliver(std::move(reply));
}

bool MethodResult::answered() const { return !state_ || state_->answered; }

Messenger::Messenger(QObject* parent) : QObject(parent) {}

void Messenger::link(Messenger& a, Messenger& b) {
    a.peer_ = &b;
    b.peer_ = &a;
}

void Messenger::setMessageHandler(const QString& channel, MessageHandler handler) {
    if (handler) {
        // Inserting replaces an earlier handler, so a channel has at most one on each end.
        handlers_.insert(channel, std::move(handler));
    } else {
        handlers_.remove(channel);
    }
}

bool Messenger::hasMessageHandler(const QString& channel) const { return handlers_.contains(channel); }

MethodResult Messenger::makeResult(ReplyCallback onReply) {
    auto state = std::make_shared<MethodResult::State>();
    if (onReply) {
        QPointer<Messenger> self(this);
        state->deliver = [self, onReply = std::move(onReply)](ChannelReply reply) {
            // A handler may keep its result longer than the sending end lives; the reply is then
            // dropped.
            if (!self) return;
            // Posting to this end instead of calling `onReply` directly keeps even an immediate
            // "closed" answer from running inside send().
            QMetaObject::invokeMethod(
                self.data(), [onReply, reply = std::move(reply)]() { onReply(reply); }, Qt::QueuedConnection);
        };
    }
    return MethodResult(std::move(state));
}

void Messenger::send(const QString& channel, ChannelValue message, ReplyCallback onReply) {
    // Made on the sending end, so the reply is posted back here although the handler runs on the
    // peer.
    MethodResult result = makeResult(std::move(onReply));
    Messenger* peer = peer_.data();
    if (!peer) {
        result.reply(ChannelReply::error(QString::fromLatin1(kClosedCode), QStringLiteral("窗口已关闭")));
        return;
    }
    // If the peer dies before the event runs, the event (and with it the result) is destroyed
    // unanswered, which answers "closed".
    QMetaObject::invokeMethod(
        peer,
        [peer, channel, message = std::move(message), result]() { peer->deliver(channel, message, result); },
        Qt::QueuedConnection);
}

void Messenger::deliver(const QString& channel, const ChannelValue& message, const MethodResult& result) {
    // The message has arrived, so a result dropped from here on answers "no_reply". Had the event
    // been destroyed on its way, the code would still be "closed".
    result.state_->unansweredCode = QString::fromLatin1(kNoReplyCode);
    const auto found = handlers_.constFind(channel);
    if (found == handlers_.constEnd()) {
        result.notImplemented();
        return;
    }
    // A copy: the handler may replace or remove itself while it runs.
    const MessageHandler handler = found.value();
    try {
        handler(message, result);
    } catch (const ChannelError& error) {
        // A ChannelError keeps its own code, while the other exceptions become "failed". The
        // handler may have answered before it threw; that first answer stands and the error is not
        // sent.
        if (!result.answered()) result.error(error.code(), error.message());
    } catch (const NuvError& error) {
        if (!result.answered()) result.error(QStringLiteral("failed"), error.message());
    } catch (const std::exception& error) {
        qWarning() << "channel handler failed on" << channel << ":" << error.what();
        if (!result.answered()) result.error(QStringLiteral("failed"), QString::fromUtf8(error.what()));
    } catch (...) {
        // Nothing may leave a queued event: Qt cannot pass an exception through its event loop.
        qWarning() << "channel handler failed on" << channel;
        if (!result.answered()) result.error(QStringLiteral("failed"), QStringLiteral("处理失败"));
    }
}

}  // namespace nuv
