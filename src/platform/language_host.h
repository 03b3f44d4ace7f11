#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

namespace nuv {

// What an engine's language service needs of the host: "getLanguage" on the language channel,
// "setLanguage" on the files channel and the host's "changed" messages. The channel adapter
// (language_channel.h) implements it over the engine's method channels; tests use a fake.
class LanguageHost : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;
    ~LanguageHost() override;

    // Asks "getLanguage". Yields the host's answer when it is a text; none when the host has no
    // language yet, answered something else, failed, has no handler, or the channel is gone.
    virtual QCoro::Task<std::optional<QString>> getLanguage() = 0;

    // Sends "setLanguage" {"language", "initializeOnly"} without waiting for the reply.
    virtual void setLanguage(const QString& language, bool initializeOnly) = 0;

  signals:
    // The host's "changed": the argument's "language" when the argument is a map holding a text
    // there, else an empty text. Not yet checked against the supported languages.
    void changed(const QString& language);
};

}  // namespace nuv
