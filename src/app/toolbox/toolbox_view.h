#pragma once

// The toolbox's widgets: the tab strip and the page of the selected tab (quick layouts, cards,
// mirrors, codes and export, settings), and the frame picker dialog of the cards tab. They show
// the page state and forward input to EditorPageToolbox (editor_page_toolbox.h).

#include "app/editor_page/editor_page_controller.h"
#include "editor/original_assets.h"

#include <QAbstractButton>
#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace nuv {

class AppLanguage;
class EditorPageToolbox;
class SidebarTabs;

// A card picture that acts as a button: the picture fitted into the tile, a red border while
// marked (on a light yellow fill when `filled`), greyed out while disabled.
class CardTile : public QAbstractButton {
    Q_OBJECT
  public:
    CardTile(OriginalAssets& assets, QString imagePath, QWidget* parent = nullptr);
    void setMarked(bool marked, bool filled);
    bool marked() const noexcept { return marked_; }
    // Looks the picture up again (it may have finished loading).
    void refreshImage();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QPointer<OriginalAssets> assets_;
    QString imagePath_;
    QImage image_;
    bool marked_ = false;
    bool filled_ = false;
};

class ToolboxView : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kWidth = 410;
    static constexpr int kHeight = 695;

    ToolboxView(EditorPageController& page, QWidget* parent = nullptr);
    ~ToolboxView() override;

    SidebarTabs* tabs() const { return tabs_; }
    // Brings the view up to date with the page now (the page's rebuilds are otherwise coalesced
    // into one per turn).
    void refresh();

  private:
    // What decides which controls the shown page holds; what they show comes from their updaters.
    QString structureKey() const;
    void rebuildPage();
    // Registers what `control` shows: run at every refresh, with the control's signals blocked.
    void bind(QWidget* control, std::function<void()> update);
    QWidget* buildQuickLayouts();
    QWidget* buildCards();
    QWidget* buildMirrors();
    QWidget* buildTransfer();
    QWidget* buildSettings();

    QPointer<EditorPageController> page_;
    EditorPageToolbox& toolbox_;
    SidebarTabs* tabs_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    QPointer<QWidget> content_;
    QPointer<QScrollArea> scroll_;
    QString builtKey_;
    bool refreshQueued_ = false;
    // Bring the controls of the shown page up to date in place, so that a field being typed in
    // keeps its focus across rebuilds of the page. Every control that shows a part of the state
    // has one; a control never keeps a value read while it was built.
    std::vector<std::function<void()>> updaters_;
};

// The frame picker: one tile per frame of a sprite sheet; closes with the chosen frame.
class FramePickerDialog : public QDialog {
    Q_OBJECT
  public:
    FramePickerDialog(OriginalAssets& assets, AppLanguage& language, const QString& name,
                      const SpritePart& part, int rows, int cols, std::pair<int, int> current,
                      QWidget* parent = nullptr);
    const std::optional<std::pair<int, int>>& chosenFrame() const noexcept { return chosen_; }
    // Closes as a tap on the frame's tile would.
    void choose(int row, int col);
    int tileCount() const noexcept { return tileCount_; }

  private:
    std::optional<std::pair<int, int>> chosen_;
    int tileCount_ = 0;
};

}  // namespace nuv
