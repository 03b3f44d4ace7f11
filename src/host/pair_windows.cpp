#include "host/pair_windows.h"

#include "host/platform_backends.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace nuv {
namespace {

// Watches a window's handle for the events after which its frame may have changed.
class FrameWatch final : public QObject {
  public:
    FrameWatch(QWidget* window, std::function<void()> framed) : QObject(window), framed_(std::move(framed)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        // A window manager decorates a window before it maps it, so the first exposure comes with
        // the frame; later ones follow a restore or a change of decorations.
        if (event->type() == QEvent::Expose || event->type() == QEvent::Move) {
            // After the event is handled, when the window's own geometry has taken it in.
            QMetaObject::invokeMethod(this, [this]() { framed_(); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> framed_;
};

}  // namespace

bool QtPairWindowSystem::applicationActive() const {
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

bool QtPairWindowSystem::applicationHidden() const {
    const Qt::ApplicationState state = QGuiApplication::applicationState();
    return state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended;
}

bool QtPairWindowSystem::modalWindowShown() const {
    return QApplication::activeModalWidget() != nullptr;
}

bool QtPairWindowSystem::isKeyWindow(const QWidget* window) const {
    return window && QApplication::activeWindow() == window;
}

bool QtPairWindowSystem::hasSheet(const QWidget* window) const {
    return hasOpenFilePanel(window);
}

void QtPairWindowSystem::activate(QWidget* window) {
    if (!window) return;
    if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

void QtPairWindowSystem::makeKey(QWidget* window) {
    if (window) window->activateWindow();
}

void QtPairWindowSystem::orderAbove(QWidget* upper, QWidget* lower) {
    // Qt cannot stack one top-level window relative to another; raising the lower one and then the
    // upper one leaves them adjacent with the upper in front, which is what the pair needs.
    if (!upper || !lower) return;
    lower->raise();
    upper->raise();
}

std::optional<QRect> QtPairWindowSystem::screenFrame(const QWidget* window) const {
    QScreen* screen = window ? window->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return std::nullopt;
    return screen->availableGeometry();
}

std::optional<QRect> QtPairWindowSystem::windowFrame(const QWidget* window) const {
    if (!window || !window->isVisible() || window->isMinimized()) return std::nullopt;
    const QWindow* handle = window->windowHandle();
    if (!handle || !handle->isExposed()) return std::nullopt;
    return window->frameGeometry();
}

void QtPairWindowSystem::moveFrame(QWidget* window, const QPoint& topLeft, const QMargins& decorations) {
    if (!window) return;
    if (windowFrame(window)) {
        window->move(topLeft);  // a framed window's position is its frame's
        return;
    }
    // Until the window manager has framed it, a window's position is that of its content, and the
    // frame is put around the content where it stands.
    window->move(topLeft + QPoint(decorations.left(), decorations.top()));
}

void QtPairWindowSystem::watchFrame(QWidget* window, std::function<void()> framed) {
    if (!window) return;
    (void)window->winId();
    QWindow* handle = window->windowHandle();
    if (!handle) return;
    handle->installEventFilter(new FrameWatch(window, std::move(framed)));
}

QPoint firstSidebarPosition(const QRect& screen, const QRect& editorFrame, const QSize& sidebarFrame) {
    const int right = screen.x() + screen.width();
    const int bottom = screen.y() + screen.height();
    const int x = std::min(right - sidebarFrame.width(),
                           std::max(editorFrame.x() + editorFrame.width() + kSidebarGap, screen.x()));
    const int top = std::max(screen.y(), std::min(editorFrame.y(), bottom - sidebarFrame.height()));
    return QPoint(x, top);
}

PairPositions resetPairPositions(const QRect& screen, const QSize& editorFrame, const QSize& sidebarFrame) {
    const int right = screen.x() + screen.width();
    const int bottom = screen.y() + screen.height();
    const double pairWidth = editorFrame.width() + kSidebarGap + sidebarFrame.width();
    const int editorX =
        screen.x() + static_cast<int>(std::lround(std::max(0.0, (screen.width() - pairWidth) * 0.5)));
    const double middle = screen.y() + screen.height() * 0.5;
    const int editorTop =
        std::max(screen.y(), std::min(static_cast<int>(std::lround(middle - editorFrame.height() * 0.5)),
                                      bottom - editorFrame.height()));
    const int sidebarX = std::max(
        screen.x(), std::min(right - sidebarFrame.width(), editorX + editorFrame.width() + kSidebarGap));
    const int sidebarTop = std::max(screen.y(), std::min(editorTop, bottom - sidebarFrame.height()));
    return {QPoint(editorX, editorTop), QPoint(sidebarX, sidebarTop)};
}

}  // namespace nuv
