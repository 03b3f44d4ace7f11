/*
 * Supplies the page with planting: it makes the pieces, adds their supports, times the growth
 * effect, resets plant frames, and builds the views for support options, seed chooser and seed
 * cards. The page calls it through hooks and view factories set at installation, while document
 * edits go through the session and option changes through the page's rebuild. Growth is tracked by
 * cell in both the page state and growthOrder_, which must stay in step. In the sidebar, opening
 * the chooser becomes a message to the main window, and preferences are not stored there.
 */
#include "app/editor_page/planting/editor_page_planting.h"
#include "app/editor_page/window_exchange/window_actions.h"

#include "app/editor_page/page_state_binding.h"

#include "domain/errors.h"
#include "domain/json.h"
#include "domain/original_terrain.h"
#include "domain/planting_support.h"
#include "editor/board_painter.h"
#include "editor/original_assets.h"
#include "editor/seed_chooser.h"
#include "editor/sprite_names.h"
#include "platform/app_language.h"
#include "platform/app_theme.h"
#include "platform/original_audio.h"
#include "platform/planting_preferences.h"
#include "platform/window_bridge.h"

#include <QCheckBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegion>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>

namespace nuv {
namespace {

// The object name under which the page's planting part is found again among its children.
const QString kPartName = QStringLiteral("editor-page-planting");

bool isPlantPiece(const Piece& piece) {
    // A type without a spec counts as no plant, so the reset methods leave such pieces alone.
    const ObjectSpec* spec = ObjectSpec::find(piece.type());
    return spec && spec->isPlant();
}

std::optional<int> manifestInt(const Json& object, const char* key) {
    // A missing key and a value that is not a number both give nullopt, leaving the default to the
    // caller.
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return std::nullopt;
    if (it->is_number_float()) return static_cast<int>(it->get<double>());
    // Clamped while still 64 bits wide, so that narrowing cannot wrap: 5,000,000,000 becomes
    // 1,000,000.
    return static_cast<int>(std::clamp<std::int64_t>(it->get<std::int64_t>(), -1'000'000, 1'000'000));
}

// A check box of the toolbox with its body-size label.
QCheckBox* optionBox(AppLanguage& language, const QString& label, const QString& key, QWidget* parent) {
    auto* box = new QCheckBox(language.text(label), parent);
    box->setObjectName(key);
    box->setFont(themeFont(box->font(), TextSize::Body));
    return box;
}

QLabel* optionLabel(AppLanguage& language, const QString& text, QWidget* parent) {
    auto* label = new QLabel(language.text(text), parent);
    label->setFont(themeFont(label->font(), TextSize::Body));
    return label;
}

}  // namespace

// The page is the parent and so owns this object, which is why a plain reference to it can be
// kept.
EditorPagePlanting::EditorPagePlanting(EditorPageController& page) : QObject(&page), page_(page) {
    setObjectName(kPartName);
}

// Returns null when planting has not been installed on this page.
EditorPagePlanting* EditorPagePlanting::of(const EditorPageController& page) {
    return page.findChild<EditorPagePlanting*>(kPartName, Qt::FindDirectChildrenOnly);
}

// Start times and ages must both come from here, since a difference between two clocks would mean
// nothing. A clock set in clock_ takes the place of the page's own.
qint64 EditorPagePlanting::now() const {
    return clock_ ? clock_() : page_.state().feedbackClock.elapsed();
}

std::optional<std::pair<int, int>> EditorPagePlanting::manifestSheetGrid(const QString& type) const {
    const Json* sheet = spriteSheetPart(page_.context().artwork().spritesManifest(), type);
    if (!sheet) return std::nullopt;
    // A sheet that names no rows or columns counts as one of each. Only a missing sheet gives
    // nullopt, which leaves the caller's frame as it was.
    return std::pair{manifestInt(*sheet, "rows").value_or(1), manifestInt(*sheet, "cols").value_or(1)};
}

// --- the planted piece and the planting rules

Piece EditorPagePlanting::plantingPiece(int row, int col, bool preview) {
    // The grow mode picks the frame: 1 takes the type's default, a lower value the frame chosen in
    // the state, and 2 or more encodes a sheet row together with the way the column is chosen.
    EditorPageState& s = page_.writableState();
    const ObjectSpec& spec = ObjectSpec::byId(s.selectedType);
    std::pair<int, int> frame =
        s.growMode == 1 ? Piece::defaultPlantFrame(s.selectedType) : std::pair{s.frameRow, s.frameCol};
    if (s.growMode >= 2) {
        // A grid source set in sheetGrid_ goes before the manifest. If neither knows the type, the
        // frame chosen in the state stays.
        const auto grid = sheetGrid_ ? sheetGrid_(s.selectedType) : manifestSheetGrid(s.selectedType);
        if (grid) {
            // A sheet without rows or columns has no frame to choose; it falls back to the first.
            const int rows = std::max(grid->first, 1);
            const int cols = std::max(grid->second, 1);
            // Two modes share each row: 2 and 3 give row 0, 4 and 5 give row 1. A mode beyond the
            // sheet ends on the last row, so mode 5 on a one-row sheet uses row 0.
            frame.first = std::clamp((s.growMode - 2) / 2, 0, rows - 1);
            // Odd modes fix the first column and even ones draw it at random. The preview never
            // draws, because its picture would otherwise change from call to call and use up
            // random numbers.
            if (s.growMode % 2 == 1 || preview)
                frame.second = 0;
            else
                frame.second = std::uniform_int_distribution<int>(0, cols - 1)(s.random);
        }
    }
    const QStringList effects = s.effects.values();
    // The preview has one constant id, while each planted piece gets a new one, by which later
    // edits can find it.
    return Piece(PieceArgs{.id = preview ? QStringLiteral("planting-preview") : newId(),
                           .type = s.selectedType,
                           .row = row,
                           .col = col,
                           .layer = spec.layer,
                           .frameRow = frame.first,
                           .frameCol = frame.second,
                           .flipped = s.flip,
                           .flippedVertical = s.vertical,
                           .effects = effects});
}

QList<Piece> EditorPagePlanting::replacePlanting(QList<Piece> pieces, const Piece& piece) const {
    // The order matters: conflicting pieces go first, then the new piece joins, and the missing
    // supports are worked out on that finished list. The result is only returned; the session's
    // document is not changed here.
    PlantingSupport::removeConflicts(pieces, piece);
    pieces.append(piece);
    const EditorPageState& s = page_.state();
    PlantingSupport::addMissing(pieces, piece, page_.session()->document().map(), s.autoLily, s.autoPotMode);
    return pieces;
}

// --- feedback

void EditorPagePlanting::plantingFeedback(const Piece& piece) {
    const Formation& document = page_.session()->document();
    const BoardMap& map = document.map();
    const int terrain = OriginalTerrain::at(map, piece.row(), piece.col());
    // Without terrain under the cell there is neither a sound nor a growth effect.
    if (terrain == OriginalTerrain::kNone) return;
    const QString name = spriteNameOf(piece.type());
    // Props and these three machines are placed silently and without growth.
    if (page_.context().artwork().kind(name) == u"Prop" || name == u"Lawnmower" || name == u"Poolcleaner" ||
        name == u"Roofcleaner")
        return;
    detach(page_.context().audio().playPlantingSound(terrain == OriginalTerrain::kWater), "planting:");
    // The sound has already been started, so it plays even when the display option is off or the
    // page is a sidebar; only the growth effect is left out.
    if (!document.display().isOn(QStringLiteral("泥土")) || page_.sidebar()) return;

    EditorPageState& s = page_.writableState();
    s.growthMapId = document.mapId();
    const BoardCell cell{piece.row(), piece.col()};
    // Planting again in the same cell overwrites its start, so the effect begins anew. The order
    // list takes each cell once, and the cell keeps its earlier place there.
    s.growthStarts.insert(cell, now());
    if (!growthOrder_.contains(cell)) growthOrder_.append(cell);
    // One timer serves all cells; it is created with the first and dropped when the last has run
    // out.
    if (!s.growthTimer) {
        s.growthTimer = std::make_unique<QTimer>();
        s.growthTimer->setInterval(kGrowthTickMs);
        QObject::connect(s.growthTimer.get(), &QTimer::timeout, this, &EditorPagePlanting::growthTick);
        s.growthTimer->start();
    }
}

void EditorPagePlanting::growthTick() {
    // A page that is no longer mounted has nothing to draw, so the timer and its data are cleared
    // instead of ticking on.
    if (!page_.mounted()) {
        clearPlantingFeedback();
        return;
    }
    EditorPageState& s = page_.writableState();
    const qint64 time = now();
    // The predicate also removes the start time of each cell it drops, which keeps the map and the
    // order list in step. A cell without a start time is dropped too.
    growthOrder_.removeIf([&](const BoardCell& cell) {
        const auto start = s.growthStarts.constFind(cell);
        if (start != s.growthStarts.constEnd() && time - *start < kGrowthLifetimeMs) return false;
        s.growthStarts.remove(cell);
        return true;
    });
    if (growthOrder_.isEmpty()) clearPlantingFeedback();
    // Redrawn even when the last cell has just gone, since its final frame would otherwise stay on
    // the board.
    page_.rebuildDirectly();
}

// Can be called at any time, also with no effect running. Stopping the timer first means no
// further tick comes before its deletion.
void EditorPagePlanting::clearPlantingFeedback() {
    EditorPageState& s = page_.writableState();
    if (s.growthTimer) {
        // This may run inside the timer's own tick, so the timer is deleted once the tick is over.
        s.growthTimer->stop();
        // Releasing leaves growthTimer null at once, so the next planting creates a fresh timer
        // instead of relying on one that is about to be deleted.
        s.growthTimer.release()->deleteLater();
    }
    s.growthStarts.clear();
    s.growthMapId.reset();
    growthOrder_.clear();
}

QList<GrowthEffect> EditorPagePlanting::growthEffects() const {
    const EditorPageState& s = page_.state();
    QList<GrowthEffect> effects;
    if (growthOrder_.isEmpty()) return effects;
    // An unknown map gives null, and the effects are then drawn as on land.
    const BoardMap* map = BoardMap::find(page_.session()->document().mapId());
    const qint64 time = now();
    for (const BoardCell& cell : growthOrder_) {
        const qint64 age = time - s.growthStarts.value(cell);
        // Cells that have run out stay listed until the next tick, and a repaint may come before
        // it. For the others, each frame lasts 100 ms: an age of 250 gives frame 2, and from 500
        // on frame 5 stays until the lifetime ends.
        if (age >= kGrowthLifetimeMs) continue;
        effects.append(GrowthEffect{
            .row = cell.row,
            .col = cell.col,
            .frame = static_cast<int>(std::clamp<qint64>(age / 100, 0, 5)),
            .onWater = map && OriginalTerrain::at(*map, cell.row, cell.col) == OriginalTerrain::kWater});
    }
    return effects;
}

// --- cancelling and plant states

void EditorPagePlanting::cancelPlanting() {
    // The running gesture is finished before the pointer and the selections that belong to it are
    // cleared. The remaining fields change in a single rebuild.
    page_.finishGesture();
    page_.writableState().activePointer.reset();
    page_.clearBatchSelection();
    page_.rebuild([](EditorPageState& s) {
        // The old tool has to be read before the last line of this block overwrites it. The effect
        // is removed only when the imitate tool had been active; under another tool it is kept.
        if (s.tool == QStringView(kToolImitate)) s.effects.remove(QString::fromUtf16(kEffectImitater));
        s.selectedId.reset();
        s.pointerPosition.reset();
        s.tool = QString::fromUtf16(kToolSelect);
    });
}

Piece EditorPagePlanting::plantWithDefaultState(const Piece& piece) {
    const auto [frameRow, frameCol] = Piece::defaultPlantFrame(piece.type());
    return piece.copy({.frameRow = frameRow, .frameCol = frameCol});
}

void EditorPagePlanting::resetPlantState(QPointF position) {
    if (page_.session()->readOnly()) return;
    // Done before the document is read, so that the new list builds on whatever the gesture leaves
    // behind.
    page_.finishGesture();
    const QList<Piece> under = page_.piecesAtPointer(position);
    // Takes the first plant in the order in which the page lists the pieces, skipping other
    // objects. If there is none, the method returns without an edit.
    const auto plant = std::find_if(under.begin(), under.end(), isPlantPiece);
    if (plant == under.end()) return;
    // The pieces changed below are a separate copy of the document's list, so the plant is found
    // there again by its id.
    const QString id = plant->id();
    const Formation& document = page_.session()->document();
    QList<Piece> pieces = document.objects();
    for (Piece& piece : pieces)
        if (piece.id() == id) piece = plantWithDefaultState(piece);
    // An edit that the session refuses arrives as an exception and becomes a message; it must not
    // escape into the caller's event handling.
    try {
        page_.session()->execute(document.copy({.pieces = pieces}));
    } catch (const std::exception& error) {
        page_.message(failureText(error));
    }
}

void EditorPagePlanting::resetAllPlantStates() {
    if (page_.session()->readOnly()) return;
    page_.finishGesture();
    const Formation& document = page_.session()->document();
    // All plants change in one list and one execute call, so the session receives a single edit.
    // Pieces that are not plants pass through unchanged.
    QList<Piece> pieces = document.objects();
    for (Piece& piece : pieces)
        if (isPlantPiece(piece)) piece = plantWithDefaultState(piece);
    try {
        page_.session()->execute(document.copy({.pieces = pieces}));
    } catch (const std::exception& error) {
        page_.message(failureText(error));
    }
}

// --- automatic supports

QString EditorPagePlanting::potModeOf(bool roof, bool ground) {
    // Two check boxes fold into one stored word: both give "land", one alone "roof" or "ground",
    // none "off". The boxes unfold it again in plantingSupportOptions, so a new word has to be
    // handled in both places.
    if (roof && ground) return QStringLiteral("land");
    if (roof) return QStringLiteral("roof");
    if (ground) return QStringLiteral("ground");
    return QStringLiteral("off");
}

void EditorPagePlanting::setAutoLily(bool on) {
    // The state changes first because the saving step reads its values from there; in the other
    // order the old choice would be stored.
    page_.rebuild([on](EditorPageState& s) { s.autoLily = on; });
    persistPlantingPreferences();
}

void EditorPagePlanting::setPotBoxes(bool roof, bool ground) {
    // Both boxes are folded into one mode, so the state never holds a half-applied pair.
    page_.rebuild([mode = potModeOf(roof, ground)](EditorPageState& s) { s.autoPotMode = mode; });
    persistPlantingPreferences();
}

void EditorPagePlanting::persistPlantingPreferences() {
    if (page_.sidebar()) return;
    const EditorPageState& s = page_.state();
    // The coroutine lambda captures nothing: its parameters are kept in the coroutine frame, while
    // captures would go away with the local `saving`. The store is passed by reference and has to
    // outlive the write.
    auto saving = [](QPointer<EditorPageController> page, PlantingPreferencesStore& store,
                     PlantingPreferences value) -> QCoro::Task<void> {
        try {
            auto task = store.save(std::move(value));
            co_await task;
        } catch (const std::exception& error) {
            // The write may fail after the page is gone, so the page is checked before the message
            // is shown.
            if (page) page->message(QStringLiteral("种植设置保存失败：") + failureText(error));
        }
    };
    // The values are copied now, so a later change does not alter this write. The handle ends with
    // the method, but the QCoro task runs on.
    QCoro::Task<void> running =
        saving(QPointer<EditorPageController>(&page_), page_.context().plantingPreferences(),
               PlantingPreferences{.autoLily = s.autoLily, .potMode = s.autoPotMode});
}

// --- seed chooser and seed slots

QCoro::Task<void> EditorPagePlanting::toggleSeedChooser(bool open) {
    // A sidebar leaves its own state alone and asks the main window to open or close the panel.
    if (page_.sidebar()) {
        QPointer<EditorPagePlanting> self(this);
        std::optional<QString> failure;
        try {
            const SeedChooserAction action{open ? SeedChooserAction::Step::Open
                                                : SeedChooserAction::Step::Close};
            auto sending = sendMainAction(page_.context().windowBridge(), action);
            co_await sending;
        } catch (const std::exception& error) {
            failure = failureText(error);
        }
        // This object may have been destroyed during the wait, and page_ is reached through it, so
        // `self` has to be tested first.
        if (failure && self) page_.message(QStringLiteral("无法切换选卡面板：") + *failure);
        co_return;
    }
    page_.finishGesture();
    // Opening drops the planting tool and the selected piece and goes back to the select tool;
    // closing leaves the tool as it is.
    if (open) cancelPlanting();
    if (page_.mounted()) page_.rebuild([open](EditorPageState& s) { s.seedChooserOpen = open; });
}

void EditorPagePlanting::toggleSeedChooserFromTab() {
    auto running = [](QPointer<EditorPagePlanting> self) -> QCoro::Task<void> {
        try {
            // The sidebar sends a toggle instead of open or close, so the receiver decides from
            // its own state. The main page knows its state and asks for the opposite of it.
            if (self->page_.sidebar()) {
                auto sending = sendMainAction(self->page_.context().windowBridge(),
                                              SeedChooserAction{SeedChooserAction::Step::Toggle});
                co_await sending;
            } else {
                auto toggling = self->toggleSeedChooser(!self->page_.state().seedChooserOpen);
                co_await toggling;
            }
        } catch (const std::exception& error) {
            // An error can arrive after a wait, when the object may no longer exist, hence the
            // check here.
            if (self) self->page_.message(QStringLiteral("无法切换选卡面板：") + failureText(error));
        }
    };
    // Started and let go; failures are turned into messages inside, so nobody has to wait for the
    // result.
    QCoro::Task<void> task = running(QPointer<EditorPagePlanting>(this));
}

void EditorPagePlanting::removeSeedSlot(int index) {
    const EditorSessionPtr& session = page_.session();
    if (session->readOnly()) return;
    const Formation& document = session->document();
    if (index < 0 || index >= document.seedSlots().size()) return;
    QStringList remaining = document.seedSlots();
    // Taken as a copy, because it is compared with the selected type after the document has been
    // replaced.
    const QString removed = remaining.takeAt(index);
    // The marks are slot numbers, so those behind the removed slot move down by one and the mark
    // of the slot itself goes. Removing slot 2 turns {1, 2, 4} into {1, 3}.
    std::set<int> imitater;
    for (int slot : document.imitaterSeedSlots()) {
        if (slot < index)
            imitater.insert(slot);
        else if (slot > index)
            imitater.insert(slot - 1);
    }
    try {
        session->execute(document.copy({.seedSlots = remaining, .imitaterSeedSlots = imitater}));
    } catch (const std::exception& error) {
        // After a failed edit the card is still there, so the return keeps the selection as well.
        page_.message(failureText(error));
        return;
    }
    // A type whose card was just taken away must not stay ready for planting.
    if (page_.state().selectedType == removed) cancelPlanting();
}

// --- views

QWidget* EditorPagePlanting::plantingSupportOptions(QWidget* parent) {
    AppLanguage& language = page_.context().language();
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);

