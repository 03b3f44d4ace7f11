/*
 * Holds one language for several engines and passes each switch on to their channels. An engine
 * can ask for the value at any time or wait for "changed"; both draw on the same stored code.
 */
#include "host/host_language.h"

#include <QPointer>

namespace nuv {

void HostLanguage::configureLanguageChannel(const QString& key, Messenger* messenger) {
    MethodChannel channel(QString::fromLatin1(kHostLanguageChannel), messenger);
    // The handler may be called after this object is gone; it then answers null, as when no
    // language is set.
    QPointer<HostLanguage> self(this);
    channel.setMethodCallHandler([self](const MethodCall& call, const MethodResult& result) {
        if (call.method != QLatin1String("getLanguage")) {
            result.notImplemented();
            return;
        }
        if (self && self->languageCode_) {
            result.success(toUtf8(*self->languageCode_));
        } else {
            result.success(nullptr);
        }
    });
    for (auto& entry : channels_) {
        if (entry.first == key) {
            entry.second = channel;
            return;
        }
    }
    channels_.emplace_back(key, channel);
}

void HostLanguage::removeLanguageChannel(const QString& key) {
    std::erase_if(channels_, [&key](const auto& entry) { return entry.first == key; });
}

QStringList HostLanguage::channelKeys() const {
    QStringList keys;
    for (const auto& entry : channels_) keys << entry.first;
    return keys;
}

void HostLanguage::switchLanguage(const QString& language, bool initializeOnly) {
    // With "zh" held, a call with "en" and `initializeOnly` stays at "zh"; without
    // `initializeOnly`, or with nothing held, "en" wins.
    const QString inForce = initializeOnly && languageCode_ ? *languageCode_ : language;
    englishUI_ = inForce == QLatin1String("en");
    emit englishUIChanged(englishUI_);
    languageCode_ = inForce;
    const ChannelValue arguments{{"language", toUtf8(inForce)}};
    for (const auto& entry : channels_) entry.second.invokeMethod(QStringLiteral("changed"), arguments);
}

}  // namespace nuv
