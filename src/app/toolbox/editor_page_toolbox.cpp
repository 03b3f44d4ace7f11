/*
 * Turns taps and settings from the editor's toolbox into changes of the page state or of the
 * session's document. Choices are written by lambdas passed to rebuild(), while edits of the
 * formation go through changePiece() or the session's execute(), whose exceptions become messages.
 * Choosing a frame, formatting and importing a code are coroutines: they hold a QPointer to the
 * toolbox and test it after a suspension before going on with the page. Functions set in services_
 * replace or extend steps such as tab selection, clipboard access and navigation. installToolbox()
 * connects the toolbox to the page's hooks and views.
 */
#include "app/toolbox/editor_page_toolbox.h"
#include "app/editor_page/window_exchange/window_actions.h"

#include "app/toolbox/toolbox_view.h"
#include "domain/errors.h"
#include "domain/formation_formatter.h"
#include "domain/json.h"
#include "domain/original_catalog.h"
#include "domain/placement_layout.h"
#include "domain/text.h"
#include "editor/original_assets.h"
#include "editor/sprite_names.h"
#include "library/library_presets.h"
#include "platform/app_language.h"
#include "platform/original_audio.h"
#include "platform/window_bridge.h"
#include "widgets/dialog_finished.h"

#include <QClipboard>
#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QGuiApplication>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>