    auto* lilyRow = new QHBoxLayout;
    lilyRow->addWidget(optionLabel(language, QStringLiteral("自动垫荷叶 "), box));
    auto* lily = optionBox(language, QStringLiteral("水面"), QStringLiteral("original-autoLily"), box);
    lilyRow->addWidget(lily);
    lilyRow->addStretch();
    column->addLayout(lilyRow);

    auto* potRow = new QHBoxLayout;
    potRow->addWidget(optionLabel(language, QStringLiteral("自动垫花盆 "), box));
    auto* roof = optionBox(language, QStringLiteral("屋顶"), QStringLiteral("original-auto-pot-roof"), box);
    auto* ground = optionBox(language, QStringLiteral("陆地"), QStringLiteral("original-auto-pot-land"), box);
    potRow->addWidget(roof);
    potRow->addSpacing(8);
    potRow->addWidget(ground);
    potRow->addStretch();
    column->addLayout(potRow);

    // The updaters may hold plain pointers, because each connection ends with the page or with the
    // box it updates.
    const EditorPageController* page = &page_;
    followPageState(page_, lily, [page, lily] { lily->setChecked(page->state().autoLily); });
    followPageState(page_, roof, [page, roof] {
        const QString& mode = page->state().autoPotMode;
        // The word "land" means both kinds of ground, so it ticks this box and the other one.
        roof->setChecked(mode == u"roof" || mode == u"land");
    });
    followPageState(page_, ground, [page, ground] {
        const QString& mode = page->state().autoPotMode;
        ground->setChecked(mode == u"ground" || mode == u"land");
    });

