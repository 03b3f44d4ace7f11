#pragma once

// The editor page's widgets: a thin view over EditorPageController. It lays out the page for its
// engine and window mode, shows the controller's state after every rebuild, and hands pointer,
// keyboard and button input to the controller.

#include "app/editor_page/editor_page_controller.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace nuv {

class BoardCanvas;
class FileBackups;

class EditorPage : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kMinimumContentWidth = 1224;
    static constexpr int kNativeContentWidth = 810;  // the editor window's fixed width
    static constexpr int kTopBarHeight = 32;
    static constexpr int kStageHeight = 680;
    static constexpr int kNativeStageHeight = 635;  // the height of the window picture

    // Sets the page up at once: the page counts as inserted when it is made.
    EditorPage(EngineContext& context, EditorPageDescription description, QWidget* parent = nullptr);
    ~EditorPage() override;

    EditorPageController& controller() const { return *controller_; }
    // A new description; another session resets the page's per-document state.
    void setDescription(EditorPageDescription description);

    // The width of the name box for `name` at font size 12: its width + 20, within 80 to 220.
    static int nameBoxWidth(const QString& name);
    // The width of the single-window content for the in-window sidebar's position.
    static int contentWidth(QPointF fallbackSidebarPosition);

    BoardCanvas* board() const { return board_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    enum class Layout { None, Toolbox, Native, Single };
    Layout wantedLayout() const;
    void buildLayout();
    QWidget* buildTopBar(QWidget* parent);
    QWidget* buildTabRow(QWidget* parent);
    QWidget* buildStage(QWidget* parent);
    QWidget* buildStatusBar(QWidget* parent);
    QToolButton* buildMoreMenu(QWidget* parent);
    void buildMenu();
    void scheduleRefresh();
    void refresh();
    void refreshHeading();
    void refreshMenu();
    QString translated(const QString& source) const;
    bool textEditingFocused() const;

    QPointer<EngineContext> context_;
    EditorPageController* controller_;  // child
    std::unique_ptr<FileBackups> backups_;
    Layout layout_ = Layout::None;
    bool refreshQueued_ = false;

    QWidget* root_ = nullptr;  // the current layout's top widget
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* nameLabel_ = nullptr;
    QLineEdit* nameField_ = nullptr;
    QToolButton* renameButton_ = nullptr;
    QToolButton* autosave_ = nullptr;
    QToolButton* undo_ = nullptr;
    QToolButton* redo_ = nullptr;
    QToolButton* seedChooser_ = nullptr;
    QToolButton* more_ = nullptr;
    QMenu* menu_ = nullptr;  // child of the page, made with the first ⋮ button
    QPushButton* finishBatch_ = nullptr;
    QPushButton* resetWindows_ = nullptr;
    QPushButton* about_ = nullptr;
    QLabel* background_ = nullptr;
    BoardCanvas* board_ = nullptr;
    QWidget* sidebarWindow_ = nullptr;
    QWidget* seedChooserView_ = nullptr;
    QLabel* statusLine_ = nullptr;
    QLabel* statusHint_ = nullptr;
    int shownStyle_ = 0;
    quint64 lastSecondaryPress_ = 0;
};

}  // namespace nuv
