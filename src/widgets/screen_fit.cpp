/*
 * Computes where a window or pop-up fits on a screen; the two functions are independent, and the
 * empty rectangle one may return is what the other accepts as "no limit".
 */
#include "widgets/screen_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace nuv {

QRect fitRect(const QRect& wanted, const QRect& available) {
    if (available.isEmpty()) return wanted;
    const int width = std::min(wanted.width(), available.width());
    const int height = std::min(wanted.height(), available.height());
    // Wanted at x 900 with width 300 in an area from 0 to 1000, it moves to 700.
    const int x =
        std::max(available.left(), std::min(wanted.left(), available.left() + available.width() - width));
    const int y =
        std::max(available.top(), std::min(wanted.top(), available.top() + available.height() - height));
    return QRect(x, y, width, height);
}

QRect availableScreenGeometry(const QPoint& globalPoint, const QWidget* near) {
    QScreen* screen = QGuiApplication::screenAt(globalPoint);
    // screenAt gives null for a point that lies on no screen.
    if (!screen && near) screen = near->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

}  // namespace nuv
