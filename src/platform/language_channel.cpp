/*
 * Connects the language interface to two method channels: questions and change notices use one,
 * while setting a language goes out on the other. Incoming calls arrive through a handler that
 * holds a guarded pointer to the adapter, and getLanguage runs in a free coroutine with its own
 * channel copy, so both tolerate the adapter's destruction.
 */
#include "platform/language_channel.h"

#include <QPointer>

namespace nuv {

namespace {

// Not a member: nothing of the adapter is touched after the await, so it may go meanwhile.
QCoro::Task<std::optional<QString>> askLanguage(MethodChannel channel) {
    auto call = channel.call(QStringLiteral("getLanguage"));
    const ChannelReply reply = co_await call;
    if (!reply.isValue() || !reply.value().is_string()) co_return std::nullopt;
    co_return fromUtf8(reply.value().get<std::string>());
}

}  // namespace

ChannelLanguageHost::ChannelLanguageHost(Messenger* messenger, QObject* parent)
    : ChannelLanguageHost(MethodChannel(QString::fromLatin1(kLanguageChannel), messenger),
                          MethodChannel(QString::fromLatin1(kFilesChannel), messenger), parent) {}

ChannelLanguageHost::ChannelLanguageHost(MethodChannel language, MethodChannel files, QObject* parent)
    : LanguageHost(parent), language_(std::move(language)), files_(std::move(files)) {
    QPointer<ChannelLanguageHost> self(this);
    language_.setMethodCallHandler([self](const MethodCall& call, const MethodResult& result) {
        if (call.method != QLatin1String("changed")) {
            result.notImplemented();
            return;
        }
        QString language;
        // Without a text under "language" the string stays empty, and the signal is still emitted.
        channelTextMember(call.arguments, "language", &language);
        result.success();
        // Emitted after the reply, because a slot may run long or destroy the adapter, and the
        // host has its answer by then.
        if (self) emit self->changed(language);
    });
}

ChannelLanguageHost::~ChannelLanguageHost() {
    if (language_.isValid()) language_.setMethodCallHandler({});
}

QCoro::Task<std::optional<QString>> ChannelLanguageHost::getLanguage() {
    return askLanguage(language_);
}

void ChannelLanguageHost::setLanguage(const QString& language, bool initializeOnly) {
    ChannelValue arguments = ChannelValue::object();
    arguments["language"] = toUtf8(language);
    arguments["initializeOnly"] = initializeOnly;
    files_.invokeMethod(QStringLiteral("setLanguage"), std::move(arguments));
}

}  // namespace nuv