    // Only the user's clicks change the options; the boxes showing a new state do not.
    QPointer<EditorPagePlanting> self(this);
    QObject::connect(lily, &QCheckBox::clicked, box, [self](bool on) {
        if (self) self->setAutoLily(on);
    });
    // Both boxes are read on either click, since the mode covers the pair: ticking the second
    // while the first is on gives "land".
    const auto potsChanged = [self, roof, ground] {
        if (self) self->setPotBoxes(roof->isChecked(), ground->isChecked());
    };
    QObject::connect(roof, &QCheckBox::clicked, box, potsChanged);
    QObject::connect(ground, &QCheckBox::clicked, box, potsChanged);
    return box;
}

QWidget* EditorPagePlanting::seedChooserOverlay(QWidget* parent) {
    // The state alone decides whether the overlay exists; null means there is nothing to show.
    if (!page_.state().seedChooserOpen) return nullptr;
    QPointer<EditorPagePlanting> self(this);
    auto* chooser = new OriginalSeedChooser(
        page_.context().artwork(), page_.context().language(), page_.session()->document(),
        [self](Formation formation) {
            if (!self) return;
            try {
                // The chooser only proposes a formation. The session applies it, so its document
                // and the chooser's meet again in the follow step below.
                self->page_.session()->execute(formation);
            } catch (const std::exception& error) {
                self->page_.message(failureText(error));
            }
        },
        [self] {
            if (!self) return;
            detach(self->toggleSeedChooser(false), "planting:");
        },
        page_.session()->readOnly(), parent);
    // In the coordinates of the area that holds the board (whose view lies at (3, 27)), neither
    // moved nor scaled with the board's zoom, so it ends above the area's 635 high window picture.
    chooser->setGeometry(13, 38, 655, 588);
    // Each click builds its formation from the chooser's document, so the chooser follows the
    // session at once: a second click, or an edit made elsewhere while it is open (the sun, a
    // toolbox edit, undo), must not be overwritten by the document the chooser was opened with.
    QPointer<OriginalSeedChooser> shown(chooser);
    const auto follow = [self, shown] {
        if (!self || !shown) return;
        const EditorSessionPtr& session = self->page_.session();
        // There may be no session for a moment while it is being exchanged; the chooser then keeps
        // what it shows.
        if (!session) return;
        shown->setReadOnly(session->readOnly());
        // The comparison avoids setting a document the chooser already has, as after many rebuilds
        // that touch only the page's state.
        if (shown->model().document() != session->document()) shown->setDocument(session->document());
    };
    QObject::connect(&page_, &EditorPageController::rebuilt, chooser, follow);
    QObject::connect(&page_, &EditorPageController::sessionChanged, chooser, follow);
    return chooser;
}

