/*
 * Shows one of several stacked views in a fixed-size window and reports what happens to that
 * window. Left-button events are seen on the native window handle by an event filter, logged by
 * pointerButton() and then passed on to the child they were meant for. Activation, state and
 * visibility changes become signals, and closing becomes a request the receiver has to act on.
 */
#include "host/sidebar_window.h"

#include "host/pair_windows.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWindow>

namespace nuv {
namespace {

std::string typeName(const QObject* object) {
    return object ? object->metaObject()->className() : "none";
}

}  // namespace

SidebarWindow::SidebarWindow(PairWindowSystem& windows, QWidget* parent)
    : QWidget(parent), windows_(windows) {
    setObjectName(QStringLiteral("sidebar-window"));
    // With CustomizeWindowHint only the listed title bar parts are requested; the maximize button
    // is left out, which suits the fixed size.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    host_ = new QWidget(this);
    host_->setObjectName(QStringLiteral("sidebar-host-view"));
    stack_ = new QStackedLayout(host_);
    stack_->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(host_);
    setFixedSize(kSidebarContentWidth, kSidebarContentHeight);
    // Presses go to whichever child is under the pointer; the window handle sees every one of them.
    (void)winId();
    // winId() has just forced the native window into being. Without it windowHandle() would still
    // be null here and no filter would be installed.
    if (QWindow* handle = windowHandle()) handle->installEventFilter(this);
}

QWidget* SidebarWindow::shownView() const {
    return stack_->currentWidget();
}

bool SidebarWindow::holdsView(const QWidget* view) const {
    return view && stack_->indexOf(const_cast<QWidget*>(view)) >= 0;
}

void SidebarWindow::showView(QWidget* view) {
    if (!view) return;
    if (!holdsView(view)) stack_->addWidget(view);
    stack_->setCurrentWidget(view);
    view->setFocus();
}

void SidebarWindow::pointerButton(bool press, const QPointF& position) {
    // Done before the record is built, so "key" tells the state after the focus request, not the
    // one the press met. A window with a sheet is left alone.
    if (press && !windows_.isKeyWindow(this) && !windows_.hasSheet(this)) windows_.makeKey(this);
    const QWidget* hit = childAt(position.toPoint());
    Json record = Json::object();
    record["type"] = press ? "down" : "up";
    record["x"] = position.x();
    // In a window 695 high, a press at y 100 is logged as 595.
    record["y"] = static_cast<double>(height()) - position.y();  // window coordinates, y upwards
    record["key"] = windows_.isKeyWindow(this);
    record["active"] = windows_.applicationActive();
    record["hit"] = typeName(hit);
    record["next"] = hit ? typeName(hit->parentWidget()) : "none";
    pointerLog_.push_back(std::move(record));
    // One record is added per call, so dropping a single oldest one is enough to hold the limit.
    if (pointerLog_.size() > static_cast<std::size_t>(kSidebarPointerLogLimit))
        pointerLog_.erase(pointerLog_.begin());
    // The request only queues a job, so it runs after the press has been handled.
    if (press && foregroundRequest_) foregroundRequest_();
}

bool SidebarWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == windowHandle() &&
        (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            pointerButton(type == QEvent::MouseButtonPress, mouse->position());
        }
    }
    // The base filter returns false, so the press still travels on to the view under the pointer.
    return QWidget::eventFilter(watched, event);
}

void SidebarWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        emit lifecycleChanged();
        // ActivationChange comes for gaining and for losing focus; becameKey is meant for the gain
        // alone.
        if (isActiveWindow()) emit becameKey();
    } else if (event->type() == QEvent::WindowStateChange) {
        emit lifecycleChanged();
    }
}

void SidebarWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    emit lifecycleChanged();
}

void SidebarWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    emit lifecycleChanged();
}

void SidebarWindow::closeEvent(QCloseEvent* event) {
    // An ignored close event leaves the window open, so it stays visible until a receiver of the
    // signal hides it.
    event->ignore();
    emit closeRequested();
}

}  // namespace nuv