namespace nuv {
namespace {

// A code as decoded on a worker thread: the trimmed text, and the formation or why there is none.
struct DecodedCode {
    // The fields tell three outcomes apart: an empty text means there was nothing to decode, a set
    // formation means success, and otherwise `failure` holds the reason.
    QString text;
    std::optional<Formation> formation;
    QString failure;
};

// A standard exception from the decoder is caught on the worker and returned as text, so the
// awaiting coroutine gets an ordinary result and decides itself how to report it.
QFuture<DecodedCode> decodeCode(QString raw) {
    return QtConcurrent::run([raw = std::move(raw)]() mutable {
        DecodedCode decoded;
        decoded.text = trimWhiteSpace(raw);
        // Lets go of the untrimmed text before decoding starts, so that a long code need not stay
        // in memory twice. This assignment is why the lambda is mutable.
        raw = QString();
        if (decoded.text.isEmpty()) return decoded;
        try {
            decoded.formation = FormationExchange::decode(decoded.text);
        } catch (const std::exception& error) {
            decoded.failure = failureText(error);
        }
        return decoded;
    });
}


// toggleEffect() keeps at most one of these four on: switching one on first removes the others.
// Effects outside the list combine freely.
const QStringList kExclusiveEffects = {QStringLiteral("模仿者"), QStringLiteral("阴影"),
                                       QStringLiteral("我是僵尸"), QStringLiteral("灰烬")};

}  // namespace

// The page becomes the QObject parent, so it deletes the toolbox, and of() can find the toolbox
// among the page's children.
EditorPageToolbox::EditorPageToolbox(EditorPageController& page) : QObject(&page), page_(&page) {
    setObjectName(QStringLiteral("editor-page-toolbox"));
}

// Gives one toolbox per page: the first call creates it as a child of the page, and later calls
// find that child. Only direct children are searched, so objects deeper in the tree do not count.
EditorPageToolbox& EditorPageToolbox::of(EditorPageController& page) {
    if (auto* existing = page.findChild<EditorPageToolbox*>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new EditorPageToolbox(page);
}

bool EditorPageToolbox::readOnly() const {
    return page_->session()->readOnly();
}

// --- tabs

ToolboxPage EditorPageToolbox::pageFor(const EditorPageState& state) {
    // An open preset group wins over the tab number, which keeps its value underneath; chooseTab()
    // closes the group by resetting it.
    if (state.presetGroup) return ToolboxPage::PresetList;
    switch (state.toolboxTab) {
        case 1:
            return ToolboxPage::QuickLayouts;
        case 3:
            return ToolboxPage::Mirrors;
        case 4:
            return ToolboxPage::Transfer;
        case 5:
            return ToolboxPage::Settings;
        // Tab 2 has no case of its own and arrives here, as does a number outside the known tabs.
        default:
            return ToolboxPage::Cards;
    }
}

// Index 0 is not a tab but the way out of the page, which is why pageFor() has no case for it.
void EditorPageToolbox::chooseTab(int index) {
    if (index == 0) {
        page_->leave();
        return;
    }
    // Checked before the service is asked, so the service receives only indexes from 1 to
    // kToolboxTabCount - 1.
    if (index < 1 || index >= kToolboxTabCount) return;
    if (services_.selectToolboxTab) {
        services_.selectToolboxTab(index);
        return;
    }
    const EditorPageState& state = page_->state();
    // Choosing the current tab again matters only while a preset group is open: with tab 3 and a
    // group open, choosing 3 clears the group and pageFor() returns to Mirrors.
    if (index == state.toolboxTab && !state.presetGroup) return;
    page_->rebuild([index](EditorPageState& s) {
        s.toolboxTab = index;
        s.presetGroup.reset();
    });
}

// --- cards tab

QStringList EditorPageToolbox::cardsOf(const QString& category) {
    if (category == QStringLiteral("植物")) {
        return {"pea",       "sunflower", "cherry",    "wallnut",    "potato",      "snow",    "chomper",
                "repeater",  "puff",      "sunshroom", "fume",       "gravebuster", "hypno",   "scaredy",
                "ice",       "doom",      "lily",      "squash",     "threepea",    "tangle",  "jalapeno",
                "spikeweed", "torch",     "tallnut",   "seashroom",  "plantern",    "cactus",  "blover",
                "splitpea",  "starfruit", "pumpkin",   "magnet",     "cabbage",     "pot",     "kernel",
                "coffee",    "garlic",    "umbrella",  "marigold",   "melon",       "gatling", "doubleSun",
                "gloom",     "cattail",   "winter",    "goldmagnet", "spike",       "cob"};
    }
    if (category == QStringLiteral("僵尸")) {
        return {"zombie",  "flag",     "cone",         "pole",     "bucket",     "newspaper",
                "screen",  "football", "dancer",       "backup",   "ducky",      "snorkel",
                "zomboni", "dolphin",  "jack",         "balloon",  "digger",     "pogo",
                "yeti",    "bungee",   "ladderZombie", "catapult", "gargantuar", "Redeyed_Gargantuar",
                "imp"};
    }
    if (category == QStringLiteral("物品效果")) {
        return {"ladder",   "grave",      "rake",         "Stripe", "crater",
                "ScaryPot", "SnowFlakes", "BungeeTarget", "Ice"};
    }
    // An unknown category has no cards; neither has the empty one that toggleCategory() leaves
    // behind when the open category is tapped again.
    return {};
}

void EditorPageToolbox::toggleCategory(const QString& category) {
    page_->rebuild(
        [category](EditorPageState& s) { s.category = s.category == category ? QString() : category; });
}

// Both conditions are needed: selectedType survives a change of tool, so after useShovel() the
// type still matches but the card must no longer be highlighted.
bool EditorPageToolbox::cardHighlighted(const QString& type) const {
    const EditorPageState& state = page_->state();
    return state.selectedType == type && state.tool == QStringView(kToolPlace);
}

QCoro::Task<void> EditorPageToolbox::tapCard(QString type) {
    if (readOnly()) co_return;
    // A second tap on the highlighted card ends planting. In batch mode it goes on instead, so
    // that the same card can be placed again.
    if (!page_->state().batchSelectionMode && cardHighlighted(type)) {
        page_->cancelPlanting();
        co_return;
    }
    page_->rebuild([type](EditorPageState& s) {
        // A piece that stayed selected would take precedence over the tapped card in
        // chooseAppearance() and supply its type and frame.
        s.selectedId.reset();
        s.selectedType = type;
        s.tool = QString::fromUtf16(kToolPlace);
    });
    const EditorPageState& state = page_->state();
    // Grow mode 0 asks for a frame first, and chooseAppearance() then does the batch placement
    // itself once a frame is chosen. The other modes place directly, so one tap never places
    // twice.
    if (state.growMode == 0) {
        QCoro::Task<void> choosing = chooseAppearance(state.batchSelectionMode);
        co_await choosing;
    } else if (state.batchSelectionMode && services_.batchPlace) {
        QCoro::Task<void> placing = services_.batchPlace();
        co_await placing;
    }
}

// Leaving batch mode also clears the batch selection, while entering it leaves the selection as it
// is. A set service takes over both steps.
void EditorPageToolbox::setSelectionMode(bool batch) {
    if (services_.setSelectionMode) {
        services_.setSelectionMode(batch);
        return;
    }
    page_->rebuild([batch](EditorPageState& s) { s.batchSelectionMode = batch; });
    if (!batch) page_->clearBatchSelection();
}

void EditorPageToolbox::toggleBatchSelectors() {
    page_->rebuild([](EditorPageState& s) { s.batchSelectorsVisible = !s.batchSelectorsVisible; });
}

void EditorPageToolbox::setShovelFilter(const QString& filter) {
    page_->rebuild([filter](EditorPageState& s) { s.shovelFilter = filter; });
}

void EditorPageToolbox::useShovel() {
    if (readOnly()) return;
    // Ends a gesture in progress while the old tool is still set; after the rebuild it would be
    // finished under the shovel.
    page_->finishGesture();
    page_->rebuild([](EditorPageState& s) { s.tool = QString::fromUtf16(kToolShovel); });
}

// --- appearance

void EditorPageToolbox::changeSelected(const std::function<Piece(const Piece&)>& change) {
    // With nothing selected this does nothing, and the callers have then changed only the page
    // state. The try block covers the callback as well as changePiece(), because building the
    // altered copy may throw too.
    const std::optional<Piece> piece = page_->selected();
    if (!piece) return;
    try {
        page_->changePiece(change(*piece));
    } catch (const std::exception& error) {
        page_->message(QStringLiteral("操作失败：") + failureText(error));
    }
}

void EditorPageToolbox::toggleEffect(const QString& effect) {
    if (readOnly()) return;
    const bool imitater = effect == QStringLiteral("模仿者");
    const bool placing = page_->state().tool == QStringView(kToolPlace);
    bool clearBatch = false;
    // The lambda captures locals by reference, so it has to run before rebuild() returns;
    // `clearBatch` carries its decision out to the code below.
    page_->rebuild([&](EditorPageState& s) {
        if (s.effects.contains(effect)) {
            s.effects.remove(effect);
        } else {
            // With 阴影 on, tapping 灰烬 removes all four exclusive names and then inserts 灰烬; other
            // effects in the set stay.
            if (kExclusiveEffects.contains(effect))
                for (const QString& exclusive : kExclusiveEffects) s.effects.remove(exclusive);
            s.effects.insert(effect);
        }
        // Outside the place tool this effect doubles as a tool: switching it on selects the
        // imitate tool, switching it off returns to the select tool. The early return below then
        // leaves the pieces unchanged.
        if (imitater && !placing) {
            s.selectedId.reset();
            s.tool = QString::fromUtf16(s.effects.contains(effect) ? kToolImitate : kToolSelect);
            clearBatch = true;
        }
    });
    if (clearBatch) {
        page_->clearBatchSelection();
        return;
    }
    // Read after the rebuild, so the selected piece receives the whole new set and not just the
    // effect that was toggled.
    const QStringList effects = page_->state().effects.values();
    changeSelected([&effects](const Piece& piece) { return piece.copy({.effects = effects}); });
}

// Writes the flag twice: into the page state, and through changeSelected() into the selected piece
// if there is one. setVertical() works the same way.
void EditorPageToolbox::setFlip(bool flip) {
    if (readOnly()) return;
    page_->rebuild([flip](EditorPageState& s) { s.flip = flip; });
    changeSelected([flip](const Piece& piece) { return piece.copy({.flipped = flip}); });
}

void EditorPageToolbox::setVertical(bool vertical) {
    if (readOnly()) return;
    page_->rebuild([vertical](EditorPageState& s) { s.vertical = vertical; });
    changeSelected([vertical](const Piece& piece) { return piece.copy({.flippedVertical = vertical}); });
}

void EditorPageToolbox::setGrowMode(int mode) {
    // Modes run from 0 to 7, and others are ignored without a message. Mode 0 is the one that
    // makes tapCard() open the frame picker.
    if (readOnly() || mode < 0 || mode > 7) return;
    page_->rebuild([mode](EditorPageState& s) { s.growMode = mode; });
}

// Returns nullopt only if the manifest has no sheet part for the type. A missing or wrongly typed
// value inside the part falls back to a default instead, so a sheet is still returned.
std::optional<EditorPageToolbox::FrameSheet> EditorPageToolbox::frameSheet(const QString& type) const {
    const Json* last = spriteSheetPart(page_->context().artwork().spritesManifest(), type);
    if (!last) return std::nullopt;
    const auto number = [last](const char* key, double fallback) {
        const auto value = last->find(key);
        return value != last->end() && value->is_number() ? value->get<double>() : fallback;
    };
    const auto clampCount = [](double value) {
        // The order matters: NaN and infinity are caught first and the range is limited before the
        // cast, since converting a double that does not fit an int is undefined. So 3.7 gives 3, 0
        // gives 1 and 250 gives 100.
        if (!std::isfinite(value)) return 1;
        return static_cast<int>(std::clamp(std::trunc(value), 1.0, 100.0));
    };
    FrameSheet sheet;
    const auto path = last->find("path");
    sheet.part.path =
        path != last->end() && path->is_string() ? fromUtf8(path->get<std::string>()) : QString();
    sheet.part.rw = number("rw", 0);
    sheet.part.rh = number("rh", 0);
    // Width and height fall back to rw and rh, which therefore have to be read first.
    sheet.part.w = number("w", sheet.part.rw);
    sheet.part.h = number("h", sheet.part.rh);
    sheet.rows = clampCount(number("rows", 1));
    sheet.cols = clampCount(number("cols", 1));
    return sheet;
}

// Asks for a frame, stores it in the page state and gives it to the selected piece if there is
// one. With `place` set it continues with the batch placement; a cancelled picker or a page that
// has moved on ends it before anything is changed.
QCoro::Task<void> EditorPageToolbox::chooseAppearance(bool place) {
    QPointer<EditorPageToolbox> self(this);
    EditorPageController& page = *page_;
    EngineContext& context = page.context();
    const EditorSessionPtr session = page.session();
    const QString token = page.documentToken();
    const QString text = session->documentText();
    const QString type = page.state().selectedType;
    // The user can edit, change the document or tap another card during a suspension. The answer
    // counts only if session, token, document text and card type are all as they were at the
    // start. `self` is tested first because the rest reads through it.
    const auto stillCurrent = [&]() {
        return self && self->page_ && self->page_->mounted() && self->page_->session() == session &&
               self->page_->documentToken() == token && session->documentText() == text &&
               self->page_->state().selectedType == type;
    };

    // A failed load does not keep the picker closed: without artwork it finds no sheet and says
    // so, and the other two loads are only awaited so that names and texts are settled.
    QFuture<void> artwork = context.artwork().ensureLoaded();
    // Started before the first co_await, like the artwork load above and the language load below,
    // so the three can overlap instead of waiting for one another.
    QFuture<void> previews = context.libraryPresets().ensurePreviewIndex();
    QCoro::Task<void> language = context.language().load();
    try {
        co_await artwork;
    } catch (const std::exception& error) {
        qWarning().noquote() << "the frame picker's artwork failed:" << failureText(error);
    }
    try {
        co_await previews;
    } catch (const std::exception& error) {
        qWarning().noquote() << "the frame picker's preview index failed:" << failureText(error);
    }
    try {
        co_await language;
    } catch (const std::exception& error) {
        qWarning().noquote() << "the frame picker's language failed:" << failureText(error);
    }
    if (!stillCurrent()) co_return;

    // A selected piece decides type and starting frame; without one, the chosen card and the frame
    // stored in the page state are used.
    const std::optional<Piece> selected = page.selected();
    const QString shownType = selected ? selected->type() : type;
    const std::optional<FrameSheet> sheet = frameSheet(shownType);
    if (!sheet) {
        page.message(QStringLiteral("此对象没有可选外表"));
        co_return;
    }
    const ObjectSpec* spec = ObjectSpec::find(shownType);
    const QString name = spec ? spec->name : shownType;
    const std::pair<int, int> current = selected ? std::pair{selected->frameRow(), selected->frameCol()}
                                                 : std::pair{page.state().frameRow, page.state().frameCol};

    QPointer<FramePickerDialog> dialog = new FramePickerDialog(
        context.artwork(), context.language(), name, sheet->part, sheet->rows, sheet->cols, current, host_);
    // open() returns at once and the page stays usable behind the dialog, which is why
    // stillCurrent() is asked again once the answer is in.
    dialog->open();
    auto waiting =
        acceptedValue(dialog.data(), [](FramePickerDialog& picker) { return picker.chosenFrame(); });
    const std::optional<std::pair<int, int>> chosen = co_await waiting;
    if (!chosen || !stillCurrent()) co_return;
    const auto [row, col] = *chosen;
    page.rebuild([row, col](EditorPageState& s) {
        s.frameRow = row;
        s.frameCol = col;
    });
    if (selected) {
        try {
            // `selected` was taken before the dialog opened. Copying from it loses no later edit,
            // because stillCurrent() has just found the document text unchanged.
            page.changePiece(selected->copy({.frameRow = row, .frameCol = col}));
        } catch (const std::exception& error) {
            page.message(QStringLiteral("操作失败：") + failureText(error));
        }
    }
    // The mode is read again, since batch mode may have been switched off while the picker was
    // open.
    if (place && page.state().batchSelectionMode && services_.batchPlace) {
        QCoro::Task<void> placing = services_.batchPlace();
        co_await placing;
    }
}

void EditorPageToolbox::updateArtwork() {
    EditorPageState& state = page_->writableState();
    // The flag merges requests: ten calls within one turn of the event loop queue a single
    // rebuild.
    if (!page_->mounted() || state.artworkUpdateQueued) return;
    state.artworkUpdateQueued = true;
    // Passing `this` as the context object drops the queued call if the toolbox is destroyed
    // first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before rebuilding, so that a request made during the rebuild queues another one,
        // and cleared even if the page is no longer mounted, so that the flag cannot stay set.
        page_->writableState().artworkUpdateQueued = false;
        if (page_->mounted()) page_->rebuildDirectly();
    });
}

