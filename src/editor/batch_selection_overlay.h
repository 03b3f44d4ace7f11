#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include "domain/formation.h"
#include "editor/board_geometry.h"

class QPainter;

namespace nuv {

class AppLanguage;

// Row and column selections are insertion-ordered sets of ints: a list without duplicates whose
// order is the order in which the values were added.

// A copy of `set` without `value`, with `value` appended at the end when `state` is true.
QList<int> toggledSelection(const QList<int>& set, int value, bool state);
// The same elements, whatever their order and repetitions.
bool sameSelection(const QList<int>& a, const QList<int>& b);

// The named quick selections of the game's usual layouts.
class OriginalSelection {
  public:
    // The labels that `cells` knows, in their menu order.
    static QStringList labels();
    // The cells of the preset on `map`, row by row, columns ascending. ArgumentError "未知选择预设"
    // for a label outside the table.
    static QList<BoardCell> cells(const BoardMap& map, const QString& label);
};

// One check box of the batch overlay: where it stands and which selection each state asks for.
struct BatchSelector {
    enum class Axis { Rows, Columns };
    QString key;     // object name; its tap area is keyed `key` + "-target"
    QString label;   // Chinese source text, translated where shown
    QPointF centre;  // board units
    bool checked = false;
    Axis axis = Axis::Rows;
    QList<int> whenChecked;    // the new set of its axis when it becomes checked
    QList<int> whenUnchecked;  // … and when it becomes unchecked
    bool operator==(const BatchSelector&) const = default;
};

// The overlay's selectors, bottom to top: "全部行", "全部列", each row of the map, each of the 9 columns.
QList<BatchSelector> batchSelectors(const Formation& document, const QList<int>& rows,
                                    const QList<int>& columns);

// Paints the tint of the selected cells and the outlines of the selected rows and columns, in board
// units. Immutable; keeps its own copies of the sets.
class BatchSelectionMaskPainter {
  public:
    static constexpr QRgb kFill = 0x33FFDF70;
    static constexpr QRgb kOutline = 0xBFE8C75B;

    BatchSelectionMaskPainter(Formation document, const QList<int>& rows, const QList<int>& columns);

    const Formation& document() const { return document_; }
    const QList<int>& rows() const { return rows_; }
    const QList<int>& columns() const { return columns_; }

    // `size` is not used: the canvas is expected in board units already.
    void paint(QPainter& painter, QSizeF size) const;
    // False only for the same map and the same row and column elements.
    bool shouldRepaint(const BatchSelectionMaskPainter& old) const;

  private:
    Formation document_;
    QList<int> rows_;
    QList<int> columns_;
};

// The check boxes of batch mode over the whole 800 x 600 board, and the tint of the selected cells.
// It never changes the selection: a toggle hands the new set to a callback, and the owner shows the
// result with `setSelection`. Meant to be a child of the board view: pointer events outside the
// selectors fall through to that parent.
class BatchSelectionOverlay : public QWidget {
    Q_OBJECT
  public:
    using SelectionCallback = std::function<void(QList<int>)>;

    BatchSelectionOverlay(AppLanguage& language, Formation document, QList<int> rows, QList<int> columns,
                          SelectionCallback onRowsChanged, SelectionCallback onColumnsChanged,
                          QWidget* parent = nullptr);

    void setSelection(Formation document, QList<int> rows, QList<int> columns);

    const Formation& document() const { return document_; }
    const QList<int>& rows() const { return rows_; }
    const QList<int>& columns() const { return columns_; }
    // The painter of the current mask (a new one after each change that needs a repaint).
    const BatchSelectionMaskPainter& maskPainter() const;

  private:
    class MaskLayer;
    class Selector;

    void rebuild();
    void relabel();
    void select(const BatchSelector& selector, bool state);

    QPointer<AppLanguage> language_;
    Formation document_;
    QList<int> rows_;
    QList<int> columns_;
    SelectionCallback onRowsChanged_;
    SelectionCallback onColumnsChanged_;
    MaskLayer* mask_ = nullptr;
    QList<Selector*> selectors_;
};

}  // namespace nuv
