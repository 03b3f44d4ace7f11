/*
 * Checks the seed chooser in two layers: the model, which works out what a click does to a
 * formation's seed bank, and the widget, which shows the cards and passes new banks to its owner.
 * The model never edits the formation it is given; toggle returns a changed one, or nothing when
 * the click is refused. The widget reports each new bank through a callback and goes on showing
 * the old one until the owner calls setDocument, so the tests play the owner. Widget tests decode
 * the artwork first, because card widths and painting depend on the decoded pictures.
 */
#include "editor/seed_chooser.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QDir>
#include <QMouseEvent>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include "editor/artwork_fixture.h"
#include "editor/original_assets.h"
#include "platform/app_language.h"

namespace nuv {
namespace {

using testing::await;

// The marks are zero-based positions in cards, not plant ids: with {"pea", "sunflower", "pea"} and
// {2}, the third card is the Imitater's copy and the first is the plant itself.
Formation bank(QStringList cards, std::set<int> marks = {}) {
    return Formation(FormationArgs{.seedSlots = std::move(cards), .imitaterSeedSlots = std::move(marks)});
}

// Ten different cards make a full bank; the first nine leave room for exactly one more. Melon is
// not among them, so it serves as the card that no longer fits.
const QStringList kTen = {"pea",  "sunflower", "cherry",   "wallnut", "potato",
                          "snow", "chomper",   "repeater", "puff",    "sunshroom"};

// The copies are a prefix of the full list, cut between melon at index 39 and gatling at index 40.
// Inserting or reordering plants before that point changes which ones can be copied.
TEST(SeedChooserModelTest, PlantListsFollowTheGameAndOfferOnlyTheFirstFortyAsCopies) {
    const QStringList all = SeedChooserModel::plants();
    const QStringList copies = SeedChooserModel::plants(true);
    ASSERT_EQ(all.size(), 48);
    // A set drops duplicates, so a size of 48 proves that no id is listed twice.
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), 48);
    for (const QString& id : all) EXPECT_TRUE(ObjectSpec::byId(id).isPlant()) << id.toStdString();
    EXPECT_EQ(copies, all.mid(0, 40));
    EXPECT_EQ(copies.last(), QStringLiteral("melon"));
    EXPECT_EQ(all[40], QStringLiteral("gatling"));
    EXPECT_TRUE(SeedChooserModel::offeredAsCopy("melon"));
    EXPECT_FALSE(SeedChooserModel::offeredAsCopy("cob"));
}

// The same id can be in the bank twice, once plain and once marked, so a lookup needs both the id
// and the kind. A card present only as the other kind gives -1, as an absent one does.
TEST(SeedChooserModelTest, SlotFindsTheCardAsItselfAndAsACopySeparately) {
    const SeedChooserModel model(bank({"pea", "sunflower", "pea"}, {2}), false);
    EXPECT_EQ(model.slot("pea", false), 0);
    EXPECT_EQ(model.slot("pea", true), 2);
    EXPECT_EQ(model.slot("sunflower", false), 1);
    EXPECT_EQ(model.slot("sunflower", true), -1);
    EXPECT_EQ(model.slot("melon", false), -1);
}

