/*
 * Drives the editor page and the toolbox as two separate pages, by simulated clicks, typed text
 * and bridge commands, and checks that what is asked for in the toolbox happens in the main
 * document. A typical test plants pieces, acts in the toolbox, waits for the main document to show
 * the result, and then waits until the toolbox is in step with it again. The two sides exchange
 * messages asynchronously, so results are polled for rather than read straight after a click.
 * Answers for the host's file panels are queued before the action that opens the panel.
 */
#include "e2e/e2e_fixture.h"

#include "app/editor_page/editor_page.h"
#include "app/editor_page/editor_page_archive_features.h"
#include "app/editor_page/window_exchange/editor_page_exchange.h"
#include "app/editor_page/planting/editor_page_planting.h"
#include "app/editor_page/editor_page_state.h"
#include "app/toolbox/toolbox_view.h"
#include "app/editor_page/window_exchange/window_actions.h"
#include "library/library_browser.h"
#include "library/browser_presets.h"
#include "library/library_presets.h"
#include "domain/formation_exchange.h"
#include "domain/preset_catalog.h"
#include "editor/map_picker_dialog.h"
#include "embedding/embedding.h"
#include "host/host_windows.h"
#include "host/sidebar_window.h"
#include "platform/app_language.h"
#include "platform/window_bridge.h"
#include "widgets/sidebar_tabs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QApplication>
#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QPointer>
#include <QRadioButton>
#include <QToolButton>
#include "editor/seed_chooser.h"

namespace nuv::e2e {
namespace {

// Steps shared by the tests below. A fatal assertion inside a helper ends that helper only, so the
// calling test carries on to its own checks, and a helper that uses ASSERT_ has to return void.
class MainActionsTest : public EndToEndTest {
  protected:
    // Plants `type` on each cell through the toolbox's card and the main board, as a user does.
    void plant(const QString& type, const QList<std::pair<int, int>>& cells) {
        // Tab 2 holds the plant cards. The tab has to be shown and settled before the card is
        // looked up and clicked.
        showToolboxTab(2);
        ASSERT_TRUE(waitSettled());
        click(toolboxWidget(QStringLiteral("original-card-") + type));
        // The card is clicked in the toolbox, but the board belongs to the main page, so the
        // selection has to arrive there first. A cell clicked earlier would be handled with the
        // previous selection.
        ASSERT_TRUE(waitFor([&]() { return mainController().state().selectedType == type; }))
            << "toolbox " << toolboxController().state().selectedType.toStdString() << " main "
            << mainController().state().selectedType.toStdString() << " category "
            << toolboxController().state().category.toStdString();
        // Cells are planted one at a time, each against a fresh count: two cells on an empty board
        // must take it from 0 to 1 and then from 1 to 2. A cell where the click adds nothing fails
        // here with its coordinates, so callers must pass cells that the current map lets this
        // type occupy.
        for (const auto& [row, col] : cells) {
            const qsizetype before = mainDocument().objects().size();
            clickCell(row, col);
            ASSERT_TRUE(waitForDocument([&](const Formation& d) { return d.objects().size() == before + 1; }))
                << "no piece at " << row << "," << col << " on " << mainDocument().mapId().toStdString()
                << ", " << mainDocument().objects().size() << " pieces, " << before << " before";
        }
        // Callers go on to send toolbox commands, and a command based on an outdated document is
        // refused, so the toolbox has to hold the planted state before this returns.
        ASSERT_TRUE(waitInStep());
    }

    // Chooses a map in the toolbox's map picker opened by the button keyed `key`.
    void chooseMapInToolbox(const QString& key, const QString& mapId) {
        click(toolboxWidget(key));
        QWidget* picker = waitForWindow(QStringLiteral("map-picker-dialog"));
        ASSERT_NE(picker, nullptr) << "the map picker did not open";
        // This check is not fatal: a picker with the wrong parent is reported, and the map is
        // still chosen so that the test can go on.
        EXPECT_EQ(picker->parentWidget(), toolboxView()->window()) << "the picker opens over the toolbox";
        click(picker->findChild<QWidget*>(QStringLiteral("map-picker-map-") + mapId));
    }

    // Sends a command as the toolbox engine's bridge does for the operations that have no control.
    void sendFromToolbox(MainAction action) {
        // Nothing here waits for the answer. The task is a local that goes away on return while
        // the command may still be under way, and QCoro lets the coroutine run on in that case.
        // Callers therefore have to wait for the effect in the main page before they send the next
        // command.
        WindowBridge& bridge = toolboxController().context().windowBridge();
        QCoro::Task<void> sending = sendMainAction(bridge, std::move(action));
        Q_UNUSED(sending);
    }