// --- sound

QCoro::Task<void> EditorPageToolbox::applyLevel(bool music, int level) {
    QPointer<EditorPageToolbox> self(this);
    OriginalAudio& audio = page_->context().audio();
    // Dividing by 4.0 keeps the fraction: levels 0 to 4 become 0, 0.25, 0.5, 0.75 and 1. An
    // integer division would turn levels 1 to 3 into 0.
    QCoro::Task<void> setting = music ? audio.setMusicVolume(level / 4.0) : audio.setSoundVolume(level / 4.0);
    co_await setting;
    // Rebuilds once more after the audio call has completed, because plantingSoundsUnavailable()
    // reads the audio status and may now answer differently.
    if (self && self->page_ && self->page_->mounted()) self->page_->rebuildDirectly();
}

void EditorPageToolbox::setMusicLevel(int level) {
    if (level < 0 || level > 4) return;
    page_->rebuild([level](EditorPageState& s) { s.musicLevel = level; });
    // The new level is already in the state, so the control shows it at once; the audio call runs
    // on detached.
    detach(applyLevel(true, level), "setting the music volume failed:");
}

void EditorPageToolbox::setSoundLevel(int level) {
    if (level < 0 || level > 4) return;
    page_->rebuild([level](EditorPageState& s) { s.soundLevel = level; });
    detach(applyLevel(false, level), "setting the sound volume failed:");
}

