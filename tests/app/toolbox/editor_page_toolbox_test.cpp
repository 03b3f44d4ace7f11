/*
 * Exercises the toolbox of an editor page through its state, its actions and its widgets. Each
 * test builds a real page controller over an in-memory archive, calls the toolbox and then reads
 * the page state, the session's document, the collected messages or the formations passed on for
 * loading. Services that would leave the page, such as the clipboard or batch planting, are
 * replaced by lambdas where a test needs control over them. Edits go through the session and can
 * be undone, whereas tabs, tools and window settings live in the page state. The view tests build
 * the widgets over the same controller and refresh them after a state change.
 */
#include "app/toolbox/editor_page_toolbox.h"
#include "app/app_fixture.h"
#include "app/engine_context.h"
#include "app/toolbox/toolbox_view.h"
#include "domain/formation_formatter.h"
#include "editor/asset_bundle.h"
#include "editor/await.h"
#include "library/library_presets.h"
#include "platform/app_language.h"
#include "platform/original_audio.h"
#include "storage/formation_repository.h"
#include "widgets/code_box.h"
#include "widgets/sidebar_tabs.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QTextCursor>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

namespace nuv {
namespace {

// Without an explicit id the id is the type plus row * 9 + col, so a pea at row 1, column 1
// becomes "pea10". That is unique per type and cell for columns 0 to 8; two pieces of one type in
// the same cell need ids of their own. The layer always comes from the type's spec.
Piece piece(const QString& type, int row, int col, const QString& id = {}) {
    const ObjectSpec& spec = ObjectSpec::byId(type);
    return Piece(PieceArgs{.id = id.isEmpty() ? type + QString::number(row * 9 + col) : id,
                           .type = type,
                           .row = row,
                           .col = col,
                           .layer = spec.layer});
}

Formation withPieces(QList<Piece> pieces, const QString& mapId = QStringLiteral("day")) {
    return Formation(FormationArgs{.mapId = mapId}).copy({.pieces = std::move(pieces)});
}

// One page of the main engine (or the toolbox engine) over an in-memory archive, with the build's
// artwork, its messages collected and a fake for loading a formation into the tab.
struct PageFixture {
    // The members are destroyed in reverse order, so the folder that holds the preferences
    // outlives the engine, the session and the page.
    QTemporaryDir folder;
    std::unique_ptr<Engine> engine;
    EngineContext* context = nullptr;
    EditorSessionPtr session;
    std::unique_ptr<EditorPageController> page;
    // Collects every text the page reports through its showMessage hook. Tests use an empty list
    // as proof that an action was not refused, so clear it before checking a single step.
    QStringList messages;
    QList<std::pair<Formation, QString>> navigated;
    test::Gate* navigationGate = nullptr;  // when set, loading waits for it

