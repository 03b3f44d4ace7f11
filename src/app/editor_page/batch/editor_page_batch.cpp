/*
 * Keeps a set of selected board cells as the crossings of marked rows and columns, and plants or
 * deletes pieces over that set. An edit first works out a complete new piece list and then hands
 * it to the session through execute(), so a list that is refused on the way leaves the document
 * alone. The selection itself lives in the page controller's EditorPageState, and the widgets
 * built here follow that state instead of holding their own. The waiting operations, the
 * clear-by-kind dialog and the request sent from a sidebar page, can outlast this object, so they
 * check a QPointer before touching it again. installBatchSelection() connects the object to the
 * page's hooks, its views and the toolbox services.
 */
#include "app/editor_page/batch/editor_page_batch.h"
#include "app/editor_page/window_exchange/window_actions.h"

#include "app/editor_page/planting/editor_page_planting.h"
#include "app/toolbox/editor_page_toolbox.h"
#include "app/editor_page/page_state_binding.h"
#include "app/toolbox/toolbox_layout.h"
#include "domain/errors.h"
#include "domain/object_filter.h"
#include "editor/batch_selection_overlay.h"
#include "editor/dialog_support.h"
#include "platform/app_language.h"
#include "platform/app_theme.h"
#include "platform/window_bridge.h"
#include "widgets/dialog_finished.h"

#include <QButtonGroup>
#include <QDebug>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace nuv {
namespace {

const QString kPartName = QStringLiteral("editor-page-batch");
const QString kAll = QStringLiteral("全部");

// True only for a ladder that starts in the pumpkin's own cell: a ladder at row 2, column 4
// belongs to a pumpkin at row 2, column 4 but not to one at column 5. The second argument's type
// is not tested, so callers make sure that it is a pumpkin.
bool ladderOf(const Piece& ladder, const Piece& pumpkin) {
    return ladder.type() == u"ladder" && ladder.row() == pumpkin.row() && ladder.col() == pumpkin.col();
}

// Ends a flag of the page's state when it goes out of scope, also when an error ends the work.
class FlagReset {
  public:
    // The flag is given as a pointer to a member, so the guard stores which flag to end rather
    // than an address inside a state object. The constructor does not set the flag; the caller
    // does that beforehand.
    FlagReset(EditorPageController& page, bool EditorPageState::*flag) : page_(&page), flag_(flag) {}
    // A mounted page is changed through rebuild() so that the views following the flag update.
    // Otherwise the state is written directly. If the controller has already been destroyed, the
    // QPointer is null and nothing happens.
    ~FlagReset() {
        if (!page_) return;
        if (page_->mounted())
            page_->rebuild([flag = flag_](EditorPageState& s) { s.*flag = false; });
        else
            page_->writableState().*flag_ = false;
    }
    // A copy would end the flag a second time, possibly while a later operation has it set.
    FlagReset(const FlagReset&) = delete;
    FlagReset& operator=(const FlagReset&) = delete;

  private:
    QPointer<EditorPageController> page_;
    bool EditorPageState::*flag_;
};

}  // namespace

// The controller is the QObject parent and so deletes this object. The object name is what of()
// searches for among the controller's direct children.
EditorPageBatch::EditorPageBatch(EditorPageController& page) : QObject(&page), page_(page) {
    setObjectName(kPartName);
}

EditorPageBatch* EditorPageBatch::of(const EditorPageController& page) {
    return page.findChild<EditorPageBatch*>(kPartName, Qt::FindDirectChildrenOnly);
}

QStringList EditorPageBatch::clearKinds() {
    return {QStringLiteral("普通植物"), QStringLiteral("南瓜"),       QStringLiteral("容器"),
            QStringLiteral("梯子"),     QStringLiteral("咖啡豆"),     QStringLiteral("钉耙"),
            QStringLiteral("墓碑"),     QStringLiteral("物品及特效"), QStringLiteral("僵尸")};
}

QStringList EditorPageBatch::quickSelections() {
    return {QStringLiteral("陆路"),     QStringLiteral("水路"),     QStringLiteral("后置炮"),
            QStringLiteral("前置炮"),   QStringLiteral("超前置炮"), QStringLiteral("底线炮"),
            QStringLiteral("水路前场"), QStringLiteral("水路56列"), QStringLiteral("重置批量选择")};
}