namespace {

// The tap areas over the cards of the board's seed bank. It follows the page: the cards are laid
// out anew after every rebuild, and in board units scaled to the layer's own size, which the board
// keeps equal to the board's shown rectangle.
class SeedSlotLayer : public QWidget {
  public:
    SeedSlotLayer(EditorPagePlanting& planting, EditorPageController& page, QWidget* parent)
        : QWidget(parent), planting_(&planting), page_(&page) {
        // The layer is the connection's context, so no refresh arrives after it is destroyed.
        QObject::connect(&page, &EditorPageController::rebuilt, this, [this] { refresh(); });
        refresh();
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // The buttons keep no size of their own: each change of the layer's size computes their
        // places and the mask again.
        place();
    }

  private:
    void refresh() {
        if (!page_) return;
        const Formation& document = page_->session()->document();
        // With the card display switched off the list is empty, so the tap areas vanish together
        // with the cards.
        const QStringList cards =
            document.display().isOn(QStringLiteral("卡槽")) ? document.seedSlots() : QStringList();
        // This runs after each rebuild of the page, most of which may not concern the cards. An
        // unchanged list keeps its buttons.
        if (cards == shown_) return;
        shown_ = cards;
        // A tap that removes a card rebuilds the page from inside its own click.
        for (QPushButton* tap : taps_) {
            // Deletion comes later, so the old button is hidden at once and loses its name; a
            // search by name then finds the new button and not the one waiting to be deleted.
            tap->hide();
            tap->setObjectName(QString());
            tap->deleteLater();
        }
        taps_.clear();
        AppLanguage& language = page_->context().language();
        // Cards beyond the painter's number of slots get no tap area.
        for (int index = 0; index < cards.size() && index < BoardPainter::kSeedSlots; ++index) {
            auto* tap = new QPushButton(this);
            tap->setObjectName(QStringLiteral("board-seed-return-%1").arg(index));
            tap->setFlat(true);
            tap->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
            const ObjectSpec* spec = ObjectSpec::find(cards.at(index));
            // A card of unknown type is announced by its raw id, so the button still has a name
            // for screen readers.
            tap->setAccessibleName(language.text(QStringLiteral("返回")) + QLatin1Char(' ') +
                                   language.text(spec ? spec->name : cards.at(index)));
            // The captured index stays right because a changed card list replaces all buttons. The
            // read-only state is asked at the click, since it can change without a new list.
            QObject::connect(tap, &QPushButton::clicked, this, [this, index] {
                if (planting_ && page_ && !page_->session()->readOnly()) planting_->removeSeedSlot(index);
            });
            tap->show();
            taps_.append(tap);
        }
        place();
    }

