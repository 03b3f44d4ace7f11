#pragma once

// The in-window sidebar of the single-window layout: a floating window holding the toolbox tabs
// and an embedded library page, one of them shown by the sidebar mode, hidden while the sidebar
// is. The library page is made when the library is first shown.

#include <QPointer>
#include <QWidget>

class QStackedLayout;

namespace nuv {

class ClassicWindow;
class EditorPageController;
class WindowExchange;

class FallbackSidebarView : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kWidth = 410;
    static constexpr int kHeight = 635;

    FallbackSidebarView(EditorPageController& page, WindowExchange& exchange, QWidget* parent = nullptr);

    void refresh();

  private:
    void makeLibraryLayer();

    QPointer<EditorPageController> page_;
    QPointer<WindowExchange> exchange_;
    ClassicWindow* window_ = nullptr;
    QWidget* body_ = nullptr;
    QStackedLayout* layers_ = nullptr;
    QWidget* toolboxLayer_ = nullptr;
    QWidget* libraryLayer_ = nullptr;  // made when first shown
};

}  // namespace nuv