    explicit PageFixture(Formation document = Formation(), bool readOnly = false, bool sidebar = false) {
        engine = std::make_unique<Engine>("main", EngineOptions{AssetBundle::buildRoot()});
        EntryPointRegistry entries;
        entries.add("entry", [this, sidebar](const EngineStart& start) {
            // The sidebar flag selects the engine role here and is passed on to the page
            // description below, so the two always agree. The context is set while engine->run
            // executes, and the page is built from it right afterwards.
            context = new EngineContext(start, sidebar ? EngineRole::Toolbox : EngineRole::Main,
                                        folder.filePath("prefs"));
        });
        engine->run("entry", entries);
        auto repository = testing::await(FormationRepository::open(QStringLiteral(":memory:")));
        session = EditorSession::create(
            repository, {.document = std::move(document), .readOnly = readOnly, .persistDraft = false});
        EditorPageDescription description;
        description.session = session;
        description.sidebar = sidebar;
        page = std::make_unique<EditorPageController>(*context, std::move(description));
        // The hook and the loading service are installed before setUp, so whatever setUp triggers
        // already meets the fakes.
        page->hooks().showMessage = [this](const QString& text) { messages << text; };
        // Records what would have been loaded instead of replacing the document. The arguments are
        // taken by value because the coroutine may park on the gate, and an entry appears in
        // navigated only after the gate has opened.
        toolbox().services().navigateFormation = [this](Formation formation,
                                                        QString name) -> QCoro::Task<void> {
            if (navigationGate) co_await navigationGate->wait();
            navigated.append({std::move(formation), std::move(name)});
        };
        page->setUp();
    }
    // The page goes first, and the events it leaves behind are drained while the session and the
    // engine still exist. Leaving this to the member destructors would skip the draining.
    ~PageFixture() {
        page.reset();
        test::drainEvents();
    }
    EditorPageToolbox& toolbox() { return EditorPageToolbox::of(*page); }
    const EditorPageState& state() const { return page->state(); }
};

TEST(ToolboxTabsTest, TheTabDecidesThePageAndTheStripLeavesForTheLibraryFromTabZero) {
    PageFixture fixture;
    EXPECT_EQ(fixture.state().toolboxTab, 2);
    const std::pair<int, ToolboxPage> cases[] = {{1, ToolboxPage::QuickLayouts}, {2, ToolboxPage::Cards},
                                                 {3, ToolboxPage::Mirrors},      {4, ToolboxPage::Transfer},
                                                 {5, ToolboxPage::Settings},     {0, ToolboxPage::Cards},
                                                 {7, ToolboxPage::Cards}};
    for (const auto& [tab, shown] : cases) {
        // Writes the tab straight into the state instead of calling chooseTab, since chooseTab(0)
        // leaves the page. Values without a page of their own, here 0 and 7, fall back to the
        // cards.
        fixture.page->rebuildDirectly([tab](EditorPageState& s) { s.toolboxTab = tab; });
        EXPECT_EQ(EditorPageToolbox::pageFor(fixture.state()), shown) << tab;
    }
    fixture.page->rebuildDirectly([](EditorPageState& s) {
        s.toolboxTab = 1;
        s.presetGroup = QStringLiteral("炮位");
    });
    // An open preset group takes precedence on tab 1: the same tab without a group gives
    // QuickLayouts, as checked in the loop.
    EXPECT_EQ(EditorPageToolbox::pageFor(fixture.state()), ToolboxPage::PresetList);

    int left = 0;
    fixture.page->hooks().leave = [&left] { ++left; };
    // Tab 0 is an exit and not a page: it calls the leave hook and keeps both the current tab and
    // the open preset group.
    fixture.toolbox().chooseTab(0);
    EXPECT_EQ(left, 1);
    EXPECT_EQ(fixture.state().toolboxTab, 1);
    EXPECT_TRUE(fixture.state().presetGroup);
    // The selected tab again closes the open preset list.
    fixture.toolbox().chooseTab(1);
    EXPECT_FALSE(fixture.state().presetGroup);
    fixture.toolbox().chooseTab(4);
    EXPECT_EQ(fixture.state().toolboxTab, 4);
}

// --- live formation code

TEST(LiveCodeTest, TheCodeFollowsTheDocumentAndTheFormatLazily) {
    PageFixture fixture(withPieces({piece("pea", 0, 0), piece("zombie", 1, 5)}));
    // Held by reference, so each later check reads the current state of the page, while the
    // document below is a copy from before the edits.
    const EditorPageState& state = fixture.state();
    const Formation document = fixture.session->document();
    EXPECT_EQ(state.outputController->text(), FormationExchange::encode(document, FormationFormat::Toolkit));
    EXPECT_FALSE(state.outputError);
    EXPECT_EQ(state.outputNotice, QStringLiteral("已忽略 1 个僵尸或装饰对象"));
    EXPECT_TRUE(fixture.toolbox().documentHasZombies());
    EXPECT_EQ(fixture.toolbox().layoutNoticeLine(),
              QStringLiteral("Toolkit 阵型码：已忽略 1 个僵尸或装饰对象；原阵图保留，游戏应用可包含僵尸。"));

    // The counter shows how often a code was really generated. Two rebuilds with nothing changed
    // must not move it.
    const int generations = fixture.toolbox().outputGenerations();
    fixture.page->rebuild();
    fixture.page->rebuild();
    EXPECT_EQ(fixture.toolbox().outputGenerations(), generations);

    fixture.toolbox().selectOutputFormat(FormationFormat::Website);
    EXPECT_EQ(state.outputController->text(), FormationExchange::encode(document, FormationFormat::Website));
    // The notice belongs to the Toolkit format, which leaves the zombie out. The same document
    // gives no notice as Website code.
    EXPECT_TRUE(state.outputNotice.isEmpty());
    fixture.toolbox().selectOutputFormat(FormationFormat::Toolkit);
    // One generation for the switch to Website and one for the switch back. Returning to a format
    // encodes again, even though the document is the same.
    EXPECT_EQ(fixture.toolbox().outputGenerations(), generations + 2);

    // An edit of the document shows at once.
    ASSERT_TRUE(fixture.session->execute(withPieces({piece("pea", 0, 0), piece("snow", 2, 2)})));
    EXPECT_EQ(state.outputController->text(),
              FormationExchange::encode(fixture.session->document(), FormationFormat::Toolkit));
    // The edit removed the zombie, so the notice has to vanish with it. No rebuild is requested
    // here; the edit alone must update code and notice.
    EXPECT_TRUE(state.outputNotice.isEmpty());
}

TEST(LiveCodeTest, IssuesShowTheFirstThreeAndCountTheRest) {
    // Objects of one cell and layer overlap: each later type is one issue.
    const QStringList stacked = {"pea", "repeater", "snow", "threepea", "gatling", "splitpea"};
    // The inner loop runs up to and including this number, so 3 gives four stacked pieces and
    // three issues, all of them listed. With 5 there are six pieces and five issues: three are
    // listed and the last line counts the other 2.
    for (const int overlapping : {3, 5}) {
        SCOPED_TRACE(overlapping);
        QList<Piece> pieces;
        for (int index = 0; index <= overlapping; ++index)
            pieces << piece(stacked[index], 0, 0, QString::number(index));
        PageFixture fixture(withPieces(pieces));
        const QStringList issues = FormationExchange::exportIssues(fixture.session->document());
        ASSERT_EQ(issues.size(), overlapping);
        QString expected = QStringLiteral("当前格式不支持：\n") + issues.mid(0, 3).join('\n');
        if (overlapping > 3) expected += QStringLiteral("\n另有 2 项。");
        EXPECT_EQ(fixture.state().outputError, expected);
        // A document with issues yields an empty code and not a partial one, so there is nothing
        // wrong to copy.
        EXPECT_TRUE(fixture.state().outputController->text().isEmpty());

        // Formatting makes the document fit, as one undoable edit.
        testing::await(fixture.toolbox().formatForOutput());
        EXPECT_FALSE(fixture.state().outputError);
        EXPECT_FALSE(fixture.state().outputController->text().isEmpty());
        EXPECT_TRUE(fixture.messages.isEmpty()) << fixture.messages.join('|').toStdString();
        // A single undo must bring the overlap and its error back, which would fail if formatting
        // had recorded several steps.
        fixture.session->undo();
        EXPECT_TRUE(fixture.state().outputError);
    }
}

TEST(LiveCodeTest, FormattingAReadOnlyDocumentOpensTheFormattedCopy) {
    const Formation document = withPieces({piece("pea", 0, 0, "a"), piece("snow", 0, 0, "b")});
    PageFixture fixture(document, /*readOnly=*/true);
    ASSERT_TRUE(fixture.state().outputError);
    // The format is passed explicitly and differs from the Toolkit format that a page starts with.
    // The result must follow the argument, not the current selection.
    testing::await(fixture.toolbox().formatForOutput(FormationFormat::Website));
    ASSERT_EQ(fixture.navigated.size(), 1);
    EXPECT_EQ(fixture.navigated[0].first, FormationFormatter::format(document, FormationFormat::Website));
    EXPECT_EQ(fixture.navigated[0].second, fixture.session->name());
    // The session's own document stays as it was; the formatted version exists only in the
    // formation handed to the loading service.
    EXPECT_EQ(fixture.session->document(), document);
}

TEST(LiveCodeTest, PasteAndLoadDecodesTheClipboardOnceAtATime) {
    PageFixture fixture;
    EditorPageToolbox& toolbox = fixture.toolbox();
    QString clipboard;
    // Reads the local variable at the time of the call, so assigning to it sets up the next paste
    // without touching the system clipboard.
    toolbox.services().readClipboard = [&clipboard] { return clipboard; };

    testing::await(toolbox.pasteAndLoadFormation());
    EXPECT_EQ(fixture.messages, QStringList{QStringLiteral("剪贴板中没有阵型码")});

    clipboard = QStringLiteral("not a code at all");
    testing::await(toolbox.pasteAndLoadFormation());
    EXPECT_EQ(fixture.messages.last(), QStringLiteral("粘贴导入失败，请检查阵型码是否完整、格式是否正确"));
    EXPECT_TRUE(fixture.navigated.isEmpty());

    const Formation wanted = withPieces({piece("pea", 1, 1)});
    const QString code = FormationExchange::encode(wanted, FormationFormat::Website);
    // A byte order mark, leading blanks and a trailing newline surround the code. They must be
    // stripped both for decoding and for the text that ends up in the paste field.
    clipboard = QStringLiteral("\uFEFF  ") + code + QStringLiteral(" \n");
    test::Gate gate;
    fixture.navigationGate = &gate;
    // A QCoro task starts running at the call, so it has already reached the gate and set pasting
    // when the next line checks it.
    QCoro::Task<void> first = toolbox.pasteAndLoadFormation();
    EXPECT_TRUE(fixture.state().pasting);
    // This call must return at once. If it queued behind the first one, the await would never end,
    // because the gate is opened only on the next line.
    testing::await(toolbox.pasteAndLoadFormation());  // ignored while the first one loads
    gate.open();
    testing::await(std::move(first));
    ASSERT_EQ(fixture.navigated.size(), 1);
    EXPECT_EQ(fixture.navigated[0].second, QStringLiteral("导入阵型"));
    // Compares the re-encoded code and not the Formation objects, so the check covers exactly what
    // the Website code can carry.
    EXPECT_EQ(FormationExchange::encode(fixture.navigated[0].first, FormationFormat::Website), code);
    EXPECT_EQ(fixture.state().pasteController->text(), code.trimmed());
    EXPECT_FALSE(fixture.state().pasting);

    // The gate is a local declared after the fixture and is destroyed before it. Clearing the
    // pointer also lets later loads run without waiting.
    fixture.navigationGate = nullptr;
    fixture.state().pasteController->setText(QStringLiteral("1,2,3,garbage"));
    testing::await(toolbox.loadInput());
    EXPECT_TRUE(fixture.messages.last().startsWith(QStringLiteral("载入失败：")));
    // The count is still 1 from the successful paste, so the garbage input never reached the
    // loading service.
    EXPECT_EQ(fixture.navigated.size(), 1);
}

// A project text of `count` pieces: the longest codes users paste, many lines or (compact) one.
QString longCode(int count) {
    QList<Piece> pieces;
    // The cells repeat after 45 pieces, as 5 rows and 9 columns have no common factor: piece 45
    // lands on row 0, column 0 like piece 0. The numbered ids keep the pieces distinct even where
    // they share a cell.
    for (int i = 0; i < count; ++i) pieces.append(piece("zombie", i % 5, i % 9, QStringLiteral("z") + QString::number(i)));
    return FormationExchange::encode(withPieces(std::move(pieces)), FormationFormat::Project);
}

TEST(LiveCodeTest, ALongCodeIsHeldWholeWhileTheBoxShowsOnlyItsBeginning) {
    PageFixture fixture;
    EditorPageToolbox& toolbox = fixture.toolbox();
    toolbox.chooseTab(4);
    ToolboxView view(*fixture.page);
    view.resize(ToolboxView::kWidth, ToolboxView::kHeight);
    const QString code = longCode(400);
    // A precondition for the rest of the test: the code must be far beyond what the box lets users
    // edit, or the preview would never be used.
    ASSERT_GT(code.size(), 8 * CodeBox::kEditableUnits);
    QString clipboard = QStringLiteral("  ") + code + QStringLiteral("\n");
    toolbox.services().readClipboard = [&clipboard] { return clipboard; };

    testing::await(toolbox.pasteAndLoadFormation());
    ASSERT_EQ(fixture.navigated.size(), 1);
    EXPECT_EQ(fixture.navigated[0].first.objects().size(), 400);
    TextFieldController& field = *fixture.state().pasteController;
    // The field holds the complete trimmed code. The box is only a view of it, so code that needs
    // the formation must read the controller and not the text of the widget.
    EXPECT_EQ(field.text(), code.trimmed());
    view.refresh();
    auto* input = view.findChild<CodeBox*>("formation-input");
    ASSERT_TRUE(input);
    EXPECT_TRUE(input->holdsLongCode());
    EXPECT_TRUE(input->isReadOnly());
    const QString shown = input->toPlainText();
    // The extra 100 units leave room for the note that follows the preview. That note contains the
    // full length of the code, which is checked two lines below.
    EXPECT_LT(shown.size(), CodeBox::kPreviewUnits + 100) << "the box never lays out the whole code";
    EXPECT_TRUE(shown.startsWith(code.trimmed().left(CodeBox::kPreviewUnits)));
    EXPECT_TRUE(shown.contains(QString::number(code.trimmed().size())));

    // The same text again (a rebuild, an equal copy) is not laid out again.
    const int revision = input->document()->revision();
    // Builds the string from the raw characters, so it shares no buffer with the text already
    // held. The box must recognise equality by content; the revision of its text document would
    // change if the text were set again.
    field.setText(QString(code.trimmed().constData(), code.trimmed().size()));
    fixture.page->rebuild();
    view.refresh();
    EXPECT_EQ(view.findChild<CodeBox*>("formation-input")->document()->revision(), revision);

    // Copy takes the whole code; delete empties the box, which is editable again.
    QGuiApplication::clipboard()->clear();
    // The clipboard was cleared just before, so a match proves that this key press wrote the code,
    // and that it wrote the whole of it and not the preview.
    QTest::keyClick(input, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), code.trimmed());
    // One Delete clears the whole field, although the box is read-only at that moment. Afterwards
    // typing reaches the field again.
    QTest::keyClick(input, Qt::Key_Delete);
    EXPECT_TRUE(field.text().isEmpty());
    EXPECT_FALSE(input->holdsLongCode());
    QTest::keyClicks(input, QStringLiteral("ab"));
    EXPECT_EQ(field.text(), QStringLiteral("ab"));

