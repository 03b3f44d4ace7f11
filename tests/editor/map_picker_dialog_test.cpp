/*
 * Drives the real map picker dialog through Qt events and checks what it previews, reports and
 * finally returns. Each test opens the dialog as a coroutine task, finds its widgets by object
 * name, acts on them and then awaits the task for the chosen map or nothing. The fixture plays the
 * page that opens the dialog: it owns the keep-plants flag and writes changes back to it. A test
 * has to close the dialog before it awaits the task, or the wait would have no result to end on.
 */
#include "editor/map_picker_dialog.h"

#include "await.h"
#include "domain/original_catalog.h"
#include "editor/formation_preview.h"
#include "editor/observable_flag.h"
#include "editor/original_assets.h"
#include "platform/app_language.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace nuv {
namespace {

// Only id and cell differ between the pieces; the tests recognise them by id.
Piece pieceAt(const QString& id, int row, int col) {
    PieceArgs args;
    args.id = id;
    args.type = QStringLiteral("pea");
    args.row = row;
    args.col = col;
    args.layer = 0;
    return Piece(args);
}

// A pool document with a pea in row 1 and one in row 5 (the sixth row).
Formation document() {
    FormationArgs args;
    args.mapId = QStringLiteral("pool");
    args.pieces = {pieceAt(QStringLiteral("near"), 1, 2), pieceAt(QStringLiteral("far"), 5, 3)};
    return Formation(std::move(args));
}

// Sends the enter event directly, so no real pointer has to move. sendEvent() delivers it before
// returning, and the effect can be checked on the next line.
void hover(QWidget* widget) {
    const QPointF inside(4, 4);
    QEnterEvent enter(inside, inside, widget->mapToGlobal(inside));
    QApplication::sendEvent(widget, &enter);
}

class MapPickerDialogTest : public ::testing::Test {
  protected:
    // The asset store is opened on an empty temporary directory, so these tests need no generated
    // artwork.
    MapPickerDialogTest() : language(QString(), nullptr), assets(AssetBundle(artwork.path())) {
        window.resize(810, 695);
        window.show();
    }

    // The task starts at once and suspends when the dialog is up, so dialog() can find it right
    // after this call. Keep the returned task: it carries the result.
    QCoro::Task<std::optional<MapPickerResult>> open(bool readOnly = false) {
        return showMapPickerDialog(
            &window, language, assets, document(), QStringLiteral("pool"), keepPlants,
            [this](bool value) {
                // Records each report of the dialog and then stores it, so tests can tell a change
                // made by the dialog from one made by setting the flag.
                changes.push_back(value);
                keepPlants.setValue(value);
            },
            readOnly);
    }
    // Looked up anew on every call, since a test may open several dialogs one after the other.
    // Null when none is there.
    MapPickerDialog* dialog() const {
        return window.findChild<MapPickerDialog*>(QStringLiteral("map-picker-dialog"));
    }
    QAbstractButton* entry(const QString& mapId) const {
        return dialog()->findChild<QAbstractButton*>(QStringLiteral("map-picker-map-") + mapId);
    }
    QCheckBox* keepBox() const {
        return dialog()->findChild<QCheckBox*>(QStringLiteral("map-picker-keep-plants"));
    }
    QWidget* preview() const { return dialog()->findChild<QWidget*>(QStringLiteral("map-picker-preview")); }
    // The cast relies on the widget of this name being a FormationPreview. The reference belongs
    // to the widget and is not to be kept once the dialog is gone.
    const std::optional<Formation>& previewed() const {
        return static_cast<FormationPreview*>(preview())->formation();
    }
    QWidget* list() const { return dialog()->findChild<QWidget*>(QStringLiteral("map-picker-list")); }
    QString note() const { return dialog()->findChild<QLabel*>(QStringLiteral("map-picker-note"))->text(); }
    // The thumbnail inside the list entry, as opposed to the large preview that previewed() reads.
    const std::optional<Formation>& shownOn(const QString& mapId) const {
        return entry(mapId)->findChild<FormationPreview*>()->formation();
    }

