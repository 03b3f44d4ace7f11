/*
 * Turns raw events of the view's top-level QWindow into positions in the view. The constructor
 * installs the tracker as an event filter; eventFilter passes each move, enter or leave to
 * pointerAt, which maps the position, calls send_ and remembers in inside_ whether a null is still
 * owed.
 */
#include "host/editor_hover_tracker.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace nuv {

EditorHoverTracker::EditorHoverTracker(QWidget* view, Send send, QObject* parent)
    : QObject(parent), view_(view), send_(std::move(send)) {
    if (!view) return;
    view->setMouseTracking(true);
    // winId() forces the native window into being; before that windowHandle() may be null and
    // there would be nothing to filter.
    QWidget* top = view->window();
    (void)top->winId();
    window_ = top->windowHandle();
    if (window_) window_->installEventFilter(this);
}

void EditorHoverTracker::pointerAt(const std::optional<QPointF>& windowPosition) {
    if (!view_ || !send_) return;
    if (windowPosition) {
        const QPointF local = view_->mapFrom(view_->window(), *windowPosition);
        if (view_->rect().contains(local.toPoint())) {
            inside_ = true;
            send_(Json{{"x", local.x()}, {"y", local.y()}});
            return;
        }
    }
    // Without inside_, each move beside the view would send another null.
    if (inside_) {
        inside_ = false;
        send_(nullptr);
    }
}

bool EditorHoverTracker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        switch (event->type()) {
            case QEvent::MouseMove:
                pointerAt(static_cast<QMouseEvent*>(event)->position());
                break;
            case QEvent::Enter:
                pointerAt(static_cast<QEnterEvent*>(event)->position());
                break;
            case QEvent::Leave:
                pointerAt(std::nullopt);
                break;
            default:
                break;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace nuv