bool EditorPageToolbox::plantingSoundsUnavailable() const {
    // A missing sound is reported only while the sound level is above 0, since at level 0 nothing
    // would be heard anyway.
    return page_->context().audio().soundStatus() == QStringLiteral("missingAsset") &&
           page_->state().soundLevel > 0;
}

// --- settings tab

bool EditorPageToolbox::edit(const Formation& document) {
    // Returns what execute() answers, or false after an exception, which has then already been
    // shown as a message.
    try {
        return page_->session()->execute(document);
    } catch (const std::exception& error) {
        page_->message(QStringLiteral("操作失败：") + failureText(error));
        return false;
    }
}

void EditorPageToolbox::setFog(int columns) {
    if (readOnly() || columns < 0 || columns > kMaxFogColumns) return;
    const Formation& document = page_->session()->document();
    // Column count and the 迷雾 switch change in one edit so that they cannot disagree: 3 columns
    // turn the switch on, 0 columns turn it off.
    edit(document.copy(
        {.fogColumns = columns, .display = document.display().with(QStringLiteral("迷雾"), columns > 0)}));
}

void EditorPageToolbox::setDisplay(const QString& key, bool on) {
    if (readOnly()) return;
    const Formation& document = page_->session()->document();
    edit(document.copy({.display = document.display().with(key, on)}));
}