    // The shown, enabled button of the editor page with that key.
    QAbstractButton* mainButton(const QString& key) {
        // The search is repeated on each poll because the top bar can be rebuilt, which leaves a
        // hidden or replaced button under the same key for a while. Requiring a visible and
        // enabled one skips those. If none turns up in time, a failure is recorded and null is
        // returned.
        QAbstractButton* found = nullptr;
        waitFor([&] {
            for (QAbstractButton* button : mainPage()->findChildren<QAbstractButton*>(key)) {
                if (button->isVisible() && button->isEnabled()) found = button;
            }
            return found != nullptr;
        });
        EXPECT_NE(found, nullptr) << "the editor shows no usable " << key.toStdString();
        return found;
    }
    // Chooses the language in the toolbox's settings tab, as a user does.
    void switchLanguage(const QString& language) {
        // Tab 5 holds the settings.
        showToolboxTab(5);
        // The entries are matched by each language's own name, whichever language is in force. Any
        // value other than "en" picks the Chinese entry, so "zh" does too.
        chooseInDropdown(toolboxWidget(QStringLiteral("app-language")),
                         language == u"en" ? QStringLiteral("English") : QStringLiteral("简体中文"));
    }

    // The transfer object is taken from the toolbox's controller on purpose: the file tests start
    // an operation there and then expect its prompt and its result in the main page.
    EditorPageTransfer& toolboxTransfer() {
        return EditorPageArchiveFeatures::of(toolboxController())->transfer();
    }
};

const QList<Piece>& piecesOf(const Formation& document) {
    return document.objects();
}

// Answers whether at least one piece has exactly this type; an empty document gives false.
bool hasType(const Formation& document, const QString& type) {
    for (const Piece& piece : piecesOf(document)) {
        if (piece.type() == type) return true;
    }
    return false;
}

TEST_F(MainActionsTest, TheMapPickersOfTheCardsAndQuickLayoutTabsChangeTheMainMap) {
    // Planted before any map change, so that the last check of this test can tell whether pieces
    // survive the switches.
    plant(QStringLiteral("wallnut"), {{0, 1}, {4, 2}});
    const QString start = mainDocument().mapId();

    struct Case {
        int tab;
        const char* key;
        const char* map;
    };
    // The maps differ from one another as well as from the starting one, so each round needs a
    // real change to pass: the start map becomes roof, then roof becomes night.
    for (const Case& c : {Case{2, "original-change-map", "roof"}, Case{1, "lazy-change-map", "night"}}) {
        SCOPED_TRACE(c.key);
        ASSERT_NE(start, QString::fromLatin1(c.map));
        showToolboxTab(c.tab);
        chooseMapInToolbox(QString::fromLatin1(c.key), QString::fromLatin1(c.map));
        ASSERT_TRUE(waitForDocument([&](const Formation& d) { return d.mapId() == QLatin1String(c.map); }))
            << "the main document kept its map";
        EXPECT_TRUE(waitInStep());
        // The toolbox keeps a session of its own, so its map is compared separately from the main
        // document's.
        EXPECT_EQ(toolboxController().session()->document().mapId(), QLatin1String(c.map));
    }
    // Plants are kept where the new map holds them (the box is checked by default).
    EXPECT_FALSE(mainDocument().objects().isEmpty());
}

TEST_F(MainActionsTest, ClearInTheCardsTabEmptiesTheMainBoard) {
    plant(QStringLiteral("sunflower"), {{0, 1}, {1, 2}, {4, 3}});
    showToolboxTab(2);
    // The button is found by its Chinese label, so this test depends on the toolbox running in
    // Chinese.
    click(toolboxButton(QStringLiteral("清空")));
    ASSERT_TRUE(waitForDocument([](const Formation& d) { return d.objects().isEmpty(); }));
    EXPECT_TRUE(waitInStep());
}

TEST_F(MainActionsTest, APastedCodeLoadedInTheCodesTabBecomesTheMainDocument) {
    const Formation wanted(FormationArgs{
        .mapId = QStringLiteral("day"),
        .pieces = QList<Piece>{Piece(PieceArgs{.type = QStringLiteral("wallnut"), .row = 2, .col = 4})}});
    // The text typed below is produced by the same encoder the application uses, so the test
    // follows the format without spelling out a code by hand.
    const QString code = FormationExchange::encode(wanted, FormationFormat::Toolkit);
    showToolboxTab(4);
    auto* input = qobject_cast<QPlainTextEdit*>(toolboxWidget(QStringLiteral("formation-input")));
    ASSERT_NE(input, nullptr);
    type(input, code);
    click(toolboxButton(QStringLiteral("载入布阵器")));
    ASSERT_TRUE(waitForDocument([](const Formation& d) { return hasType(d, QStringLiteral("wallnut")); }))
        << "the loaded code did not reach the main document";
    // The wait above has just found a wallnut, so the list has a first piece. Row 2 and column 4
    // must come back unchanged from encoding, typing and loading.
    const Piece& loaded = mainDocument().objects().front();
    EXPECT_EQ(loaded.row(), 2);
    EXPECT_EQ(loaded.col(), 4);
    EXPECT_EQ(mainController().session()->name(), QStringLiteral("载入阵型"));
    EXPECT_TRUE(waitInStep());
}

TEST_F(MainActionsTest, APresetPickedTwiceInARowAppliesItWithoutACrash) {
    // Two taps in quick succession send two preset commands before the first is answered; reading
    // the second one's payload once crashed the main page.
    QPointer<LibraryBrowser> picker = openPresetPicker();
    ASSERT_TRUE(picker);
    // The entry is copied, and its name is read below before any click, so that the later wait
    // does not depend on the picker or its model still being there.
    const LibraryEntry chosen = picker->model().filtered().front();
    const auto* row = dynamic_cast<const LibraryPresetRow*>(chosen.presetRef().get());
    // The cast makes sure that the first listed entry really is a preset row; another kind of
    // entry would not exercise the preset command.
    ASSERT_NE(row, nullptr);
    const QString presetName = row->name();
    clickBrowserControl(picker, QStringLiteral("library-item-") + chosen.id());
    clickBrowserControl(picker, QStringLiteral("library-item-") + chosen.id());
    ASSERT_TRUE(waitFor([&]() { return mainController().session()->name() == presetName; }))
        << "the preset did not become the main document";
    EXPECT_FALSE(mainDocument().objects().isEmpty());
    EXPECT_TRUE(waitInStep());
}

TEST_F(MainActionsTest, TheQuickLayoutButtonsLoadTheirResultIntoTheMainTab) {
    plant(QStringLiteral("sunflower"), {{1, 2}});
    showToolboxTab(2);
    chooseMapInToolbox(QStringLiteral("original-change-map"), QStringLiteral("roof"));
    ASSERT_TRUE(waitForDocument([](const Formation& d) { return d.mapId() == QLatin1String("roof"); }));
    ASSERT_TRUE(waitInStep());
    // Read after the map change has settled, so it is the name in force when the quick layout
    // replaces the document.
    const QString name = mainController().session()->name();
    showToolboxTab(1);
    click(toolboxWidget(QStringLiteral("lazy-action-花盆")));
    ASSERT_TRUE(waitForDocument([](const Formation& d) { return hasType(d, QStringLiteral("pot")); }))
        << "the flower pots did not reach the main document";
    // The name goes along; the archive that the new session saves into may number it.
    EXPECT_TRUE(mainController().session()->name().startsWith(name)) << "the document keeps its name";
}

TEST_F(MainActionsTest, FormatForOutputConformsTheMainDocumentToTheCode) {
    // A six-row lawn, which the toolkit code cannot hold.
    plant(QStringLiteral("wallnut"), {{1, 6}});
    chooseMapInToolbox(QStringLiteral("original-change-map"), QStringLiteral("day6"));
    ASSERT_TRUE(waitForDocument([](const Formation& d) { return d.mapId() == QLatin1String("day6"); }));
    // The new map has to settle before the output tab is used, since formatting starts from the
    // document the toolbox holds.
    ASSERT_TRUE(waitSettled());
    showToolboxTab(4);
    click(toolboxWidget(QStringLiteral("formation-output-format-toolkit")));
    click(toolboxWidget(QStringLiteral("formation-format")));
    // Leaving the six-row map is the condition; which map the conversion picks instead is not
    // fixed here.
    ASSERT_TRUE(waitForDocument([](const Formation& d) { return d.mapId() != QLatin1String("day6"); }))
        << "the main document was not conformed to the toolkit code";
    // The wallnut was planted in row 1, far from the extra last row, so losing that row gives no
    // reason to drop it.
    EXPECT_TRUE(hasType(mainDocument(), QStringLiteral("wallnut")));
    EXPECT_TRUE(waitInStep());
    // Polled, because the toolbox may clear its output error some time after the main document has
    // changed.
    EXPECT_TRUE(waitFor([&]() { return !toolboxController().state().outputError.has_value(); }));
}

TEST_F(MainActionsTest, TheSeedChooserOpensClosesAndTogglesFromTheToolbox) {
    // The editor's own button opens and closes the chooser, which shows over the board.
    const auto chooserShown = [&] {
        // Looked up on each call, since the chooser may not exist before it is first opened; a
        // missing one counts as not shown. The waits below check the state flag and the widget
        // together, so neither can change without the other.
        auto* chooser = mainPage()->findChild<OriginalSeedChooser*>();
        return chooser && chooser->isVisible();
    };
    click(mainButton(QStringLiteral("board-picker-toggle")));
    ASSERT_TRUE(waitFor([&] { return mainController().state().seedChooserOpen && chooserShown(); }));
    ASSERT_TRUE(waitSettled());
    click(mainButton(QStringLiteral("board-picker-toggle")));
    ASSERT_TRUE(waitFor([&] { return !mainController().state().seedChooserOpen && !chooserShown(); }));
    ASSERT_TRUE(waitSettled());

    // The toolbox asks for it through the window state and through its command.
    EditorPagePlanting* planting = EditorPagePlanting::of(toolboxController());
    ASSERT_NE(planting, nullptr);
    const auto open = [&]() { return mainController().state().seedChooserOpen; };
    // The coroutine is started without being awaited, and the wait that follows lets it reach the
    // main page. Opening has to be confirmed before closing is sent, otherwise the second wait
    // could pass on the state from before the opening.
    QCoro::Task<void> opening = planting->toggleSeedChooser(true);
    ASSERT_TRUE(waitFor(open));
    QCoro::Task<void> closing = planting->toggleSeedChooser(false);
    ASSERT_TRUE(waitFor([&]() { return !open(); }));
    // This call takes no target value, so the result depends on the current state: the chooser is
    // closed at this point, the first call opens it and the second closes it.
    toolboxController().toggleSeedChooserFromTab();
    ASSERT_TRUE(waitFor(open));
    toolboxController().toggleSeedChooserFromTab();
    ASSERT_TRUE(waitFor([&]() { return !open(); }));
}

// Undo and redo by the editor's buttons, save and save-as from its ⋮ menu.
TEST_F(MainActionsTest, UndoRedoSaveAndTheLibraryTab) {
    // Two pieces make two history steps, so one undo leaves exactly 1 piece and one redo brings
    // back 2.
    plant(QStringLiteral("sunflower"), {{0, 0}, {1, 0}});
    // The editor's buttons show what can be undone and redone.
    const auto usable = [&](const char* key) {
        auto* button = mainPage()->findChild<QAbstractButton*>(QString::fromLatin1(key));
        return button && button->isVisible() && button->isEnabled();
    };
    ASSERT_TRUE(waitFor([&] { return usable("workspace-undo-button") && !usable("workspace-redo-button"); }))
        << "after planting only undo is offered";

    click(mainButton(QStringLiteral("workspace-undo-button")));
    ASSERT_TRUE(waitForDocument([](const Formation& d) { return d.objects().size() == 1; })) << "undo";
    EXPECT_TRUE(waitFor([&] { return usable("workspace-redo-button"); })) << "the editor offers no redo";
    // Each history step has to reach the toolbox before the next one, so that no later check reads
    // a state still on its way.
    ASSERT_TRUE(waitInStep());
    click(mainButton(QStringLiteral("workspace-redo-button")));
    ASSERT_TRUE(waitForDocument([](const Formation& d) { return d.objects().size() == 2; })) << "redo";
    EXPECT_TRUE(waitFor([&] { return !usable("workspace-redo-button"); })) << "the editor still offers redo";
    ASSERT_TRUE(waitInStep());

    chooseInEditorMenu(QStringLiteral("archive-save"));
    const Formation saved = mainDocument();
    // Records are compared by their whole document, so an archive stored earlier with other
    // contents does not count as this save.
    ASSERT_TRUE(waitFor([&]() {
        for (const ArchiveRecord& record : storedArchives()) {
            if (record.document() == saved) return true;
        }
        return false;
    })) << "the archive was not saved";

    // Save as: the archive dialog opens over the editor window.
    chooseInEditorMenu(QStringLiteral("archive-save-as"));
    QWidget* dialog = waitForWindow(QStringLiteral("archive-dialog"));
    ASSERT_NE(dialog, nullptr) << "no archive dialog in the main page";
    EXPECT_EQ(dialog->parentWidget(), host().editorWindow());
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("archive-name"));
    ASSERT_NE(name, nullptr);
    // Selecting everything makes the typed name replace the one already in the field instead of
    // being added to it.
    name->selectAll();
    type(name, QStringLiteral("copy-of-two"));
    click(dialog->findChild<QPushButton*>(QStringLiteral("archive-confirm")));
    ASSERT_TRUE(waitFor([&]() {
        for (const ArchiveRecord& record : storedArchives()) {
            // The name and the document must match in the same record: the first save already
            // stored this document, so the document alone would prove nothing about the copy.
            if (record.name() == QStringLiteral("copy-of-two") && record.document() == saved) return true;
        }
        return false;
    })) << "the copy was not saved";

