#include "host/pair_windows.h"

#include "host/platform_backends.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace nuv {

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
