/*
 * Carries one engine's calls to the window host and the host's events back to the owner's handler.
 * initialize installs the call handler, asks the host and attaches the bridge; until then the
 * other calls send nothing. Most of them go through send, which detaches when the host's side is
 * missing. State from either direction passes through remember, whose copy supplies mainAction's
 * document token and whose counter tells initialize whether a push came before the reply.
 * Suspended operations that return to the bridge first check a QPointer and the generation they
 * started with.
 */
#include "platform/window_bridge.h"

#include "domain/errors.h"
#include "platform/file_dialogs.h"

#include <qcoro/qcorotimer.h>
#include <QPointer>
#include <limits>

namespace nuv {

namespace {

const QString kToolboxPage = QStringLiteral("toolbox");
const QString kLibraryPage = QStringLiteral("library");

// The host's events that go to the owner's handler with their arguments unchanged.
constexpr const char* kRelayedEvents[] = {"toolboxVisibilityChanged",
                                          "sidebarStateChanged",
                                          "editorPointerMoved",
                                          "selectToolboxTab",
                                          "resourceDiagnostics",
                                          "mainAction",
                                          "libraryOpen",
                                          "libraryPrepareDedup",
                                          "showHistory"};

bool isRelayedEvent(const QString& method) {
    for (const char* event : kRelayedEvents) {
        if (method == QLatin1String(event)) return true;
    }
    return false;
}

// The host's side of the channel is missing: no handler (not-implemented), or a bridge of ours
// that is no longer active, relayed by the host.
bool isMissingPlugin(const ChannelReply& reply) {
    return reply.isNotImplemented() ||
           (reply.isError() && reply.errorCode() == QLatin1String(WindowBridge::kMissingPluginCode));
}

// Turns an error reply into a ChannelError with the same code and message. send calls this only
// after isMissingPlugin has been ruled out, so a vanished host does not surface as an exception
// there.
ChannelValue replyValue(const ChannelReply& reply) {
    if (reply.isError()) throw ChannelError(reply.errorCode(), reply.errorMessage());
    return reply.value();
}

// Decodes and encodes again, then compares. A malformed byte such as FF decodes to the replacement
// character, which encodes as three other bytes, so the comparison fails. fromRawData copies
// nothing, so the array must not outlive text.
bool isValidUtf8(const std::string& text) {
    const QByteArray bytes = QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size()));
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

// Rebuilds lists and maps element by element, so one bad value at any depth throws and no partial
// copy gets out. Scalars and bytes are returned as they are.
ChannelValue copyCarried(const ChannelValue& value) {
    const auto refuse = [] { throw ArgumentError(QStringLiteral("窗口状态含有无法通过通道传送的值")); };
    switch (value.type()) {
        case ChannelValue::value_t::null:
        case ChannelValue::value_t::boolean:
        case ChannelValue::value_t::number_integer:
        case ChannelValue::value_t::number_float:
        case ChannelValue::value_t::binary:
            return value;
        case ChannelValue::value_t::number_unsigned:
            // The channel's integers are signed 64-bit: 9223372036854775807 passes, while
            // 9223372036854775808 would not fit and is refused.
            if (value.get<std::uint64_t>() >
                static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                refuse();
            }
            return value;
        case ChannelValue::value_t::string:
            if (!isValidUtf8(value.get_ref<const std::string&>())) refuse();
            return value;
        case ChannelValue::value_t::array: {
            // Created explicitly as a list, because a default value is null and an empty list
            // would otherwise arrive as null. The map below is created the same way.
            ChannelValue copy = ChannelValue::array();
            for (const ChannelValue& item : value) copy.push_back(copyCarried(item));
            return copy;
        }
        case ChannelValue::value_t::object: {
            ChannelValue copy = ChannelValue::object();
            for (const auto& [key, item] : value.items()) {
                // Keys are texts on the channel too, so they have to pass the same check as string
                // values.
                if (!isValidUtf8(key)) refuse();
                copy[key] = copyCarried(item);
            }
            return copy;
        }
        case ChannelValue::value_t::discarded:
            break;
    }
    refuse();
    // Not reached, since refuse throws; it only gives the function a return value on this path.
    return nullptr;
}

// Answers one host call with the owner's reply. Not a member: nothing of the bridge is touched
// after the await, so the bridge may go meanwhile; nothing it throws leaves the event loop.
QCoro::Task<void> answerWithHandler(WindowBridge::EventHandler handler, QString method,
                                    ChannelValue arguments, MethodResult result) {
    try {
        // Without an owner the event counts as handled and the host gets an empty success, not an
        // error.
        if (!handler) {
            result.success();
            co_return;
        }
        // The handler is this coroutine's own parameter, so it stays alive across the await even
        // when detach clears handler_ in the meantime.
        auto handling = handler(std::move(method), std::move(arguments));
        ChannelReply reply = co_await handling;
        result.reply(std::move(reply));
    } catch (const ChannelError& error) {
        result.error(error.code(), error.message());
    } catch (const NuvError& error) {
        result.error(QStringLiteral("failed"), error.message());
    } catch (const std::exception& error) {
        result.error(QStringLiteral("failed"), QString::fromUtf8(error.what()));
    } catch (...) {
        result.error(QStringLiteral("failed"), QStringLiteral("处理失败"));
    }
}

QCoro::Task<void> timerDelay(std::chrono::milliseconds wait) {
    auto sleeping = QCoro::sleepFor(wait);
    co_await sleeping;
}

}  // namespace

