/*
 * Exercises the artwork store on a small set of generated files: manifest loading, image and frame
 * decoding, grey versions, hit masks, pins and teardown. The fixture writes pictures and manifests
 * to disk first and then opens the store, and a test calls load() before it asks for sprites or
 * frames. Requests return at once and decode in the background, so tests await the returned future
 * or task before they look at the caches. The counters for file and sheet decodes show whether
 * work was shared or repeated.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include "domain/errors.h"
#include "editor/artwork_fixture.h"
#include "editor/original_assets.h"

namespace nuv {
namespace {

using testing::ArtworkFixture;
using testing::numbered;
using testing::await;

// The drawn size equals the pixel size. Rows and columns are left out, as the store has the grid
// from the frame index.
Json part(const char* path, int rw, int rh) {
    return Json{{"path", path}, {"x", 0}, {"y", 0}, {"w", rw}, {"h", rh}, {"rw", rw}, {"rh", rh}};
}

// Two sheets (the second repeats the frame name "a1"), a shadow, a plain image and the gloom pair.
struct Store : ::testing::Test {
    // Declared before the store, so the files are there until the store has been destroyed.
    ArtworkFixture fixture;
    std::unique_ptr<OriginalAssets> assets;
    // 32 x 18 pixels are 4 columns of 8 by 2 rows of 9, the grid that the index below gives to
    // a.png.
    QImage sheet = numbered(32, 18);

    void SetUp() override {
        sheet.setPixel(0, 0, qRgba(0, 0, 0, 0));  // frame a0 has a transparent corner
        fixture.writeImage("sprites/a.png", sheet);
        fixture.writeImage("sprites/b.png", numbered(8, 4));
        fixture.writeImage("sprites/tiny.png", numbered(2, 1));
        fixture.writeImage("sprites/wide.png", numbered(4, 1));
        fixture.writeImage("sprites/thin.png", numbered(4, 1));
        fixture.writeImage("sprites/plain.png", numbered(6, 5));
        fixture.writeImage("image/shadow.png", numbered(4, 2));
        // a.png names 5 frames for its 8 cells, so its second row holds only a4. No picture is
        // written for big.png, since only its rectangles are read. The cells of wide.png and
        // thin.png are far larger than their 4 x 1 files, to reach the size limits.
        const Json index = {
            {"sprites/a.png", {{"cols", 4}, {"rows", 2}, {"w", 8}, {"h", 9}, {"frames", {"a0", "a1", "a2", "a3", "a4"}}}},
            {"sprites/b.png", {{"cols", 2}, {"rows", 1}, {"w", 4}, {"h", 4}, {"frames", {"a1", "b1"}}}},
            {"sprites/big.png", {{"cols", 4}, {"rows", 2}, {"w", 80}, {"h", 90}, {"frames", {"f0", "f1", "f2", "f3", "f4"}}}},
            {"sprites/tiny.png", {{"cols", 2}, {"rows", 1}, {"w", 1}, {"h", 1}, {"frames", {"t0", "t1"}}}},
            {"sprites/wide.png", {{"cols", 1}, {"rows", 1}, {"w", 20000}, {"h", 1}, {"frames", {"w0"}}}},
            {"sprites/thin.png", {{"cols", 1}, {"rows", 1}, {"w", 200000}, {"h", 0.01}, {"frames", {"h0"}}}},
        };
        // Peashooter has its shadow at index 0 and its sheet at index 1, which is why the tests
        // below ask for part 1.
        const Json sprites = {
            {"Peashooter", {{"px", 4}, {"py", 8}, {"images", {part("image/shadow.png", 4, 2), part("sprites/a.png", 8, 9)}}}},
            {"Plain", {{"px", 3}, {"py", 5}, {"images", {part("sprites/plain.png", 6, 5)}}}},
            {"Gloomshroom", {{"px", 4}, {"py", 8}, {"images", {part("sprites/a.png", 8, 9)}}}},
            {"GloomPuff", {{"px", 2}, {"py", 2}, {"images", {part("sprites/b.png", 4, 4)}}}},
        };
        // Plain and GloomPuff have no style on purpose; Gloomshroom has a light but no kind.
        const Json styles = {{"Peashooter", {{"light", 1.9}, {"kind", "Plant"}}}, {"Gloomshroom", {{"light", 2}}}};
        fixture.writeManifests(sprites, index, styles);
        assets = fixture.open();
    }
    void load() { await(assets->ensureLoaded()); }
    // The store must be loaded and know the sprite, as neither the lookup nor the index is
    // checked. The reference points into the store.
    const SpritePart& partOf(const char* sprite, int index) { return assets->sprite(sprite)->images[index]; }
};

TEST(ImageKeys, ScaleSuffixHasThreeDecimalsExceptAtOne) {
    // The suffix is part of the cache key, so each scale of a picture is an entry of its own,
    // while scale 1 uses the bare path.
    const struct {
        double scale;
        const char* key;
    } cases[] = {{1.0, "image/Seed.png"}, {0.32, "image/Seed.png@0.320"}, {2.0, "image/Seed.png@2.000"},
                 {std::nan(""), "image/Seed.png@nan"}};
    for (const auto& c : cases) EXPECT_EQ(OriginalAssets::imageKey("image/Seed.png", c.scale), c.key) << c.key;
}

TEST(CardPaths, GraveIsTombstoneAndUnknownTypesKeepTheirName) {
    // "pea" is a catalogue id and becomes Peashooter; "Imitater" is not one and passes through
    // unchanged.
    EXPECT_EQ(OriginalAssets::cardPath("grave"), "assets/original/image/Card/Tombstone.png");
    EXPECT_EQ(OriginalAssets::cardPath("pea", true), "assets/original/image/Card/Peashooter_i.png");
    EXPECT_EQ(OriginalAssets::cardPath("Imitater"), "assets/original/image/Card/Imitater.png");
}

TEST_F(Store, LoadIndexesFramesRowMajorAndKeepsTheFirstOfARepeatedName) {
    load();
    EXPECT_EQ(assets->revision(), 1);
    // f4 is number 4 in a sheet of 4 columns: row 4 / 4 = 1 and column 4 % 4 = 0, so with cells of
    // 80 x 90 it starts at (0, 90).
    EXPECT_EQ(assets->frameSource("frames/f4.png")->second, QRectF(0, 90, 80, 90));
    // Both a.png and b.png name a frame a1. The first one holds, with column 1 of a.png giving x =
    // 8.
    EXPECT_EQ(assets->frameSource("frames/a1.png")->first, "sprites/a.png");
    EXPECT_EQ(assets->frameSource("frames/a1.png")->second, QRectF(8, 0, 8, 9));
    EXPECT_EQ(assets->kind("Peashooter"), "Plant");
    EXPECT_EQ(assets->light("Plain"), 1.9);  // no style: the default light
}

TEST_F(Store, ABrokenManifestFailsEveryLoadOfTheInstance) {
    // An array where an object is expected.
    fixture.writeJson("sprites.json", Json::array());
    auto broken = fixture.open();
    EXPECT_THROW(await(broken->ensureLoaded()), TypeError);
    // The same instance keeps failing in the same way: a failed load is neither retried nor taken
    // for a finished one.
    EXPECT_THROW(await(broken->ensureLoaded()), TypeError);
    EXPECT_FALSE(broken->maps().isEmpty() && broken->frameIndex().isEmpty());  // earlier steps stay filled

    // sprites.json is still the broken array, yet the error is a FormatError and no longer a
    // TypeError, so the frame index is checked before the sprites. Zero columns would leave no way
    // to work out a frame's row and column.
    fixture.writeJson("frame_index.json", Json{{"s.png", {{"cols", 0}, {"w", 1}, {"h", 1}, {"frames", {"x"}}}}});
    auto zeroColumns = fixture.open();
    EXPECT_THROW(await(zeroColumns->ensureLoaded()), FormatError);

    fixture.write("fonts/ContinuumBold.ttf", "not a font");
    auto noFont = fixture.open();
    EXPECT_THROW(await(noFont->ensureLoaded()), FormatError);
}

TEST_F(Store, ConcurrentRequestsShareOneLoadAndCachedKeysNeedNone) {
    load();
    EXPECT_FALSE(assets->image("sprites/plain.png"));  // asks for the load
    // A fast decoding thread may already have finished; either way no second decode starts.
    (void)assets->image("sprites/plain.png");
    await(assets->loadImage("sprites/plain.png"));
    // Three requests for one key, whether they came before or after the decode finished, cost one
    // decode.
    EXPECT_EQ(assets->fileDecodes(), 1);
    ASSERT_TRUE(assets->image("sprites/plain.png"));
    // With the image cached, the future comes back already finished and nothing has to be awaited.
    EXPECT_TRUE(assets->loadImage("sprites/plain.png").isFinished());
    EXPECT_EQ(assets->fileDecodes(), 1);
    // The source size is that of the unscaled picture.
    EXPECT_EQ(assets->sourceSize("sprites/plain.png"), QSizeF(6, 5));
    await(assets->loadImage("sprites/plain.png", 0.5));
    EXPECT_EQ(assets->image("sprites/plain.png", 0.5)->size(), QSize(3, 3));  // ceil(6 x 0.5), ceil(5 x 0.5)
}

TEST_F(Store, AMissingFileIsLoggedAndTriedAgain) {
    load();
    // The await returns normally although there is no such file: a failed image load shows only in
    // the cache staying without the key.
    await(assets->loadImage("image/missing.png"));
    EXPECT_FALSE(assets->images().containsKey("image/missing.png"));
    EXPECT_EQ(assets->fileDecodes(), 1);
    // Asking again is a new attempt, not a remembered failure. (Whether the attempt is still running
    // when loadImage returns depends on the decoding thread, so the count tells.)
    await(assets->loadImage("image/missing.png"));
    EXPECT_EQ(assets->fileDecodes(), 2);
}

TEST_F(Store, OverlappingExtractionsDecodeTheSheetOnce) {
    load();
    // Both requests are made before either is awaited, so the second finds the decode of a.png
    // still in use and joins it.
    const QFuture<void> first = assets->loadImage("frames/a0.png");
    const QFuture<void> second = assets->loadImage("frames/a2.png");
    await(first);
    await(second);
    EXPECT_EQ(assets->sheetDecodes(), 1);
    await(assets->loadImage("frames/a3.png"));
    // By now the shared sheet has been dropped, so a later frame from it needs a new decode.
    // Memory is favoured over repeated work.
    EXPECT_EQ(assets->sheetDecodes(), 2);
    const Json stats = assets->resourceStats();
    EXPECT_EQ(stats["transientSheets"], 0);
    // The frames a0, a2 and a3; the sheet itself is not counted among them.
    EXPECT_EQ(stats["decodedImages"], 3);
    EXPECT_TRUE(stats["fullSpriteSheets"].empty());
}

TEST_F(Store, FramesAreCopiedPixelForPixelAndClampedInSize) {
    load();
    await(assets->loadImage("frames/a1.png"));
    const QImage frame = assets->image("frames/a1.png")->convertToFormat(QImage::Format_ARGB32);
    // Frame a1 covers x 8 to 15 and y 0 to 8. Both sides are converted to one format, as images in
    // different formats could differ in spite of equal colours.
    EXPECT_EQ(frame, sheet.copy(8, 0, 8, 9).convertToFormat(QImage::Format_ARGB32));
    // Each side is held between 1 and 16384. t0 at 0.32 rounds up to 1, w0 is cut from 20000 to
    // 16384, and the negative scale ends at 1. For h0 the width 200000 x 20000 is cut, while the
    // height 0.01 x 20000 = 200 stays, so the sides are limited separately.
    const struct {
        const char* frame;
        double scale;
        QSize size;
    } cases[] = {
        {"frames/t0.png", 0.32, {1, 1}},
        {"frames/w0.png", 1.0, {16384, 1}},
        {"frames/t0.png", -1e12, {1, 1}},
        // 4e9 pixels wide before clamping: far beyond an int.
        {"frames/h0.png", 20000, {16384, 200}},
    };
    for (const auto& c : cases) {
        await(assets->loadImage(c.frame, c.scale));
        const std::optional<QImage> frame = assets->image(c.frame, c.scale);
        ASSERT_TRUE(frame) << c.frame << " @" << c.scale;
        EXPECT_EQ(frame->size(), c.size) << c.frame << " @" << c.scale;
    }
    // A scale that is not a number has no size: the load fails and nothing is cached.
    await(assets->loadImage("frames/t0.png", std::nan("")));
    EXPECT_FALSE(assets->images().containsKey(OriginalAssets::imageKey("frames/t0.png", std::nan(""))));
}

TEST_F(Store, FrameChoiceWrapsRowsAndColumns) {
    load();
    const SpritePart& sheetPart = partOf("Peashooter", 1);
    // The sheet has 2 rows and 4 columns. Row 7 wraps to 7 % 2 = 1, column -1 wraps to 3 and
    // column 4 to 0. Cell (1, 0) is frame 4, hence a4 twice.
    const struct {
        int row, col;
        const char* path;
    } cases[] = {{0, 0, "frames/a0.png"}, {7, 0, "frames/a4.png"}, {0, -1, "frames/a3.png"}, {1, 4, "frames/a4.png"}};
    for (const auto& c : cases) EXPECT_EQ(assets->spriteFramePath(sheetPart, c.row, c.col), c.path) << c.row << "," << c.col;
    // A plain picture has no frames, so row and column are ignored.
    EXPECT_EQ(assets->spriteFramePath(partOf("Plain", 0), 5, 9), "sprites/plain.png");
}

TEST(GreyPixels, MaxPlusMinTimesLightClampedToAlpha) {
    // This format stores bytes as R, G, B, A on every platform, so byte 4 x pixel + channel can be
    // read directly. Four pixels fill one 16-byte line without padding, which lets a single memcpy
    // set them all.
    QImage raw(4, 1, QImage::Format_RGBA8888_Premultiplied);
    const uchar pixels[] = {200, 100, 50, 255, 200, 100, 50, 128, 80, 80, 80, 200, 0, 0, 0, 0};
    std::memcpy(raw.bits(), pixels, sizeof pixels);
    const QImage gray = OriginalAssets::grayOf(raw, 1.9).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const uchar* out = gray.constBits();
    // 250 x 1.9 / 2 = 237.5, rounded up.
    EXPECT_EQ(out[0], 238);  // round((200 + 50) x 1.9 / 2)
    EXPECT_EQ(out[3], 255);
    // The same colour at alpha 128. A premultiplied channel may not exceed its alpha, so 238 is
    // cut to 128.
    EXPECT_EQ(out[4], 128);  // clamped to the alpha
    const QImage same = OriginalAssets::grayOf(raw, 1.0).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    // Byte 8 is the red of the third pixel: (80 + 80) x 1.0 / 2 = 80.
    EXPECT_EQ(same.constBits()[8], 80);  // a grey pixel keeps its value at light 1
    // The fourth pixel, fully transparent, stays zero in all four bytes.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(gray.constBits()) + 12, 4), QByteArray(4, '\0'));
}

TEST(HitMasks, OneBitPerPixelSetAboveAlpha15) {
    QImage frame(3, 3, QImage::Format_ARGB32);
    frame.fill(qRgba(0, 0, 0, 0));
    // Alpha 16 is the lowest value that counts as solid; the 15 set below at (1, 0) is the highest
    // that does not.
    frame.setPixel(0, 0, qRgba(1, 1, 1, 16));
    frame.setPixel(2, 2, qRgba(1, 1, 1, 255));
    frame.setPixel(1, 0, qRgba(1, 1, 1, 15));
    const QByteArray mask = OriginalAssets::maskOf(frame);
    ASSERT_EQ(mask.size(), 2);  // (9 + 7) / 8
    // Bits run row by row from the lowest bit of each byte. Pixel 0 sets bit 0, and pixel 1 with
    // alpha 15 leaves bit 1 clear.
    EXPECT_EQ(static_cast<uchar>(mask[0]), 0x01);
    EXPECT_EQ(static_cast<uchar>(mask[1]), 0x01);  // pixel 8 = (2, 2)
}

TEST_F(Store, ImitaterFramesShowInColourUntilTheirGreyIsReady) {
    load();
    const SpritePart& sheetPart = partOf("Peashooter", 1);
    // Asked before its frame is loaded, a sprite shows nothing. (Asked as an imitation, the call would
    // start the grey as soon as the colour frame arrived, which may be before the next line runs.)
    EXPECT_FALSE(assets->spriteImage(sheetPart, 0, 1, 1.0, std::nullopt));
    await(assets->loadImage("frames/a1.png"));
    ASSERT_TRUE(assets->grayImages().keys().isEmpty()) << "no grey was asked for yet";
    // The first ask as an imitation starts the grey and shows the colour frame meanwhile.
    const std::optional<QImage> colour = assets->spriteImage(sheetPart, 0, 1, 1.0, QString("Peashooter"));
    ASSERT_TRUE(colour);
    // Waits for the colour frame and its grey version together, so the same call as above now
    // returns the grey one.
    await(assets->ensurePieceImages(QList<SpriteAppearance>{{"pea", 0, 1, true}}));
    const std::optional<QImage> gray = assets->spriteImage(sheetPart, 0, 1, 1.0, QString("Peashooter"));
    ASSERT_TRUE(gray);
    const QRgb pixel = gray->pixel(3, 3);
    // Equal channels mean grey; the comparison below makes sure that the colour frame was not
    // simply grey already.
    EXPECT_EQ(qRed(pixel), qGreen(pixel));
    EXPECT_NE(colour->pixel(3, 3), pixel);
    EXPECT_TRUE(assets->pieceImagesReady({"pea", 0, 1, true}));
    // The key is the image key, a colon and the sprite's light with one decimal. The light belongs
    // in it because one frame may be shared by sprites with different lights.
    EXPECT_EQ(assets->grayKey("Peashooter", "frames/a1.png", 1.0), "frames/a1.png:1.9");
    EXPECT_EQ(assets->grayKey("Gloomshroom", "frames/a1.png", 0.32), "frames/a1.png@0.320:2.0");
}

TEST_F(Store, GloomPuffTakesPartButGetsNoGrey) {
    load();
    await(assets->ensurePieceImages(QList<SpriteAppearance>{{"gloom", 0, 0, true}}));
    // Only Gloomshroom's own frame a0 gets a grey version, at its light of 2.0.
    EXPECT_EQ(assets->grayImages().keys(), QList<QString>{"frames/a0.png:2.0"});
    EXPECT_TRUE(assets->images().containsKey("frames/a1.png"));  // GloomPuff frame (sheet b's a1 is sheet a's)
    // Ready even though the puff has no grey, so readiness must not wait for one.
    EXPECT_TRUE(assets->pieceImagesReady({"gloom", 0, 0, true}));
}

TEST_F(Store, MasksAreBuiltForFramesButNeverForShadows) {
    load();
    const SpritePart& plain = partOf("Plain", 0);
    EXPECT_FALSE(assets->frameOpaqueAt(plain, 0, 0, 1, 1));  // not loaded: misses, starts the mask
    // The second argument builds the hit masks and waits for them, so the lookup below can
    // succeed.
    await(assets->ensurePieceImages(QList<SpriteAppearance>{{"Plain", 0, 0, false}}, true));
    EXPECT_TRUE(assets->frameOpaqueAt(plain, 0, 0, 1, 1));
    await(assets->ensurePieceImages(QList<SpriteAppearance>{{"pea", 0, 0, false}}, true));
    // The shadow was loaded along with the piece but has no mask, so a click on it does not hit
    // the plant.
    EXPECT_EQ(assets->hitMask("image/shadow.png"), nullptr);
    const SpritePart& frame = partOf("Peashooter", 1);
    EXPECT_FALSE(assets->frameOpaqueAt(frame, 0, 0, 0, 0));  // the transparent corner
    EXPECT_TRUE(assets->frameOpaqueAt(frame, 0, 0, 1, 0));
    // The frame is 8 x 9, so x = 8 and y = 9 are the first positions past it. Points outside count
    // as a miss.
    for (const auto& [x, y] : {std::pair{-1, 0}, {8, 0}, {0, 9}, {0, -1}}) EXPECT_FALSE(assets->frameOpaqueAt(frame, 0, 0, x, y));
}

TEST_F(Store, ReleasingPiecePinsTwiceRemovesThemOnce) {
    load();
    // A pin that does not belong to the piece, to show that release() takes back only its own.
    assets->images().pin("frames/a0.png");
    const auto release = assets->retainPieceImages({"pea", 0, 0, true});
    EXPECT_EQ(assets->images().pinCount("frames/a0.png"), 2);
    // An imitation pins the shadow and the colour frame in one cache and the grey frame in the
    // other.
    EXPECT_EQ(assets->images().pinCount("image/shadow.png"), 1);
    EXPECT_EQ(assets->grayImages().pinCount("frames/a0.png:1.9"), 1);
    release();
    // The second call must do nothing; otherwise it would also take away the pin set at the start,
    // and the count would fall to 0.
    release();
    EXPECT_EQ(assets->images().pinCount("frames/a0.png"), 1);
    EXPECT_EQ(assets->grayImages().pinCount("frames/a0.png:1.9"), 0);
}

TEST_F(Store, MemoryPressureReleasesUnpinnedImagesUnlessTheCacheIsHeld) {
    load();
    await(assets->loadImage("sprites/plain.png"));
    await(assets->loadImage("image/shadow.png"));
    assets->images().pin("image/shadow.png");
    assets->images().hold();
    assets->releaseColdImages();
    // Under the hold even the unpinned picture stays.
    EXPECT_EQ(assets->images().count(), 2);
    assets->images().release();
    assets->releaseColdImages();
    EXPECT_EQ(assets->images().keys(), QList<QString>{"image/shadow.png"});
}

TEST_F(Store, AStoreGoneWithLoadsInFlightIsNotTouchedAgain) {
    load();
    for (const char* frame : {"frames/a0.png", "frames/a1.png", "frames/a2.png", "frames/a3.png", "frames/a4.png",
                              "frames/b1.png", "sprites/plain.png", "image/shadow.png", "frames/t0.png"}) {
        // Starts a load and drops the result; nothing here waits for the decodes.
        assets->image(frame);
    }
    auto masks = assets->ensurePieceImages(QList<SpriteAppearance>{{"pea", 0, 0, true}}, true);
    // The store goes while decodes may still be running and while the task above is still
    // suspended.
    assets.reset();
    // Results from the decoding threads arrive through the event loop, so it is run several times
    // to let late ones come in.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    SUCCEED();  // under the sanitizers, any touch of the dead store fails the run
}

TEST_F(Store, LoadingAMissingFrameFailsWithItsPath) {
    load();
    // Unlike loadImage(), which finishes quietly on a missing file, this call reports the failure
    // to the caller.
    auto task = assets->loadFrameImage("frames/none.png");
    try {
        await(task);
        // Reached only if the await did not throw.
        FAIL();
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), "Cannot load sprite frame frames/none.png");
    }
}

}  // namespace
}  // namespace nuv
