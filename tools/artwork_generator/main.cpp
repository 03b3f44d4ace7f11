// Draws the program's own artwork, sounds and manifests into the build's asset folder, and (with
// --contact-sheet) composes every sprite, card and map of a generated folder into one picture.
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QSet>
#include <QtConcurrent/QtConcurrentMap>
#include <cstdio>
#include <mutex>

#include "audio.h"
#include "contact_sheet.h"
#include "domain/json.h"
#include "domain/original_catalog.h"
#include "editor/sprite_names.h"
#include "fonts.h"
#include "gif_writer.h"
#include "scenes.h"
#include "sprites.h"

using namespace nuv;
using namespace nuv::art;

namespace {

constexpr double kSpriteScale = 2.0;  // sprite frames carry two pixels per board unit

// Ends the whole program with exit code 1 and never returns, so code after a failed check may rely
// on the check having passed.
[[noreturn]] void fail(const QString& message) {
    std::fprintf(stderr, "artwork generator: %s\n", qPrintable(message));
    std::exit(1);
}

// The file ending chooses the encoder, and the comparison is case-sensitive. GIF goes through
// writeGif() because Qt's image writer cannot produce that format. The parent folder is created
// first, so a path may name a subfolder that does not exist yet.
void save(const QImage& image, const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    if (path.endsWith(".gif")) {
        if (!writeGif(image, path)) fail("cannot write " + path);
        return;
    }
    QImageWriter writer(path);
    if (path.endsWith(".jpg")) writer.setQuality(90);
    if (!writer.write(image)) fail("cannot write " + path + ": " + writer.errorString());
}

// Unlike save(), this does not create the folder; generate() has to make it beforehand.
void saveJson(const Json& value, const QString& path) {
    QFile file(path);
    const std::string text = writeJsonPretty(value, 1);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) < 0) fail("cannot write " + path);
}

// What the manifests need to know about a written picture. The path is relative to the original/
// folder, the frame size is in pixels, and the frame names run row by row. The names stay empty
// for a plain sprite.
struct SheetResult {
    QString path;
    int frameW = 0, frameH = 0;
    QStringList frames;
};