// Rows {1, 3} with columns {0, 2} give (1,0), (1,2), (3,0), (3,2). If either set is empty, the
// result is empty.
OrderedSet<BoardCell> EditorPageBatch::cellsOf(const OrderedSet<int>& rows, const OrderedSet<int>& columns) {
    OrderedSet<BoardCell> cells;
    for (int row : rows)
        for (int column : columns) cells.insert({row, column});
    return cells;
}

// The document is copied with only its pieces replaced. An exception from the copy or from the
// session is shown as a message and becomes false, so callers need no handler for it.
bool EditorPageBatch::execute(const QList<Piece>& pieces) {
    try {
        return page_.session()->execute(page_.session()->document().copy({.pieces = pieces}));
    } catch (const std::exception& error) {
        page_.message(failureText(error));
        return false;
    }
}

// --- the selection

void EditorPageBatch::setSelectionMode(bool batch) {
    // A gesture still in progress is ended first, because the cells, the pointer position and the
    // selected piece are all replaced below.
    page_.finishGesture();
    page_.rebuild([batch](EditorPageState& s) {
        s.batchSelectionMode = batch;
        s.batchSelectorsVisible = true;
        // Leaving batch mode empties the cells but keeps batchRows and batchColumns, so switching
        // back on computes the same crossings again.
        s.cells = batch ? cellsOf(s.batchRows, s.batchColumns) : OrderedSet<BoardCell>();
        s.pointerPosition.reset();
        s.selectedId.reset();
    });
}

void EditorPageBatch::toggleSelectorsVisible() {
    page_.rebuild([](EditorPageState& s) { s.batchSelectorsVisible = !s.batchSelectorsVisible; });
}

void EditorPageBatch::updateBatchSelection(OrderedSet<int> rows, OrderedSet<int> columns) {
    // The number of rows depends on the map, while the columns are always 0 to 8. On a map of 5
    // rows, row 5 is dropped and row 4 stays.
    const int mapRows = page_.session()->document().map().rows;
    rows.removeIf([mapRows](int row) { return row < 0 || row >= mapRows; });
    columns.removeIf([](int column) { return column < 0 || column > 8; });
    page_.rebuild([&rows, &columns](EditorPageState& s) {
        // The cells must be computed before the two sets are moved into the state, since the moves
        // leave the locals without dependable contents.
        s.cells = cellsOf(rows, columns);
        s.batchRows = std::move(rows);
        s.batchColumns = std::move(columns);
    });
}

// Writes the state without a rebuild, so nothing is redrawn by this call. clearFormation() and
// finishBatchOperations() follow the clearing with a rebuild of their own; a new caller needs one
// too.
void EditorPageBatch::clearBatchSelection() {
    EditorPageState& s = page_.writableState();
    s.cells.clear();
    s.batchRows.clear();
    s.batchColumns.clear();
}

// A preset is reduced to its rows and columns, and the selection becomes every crossing of them.
// Preset cells (0,1) and (2,3) would therefore also select (0,3) and (2,1). The reset label skips
// the loop, so both sets stay empty and the selection is cleared while batch mode remains on.
void EditorPageBatch::quickSelect(const QString& label) {
    setSelectionMode(true);
    OrderedSet<int> rows;
    OrderedSet<int> columns;
    if (label != u"重置批量选择") {
        for (const BoardCell& cell : OriginalSelection::cells(page_.session()->document().map(), label)) {
            rows.insert(cell.row);
            columns.insert(cell.col);
        }
    }
    updateBatchSelection(std::move(rows), std::move(columns));
}

// --- planting and deleting over the selection