void EditorPageToolbox::setSunAndSeedBank(bool on) {
    if (readOnly()) return;
    const Formation& document = page_->session()->document();
    // Both switches are set on the same display value and executed as a single edit, so one cannot
    // change without the other.
    edit(document.copy(
        {.display = document.display().with(QStringLiteral("阳光"), on).with(QStringLiteral("卡槽"), on)}));
}

void EditorPageToolbox::applySunValue() {
    if (readOnly()) return;
    bool ok = false;
    const int value = trimWhiteSpace(page_->state().sunController->text()).toInt(&ok);
    // `ok` is false for text that is not a number and for one too large for an int, so the range
    // test alone would not do: toInt() returns 0 in those cases, which lies within the range.
    if (!ok || value < 0 || value > kMaxSunValue) {
        page_->message(QStringLiteral("请输入范围内的整数"));
        return;
    }
    edit(page_->session()->document().copy({.sunValue = value}));
}

void EditorPageToolbox::setWindowStyle(int style) {
    // Styles 1 to 3 exist here. Read-only sessions may change it too, since it touches only the
    // page state and not the document.
    if (style < 1 || style > 3) return;
    page_->rebuild([style](EditorPageState& s) { s.windowStyle = style; });
}

// --- transfer tab

void EditorPageToolbox::setExportScale(double scale) {
    page_->rebuild([scale](EditorPageState& s) { s.exportScale = scale; });
}

