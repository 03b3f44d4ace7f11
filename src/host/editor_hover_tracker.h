#pragma once

#include "domain/json.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

class QWidget;
class QWindow;

namespace nuv {

// Reports the pointer over the editor engine's view: a map "x", "y" (view coordinates, origin at
// its top-left corner) at every movement over it, and null once when the pointer leaves it. It
// watches the view's top-level window, so movements over any child of the view count, also while
// the program is not active.
class EditorHoverTracker : public QObject {
    Q_OBJECT
  public:
    using Send = std::function<void(const Json& point)>;  // a map, or null
    EditorHoverTracker(QWidget* view, Send send, QObject* parent = nullptr);

    // One pointer position in the view's top-level window, or none when it has left the window.
    void pointerAt(const std::optional<QPointF>& windowPosition);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPointer<QWidget> view_;
    QPointer<QWindow> window_;
    Send send_;
    bool inside_ = false;
};

}  // namespace nuv