void EditorPageBatch::batchPlace() {
    // Plants the selected type into the marked cells, working on a local list that reaches the
    // session only at the end. A read-only session or an empty selection returns without a
    // message.
    const EditorPageState& s = page_.state();
    if (page_.session()->readOnly() || s.cells.isEmpty()) return;
    try {
        const ObjectSpec& spec = ObjectSpec::byId(s.selectedType);
        QList<BoardCell> cells(s.cells.begin(), s.cells.end());
        // Left-to-right order within a row is required for pieces wider than one cell. If column 1
        // were visited before column 0, a two-wide piece at 1 would cover 1 and 2, and the one
        // then planted at 0 would reach into column 1.
        std::sort(cells.begin(), cells.end(), [](const BoardCell& a, const BoardCell& b) {
            return a.row != b.row ? a.row < b.row : a.col < b.col;
        });
        QList<Piece> pieces = page_.session()->document().objects();
        QSet<BoardCell> covered;
        for (const BoardCell& cell : cells) {
            // Skips a cell whose piece would pass the right edge or that an earlier piece of this
            // run already fills. With width 2 and columns 0 to 3 marked, pieces go to 0 and 2; at
            // column 8 the sum is 10, which exceeds 9, so nothing is planted there.
            if (cell.col + spec.width > 9 || covered.contains(cell)) continue;
            const Piece piece = page_.plantingPiece(cell.row, cell.col);
            // Each step builds on the list returned by the one before, so a later planting sees
            // the pieces planted earlier in the same run.
            pieces = page_.replacePlanting(std::move(pieces), piece);
            for (int col = cell.col; col < cell.col + spec.width; ++col) covered.insert({cell.row, col});
        }
        // The limit is tested on the finished list, after any replacements, and a list of exactly
        // kMaxPieces passes. Returning here drops the whole run, not just the surplus.
        if (pieces.size() > kMaxPieces) {
            page_.message(QStringLiteral("对象数量不能超过 5000"));
            return;
        }
        execute(pieces);
    } catch (const std::exception& error) {
        page_.message(failureText(error));
    }
}

// Gathers the ids to delete first and removes them in a single pass, so the whole deletion is one
// change for the session.
void EditorPageBatch::batchDelete(const QString& kind) {
    const EditorPageState& s = page_.state();
    if (page_.session()->readOnly() || s.cells.isEmpty()) return;
    page_.finishGesture();
    try {
        const QList<Piece>& objects = page_.session()->document().objects();
        QSet<QString> doomed;
        for (const Piece& piece : objects) {
            bool covers = false;
            // A piece counts as hit when any column of its width is selected: a two-wide piece at
            // column 3 is also hit through a marked column 4.
            for (int col = piece.col(); col < piece.col() + piece.width() && !covers; ++col)
                covers = s.cells.contains({piece.row(), col});
            if (covers && ObjectFilter::matches(piece, kind)) doomed.insert(piece.id());
        }
        // A ladder standing on a deleted pumpkin goes with it, even when the chosen kind matches
        // only pumpkins and the ladder itself was not picked above.
        for (const Piece& pumpkin : objects) {
            if (pumpkin.type() != u"pumpkin" || !doomed.contains(pumpkin.id())) continue;
            for (const Piece& piece : objects)
                if (ladderOf(piece, pumpkin)) doomed.insert(piece.id());
        }
        // objects is a reference into the session's document, so the removal is done on a copy.
        QList<Piece> pieces = objects;
        pieces.removeIf([&doomed](const Piece& piece) { return doomed.contains(piece.id()); });
        execute(pieces);
    } catch (const std::exception& error) {
        page_.message(failureText(error));
    }
}

