/*
 * Sends and receives plain texts over a messenger, acknowledging each received message without
 * passing anything back.
 */
#include "embedding/text_channel.h"

namespace nuv {

void TextChannel::setMessageHandler(Handler handler) const {
    if (!messenger_) return;
    if (!handler) {
        messenger_->setMessageHandler(name_, {});
        return;
    }
    messenger_->setMessageHandler(name_,
                                  [handler = std::move(handler)](const ChannelValue& message, const MethodResult& result) {
                                      // Answered before the handler runs, so a message that is not
                                      // text is acknowledged too, and an exception from the
                                      // handler cannot change the reply.
                                      result.success();
                                      if (message.is_string()) handler(fromUtf8(message.get<std::string>()));
                                  });
}

void TextChannel::send(const QString& text) const {
    if (messenger_) messenger_->send(name_, channelText(text));
}

}  // namespace nuv
