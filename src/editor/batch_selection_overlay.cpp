/*
 * Lays row and column selectors and a mask over the board so that whole lines can be picked. The
 * owner holds the selection: a tap sends the wanted list to a callback, and the display changes
 * only when setSelection brings new lists in. rebuild then updates the mask, remakes the selectors
 * if their number differs and ties each to the lists it would produce. batchSelectors computes
 * places and outcomes without touching widgets. Apart from the overlay, the quick selections turn
 * a label into cells by kind of row and by column.
 */
#include "editor/batch_selection_overlay.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <algorithm>
#include <array>

#include "domain/errors.h"
#include "platform/app_language.h"

namespace nuv {

namespace {

constexpr int kColumnCount = BoardGeometry::kColumns;
constexpr double kSelectorSide = 44;
constexpr double kCheckSide = 18;
constexpr double kCheckScale = 13.0 / 6.0;  // an 18-unit check box shown 39 x 39
constexpr QRgb kCheckedFill = 0xFF1976D2;
constexpr QRgb kCheckBorder = 0xFF5F6368;

// Keeps the first of equal values and the order: 3, 1, 3 becomes 3, 1. The mask uses it so that no
// cell is filled twice.
QList<int> uniqueOrdered(const QList<int>& values) {
    QList<int> result;
    for (const int value : values) {
        if (!result.contains(value)) result.append(value);
    }
    return result;
}

QList<int> range(int count) {
    QList<int> result;
    for (int i = 0; i < count; ++i) result.append(i);
    return result;
}

// The label is also the key: cells finds a preset by its exact, untranslated text.
struct Preset {
    const char16_t* label;
    int cannonColumn;  // -1: every column the label keeps
};

constexpr std::array<Preset, 9> kPresets = {{
    {u"全部", -1},
    {u"陆路", -1},
    {u"水路", -1},
    {u"后置炮", 3},
    {u"前置炮", 4},
    {u"超前置炮", 6},
    {u"底线炮", 0},
    {u"水路前场", -1},
    {u"水路56列", -1},
}};

// The check box inside a selector: painted at 13/6 of its 18-unit design, blind to the pointer (the
// selector's tap area takes every tap) and absent from the accessibility tree.
class ScaledCheckBox : public QCheckBox {
  public:
    explicit ScaledCheckBox(QWidget* parent) : QCheckBox(parent) {
        const int side = qRound(kCheckSide * kCheckScale);
        setFixedSize(side, side);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

  protected:
    // A second bar to pointer clicks; a click made by code still emits clicked, which the selector
    // handles.
    bool hitButton(const QPoint&) const override { return false; }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Puts the centre of the design on the centre of the widget. At 39 pixels, design point 0
        // lands on 19.5 - 9 * 13 / 6 = 0 and point 18 on 39.
        painter.translate(width() / 2.0, height() / 2.0);
        painter.scale(kCheckScale, kCheckScale);
        painter.translate(-kCheckSide / 2, -kCheckSide / 2);
        // The Material check box: a 2-unit frame round a 14-unit square, the tick drawn in white.
        const QRectF box(2, 2, 14, 14);
        if (isChecked()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor::fromRgba(kCheckedFill));
            // Grown by one unit on each side to match the unchecked box, whose 2-unit pen reaches
            // one unit beyond the square. Both states so cover the same 16 units.
            painter.drawRoundedRect(box.adjusted(-1, -1, 1, 1), 2, 2);
            QPainterPath tick;
            tick.moveTo(4.6, 9.2);
            tick.lineTo(7.6, 12.2);
            tick.lineTo(13.4, 6.0);
            painter.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(tick);
        } else {
            painter.setPen(QPen(QColor::fromRgba(kCheckBorder), 2.0));
            painter.setBrush(Qt::white);
            painter.drawRoundedRect(box, 1.5, 1.5);
        }
    }
};

}  // namespace

// Removes every copy of the value before adding it at the end, so it occurs at most once. From 1,
// 2, 3, switching 2 on gives 1, 3, 2 and switching it off gives 1, 3.
QList<int> toggledSelection(const QList<int>& set, int value, bool state) {
    QList<int> result;
    for (const int element : set) {
        if (element != value) result.append(element);
    }
    if (state) result.append(value);
    return result;
}

// Order and repeats do not count: 1, 2, 2 equals 2, 1.
bool sameSelection(const QList<int>& a, const QList<int>& b) {
    return QSet<int>(a.begin(), a.end()) == QSet<int>(b.begin(), b.end());
}

// ---------------------------------------------------------------- quick selections

QStringList OriginalSelection::labels() {
    QStringList result;
    for (const Preset& preset : kPresets) result.append(QString::fromUtf16(preset.label));
    return result;
}