// Removing a card shifts the marks behind it: taking the sunflower from slot 1 of {pea, sunflower,
// pea} moves the copy from slot 2 to slot 1, so its mark must follow. Removing the marked card
// drops the mark, and an added card goes to the end, leaving earlier marks alone.
TEST(SeedChooserModelTest, ToggleAddsReturnsAndKeepsTheImitaterMarkOnItsCard) {
    struct Case {
        const char* name;
        Formation document;
        const char* id;
        bool asCopy;
        bool readOnly;
        // None means the click is refused: the bank is full, it already holds a copy, or the
        // chooser is read-only. An empty bank would be a result, not a refusal.
        std::optional<std::pair<QStringList, std::set<int>>> result;
    };
    using Bank = std::pair<QStringList, std::set<int>>;
    QStringList full = kTen;
    // A full bank refuses additions but still lets a card go: potato is at index 4, so mid(0, 4) +
    // mid(5) is the bank without it.
    const Case cases[] = {
        {"add", bank({"pea"}), "melon", false, false, Bank{{"pea", "melon"}, {}}},
        {"add a copy at the end", bank({"pea"}), "pea", true, false, Bank{{"pea", "pea"}, {1}}},
        {"return one", bank({"pea", "sunflower", "pea"}, {2}), "sunflower", false, false,
         Bank{{"pea", "pea"}, {1}}},
        {"return the copy", bank({"cherry", "pea", "wallnut"}, {1}), "pea", true, false,
         Bank{{"cherry", "wallnut"}, {}}},
        {"the plant itself beside its copy", bank({"pea"}, {0}), "pea", false, false,
         Bank{{"pea", "pea"}, {0}}},
        {"full bank", bank(full), "melon", false, false, std::nullopt},
        {"full bank, a copy", bank(full), "melon", true, false, std::nullopt},
        {"full bank returns", bank(full), "potato", false, false, Bank{full.mid(0, 4) + full.mid(5), {}}},
        {"second imitater", bank({"pea"}, {0}), "melon", true, false, std::nullopt},
        {"read-only add", bank({}), "pea", false, true, std::nullopt},
        {"read-only return", bank({"pea"}), "pea", false, true, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<Formation> next = SeedChooserModel(c.document, c.readOnly).toggle(c.id, c.asCopy);
        ASSERT_EQ(next.has_value(), c.result.has_value()) << c.name;
        if (!next) continue;
        EXPECT_EQ(next->seedSlots(), c.result->first) << c.name;
        EXPECT_EQ(next->imitaterSeedSlots(), c.result->second) << c.name;
        // The new formation carries over what the toggle does not concern, here the map.
        EXPECT_EQ(next->mapId(), c.document.mapId()) << c.name;
    }
}

// The shortcut is asked per plant and also refuses those not offered as copies, such as gatling.
// The Imitater card concerns the bank as a whole: nine cards leave room for a copy, ten do not,
// and one copy rules out a second.
TEST(SeedChooserModelTest, ShortcutAndImitaterCardNeedAWritableBankWithoutAnImitater) {
    EXPECT_TRUE(SeedChooserModel(bank({}), false).shortcutEnabled("pea"));
    EXPECT_FALSE(SeedChooserModel(bank({}), false).shortcutEnabled("gatling"));
    EXPECT_FALSE(SeedChooserModel(bank({"pea"}, {0}), false).shortcutEnabled("melon"));
    EXPECT_FALSE(SeedChooserModel(bank({}), true).shortcutEnabled("pea"));

    EXPECT_TRUE(SeedChooserModel(bank(kTen.mid(0, 9)), false).imitaterEnabled());
    EXPECT_FALSE(SeedChooserModel(bank(kTen), false).imitaterEnabled());
    EXPECT_FALSE(SeedChooserModel(bank({"pea"}, {0}), false).imitaterEnabled());
    EXPECT_FALSE(SeedChooserModel(bank({}), true).imitaterEnabled());
}

// The chooser over the build's generated artwork, every picture it shows already decoded.
struct SeedChooserView : ::testing::Test {
    // The index has to be loaded before single pictures are asked for. Both kinds of card are
    // decoded for each plant, so the grids in these tests have their final widths from the start.
    SeedChooserView() {
        await(assets.ensureLoaded());
        for (const QString& id : SeedChooserModel::plants()) {
            for (const bool imitater : {false, true}) {
                // cardPath gives a path that begins with "assets/original/", while loadImage is
                // called with the part after it, such as "image/Card/Peashooter.png"; mid() cuts
                // the prefix off by length.
                await(assets.loadImage(
                    OriginalAssets::cardPath(id, imitater).mid(QString("assets/original/").size())));
            }
        }
        for (const char* name :
             {"SeedChooser_Background.png", "SeedChooser_ImitaterAddOn.png", "Card/Imitater.png",
              "dialog_topleft.png", "dialog_topmiddle.png", "dialog_topright.png", "dialog_centerleft.png",
              "dialog_centerright.png", "dialog_bottomleft.png", "dialog_bottommiddle.png",
              "dialog_bottomright.png", "dialog_header.png"}) {
            await(assets.loadImage(QStringLiteral("image/") + name));
        }
    }

    // The callbacks only record: a reported bank is not shown until the test passes it to
    // setDocument. They capture the fixture, so the chooser must not outlive it.
    std::unique_ptr<OriginalSeedChooser> make(Formation document, bool readOnly = false) {
        auto chooser = std::make_unique<OriginalSeedChooser>(
            assets, language, std::move(document), [this](Formation next) { changes.push_back(next); },
            [this] { ++closes; }, readOnly);
        return chooser;
    }
    QAbstractButton* card(OriginalSeedChooser& chooser, const QString& key) {
        auto* button = chooser.findChild<QAbstractButton*>(key);
        EXPECT_NE(button, nullptr) << key.toStdString();
        return button;
    }

    // Members are destroyed in reverse order, so the folder outlasts the language that was given
    // its path.
    QTemporaryDir dir;
    AppLanguage language{dir.path(), nullptr};
    OriginalAssets assets{AssetBundle(AssetBundle::buildRoot())};
    std::vector<Formation> changes;
    int closes = 0;
};

TEST_F(SeedChooserView, ClicksHandNewBanksToTheOwnerAndChosenCardsShowDarkened) {
    auto chooser = make(bank({"pea", "sunflower", "pea"}, {2}));
    chooser->show();
    EXPECT_EQ(chooser->size(), QSize(655, 588));
    EXPECT_TRUE(card(*chooser, "seed-choice-normal-pea")->isChecked());
    EXPECT_FALSE(card(*chooser, "seed-choice-normal-melon")->isChecked());
    // The pea is in the bank twice, as itself in slot 0 and as the copy in slot 2, so its card is
    // checked in both grids.
    EXPECT_TRUE(card(*chooser, "seed-choice-mimic-pea")->isChecked());
    EXPECT_FALSE(card(*chooser, "seed-choice-mimic-sunflower")->isChecked());
    EXPECT_EQ(chooser->findChild<QWidget*>("seed-normal-grid")->findChildren<QAbstractButton*>().size(), 48);
    EXPECT_EQ(chooser->findChild<QWidget*>("seed-mimic-grid")->findChildren<QAbstractButton*>().size(), 40);
    // 50-wide cards: eight to a line, 2 pixels apart in the normal grid, 1 in the copy grid.
    EXPECT_EQ(card(*chooser, "seed-choice-normal-sunflower")->geometry(), QRect(52, 0, 50, 70));
    EXPECT_EQ(card(*chooser, "seed-choice-normal-puff")->geometry(), QRect(0, 70, 50, 70));
    EXPECT_EQ(card(*chooser, "seed-choice-normal-cob")->geometry(), QRect(364, 350, 50, 70));
    EXPECT_EQ(card(*chooser, "seed-choice-mimic-repeater")->geometry(), QRect(357, 0, 50, 70));
    EXPECT_EQ(card(*chooser, "seed-choice-mimic-melon")->geometry(), QRect(357, 280, 50, 70));
    EXPECT_EQ(card(*chooser, "seed-choice-mimic-pea")->toolTip(), QStringLiteral("模仿者 · 豌豆射手"));

    // A click on a chosen card returns it. Slot 1 is emptied, and the copy moves from slot 2 to
    // slot 1 together with its mark.
    QTest::mouseClick(card(*chooser, "seed-choice-normal-sunflower"), Qt::LeftButton);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].seedSlots(), (QStringList{"pea", "pea"}));
    EXPECT_EQ(changes[0].imitaterSeedSlots(), std::set<int>{1});

    // The owner shows the new bank; the sunflower is no longer darkened.
    chooser->setDocument(changes[0]);
    EXPECT_FALSE(card(*chooser, "seed-choice-normal-sunflower")->isChecked());
    QTest::mouseClick(card(*chooser, "seed-choice-normal-melon"), Qt::LeftButton);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1].seedSlots(), (QStringList{"pea", "pea", "melon"}));
    EXPECT_EQ(changes[1].imitaterSeedSlots(), std::set<int>{1});

    QTest::mouseClick(chooser->findChild<QPushButton*>("seed-lets-rock"), Qt::LeftButton);
    EXPECT_EQ(closes, 1);
}

