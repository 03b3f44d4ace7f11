#include "editor/png_export.h"

#include <gtest/gtest.h>

#include <limits>

#include "domain/errors.h"
#include "editor/artwork_fixture.h"

namespace nuv {
namespace {

constexpr QRgb kLayer = 0xFF20A040;  // the map's only layer, covering the whole board
constexpr QRgb kSeedBank = 0xFFE01010;

QImage solid(int w, int h, QRgb colour) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Artwork with one full-board layer for the day map and a plain red seed bank (100 x 80 at (11, 0)).
class PngExportTest : public ::testing::Test {
  protected:
    PngExportTest() {
        fixture.writeManifests(
            Json::object(), Json::object(), Json::object(),
            {{"白天草地", Json::array({{{"path", "image/layer.png"}, {"x", 0}, {"y", 0}}})}});
        fixture.writeImage("image/layer.png", solid(800, 600, kLayer));
        fixture.writeImage("image/Seed.png", solid(100, 80, kSeedBank));
        for (const char* other : {"image/Button.png", "image/brain.png", "image/Shovel.png", "image/fog.jpg",
                                  "image/fog_.jpg"}) {
            fixture.writeImage(QString::fromLatin1(other), solid(1, 1, 0));  // quiet: nothing of them shows
        }
        assets = fixture.open();
    }

    static Formation formation(bool seedBank = true) {
        return Formation(FormationArgs{
            .mapId = QStringLiteral("day"),
            .display = DisplaySwitches{{QStringLiteral("卡槽"), seedBank}, {QStringLiteral("迷雾"), true}},
        });
    }

    static QImage decode(const QByteArray& png) {
        QImage image;
        EXPECT_TRUE(image.loadFromData(png, "PNG"));
        return image.convertToFormat(QImage::Format_ARGB32);
    }