// Lists cells row by row, each row from left to right. An unknown label throws, while a water
// label on a map without water rows gives an empty list.
QList<BoardCell> OriginalSelection::cells(const BoardMap& map, const QString& label) {
    const auto preset = std::find_if(kPresets.begin(), kPresets.end(),
                                     [&](const Preset& p) { return label == QStringView(p.label); });
    if (preset == kPresets.end()) throw ArgumentError(QStringLiteral("未知选择预设"));
    const bool everything = label == QStringView(u"全部");
    const bool waterLabel = label.startsWith(QStringView(u"水路"));
    const bool frontWater = label == QStringView(u"水路前场");
    const bool middleWater = label == QStringView(u"水路56列");
    QList<BoardCell> result;
    for (int row = 0; row < map.rows; ++row) {
        // Labels that do not begin with the water prefix keep land rows only, and this includes
        // the cannon presets. Only the label for everything takes both kinds.
        if (!everything && map.isWaterRow(row) != waterLabel) continue;
        for (int col = 0; col < kColumnCount; ++col) {
            if (preset->cannonColumn >= 0 && col != preset->cannonColumn) continue;
            if (frontWater && col < 6) continue;
            // Columns count from 0 here and from 1 on screen, so the 5 and 6 of the label are 4
            // and 5.
            if (middleWater && col != 4 && col != 5) continue;
            result.append(BoardCell{row, col});
        }
    }
    return result;
}

// ---------------------------------------------------------------- layout

QList<BatchSelector> batchSelectors(const Formation& document, const QList<int>& rows,
                                    const QList<int>& columns) {
    const BoardGeometry geometry(document);
    const int rowCount = geometry.rows();
    const QPointF c00 = geometry.cellCenter(0, 0);
    const double h = geometry.cellHeight();
    // The limits are half a selector away from the edges of an 800 by 600 area, so a 44-unit tap
    // target stays fully inside. A first column centred at x = 80 would give 14 and is moved to
    // 22.
    const double xRow = std::clamp(c00.x() - 40 - 26, 22.0, 778.0);
    const auto columnY = [&](double centreY) { return std::clamp(centreY - h / 2 - 25, 22.0, 578.0); };
    using Axis = BatchSelector::Axis;

    QList<BatchSelector> result;
    // The two selectors for whole axes come first, then the rows, then the columns. rebuild
    // creates widgets in this order, which also decides their stacking. "All" is judged by the
    // length of the list, so this relies on distinct, valid indices.
    result.append({QStringLiteral("batch-row-all"),
                   QStringLiteral("全部行"),
                   QPointF(xRow, c00.y() - h / 2 + 5),
                   rows.size() == rowCount,
                   Axis::Rows,
                   range(rowCount),
                   {}});
    result.append({QStringLiteral("batch-col-all"),
                   QStringLiteral("全部列"),
                   QPointF(c00.x() - 36, columnY(c00.y())),
                   columns.size() == kColumnCount,
                   Axis::Columns,
                   range(kColumnCount),
                   {}});
    for (int i = 0; i < rowCount; ++i) {
        // Each selector carries the complete list for either outcome, so a tap only has to pick
        // one and needs no further look at the selection.
        result.append({QStringLiteral("batch-row-%1").arg(i), QString::number(i + 1),
                       QPointF(xRow, geometry.cellCenter(i, 0).y()), rows.contains(i), Axis::Rows,
                       toggledSelection(rows, i, true), toggledSelection(rows, i, false)});
    }
    for (int j = 0; j < kColumnCount; ++j) {
        // The height is taken per column, since the top of the board can slope from one column to
        // the next.
        const QPointF centre = geometry.cellCenter(0, j);
        result.append({QStringLiteral("batch-col-%1").arg(j), QString::number(j + 1),
                       QPointF(centre.x(), columnY(centre.y())), columns.contains(j), Axis::Columns,
                       toggledSelection(columns, j, true), toggledSelection(columns, j, false)});
    }
    return result;
}

// ---------------------------------------------------------------- mask

BatchSelectionMaskPainter::BatchSelectionMaskPainter(Formation document, const QList<int>& rows,
                                                     const QList<int>& columns)
    : document_(std::move(document)), rows_(uniqueOrdered(rows)), columns_(uniqueOrdered(columns)) {}

