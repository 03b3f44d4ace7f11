#pragma once

#include "domain/json.h"

#include <QWidget>
#include <functional>

class QStackedLayout;

namespace nuv {

class PairWindowSystem;

inline constexpr int kSidebarPointerLogLimit = 60;

// The second window: 410 x 695, beside the editor window, holding the view of one secondary
// engine at a time. Closing it only asks (closeRequested); the owner hides it.
class SidebarWindow : public QWidget {
    Q_OBJECT
  public:
    explicit SidebarWindow(PairWindowSystem& windows, QWidget* parent = nullptr);

    // The widget that holds the engines' views; one of them is shown at a time.
    QWidget* host() const { return host_; }
    // The engine view that is shown, or null.
    QWidget* shownView() const;
    // Adds `view` to the host (once) and shows it in place of the other.
    void showView(QWidget* view);
    bool holdsView(const QWidget* view) const;

    // The last 60 left-button presses and releases, oldest first (maps of "type", "x", "y",
    // "key", "active", "hit", "next").
    const Json& pointerDiagnostics() const { return pointerLog_; }
    // Called after each left-button press.
    void setForegroundRequest(std::function<void()> request) { foregroundRequest_ = std::move(request); }

    // What a left-button press or release at `position` (window coordinates) does: a press into
    // the unfocused window focuses it first, so the same click also reaches the engine's view;
    // after a press the foreground request runs.
    void pointerButton(bool press, const QPointF& position);

  signals:
    void closeRequested();
    // Focus, minimized state or visibility may have changed.
    void lifecycleChanged();
    void becameKey();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    PairWindowSystem& windows_;
    QWidget* host_ = nullptr;
    QStackedLayout* stack_ = nullptr;
    Json pointerLog_ = Json::array();
    std::function<void()> foregroundRequest_;
};

}  // namespace nuv
