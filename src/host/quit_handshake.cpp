/*
 * Turns a wish to quit into one question sent to an engine. The reply arrives later in a callback,
 * which either runs the stored terminate function or leaves the program running and ready to ask
 * again.
 */
#include "host/quit_handshake.h"

#include <QPointer>

namespace nuv {

QuitHandshake::QuitHandshake(Terminate terminate, QObject* parent) : QObject(parent), terminate_(std::move(terminate)) {}

QuitHandshake::Answer QuitHandshake::request(const MethodChannel* lifecycle) {
    if (pending_) return Answer::Later;
    if (!lifecycle || !lifecycle->isValid()) {
        if (terminate_) terminate_();
        return Answer::Now;
    }
    // Set before sending, so a reply delivered at once still finds the flag to clear.
    pending_ = true;
    QPointer<QuitHandshake> self(this);
    lifecycle->invokeMethod(QStringLiteral("prepareExit"), nullptr, [self](const ChannelReply& reply) {
        if (!self) return;
        self->pending_ = false;
        // Only the boolean true quits; false, other values, errors and not-implemented keep running.
        if (reply.isTrue() && self->terminate_) self->terminate_();
    });
    return Answer::Later;
}

}  // namespace nuv