// One click on a tile stores the kind and accepts the dialog. Cancelling or closing it any other
// way yields no value.
QCoro::Task<std::optional<QString>> EditorPageBatch::showKindDialog() {
    AppLanguage& language = page_.context().language();
    QPointer<QDialog> dialog =
        makeEditorDialog(page_.state().boardKey.data(), language.text(QStringLiteral("清除指定植物")),
                         QStringLiteral("batch-clear-picker"));
    // The dialog deletes itself when it closes, which is why it is held by a QPointer and not read
    // after the wait.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(16, 12, 16, 16);
    // The title and the one action, "取消", in the dialog's own first row, as the map picker has them.
    auto* titleRow = new QHBoxLayout();
    QLabel* heading = styledLabel(language.text(QStringLiteral("清除指定植物")), static_cast<int>(TextSize::Title),
                                  600, 0xFF1B1C18, dialog);
    heading->setObjectName(QStringLiteral("batch-clear-title"));
    titleRow->addWidget(heading, 1);
    auto* cancel =
        textButton(language.text(QStringLiteral("取消")), QStringLiteral("batch-clear-cancel"), dialog);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    titleRow->addWidget(cancel, 0, Qt::AlignTop);
    column->addLayout(titleRow);
    auto* tiles = new QWidget(dialog);
    tiles->setFixedWidth(300);
    auto* grid = new QVBoxLayout(tiles);
    // The tile handlers and this coroutine share the result, so it stays readable after the dialog
    // and its connections are gone.
    auto chosen = std::make_shared<std::optional<QString>>();
    for (const QString& kind : clearKinds()) {
        auto* tile = new QRadioButton(language.text(kind), tiles);
        tile->setObjectName(QStringLiteral("batch-clear-kind-") + kind);
        tile->setFont(themeFont(tile->font(), TextSize::Body));
        // Qt normally makes radio buttons with the same parent exclusive. That is turned off, as
        // each tile finishes the dialog by itself.
        tile->setAutoExclusive(false);
        QObject::connect(tile, &QRadioButton::clicked, dialog, [dialog, chosen, kind] {
            *chosen = kind;
            if (dialog) dialog->accept();
        });
        grid->addWidget(tile);
    }
    column->addWidget(tiles);
    // open() returns at once instead of running a nested event loop. The coroutine is suspended at
    // the next line until the dialog finishes.
    dialog->open();
    const int result = co_await DialogFinished(dialog.data());
    if (result != QDialog::Accepted) co_return std::nullopt;
    co_return *chosen;
}

// Remembers what the user was looking at, waits for the kind, and deletes only if nothing has
// changed in the meantime. An open picker makes a second call return immediately.
QCoro::Task<void> EditorPageBatch::chooseBatchClear() {
    const EditorPageState& s = page_.state();
    if (page_.session()->readOnly() || s.cells.isEmpty() || s.batchClearOpen) co_return;
    const EditorSessionPtr session = page_.session();
    const QString token = page_.documentToken();
    const QString documentText = session->documentText();
    // Copied by value, because s refers to the live state and would show the new cells after the
    // wait.
    const OrderedSet<BoardCell> cells = s.cells;
    QPointer<EditorPageBatch> self(this);
    page_.rebuild([](EditorPageState& state) { state.batchClearOpen = true; });
    // Ends batchClearOpen on each way out from here, including cancelling and an exception thrown
    // by the picker.
    FlagReset reset(page_, &EditorPageState::batchClearOpen);

    auto picking = kindPicker_ ? kindPicker_() : showKindDialog();
    const std::optional<QString> kind = co_await picking;
    // self is tested before page_, which is a member of the object that may have been deleted
    // during the wait.
    if (!kind || !self || !self->page_.mounted()) co_return;
    EditorPageController& page = self->page_;
    const EditorPageState& now = page.state();
    // All five conditions must hold. Comparing the document text catches an edit made within the
    // same session and token, for example a piece added while the picker was open.
    const bool current = page.session() == session && page.documentToken() == token && !session->readOnly() &&
                         session->documentText() == documentText && now.cells == cells;
    if (!current) {
        page.message(QStringLiteral("主画面或选区已更新，请重新选择清除范围"));
        co_return;
    }
    page.rebuild([&kind](EditorPageState& state) { state.batchShovelFilter = *kind; });
    self->batchDelete(*kind);
}

// Marked cells take precedence: the single selected piece is deleted only when no cell is marked.
void EditorPageBatch::deleteSelection() {
    if (page_.state().cells.isEmpty())
        removeSelected();
    else
        batchDelete(kAll);
}

void EditorPageBatch::removeSelected() {
    const std::optional<QString>& id = page_.state().selectedId;
    if (!id || page_.session()->readOnly()) return;
    const QList<Piece>& objects = page_.session()->document().objects();
    const auto target =
        std::find_if(objects.begin(), objects.end(), [&id](const Piece& piece) { return piece.id() == *id; });
    if (target == objects.end()) return;
    const Piece removed = *target;
    QList<Piece> pieces = objects;
    // Removing a pumpkin takes the ladder in its cell along, the same rule as in batchDelete().
    pieces.removeIf([&removed](const Piece& piece) {
        return piece.id() == removed.id() || (removed.type() == u"pumpkin" && ladderOf(piece, removed));
    });
    execute(pieces);
    // Cleared last, as id refers to the very field that is reset here.
    page_.rebuild([](EditorPageState& s) { s.selectedId.reset(); });
}