    testing::ArtworkFixture fixture;
    std::unique_ptr<OriginalAssets> assets;
};

TEST_F(PngExportTest, ExportsTheAskedSizeAfterItsArtworkHasLoaded) {
    struct Case {
        double multiplier;
        bool poker;
        QSize size;
    };
    const std::vector<Case> cases = {
        {1, false, {800, 600}},   {2, false, {1600, 1200}}, {1, true, {917, 600}},
        {0.25, true, {229, 150}}, {4, false, {3200, 2400}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(exportImageSize(c.multiplier, c.poker), c.size);
        if (c.multiplier > 2) continue;  // the size alone; drawing that big adds nothing here
        auto fresh = fixture.open();     // nothing decoded yet: the export must wait for the layer
        const QImage image = decode(testing::await(
            exportPng(*fresh, formation(), {.multiplier = c.multiplier, .pokerWidth = c.poker})));
        ASSERT_EQ(image.size(), c.size) << c.multiplier;
        const double sx = c.size.width() / 800.0, sy = c.size.height() / 600.0;
        EXPECT_EQ(image.pixel(int(400 * sx), int(300 * sy)), kLayer) << c.multiplier;
        EXPECT_EQ(image.pixel(int(60 * sx), int(40 * sy)), kSeedBank) << c.multiplier;
        EXPECT_EQ(fresh->images().holds(), 0);
        EXPECT_EQ(fresh->grayImages().holds(), 0);
    }

    // Stretched, pixel 120 shows board x 104.7, on the bank (11 to 111); unstretched, board x 120.
    const QImage plain = decode(testing::await(exportPng(*assets, formation())));
    const QImage poker = decode(testing::await(exportPng(*assets, formation(), {.pokerWidth = true})));
    EXPECT_EQ(plain.pixel(120, 40), kLayer);
    EXPECT_EQ(poker.pixel(120, 40), kSeedBank);
}

TEST_F(PngExportTest, WithoutBackgroundOnlyTheSwitchedElementsAreDrawn) {
    const QImage image = decode(testing::await(exportPng(*assets, formation(), {.background = false})));
    EXPECT_EQ(qAlpha(image.pixel(400, 300)), 0);
    EXPECT_EQ(image.pixel(60, 40), kSeedBank);
}

// A fresh store has nothing decoded; the first export must still show the banner, strip and image.
TEST_F(PngExportTest, TheFirstExportOfAFreshStoreHasTheContinueBanner) {
    constexpr QRgb kBanner = 0xFF1030E0;
    fixture.writeImage("image/ClickToContinue.png", solid(230, 40, kBanner));
    const Formation withBanner = Formation(FormationArgs{
        .mapId = QStringLiteral("day"),
        .display = DisplaySwitches{{QStringLiteral("继续标识"), true}},
    });
    auto fresh = fixture.open();
    const QImage image = decode(testing::await(exportPng(*fresh, withBanner)));
    EXPECT_EQ(image.pixel(300, 540), kBanner);  // the image from (285, 525)
    // Beside the image the strip darkens the layer: 0x66 black over it.
    const QRgb strip = image.pixel(100, 540);
    EXPECT_LT(qGreen(strip), qGreen(kLayer));
    EXPECT_EQ(image.pixel(100, 500), kLayer);  // above the strip
}

TEST_F(PngExportTest, MultipliersOutOfRangeFailBeforeAnyWork) {
    for (double multiplier :
         {0.24, 4.01, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::quiet_NaN()}) {
        try {
            testing::await(exportPng(*assets, formation(), {.multiplier = multiplier}));
            ADD_FAILURE() << "accepted " << multiplier;
        } catch (const ArgumentError& error) {
            EXPECT_TRUE(error.message().startsWith(QStringLiteral("输出倍率必须在 0.25～4 之间")))
                << error.message().toStdString();
        }
    }
    EXPECT_EQ(assets->fileDecodes(), 0);
    EXPECT_EQ(assets->images().count(), 0);
}

TEST_F(PngExportTest, ThumbnailsShowOnlyTheSceneFromArtworkAtTheirScale) {
    // Whatever its switches say, the seed bank is left out; the layer is decoded at 0.32.
    int asked = 0;
    const std::optional<QImage> thumbnail =
        testing::await(renderThumbnail(*assets, formation(), [&asked] { return ++asked > 0; }));
    ASSERT_TRUE(thumbnail.has_value());
    EXPECT_EQ(thumbnail->size(), QSize(256, 192));
    EXPECT_EQ(asked, 3);
    const QImage pixels = thumbnail->convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(pixels.pixel(128, 96), kLayer);
    EXPECT_EQ(pixels.pixel(19, 13), kLayer);  // board (60, 40): the seed bank's place
    EXPECT_TRUE(
        assets->images().containsKey(OriginalAssets::imageKey(QStringLiteral("image/layer.png"), 0.32)));
    EXPECT_FALSE(assets->images().containsKey(QStringLiteral("image/layer.png")));
    EXPECT_FALSE(assets->images().containsKey(QStringLiteral("image/Seed.png")));
    EXPECT_EQ(assets->images().holds(), 0);
}

TEST_F(PngExportTest, AnAbandonedThumbnailStopsAtTheNextCheck) {
    // Answers true for the first `wantedFor` questions, then false.
    for (int wantedFor : {0, 1, 2}) {
        auto fresh = fixture.open();
        int asked = 0;
        const std::optional<QImage> thumbnail = testing::await(
            renderThumbnail(*fresh, formation(), [&asked, wantedFor] { return asked++ < wantedFor; }));
        EXPECT_FALSE(thumbnail.has_value()) << wantedFor;
        EXPECT_EQ(asked, wantedFor + 1);
        // Given up before the layers were asked for, nothing was decoded.
        if (wantedFor == 0) {
            EXPECT_EQ(fresh->fileDecodes(), 0);
        }
        EXPECT_EQ(fresh->images().holds(), 0);
    }
}

}  // namespace
}  // namespace nuv
