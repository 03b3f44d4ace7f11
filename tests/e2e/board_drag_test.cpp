#include "e2e/e2e_fixture.h"

#include "app/editor_page/editor_page_board.h"
#include "app/editor_page/editor_page_state.h"
#include "editor/board_geometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <algorithm>

namespace nuv::e2e {
namespace {

// A card chosen in the toolbox and dragged across cells of the main board plants in each cell, the
// shovel dragged over a piece takes it, and what the window shows afterwards (only the changed
// places are repainted while dragging) is what a whole repaint of the new board shows.
TEST_F(EndToEndTest, DraggingACardAcrossTheBoardLeavesWhatAWholeRepaintShows) {
    showToolboxTab(2);
    click(toolboxWidget(QStringLiteral("original-card-wallnut")));
    ASSERT_TRUE(waitFor([&] { return mainController().state().selectedType == QStringLiteral("wallnut"); }));
    for (const auto& [row, col] : {std::pair{0, 3}, {0, 4}, {1, 4}, {1, 6}}) clickCell(row, col);
    ASSERT_TRUE(waitForDocument([](const Formation& document) { return document.objects().size() == 4; }));
    ASSERT_TRUE(waitSettled());

    click(toolboxWidget(QStringLiteral("original-card-pea")));
    ASSERT_TRUE(waitFor([&] { return mainController().state().selectedType == QStringLiteral("pea"); }));
    BoardCanvas* canvas = board();
    ASSERT_NE(canvas, nullptr);
    const BoardGeometry geometry(mainDocument());
    auto at = [&](int row, int col) {
        return canvas->toLocal(QRectF(geometry.cellCenter(row, col), QSizeF(0, 0))).center().toPoint();
    };
    // Over wall-nuts (replaced) and empty lawn, then down a row.
    const std::pair<int, int> path[] = {{0, 2}, {0, 3}, {0, 4}, {0, 5}, {1, 5}, {1, 6}};
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, at(0, 2));
    for (const auto& [row, col] : path) {
        QTest::mouseMove(canvas, at(row, col));
        waitFor([] { return false; }, 30);  // each move painted before the next
    }
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, at(1, 6));
    ASSERT_TRUE(waitForDocument([](const Formation& document) {
        int peas = 0;
        for (const Piece& piece : document.objects()) peas += piece.type() == QStringLiteral("pea");
        return peas == 6;
    })) << "the drag did not plant a pea in every cell it crossed";
    ASSERT_TRUE(waitSettled());

    // The shovel dragged over the wall-nut left, from an empty cell.
    click(canvas->findChild<QWidget*>(QStringLiteral("board-shovel-bank")));
    ASSERT_TRUE(waitFor([&] { return mainController().state().tool == QStringView(kToolShovel); }));
    ASSERT_TRUE(waitSettled());
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, at(1, 2));
    for (const auto& [row, col] : {std::pair{1, 3}, {1, 4}, {2, 4}}) {
        QTest::mouseMove(canvas, at(row, col));
        waitFor([] { return false; }, 30);
    }
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, at(2, 4));
    ASSERT_TRUE(waitForDocument([](const Formation& document) {
        return std::none_of(document.objects().begin(), document.objects().end(),
                            [](const Piece& piece) { return piece.type() == QStringLiteral("wallnut"); });
    })) << "the shovel did not take the wall-nut";
    waitFor([] { return false; }, 200);

    // The window's picture as the repaints left it, and the board drawn whole.
    QWidget* window = canvas->window();
    QScreen* screen = window->screen();
    const QPoint origin = canvas->mapTo(window, QPoint(0, 0));
    const QImage shown =
        screen->grabWindow(window->winId(), origin.x(), origin.y(), canvas->width(), canvas->height())
            .toImage();
    const QImage whole = canvas->grab().toImage();
    ASSERT_EQ(shown.size(), whole.size());
    const QImage a = shown.convertToFormat(QImage::Format_RGB32);
    const QImage b = whole.convertToFormat(QImage::Format_RGB32);
    int off = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) off += a.pixel(x, y) != b.pixel(x, y);
    }
    EXPECT_EQ(off, 0) << "pixels left stale by the drag's repaints";
}

}  // namespace
}  // namespace nuv::e2e
