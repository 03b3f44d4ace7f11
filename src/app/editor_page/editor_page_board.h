#pragma once

// The board view of the editor page: the painter of the shown document under the page's board
// transform, the layers over it (shovel bank, sun editor, seed slot areas, batch selectors,
// shovel cursor) and the pointer input, handed to the controller in board coordinates.

#include "app/editor_page/editor_page_controller.h"
#include "editor/board_draw_index.h"
#include "editor/heap_trim.h"

#include <QAbstractButton>
#include <QPointer>
#include <QTransform>
#include <QWidget>

namespace nuv {

class BatchSelectionOverlay;
class BoardSunEditor;

// The shovel bank over the board: a button that switches between the shovel and the select tool.
class ShovelBankButton : public QAbstractButton {
    Q_OBJECT
  public:
    ShovelBankButton(EditorPageController& page, QWidget* parent = nullptr);
    void refresh();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    EditorPageController& page_;
};

class BoardCanvas : public QWidget {
    Q_OBJECT
  public:
    explicit BoardCanvas(EditorPageController& page, QWidget* parent = nullptr);
    ~BoardCanvas() override;

    // Follows the controller's state: repaints and places the layers.
    void refresh();
    // The board point under a point of this widget.
    QPointF toBoard(QPointF local) const;
    QRectF toLocal(const QRectF& board) const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

  private:
    void placeLayers();
    // Repaints what differs between the picture of `before` and that of the current model: on
    // pointer moves and edits of a few pieces only the pieces, planting animations, previews and
    // cursor that changed, else the whole board.
    void updateChanged(const BoardViewModel& before, const QTransform& transformBefore);

    EditorPageController& page_;
    BoardViewModel model_;
    QTransform paintedTransform_;
    ShovelBankButton* bank_ = nullptr;
    BoardSunEditor* sun_ = nullptr;
    QString sunSessionId_;
    BatchSelectionOverlay* batch_ = nullptr;
    QWidget* seedSlots_ = nullptr;
    QMetaObject::Connection repaint_;
    // The board's draw list and its spatial index, kept between paints.
    BoardDrawIndex drawIndex_;
    // Gives back what the copies of an edited document left free, once editing pauses.
    HeapTrim trim_;
};

}  // namespace nuv
