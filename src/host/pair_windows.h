#pragma once

// The window-system facts and moves that the editor and sidebar pair rests on, so that the sidebar,
// the window order and the channels that steer them run against a fake in tests.

#include <QMargins>
#include <QRect>
#include <functional>
#include <optional>

class QWidget;

namespace nuv {

inline constexpr int kSidebarContentWidth = 410;
inline constexpr int kSidebarContentHeight = 695;
// Between the editor window's right edge and the sidebar's left edge.
inline constexpr int kSidebarGap = 8;

class PairWindowSystem {
  public:
    virtual ~PairWindowSystem() = default;
    // One of the program's windows has the focus.
    virtual bool applicationActive() const = 0;
    // The program as a whole is hidden (the platform reports it as hidden or suspended).
    virtual bool applicationHidden() const = 0;
    // An application-modal window is up.
    virtual bool modalWindowShown() const = 0;
    virtual bool isKeyWindow(const QWidget* window) const = 0;
    // A file panel is open on the window.
    virtual bool hasSheet(const QWidget* window) const = 0;
    // Restores the window if minimized, shows it, brings it to the front and gives it the focus.
    virtual void activate(QWidget* window) = 0;
    // Gives the focus to a window that is already shown, without reordering anything else.
    virtual void makeKey(QWidget* window) = 0;
    // Places `upper` directly in front of `lower`; neither gains or loses the focus.
    virtual void orderAbove(QWidget* upper, QWidget* lower) = 0;
    // The available geometry of the window's screen, else of the primary screen; none without a screen.
    virtual std::optional<QRect> screenFrame(const QWidget* window) const = 0;
    // The window's frame, decorations included, once the window system has framed it; none before
    // (not shown yet, or shown but not yet decorated by the window manager), when neither the
    // frame's size nor its place can be trusted.
    virtual std::optional<QRect> windowFrame(const QWidget* window) const = 0;
    // Moves the window so that its frame's top-left point lands on `topLeft`. For a window not framed
    // yet, `decorations` stands for the frame it is expected to get.
    virtual void moveFrame(QWidget* window, const QPoint& topLeft, const QMargins& decorations) = 0;
    // Calls `framed` whenever the window may have been framed anew (shown, exposed, decorated), for
    // as long as the window exists.
    virtual void watchFrame(QWidget* window, std::function<void()> framed) = 0;
};

// Qt on the desktop: stacking by raise(), focus by activateWindow().
class QtPairWindowSystem final : public PairWindowSystem {
  public:
    bool applicationActive() const override;
    bool applicationHidden() const override;
    bool modalWindowShown() const override;
    bool isKeyWindow(const QWidget* window) const override;
    bool hasSheet(const QWidget* window) const override;
    void activate(QWidget* window) override;
    void makeKey(QWidget* window) override;
    void orderAbove(QWidget* upper, QWidget* lower) override;
    std::optional<QRect> screenFrame(const QWidget* window) const override;
    std::optional<QRect> windowFrame(const QWidget* window) const override;
    void moveFrame(QWidget* window, const QPoint& topLeft, const QMargins& decorations) override;
    void watchFrame(QWidget* window, std::function<void()> framed) override;
};

// Where the sidebar's frame goes the first time (its top-left point, y downwards): 8 points right
// of the editor's frame, tops level; kept on `screen`, the right and the top edge winning when the
// screen is smaller than the window.
QPoint firstSidebarPosition(const QRect& screen, const QRect& editorFrame, const QSize& sidebarFrame);

struct PairPositions {
    QPoint editor;   // top-left of the editor window's frame
    QPoint sidebar;  // top-left of the sidebar's frame
};

// The pair reset onto `screen`: centred together horizontally, the editor centred vertically, the
// sidebar beside it; here the screen's left and top edges win.
PairPositions resetPairPositions(const QRect& screen, const QSize& editorFrame, const QSize& sidebarFrame);

}  // namespace nuv