    // Tab 0 of the toolbox leaves for the library: the sidebar shows it.
    click(toolbox()->tabs()->tab(0));
    ASSERT_TRUE(waitFor([&]() { return hostWindows().sidebarMode() == QLatin1String("library"); }));
}

// The same commands as the toolbox engine's bridge sends them reach the main page.
TEST_F(MainActionsTest, UndoRedoAndSaveSentByTheToolboxRunInTheMainPage) {
    plant(QStringLiteral("sunflower"), {{0, 0}, {1, 0}});
    // The flag gives the direction: false undoes, which leaves 1 of the 2 pieces, and true redoes,
    // which restores both.
    sendFromToolbox(HistoryStepAction{false});
    ASSERT_TRUE(waitForDocument([](const Formation& d) { return d.objects().size() == 1; })) << "undo";
    ASSERT_TRUE(waitInStep());
    sendFromToolbox(HistoryStepAction{true});
    ASSERT_TRUE(waitForDocument([](const Formation& d) { return d.objects().size() == 2; })) << "redo";
    ASSERT_TRUE(waitInStep());
    sendFromToolbox(SaveArchiveAction{false});
    const Formation saved = mainDocument();
    ASSERT_TRUE(waitFor([&]() {
        for (const ArchiveRecord& record : storedArchives()) {
            if (record.document() == saved) return true;
        }
        return false;
    })) << "the archive was not saved";
    // With true the command asks for a new archive, so it opens the dialog; with false, as above,
    // it saves without asking.
    sendFromToolbox(SaveArchiveAction{true});
    QWidget* dialog = waitForWindow(QStringLiteral("archive-dialog"));
    ASSERT_NE(dialog, nullptr) << "no archive dialog in the main page";
    EXPECT_EQ(dialog->parentWidget(), host().editorWindow());
    dialog->close();
}

TEST_F(MainActionsTest, FileActionsRunInTheMainPageWithTheHostsPanels) {
    plant(QStringLiteral("wallnut"), {{1, 5}});
    const Formation document = mainDocument();
    const QString path = QDir(home_.path()).filePath(QStringLiteral("exported.nuvf.json"));

    // "saveAs": the format prompt opens over the editor window, then the save panel.
    run().panels->answers.push_back(path);
    // The task is kept in a local and not awaited, because it cannot finish until the prompt is
    // answered below. The panel's answer is already queued by then, since the save panel follows
    // as soon as the format is confirmed.
    QCoro::Task<void> saving = toolboxTransfer().transfer(QStringLiteral("saveAs"));
    QWidget* prompt = waitForWindow(QStringLiteral("format-prompt"));
    ASSERT_NE(prompt, nullptr) << "no format prompt in the main page";
    EXPECT_EQ(prompt->parentWidget(), host().editorWindow());
    auto* project = prompt->findChild<QRadioButton*>(QStringLiteral("format-project"));
    ASSERT_NE(project, nullptr);
    click(project);
    ASSERT_TRUE(project->isChecked());
    click(prompt->findChild<QPushButton*>(QStringLiteral("format-confirm")));
    ASSERT_TRUE(waitFor([&]() { return QFile::exists(path); })) << "nothing written";
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Both sides are compared in canonical text form, so the check is about the formation and not
    // about how the file happens to be laid out.
    EXPECT_EQ(
        canonicalDocumentText(FormationExchange::decode(QString::fromUtf8(written.readAll()))).toStdString(),
        canonicalDocumentText(document).toStdString());
    // Fatal, because the next line reads the first request. It also shows that saving opened
    // exactly one panel.
    ASSERT_EQ(run().panels->requests.size(), 1u);
    EXPECT_EQ(run().panels->requests[0].kind, QStringLiteral("save"));
    // The session may take over the path only after the file has appeared, so this is polled
    // separately.
    ASSERT_TRUE(waitFor([&]() { return mainController().session()->filePath() == path; }));

    // "import" of a file the open panel picks.
    const Formation other(FormationArgs{
        .mapId = QStringLiteral("pool"),
        .pieces = QList<Piece>{Piece(PieceArgs{.type = QStringLiteral("lily"), .row = 2, .col = 1})}});
    const QString importPath = QDir(home_.path()).filePath(QStringLiteral("other.two.txt"));
    QFile source(importPath);
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write(FormationExchange::encode(other, FormationFormat::Toolkit).toUtf8());
    // Closing flushes the text to disk; the import would otherwise be able to read an empty or
    // partial file.
    source.close();
    run().panels->answers.push_back(importPath);
    QCoro::Task<void> importing = toolboxTransfer().transfer(QStringLiteral("import"));
    ASSERT_TRUE(waitForDocument([](const Formation& d) { return hasType(d, QStringLiteral("lily")); }));
    // The name is cut at the first dot: "other.two.txt" becomes "other", not "other.two".
    EXPECT_EQ(mainController().session()->name(), QStringLiteral("other"));
    EXPECT_EQ(mainController().session()->filePath(), importPath);
}

TEST_F(MainActionsTest, ThePngExportOfTheToolboxWritesAnImage) {
    plant(QStringLiteral("sunflower"), {{1, 1}});
    const QString path = QDir(home_.path()).filePath(QStringLiteral("board.png"));
    run().panels->answers.push_back(path);
    showToolboxTab(4);
    click(toolboxButton(QStringLiteral("生成图片")));
    QWidget* popup = waitForWindow(QStringLiteral("formation-image-popup"));
    ASSERT_NE(popup, nullptr);
    click(popup->findChild<QPushButton*>(QStringLiteral("formation-export-image")));
    // The size is checked along with existence, because a file exists from the moment it is opened
    // for writing.
    ASSERT_TRUE(waitFor([&]() { return QFile::exists(path) && QFileInfo(path).size() > 0; }));
    const QImage image(path, "PNG");
    ASSERT_FALSE(image.isNull()) << "the file is no PNG";
    // Loose bounds that rule out a stub image without tying the test to an exact export size.
    EXPECT_GT(image.width(), 100);
    EXPECT_GT(image.height(), 100);
}

// A command made on a document that the main page has since changed is refused there, the
// refusal is shown in the toolbox (in the language in force), and the toolbox comes back in step
// with the main page.
TEST_F(MainActionsTest, AStaleCommandIsRefusedShownInTheToolboxAndTheToolboxFollows) {
    struct Case {
        const char* language;
        const char* mapId;
        QString shown;
    };
    const std::vector<Case> cases = {
        {"zh", "night", QStringLiteral("主画面已更新，请重新选择地图")},
        {"en", "roof", QStringLiteral("The formation changed. Please select the map again.")},
    };
    plant(QStringLiteral("sunflower"), {{0, 0}});
    // Each round uses another language and another map, so a message left over from the first
    // round cannot satisfy the second: the expected texts differ.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        switchLanguage(QString::fromLatin1(c.language));
        ASSERT_TRUE(waitFor([&]() {
            return toolboxController().context().language().locale() == QLatin1String(c.language);
        }));
        ASSERT_TRUE(waitSettled());
        showToolboxTab(2);
        click(toolboxWidget(QStringLiteral("original-change-map")));
        QWidget* picker = waitForWindow(QStringLiteral("map-picker-dialog"));
        ASSERT_NE(picker, nullptr);
        // The choice and an edit of the main page cross: the main page edits before the toolbox's
        // command arrives.
        const QString before = mainDocument().mapId();
        click(picker->findChild<QWidget*>(QStringLiteral("map-picker-map-") + QLatin1String(c.mapId)));
        // There must be no wait between the click above and this edit. The click has only sent the
        // choice; the edit goes straight into the main session before the event loop delivers it,
        // so the command arrives based on a document that is already out of date.
        const EditorSessionPtr main = mainController().session();
        // Raising the sun value by 1 makes a different document without touching the map or the
        // pieces, which keeps the map check below meaningful.
        main->execute(main->document().copy(FormationChanges{.sunValue = main->document().sunValue() + 1}));
        ASSERT_TRUE(waitFor([&]() { return toolboxMessage().contains(c.shown); }))
            << toolboxMessage().toStdString();
        EXPECT_EQ(mainDocument().mapId(), before);
        EXPECT_TRUE(waitInStep());
    }