TEST_F(SeedChooserView, TheImitaterShortcutAndTheCopyGrid) {
    auto chooser = make(bank({"cherry"}));
    chooser->show();
    // Gatling is not offered as a copy, so the right click on it reports nothing.
    QTest::mouseClick(card(*chooser, "seed-choice-normal-gatling"), Qt::RightButton);
    EXPECT_TRUE(changes.empty());
    // A right click adds the copy directly, without opening the copy grid.
    QTest::mouseClick(card(*chooser, "seed-choice-normal-pea"), Qt::RightButton);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].seedSlots(), (QStringList{"cherry", "pea"}));
    EXPECT_EQ(changes[0].imitaterSeedSlots(), std::set<int>{1});
    EXPECT_FALSE(chooser->imitaterOpen());

    // Open the copy grid, choose a copy: the panel closes.
    auto* open = card(*chooser, "seed-imitater-open");
    EXPECT_EQ(open->toolTip(), QStringLiteral("模仿者"));
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_TRUE(chooser->imitaterOpen());
    EXPECT_TRUE(chooser->findChild<QWidget*>("seed-mimic-panel")->isVisible());
    // The chooser still shows the bank with cherry alone, because setDocument was not called after
    // the first change. That is why the result is cherry and melon, without the pea copied before.
    QTest::mouseClick(card(*chooser, "seed-choice-mimic-melon"), Qt::LeftButton);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1].seedSlots(), (QStringList{"cherry", "melon"}));
    EXPECT_EQ(changes[1].imitaterSeedSlots(), std::set<int>{1});
    EXPECT_FALSE(chooser->imitaterOpen());
    EXPECT_FALSE(chooser->findChild<QWidget*>("seed-mimic-panel")->isVisible());

    // With an Imitater chosen the card is disabled; a copy chosen meanwhile does nothing, the panel stays.
    QTest::mouseClick(open, Qt::LeftButton);
    // The panel has to be opened before this bank is set, since the bank already holds a copy and
    // disables the card that opens it.
    chooser->setDocument(changes[1]);
    EXPECT_FALSE(open->isEnabled());
    EXPECT_EQ(open->toolTip(), QStringLiteral("已选择一张模仿者，请点击顶部卡片退回"));
    QTest::mouseClick(card(*chooser, "seed-choice-mimic-pea"), Qt::LeftButton);
    EXPECT_EQ(changes.size(), 2u);
    EXPECT_TRUE(chooser->imitaterOpen());
    QTest::mouseClick(chooser->findChild<QAbstractButton*>("seed-mimic-back"), Qt::LeftButton);
    EXPECT_FALSE(chooser->imitaterOpen());
}