// A sidebar page does not edit its own session: it asks the main page through the window bridge.
// Any other page empties its own document directly.
QCoro::Task<void> EditorPageBatch::clearFormation() {
    if (page_.sidebar()) {
        QPointer<EditorPageBatch> self(this);
        std::optional<QString> failure;
        try {
            auto sending = sendMainAction(page_.context().windowBridge(), ClearFormationAction{});
            co_await sending;
        } catch (const std::exception& error) {
            failure = failureText(error);
        }
        // The reply may arrive after this object is gone, so a failure is reported only while self
        // is still set.
        if (failure && self) page_.message(*failure);
        co_return;
    }
    if (page_.session()->readOnly()) co_return;
    page_.finishGesture();
    // An empty list removes all pieces; the other parts of the document are carried over by the
    // copy in execute().
    execute({});
    // The marks are cleared but batch mode stays as it was, unlike in finishBatchOperations(). The
    // rebuild at the end makes these state changes visible.
    page_.clearBatchSelection();
    page_.clearPlantingFeedback();
    page_.rebuild([](EditorPageState& s) { s.selectedId.reset(); });
}

// Leaves batch mode completely: marks, mode and tool are all reset, so returning to batch mode
// starts with no rows or columns.
void EditorPageBatch::finishBatchOperations() {
    page_.finishGesture();
    page_.clearBatchSelection();
    page_.rebuild([](EditorPageState& s) {
        s.batchSelectionMode = false;
        s.tool = QString::fromUtf16(kToolSelect);
    });
}

// --- views

QWidget* EditorPageBatch::batchModeControls(QWidget* parent) {
    AppLanguage& language = page_.context().language();
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* single = new QRadioButton(language.text(QStringLiteral("单个选择")), row);
    single->setObjectName(QStringLiteral("original-rHowGrow0"));
    auto* batch = new QRadioButton(language.text(QStringLiteral("批量选择")), row);
    batch->setObjectName(QStringLiteral("original-rHowGrow1"));
    auto* group = new QButtonGroup(row);
    group->addButton(single);
    group->addButton(batch);
    layout->addWidget(single);
    layout->addWidget(batch);
    EditorPageController* page = &page_;
    // The page's state decides which button is checked. The handlers below listen to clicked,
    // which setChecked() does not emit, so following the state cannot set the mode again.
    followPageState(page_, single, [page, single] { single->setChecked(!page->state().batchSelectionMode); });
    followPageState(page_, batch, [page, batch] { batch->setChecked(page->state().batchSelectionMode); });
    QPointer<EditorPageBatch> self(this);
    QObject::connect(single, &QRadioButton::clicked, row, [self] {
        if (self) self->setSelectionMode(false);
    });
    QObject::connect(batch, &QRadioButton::clicked, row, [self] {
        if (self) self->setSelectionMode(true);
    });
    // Created without text; the follower below supplies the label and hides the button outside
    // batch mode.
    auto* toggle = textButton(QString(), QStringLiteral("batch-toggle-selectors"), row);
    QObject::connect(toggle, &QPushButton::clicked, row, [self] {
        if (self) self->toggleSelectorsVisible();
    });
    followPageState(page_, toggle, [page, toggle, language = &language] {
        const EditorPageState& s = page->state();
        toggle->setVisible(s.batchSelectionMode);
        toggle->setText(language->text(s.batchSelectorsVisible ? QStringLiteral("隐藏行列")
                                                               : QStringLiteral("显示行列")));
    });
    layout->addWidget(toggle);
    layout->addStretch();
    return row;
}