    // A command for a document the main tab no longer shows is refused without a message, and the
    // publish that follows brings the toolbox back to the main state, whatever it shows meanwhile.
    const Formation shown = mainDocument();
    // Clearing an empty board would change nothing, so the final comparison needs pieces to lose.
    ASSERT_FALSE(shown.objects().isEmpty());
    const MainActionMessage stale{QStringLiteral("clearFormation"), QStringLiteral("gone:0"), std::nullopt};
    // The toolbox is put out of step deliberately. Without this, the final wait would pass at once
    // and show nothing about the main page publishing its state again.
    toolboxController().session()->setDocument(Formation(FormationArgs{.mapId = QStringLiteral("roof")}));
    ASSERT_FALSE(toolboxInStep());
    std::optional<ChannelReply> reply;
    // Sent over the raw channel so that the reply itself can be examined. The callback writes to a
    // local by reference, which is why the test waits for the reply before going on.
    MethodChannel(QString::fromLatin1(kWindowsChannelName), hostWindows().toolboxEngine()->appMessenger())
        .invokeMethod(QStringLiteral("mainAction"), stale.encode(),
                      [&](const ChannelReply& r) { reply = r; });
    ASSERT_TRUE(waitFor([&]() { return reply.has_value(); }));
    // A refusal is an ordinary reply carrying false, not a channel error.
    ASSERT_TRUE(reply->isValue());
    EXPECT_EQ(reply->value(), false);
    EXPECT_TRUE(waitInStep()) << "the toolbox was not given the main state again";
    EXPECT_EQ(canonicalDocumentText(mainDocument()), canonicalDocumentText(shown)) << "nothing was cleared";
}

}  // namespace
}  // namespace nuv::e2e