ChannelValue copyWindowState(const ChannelValue& state) {
    if (!state.is_object()) throw ArgumentError(QStringLiteral("窗口状态必须是对象"));
    return copyCarried(state);
}

// An empty delay is replaced here, so initialize can call delay_ without testing it.
WindowBridge::WindowBridge(MethodChannel windows, Delay delay, QObject* parent)
    : QObject(parent), windows_(std::move(windows)), delay_(delay ? std::move(delay) : Delay(timerDelay)) {}

WindowBridge::~WindowBridge() {
    detach();
}

// Runs in a fixed order: drop the earlier opening, install the call handler, call the host with
// retries, check the reply's type, attach, then hand a toolbox its first state. After each await
// it stops if the bridge is gone or the generation has moved on.
QCoro::Task<bool> WindowBridge::initialize(std::optional<QString> activeDraftId,
                                           std::optional<QString> dataPath, EventHandler handler,
                                           bool isToolbox) {
    detach();
    // From here on, continuations of an earlier initialize find a different generation and leave
    // the bridge alone.
    const std::uint64_t generation = ++generation_;
    opening_ = true;
    isToolbox_ = isToolbox;
    lastState_.reset();
    stateVersion_ = 0;
    handler_ = std::move(handler);
    // Must come before the call to the host, which may push "receiveState" before it answers;
    // without a handler that push would be lost.
    installCallHandler(generation);
    // The counter is 0 here. A push that arrives during the call makes it 1 through remember, and
    // the comparison further down then skips the reply's state.
    const std::uint64_t startVersion = stateVersion_;

    const QString method = isToolbox ? QStringLiteral("ready") : QStringLiteral("initialize");
    ChannelValue arguments;
    // The toolbox's "ready" goes out with null arguments; the main engine sends a map in which an
    // unset path or draft has no key at all.
    if (!isToolbox) {
        arguments = ChannelValue::object();
        if (dataPath) arguments["dataPath"] = toUtf8(*dataPath);
        if (activeDraftId) arguments["activeDraftId"] = toUtf8(*activeDraftId);
    }

    QPointer<WindowBridge> self(this);
    // Every way out of this operation ends the opening it began, unless a later one owns it.
    struct OpeningEnd {
        QPointer<WindowBridge> bridge;
        std::uint64_t generation;
        ~OpeningEnd() {
            if (bridge) bridge->endOpening(generation);
        }
    } openingEnd{self, generation};
    // self is tested first, so no member is read once the bridge has been destroyed during an
    // await.
    const auto current = [&] { return self && self->generation_ == generation; };
    // The failure path: detach unless a later initialize or dispose owns the bridge by now.
    const auto fail = [&] {
        if (current()) detach();
    };

    ChannelReply reply;
    for (int attempt = 0;; ++attempt) {
        auto calling = windows_.call(method, arguments);
        reply = co_await calling;
        if (!current()) co_return false;
        if (!isMissingPlugin(reply)) break;
        // Attempts 0, 1 and 2 are each followed by a wait and attempt 3 gives up: four calls and
        // three 16 ms waits, 48 ms of delay at most.
        if (attempt == kMaxRetries) {
            fail();
            co_return false;
        }
        // The host installs its handler when it starts the engine's window; it may not be there yet.
        auto waiting = delay_(kRetryDelay);
        co_await waiting;
        if (!current()) co_return false;
    }

    if (reply.isError()) {
        fail();
        throw ChannelError(reply.errorCode(), reply.errorMessage());
    }
    const ChannelValue& value = reply.value();
    // An explicit false is a refusal for either engine, so it ends quietly. No await lies between
    // the last current() check and this detach, so it cannot hit a later opening.
    if (value.is_boolean() && !value.get<bool>()) {
        detach();
        co_return false;
    }
    if (!isToolbox && !value.is_boolean()) {
        detach();
        throw FormatError(QStringLiteral("Native window initialize must return a boolean"));
    }
    // A toolbox may get null or true, which attach it without a state, or a map holding the state.
    // Other types are malformed.
    if (isToolbox && !value.is_null() && !value.is_boolean() && !value.is_object()) {
        detach();
        throw FormatError(QStringLiteral("Native toolbox ready must return a state map or null"));
    }

    // Set before the state is delivered, so the owner's handler can already publish while it
    // handles "receiveState".
    attached_ = true;
    // The host pushes its state as "receiveState" before it answers "ready"; when that push has
    // already arrived, the reply is the same state and must not reach the owner twice.
    if (isToolbox && value.is_object() && stateVersion_ == startVersion) {
        try {
            remember(value);
            // A local copy keeps the callable alive while it is suspended, because detach may
            // clear handler_ during the await.
            EventHandler owner = handler_;
            if (owner) {
                auto delivering = owner(QStringLiteral("receiveState"), *lastState_);
                co_await delivering;
            }
        } catch (...) {
            fail();
            throw;
        }
    }
    // The owner's handler may have destroyed, disposed or reopened the bridge. A send that found
    // the host gone detaches without changing the generation, so attached_ is read afresh too.
    co_return current() ? self->attached_ : false;
}