// Draws one sprite definition into one PNG. An 80 x 90 sprite with 3 rows and 4 columns gives
// frames of 160 x 180 pixels and a sheet of 640 x 540. Several calls run at the same time, so it
// must touch nothing shared, and each call needs its own fileBase.
SheetResult renderSprite(const SpriteDef& def, const QString& fileBase, const QString& root) {
    SheetResult result;
    result.frameW = int(std::ceil(def.size.width() * kSpriteScale));
    result.frameH = int(std::ceil(def.size.height() * kSpriteScale));
    if (def.plain) {
        result.path = "sprites/" + fileBase + ".png";
        save(spriteFrame(def, 0, 0, kSpriteScale), root + "/" + result.path);
        return result;
    }
    QImage sheet(result.frameW * def.cols, result.frameH * def.rows, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the frames have transparent areas that would let
    // them show through.
    sheet.fill(Qt::transparent);
    QPainter p(&sheet);
    for (int r = 0; r < def.rows; ++r) {
        for (int c = 0; c < def.cols; ++c) {
            p.drawImage(c * result.frameW, r * result.frameH, spriteFrame(def, r, c, kSpriteScale));
            result.frames.append(QStringLiteral("%1_%2_%3").arg(def.name).arg(r).arg(c));
        }
    }
    // The painter has to let go of the sheet before it is saved.
    p.end();
    result.path = "sprites/" + fileBase + ".png";
    save(sheet, root + "/" + result.path);
    return result;
}

// Runs the whole build of the asset folder: names are checked first, then come sprites and their
// manifests, maps, cards, interface pictures, font and sound. Cards depend on the name table built
// for the sprites. An empty licence or ffmpeg path skips that step.
void generate(const QString& out, const QString& fontPath, const QString& licencePath, const QString& ffmpeg) {
    const QString root = out + "/original";
    // Files are overwritten in place; the folder is shared with other build-time generators (the
    // preset preview index), so nothing is removed here.
    QDir().mkpath(root + "/image/Card");
    QDir().mkpath(root + "/sprites");
    QDir().mkpath(root + "/fonts");
    QDir().mkpath(root + "/audio");
    QDir().mkpath(out + "/branding");

    // --- sprites
    const QList<SpriteDef> defs = allSprites();
    // The pointers refer to elements of defs, which is const and lives until the end of this
    // function. They would dangle if the list were changed or copied into a shorter-lived one.
    QHash<QString, const SpriteDef*> byName;
    QSet<QString> lowerNames;
    QStringList fileBases;
    for (const SpriteDef& def : defs) {
        if (byName.contains(def.name)) fail("sprite drawn twice: " + def.name);
        byName.insert(def.name, &def);
        // Sheet files must not differ only by case ("ice" and "Ice").
        QString base = def.name;
        while (lowerNames.contains(base.toLower())) base += "_";
        // If "ice" comes first it keeps its name, and "Ice" finds that taken and becomes "Ice_".
        // Only the file name changes; the manifests still use "Ice" as the key.
        lowerNames.insert(base.toLower());
        fileBases.append(base);
    }
    // Collects the sprite names the program will ask for, so that a missing drawing stops the run
    // before any picture is written. Duplicates do no harm.
    QStringList needed;
    for (const SpriteNameEntry& entry : spriteNameTable()) needed.append(QString::fromLatin1(entry.sprite));
    for (const ObjectSpec& spec : ObjectSpec::all()) needed.append(spriteNameOf(spec.id));
    for (const char* extra : {"Pumpkin_back", "ScaryPot_back", "GloomPuff", "Lawnmower", "Poolcleaner", "Roofcleaner"}) {
        needed.append(QString::fromLatin1(extra));
    }
    for (const QString& name : needed) {
        if (!byName.contains(name)) fail("no drawing for sprite " + name);
    }

    std::vector<int> indices(static_cast<std::size_t>(defs.size()));
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = int(i);
    std::vector<SheetResult> sheets(indices.size());
    // Each job writes only its own slot of a vector that already has its final size, so no lock is
    // needed. The call returns when all jobs are done, which lets the loop below read the results.
    QtConcurrent::blockingMap(indices, [&](int i) { sheets[std::size_t(i)] = renderSprite(defs[i], fileBases[i], root); });

    Json sprites = Json::object();
    Json frameIndex = Json::object();
    Json styles = Json::object();
    for (qsizetype i = 0; i < defs.size(); ++i) {
        const SpriteDef& def = defs[i];
        const SheetResult& sheet = sheets[std::size_t(i)];
        Json images = Json::array();
        if (def.shadow) {
            // The offsets are half of 86 and 36. An anchor at (40, 82) puts the shadow at (-3,
            // 64).
            images.push_back(Json{{"path", "image/shadow.png"}, {"x", def.anchor.x() - 43}, {"y", def.anchor.y() - 18},
                                  {"w", 100}, {"h", 100}, {"rw", 86}, {"rh", 36}, {"rows", 1}, {"cols", 1}});
        }
        // Both units are recorded: w and h in board units, rw and rh in pixels, so 80 x 40 goes
        // with 160 x 80. A plain sprite is listed as 1 x 1 because only one frame was drawn.
        images.push_back(Json{{"path", toUtf8(sheet.path)}, {"x", 0}, {"y", 0}, {"w", def.size.width()},
                              {"h", def.size.height()}, {"rw", sheet.frameW}, {"rh", sheet.frameH},
                              {"rows", def.plain ? 1 : def.rows}, {"cols", def.plain ? 1 : def.cols}});
        sprites[toUtf8(def.name)] = Json{{"px", def.anchor.x()}, {"py", def.anchor.y()}, {"images", images}};
        if (!def.plain) {
            Json frames = Json::array();
            for (const QString& f : sheet.frames) frames.push_back(toUtf8(f));
            frameIndex[toUtf8(sheet.path)] =
                Json{{"cols", def.cols}, {"rows", def.rows}, {"w", sheet.frameW}, {"h", sheet.frameH}, {"frames", frames}};
        }
        styles[toUtf8(def.name)] = Json{{"light", def.light}, {"kind", toUtf8(def.kind)}};
    }
    saveJson(sprites, root + "/sprites.json");
    saveJson(frameIndex, root + "/frame_index.json");
    saveJson(styles, root + "/sprite_styles.json");

    // --- maps
    Json maps = Json::object();
    QHash<QString, QString> drawn;  // background file -> the map drawn into it
    for (const BoardMap& map : BoardMap::all()) {
        // Maps may share a background file. Only the first one draws it, which keeps two parallel
        // jobs from writing the same file, while every map still gets its own manifest entry.
        if (!drawn.contains(map.background)) {
            drawn.insert(map.background, map.id);
        }
        maps[toUtf8(map.name)] = Json::array({Json{{"path", toUtf8("image/" + map.background)}, {"x", 0}, {"y", 0}}});
    }
    QList<std::pair<QString, QString>> backgrounds;
    for (auto it = drawn.begin(); it != drawn.end(); ++it) backgrounds.append({it.key(), it.value()});
    QtConcurrent::blockingMap(backgrounds, [&](const std::pair<QString, QString>& job) {
        save(mapBackground(job.second), root + "/image/" + job.first);
    });
    saveJson(maps, root + "/maps.json");

    // --- cards
    QList<const ObjectSpec*> specs;
    for (const ObjectSpec& spec : ObjectSpec::all()) specs.append(&spec);
    QtConcurrent::blockingMap(specs, [&](const ObjectSpec* spec) {
        // Never null here: the check above covered the sprite name of every object.
        const SpriteDef* def = byName.value(spriteNameOf(spec->id), nullptr);
        // The name has the form #rrggbb, so the alpha part of the object's colour is dropped.
        const QString colour = QColor::fromRgba(spec->color).name();
        const QString base = root + "/image/Card/" + cardNameOf(spec->id);
        save(seedCard(def, colour, false), base + ".png");
        save(seedCard(def, colour, true), base + "_i.png");
    });
    for (const char* name : {"Frozen", "Charm", "Highlights", "Dropshadow", "Ashes", "translucent"}) {
        save(effectCard(QString::fromLatin1(name), byName.value("Peashooter")), root + "/image/Card/" + name + ".png");
    }
    // Nothing above writes this card by name. It comes out of the loop over the objects, and
    // depends on one of them having that card name.
    if (!QFile::exists(root + "/image/Card/Imitater.png")) fail("the Imitater card is missing");

    // --- interface pictures
    save(seedBank(), root + "/image/Seed.png");
    save(menuButton(), root + "/image/Button.png");
    save(brainImage(), root + "/image/brain.png");
    save(shovel(), root + "/image/Shovel.png");
    save(shovelBank(), root + "/image/ShovelBank.png");
    // JPEG has no alpha channel, so the fog and its mask are two separate pictures.
    save(fogStrip(), root + "/image/fog.jpg");
    save(fogMaskStrip(), root + "/image/fog_.jpg");
    save(growStrip(), root + "/image/GrowPlant.png");
    save(clickToContinue(), root + "/image/ClickToContinue.png");
    for (int style = 1; style <= 3; ++style) save(windowFrame(style), root + QStringLiteral("/image/window%1.png").arg(style));
    save(seedChooserBackground(), root + "/image/SeedChooser_Background.png");
    save(imitaterAddOn(), root + "/image/SeedChooser_ImitaterAddOn.png");
    for (const char* name : {"dialog_topleft", "dialog_topmiddle", "dialog_topright", "dialog_centerleft", "dialog_centerright",
                             "dialog_bottomleft", "dialog_bottommiddle", "dialog_bottomright", "dialog_header"}) {
        save(dialogPiece(QString::fromLatin1(name)), root + "/image/" + name + ".png");
    }
    save(shadowImage(), root + "/image/shadow.png");
    // The logo goes beside original/, not into it.
    save(appLogo(), out + "/branding/app-logo.png");

    // --- font and sound
    QFile::remove(root + "/fonts/ContinuumBold.ttf");
    // The copy gets this fixed name whatever the source file is called. An empty path fails here,
    // so generating needs --font, while a contact sheet does not.
    if (!QFile::copy(fontPath, root + "/fonts/ContinuumBold.ttf")) fail("cannot copy the font " + fontPath);
    // QFile::copy never overwrites: a second run in the same tree must clear the earlier copies.
    QFile::remove(root + "/fonts/ContinuumBold-LICENSE.txt");
    if (!licencePath.isEmpty() && !QFile::copy(licencePath, root + "/fonts/ContinuumBold-LICENSE.txt")) {
        fail("cannot copy the font licence " + licencePath);
    }
    if (!ffmpeg.isEmpty()) {
        const QString error = writeAudio(root + "/audio", ffmpeg);
        if (!error.isEmpty()) fail(error);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Must be set before the application object exists, because its constructor loads the platform
    // plugin. With "offscreen" the tool needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({"out", "asset folder to write (holds original/ and branding/)", "dir"});
    parser.addOption({"font", "bold TrueType font to ship", "ttf"});
    parser.addOption({"font-licence", "licence text of the font", "file"});
    parser.addOption({"ffmpeg", "ffmpeg program used to encode the sounds", "path"});
    parser.addOption({"contact-sheet", "write a contact sheet of the generated folder instead", "png"});
    parser.process(app);
    const QString out = parser.value("out");
    if (out.isEmpty()) fail("--out is required");
    // Has to happen before any drawing, since boldFont() reads the family chosen here. It also
    // applies to the contact sheet.
    if (parser.isSet("font") && !loadBoldFont(parser.value("font"))) fail("cannot load " + parser.value("font"));
    // In this mode nothing is generated; the folder given by --out is the input and must have been
    // filled by an earlier run.
    if (parser.isSet("contact-sheet")) {
        const QString error = writeContactSheet(out, parser.value("contact-sheet"));
        if (!error.isEmpty()) fail(error);
        return 0;
    }
    generate(out, parser.value("font"), parser.value("font-licence"), parser.value("ffmpeg"));
    return 0;
}