namespace nuv::e2e {
namespace {

// The ⋮ menu stays open under the pointer while the editor's top bar is rebuilt around it (a change
// sent by the toolbox, a language switch, a new document in the tab), and its items follow.
TEST_F(MainActionsTest, AnOpenMoreMenuStaysOpenAndFollowsTheStateWhileTheTopBarIsRebuilt) {
    plant(QStringLiteral("sunflower"), {{0, 0}});
    ASSERT_TRUE(waitSettled());
    // Held weakly because the rebuild may delete the button; the later check needs to tell a new
    // button from this one without touching a deleted object.
    QPointer<QToolButton> more = qobject_cast<QToolButton*>(mainButton(QStringLiteral("workspace-more")));
    ASSERT_NE(more, nullptr);
    click(more);
    QPointer<QMenu> menu;
    ASSERT_TRUE(waitFor([&] {
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu && menu->isVisible();
    })) << "the ⋮ menu did not open";
    // Actions are looked up by key on each call rather than kept, so the checks read whatever the
    // menu holds at that moment.
    const auto item = [&](const char* key) -> QAction* {
        for (QAction* action : menu->actions()) {
            if (action->objectName() == QLatin1String(key)) return action;
        }
        ADD_FAILURE() << "the menu has no " << key;
        return nullptr;
    };
    // It must be this very menu and still the active popup; a new menu opened in its place would
    // not count. Conditions below test this first, so the items are read only while the menu
    // exists.
    const auto open = [&] { return menu && menu->isVisible() && QApplication::activePopupWidget() == menu; };
    EXPECT_TRUE(waitFor([&] { return item("workspace-undo")->isEnabled() && !item("workspace-redo")->isEnabled(); }))
        << "after planting the menu offers undo only";

    // Sent as a command rather than by a click, so no mouse input lands outside the open popup,
    // which could close it. The language is set directly below for the same reason.
    sendFromToolbox(HistoryStepAction{false});
    ASSERT_TRUE(waitForDocument([](const Formation& d) { return d.objects().isEmpty(); })) << "undo";
    EXPECT_TRUE(waitFor([&] { return open() && !item("workspace-undo")->isEnabled() && item("workspace-redo")->isEnabled(); }))
        << "after an undo from the toolbox the menu is " << (open() ? "open" : "closed");

    mainController().context().language().setLanguage(QStringLiteral("en"));
    EXPECT_TRUE(waitFor([&] { return open() && item("archive-save-as")->text() == u"Save as"; }))
        << (open() ? item("archive-save-as")->text().toStdString() : "the menu closed with the language switch");

    // Another document in the tab: the page lays itself out anew, with a new ⋮ button.
    ASSERT_TRUE(waitSettled());
    NavigateAction navigate;
    // The unusual sun value marks this document, so the wait below can recognise its arrival.
    navigate.document = Formation().copy({.sunValue = 1234});
    navigate.name = QStringLiteral("乙");
    // The fingerprint is taken from the toolbox once things have settled, so the command counts as
    // based on the current state and is not refused as outdated.
    navigate.baseFingerprint = toolboxController().state().baseFingerprint;
    sendFromToolbox(navigate);
    ASSERT_TRUE(waitForDocument([](const Formation& d) { return d.sunValue() == 1234; }));
    ASSERT_TRUE(waitFor([&] {
        auto* now = mainPage()->findChild<QToolButton*>(QStringLiteral("workspace-more"));
        return now && now != more.data() && now->isVisible();
    })) << "the top bar was not rebuilt";
    EXPECT_TRUE(open()) << "the menu closed with the rebuild";

    // The menu that lived through it still works.
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item("archive-save-as")).center());
    QWidget* dialog = waitForWindow(QStringLiteral("archive-dialog"));
    ASSERT_NE(dialog, nullptr) << "save as from the menu opened no dialog";
    dialog->close();
    // Choosing an item ends the popup, so surviving the rebuilds must not leave the menu stuck
    // open.
    EXPECT_TRUE(waitFor([&] { return !open(); }));
}

