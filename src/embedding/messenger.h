#pragma once

#include "embedding/channel_reply.h"

#include <QHash>
#include <QObject>
#include <QPointer>

namespace nuv {

// One end of the link between the host and an engine. A message sent on one end goes to the
// handler of the same channel name on the other end. Every message and every reply is delivered
// as a queued event on the receiver, in the order sent, never inside the sender's call; values
// are copied on the way.
class Messenger : public QObject {
    Q_OBJECT
public:
    using MessageHandler = std::function<void(const ChannelValue& message, const MethodResult& result)>;

    explicit Messenger(QObject* parent = nullptr);

    // Links two ends; each sends to the other from now on.
    static void link(Messenger& a, Messenger& b);

    // Installs (or, with an empty handler, removes) the handler for `channel` on this end.
    // The handler in place when a message is delivered answers it; without one the sender gets
    // not-implemented.
    void setMessageHandler(const QString& channel, MessageHandler handler);
    bool hasMessageHandler(const QString& channel) const;

    // `onReply` runs on this end, queued, exactly once, unless this end is destroyed first.
    // Without a linked peer (or when it is gone) the reply is the error "closed".
    void send(const QString& channel, ChannelValue message, ReplyCallback onReply = {});

private:
    void deliver(const QString& channel, const ChannelValue& message, const MethodResult& result);
    MethodResult makeResult(ReplyCallback onReply);

    QPointer<Messenger> peer_;
    QHash<QString, MessageHandler> handlers_;
};

}  // namespace nuv
