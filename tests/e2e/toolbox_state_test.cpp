// The toolbox window and the editor window kept in step through the real host: the toolbox's
// controls follow what is done on the main board, the seed chooser edits the latest document,
// the shortcuts survive a tab switch and the planting options survive a restart.

#include "e2e/e2e_fixture.h"

#include "app/editor_page/editor_page.h"
#include "app/editor_page/editor_page_board.h"
#include "app/editor_page/window_exchange/editor_page_exchange.h"
#include "app/editor_page/editor_page_state.h"
#include "app/editor_page/editor_workspace.h"
#include "editor/seed_chooser.h"
#include "platform/planting_preferences.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QWindow>
#include <algorithm>

namespace nuv::e2e {
namespace {

QStringList cardsOf(const Formation& document) {
    return document.seedSlots();
}

class ToolboxStateTest : public EndToEndTest {
  protected:
    // A widget of the main page's view (top bar, board, overlays), waited for.
    template <class T = QWidget>
    T* mainWidget(const QString& objectName) {
        T* found = nullptr;
        waitFor([&]() { return mainPage() && (found = mainPage()->findChild<T*>(objectName)) != nullptr; });
        EXPECT_NE(found, nullptr) << "no main widget " << objectName.toStdString();
        return found;
    }
    // A key pressed in the editor window while it holds no focus widget at all, as after a click on
    // a tab that its strip's rebuild took away: the window itself receives the key. A user types into
    // the window they are looking at: the editor window is the active one.
    void pressInEditorWithoutFocus(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* top = mainPage()->window();
        QWindow* window = top->windowHandle();
        ASSERT_NE(window, nullptr);
        top->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        if (QWidget* focused = top->focusWidget()) focused->clearFocus();
        ASSERT_EQ(top->focusWidget(), nullptr) << "the editor window still holds a focus widget";
        QTest::keyClick(window, key, modifiers);
    }
    void plant(const QString& type, int row, int col) {
        showToolboxTab(2);
        click(toolboxWidget(QStringLiteral("original-card-") + type));
        ASSERT_TRUE(waitFor([&]() {
            const EditorPageState& s = mainController().state();
            return s.selectedType == type && s.tool == QStringView(kToolPlace);
        }));
        const qsizetype before = mainDocument().objects().size();
        clickCell(row, col);
        ASSERT_TRUE(waitForDocument([before](const Formation& d) { return d.objects().size() > before; }));
    }
};

// Batch selection chosen in the toolbox, cells marked on the main board: the toolbox's clearing
// buttons become usable (they were built before there were cells) and clear those cells.
TEST_F(ToolboxStateTest, BatchClearingInTheToolboxFollowsCellsMarkedOnTheBoard) {
    plant(QStringLiteral("pea"), 1, 2);
    plant(QStringLiteral("pea"), 3, 5);
    ASSERT_TRUE(waitInStep());

    click(toolboxWidget(QStringLiteral("original-rHowGrow1")));
    ASSERT_TRUE(waitFor([&]() { return mainController().state().batchSelectionMode; }));
    QPointer<QPushButton> clearType =
        qobject_cast<QPushButton*>(toolboxWidget(QStringLiteral("batch-clear-type")));
    QPointer<QPushButton> clearCells =
        qobject_cast<QPushButton*>(toolboxWidget(QStringLiteral("batch-clear-selection")));
    ASSERT_TRUE(clearType && clearCells);
    EXPECT_FALSE(clearType->isEnabled()) << "no cells yet";
    EXPECT_FALSE(clearCells->isEnabled());

    click(mainWidget<QAbstractButton>(QStringLiteral("batch-row-1-target")));
    ASSERT_TRUE(waitFor([&]() { return mainController().state().batchRows.contains(1); }));
    click(mainWidget<QAbstractButton>(QStringLiteral("batch-col-2-target")));
    ASSERT_TRUE(waitFor([&]() {
        return mainController().state().cells.values() == QList<BoardCell>{{1, 2}};
    }));

    // The buttons, built before the cells existed, now show them. (A received state may still
    // rebuild the tab in between; then the buttons it shows must be enabled just the same.)
    EXPECT_TRUE(waitFor([&]() {
        if (!clearType) clearType = toolboxChild<QPushButton>(QStringLiteral("batch-clear-type"));
        if (!clearCells) clearCells = toolboxChild<QPushButton>(QStringLiteral("batch-clear-selection"));
        return clearType && clearCells && clearType->isEnabled() && clearCells->isEnabled();
    })) << "the toolbox's buttons still show the state they were built with";
    ASSERT_TRUE(clearCells);
    ASSERT_TRUE(waitInStep());
    click(clearCells);
    // Only the marked cell is cleared: the pea in row 3 (on its lily pad) stays.
    const auto onlyRowThree = [](const Formation& d) {
        return !d.objects().isEmpty() && std::all_of(d.objects().begin(), d.objects().end(),
                                                     [](const Piece& p) { return p.row() == 3; });
    };
    EXPECT_TRUE(waitForDocument(onlyRowThree));
}

// Two cards chosen one after the other both stay in the bank, and a sun value set in the
// toolbox while the chooser is open is not undone by the next card.
TEST_F(ToolboxStateTest, TheOpenSeedChooserEditsTheLatestDocument) {
    click(mainWidget(QStringLiteral("board-picker-toggle")));
    ASSERT_TRUE(waitFor([&]() { return mainPage()->findChild<OriginalSeedChooser*>() != nullptr; }));
    click(mainWidget(QStringLiteral("seed-choice-normal-pea")));
    ASSERT_TRUE(waitForDocument([](const Formation& d) { return cardsOf(d) == QStringList{"pea"}; }));
    click(mainWidget(QStringLiteral("seed-choice-normal-sunflower")));
    ASSERT_TRUE(waitForDocument([](const Formation& d) { return cardsOf(d).size() == 2; }));
    EXPECT_EQ(cardsOf(mainDocument()), (QStringList{"pea", "sunflower"}));

    ASSERT_TRUE(waitInStep());
    showToolboxTab(5);
    auto* sun = qobject_cast<QLineEdit*>(toolboxWidget(QStringLiteral("original-tSun")));
    ASSERT_NE(sun, nullptr);
    sun->selectAll();
    type(sun, QStringLiteral("500"));
    click(toolboxWidget(QStringLiteral("original-bSun")));
    ASSERT_TRUE(waitForDocument([](const Formation& d) { return d.sunValue() == 500; }));

    click(mainWidget(QStringLiteral("seed-choice-normal-cherry")));
    ASSERT_TRUE(waitForDocument([](const Formation& d) { return cardsOf(d).size() == 3; }));
    EXPECT_EQ(mainDocument().sunValue(), 500) << "the card wrote the document the chooser opened with";
    EXPECT_EQ(cardsOf(mainDocument()), (QStringList{"pea", "sunflower", "cherry"}));
}

// The toolbox's sun field starts from the sun value of each document the editor shows: at start,
// in a new tab and back in the first tab, where a value set before is shown again.
TEST_F(ToolboxStateTest, TheSunFieldFollowsTheDocumentShown) {
    showToolboxTab(5);
    ASSERT_TRUE(waitInStep());
    const auto sunField = [&] { return qobject_cast<QLineEdit*>(toolboxWidget(QStringLiteral("original-tSun"))); };
    const auto showsSunOf = [&](const Formation& document) {
        return waitFor([&] {
            QLineEdit* sun = toolboxChild<QLineEdit>(QStringLiteral("original-tSun"));
            return sun && sun->text() == QString::number(document.sunValue());
        });
    };
    EXPECT_TRUE(showsSunOf(mainDocument())) << "at start";
    sunField()->selectAll();
    type(sunField(), QStringLiteral("1234"));
    click(toolboxWidget(QStringLiteral("original-bSun")));
    ASSERT_TRUE(waitForDocument([](const Formation& d) { return d.sunValue() == 1234; }));

    const QString first = mainController().session()->id();
    click(mainWidget(QStringLiteral("editor-new-tab")));
    ASSERT_TRUE(waitFor([&]() { return mainController().session()->id() != first; }));
    ASSERT_TRUE(waitInStep());
    ASSERT_NE(mainDocument().sunValue(), 1234);
    EXPECT_TRUE(showsSunOf(mainDocument())) << "in a new tab the field still shows 1234";

    click(mainWidget(QStringLiteral("editor-tab-") + first));
    ASSERT_TRUE(waitFor([&]() { return mainController().session()->id() == first; }));
    ASSERT_TRUE(waitInStep());
    EXPECT_TRUE(showsSunOf(mainDocument()));
    EXPECT_EQ(sunField()->text(), "1234");
}

// After a click on a workspace tab the editor window's shortcuts still reach the page.
TEST_F(ToolboxStateTest, ShortcutsWorkAfterAClickOnAWorkspaceTab) {
    plant(QStringLiteral("pea"), 0, 2);
    const QString first = mainController().session()->id();
    click(mainWidget(QStringLiteral("editor-new-tab")));
    ASSERT_TRUE(waitFor([&]() { return mainController().session()->id() != first; }));
    click(mainWidget(QStringLiteral("editor-tab-") + first));
    ASSERT_TRUE(waitFor([&]() { return mainController().session()->id() == first; }));
    ASSERT_TRUE(waitForDocument([](const Formation& d) { return d.objects().size() == 1; }));

    // The tab strip's rebuild may take the clicked tab away, and the focus with it: the keys then
    // go to the window itself. That state is made here on purpose before every key.
    pressInEditorWithoutFocus(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(waitForDocument([](const Formation& d) { return d.objects().isEmpty(); })) << "Ctrl+Z";
    pressInEditorWithoutFocus(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_TRUE(waitForDocument([](const Formation& d) { return d.objects().size() == 1; })) << "Ctrl+Y";

    // Select the piece and delete it.
    pressInEditorWithoutFocus(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&]() { return mainController().state().tool == QStringView(kToolSelect); }));
    clickCell(0, 2);
    ASSERT_TRUE(waitFor([&]() { return mainController().state().selectedId.has_value(); }));
    pressInEditorWithoutFocus(Qt::Key_Delete);
    EXPECT_TRUE(waitForDocument([](const Formation& d) { return d.objects().isEmpty(); })) << "Delete";
}

// The automatic lily pad and flower pot boxes changed in the toolbox are kept across a restart.
TEST_F(ToolboxStateTest, PlantingOptionsChangedInTheToolboxSurviveARestart) {
    showToolboxTab(2);
    auto* lily = qobject_cast<QCheckBox*>(toolboxWidget(QStringLiteral("original-autoLily")));
    auto* land = qobject_cast<QCheckBox*>(toolboxWidget(QStringLiteral("original-auto-pot-land")));
    ASSERT_TRUE(lily && land);
    ASSERT_TRUE(lily->isChecked());
    click(lily);
    click(land);
    ASSERT_TRUE(waitFor([&]() {
        return !mainController().state().autoLily && mainController().state().autoPotMode == u"land";
    }));
    const QString file = QDir(supportFolder()).filePath(QStringLiteral("planting-preferences.json"));
    ASSERT_TRUE(waitFor([&]() {
        QFile stored(file);
        return stored.open(QIODevice::ReadOnly) &&
               stored.readAll() == R"({"autoLily":false,"potMode":"land"})";
    })) << "the main engine did not store the options";

    restart();
    EXPECT_FALSE(mainController().state().autoLily);
    EXPECT_EQ(mainController().state().autoPotMode, "land");
    showToolboxTab(2);
    EXPECT_FALSE(qobject_cast<QCheckBox*>(toolboxWidget(QStringLiteral("original-autoLily")))->isChecked());
    EXPECT_TRUE(
        qobject_cast<QCheckBox*>(toolboxWidget(QStringLiteral("original-auto-pot-land")))->isChecked());
}

}  // namespace
}  // namespace nuv::e2e