    // Pasting a long code into a short one: the whole result reaches the field, the box holds it.
    input->moveCursor(QTextCursor::Start);
    // The cursor stands before "ab", so the expected result is the pasted code followed by "ab".
    // The paste pushes a short, editable text over the limit, and the box has to switch to the
    // preview by itself.
    QGuiApplication::clipboard()->setText(code);
    QTest::keyClick(input, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field.text(), code + QStringLiteral("ab"));
    EXPECT_TRUE(input->holdsLongCode());
    EXPECT_LT(input->toPlainText().size(), CodeBox::kPreviewUnits + 100);
}

TEST(LiveCodeTest, APasteBeyondEveryFormatsLimitIsRefusedWithTheMessage) {
    PageFixture fixture;
    EditorPageToolbox& toolbox = fixture.toolbox();
    // 16 * 1024 * 1024 gives 16,777,216 characters. The refusal uses the same message as a
    // malformed code.
    const QString huge(16 * 1024 * 1024, QLatin1Char('A'));
    toolbox.services().readClipboard = [&huge] { return huge; };
    // A marker text: it must survive the refused paste, so the field may be overwritten only by a
    // code that was accepted.
    fixture.state().pasteController->setText(QStringLiteral("kept"));
    testing::await(toolbox.pasteAndLoadFormation());
    EXPECT_EQ(fixture.messages.last(), QStringLiteral("粘贴导入失败，请检查阵型码是否完整、格式是否正确"));
    EXPECT_TRUE(fixture.navigated.isEmpty());
    EXPECT_EQ(fixture.state().pasteController->text(), QStringLiteral("kept"));
    EXPECT_FALSE(fixture.state().pasting);
}

// --- settings

TEST(ToolboxSettingsTest, DocumentOptionsAreUndoableEditsAndTheSunValueIsChecked) {
    PageFixture fixture;
    EditorPageToolbox& toolbox = fixture.toolbox();
    // Fetches the document anew at each use, because every edit gives the session a new one and a
    // stored copy would go stale.
    const auto document = [&fixture] { return fixture.session->document(); };

    // The number of columns and the fog display change together in one edit. Two calls therefore
    // need exactly two undos: the first restores 3 columns, the second 0. If they were separate
    // edits, the first undo would leave the columns at 0.
    toolbox.setFog(3);
    EXPECT_EQ(document().fogColumns(), 3);
    EXPECT_TRUE(document().display().isOn(QStringLiteral("迷雾")));
    toolbox.setFog(0);
    EXPECT_FALSE(document().display().isOn(QStringLiteral("迷雾")));
    fixture.session->undo();
    EXPECT_EQ(document().fogColumns(), 3);
    fixture.session->undo();
    EXPECT_EQ(document().fogColumns(), 0);

    // Switched off first, so that the combined switch below has to turn this display on and cannot
    // pass merely because it was on already.
    toolbox.setDisplay(QStringLiteral("阳光"), false);
    toolbox.setSunAndSeedBank(true);
    EXPECT_TRUE(document().display().isOn(QStringLiteral("阳光")));
    EXPECT_TRUE(document().display().isOn(QStringLiteral("卡槽")));
    toolbox.setSunAndSeedBank(false);
    EXPECT_FALSE(document().display().isOn(QStringLiteral("阳光")));
    EXPECT_FALSE(document().display().isOn(QStringLiteral("卡槽")));

    // No value means that the text is refused. 99999999 is the largest value accepted here and
    // 100000000 is already too large; " 50 " is trimmed and gives 50.
    const std::pair<const char*, std::optional<int>> suns[] = {
        {"100000000", std::nullopt}, {"", std::nullopt},       {"-1", std::nullopt},
        {"12a", std::nullopt},       {"99999999", 99'999'999}, {" 50 ", 50}};
    for (const auto& [text, applied] : suns) {
        SCOPED_TRACE(text);
        const int before = document().sunValue();
        fixture.messages.clear();
        fixture.state().sunController->setText(QString::fromLatin1(text));
        toolbox.applySunValue();
        // Refused text leaves the previous value in place. The next check ties the message to the
        // same decision: refusals report one, accepted values stay silent.
        EXPECT_EQ(document().sunValue(), applied.value_or(before));
        EXPECT_EQ(fixture.messages.isEmpty(), applied.has_value());
    }

    toolbox.setWindowStyle(3);
    EXPECT_EQ(fixture.state().windowStyle, 3);
    // An unsupported style is ignored and not clamped or reset. Since style 3 is set at this
    // point, the next check could not tell clamping apart, so only the unchanged state is certain.
    toolbox.setWindowStyle(4);
    EXPECT_EQ(fixture.state().windowStyle, 3);
    toolbox.setMusicLevel(2);
    toolbox.setSoundLevel(0);
    test::drainEvents();
    EXPECT_EQ(fixture.state().musicLevel, 2);
    EXPECT_EQ(fixture.state().soundLevel, 0);
    // Level 2 reaches the audio as volume 0.5 and level 0 as 0.0, so the state keeps small
    // integers and the audio gets fractions.
    EXPECT_DOUBLE_EQ(fixture.context->audio().lastMusicVolume(), 0.5);
    EXPECT_DOUBLE_EQ(fixture.context->audio().lastSoundVolume(), 0.0);
    EXPECT_FALSE(toolbox.plantingSoundsUnavailable());
}

TEST(ToolboxSettingsTest, AReadOnlyDocumentKeepsItsOptions) {
    PageFixture fixture(Formation(), /*readOnly=*/true);
    const Formation before = fixture.session->document();
    fixture.toolbox().setFog(4);
    fixture.toolbox().setDisplay(QStringLiteral("泥土"), true);
    // "100" would be a valid sun value, so it is the read-only state and not the check of the text
    // that keeps the document unchanged.
    fixture.state().sunController->setText(QStringLiteral("100"));
    fixture.toolbox().applySunValue();
    EXPECT_EQ(fixture.session->document(), before);
    // The window style belongs to the page and not to the document, so it can still be changed
    // here.
    fixture.toolbox().setWindowStyle(2);
    EXPECT_EQ(fixture.state().windowStyle, 2);
}

// --- appearance and cards

TEST(AppearanceTest, EffectsToggleWithExclusiveOnesReplacingEachOther) {
    PageFixture fixture;
    EditorPageToolbox& toolbox = fixture.toolbox();
    // Returns a sorted copy, so the comparisons do not depend on the order in which the state
    // yields its effects.
    const auto effects = [&fixture] {
        QStringList list(fixture.state().effects.begin(), fixture.state().effects.end());
        list.sort();
        return list;
    };
    toolbox.toggleEffect(QStringLiteral("冰冻"));
    toolbox.toggleEffect(QStringLiteral("阴影"));
    // The third effect pushes out the second one, while the first is not exclusive with it and
    // stays. Switching it off again below does not bring the replaced effect back.
    toolbox.toggleEffect(QStringLiteral("灰烬"));
    EXPECT_EQ(effects(), (QStringList{QStringLiteral("冰冻"), QStringLiteral("灰烬")}));
    toolbox.toggleEffect(QStringLiteral("灰烬"));
    EXPECT_EQ(effects(), QStringList{QStringLiteral("冰冻")});

    // The imitater switches between the imitate and the select tool, clearing the selection.
    fixture.page->rebuildDirectly([](EditorPageState& s) { s.selectedId = QStringLiteral("x"); });
    toolbox.toggleEffect(QStringLiteral("模仿者"));
    EXPECT_EQ(fixture.state().tool, QString::fromUtf16(kToolImitate));
    EXPECT_FALSE(fixture.state().selectedId);
    toolbox.toggleEffect(QStringLiteral("模仿者"));
    EXPECT_EQ(fixture.state().tool, QString::fromUtf16(kToolSelect));

    // While placing the tool stays.
    fixture.page->rebuildDirectly([](EditorPageState& s) { s.tool = QString::fromUtf16(kToolPlace); });
    toolbox.toggleEffect(QStringLiteral("模仿者"));
    EXPECT_EQ(fixture.state().tool, QString::fromUtf16(kToolPlace));
    // Only the change of tool is suppressed while placing; the effect itself is still switched on.
    EXPECT_TRUE(fixture.state().effects.contains(QStringLiteral("模仿者")));
}

TEST(AppearanceTest, EffectsAndFlipsChangeTheSelectedPiece) {
    PageFixture fixture(withPieces({piece("pea", 0, 0, "p")}));
    fixture.page->rebuildDirectly([](EditorPageState& s) { s.selectedId = QStringLiteral("p"); });
    // With a piece selected, the effect and the two flips are written into the document and not
    // just into the state for new pieces. Each call is one edit, which gives the three undo steps
    // counted below.
    fixture.toolbox().toggleEffect(QStringLiteral("冰冻"));
    fixture.toolbox().setFlip(true);
    fixture.toolbox().setVertical(true);
    const Piece& changed = fixture.session->document().objects().at(0);
    EXPECT_EQ(changed.effects(), QStringList{QStringLiteral("冰冻")});
    EXPECT_TRUE(changed.flipped());
    EXPECT_TRUE(changed.flippedVertical());
    EXPECT_EQ(fixture.session->undoStack().size(), 3u);
}

TEST(CardsTabTest, CategoriesAndCardTaps) {
    EXPECT_EQ(EditorPageToolbox::cardsOf(QStringLiteral("植物")).size(), 48);
    EXPECT_EQ(EditorPageToolbox::cardsOf(QStringLiteral("僵尸")).size(), 25);
    EXPECT_EQ(EditorPageToolbox::cardsOf(QStringLiteral("物品效果")).size(), 9);
    EXPECT_TRUE(EditorPageToolbox::cardsOf(QString()).isEmpty());
    // Every card offered must have a known type, because tapping one selects that type for
    // placing.
    for (const QString& type : EditorPageToolbox::cardsOf(QStringLiteral("植物")) +
                                   EditorPageToolbox::cardsOf(QStringLiteral("僵尸")) +
                                   EditorPageToolbox::cardsOf(QStringLiteral("物品效果")))
        EXPECT_TRUE(ObjectSpec::contains(type)) << type.toStdString();

    PageFixture fixture;
    EditorPageToolbox& toolbox = fixture.toolbox();
    // The page starts with the plants open, so the first toggle closes them and leaves no
    // category. The second one opens them again.
    toolbox.toggleCategory(QStringLiteral("植物"));
    EXPECT_TRUE(fixture.state().category.isEmpty());
    toolbox.toggleCategory(QStringLiteral("植物"));
    EXPECT_EQ(fixture.state().category, QStringLiteral("植物"));

    // A tap selects the type and switches to placing in one step. Both are needed for the card to
    // count as highlighted, so the second tap can recognise it and go back to the select tool.
    testing::await(toolbox.tapCard(QStringLiteral("snow")));
    EXPECT_EQ(fixture.state().selectedType, QStringLiteral("snow"));
    EXPECT_EQ(fixture.state().tool, QString::fromUtf16(kToolPlace));
    EXPECT_TRUE(toolbox.cardHighlighted(QStringLiteral("snow")));
    testing::await(toolbox.tapCard(QStringLiteral("snow")));  // the highlighted card ends planting
    EXPECT_EQ(fixture.state().tool, QString::fromUtf16(kToolSelect));

    int placed = 0;
    // Replaces the page's own batch planting with a counter, so the taps below are counted without
    // a selection or an edit.
    toolbox.services().batchPlace = [&placed]() -> QCoro::Task<void> {
        ++placed;
        co_return;
    };
    toolbox.setSelectionMode(true);
    testing::await(toolbox.tapCard(QStringLiteral("pea")));
    testing::await(toolbox.tapCard(QStringLiteral("pea")));  // in batch mode a tap always plants
    EXPECT_EQ(placed, 2);
}

// Settles the loads that the frame picker waits for, so that it opens within a few turns.
void settlePickerLoads(EngineContext& context) {
    // The lambda takes the context as a parameter and captures nothing, so the coroutine does not
    // depend on the temporary closure. The loads run one after another.
    testing::await([](EngineContext& context) -> QCoro::Task<void> {
        QFuture<void> artwork = context.artwork().ensureLoaded();
        co_await artwork;
        auto language = context.language().load();
        co_await language;
        // Only the end of the preview load matters here, so its failure is swallowed. Failures of
        // the artwork or the language load still leave the coroutine.
        try {
            QFuture<void> previews = context.libraryPresets().ensurePreviewIndex();
            co_await previews;
        } catch (const std::exception&) {
        }
    }(context));
}

TEST(CardsTabTest, TheFramePickerChoosesTheFrameOfNewPieces) {
    PageFixture fixture;
    settlePickerLoads(*fixture.context);
    EditorPageToolbox& toolbox = fixture.toolbox();
    const std::optional<EditorPageToolbox::FrameSheet> sheet = toolbox.frameSheet(QStringLiteral("fume"));
    ASSERT_TRUE(sheet);
    EXPECT_GE(sheet->rows * sheet->cols, 2);
    // An unknown type gives an empty result and not an error.
    EXPECT_FALSE(toolbox.frameSheet(QStringLiteral("no-such-type")));

    QWidget host;
    toolbox.setHost(&host);
    fixture.page->rebuild([](EditorPageState& s) { s.selectedType = QStringLiteral("fume"); });
    // Kept as a task and not awaited yet: it finishes only after a choice in the dialog, so
    // awaiting it here would block the code that makes that choice.
    QCoro::Task<void> choosing = toolbox.chooseAppearance(false);
    FramePickerDialog* dialog = nullptr;
    // The loads run on worker threads; wait for the dialog rather than for a number of turns.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (dialog = host.findChild<FramePickerDialog*>()) != nullptr; }, 5000));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->tileCount(), sheet->rows * sheet->cols);
    // Row 1, column 0 differs from the first tile, so the state below must come from this choice.
    // The choice also ends the dialog and lets the task complete.
    dialog->choose(1, 0);
    testing::await(std::move(choosing));
    EXPECT_EQ(fixture.state().frameRow, 1);
    EXPECT_EQ(fixture.state().frameCol, 0);
}

// --- the view

TEST(ToolboxViewTest, ControlsFollowTheModeAndTheReadOnlyState) {
    PageFixture fixture(Formation(), /*readOnly=*/true, /*sidebar=*/true);
    // The toolbox page fills itself with the toolbox contents.
    ASSERT_TRUE(fixture.page->views().toolboxContents);
    // Built without a parent, so the unique_ptr is the owner. It is declared after the fixture,
    // and the view is therefore destroyed before the page it shows.
    std::unique_ptr<QWidget> built(fixture.page->views().toolboxContents(*fixture.page, nullptr));
    auto* view = qobject_cast<ToolboxView*>(built.get());
    ASSERT_NE(view, nullptr);
    EXPECT_NE(view->findChild<QWidget*>("toolbox-scroll-2"), nullptr);
    auto* card = view->findChild<QAbstractButton*>("original-card-pea");
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(card->isEnabled());
    EXPECT_FALSE(view->findChild<QWidget*>("original-effect-冰冻")->isEnabled());
    EXPECT_FALSE(view->findChild<QWidget*>("original-sGrowSelect")->isEnabled());
    EXPECT_FALSE(view->findChild<QWidget*>("original-flip-horizontal")->isEnabled());
    // Browsing the categories changes nothing in the document, so it stays enabled, unlike the
    // card, effect and flip controls above.
    EXPECT_TRUE(view->findChild<QWidget*>("catalog-category-植物")->isEnabled());
    EXPECT_NE(view->findChild<QWidget*>("clear-formation"), nullptr);

    fixture.toolbox().setSelectionMode(true);
    view->refresh();
    // The button must be gone and not merely hidden, because findChild also returns hidden
    // widgets. Selection mode swaps one set of buttons for another, and the change shows after
    // refresh.
    EXPECT_EQ(view->findChild<QWidget*>("clear-formation"), nullptr);
    EXPECT_NE(view->findChild<QWidget*>("batch-toggle-selectors"), nullptr);

    fixture.toolbox().chooseTab(5);
    view->refresh();
    test::drainEvents();
    EXPECT_NE(view->findChild<QWidget*>("toolbox-scroll-5"), nullptr);
    // Fog, sun and soil are options of the document and are locked with it. The window style and
    // the music below belong to the page and stay usable.
    EXPECT_FALSE(view->findChild<QWidget*>("original-lFog")->isEnabled());
    EXPECT_FALSE(view->findChild<QWidget*>("original-bSun")->isEnabled());
    EXPECT_FALSE(view->findChild<QWidget*>("original-cSoil")->isEnabled());
    EXPECT_TRUE(view->findChild<QWidget*>("original-rWindow2")->isEnabled());
    EXPECT_TRUE(view->findChild<QWidget*>("original-cMusic2")->isEnabled());
    EXPECT_EQ(view->tabs()->selectedTab(), 5);
}

TEST(ToolboxViewTest, TheFeaturesOfThePageDriveTheToolboxButtons) {
    // The pieces on land take a flower pot each from the quick layout of the toolbox.
    PageFixture fixture(withPieces({piece("pea", 0, 0), piece("pea", 1, 1)}, QStringLiteral("roof")));
    const ToolboxServices& services = fixture.toolbox().services();
    // Apart from navigateFormation the fixture sets no service, so these must have been installed
    // by the page itself. An empty callable would convert to false.
    EXPECT_TRUE(services.quickLayout && services.quickImitate && services.resetAllPlantStates);
    EXPECT_TRUE(services.setSelectionMode && services.clearFormation && services.batchPlace &&
                services.removeSelected);
    EXPECT_TRUE(services.generateExportPreview && services.exportMapPicture);
    ASSERT_TRUE(services.createMirror);
    services.createMirror(0.5);
    ASSERT_EQ(fixture.state().mirrors.size(), 1);
    // The mirror starts as a full copy of the document. Comparing the JSON covers its whole
    // serialised content and not just the pieces.
    EXPECT_EQ(fixture.state().mirrors.front().toJson(), fixture.session->document().toJson());

    fixture.toolbox().chooseTab(1);
    ToolboxView view(*fixture.page);
    test::drainEvents();
    auto* pots = view.findChild<QPushButton*>(QStringLiteral("lazy-action-花盆"));
    ASSERT_NE(pots, nullptr);
    ASSERT_TRUE(pots->isEnabled());
    const int before = fixture.session->document().objects().size();
    pots->click();
    // The click may take effect later, so this polls up to 20 times for 10 ms, about 200 ms in
    // all, and stops at the first change in the number of pieces.
    for (int round = 0; round < 20 && fixture.session->document().objects().size() == before; ++round)
        QTest::qWait(10);
    EXPECT_GT(fixture.session->document().objects().size(), before);
    EXPECT_TRUE(fixture.messages.isEmpty()) << fixture.messages.join('\n').toStdString();
}

TEST(ToolboxViewTest, TheTransferTabShowsTheCodeAndItsProblems) {
    // A map that only the website code knows.
    std::optional<Formation> document;
    for (const BoardMap& map : BoardMap::all()) {
        // The candidate carries a zombie on purpose: zombies cause a notice and not an issue in
        // the Toolkit format, so a map found here is rejected for the map itself.
        const Formation candidate = withPieces({piece("pea", 0, 0), piece("zombie", 2, 6)}, map.id);
        if (!FormationExchange::exportIssues(candidate, FormationFormat::Toolkit).isEmpty() &&
            FormationExchange::exportIssues(candidate, FormationFormat::Website).isEmpty()) {
            document = candidate;
            break;
        }
    }
    // Searching all the maps avoids tying the test to one map id. If no map separates the two
    // formats any more, the test stops here.
    ASSERT_TRUE(document);
    PageFixture fixture(*document);
    fixture.toolbox().chooseTab(4);
    ToolboxView view(*fixture.page);
    EXPECT_NE(view.findChild<QWidget*>("formation-output-error"), nullptr);
    EXPECT_NE(view.findChild<QWidget*>("formation-format"), nullptr);
    // Copying is locked as long as the chosen format cannot express the document. Choosing the
    // other format below removes the error and unlocks it without any edit.
    EXPECT_FALSE(view.findChild<QWidget*>("formation-copy")->isEnabled());
    EXPECT_TRUE(view.findChild<QRadioButton*>("formation-output-format-toolkit")->isChecked());

    view.findChild<QRadioButton*>("formation-output-format-website")->click();
    view.refresh();
    EXPECT_EQ(fixture.state().outputFormat, FormationFormat::Website);
    EXPECT_EQ(view.findChild<QWidget*>("formation-output-error"), nullptr);
    EXPECT_TRUE(view.findChild<QWidget*>("formation-copy")->isEnabled());
}

// Renders every tab page to /tmp/toolbox-<tab>.png when NUV_TOOLBOX_RENDER is set, for a look.
TEST(ToolboxViewTest, RendersEveryTab) {
    if (qEnvironmentVariableIsEmpty("NUV_TOOLBOX_RENDER")) GTEST_SKIP() << "set NUV_TOOLBOX_RENDER to render";
    PageFixture fixture(withPieces({piece("pea", 0, 0), piece("zombie", 2, 6)}));
    testing::await(QCoro::Task<void>([](EngineContext& context) -> QCoro::Task<void> {
        QFuture<void> loading = context.artwork().ensureLoaded();
        co_await loading;
    }(*fixture.context)));
    // Puts an effect, the place tool and a card into the state first, so the pictures show active
    // controls as well as idle ones.
    fixture.page->rebuild([](EditorPageState& s) {
        s.effects.insert(QStringLiteral("冰冻"));
        s.tool = QString::fromUtf16(kToolPlace);
        s.selectedType = QStringLiteral("snow");
    });
    ToolboxView view(*fixture.page);
    view.resize(ToolboxView::kWidth, ToolboxView::kHeight);
    view.show();
    for (int tab = 1; tab <= 5; ++tab) {
        fixture.toolbox().chooseTab(tab);
        // Gives each tab 25 rounds of 20 ms, about half a second, and refreshes in each round so
        // that images arriving late still get into the picture.
        for (int round = 0; round < 25; ++round) {
            QTest::qWait(20);
            view.refresh();
        }
        view.grab().save(QStringLiteral("/tmp/toolbox-%1.png").arg(tab));
    }
}

}  // namespace
}  // namespace nuv