// The save-as dialog open over the editor window follows a language switch made in the toolbox,
// and saves what was typed in it.
TEST_F(MainActionsTest, TheSaveAsDialogFollowsALanguageSwitchInTheToolbox) {
    chooseInEditorMenu(QStringLiteral("archive-save-as"));
    QPointer<QWidget> dialog = waitForWindow(QStringLiteral("archive-dialog"));
    ASSERT_NE(dialog, nullptr);
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("archive-name"));
    auto* confirm = dialog->findChild<QPushButton*>(QStringLiteral("archive-confirm"));
    ASSERT_TRUE(name && confirm);
    // The Chinese text is confirmed first, so that the English one below proves a change in the
    // open dialog.
    EXPECT_EQ(confirm->text(), "另存为");
    name->selectAll();
    type(name, QStringLiteral("english-copy"));

    switchLanguage(QStringLiteral("en"));
    ASSERT_TRUE(waitFor([&]() { return mainController().context().language().locale() == QLatin1String("en"); }));
    // The weak pointer still being set shows that the same dialog lived through the switch and was
    // not replaced.
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), "Save as");
    EXPECT_EQ(confirm->text(), "Save as");
    EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("archive-cancel"))->text(), "Cancel");
    // Confirmed without typing again, so the stored name proves that the field kept its text
    // across the switch.
    click(confirm);
    EXPECT_TRUE(waitFor([&]() {
        for (const ArchiveRecord& record : storedArchives()) {
            if (record.name() == QStringLiteral("english-copy")) return true;
        }
        return false;
    })) << "the copy was not saved";
}