QCoro::Task<std::optional<ChannelValue>> WindowBridge::publish(ChannelValue state) {
    if (!attached_) co_return std::nullopt;
    // Copied now, so later changes of the owner's map reach neither the memory nor the host.
    ChannelValue copy = copyWindowState(state);
    // Remembered before the call, so lastState holds this state even when the host then answers
    // with an error or has gone.
    remember(copy);
    auto sending =
        send(isToolbox_ ? QStringLiteral("editState") : QStringLiteral("publishState"), std::move(copy));
    co_return co_await sending;
}

QCoro::Task<void> WindowBridge::mainAction(QString action, std::optional<ChannelValue> payload) {
    // Checked before the engine's role, so on a detached bridge the call is silent even from the
    // wrong engine; setVisible and deactivate keep the same order.
    if (!attached_) co_return;
    if (!isToolbox_) throw StateError(QStringLiteral("Only the toolbox engine forwards actions to main"));
    ChannelValue arguments = ChannelValue::object();
    arguments["action"] = toUtf8(action);
    // Stays null when no state is remembered or the state has no "documentToken"; the key is sent
    // either way. "payload", in contrast, is left out when absent.
    ChannelValue token;
    if (lastState_) {
        const auto found = lastState_->find("documentToken");
        if (found != lastState_->end()) token = *found;
    }
    arguments["documentToken"] = std::move(token);
    if (payload) arguments["payload"] = std::move(*payload);
    auto sending = send(QStringLiteral("mainAction"), std::move(arguments));
    co_await sending;
}

QCoro::Task<void> WindowBridge::selectMode(QString mode, std::optional<QString> activeDraftId,
                                           std::optional<QString> dataPath) {
    // Checked before send looks at attached_, so a wrong mode is reported even while the bridge is
    // detached.
    if (mode != kToolboxPage && mode != kLibraryPage) {
        throw ArgumentError(QStringLiteral("无效的侧栏模式（mode）"));
    }
    ChannelValue arguments = ChannelValue::object();
    arguments["mode"] = toUtf8(mode);
    if (dataPath) arguments["dataPath"] = toUtf8(*dataPath);
    if (activeDraftId) arguments["activeDraftId"] = toUtf8(*activeDraftId);
    auto sending = send(QStringLiteral("selectSidebarMode"), std::move(arguments));
    co_await sending;
}

QCoro::Task<void> WindowBridge::setVisible(bool visible, bool restoreIfMinimized) {
    if (!attached_) co_return;
    if (isToolbox_) throw StateError(QStringLiteral("Only the main engine controls toolbox visibility"));
    ChannelValue arguments = ChannelValue::object();
    arguments["visible"] = visible;
    if (restoreIfMinimized) arguments["restoreIfMinimized"] = true;
    auto sending = send(QStringLiteral("setSidebarVisible"), std::move(arguments));
    co_await sending;
}

QCoro::Task<void> WindowBridge::refreshLibrary() {
    if (!attached_ || isToolbox_) co_return;
    auto calling = windows_.call(QStringLiteral("refreshLibrary"));
    const ChannelReply reply = co_await calling;
    hostReplyValue(reply);
}

