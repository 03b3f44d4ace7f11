/*
 * Drives the editor window and the toolbox window together with simulated clicks and keys, then
 * restarts the program and compares what comes back with what was there before. Each action is
 * followed by a wait on the controller or document state it should change, so no step runs ahead
 * of the windows. The document's canonical text, taken just before the restart, is the yardstick
 * afterwards.
 */
#include "e2e/e2e_fixture.h"

#include "app/editor_page/editor_page.h"
#include "app/editor_page/window_exchange/editor_page_exchange.h"
#include "app/editor_page/editor_page_state.h"

#include <QLineEdit>
#include <QToolButton>

namespace nuv::e2e {
namespace {

// A new user's first formation: thirty plants from the toolbox's cards, a name, another map
// chosen in the toolbox, quit, start again: the same formation is there.
TEST_F(EndToEndTest, AFormationMadeInBothWindowsOutlivesARestart) {
    showToolboxTab(2);
    ASSERT_TRUE(waitSettled());
    click(toolboxWidget(QStringLiteral("original-card-sunflower")));
    ASSERT_TRUE(
        waitFor([&]() { return mainController().state().selectedType == QStringLiteral("sunflower"); }));
    // The land rows of the pool: thirty cells.
    QList<std::pair<int, int>> cells;
    // Four rows of nine would give 36 cells; the size check stops at 30, so rows 0, 1 and 4 are
    // filled (27) and row 5 gives columns 0 to 2.
    for (int row : {0, 1, 4, 5}) {
        for (int col = 0; col < 9 && cells.size() < 30; ++col) cells.append({row, col});
    }
    for (const auto& [row, col] : cells) {
        // Counted before the click, so the wait below proves that this very click added one plant
        // before the next is made.
        const qsizetype before = mainDocument().objects().size();
        clickCell(row, col);
        ASSERT_TRUE(waitForDocument([&](const Formation& d) { return d.objects().size() == before + 1; }))
            << row << "," << col;
    }
    ASSERT_EQ(mainDocument().objects().size(), 30);

    click(mainPage()->findChild<QToolButton*>(QStringLiteral("document-rename")));
    auto* name = mainPage()->findChild<QLineEdit*>(QStringLiteral("document-name-input"));
    ASSERT_NE(name, nullptr);
    // A child can be found while it is still hidden, so typing waits until the field shows.
    ASSERT_TRUE(waitFor([&]() { return name->isVisible(); }));
    name->selectAll();
    type(name, QStringLiteral("向日葵花园"));
    key(name, Qt::Key_Return);
    ASSERT_TRUE(
        waitFor([&]() { return mainController().session()->name() == QStringLiteral("向日葵花园"); }));

    ASSERT_TRUE(waitSettled());
    click(toolboxWidget(QStringLiteral("original-change-map")));
    QWidget* picker = waitForWindow(QStringLiteral("map-picker-dialog"));
    ASSERT_NE(picker, nullptr);
    click(picker->findChild<QWidget*>(QStringLiteral("map-picker-map-day6")));
    ASSERT_TRUE(waitForDocument([](const Formation& d) { return d.mapId() == QLatin1String("day6"); }));
    ASSERT_EQ(mainDocument().objects().size(), 30) << "every plant fits the six-row lawn";
    ASSERT_TRUE(waitInStep());
    // Held as text by value, so it outlives the document and controllers that the restart
    // replaces.
    const QString made = canonicalDocumentText(mainDocument());

    restart();
    EXPECT_EQ(canonicalDocumentText(mainDocument()), made);
    EXPECT_EQ(mainController().session()->name(), QStringLiteral("向日葵花园"));
    // The toolbox has a session of its own, so its map and name are checked apart from the
    // editor's.
    EXPECT_EQ(toolboxController().session()->document().mapId(), QStringLiteral("day6"));
    EXPECT_EQ(toolboxController().session()->name(), QStringLiteral("向日葵花园"));
}

}  // namespace
}  // namespace nuv::e2e