// After a switch to English, no button of the editor window's top bar keeps a Chinese text (the
// formation's own name aside), including those made once when the page was built.
TEST_F(MainActionsTest, TheEditorTopBarFollowsASwitchToEnglish) {
    switchLanguage(QStringLiteral("en"));
    ASSERT_TRUE(waitFor([&]() { return mainController().context().language().locale() == QLatin1String("en"); }));
    ASSERT_TRUE(waitSettled());
    // Covers the ideograph blocks from U+3400 to U+9FFF and from U+F900 to U+FAFF. For example 另,
    // U+53E6, matches, while the menu sign ⋮, U+22EE, does not.
    const QRegularExpression chinese(QStringLiteral("[\\x{3400}-\\x{9FFF}\\x{F900}-\\x{FAFF}]"));
    const QString name = mainController().session()->name();
    QStringList found;
    const auto chineseTexts = [&] {
        // Collected afresh on each poll, so a timeout reports the texts from the last look and not
        // those already translated.
        found.clear();
        for (const QAbstractButton* button : mainPage()->findChildren<QAbstractButton*>()) {
            if (button->isVisible() && button->text() != name && button->text().contains(chinese))
                found << button->text();
        }
        return found;
    };
    EXPECT_TRUE(waitFor([&] { return chineseTexts().isEmpty(); })) << found.join(u'|').toStdString();
    auto* toolbox = mainPage()->findChild<QPushButton*>(QStringLiteral("main-sidebar-toolbox"));
    ASSERT_NE(toolbox, nullptr);
    // A positive check to go with the scan, which a button without any text would also pass.
    EXPECT_TRUE(toolbox->text().contains(QStringLiteral("Toolbox"))) << toolbox->text().toStdString();
}

}  // namespace
}  // namespace nuv::e2e