    // Declared before the assets, whose constructor needs the path; members are built in this
    // order.
    QTemporaryDir artwork;
    AppLanguage language;
    OriginalAssets assets;
    ObservableFlag keepPlants{false};
    std::vector<bool> changes;
    QWidget window;
};

TEST_F(MapPickerDialogTest, OpensOnTheDocumentsMapWithEveryMapInCatalogueOrder) {
    auto task = open();
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->selectedMapId(), QStringLiteral("pool"));
    EXPECT_TRUE(entry(QStringLiteral("pool"))->isChecked());
    EXPECT_FALSE(entry(QStringLiteral("day"))->isChecked());
    const auto entries =
        dialog()->findChildren<QAbstractButton*>(QRegularExpression(QStringLiteral("^map-picker-map-")));
    // Searching by the common name prefix also catches entries that the catalogue does not know.
    ASSERT_EQ(entries.size(), static_cast<qsizetype>(BoardMap::all().size()));
    // Starts below zero so that a first entry at y = 0 passes. Strictly growing tops prove that
    // the entries stand under each other in catalogue order.
    int previousTop = -1;
    for (const BoardMap& map : BoardMap::all()) {
        QAbstractButton* item = entry(map.id);
        ASSERT_NE(item, nullptr) << map.id.toStdString();
        EXPECT_GT(item->y(), previousTop);
        previousTop = item->y();
    }
    ASSERT_TRUE(previewed().has_value());
    EXPECT_EQ(previewed()->mapId(), QStringLiteral("pool"));
    dialog()->reject();
    // The task is run to its end before the fixture goes away, as the coroutine uses references to
    // its members.
    EXPECT_EQ(testing::await(task), std::nullopt);
}

TEST_F(MapPickerDialogTest, HoverAndFocusPreviewAndAClickChoosesWithTheKeepPlantsSetting) {
    auto task = open();
    QTest::mouseClick(keepBox(), Qt::LeftButton);
    // Exactly one report for one click; a second one would make the vector longer.
    EXPECT_EQ(changes, std::vector<bool>{true});
    EXPECT_TRUE(keepPlants.value());
    hover(entry(QStringLiteral("roof")));
    EXPECT_EQ(dialog()->selectedMapId(), QStringLiteral("roof"));
    EXPECT_TRUE(entry(QStringLiteral("roof"))->isChecked());
    EXPECT_FALSE(entry(QStringLiteral("pool"))->isChecked());
    EXPECT_EQ(previewed()->mapId(), QStringLiteral("roof"));
    // Qt gives keyboard focus only within the active window, so without this the setFocus() below
    // might have no effect.
    QApplication::setActiveWindow(dialog());
    entry(QStringLiteral("fog"))->setFocus(Qt::TabFocusReason);  // keyboard focus previews as well
    EXPECT_EQ(dialog()->selectedMapId(), QStringLiteral("fog"));
    QTest::mouseClick(entry(QStringLiteral("night")), Qt::LeftButton);
    // The clicked map wins over "fog", which was only previewed, and true is the keep-plants
    // setting made at the start.
    EXPECT_EQ(testing::await(task), (MapPickerResult{true, QStringLiteral("night")}));
}

TEST_F(MapPickerDialogTest, DismissingGivesNothingButKeepsTheChangedSetting) {
    const std::function<void(MapPickerDialog*)> dismissals[] = {
        [](MapPickerDialog* d) {
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("map-picker-cancel")),
                              Qt::LeftButton);
        },
        [](MapPickerDialog* d) { QTest::keyClick(d, Qt::Key_Escape); },
        [](MapPickerDialog* d) { d->close(); },
    };
    // The flag lives in the fixture and outlasts each dialog, so one click per round turns it to
    // true, false and true again.
    bool expected = false;
    for (const auto& dismiss : dismissals) {
        auto task = open();
        QTest::mouseClick(keepBox(), Qt::LeftButton);
        expected = !expected;
        dismiss(dialog());
        EXPECT_EQ(testing::await(task), std::nullopt);
        EXPECT_EQ(keepPlants.value(), expected);
        // Deletions put off with deleteLater() are carried out now, so that dialog() in the next
        // round cannot find the dismissed dialog.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(MapPickerDialogTest, ThumbnailsShowEmptyLawnsOrThePiecesThatFitEachMap) {
    auto task = open();
    for (const BoardMap& map : BoardMap::all()) {
        const std::optional<Formation>& shown = shownOn(map.id);
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(shown->mapId(), map.id);
        // Keep-plants starts out false, so each thumbnail shows its map without the pieces of the
        // document.
        EXPECT_TRUE(shown->objects().isEmpty()) << map.id.toStdString();
        EXPECT_TRUE(shown->display().isEmpty());
    }
    EXPECT_EQ(note(), QStringLiteral("未勾选“保留植物”，切换地图时将清空植物。"));
    // Set directly and not through the dialog, so this tests the other direction: from the flag to
    // the check box, the note and the thumbnails.
    keepPlants.setValue(true);  // the page's value changes: the dialog follows it
    EXPECT_TRUE(keepBox()->isChecked());
    EXPECT_EQ(note(), QStringLiteral("保留植物时，超出新地图范围的植物将被移除。"));
    for (const BoardMap& map : BoardMap::all()) {
        QStringList ids;
        for (const Piece& piece : shownOn(map.id)->objects()) ids.push_back(piece.id());
        // Row numbers start at 0, so "far" in row 5 exists only on maps with 6 rows; "near" in row
        // 1 fits them all.
        const QStringList expected = map.rows == 6
                                         ? QStringList{QStringLiteral("near"), QStringLiteral("far")}
                                         : QStringList{QStringLiteral("near")};
        EXPECT_EQ(ids, expected) << map.id.toStdString();
    }
    dialog()->reject();
    testing::await(task);
}

