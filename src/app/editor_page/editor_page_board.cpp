/*
 * Shows the formation board as a widget and turns mouse, focus and resize events into calls on the
 * page's controller. refresh() is the centre: it takes a new view model from the page, places the
 * child widgets over the board, and repaints only the areas where the old and new models differ.
 * Positions are kept in board units, and the page's board transform maps them to widget pixels for
 * painting and back again for pointer events. The shovel button, sun editor, seed slots and batch
 * overlay are child widgets that have to be moved whenever that transform changes.
 */
#include "app/editor_page/editor_page_board.h"

#include "editor/batch_selection_overlay.h"
#include "editor/board_damage.h"
#include "editor/board_painter.h"
#include "editor/board_sun_editor.h"
#include "editor/original_assets.h"
#include "platform/app_language.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTouchEvent>
#include <algorithm>
#include <utility>

namespace nuv {
namespace {

// Both rectangles are in board units, given by opposite corners: the bank measures 70 by 72 and
// the sun editor 66 by 24. toLocal() turns them into widget positions.
const QRectF kShovelBank(QPointF(609, 0), QPointF(679, 72));
const QRectF kSunEditor(QPointF(18, 59), QPointF(84, 83));
const QSizeF kBoardSize(BoardGeometry::kBoardWidth, BoardGeometry::kBoardHeight);

}  // namespace

ShovelBankButton::ShovelBankButton(EditorPageController& page, QWidget* parent)
    : QAbstractButton(parent), page_(page) {
    // The button is not checkable because the selected tool lives in the page's state. A click
    // only asks the page to toggle it, and refresh() shows the outcome.
    setObjectName(QStringLiteral("board-shovel-bank"));
    setCheckable(false);
    connect(this, &QAbstractButton::clicked, this, [this] { page_.toggleBoardShovel(); });
}

// Brings the button in line with the page's tool and session. Read-only takes precedence: the
// tooltip then says so whichever tool is chosen, and the button is disabled.
void ShovelBankButton::refresh() {
    const AppLanguage& language = page_.context().language();
    const bool readOnly = page_.session()->readOnly();
    const bool shovel = page_.state().tool == QStringView(kToolShovel);
    setAccessibleName(language.text(QStringLiteral("铲子")));
    setToolTip(language.text(readOnly ? QStringLiteral("只读阵型")
                                      : (shovel ? QStringLiteral("放回铲子") : QStringLiteral("使用铲子"))));
    setEnabled(!readOnly);
    setProperty("selected", shovel);
    // The picture depends on the tool, and setting a dynamic property does not by itself repaint
    // the button.
    update();
}

void ShovelBankButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Drawing is done in board units, scaled by width: a button 140 wide gives 140 / 70 = 2. The
    // shovel's rectangle is larger than the bank, and what reaches past the widget is cut off.
    const double scale = width() / kShovelBank.width();
    painter.scale(scale, scale);
    OriginalAssets& artwork = page_.context().artwork();
    if (const auto bank = artwork.image(QStringLiteral("image/ShovelBank.png"))) {
        painter.drawImage(QRectF(QPointF(0, 0), kShovelBank.size()), *bank);
    }
    // While the shovel is in use the bank is drawn empty. Missing images are simply left out.
    const bool inUse = page_.state().tool == QStringView(kToolShovel) && !page_.session()->readOnly();
    if (!inUse) {
        if (const auto shovel = artwork.image(QStringLiteral("image/Shovel.png"))) {
            painter.drawImage(QRectF(-7, -3, 80, 80), *shovel);
        }
    }
}

