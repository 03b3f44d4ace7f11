#include "host/first_board_paint.h"

#include "app/editor_page/editor_page_board.h"
#include "app/startup/startup_screen.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>
#include <cstdio>

namespace nuv {
namespace {

// Beneath the start-up screen the board lays itself out and paints unseen.
bool beneathStartupScreen(const QWidget* widget) {
    for (const QWidget* part = widget; part; part = part->parentWidget()) {
        if (qobject_cast<const StartupScreen*>(part)) return true;
    }
    return false;
}

}  // namespace

FirstBoardPaint::FirstBoardPaint(QWidget* editorWindow, QObject* parent) : QObject(parent), window_(editorWindow) {
    // Paint events reach only the widget itself, so the watch sits on the application until the
    // board has shown; from then on it costs nothing.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->installEventFilter(this);
        watching_ = true;
    }
}

FirstBoardPaint::~FirstBoardPaint() { stopWatching(); }

void FirstBoardPaint::stopWatching() {
    if (!watching_) return;
    watching_ = false;
    if (QCoreApplication* application = QCoreApplication::instance()) application->removeEventFilter(this);
}

bool FirstBoardPaint::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Paint || painted_ || !window_) return false;
    auto* board = qobject_cast<BoardCanvas*>(watched);
    if (!board) return false;
    QWindow* handle = window_->windowHandle();
    if (board->window() != window_ || !board->isVisible() || beneathStartupScreen(board) || !handle ||
        !handle->isExposed())
        return false;
    painted_ = true;
    stopWatching();
    // Told on the next turn, once this paint (and the window's flush) has ended.
    QTimer::singleShot(0, this, [this]() {
        if (qEnvironmentVariableIsSet(kReportVariable)) {
            std::fputs(kReportLine, stderr);
            std::fflush(stderr);
        }
        emit painted();
    });
    return false;
}

}  // namespace nuv
