#pragma once

#include "embedding/method_channel.h"

#include <QObject>
#include <functional>

namespace nuv {

// Quitting is asked, not imposed: the main engine is sent "prepareExit" on its lifecycle channel
// and the program ends only when it answers the boolean true. One question at a time; there is no
// time limit.
class QuitHandshake : public QObject {
    Q_OBJECT
public:
    enum class Answer { Now, Later };
    using Terminate = std::function<void()>;

    explicit QuitHandshake(Terminate terminate, QObject* parent = nullptr);

    // `lifecycle` null (no editor window, or it has no lifecycle channel): terminates at once.
    // While a question is pending: Later, and nothing is sent. Otherwise sends "prepareExit" and
    // answers Later; the reply decides.
    Answer request(const MethodChannel* lifecycle);
    bool isPending() const noexcept { return pending_; }

private:
    Terminate terminate_;
    bool pending_ = false;
};

}  // namespace nuv
