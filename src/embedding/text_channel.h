#pragma once

#include "embedding/messenger.h"

#include <QPointer>

namespace nuv {

// The channel on which the host tells a secondary engine whether its view is shown and focused.
inline constexpr const char* kLifecycleTextChannel = "nuv/lifecycle";
inline constexpr const char* kLifecycleResumed = "AppLifecycleState.resumed";
inline constexpr const char* kLifecycleInactive = "AppLifecycleState.inactive";
inline constexpr const char* kLifecycleHidden = "AppLifecycleState.hidden";

// A basic message channel carrying texts one way; nothing is answered.
class TextChannel {
public:
    using Handler = std::function<void(const QString& text)>;

    TextChannel() = default;
    TextChannel(QString name, Messenger* messenger) : name_(std::move(name)), messenger_(messenger) {}

    const QString& name() const noexcept { return name_; }

    void setMessageHandler(Handler handler) const;
    void send(const QString& text) const;

private:
    QString name_;
    QPointer<Messenger> messenger_;
};

}  // namespace nuv