// Fills the cells where a chosen row meets a chosen column, but outlines each chosen line across
// the whole board. One row with no columns therefore gives two lines and no fill.
void BatchSelectionMaskPainter::paint(QPainter& painter, QSizeF) const {
    const BoardGeometry geometry(document_);
    const int rowCount = geometry.rows();
    // Takes edges, not cells: rows run from 0 to rowCount and columns from 0 to kColumnCount, one
    // more than there are cells. Row r lies between edges r and r + 1.
    const auto corner = [&](int rowEdge, int columnEdge) {
        return QPointF(
            BoardGeometry::kLeft + BoardGeometry::kCellWidth * columnEdge,
            geometry.boardTop() + rowEdge * geometry.cellHeight() + geometry.slope(double(columnEdge)));
    };
    // Indices outside the board are dropped, so a selection made on a map with more rows does not
    // draw below this one.
    QList<int> validRows;
    for (const int r : rows_) {
        if (r >= 0 && r < rowCount) validRows.append(r);
    }
    QList<int> validColumns;
    for (const int c : columns_) {
        if (c >= 0 && c < kColumnCount) validColumns.append(c);
    }

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(kFill));
    for (const int r : validRows) {
        for (const int c : validColumns) painter.drawPath(geometry.cellPath(r, c));
    }

    QPen outline(QColor::fromRgba(kOutline), 1.2);
    outline.setJoinStyle(Qt::RoundJoin);
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    for (const int r : validRows) {
        for (const int edge : {r, r + 1}) {
            QPainterPath path(corner(edge, 0));
            // Follows the slope with one segment per column, because the height is worked out anew
            // at each column edge.
            for (int c = 1; c <= kColumnCount; ++c) path.lineTo(corner(edge, c));
            painter.drawPath(path);
        }
    }
    for (const int c : validColumns) {
        // Along a column edge both x and the slope are constant, so one straight line from top to
        // bottom is enough.
        for (const int edge : {c, c + 1}) painter.drawLine(corner(0, edge), corner(rowCount, edge));
    }
    painter.restore();
}

// Compares the map and the two selections as sets. A document that differs only in other ways,
// such as its pieces, asks for no repaint.
bool BatchSelectionMaskPainter::shouldRepaint(const BatchSelectionMaskPainter& old) const {
    return old.document_.mapId() != document_.mapId() || !sameSelection(old.rows_, rows_) ||
           !sameSelection(old.columns_, columns_);
}

// ---------------------------------------------------------------- overlay