void EditorPageToolbox::setExportBackground(bool on) {
    page_->rebuild([on](EditorPageState& s) { s.exportBackground = on; });
}

void EditorPageToolbox::setPokerWidth(bool on) {
    page_->rebuild([on](EditorPageState& s) { s.pokerWidth = on; });
}

bool EditorPageToolbox::mirrorsFull() const {
    return page_->state().mirrors.size() >= kMaxMirrors;
}

// --- live formation code

void EditorPageToolbox::refreshFormationOutput() {
    EditorPageState& state = page_->writableState();
    const Formation& document = page_->session()->document();
    // Encoding is skipped when neither the format nor the document has changed since the last run.
    // The format is compared first because that is far cheaper than comparing documents.
    if (state.outputDocument && state.outputDocumentFormat == state.outputFormat &&
        *state.outputDocument == document)
        return;
    // Counts the runs that really computed the output, not the calls.
    ++outputGenerations_;
    // Recorded before encoding and kept if that fails, so an unsupported document is not tried
    // again until it or the format changes.
    state.outputDocument = document;
    state.outputNotice = state.outputFormat == FormationFormat::Toolkit
                             ? PlacementLayout::prepare(document).notice()
                             : QString();
    state.outputDocumentFormat = state.outputFormat;
    QString text;
    try {
        const QStringList issues = FormationExchange::exportIssues(document, state.outputFormat);
        if (issues.isEmpty()) {
            text = FormationExchange::encode(document, state.outputFormat);
            state.outputError.reset();
        } else {
            // Lists at most three issues and counts the rest: with five issues, three lines are
            // followed by 另有 2 项。
            QString error = QStringLiteral("当前格式不支持：\n") + issues.mid(0, 3).join(QLatin1Char('\n'));
            if (issues.size() > 3)
                error +=
                    QStringLiteral("\n另有 ") + QString::number(issues.size() - 3) + QStringLiteral(" 项。");
            state.outputError = error;
        }
    } catch (const std::exception& error) {
        text.clear();
        state.outputError = QStringLiteral("当前阵型无法用此格式表示：") + failureText(error);
    }
    // Also set after a failure, when the text is empty, so that the code of an earlier document
    // does not remain in the field.
    state.outputController->setText(text);
}