BoardCanvas::BoardCanvas(EditorPageController& page, QWidget* parent) : QWidget(parent), page_(page) {
    setObjectName(QStringLiteral("editor-board"));
    // Without tracking, Qt sends move events only while a button is held, and hovering and
    // planting previews need them at other times too.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // With touch events declined, Qt delivers touches as synthesized mouse events, so the mouse
    // handlers serve both.
    setAttribute(Qt::WA_AcceptTouchEvents, false);
    page_.writableState().boardKey = this;
    bank_ = new ShovelBankButton(page_, this);
    // New artwork can change how a picture looks without changing the model, so this repaints the
    // whole board and skips the comparison in refresh().
    repaint_ = connect(&page_.context().artwork(), &OriginalAssets::revisionChanged, this,
                       [this](int) { update(); });
    connect(page_.state().boardTransform.get(), &ObservableTransform::changed, this, [this] { refresh(); });
    connect(page_.state().canvasFocus.get(), &FocusNode::focusRequested, this,
            [this] { setFocus(Qt::MouseFocusReason); });
    // Fills the model and places the layers before the first paint.
    refresh();
}

BoardCanvas::~BoardCanvas() = default;

// Inverse of toLocal(). With a scale of 2 and an offset of 10, a local x of 110 becomes (110 - 10)
// / 2 = 50 on the board. Qt returns the identity for a transform that cannot be inverted, so the
// point then comes back unchanged.
QPointF BoardCanvas::toBoard(QPointF local) const {
    return page_.state().boardTransform->value().inverted().map(local);
}

QRectF BoardCanvas::toLocal(const QRectF& board) const {
    return page_.state().boardTransform->value().mapRect(board);
}

// The order matters: the old model and transform are set aside while the new ones are stored,
// placeLayers() then reads the new model, and the comparison comes last.
void BoardCanvas::refresh() {
    const BoardViewModel before = std::exchange(model_, page_.boardModel());
    const QTransform transformBefore =
        std::exchange(paintedTransform_, page_.state().boardTransform->value());
    placeLayers();
    setCursor(model_.hoverPieceId ? Qt::PointingHandCursor : Qt::ArrowCursor);
    updateChanged(before, transformBefore);
}

// Chooses between repainting everything and repainting single areas. A changed transform,
// selection or layer visibility repaints the whole board; otherwise edits, growth effects and
// pointer feedback each contribute their own areas.
void BoardCanvas::updateChanged(const BoardViewModel& before, const QTransform& transformBefore) {
    const BoardViewModel& after = model_;
    const bool sameView =
        transformBefore == paintedTransform_ && before.selectedCells == after.selectedCells &&
        before.hasShovelTargets == after.hasShovelTargets && before.showShovelBank == after.showShovelBank &&
        before.showSunEditor == after.showSunEditor && before.showSeedSlots == after.showSeedSlots &&
        before.showBatchOverlay == after.showBatchOverlay;
    const bool edited = !(before.document == after.document);
    if (edited) trim_.settleLater();
    if (!sameView) {
        update();
        return;
    }
    OriginalAssets& artwork = page_.context().artwork();
    // Each changed area on its own: a hover that jumps across the board repaints two spots, not
    // everything between them; an edit of a few pieces (a drag) repaints their old and new places.
    QList<QRectF> areas;
    if (edited) {
        // No value means that the edit cannot be narrowed to areas, so the whole board is
        // repainted. An empty list would instead mean that the edit adds no area.
        std::optional<QList<QRectF>> changed = boardEditAreas(artwork, before.document, after.document);
        if (!changed) {
            update();
            return;
        }
        areas = *std::move(changed);
    }
    areas += growthDamageAreas(after.document, before.growthEffects, after.growthEffects);
    auto pointerState = [](const BoardViewModel& model) {
        return BoardDamageState{.hoverPieceId = model.hoverPieceId,
                                .shovelTargetIds = model.shovelTargetIds,
                                .plantingPreview = model.plantingPreview,
                                .plantingSupportPreviews = model.plantingSupportPreviews,
                                .plantingPosition = model.pointerPosition,
                                .shovelCursor = model.shovelCursor};
    };
    // Old and new pointer states are both measured against the new document; what the edit itself
    // changed is already in the list.
    areas += boardDamageAreas(artwork, after.document, pointerState(before), pointerState(after));
    QRegion damage;
    // Rounds outwards and adds a pixel on each side for smoothed edges: a span from 10.4 to 20.2
    // becomes 10 to 21, then 9 to 22.
    for (const QRectF& area : areas) damage += toLocal(area).toAlignedRect().adjusted(-1, -1, 1, 1);
    if (damage.isEmpty()) return;
    update(damage);
}

