/*
 * Checks batch selection from its plain functions up to the widget. Presets and selectors turn a
 * formation's map and the selected rows and columns into cells, positions and the sets that a tap
 * would ask for; the mask painter draws the same selection; the overlay puts both on the board.
 * Data goes one way: a tap passes a new set to a callback, and the overlay keeps showing the old
 * one until its owner calls setSelection(). The numbers assume a board of 800 by 600 pixels with
 * nine columns, and rows and columns count from zero.
 */
#include "editor/batch_selection_overlay.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include "domain/errors.h"
#include "editor/asset_bundle.h"
#include "platform/app_language.h"

namespace nuv {
namespace {

// "pool": six rows, water rows 2 and 3; "day": five rows, no water; "roof": five sloped rows.
Formation on(const char* mapId) {
    // The id is copied into a QString, so a pointer into a temporary is fine, as in the loop over
    // the maps below.
    return Formation(FormationArgs{.mapId = QString::fromLatin1(mapId)});
}

using Cells = QList<BoardCell>;

TEST(OriginalSelectionTest, PresetsTakeTheirRowsAndColumnsRowByRow) {
    struct Case {
        const char* map;
        const char16_t* label;
        Cells cells;
    };
    // Cannon presets pick one column and skip the water rows: on "pool" 后置炮 gives column 3 in rows
    // 0, 1, 4 and 5, on "day" in all five. 水路56列 means the fifth and sixth columns, so indices 4
    // and 5. A water preset on a map without water gives an empty list, not an error.
    const Case cases[] = {
        {"pool", u"后置炮", {{0, 3}, {1, 3}, {4, 3}, {5, 3}}},
        {"pool", u"前置炮", {{0, 4}, {1, 4}, {4, 4}, {5, 4}}},
        {"pool", u"超前置炮", {{0, 6}, {1, 6}, {4, 6}, {5, 6}}},
        {"pool", u"底线炮", {{0, 0}, {1, 0}, {4, 0}, {5, 0}}},
        {"pool", u"水路56列", {{2, 4}, {2, 5}, {3, 4}, {3, 5}}},
        {"pool", u"水路前场", {{2, 6}, {2, 7}, {2, 8}, {3, 6}, {3, 7}, {3, 8}}},
        {"day", u"水路", {}},
        {"day", u"水路前场", {}},
        {"day", u"后置炮", {{0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 3}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OriginalSelection::cells(BoardMap::byId(c.map), QString::fromUtf16(c.label)), c.cells)
            << c.map << " " << QString::fromUtf16(c.label).toStdString();
    }

    const Cells all = OriginalSelection::cells(BoardMap::byId("pool"), QStringLiteral("全部"));
    // Six rows of nine columns. This is an ASSERT because the lines below index into the list, and
    // they pin the order: the second cell is the next column, not the next row.
    ASSERT_EQ(all.size(), 54);
    EXPECT_EQ(all.first(), (BoardCell{0, 0}));
    EXPECT_EQ(all[1], (BoardCell{0, 1}));
    EXPECT_EQ(all.last(), (BoardCell{5, 8}));
    const Cells land = OriginalSelection::cells(BoardMap::byId("pool"), QStringLiteral("陆路"));
    const Cells water = OriginalSelection::cells(BoardMap::byId("pool"), QStringLiteral("水路"));
    // Four land rows and two water rows of nine cells, 36 + 18, add up to the 54 cells of the
    // whole map.
    EXPECT_EQ(land.size(), 36);
    EXPECT_EQ(water.size(), 18);
    for (const BoardCell& cell : water) EXPECT_TRUE(cell.row == 2 || cell.row == 3);
    // This test uses nine different labels, the same number as labels() offers.
    EXPECT_EQ(OriginalSelection::labels().size(), 9);
}

TEST(OriginalSelectionTest, AnUnknownLabelIsAnArgumentError) {
    // The last label is a known preset with one letter added, so a match on the beginning is not
    // enough.
    for (const QString& label : {QStringLiteral("重置批量选择"), QString(), QStringLiteral("水路x")}) {
        try {
            OriginalSelection::cells(BoardMap::byId("pool"), label);
            // Reached when nothing was thrown; without it a call that accepts the label would pass
            // unnoticed.
            ADD_FAILURE() << label.toStdString();
        } catch (const ArgumentError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("未知选择预设"));
        }
    }
}

TEST(BatchSelectionTest, ToggledRemovesEveryCopyAndAppendsAtTheEnd) {
    struct Case {
        QList<int> set;
        int value;
        bool state;
        QList<int> result;
    };
    // The value is first taken out wherever it occurs, then appended if the state is true. So {0,
    // 2} with 0 switched on becomes {2, 0}, and {1, 1, 2} with 1 switched off becomes {2}.
    const Case cases[] = {
        {{2, 0}, 2, false, {0}},    {{0}, 2, true, {0, 2}}, {{0, 2}, 0, true, {2, 0}},
        {{1, 1, 2}, 1, false, {2}}, {{}, 3, false, {}},     {{4}, 4, true, {4}},
    };
    for (const Case& c : cases) {
        // Kept to show that the caller's list is left as it was.
        const QList<int> before = c.set;
        EXPECT_EQ(toggledSelection(c.set, c.value, c.state), c.result);
        EXPECT_EQ(c.set, before);
    }
}

// The key has to be in the list, as EXPECT_NE reports a miss but does not stop before the
// dereference. The result points into the list passed in, so with a temporary list it must be used
// within the same expression.
const BatchSelector& find(const QList<BatchSelector>& selectors, const QString& key) {
    const auto it = std::find_if(selectors.begin(), selectors.end(),
                                 [&](const BatchSelector& s) { return s.key == key; });
    EXPECT_NE(it, selectors.end()) << key.toStdString();
    return *it;
}

TEST(BatchSelectionTest, SelectorsStandInOrderAtTheirPlacesAndAskForTheRightSets) {
    // All five rows are selected, but in reverse, which shows where the order of the input matters
    // and where it does not.
    const QList<BatchSelector> day = batchSelectors(on("day"), {4, 3, 2, 1, 0}, {1});
    QStringList keys;
    for (const BatchSelector& s : day) keys.append(s.key);
    EXPECT_EQ(keys, (QStringList{"batch-row-all", "batch-col-all", "batch-row-0", "batch-row-1",
                                 "batch-row-2", "batch-row-3", "batch-row-4", "batch-col-0", "batch-col-1",
                                 "batch-col-2", "batch-col-3", "batch-col-4", "batch-col-5", "batch-col-6",
                                 "batch-col-7", "batch-col-8"}));
    const BatchSelector& allRows = find(day, "batch-row-all");
    // Checked means that the map's rows are all selected, in whatever order; the set it asks for
    // is in rising order all the same.
    EXPECT_TRUE(allRows.checked);
    EXPECT_EQ(allRows.label, QStringLiteral("全部行"));
    EXPECT_EQ(allRows.whenChecked, (QList<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(allRows.whenUnchecked, QList<int>{});
    EXPECT_EQ(allRows.centre, QPointF(22, 72.5 + 5));
    const BatchSelector& allColumns = find(day, "batch-col-all");
    EXPECT_FALSE(allColumns.checked);
    EXPECT_EQ(allColumns.axis, BatchSelector::Axis::Columns);
    EXPECT_EQ(allColumns.whenChecked, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(allColumns.centre, QPointF(44, 47.5));
    const BatchSelector& row2 = find(day, "batch-row-2");
    EXPECT_EQ(row2.label, QStringLiteral("3"));
    // The board starts at y = 72.5 with rows 100 high, so the middle of row 2 is 72.5 + 250 =
    // 322.5.
    EXPECT_EQ(row2.centre, QPointF(22, 322.5));
    // Same rule as toggledSelection(): 2 is taken from {4, 3, 2, 1, 0} and put at the end, or just
    // left out.
    EXPECT_EQ(row2.whenChecked, (QList<int>{4, 3, 1, 0, 2}));
    EXPECT_EQ(row2.whenUnchecked, (QList<int>{4, 3, 1, 0}));
    const BatchSelector& col1 = find(day, "batch-col-1");
    EXPECT_TRUE(col1.checked);
    // Columns are 80 wide from x = 40, so the middle of column 1 is 40 + 120 = 160.
    EXPECT_EQ(col1.centre, QPointF(160, 47.5));
    EXPECT_EQ(col1.whenUnchecked, QList<int>{});

    // Two elements on a six-row map: only row 1 is checked, "全部行" is not.
    const QList<BatchSelector> pool = batchSelectors(on("pool"), {1, 7}, {0, 1, 2, 3, 4, 5, 6, 7, 8});
    // The two selectors for everything, six rows and nine columns. The selected row 7 is off this
    // map and adds none.
    EXPECT_EQ(pool.size(), 2 + 6 + 9);
    EXPECT_FALSE(find(pool, "batch-row-all").checked);
    EXPECT_TRUE(find(pool, "batch-row-1").checked);
    EXPECT_FALSE(find(pool, "batch-row-5").checked);
    EXPECT_TRUE(find(pool, "batch-col-all").checked);

    // Whatever the map, every selector square stays on the board.
    for (const BoardMap& map : BoardMap::all()) {
        for (const BatchSelector& s : batchSelectors(on(map.id.toLatin1().constData()), {}, {})) {
            // A selector's square is 44 pixels wide, so its centre must keep 22 from each edge of
            // the board: 778 + 22 = 800 across and 578 + 22 = 600 down.
            EXPECT_GE(s.centre.x(), 22) << map.id.toStdString() << " " << s.key.toStdString();
            EXPECT_LE(s.centre.x(), 778) << map.id.toStdString() << " " << s.key.toStdString();
            EXPECT_GE(s.centre.y(), 22) << map.id.toStdString() << " " << s.key.toStdString();
            EXPECT_LE(s.centre.y(), 578) << map.id.toStdString() << " " << s.key.toStdString();
        }
    }
}

QImage paintMask(const BatchSelectionMaskPainter& mask) {
    // Starts fully transparent, so a pixel with alpha above zero was painted by the mask.
    QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    mask.paint(painter, QSizeF(800, 600));
    return image;
}

TEST(BatchSelectionMaskTest, TintsSelectedCellsOutlinesRowsAndColumnsAndSkipsValuesOffTheBoard) {
    // Day: board top 72.5, cells 100 high, columns 80 wide from x = 40.
    const QImage image = paintMask(BatchSelectionMaskPainter(on("day"), {1, 7, -1}, {2, 12}));
    // Column 2 spans x 200 to 280 and row 1 spans y 172.5 to 272.5, so this is the middle of the
    // one cell where a selected row and a selected column cross.
    EXPECT_GT(qAlpha(image.pixel(240, 222)), 0);    // cell (1, 2)
    EXPECT_EQ(qAlpha(image.pixel(320, 222)), 0);    // cell (1, 3): row only
    EXPECT_EQ(qAlpha(image.pixel(240, 422)), 0);    // cell (3, 2): column only
    EXPECT_GT(qAlpha(image.pixel(600, 172)), 100);  // top edge of row 1
    EXPECT_GT(qAlpha(image.pixel(600, 272)), 100);  // its bottom edge
    // y = 500 lies in row 4, which is not selected: the outline of a column runs past the selected
    // rows.
    EXPECT_GT(qAlpha(image.pixel(200, 500)), 100);  // left edge of column 2, full height
    // This is the top edge of row 4, where an outline would appear if row 7 were pulled back to
    // the last row.
    EXPECT_EQ(qAlpha(image.pixel(600, 472)), 0);    // no outline for row 7 (off the board)

    const QImage nothing = paintMask(BatchSelectionMaskPainter(on("day"), {9}, {-3}));
    EXPECT_EQ(nothing, [] {
        QImage empty(800, 600, QImage::Format_ARGB32_Premultiplied);
        empty.fill(Qt::transparent);
        return empty;
    }());
}

TEST(BatchSelectionMaskTest, RepaintsOnlyForAnotherMapOrOtherElements) {
    const BatchSelectionMaskPainter old(on("pool"), {0, 2}, {3, 4});
    struct Case {
        const char* map;
        QList<int> rows;
        QList<int> columns;
        bool repaint;
    };
    // Rows and columns are compared as sets: neither another order nor a repeated 2 calls for a
    // repaint, while one element more or less does, and so does another map with the same
    // selection.
    const Case cases[] = {
        {"pool", {2, 0}, {4, 3}, false}, {"pool", {2, 0, 2}, {3, 4}, false}, {"fog", {0, 2}, {3, 4}, true},
        {"pool", {0}, {3, 4}, true},     {"pool", {0, 2}, {3, 4, 5}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BatchSelectionMaskPainter(on(c.map), c.rows, c.columns).shouldRepaint(old), c.repaint)
            << c.map;
    }
    QList<int> rows{1, 1, 3};
    // The painter takes its own list without duplicates, {1, 3}, and the 4 appended afterwards
    // must not reach it.
    const BatchSelectionMaskPainter copy(on("pool"), rows, {});
    rows.append(4);
    EXPECT_EQ(copy.rows(), (QList<int>{1, 3}));
}

// Returns once the switch is complete, so texts can be read right after it. The coroutine uses
// `done` and the parameters by reference, which holds because this function does not return before
// the coroutine has ended.
void switchLanguage(AppLanguage& language, const QString& code) {
    bool done = false;
    auto run = [&]() -> QCoro::Task<void> {
        auto switching = language.setLanguage(code);
        co_await switching;
        done = true;
    };
    // The coroutine may finish within this call. The loop tests `done` before it waits, so it does
    // not then wait for an event that might not come.
    auto task = run();
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Records presses that fall through the overlay to the board beneath.
class Board : public QWidget {
  public:
    int presses = 0;

  protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

TEST(BatchSelectionOverlayTest, TapsHandNewSetsToTheCallbacksAndTheOwnerShowsThem) {
    QTemporaryDir dir;
    AppLanguage language(dir.path(), nullptr);
    Board board;
    board.resize(800, 600);
    std::vector<QList<int>> rowCalls, columnCalls;
    // The board owns the overlay as its parent and deletes it; being declared after the language
    // object, it is destroyed before it. The callbacks just record the sets and never call
    // setSelection().
    auto* overlay = new BatchSelectionOverlay(
        language, on("pool"), {2, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8},
        [&](QList<int> rows) { rowCalls.push_back(rows); },
        [&](QList<int> columns) { columnCalls.push_back(columns); }, &board);
    board.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&board));
    EXPECT_EQ(overlay->size(), QSize(800, 600));

    auto* row2 = overlay->findChild<QAbstractButton*>("batch-row-2-target");
    ASSERT_NE(row2, nullptr);
    // 292.5 - 22 = 270.5, which rounds to 271.
    EXPECT_EQ(row2->geometry(), QRect(0, 271, 44, 44));  // centre (22, 292.5) of the pool's third row
    EXPECT_EQ(row2->toolTip(), QStringLiteral("3"));
    ASSERT_NE(overlay->findChild<QCheckBox*>("batch-row-2"), nullptr);
    EXPECT_TRUE(overlay->findChild<QCheckBox*>("batch-row-2")->isChecked());
    EXPECT_TRUE(overlay->findChild<QCheckBox*>("batch-col-all")->isChecked());

    QTest::mouseClick(row2, Qt::LeftButton, {}, QPoint(2, 2));  // a corner of the square also counts
    QTest::mouseClick(overlay->findChild<QAbstractButton*>("batch-col-all-target"), Qt::LeftButton);
    QTest::mouseClick(overlay->findChild<QAbstractButton*>("batch-row-all-target"), Qt::LeftButton);
    overlay->findChild<QCheckBox*>("batch-col-4")->click();  // the check box's own handler
    // Row 2 was on, so {2, 0} becomes {0}. The tap on 全部行 still starts from {2, 0}, where rows are
    // missing, and so asks for all six.
    EXPECT_EQ(rowCalls, (std::vector<QList<int>>{{0}, {0, 1, 2, 3, 4, 5}}));
    // All nine columns were on, so the first tap asks for none. The click on column 4 again starts
    // from the full set and leaves out 4.
    EXPECT_EQ(columnCalls, (std::vector<QList<int>>{{}, {0, 1, 2, 3, 5, 6, 7, 8}}));
    // The accessibility node reports the state and the label; its toggle asks like a tap.
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(row2);
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->state().checked);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("3"));
    ASSERT_NE(node->actionInterface(), nullptr);
    node->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(rowCalls.back(), QList<int>{0});
    rowCalls.pop_back();
    // Stateless: nothing changed until the owner says so.
    EXPECT_TRUE(row2->isChecked());
    EXPECT_TRUE(overlay->findChild<QCheckBox*>("batch-col-4")->isChecked());
    EXPECT_EQ(overlay->rows(), (QList<int>{2, 0}));

    // A tap beside the selectors reaches the board.
    QTest::mouseClick(board.windowHandle(), Qt::LeftButton, {}, QPoint(400, 300));
    // The click went to the native window rather than to a widget, so Qt itself chose the
    // receiver; a click sent straight to the board would have bypassed the overlay.
    EXPECT_EQ(board.presses, 1);

    // The owner moves the document to a five-row map: five row selectors, row 2 unchecked.
    overlay->setSelection(on("day"), {0, 4}, {});
    EXPECT_EQ(overlay->findChild<QAbstractButton*>("batch-row-5-target"), nullptr);
    EXPECT_FALSE(overlay->findChild<QCheckBox*>("batch-row-2")->isChecked());
    EXPECT_TRUE(overlay->findChild<QCheckBox*>("batch-row-4")->isChecked());
    EXPECT_FALSE(overlay->findChild<QCheckBox*>("batch-col-all")->isChecked());
    EXPECT_EQ(overlay->maskPainter().rows(), (QList<int>{0, 4}));
    rowCalls.clear();
    QTest::mouseClick(overlay->findChild<QAbstractButton*>("batch-row-all-target"), Qt::LeftButton);
    // Five rows now, not six: the set follows the new map.
    EXPECT_EQ(rowCalls, (std::vector<QList<int>>{{0, 1, 2, 3, 4}}));

    EXPECT_EQ(overlay->findChild<QAbstractButton*>("batch-col-all-target")->toolTip(),
              QStringLiteral("全部列"));
    switchLanguage(language, "en");
    // Word labels follow the language without a new setSelection(); the number of a column is the
    // same in both.
    EXPECT_EQ(overlay->findChild<QAbstractButton*>("batch-col-all-target")->toolTip(),
              QStringLiteral("All columns"));
    EXPECT_EQ(overlay->findChild<QAbstractButton*>("batch-col-8-target")->toolTip(), QStringLiteral("9"));
}

TEST(BatchSelectionOverlayTest, PaintsOverTheGeneratedLawns) {
    QTemporaryDir dir;
    AppLanguage language(dir.path(), nullptr);
    // If the variable names a folder, the painted images are also saved there for a look by eye.
    const QByteArray out = qgetenv("NUV_OVERLAY_PNG_DIR");
    for (const char* mapId : {"pool", "roof"}) {
        const BoardMap& map = BoardMap::byId(mapId);
        QImage lawn(AssetBundle::buildRoot() + "/assets/original/image/" + map.background);
        ASSERT_FALSE(lawn.isNull()) << mapId;
        QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        painter.drawImage(QRectF(0, 0, 800, 600), lawn);
        // The painter must release the image before render() below can paint on it.
        painter.end();
        const QImage before = image;
        BatchSelectionOverlay overlay(language, on(mapId), {1, 2}, {3, 4}, {}, {});
        // Without the background flag the overlay leaves the lawn in place where it draws nothing,
        // which the comparison of the plain cell relies on.
        overlay.render(&image, {}, {}, QWidget::DrawChildren);
        // Cell (1, 3) is in a selected row and a selected column, cell (3, 6) in neither. The
        // geometry supplies the centres because the rows of "roof" slope.
        const QPointF tinted = BoardGeometry(on(mapId)).cellCenter(1, 3);
        const QPointF plain = BoardGeometry(on(mapId)).cellCenter(3, 6);
        EXPECT_NE(image.pixel(tinted.toPoint()), before.pixel(tinted.toPoint())) << mapId;
        EXPECT_EQ(image.pixel(plain.toPoint()), before.pixel(plain.toPoint())) << mapId;
        // Column 3's box (checked) is filled blue near its corner; the unchecked "全部列" is white inside.
        const auto boxCorner = [&](const char* key) {
            // Centre minus 22 is the corner of the 44-pixel square, and 2 more leads to the box
            // inside it. The unchecked box is then sampled 19 pixels further in, close to its
            // middle, where a tick would show.
            const QPointF centre = find(batchSelectors(on(mapId), {1, 2}, {3, 4}), key).centre;
            return QPoint(qRound(centre.x() - 22) + 2, qRound(centre.y() - 22) + 2);  // the 39-pixel box
        };
        EXPECT_EQ(image.pixel(boxCorner("batch-col-3") + QPoint(6, 6)), 0xFF1976D2u) << mapId;
        EXPECT_EQ(image.pixel(boxCorner("batch-col-all") + QPoint(19, 19)), 0xFFFFFFFFu) << mapId;
        // EXPECT does not stop the test, so the image is written even when a colour check has
        // failed.
        if (!out.isEmpty())
            image.save(
                QDir(QString::fromLocal8Bit(out)).filePath(QString("overlay-batch-%1.png").arg(mapId)));
    }
}

}  // namespace
}  // namespace nuv
