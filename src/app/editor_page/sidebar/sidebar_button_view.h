#pragma once

// The top bar's toolbox button: shows or hides the toolbox beside the editor, drawn as selected
// while the toolbox is shown.

#include <QPointer>
#include <QWidget>

class QPushButton;

namespace nuv {

class EditorPageController;
class WindowExchange;

class SidebarModeButton : public QWidget {
    Q_OBJECT
  public:
    SidebarModeButton(EditorPageController& page, WindowExchange& exchange, QWidget* parent = nullptr);

    QPushButton* button() const { return button_; }
    void refresh();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    QPointer<EditorPageController> page_;
    QPointer<WindowExchange> exchange_;
    QPushButton* button_ = nullptr;
};

}  // namespace nuv
