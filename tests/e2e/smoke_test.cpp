#include "e2e/e2e_fixture.h"

#include "app/editor_page/window_exchange/editor_page_exchange.h"
#include "app/editor_page/editor_page_state.h"

#include <QFile>

namespace nuv::e2e {
namespace {

// A card chosen in the toolbox window plants in the editor window: the choice crosses from the
// toolbox engine through the host to the main engine, and the piece lands in the main document.
TEST_F(EndToEndTest, ACardChosenInTheToolboxPlantsOnTheMainBoard) {
    showToolboxTab(2);
    click(toolboxWidget(QStringLiteral("original-card-sunflower")));
    ASSERT_TRUE(waitFor([&]() {
        return mainController().state().selectedType == QStringLiteral("sunflower");
    })) << "the main page did not take the toolbox's choice";

    clickCell(2, 3);
    ASSERT_TRUE(waitForDocument([](const Formation& document) { return !document.objects().isEmpty(); }));
    const Piece& planted = mainDocument().objects().front();
    EXPECT_EQ(planted.type(), QStringLiteral("sunflower"));
    EXPECT_EQ(planted.row(), 2);
    EXPECT_EQ(planted.col(), 3);
    EXPECT_TRUE(waitInStep()) << "the toolbox follows the planted document";

    // The draft outlives the program: quit through the handshake, start again on the same folder.
    const QString before = canonicalDocumentText(mainDocument());
    restart();
    EXPECT_EQ(canonicalDocumentText(mainDocument()), before);
    EXPECT_TRUE(QFile::exists(databasePath()));
}

}  // namespace
}  // namespace nuv::e2e
