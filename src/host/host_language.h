#pragma once

#include "embedding/method_channel.h"

#include <QObject>
#include <optional>
#include <utility>
#include <vector>

namespace nuv {

inline constexpr const char* kHostLanguageChannel = "nuv_formation_editor/language";

// The language the host holds for every engine. Each engine's language channel answers
// "getLanguage" with it (null until some engine has set one); every switch sends "changed" to
// every engine, the asking one included.
class HostLanguage : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::optional<QString>& languageCode() const noexcept { return languageCode_; }
    bool englishUI() const noexcept { return englishUI_; }

    // Opens the language channel on `messenger` under `key` ("main", "toolbox", "library"),
    // replacing a channel kept under that key before, and installs the handler.
    void configureLanguageChannel(const QString& key, Messenger* messenger);
    // Forgets the channel kept under `key` (an engine that did not start).
    void removeLanguageChannel(const QString& key);
    QStringList channelKeys() const;

    // The switch that "setLanguage" on the files channel asks for; `language` is "zh" or "en"
    // (checked by the caller). With `initializeOnly` and a language already held, the held one
    // stays. Emits englishUIChanged, then sends "changed" with the language in force.
    void switchLanguage(const QString& language, bool initializeOnly);

signals:
    // After every switch, also when the value stayed: the titles are applied again.
    void englishUIChanged(bool englishUI);

private:
    std::optional<QString> languageCode_;
    bool englishUI_ = false;
    std::vector<std::pair<QString, MethodChannel>> channels_;  // in order of first configuration
};

}  // namespace nuv