TEST_F(MapPickerDialogTest, AReadOnlySessionPreviewsAndSelectsButNeverChooses) {
    auto task = open(true);
    EXPECT_FALSE(keepBox()->isEnabled());
    // Called directly because the disabled box takes no clicks; the dialog itself has to refuse
    // the change too.
    dialog()->changeKeepPlants(true);
    EXPECT_FALSE(dialog()->keepPlants());
    EXPECT_TRUE(changes.empty());
    hover(entry(QStringLiteral("fog")));
    EXPECT_EQ(dialog()->selectedMapId(), QStringLiteral("fog"));
    // In an ordinary session this click would close the dialog with "day". Here it only moves the
    // selection, and the dialog stays open.
    QTest::mouseClick(entry(QStringLiteral("day")), Qt::LeftButton);
    EXPECT_EQ(dialog()->selectedMapId(), QStringLiteral("day"));
    EXPECT_TRUE(entry(QStringLiteral("day"))->isChecked());
    EXPECT_TRUE(dialog()->isVisible());
    dialog()->reject();
    EXPECT_EQ(testing::await(task), std::nullopt);
}

TEST_F(MapPickerDialogTest, NarrowBodiesStackTheCappedPreviewAboveTheList) {
    struct Case {
        int dialogWidth;
        bool sideBySide;
    };
    // 592 and 591 are the two sides of the switch: the last width with the preview beside the list
    // and the first with it above.
    for (const Case c : {Case{760, true}, Case{592, true}, Case{591, false}, Case{378, false}}) {
        SCOPED_TRACE(c.dialogWidth);
        auto task = open();
        dialog()->resize(c.dialogWidth, 620);
        // Lets the resize and the layout that follows from it take place before geometry is read.
        QCoreApplication::processEvents();
        // The preview's geometry is relative to its own container. Adding the container's position
        // gives the coordinates in which the list is measured.
        const QRect shown = preview()->geometry().translated(preview()->parentWidget()->pos());
        const QRect listBox = list()->geometry();
        if (c.sideBySide) {
            EXPECT_EQ(listBox.width(), 242);
            // QRect::right() is the last column inside the rectangle, left + width - 1, so at
            // least 15 free columns lie between the two.
            EXPECT_LE(shown.right(), listBox.left() - 16);
            EXPECT_EQ(preview()->parentWidget()->y(), listBox.top());  // both aligned to the top
        } else {
            EXPECT_LE(shown.height(), 190);
            EXPECT_LT(shown.bottom(), listBox.top());
            // The list takes the full width less 32 pixels: 559 at 591 and 346 at 378.
            EXPECT_EQ(listBox.width(), c.dialogWidth - 32);
        }
        // The preview keeps a 4:3 shape in both layouts, with one pixel allowed for rounding. At
        // the capped height of 190 it is about 253 wide.
        EXPECT_NEAR(shown.width() * 3.0 / 4.0, shown.height(), 1.0);
        dialog()->reject();
        testing::await(task);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace
}  // namespace nuv
