/*
 * Switches the editor's sidebar between hidden, toolbox and library, and takes the user from the
 * editor to the archive library. Toggles pass through a chain of futures kept in the page state,
 * so they run one after another. With native windows the request goes to the host; otherwise the
 * page state is rebuilt and the views follow it. In that second layout, showing another panel
 * first saves the current session, and a failed save leaves the sidebar as it was.
 */
#include "app/editor_page/window_exchange/editor_page_exchange.h"
#include "app/editor_page/mirrors/editor_page_mirrors.h"
#include "app/editor_page/window_exchange/window_actions.h"
#include "domain/errors.h"
#include "domain/json.h"
#include "platform/window_bridge.h"

#include <qcoro/qcorofuture.h>
#include <QPromise>
#include <memory>

namespace nuv {

namespace {

// The sidebar views compare state().sidebarMode with the same strings written out as literals, so
// a change here has to be made there too.
const QString kToolbox = QStringLiteral("toolbox");
const QString kLibrary = QStringLiteral("library");

// No session and a read-only session both give nullopt: only a session that can be edited counts
// as the active draft.
std::optional<QString> activeDraftOf(const EditorSessionPtr& session) {
    if (!session || session->readOnly()) return std::nullopt;
    return session->id();
}

}  // namespace

QCoro::Task<void> WindowExchange::toggleSidebarMode(QString mode) {
    QPointer<WindowExchange> self(this);
    // Each toggle starts when the one before it has ended, whatever its outcome.
    const QFuture<void> previous = state().sidebarChain;
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    // The new future joins the chain before the first suspension, so a toggle requested during the
    // wait queues behind this one.
    state().sidebarChain = promise->future();
    auto waiting = previous;
    co_await waiting;
    // The exchange may be destroyed during the wait. The promise lives in the coroutine frame, so
    // it is finished in that case as well and later toggles are not left waiting.
    if (self) {
        auto toggling = self->runSidebarToggle(std::move(mode));
        co_await toggling;
    }
    promise->finish();
}

QCoro::Task<void> WindowExchange::toggleSidebar() {
    // Passing the current mode hides a visible sidebar and brings a hidden one back with the panel
    // it last had. The mode is read at the call, before any wait for earlier toggles.
    auto toggling = toggleSidebarMode(state().sidebarMode);
    co_await toggling;
}

QCoro::Task<void> WindowExchange::runSidebarToggle(QString mode) {
    QPointer<WindowExchange> self(this);
    if (!mounted()) co_return;
    try {
        // Worked out when the toggle's turn comes, so it sees what earlier toggles did. With the
        // library visible, "toolbox" gives false and switches panels; with the toolbox visible it
        // gives true and hides the sidebar.
        const bool showing = state().sidebarVisible && state().sidebarMode == mode;
        if (state().nativeWindows) {
            QPointer<WindowBridge> bridge = page_.bridge;
            if (!bridge) co_return;
            // The page's fields follow the host's sidebarStateChanged event.
            if (showing) {
                auto hiding = bridge->setVisible(false, true);
                co_await hiding;
            } else {
                auto selecting = bridge->selectMode(mode, activeDraftOf(session()), page_.dataPath);
                co_await selecting;
            }
        } else if (showing) {
            rebuild([](EditorPageState& st) { st.sidebarVisible = false; });
            if (page_.focusCanvas) page_.focusCanvas();
        } else {
            auto selecting = selectFallbackSidebarMode(mode);
            co_await selecting;
        }
    } catch (const ChannelError& error) {
        if (self) {
            const QString detail = error.message().isEmpty() ? QStringLiteral("请稍后重试") : error.message();
            self->showMessage(QStringLiteral("无法切换面板：") + detail);
        }
    } catch (const std::exception& error) {
        if (self) self->showMessage(QStringLiteral("无法切换面板：") + failureText(error));
    }
}

QCoro::Task<bool> WindowExchange::saveBeforeSwitching() {
    QPointer<WindowExchange> self(this);
    // The gesture ends before the flush, so that whatever ending it changes in the document is
    // part of the save.
    if (page_.finishGesture) page_.finishGesture();
    // Held across the flush, so the error tested below belongs to the session that was flushed,
    // even if the page has moved to another one. Without a session there is nothing to save and
    // the switch may go ahead.
    const EditorSessionPtr current = session();
    if (current) {
        auto flushing = current->flush();
        co_await flushing;
    }
    if (!self || !self->mounted()) co_return false;
    if (current && current->saveError()) {
        showMessage(QStringLiteral("存档尚未保存：") + *current->saveError());
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> WindowExchange::selectFallbackSidebarMode(QString mode) {
    QPointer<WindowExchange> self(this);
    if (state().sidebarVisible && state().sidebarMode == mode) co_return;
    auto saving = saveBeforeSwitching();
    // True also means the exchange still exists and the page is mounted, so the state can be
    // rebuilt without another check.
    if (!co_await saving) co_return;
    rebuild([mode](EditorPageState& st) {
        st.sidebarMode = mode;
        st.sidebarVisible = true;
    });
    if (mode == kToolbox) {
        if (page_.focusCanvas) page_.focusCanvas();
    } else if (page_.refreshLibraryView) {
        auto refreshing = page_.refreshLibraryView();
        co_await refreshing;
    }
}

QCoro::Task<void> WindowExchange::leave() {
    QPointer<WindowExchange> self(this);
    // A page running in the sidebar window does not leave by itself: it asks the main window to,
    // and that window does the saving.
    if (page_.sidebar) {
        QPointer<WindowBridge> bridge = page_.bridge;
        if (bridge) {
            auto sending = sendMainAction(*bridge, LeaveAction{});
            co_await sending;
        }
        co_return;
    }
    const EditorSessionPtr current = session();
    auto saving = saveBeforeSwitching();
    if (!co_await saving) co_return;
    if (state().nativeWindows && page_.dataPath) {
        ChannelValue arguments = ChannelValue::object();
        arguments["dataPath"] = toUtf8(*page_.dataPath);
        const std::optional<QString> draft = activeDraftOf(current);
        // The key is sent even without an active draft, then with an empty value.
        arguments["activeDraftId"] = draft ? ChannelValue(toUtf8(*draft)) : ChannelValue();
        auto calling = page_.windows.call(QStringLiteral("showLibrary"), std::move(arguments));
        const ChannelReply reply = co_await calling;
        if (self && reply.isError()) {
            const QString detail = reply.errorMessage().isEmpty() ? reply.errorCode() : reply.errorMessage();
            self->showMessage(QStringLiteral("无法打开存档库：") + detail);
        }
        co_return;
    }
    auto selecting = selectFallbackSidebarMode(kLibrary);
    co_await selecting;
}

void WindowExchange::selectToolboxTab(int tab) {
    // Choosing the current tab still has an effect while a preset group is open: it closes the
    // group and returns to the tab itself.
    if (tab == state().toolboxTab && !state().presetGroup) return;
    rebuild([tab](EditorPageState& st) {
        st.toolboxTab = tab;
        st.presetGroup.reset();
    });
}

QCoro::Task<void> WindowExchange::resetWindowPositions() {
    QPointer<WindowExchange> self(this);
    const bool attached = page_.bridge && page_.bridge->attached();
    if (state().nativeWindows || attached) {
        auto calling = page_.windows.call(QStringLiteral("resetWindowPositions"));
        const ChannelReply reply = co_await calling;
        if (!self) co_return;
        if (reply.isError()) {
            const QString detail = reply.errorMessage().isEmpty() ? reply.errorCode() : reply.errorMessage();
            showMessage(QStringLiteral("窗口复位失败：") + detail);
        } else if (!reply.isTrue()) {
            // A reply can be free of errors and still not confirm the reset; anything but true is
            // reported as a failure.
            showMessage(QStringLiteral("窗口复位失败：窗口暂时无法复位"));
        }
        co_return;
    }
    rebuild([](EditorPageState& st) {
        st.fallbackSidebarPosition = QPointF(808, 0);
        resetMirrorPositions(st);
    });
}

void WindowExchange::dragFallbackSidebar(QPointF delta) {
    rebuild([delta](EditorPageState& st) {
        // The base is the position in the state, not the widget's, so successive moves add up
        // there and the view follows on the rebuild.
        st.fallbackSidebarPosition = windowPosition(st.fallbackSidebarPosition, delta, kSidebarWindowWidth);
    });
}

}  // namespace nuv