    void place() {
        // Slot bounds are given on a board of 800 x 600. A layer of 1200 x 900 makes both factors
        // 1.5, so 40 board units become 60 pixels.
        const double sx = width() / 800.0;
        const double sy = height() / 600.0;
        QRegion taps;
        for (int index = 0; index < taps_.size(); ++index) {
            const QRectF bounds = BoardPainter::seedSlotBounds(index);
            // Rounded outward to whole pixels, so the tap area covers the scaled card completely.
            const QRect local =
                QRectF(bounds.x() * sx, bounds.y() * sy, bounds.width() * sx, bounds.height() * sy)
                    .toAlignedRect();
            taps_[index]->setGeometry(local);
            // The mask is gathered from the same rectangles. Without cards it shrinks to one
            // corner pixel, because an empty region would remove the mask and the layer would then
            // cover the board.
            taps += local;
        }
        // Only the cards take the taps; the rest of the board stays reachable underneath.
        setMask(taps.isEmpty() ? QRegion(0, 0, 1, 1) : taps);
    }

    QPointer<EditorPagePlanting> planting_;
    QPointer<EditorPageController> page_;
    QStringList shown_;
    QList<QPushButton*> taps_;
};

}  // namespace

QWidget* EditorPagePlanting::seedSlotAreas(QWidget* parent) {
    auto* layer = new SeedSlotLayer(*this, page_, parent);
    // Starts at the board's unscaled size, where both factors are 1, until the board gives the
    // layer its shown size.
    layer->resize(800, 600);
    return layer;
}