// The mode is tested only while building. The finished box does not hide itself when batch mode
// ends, so its owner has to ask again for the controls.
QWidget* EditorPageBatch::batchControls(QWidget* parent) {
    if (!page_.state().batchSelectionMode) return nullptr;
    AppLanguage& language = page_.context().language();
    EditorPageController* page = &page_;
    QPointer<EditorPageBatch> self(this);

    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("web-batch-controls"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new QLabel(language.text(QStringLiteral("一键预选")), box));
    QList<QWidget*> quick;
    const QStringList labels = quickSelections();
    for (int index = 0; index < labels.size(); ++index) {
        const QString label = labels.at(index);
        auto* button = textButton(language.text(label), QStringLiteral("batch-quick-") + label, box);
        QObject::connect(button, &QPushButton::clicked, box, [self, label] {
            if (self) self->quickSelect(label);
        });
        quick << button;
    }
    column->addWidget(fittedLines(quick, 3, true));

    QList<QWidget*> shovel{new QLabel(language.text(QStringLiteral("铲除")), box)};
    auto* clearType =
        textButton(language.text(QStringLiteral("清除指定植物")), QStringLiteral("batch-clear-type"), box);
    // Also disabled while the picker is open, matching the early return in chooseBatchClear().
    followPageState(page_, clearType, [page, clearType] {
        const EditorPageState& s = page->state();
        clearType->setEnabled(!page->session()->readOnly() && !s.cells.isEmpty() && !s.batchClearOpen);
    });
    QObject::connect(clearType, &QPushButton::clicked, box, [self] {
        if (self) detach(self->chooseBatchClear(), "batch selection:");
    });
    auto* clearCells = textButton(language.text(QStringLiteral("清空选中区域")),
                                  QStringLiteral("batch-clear-selection"), box);
    followPageState(page_, clearCells, [page, clearCells] {
        clearCells->setEnabled(!page->session()->readOnly() && !page->state().cells.isEmpty());
    });
    QObject::connect(clearCells, &QPushButton::clicked, box, [self] {
        if (self) self->batchDelete(kAll);
    });
    auto* clearMap =
        textButton(language.text(QStringLiteral("清空地图")), QStringLiteral("batch-clear-map"), box);
    // Needs no marked cells, since it clears the whole map; only a read-only session disables it.
    followPageState(page_, clearMap,
                    [page, clearMap] { clearMap->setEnabled(!page->session()->readOnly()); });
    QObject::connect(clearMap, &QPushButton::clicked, box, [self] {
        if (self) detach(self->clearFormation(), "batch selection:");
    });
    shovel << clearType << clearCells << clearMap;
    column->addWidget(fittedLines(shovel, 4, false));
    return box;
}

// --- installation

void installBatchSelection(EditorPageController& page) {
    auto* batch = new EditorPageBatch(page);
    EditorPageHooks& hooks = page.hooks();
    hooks.finishBatchOperations = [batch] { batch->finishBatchOperations(); };
    hooks.deleteSelection = [batch] { batch->deleteSelection(); };
    hooks.clearBatchSelection = [batch] { batch->clearBatchSelection(); };
    hooks.updateBatchSelection = [batch](OrderedSet<int> rows, OrderedSet<int> columns) {
        batch->updateBatchSelection(std::move(rows), std::move(columns));
    };
    EditorPageViews& views = page.views();
    views.batchModeControls = [batch](EditorPageController&, QWidget* parent) {
        return batch->batchModeControls(parent);
    };
    views.batchControls = [batch](EditorPageController&, QWidget* parent) {
        return batch->batchControls(parent);
    };
    // The cards tab of the toolbox drives the same batch operations.
    QPointer<EditorPageBatch> guard(batch);
    ToolboxServices& services = EditorPageToolbox::of(page).services();
    services.setSelectionMode = [guard](bool on) {
        if (guard) guard->setSelectionMode(on);
    };
    // A QCoro task starts running at once and goes on when its Task object is dropped, so the
    // caller does not wait for the clearing.
    services.clearFormation = [guard] {
        if (guard) QCoro::Task<void> detached = guard->clearFormation();
    };
    services.batchPlace = [guard]() -> QCoro::Task<void> {
        if (guard) guard->batchPlace();
        // batchPlace() finishes synchronously, but the service has to return a task, so an already
        // completed one is handed back. The inner lambda captures nothing, so the coroutine
        // depends on no closure.
        return []() -> QCoro::Task<void> { co_return; }();
    };
    services.removeSelected = [guard] {
        if (guard) guard->removeSelected();
    };
}

}  // namespace nuv