QCoro::Task<void> WindowBridge::deactivate() {
    if (!attached_) co_return;
    if (isToolbox_) throw StateError(QStringLiteral("Only the main engine deactivates the editor"));
    const std::uint64_t generation = generation_;
    QPointer<WindowBridge> self(this);
    auto sending = send(QStringLiteral("deactivate"), nullptr);
    co_await sending;
    // A newer initialize may have stored its own state during the await, and that one must
    // survive. If send throws, this line is not reached and the old state stays.
    if (self && self->generation_ == generation) self->lastState_.reset();
}

// Announces the end of an opening once. When a second initialize overtakes the first, the first
// arrives here with an old generation and is ignored, so one openingFinished covers both. The
// signal is queued, so listeners run from the event loop and not inside the coroutine's cleanup.
void WindowBridge::endOpening(std::uint64_t generation) {
    if (generation != generation_ || !opening_) return;
    opening_ = false;
    QMetaObject::invokeMethod(this, &WindowBridge::openingFinished, Qt::QueuedConnection);
}

void WindowBridge::dispose() {
    // Has to come before the increment: afterwards the pending initialize no longer matches the
    // generation and could not end its opening.
    endOpening(generation_);
    ++generation_;
    detach();
    lastState_.reset();
    isToolbox_ = false;
    stateVersion_ = 0;
}

// The shared way out to the host. It yields nothing when the bridge is detached or the host's side
// is missing, and throws ChannelError for other error replies.
QCoro::Task<std::optional<ChannelValue>> WindowBridge::send(QString method, ChannelValue arguments) {
    if (!attached_) co_return std::nullopt;
    const std::uint64_t generation = generation_;
    QPointer<WindowBridge> self(this);
    auto calling = windows_.call(std::move(method), std::move(arguments));
    const ChannelReply reply = co_await calling;
    if (isMissingPlugin(reply)) {
        // The host's window went away; later sends stay silent until the next initialize.
        if (self && self->generation_ == generation) self->detach();
        co_return std::nullopt;
    }
    co_return replyValue(reply);
}

void WindowBridge::installCallHandler(std::uint64_t generation) {
    QPointer<WindowBridge> self(this);
    windows_.setMethodCallHandler([self, generation](const MethodCall& call, const MethodResult& result) {
        // detach leaves the generation unchanged, so handlerInstalled_ is tested as well. The code
        // sent back is one that isMissingPlugin recognises when the host relays it.
        if (!self || self->generation_ != generation || !self->handlerInstalled_) {
            result.error(QString::fromLatin1(kMissingPluginCode),
                         QStringLiteral("Window bridge is no longer active"));
            return;
        }
        self->handleCall(call, result);
    });
    handlerInstalled_ = true;
}

void WindowBridge::handleCall(const MethodCall& call, const MethodResult& result) {
    const QString& method = call.method;
    if (method == QLatin1String("selectSidebarPage")) {
        // Anything other than the text "library", including a missing or non-text argument,
        // selects the toolbox page. The owner's handler is not asked.
        const bool library =
            call.arguments.is_string() && call.arguments.get_ref<const std::string&>() == "library";
        setSidebarPage(library ? kLibraryPage : kToolboxPage);
        result.success(true);
        return;
    }
    if (method == QLatin1String("receiveState") || method == QLatin1String("applyToolboxState")) {
        if (!call.arguments.is_object()) {
            result.error(QString::fromLatin1(kFormatCode), QStringLiteral("Window state must be a map"));
            return;
        }
        try {
            // Also raises stateVersion_, which is how a waiting initialize learns that the state
            // has already arrived.
            remember(call.arguments);
        } catch (const NuvError& error) {
            result.error(QString::fromLatin1(kFormatCode), error.message());
            return;
        }
        // The owner gets its own copy; the remembered state stays as it arrived.
        auto answering = answerWithHandler(handler_, method, *lastState_, result);
        return;
    }
    if (isRelayedEvent(method)) {
        auto answering = answerWithHandler(handler_, method, call.arguments, result);
        return;
    }
    result.error(QString::fromLatin1(kNotImplementedCode), QStringLiteral("Unknown window event: ") + method);
}

// Can be called repeatedly. It keeps the remembered state and the generation, so a bridge that
// lost its host still reports its last state; dispose clears that.
void WindowBridge::detach() {
    attached_ = false;
    handler_ = nullptr;
    if (handlerInstalled_) {
        windows_.setMethodCallHandler({});
        handlerInstalled_ = false;
    }
}

void WindowBridge::remember(const ChannelValue& state) {
    // The copy is made first and may throw, in which case neither the old state nor the counter
    // changes.
    lastState_ = copyWindowState(state);
    ++stateVersion_;
}

void WindowBridge::setSidebarPage(const QString& page) {
    if (sidebarPage_ == page) return;
    sidebarPage_ = page;
    emit sidebarPageChanged(sidebarPage_);
}

}  // namespace nuv