// --- installation

void installPlanting(EditorPageController& page) {
    // The page owns this object as its child, so the hooks and factories stored in the page can
    // capture the plain pointer.
    auto* planting = new EditorPagePlanting(page);
    EditorPageHooks& hooks = page.hooks();
    hooks.plantingPiece = [planting](int row, int col, bool preview) {
        return planting->plantingPiece(row, col, preview);
    };
    hooks.replacePlanting = [planting](QList<Piece> pieces, const Piece& piece) {
        return planting->replacePlanting(std::move(pieces), piece);
    };
    hooks.plantingFeedback = [planting](const Piece& piece) { planting->plantingFeedback(piece); };
    hooks.growthEffects = [planting] { return planting->growthEffects(); };
    hooks.resetPlantState = [planting](QPointF position) { planting->resetPlantState(position); };
    hooks.cancelPlanting = [planting] { planting->cancelPlanting(); };
    hooks.clearPlantingFeedback = [planting] { planting->clearPlantingFeedback(); };
    hooks.toggleSeedChooserFromTab = [planting] { planting->toggleSeedChooserFromTab(); };
    // The main page stores the options when it takes over a toolbox state that changed them.
    hooks.persistPlantingPreferences = [planting] { planting->persistPlantingPreferences(); };
    // The factories ignore the page they are handed, since the planting object already belongs to
    // exactly one.
    EditorPageViews& views = page.views();
    views.seedChooser = [planting](EditorPageController&, QWidget* parent) {
        return planting->seedChooserOverlay(parent);
    };
    views.seedSlotAreas = [planting](EditorPageController&, QWidget* parent) {
        return planting->seedSlotAreas(parent);
    };
    views.plantingSupportOptions = [planting](EditorPageController&, QWidget* parent) {
        return planting->plantingSupportOptions(parent);
    };
}

}  // namespace nuv