// Creates, positions and shows or hides the child widgets for the current model. The sun editor,
// seed slots and batch overlay are made on first need and hidden afterwards, not destroyed. Seed
// slots are raised before the batch overlay, so the overlay ends up on top when both are shown.
void BoardCanvas::placeLayers() {
    const EditorPageState& s = page_.state();
    const EditorSessionPtr& session = page_.session();
    AppLanguage& language = page_.context().language();

    bank_->setVisible(model_.showShovelBank);
    if (model_.showShovelBank) {
        bank_->setGeometry(toLocal(kShovelBank).toRect());
        bank_->refresh();
    }

    // The sun editor belongs to one session: another session gets a new one.
    if (sun_ && sunSessionId_ != session->id()) {
        // Deleted at once and set to null, so the block below builds an editor with the new
        // session's value and id.
        delete sun_;
        sun_ = nullptr;
    }
    if (model_.showSunEditor) {
        if (!sun_) {
            sunSessionId_ = session->id();
            QPointer<BoardCanvas> self(this);
            const QString id = sunSessionId_;
            sun_ = new BoardSunEditor(
                language, session->document().sunValue(), session->readOnly(),
                [self, id](int value) {
                    // A value may still arrive after the page has moved to another session;
                    // comparing ids keeps it out of the wrong formation.
                    if (!self || self->page_.session()->id() != id) return;
                    self->page_.setSunValue(value);
                },
                this);
            sun_->setObjectName(QStringLiteral("board-sun-") + id);
        } else if (!sun_->isEditing()) {
            // Reached only while the user is not editing, so a refresh does not overwrite a value
            // being typed.
            sun_->setValues(session->document().sunValue(), session->readOnly());
        }
        sun_->setGeometry(toLocal(kSunEditor).toRect());
        sun_->show();
    } else if (sun_) {
        sun_->hide();
    }

    if (model_.showSeedSlots && !seedSlots_ && page_.views().seedSlotAreas) {
        seedSlots_ = page_.views().seedSlotAreas(page_, this);
    }
    if (seedSlots_) {
        seedSlots_->setVisible(model_.showSeedSlots);
        seedSlots_->setGeometry(toLocal(QRectF(QPointF(0, 0), kBoardSize)).toRect());
        if (model_.showSeedSlots) seedSlots_->raise();
    }

    if (model_.showBatchOverlay) {
        const QList<int>& rows = s.batchRows.values();
        const QList<int>& columns = s.batchColumns.values();
        if (!batch_) {
            QPointer<BoardCanvas> self(this);
            batch_ = new BatchSelectionOverlay(
                language, model_.document, rows, columns,
                [self](QList<int> chosen) {
                    // Each callback replaces one axis and reads the other from the page at that
                    // moment, so it does not bring back the selection from when the overlay was
                    // made.
                    if (!self) return;
                    self->page_.updateBatchSelection(OrderedSet<int>(chosen.begin(), chosen.end()),
                                                     self->page_.state().batchColumns);
                },
                [self](QList<int> chosen) {
                    if (!self) return;
                    self->page_.updateBatchSelection(self->page_.state().batchRows,
                                                     OrderedSet<int>(chosen.begin(), chosen.end()));
                },
                this);
        } else {
            batch_->setSelection(model_.document, rows, columns);
        }
        batch_->setGeometry(toLocal(QRectF(QPointF(0, 0), kBoardSize)).toRect());
        batch_->show();
        batch_->raise();
    } else if (batch_) {
        batch_->hide();
    }
}