void EditorPageToolbox::selectOutputFormat(FormationFormat format) {
    // Only the format is stored; refreshFormationOutput() notices at its next run that it differs
    // from outputDocumentFormat and encodes again.
    page_->rebuild([format](EditorPageState& s) { s.outputFormat = format; });
}

QCoro::Task<void> EditorPageToolbox::formatForOutput(std::optional<FormationFormat> format) {
    QPointer<EditorPageToolbox> self(this);
    EditorPageController& page = *page_;
    const FormationFormat chosen = format.value_or(page.state().outputFormat);
    try {
        // A sidebar changes nothing itself but sends the request to the main window. The format
        // was resolved above, so the main window gets the one chosen here even when the caller
        // passed none.
        if (page.sidebar()) {
            QCoro::Task<void> forwarding =
                sendMainAction(page.context().windowBridge(), FormatForOutputAction{chosen});
            co_await forwarding;
            co_return;
        }
        // Has to come before the document is read, so that the result of a gesture in progress is
        // part of what gets formatted.
        page.finishGesture();
        const EditorSessionPtr session = page.session();
        const Formation formatted = FormationFormatter::format(session->document(), chosen);
        // A read-only session cannot take the edit, so the formatted formation is opened through
        // navigation under the same name.
        if (session->readOnly()) {
            if (!services_.navigateFormation) throw StateError(QStringLiteral("无法打开格式化后的阵型"));
            QCoro::Task<void> navigating = services_.navigateFormation(formatted, session->name());
            co_await navigating;
        } else {
            session->execute(formatted);
        }
        if (!self || !self->page_ || !self->page_->mounted()) co_return;
        page.clearBatchSelection();
        page.rebuild([](EditorPageState& s) { s.selectedId.reset(); });
    } catch (const std::exception& error) {
        if (self && self->page_) self->page_->message(QStringLiteral("无法格式化：") + failureText(error));
    }
}

QCoro::Task<void> EditorPageToolbox::pasteAndLoadFormation() {
    QPointer<EditorPageToolbox> self(this);
    EditorPageController& page = *page_;
    // A second tap during a running import is ignored. The busy scope below lives as long as the
    // coroutine's body, so it ends on an early co_return and after an exception alike.
    if (page.state().pasting) co_return;
    EditorPageController::BusyScope busy(page, &EditorPageState::pasting);
    QString text;
    if (services_.readClipboard) {
        text = services_.readClipboard();
    } else if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        text = clipboard->text();
    }
    try {
        // Trimming copies the whole code and decoding reads all of it: both off the GUI thread.
        auto decoding = decodeCode(std::move(text));
        const DecodedCode decoded = co_await decoding;
        if (!self || !self->page_) co_return;
        if (decoded.text.isEmpty()) {
            page.message(QStringLiteral("剪贴板中没有阵型码"));
            co_return;
        }
        // Turns the worker's failure text back into an exception, so that a bad code, a missing
        // navigation service and a failed navigation share one handler.
        if (!decoded.formation) throw FormatError(decoded.failure);
        if (!services_.navigateFormation) throw StateError(QStringLiteral("无法载入阵型"));
        QCoro::Task<void> navigating = services_.navigateFormation(*decoded.formation, QStringLiteral("导入阵型"));
        co_await navigating;
        if (!self || !self->page_ || !self->page_->mounted()) co_return;
        // The input field is filled only after the navigation has succeeded, so a failed paste
        // leaves its earlier text in place.
        page.state().pasteController->setText(decoded.text);
        page.clearBatchSelection();
        page.rebuild([](EditorPageState& s) { s.selectedId.reset(); });
        page.fit();
    } catch (const std::exception& error) {
        // The precise reason goes to the log and the user sees a general hint, whereas loadInput()
        // shows the reason itself.
        qInfo().noquote() << "paste import failed:" << failureText(error);
        if (self && self->page_)
            self->page_->message(QStringLiteral("粘贴导入失败，请检查阵型码是否完整、格式是否正确"));
    }
}

