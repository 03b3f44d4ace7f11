#pragma once

#include "embedding/method_channel.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace nuv {

// The application side of the windows channel ("nuv_formation_editor/windows") for one engine:
// the main engine publishes its window state and steers the sidebar window through it, the
// toolbox engine sends its edits and commands back. One per engine, held by its EngineContext.
//
// Every continuation after an await compares the generation it started with against the current
// one: a new `initialize` or a `dispose` voids every pending result of the earlier one.
//
// Replies of the bridge's own call handler that mean "no such handler" carry a message, so they
// are error replies with the codes below; a host without a handler answers not-implemented, and
// both count as the host's side being missing.
class WindowBridge : public QObject {
    Q_OBJECT

  public:
    static constexpr const char* kChannelName = "nuv_formation_editor/windows";
    static constexpr const char* kMissingPluginCode = "missing_plugin";
    static constexpr const char* kNotImplementedCode = "not_implemented";
    static constexpr const char* kFormatCode = "format";
    static constexpr std::chrono::milliseconds kRetryDelay{16};
    static constexpr int kMaxRetries = 3;

    // The owner's event handler (the editor page): a method name and its arguments, yielding the
    // reply that goes back to the host unchanged. What it throws is answered as an error.
    using EventHandler = std::function<QCoro::Task<ChannelReply>(QString method, ChannelValue arguments)>;
    // Waits the given time; injectable so that tests never sleep.
    using Delay = std::function<QCoro::Task<void>(std::chrono::milliseconds)>;

    // `delay` empty: a Qt timer.
    explicit WindowBridge(MethodChannel windows, Delay delay = {}, QObject* parent = nullptr);
    ~WindowBridge() override;

    bool attached() const noexcept { return attached_; }
    // An `initialize` is waiting for the host's answer; `openingFinished` follows its end, queued,
    // whatever the answer (also a refusal or a failure).
    bool opening() const noexcept { return opening_; }
    bool isToolbox() const noexcept { return isToolbox_; }
    std::uint64_t generation() const noexcept { return generation_; }
    std::uint64_t stateVersion() const noexcept { return stateVersion_; }
    // A copy of the last state published or received (a map), or none.
    std::optional<ChannelValue> lastState() const { return lastState_; }
    // "toolbox" or "library": what the sidebar host shows.
    const QString& sidebarPage() const noexcept { return sidebarPage_; }

    // Opens the bridge: "initialize" (main) or "ready" (toolbox), retried while the host has no
    // handler yet. True when the host accepted it; false when it refused, never became ready, or
    // a later `initialize`/`dispose` overtook this one. A malformed reply detaches the bridge and
    // throws FormatError; a host error detaches it and throws ChannelError.
    QCoro::Task<bool> initialize(std::optional<QString> activeDraftId, std::optional<QString> dataPath,
                                 EventHandler handler, bool isToolbox);

    // Sends the owner's window state ("publishState" from main, "editState" from the toolbox) and
    // yields the host's reply; none when not attached or the host has gone. A state that is no map
    // or holds a value the channel cannot carry throws ArgumentError before anything is sent.
    QCoro::Task<std::optional<ChannelValue>> publish(ChannelValue state);
    // Toolbox only (StateError otherwise): asks main to run `action` on the remembered document.
    QCoro::Task<void> mainAction(QString action, std::optional<ChannelValue> payload = std::nullopt);
    // `mode` "toolbox" or "library" (ArgumentError otherwise, even when not attached).
    QCoro::Task<void> selectMode(QString mode, std::optional<QString> activeDraftId = std::nullopt,
                                 std::optional<QString> dataPath = std::nullopt);
    // Main only (StateError otherwise).
    QCoro::Task<void> setVisible(bool visible, bool restoreIfMinimized = false);
    // Main only; nothing otherwise. Unlike the other sends, a missing host handler throws here
    // and does not detach.
    QCoro::Task<void> refreshLibrary();
    // Main only (StateError otherwise); forgets the remembered state.
    QCoro::Task<void> deactivate();
    void dispose();

  signals:
    void sidebarPageChanged(const QString& page);
    void openingFinished();

  private:
    QCoro::Task<std::optional<ChannelValue>> send(QString method, ChannelValue arguments);
    void installCallHandler(std::uint64_t generation);
    void handleCall(const MethodCall& call, const MethodResult& result);
    void detach();
    void remember(const ChannelValue& state);
    void setSidebarPage(const QString& page);

    MethodChannel windows_;
    Delay delay_;
    void endOpening(std::uint64_t generation);

    bool attached_ = false;
    bool opening_ = false;
    bool isToolbox_ = false;
    bool handlerInstalled_ = false;
    std::uint64_t generation_ = 0;
    std::uint64_t stateVersion_ = 0;
    std::optional<ChannelValue> lastState_;
    EventHandler handler_;
    QString sidebarPage_ = QStringLiteral("toolbox");
};

// A deep copy of a window state that proves it can cross a channel: a map whose values are null,
// bools, integers within int64, reals, valid UTF-8 texts, bytes, and lists and maps of these.
// ArgumentError otherwise.
ChannelValue copyWindowState(const ChannelValue& state);

}  // namespace nuv