class BatchSelectionOverlay::MaskLayer : public QWidget {
  public:
    explicit MaskLayer(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("batch-mask"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // Valid only after setPainter has run; the overlay sees to that by calling rebuild in its
    // constructor.
    const BatchSelectionMaskPainter& painter() const { return *painter_; }

    // The comparison has to come before emplace, which destroys the old painter and moves from the
    // new one. The new painter is stored even when no repaint is asked for, so a later paint uses
    // the latest lists.
    void setPainter(BatchSelectionMaskPainter next) {
        const bool repaint = !painter_ || next.shouldRepaint(*painter_);
        painter_.emplace(std::move(next));
        if (repaint) update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        if (!painter_) return;
        QPainter painter(this);
        painter.setClipRect(rect());
        // Lets the painter work in board units whatever the widget's size. The clip is set before
        // the scale and so is in widget pixels.
        painter.scale(width() / BoardGeometry::kBoardWidth, height() / BoardGeometry::kBoardHeight);
        painter_->paint(painter, QSizeF(size()));
    }

  private:
    std::optional<BatchSelectionMaskPainter> painter_;
};

// The 44 x 44 tap area of one selector. It shows the state it is given and never flips it itself:
// a tap (or the accessibility press) asks for the other state through `onToggle`.
class BatchSelectionOverlay::Selector : public QAbstractButton {
  public:
    // The tap area and the box need different names: the box gets the plain key and the button the
    // key with a suffix. The box is 39 wide in a 44 area, so it sits 2 pixels in.
    Selector(const QString& key, QWidget* parent) : QAbstractButton(parent), box_(new ScaledCheckBox(this)) {
        setObjectName(key + QStringLiteral("-target"));
        box_->setObjectName(key);
        setCheckable(true);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        resize(int(kSelectorSide), int(kSelectorSide));
        box_->move((width() - box_->width()) / 2, (height() - box_->height()) / 2);
        // The handlers run on copies: the owner may replace this overlay from inside them. Whatever
        // flips a state here (the check box's own click, the accessibility toggle) is put back at
        // once: only the owner's next `present` changes what is shown.
        connect(this, &QAbstractButton::clicked, this, [this] {
            if (const auto toggle = onToggle) toggle(!shown_);
        });
        connect(this, &QAbstractButton::toggled, this, [this](bool value) {
            // Ends the echo of the setChecked below. If the shown state is off and something
            // checks the button, toggled(true) puts it back, the nested toggled(false) stops here,
            // and the owner is then asked once for true.
            if (value == shown_) return;
            setChecked(shown_);
            if (const auto toggle = onToggle) toggle(value);
        });
        // The box has already flipped when clicked arrives, so value is the state asked for and
        // the box is put back before the owner hears of it.
        connect(box_, &QCheckBox::clicked, this, [this](bool value) {
            box_->setChecked(shown_);
            if (const auto toggle = onToggle) toggle(value);
        });
    }

    void present(const BatchSelector& selector, const QString& label) {
        // shown_ has to change before setChecked; otherwise the toggled handler would take the
        // update for a request and undo it.
        shown_ = selector.checked;
        setChecked(shown_);
        box_->setChecked(shown_);
        setToolTip(label);
        setAccessibleName(label);
        move(qRound(selector.centre.x() - kSelectorSide / 2),
             qRound(selector.centre.y() - kSelectorSide / 2));
    }

    std::function<void(bool)> onToggle;

  protected:
    // Keeps a click from flipping the button. With the default, a tap would emit toggled as well
    // as clicked and ask the owner twice.
    void nextCheckState() override {}
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    // Draws nothing, as the check box inside is the visible part.
    void paintEvent(QPaintEvent*) override {}

  private:
    ScaledCheckBox* box_;
    bool shown_ = false;
};

BatchSelectionOverlay::BatchSelectionOverlay(AppLanguage& language, Formation document, QList<int> rows,
                                             QList<int> columns, SelectionCallback onRowsChanged,
                                             SelectionCallback onColumnsChanged, QWidget* parent)
    : QWidget(parent),
      language_(&language),
      document_(std::move(document)),
      rows_(std::move(rows)),
      columns_(std::move(columns)),
      onRowsChanged_(std::move(onRowsChanged)),
      onColumnsChanged_(std::move(onColumnsChanged)),
      mask_(new MaskLayer(this)) {
    setObjectName(QStringLiteral("batch-selection-overlay"));
    setFixedSize(int(BoardGeometry::kBoardWidth), int(BoardGeometry::kBoardHeight));
    mask_->setGeometry(rect());
    // With the overlay as context, the connection ends when the overlay is destroyed.
    connect(&language, &AppLanguage::localeChanged, this, [this] { relabel(); });
    rebuild();
}

// May be called from inside a selection callback, which is the usual way for a tap to become
// visible.
void BatchSelectionOverlay::setSelection(Formation document, QList<int> rows, QList<int> columns) {
    document_ = std::move(document);
    rows_ = std::move(rows);
    columns_ = std::move(columns);
    rebuild();
}

const BatchSelectionMaskPainter& BatchSelectionOverlay::maskPainter() const {
    return mask_->painter();
}

void BatchSelectionOverlay::rebuild() {
    mask_->setPainter(BatchSelectionMaskPainter(document_, rows_, columns_));
    const QList<BatchSelector> layout = batchSelectors(document_, rows_, columns_);
    // True on the first build and when the row count changes, as the number of columns is
    // constant. Otherwise the widgets are kept and only updated.
    if (layout.size() != selectors_.size()) {
        // The map's row count changed: the stacking order asks for the row selectors below the
        // column selectors, so all of them are made again.
        qDeleteAll(selectors_);
        selectors_.clear();
        for (const BatchSelector& selector : layout) {
            auto* widget = new Selector(selector.key, this);
            // A child added to a parent that is already visible stays hidden until it is shown.
            widget->show();
            selectors_.append(widget);
        }
    }
    for (qsizetype i = 0; i < layout.size(); ++i) {
        const BatchSelector& selector = layout[i];
        // The selector is copied into the handler because layout is local; its lists therefore
        // match the selection set last. The assignment may replace a handler that is running at
        // that moment, which is why the widgets call a copy.
        selectors_[i]->onToggle = [this, selector](bool state) { select(selector, state); };
    }
    relabel();
}

// Presents more than the label: checked state and position are set here too, so rebuild relies on
// it as its last step. A null language shows the label untranslated.
void BatchSelectionOverlay::relabel() {
    const QList<BatchSelector> layout = batchSelectors(document_, rows_, columns_);
    for (qsizetype i = 0; i < layout.size() && i < selectors_.size(); ++i) {
        const QString label = language_ ? language_->text(layout[i].label) : layout[i].label;
        selectors_[i]->present(layout[i], label);
    }
}

void BatchSelectionOverlay::select(const BatchSelector& selector, bool state) {
    QList<int> next = state ? selector.whenChecked : selector.whenUnchecked;
    // The callback is copied and nothing of the overlay is used after the call, as the owner may
    // replace it there. With no callback the tap has no effect and the shown state stays.
    const SelectionCallback callback =
        selector.axis == BatchSelector::Axis::Rows ? onRowsChanged_ : onColumnsChanged_;
    if (callback) callback(std::move(next));
}

}  // namespace nuv