QCoro::Task<void> EditorPageToolbox::loadInput() {
    QPointer<EditorPageToolbox> self(this);
    EditorPageController& page = *page_;
    try {
        // The field's text is shared, not copied; trimming and decoding run off the GUI thread.
        auto decoding = decodeCode(page.state().pasteController->text());
        const DecodedCode decoded = co_await decoding;
        if (!self || !self->page_) co_return;
        if (!decoded.formation) throw FormatError(decoded.failure);
        if (!services_.navigateFormation) throw StateError(QStringLiteral("无法载入阵型"));
        QCoro::Task<void> navigating = services_.navigateFormation(*decoded.formation, QStringLiteral("载入阵型"));
        co_await navigating;
        // Checked again because the navigation was a second suspension, during which the page may
        // have been closed or unmounted.
        if (!self || !self->page_ || !self->page_->mounted()) co_return;
        page.clearBatchSelection();
        page.rebuild([](EditorPageState& s) { s.selectedId.reset(); });
        page.fit();
    } catch (const std::exception& error) {
        if (self && self->page_) self->page_->message(QStringLiteral("载入失败：") + failureText(error));
    }
}

void EditorPageToolbox::copyOutput() {
    const EditorPageState& state = page_->state();
    // While an error is set the output field holds no code, and copying would overwrite the
    // clipboard with nothing.
    if (state.outputError) return;
    const QString text = state.outputController->text();
    if (services_.writeClipboard) {
        services_.writeClipboard(text);
    } else if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(text);
    }
}

void EditorPageToolbox::clearInput() {
    page_->state().pasteController->setText(QString());
}

QString EditorPageToolbox::layoutNoticeLine() const {
    const QString& notice = page_->state().outputNotice;
    if (notice.isEmpty()) return {};
    const AppLanguage& language = page_->context().language();
    QStringList parts;
    // The notice is translated piece by piece and joined again with the separator of the language:
    // 甲；乙 leads to two lookups, joined by "; " in English. Empty parts are dropped, so a trailing
    // separator adds nothing.
    for (const QString& part : notice.split(QStringLiteral("；"), Qt::SkipEmptyParts))
        parts << language.text(part);
    const QString joined = parts.join(language.isEnglish() ? QStringLiteral("; ") : QStringLiteral("；"));
    return language.text(QStringLiteral("Toolkit 阵型码：") + joined +
                         QStringLiteral("；原阵图保留，游戏应用可包含僵尸。"));
}

bool EditorPageToolbox::documentHasZombies() const {
    const QList<Piece>& pieces = page_->session()->document().objects();
    return std::any_of(pieces.begin(), pieces.end(), [](const Piece& piece) {
        const ObjectSpec* spec = ObjectSpec::find(piece.type());
        // A type without a spec counts as no zombie instead of being dereferenced.
        return spec && spec->isZombie();
    });
}

// --- installation

void installToolbox(EditorPageController& page) {
    EditorPageToolbox& toolbox = EditorPageToolbox::of(page);
    // The hooks are stored in the page and may be called when the toolbox is gone; the guarded
    // pointer is then null and the call does nothing.
    QPointer<EditorPageToolbox> guarded(&toolbox);
    page.hooks().refreshFormationOutput = [guarded] {
        if (guarded) guarded->refreshFormationOutput();
    };
    page.hooks().updateArtwork = [guarded] {
        if (guarded) guarded->updateArtwork();
    };
    page.views().toolboxContents = [](EditorPageController& controller, QWidget* parent) -> QWidget* {
        return new ToolboxView(controller, parent);
    };
    // The cards tab shows the batch controls and the planting support options that the batch
    // and planting features build for the page (installed before the toolbox).
    ToolboxServices& services = toolbox.services();
    // Fills only what is still unset, so services provided earlier keep precedence over the page's
    // views.
    if (!services.webBatchControls) services.webBatchControls = page.views().batchControls;
    if (!services.plantingSupportOptions)
        services.plantingSupportOptions = page.views().plantingSupportOptions;
}

}  // namespace nuv
