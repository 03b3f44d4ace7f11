// The artwork that the build generates is complete: a missing picture never raises an error (the
// views silently draw tokens), so completeness is checked here.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <QSet>

#include "domain/json.h"
#include "domain/original_catalog.h"
#include "editor/artwork_fixture.h"
#include "editor/original_assets.h"
#include "editor/sprite_names.h"

namespace nuv {
namespace {

using testing::await;

// Ends in a slash, so the relative paths of the manifests can be appended as they are.
QString root() { return AssetBundle::buildRoot() + "/assets/original/"; }

// A file that cannot be opened is reported by name but does not stop the function. The string view
// points into bytes, which has to stay alive until readJson returns.
Json manifest(const char* name) {
    QFile file(root() + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    const QByteArray bytes = file.readAll();
    return readJson(std::string_view(bytes.constData(), std::size_t(bytes.size())), QStringLiteral("manifest"));
}

// Asks the image reader for the size instead of loading the picture. A missing or unreadable file
// gives an invalid size, which equals none of the expected ones, so a size check also proves that
// the file exists.
QSize imageSize(const QString& relative) { return QImageReader(root() + relative).size(); }

// GoogleTest builds a new fixture for each test, so the manifests are read again each time and a
// test cannot disturb the next one through them.
struct GeneratedArtwork : ::testing::Test {
    Json sprites = manifest("sprites.json");
    Json frames = manifest("frame_index.json");
    Json styles = manifest("sprite_styles.json");
    Json maps = manifest("maps.json");
};

TEST_F(GeneratedArtwork, EveryObjectHasItsSpriteAndBothCards) {
    for (const ObjectSpec& spec : ObjectSpec::all()) {
        EXPECT_TRUE(sprites.contains(toUtf8(spriteNameOf(spec.id)))) << spec.id.toStdString();
        for (const bool imitater : {false, true}) {
            // cardPath() starts at the bundle root while imageSize() starts below
            // assets/original/, so that prefix is cut off first.
            const QString card = OriginalAssets::cardPath(spec.id, imitater).mid(QString("assets/original/").size());
            EXPECT_EQ(imageSize(card), QSize(50, 70)) << card.toStdString();
        }
    }
    for (const char* effect : {"Imitater", "Frozen", "Charm", "Highlights", "Dropshadow", "Ashes", "translucent"}) {
        EXPECT_EQ(imageSize(QString("image/Card/") + effect + ".png"), QSize(50, 70)) << effect;
    }
    for (const SpriteNameEntry& entry : spriteNameTable()) EXPECT_TRUE(sprites.contains(entry.sprite)) << entry.sprite;
    for (const char* extra : {"Pumpkin_back", "ScaryPot_back", "GloomPuff", "Lawnmower", "Poolcleaner", "Roofcleaner"}) {
        EXPECT_TRUE(sprites.contains(extra)) << extra;
    }
    // The reverse check: a sprite with the _back ending that is not one of the two known ones
    // fails here.
    for (auto it = sprites.begin(); it != sprites.end(); ++it) {
        const QString name = fromUtf8(it.key());
        if (name.endsWith("_back")) {
            EXPECT_TRUE(name == "Pumpkin_back" || name == "ScaryPot_back") << it.key();
        }
    }
}

TEST_F(GeneratedArtwork, EveryPartResolvesAtItsPixelSize) {
    // Collected across all sheets, not per sheet: frames are looked up by name alone, so a name
    // used in two sheets would hide one of the frames.
    QSet<QString> frameNames;
    for (auto it = frames.begin(); it != frames.end(); ++it) {
        const Json& sheet = it.value();
        const int cols = sheet["cols"].get<int>(), rows = sheet["rows"].get<int>();
        // The name list has to fill the whole grid. A sheet of 4 columns and 2 rows needs 8 names,
        // even if some cells were of no interest.
        EXPECT_EQ(int(sheet["frames"].size()), cols * rows) << it.key();
        // w and h are the size of one cell, so the picture has to measure cols x w by rows x h,
        // with no margin or spacing between cells.
        EXPECT_EQ(imageSize(fromUtf8(it.key())), QSize(cols * sheet["w"].get<int>(), rows * sheet["h"].get<int>())) << it.key();
        for (const Json& frame : sheet["frames"]) {
            const QString name = fromUtf8(frame.get<std::string>());
            EXPECT_FALSE(frameNames.contains(name)) << "frame name used twice: " << name.toStdString();
            frameNames.insert(name);
        }
    }
    for (auto it = sprites.begin(); it != sprites.end(); ++it) {
        // Fatal, because the next lines index the style of this sprite.
        ASSERT_TRUE(styles.contains(it.key())) << it.key();
        EXPECT_TRUE(styles[it.key()]["light"].is_number());
        // A style without a kind gives an empty string here, which matches none of the accepted
        // kinds and so fails below instead of throwing.
        const std::string kind = styles[it.key()].value("kind", std::string());
        EXPECT_TRUE(kind == "Plant" || kind == "Shell" || kind == "Zombies" || kind == "Prop" || kind == "Container") << it.key();
        const Json& images = it.value()["images"];
        // Without this a sprite with no parts would pass, since the loop below would have nothing
        // to check.
        ASSERT_FALSE(images.empty()) << it.key();
        bool seenFrame = false;
        for (const Json& part : images) {
            const QString path = fromUtf8(part["path"].get<std::string>());
            const bool shadow = path.endsWith("/shadow.png");
            EXPECT_FALSE(shadow && seenFrame) << "shadow parts come first: " << it.key();
            // Stays true from the first part that is not a shadow. The order shadow, shadow, frame
            // passes; shadow, frame, shadow fails at the third part.
            seenFrame = seenFrame || !shadow;
            EXPECT_TRUE(part.contains("rows") && part.contains("cols")) << it.key();
            // rw and rh are compared with one cell when the path names a sheet of the frame index,
            // and with the whole file otherwise. A part that points at a sheet also has to repeat
            // the grid of that sheet.
            const QSize pixels(part["rw"].get<int>(), part["rh"].get<int>());
            if (frames.contains(toUtf8(path))) {
                const Json& sheet = frames[toUtf8(path)];
                EXPECT_EQ(pixels, QSize(sheet["w"].get<int>(), sheet["h"].get<int>())) << it.key();
                EXPECT_EQ(part["rows"], sheet["rows"]);
                EXPECT_EQ(part["cols"], sheet["cols"]);
            } else {
                EXPECT_EQ(imageSize(path), pixels) << it.key() << " " << path.toStdString();
            }
        }
    }
    // Sleeping mushrooms have an asleep and an awake row; plants offer three rows of growth frames.
    for (const char* sleeper : {"Puffshroom", "Sunshroom", "Fumeshroom", "Hypnoshroom", "Scaredyshroom", "Iceshroom",
                                "Doomshroom", "Seashroom", "Magnetshroom", "Gloomshroom"}) {
        // The last part is the one looked at, since shadows come first. Two rows are the minimum
        // here, while the Peashooter check below wants exactly three.
        EXPECT_GE(sprites[sleeper]["images"].back()["rows"].get<int>(), 2) << sleeper;
    }
    EXPECT_EQ(sprites["Peashooter"]["images"].back()["rows"], 3);
}

TEST_F(GeneratedArtwork, EveryMapHasFullSizeLayersAndTheInterfacePicturesExist) {
    // The manifest is keyed by map name, not by map id. Comparing whole sets catches both a map
    // without layers and an entry left over for a map that is not in the catalogue.
    QSet<QString> names;
    for (const BoardMap& map : BoardMap::all()) names.insert(map.name);
    QSet<QString> keys;
    for (auto it = maps.begin(); it != maps.end(); ++it) keys.insert(fromUtf8(it.key()));
    EXPECT_EQ(keys, names);
    for (const BoardMap& map : BoardMap::all()) {
        const Json& layers = maps[toUtf8(map.name)];
        // An empty layer list would slip through the loop below without a single check.
        ASSERT_FALSE(layers.empty()) << map.id.toStdString();
        for (const Json& layer : layers) EXPECT_EQ(imageSize(fromUtf8(layer["path"].get<std::string>())), QSize(800, 600));
        EXPECT_EQ(imageSize("image/" + map.background), QSize(800, 600)) << map.background.toStdString();
    }
    // Pictures whose exact pixel size matters to the test. The fog strips are 1680 wide, which is
    // eight frames of 210.
    const struct {
        const char* path;
        QSize size;
    } pictures[] = {{"image/fog.jpg", {1680, 190}},      {"image/fog_.jpg", {1680, 190}},
                    {"image/GrowPlant.png", {366, 68}},  {"image/SeedChooser_Background.png", {465, 513}},
                    {"image/SeedChooser_ImitaterAddOn.png", {66, 93}}, {"image/window1.png", {810, 635}},
                    {"image/window2.png", {810, 635}},   {"image/window3.png", {810, 635}},
                    {"image/ShovelBank.png", {70, 72}},  {"image/dialog_topleft.png", {107, 97}},
                    {"image/dialog_topright.png", {120, 97}}, {"image/dialog_bottomleft.png", {107, 114}},
                    {"image/dialog_bottomright.png", {120, 114}}, {"image/dialog_header.png", {187, 64}},
                    {"image/shadow.png", {86, 36}}};
    for (const auto& picture : pictures) EXPECT_EQ(imageSize(picture.path), picture.size) << picture.path;
    // For these any readable picture will do; the size is not pinned.
    for (const char* path : {"image/Seed.png", "image/Button.png", "image/brain.png", "image/Shovel.png",
                             "image/ClickToContinue.png", "image/dialog_topmiddle.png", "image/dialog_centerleft.png",
                             "image/dialog_centerright.png", "image/dialog_bottommiddle.png"}) {
        EXPECT_TRUE(imageSize(path).isValid()) << path;
    }
    // The logo lies outside assets/original/, so root() cannot be used.
    EXPECT_TRUE(QImageReader(AssetBundle::buildRoot() + "/assets/branding/app-logo.png").size().isValid());
    // QFileInfo reports size 0 for a file that does not exist, so one comparison catches both
    // missing and empty files.
    for (const char* file : {"fonts/ContinuumBold.ttf", "fonts/ContinuumBold-LICENSE.txt", "audio/background.m4a",
                             "audio/plant1.mp3", "audio/plant2.mp3", "audio/plant_water.mp3"}) {
        EXPECT_GT(QFileInfo(root() + file).size(), 0) << file;
    }
}

// Fog tiles overlap their neighbours: each of the eight mask frames is clear along its whole edge
// (nothing of it shows there) and dense in its middle, so tiles join without seams.
TEST_F(GeneratedArtwork, FogMaskFramesFadeToNothingAtTheirEdges) {
    const QImage mask(root() + "image/fog_.jpg");
    // Fatal, as the pixel reads below rely on these dimensions to stay inside the image.
    ASSERT_EQ(mask.size(), QSize(1680, 190));
    for (int frame = 0; frame < 8; ++frame) {
        // Frame 7 starts at x = 1470 and ends at 1679, the last column of the mask.
        const int left = 210 * frame;
        // Becomes the brightest red value found on the four sides of the frame, so one bright
        // pixel anywhere along them is enough to fail.
        int edge = 0;
        for (int x = left; x < left + 210; ++x) edge = std::max({edge, qRed(mask.pixel(x, 0)), qRed(mask.pixel(x, 189))});
        for (int y = 0; y < 190; ++y) edge = std::max({edge, qRed(mask.pixel(left, y)), qRed(mask.pixel(left + 209, y))});
        EXPECT_LE(edge, 8) << "frame " << frame;  // JPEG noise at most
        EXPECT_GE(qRed(mask.pixel(left + 105, 95)), 180) << "frame " << frame;
    }
}

TEST_F(GeneratedArtwork, TheStoreLoadsItAllAndTheFontFamilyResolves) {
    // Runs the real store over the generated files, where the other tests read the manifests
    // directly.
    OriginalAssets assets(AssetBundle(AssetBundle::buildRoot()));
    await(assets.ensureLoaded());
    EXPECT_EQ(assets.sprites().size(), qsizetype(sprites.size()));
    // QFontInfo tells which family Qt really picks for the requested name, which may differ from
    // the name asked for.
    const QString family = QFontInfo(QFont("Continuum Bold")).family();
    EXPECT_TRUE(QFontDatabase::families().contains(family));
    EXPECT_TRUE(family.contains("DejaVu")) << family.toStdString();
    // Every board's images decode, with the cards of a full seed bank.
    for (const BoardMap& map : BoardMap::all()) {
        await(assets.ensureBoardImages(map.name, {"pea", "grave", "cob"}));
        EXPECT_TRUE(assets.image("image/" + map.background)) << map.id.toStdString();
    }
    // The grave's card file is called Tombstone. image() gives nothing for a picture that is not
    // loaded yet, so this shows that the imitater version came along with the board images.
    EXPECT_TRUE(assets.image("image/Card/Tombstone_i.png"));
    QList<SpriteAppearance> all;
    // The fields are type, row, column and the imitater flag. Plants are requested as imitations,
    // so their grey frames have to be produced as well.
    for (const ObjectSpec& spec : ObjectSpec::all()) all.append({spec.id, 1, 0, spec.isPlant()});
    // The second argument asks for the hit masks too.
    await(assets.ensurePieceImages(all, true));
    for (const SpriteAppearance& piece : all) EXPECT_TRUE(assets.pieceImagesReady(piece)) << piece.type.toStdString();
    // Sheets are only needed while frames are cut out of them; none may stay behind as a cached
    // image.
    EXPECT_TRUE(assets.resourceStats()["fullSpriteSheets"].empty());
}

}  // namespace
}  // namespace nuv