// Covers each way to change the bank: returning a card, adding one, the right-click shortcut and
// opening the copy grid. Closing does not touch the bank, so it still works.
TEST_F(SeedChooserView, ReadOnlyCardsAreInertButLetsRockCloses) {
    auto chooser = make(bank({"pea"}), true);
    chooser->show();
    QTest::mouseClick(card(*chooser, "seed-choice-normal-pea"), Qt::LeftButton);
    QTest::mouseClick(card(*chooser, "seed-choice-normal-melon"), Qt::LeftButton);
    QTest::mouseClick(card(*chooser, "seed-choice-normal-melon"), Qt::RightButton);
    QTest::mouseClick(card(*chooser, "seed-imitater-open"), Qt::LeftButton);
    EXPECT_TRUE(changes.empty());
    EXPECT_FALSE(chooser->imitaterOpen());
    QTest::mouseClick(chooser->findChild<QPushButton*>("seed-lets-rock"), Qt::LeftButton);
    EXPECT_EQ(closes, 1);
}

// The widget alone on a transparent canvas (no window background).
QImage shot(QWidget* widget) {
    QImage image(widget->size(), QImage::Format_ARGB32);
    // A new QImage has undefined contents; clearing it makes alpha 0 mean that nothing was painted
    // there.
    image.fill(Qt::transparent);
    widget->render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

// Records presses that reach the board beneath the chooser.
class Board : public QWidget {
  public:
    using QWidget::QWidget;
    int presses = 0;

  protected:
    // Does not call the base handler, which would ignore the event and let it travel on to the
    // parent.
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

TEST_F(SeedChooserView, TheBoardStaysReachableAboveAndBesideTheBackground) {
    QWidget area;
    area.resize(806, 640);
    auto* board = new Board(&area);
    board->setGeometry(3, 27, 800, 600);
    auto chooser = make(bank({}));
    // Added after the board, the chooser lies on top of it. It must be parented before
    // area.show(), which then shows it along with the other children.
    chooser->setParent(&area);
    chooser->move(13, 38);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    // The click goes to the window, not to a widget, so Qt itself picks the receiver under the
    // point. Sent straight to the board or the chooser, it would not test what lies on top.
    QTest::mouseClick(area.windowHandle(), Qt::LeftButton, {},
                      QPoint(13 + 100, 38 + 30));  // the seed bank above
    QTest::mouseClick(area.windowHandle(), Qt::LeftButton, {},
                      QPoint(13 + 600, 38 + 300));  // right of the add-on
    QTest::mouseClick(area.windowHandle(), Qt::LeftButton, {},
                      QPoint(13 + 200, 38 + 300));  // on the background
    EXPECT_EQ(board->presses, 2);
    // The open panel covers part of the top band, so a press there no longer reaches the board and
    // the count stays at 2.
    chooser->setImitaterOpen(true);
    QTest::mouseClick(area.windowHandle(), Qt::LeftButton, {},
                      QPoint(13 + 400, 38 + 30));  // the panel's header
    EXPECT_EQ(board->presses, 2);
    // A parent deletes its children, and the unique_ptr owns the chooser too; detaching it leaves
    // a single owner.
    chooser->setParent(nullptr);
}

TEST_F(SeedChooserView, PaintsTheGeneratedArtwork) {
    // When the variable is unset the value is empty and no picture is saved; the pixel checks run
    // either way.
    const QByteArray out = qgetenv("NUV_OVERLAY_PNG_DIR");
    for (const bool open : {false, true}) {
        auto chooser = make(bank({"pea", "sunflower", "wallnut"}, {2}));
        chooser->setImitaterOpen(open);
        // The closed picture has a copy in the bank; the open one gets a bank without a copy, in
        // which choosing one is still possible.
        if (open) chooser->setDocument(bank({"pea", "sunflower"}));
        chooser->setImitaterOpen(open);
        ASSERT_EQ(chooser->imitaterOpen(), open);
        QImage image(chooser->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        chooser->render(&image, {}, {}, QWidget::DrawChildren);
        EXPECT_EQ(qAlpha(image.pixel(330, 40)), open ? 255 : 0);  // the top band shows only the open panel
        EXPECT_EQ(qAlpha(image.pixel(10, 300)), 255);             // the background
        if (!out.isEmpty()) {
            image.save(QDir(QString::fromLocal8Bit(out))
                           .filePath(open ? "overlay-seed-chooser-copy.png" : "overlay-seed-chooser.png"));
        }
    }
}

// Draws the same card chosen and then free, and compares them pixel by pixel. A red of 200 must
// become 200 * 128 / 255 = 100, give or take 1 for rounding.
TEST_F(SeedChooserView, AChosenCardIsDrawnWithItsColoursHalved) {
    auto chooser = make(bank({"pea"}));
    const QImage chosen = shot(card(*chooser, "seed-choice-normal-pea"));
    chooser->setDocument(bank({}));
    const QImage free = shot(card(*chooser, "seed-choice-normal-pea"));
    ASSERT_EQ(chosen.size(), QSize(50, 70));
    int compared = 0;
    for (int y = 0; y < 70; y += 7) {
        for (int x = 0; x < 50; x += 5) {
            const QRgb a = chosen.pixel(x, y), b = free.pixel(x, y);
            // Only opaque pixels are compared, since elsewhere the transparent canvas shows
            // through. The grid takes 10 by 10 samples, and the count at the end keeps a mostly
            // transparent card from passing unnoticed.
            if (qAlpha(b) < 255) continue;
            EXPECT_NEAR(qRed(a), qRed(b) * 128 / 255, 1) << x << "," << y;
            EXPECT_NEAR(qGreen(a), qGreen(b) * 128 / 255, 1) << x << "," << y;
            ++compared;
        }
    }
    EXPECT_GT(compared, 20);
}

TEST(SeedChooserArtworkTest, ACopyCardNotDecodedYetShowsTheNormalCardInGreyAtFiftyWide) {
    testing::ArtworkFixture fixture;
    QImage red(60, 70, QImage::Format_ARGB32);
    red.fill(qRgba(200, 40, 40, 255));
    fixture.writeImage("image/Card/Peashooter.png", red);
    auto assets = fixture.open();
    // Only the normal pea picture is decoded. The copy card has to borrow it, and the sunflower
    // card has nothing to show.
    await(assets->loadImage("image/Card/Peashooter.png"));
    QTemporaryDir dir;
    AppLanguage language(dir.path(), nullptr);
    OriginalSeedChooser chooser(
        *assets, language, bank({}), [](Formation) {}, [] {}, false);
    auto* normal = chooser.findChild<QAbstractButton*>("seed-choice-normal-pea");
    auto* copy = chooser.findChild<QAbstractButton*>("seed-choice-mimic-pea");
    auto* missing = chooser.findChild<QAbstractButton*>("seed-choice-normal-sunflower");
    EXPECT_EQ(normal->size(), QSize(60, 70));  // as wide as its picture
    EXPECT_EQ(copy->size(), QSize(50, 70));
    EXPECT_EQ(missing->size(), QSize(50, 70));
    // Cards are placed by their real widths: the pea card is 60 wide, so the next one starts at 60
    // + 2 = 62 and not at 52.
    EXPECT_EQ(chooser.findChild<QAbstractButton*>("seed-choice-normal-sunflower")->geometry().x(), 62);
    const QRgb grey = shot(copy).pixel(20, 30);
    // Uses the Rec. 709 weights: 0.2126 * 200 + 0.7152 * 40 + 0.0722 * 40 is about 74.0. Qt's
    // qGray weighs the channels differently and would give 95.
    const int luma = 74;  // the luminance of (200, 40, 40)
    EXPECT_EQ(qRed(grey), luma);
    EXPECT_EQ(qGreen(grey), luma);
    EXPECT_EQ(qBlue(grey), luma);
    EXPECT_EQ(shot(normal).pixel(20, 30), qRgba(200, 40, 40, 255));
    // A card without a decoded picture keeps its place in the grid at the default width but paints
    // nothing.
    EXPECT_EQ(qAlpha(shot(missing).pixel(20, 30)), 0);
}

}  // namespace
}  // namespace nuv