void BoardCanvas::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // Only the region asked for is drawn, each of its few areas under a clip of its own (a clip of
    // several areas slows every image down); the painter leaves out pieces that do not reach in.
    const QRegion region = event->region() & QRegion(rect());
    QList<QRect> areas(region.begin(), region.end());
    // Each area costs a full pass of the painter, so beyond 16 they are merged: 17 small areas
    // become the one rectangle that encloses them.
    if (areas.size() > 16) areas = {region.boundingRect()};
    // One painter object serves all the areas. The sun value is left out because the sun editor
    // widget shows it, and the draw index is a member, so it persists between paints.
    const BoardPainter board(page_.context().artwork(), model_.document,
                             BoardPainterOptions{
                                 .growthEffects = model_.growthEffects,
                                 .paintSunValue = false,
                                 .plantingPosition = model_.pointerPosition,
                                 .plantingPreview = model_.plantingPreview,
                                 .plantingSupportPreviews = model_.plantingSupportPreviews,
                                 .selectedCells = model_.selectedCells,
                                 .shovelTargetIds = model_.shovelTargetIds,
                                 .spritePresentation = page_.state().spritePresentation.get(),
                                 .stateHoverId = model_.hoverPieceId,
                                 .drawIndex = &drawIndex_,
                             });
    const std::optional<QImage> shovel =
        model_.shovelCursor ? page_.context().artwork().image(QStringLiteral("image/Shovel.png"))
                            : std::nullopt;
    for (const QRect& area : areas) {
        painter.setClipRect(area);
        painter.resetTransform();
        painter.fillRect(area, QColor(0xF2, 0xF5, 0xEE));
        painter.setTransform(page_.state().boardTransform->value());
        board.paint(painter, kBoardSize);
        // The shovel is 64 by 64 in board units, so it grows and shrinks with the board. Its image
        // is fetched only when a cursor position exists, which makes the dereference valid.
        if (shovel) painter.drawImage(QRectF(*model_.shovelCursor, QSizeF(64, 64)), *shovel);
    }
}

void BoardCanvas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The page needs the new size for its view. If it answers with another transform, the
    // connection made in the constructor runs refresh().
    page_.setViewportSize(QSizeF(size()));
}

void BoardCanvas::mousePressEvent(QMouseEvent* event) {
    // The mouse is pointer 0 in press, move and release alike. The press passes all the buttons
    // held, not just the one that went down.
    page_.pointerPressed(0, toBoard(event->position()), event->buttons());
    event->accept();
}

void BoardCanvas::mouseMoveEvent(QMouseEvent* event) {
    page_.pointerMoved(0, toBoard(event->position()));
    event->accept();
}

void BoardCanvas::mouseReleaseEvent(QMouseEvent* event) {
    // The gesture ends when its button goes up; other buttons released meanwhile change nothing.
    if (!(event->buttons() & Qt::LeftButton)) page_.pointerReleased(0);
    event->accept();
}

void BoardCanvas::leaveEvent(QEvent* event) {
    // With the pointer gone there is no planting position, so the page is told to drop it.
    page_.updatePlantingPointer(std::nullopt);
    QWidget::leaveEvent(event);
}

// The board shows no focus, so a change of focus (a press on the board takes it) repaints nothing;
// QWidget's own handlers would repaint the whole board.
void BoardCanvas::focusInEvent(QFocusEvent* event) {
    // Mirrors the widget's focus into the page's focus node. Requests run the other way, through
    // the connection in the constructor that calls setFocus().
    page_.state().canvasFocus->setFocused(true);
    event->accept();
}

void BoardCanvas::focusOutEvent(QFocusEvent* event) {
    page_.state().canvasFocus->setFocused(false);
    event->accept();
}

bool BoardCanvas::event(QEvent* event) {
    if (event->type() == QEvent::Enter) {
        // Entering need not be followed by a move, so the position is taken from the cursor right
        // away. The cursor may already have left again by the time the event is handled, hence the
        // bounds check.
        const QPointF local = mapFromGlobal(QCursor::pos());
        if (rect().contains(local.toPoint())) page_.updatePlantingPointer(toBoard(local));
    }
    return QWidget::event(event);
}

}  // namespace nuv
