/*
 * Paints the generated artwork onto one tall picture so that it can be checked by eye: sprites,
 * seed cards, map backgrounds, four sample boards and interface pictures. writeContactSheet reads
 * the JSON manifests into a Loaded, works out the sheet's height from their sizes, then fills the
 * sections from top to bottom while `y` moves down. Sprites go through drawSprite, which asks
 * Loaded for the right frame of each part. The height formula and the steps of `y` describe the
 * same layout, so they have to be changed together.
 */
#include "contact_sheet.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <cmath>

#include "domain/formation.h"
#include "domain/json.h"
#include "domain/original_catalog.h"
#include "editor/board_geometry.h"
#include "editor/sprite_names.h"
#include "fonts.h"

namespace nuv::art {
namespace {

// The manifests, and a cache of pictures by path below `root`. `root` must be set before the first
// call of file.
struct Loaded {
    Json sprites, frames, maps, styles;
    QString root;
    QHash<QString, QImage> files;
    QImage file(const QString& path) {
        // A picture that can't be loaded is cached as a null image, so it isn't tried again and
        // leaves a gap on the sheet instead of stopping the run.
        if (!files.contains(path)) files.insert(path, QImage(root + "/" + path));
        return files.value(path);
    }
    // The image of one part at a frame, cut from its sheet.
    QImage part(const Json& partJson, int row, int col) {
        const QString path = fromUtf8(partJson["path"].get<std::string>());
        const QImage image = file(path);
        // A path without an entry in the frame index is not a sheet, so the whole picture is its
        // only frame.
        if (!frames.contains(toUtf8(path))) return image;
        const Json& sheet = frames[toUtf8(path)];
        const int cols = sheet["cols"].get<int>(), rows = sheet["rows"].get<int>();
        const int w = sheet["w"].get<int>(), h = sheet["h"].get<int>();
        // Wraps any frame number into the sheet, negative ones too: with 4 rows, 5 becomes 1 and
        // -1 becomes 3. Callers can thus ask for row 1 of every part, and a part with one row
        // gives row 0. The counts in the index must be at least 1.
        const int r = ((row % rows) + rows) % rows, c = ((col % cols) + cols) % cols;
        return image.copy(c * w, r * h, w, h);
    }
};

// Draws a sprite with its anchor (px, py) at `at`, parts as the board painter places them.
void drawSprite(QPainter& p, Loaded& l, const Json& sprite, QPointF at, int row, int col, double scale = 1) {
    const double px = sprite["px"].get<double>(), py = sprite["py"].get<double>();
    for (const Json& part : sprite["images"]) {
        const QString path = fromUtf8(part["path"].get<std::string>());
        double w = part["w"].get<double>(), h = part["h"].get<double>();
        // Shadows listed at 100 are drawn 86 wide and 36 high. Width and height are tested
        // separately, so any other listed value is kept.
        if (path.endsWith("/shadow.png")) {
            if (w == 100) w = 86;
            if (h == 100) h = 36;
        }
        // Offsets from the anchor are scaled, the anchor itself is not, so a shrunk sprite still
        // stands on `at`. With px 40, a part at x 10 and scale 0.5, the part starts 15 to the left
        // of it.
        const QRectF target(at.x() + (part["x"].get<double>() - px) * scale, at.y() + (part["y"].get<double>() - py) * scale,
                            w * scale, h * scale);
        p.drawImage(target, l.part(part, row, col));
    }
}

void label(QPainter& p, const QRectF& box, const QString& text, int size = 11, QColor colour = Qt::white) {
    p.save();
    p.setFont(boldFont(size));
    p.setPen(colour);
    p.drawText(box, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
    p.restore();
}

// Throws when the file can't be opened; writeContactSheet catches that and returns the message as
// its error text.
Json readJsonFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
    const QByteArray bytes = file.readAll();
    return readJson(std::string_view(bytes.constData(), std::size_t(bytes.size())), QStringLiteral("bad manifest"));
}

// Draws one mock game screen of 800 x 600 at `origin`. Each piece is its type, row, column and
// frame row. The order of the list matters only as the last tie-break, because the pieces are
// sorted before drawing.
void sampleBoard(QPainter& p, Loaded& l, const QString& mapId, QPointF origin,
                 const QList<std::tuple<QString, int, int, int>>& pieces) {
    const BoardMap& map = BoardMap::byId(mapId);
    FormationArgs args;
    args.mapId = mapId;
    const BoardGeometry g{Formation(args)};
    p.save();
    // From here on all positions are relative to the board's own corner, and the clip keeps
    // figures at the edge from spilling onto a neighbouring board.
    p.translate(origin);
    p.setClipRect(QRectF(0, 0, 800, 600));
    p.drawImage(QPointF(0, 0), l.file("image/" + map.background));
    p.drawImage(QPointF(11, 0), l.file("image/Seed.png"));
    const QStringList seeds = {"pea", "sunflower", "wallnut", "cherry", "snow", "puff", "lily", "pumpkin"};
    for (int i = 0; i < seeds.size(); ++i) {
        // Cards are 50 wide at steps of 51, the first at x 89 and the eighth at 446. The last slot
        // takes the \"_i\" picture so that this variant is shown as well.
        p.drawImage(QRectF(89 + 51 * i, 8, 50, 70), l.file("image/Card/" + cardNameOf(seeds[i]) + (i == 7 ? "_i" : "") + ".png"));
    }
    p.drawImage(QPointF(609, 0), l.file("image/ShovelBank.png"));
    p.drawImage(QRectF(602, -3, 80, 80), l.file("image/Shovel.png"));
    p.drawImage(QPointF(683, -9), l.file("image/Button.png"));
    p.setFont(boldFont(16));
    p.setPen(Qt::black);
    p.drawText(QPointF(30, 62 + 16), "9990");
    // Mowers, then pieces in row order as the painter sorts them (row, layer, column descending).
    for (int row = 0; row < map.rows; ++row) {
        // The roof is tested first, so water is looked at only on other maps.
        const QString mower = map.isRoof ? "Roofcleaner" : map.isWaterRow(row) ? "Poolcleaner" : "Lawnmower";
        const QPointF c = g.cellCenter(row, 0) + QPointF(0, map.isRoof ? 20 : 0);
        // Mowers keep x at 15 and take only their height from the row. The anchor lies 37.5 below
        // the cell's centre, the same offset the pieces use.
        drawSprite(p, l, l.sprites[toUtf8(mower)], QPointF(15, c.y() + 37.5), 0, 0);
    }
    // The painter's draw list: companions beside their piece, sorted by row, layer, column
    // descending, then list position; plants in a pot stand 5 higher.
    struct Entry {
        QString sprite;
        int row, col, layer, frameRow, index;
    };
    std::vector<Entry> entries;
    // Cells holding a pot are collected in a pass of their own, so a plant is raised even if it
    // comes before its pot in the list.
    QSet<std::pair<int, int>> pots;
    for (const auto& [type, row, col, frameRow] : pieces) {
        if (type == "pot") pots.insert({row, col});
    }
    for (const auto& [type, row, col, frameRow] : pieces) {
        const QString name = spriteNameOf(type);
        const int layer = ObjectSpec::byId(type).layer;
        // The back half goes 11 layers below the front, so a piece in the same row whose layer
        // lies between them appears inside the shell.
        if (name == "Pumpkin") entries.push_back({"Pumpkin_back", row, col, layer - 11, 0, int(entries.size())});
        entries.push_back({name, row, col, layer, frameRow, int(entries.size())});
        // The puff goes 40 layers above its mushroom and shares its frame row.
        if (name == "Gloomshroom") entries.push_back({"GloomPuff", row, col, layer + 40, frameRow, int(entries.size())});
    }
    // Rows further down the screen come later and cover those behind. Within a row and layer the
    // right-hand columns go first, so figures on the left overlap them. The index settles ties by
    // insertion order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.row != b.row) return a.row < b.row;
        if (a.layer != b.layer) return a.layer < b.layer;
        if (a.col != b.col) return a.col > b.col;
        return a.index < b.index;
    });
    for (const Entry& e : entries) {
        const std::string kind = l.styles[toUtf8(e.sprite)].value("kind", std::string());
        // Figures styled as Zombies stand 30 above the cell's anchor, or 40 in the first five roof
        // columns.
        const double lift = kind == "Zombies" ? (map.isRoof && e.col < 5 ? 40 : 30) : 0;
        const double pot = (kind == "Plant" || kind == "Shell") && pots.contains({e.row, e.col}) ? 5 : 0;
        // Lift and pot height are subtracted because y grows downwards. A zombie in a cell centred
        // at y 200 is anchored at 200 - 30 + 37.5 = 207.5.
        const QPointF anchor = g.cellCenter(e.row, e.col) - QPointF(0, lift + pot);
        drawSprite(p, l, l.sprites[toUtf8(e.sprite)], anchor + QPointF(0, 37.5), e.frameRow, 0);
    }
    p.restore();
}

}  // namespace

// Returns an error text, empty on success. Unreadable manifests stop it before anything is
// painted, and the picture is written only at the very end.
QString writeContactSheet(const QString& assetFolder, const QString& pngPath) {
    Loaded l;
    l.root = assetFolder + "/original";
    try {
        l.sprites = readJsonFile(l.root + "/sprites.json");
        l.frames = readJsonFile(l.root + "/frame_index.json");
        l.maps = readJsonFile(l.root + "/maps.json");
        l.styles = readJsonFile(l.root + "/sprite_styles.json");
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    const int width = 2000;
    const int cell = 125;
    const int perRow = width / cell;
    // Rounds up to whole rows of 16 cells, so 17 sprites take two rows. Cards (36 to a row) and
    // maps (6 to a row) are counted the same way; those numbers appear again in the loops below.
    const int spriteRows = int((l.sprites.size() + perRow - 1) / perRow);
    const QStringList cards = QDir(l.root + "/image/Card").entryList({"*.png"}, QDir::Files, QDir::Name);
    const int cardRows = int((cards.size() + 35) / 36);
    const int mapRows = int((l.maps.size() + 5) / 6);
    // One term per section in drawing order: each 40 is a heading with its margin, 170, 90 and 240
    // are row heights, 640 is a row of sample boards, and 700 is left for the interface pictures.
    const int height = 40 + spriteRows * 170 + 40 + cardRows * 90 + 40 + mapRows * 240 + 40 + 640 * 2 + 40 + 700;
    QImage sheet(width, height, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(0x30, 0x34, 0x3c));
    QPainter p(&sheet);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    int y = 10;
    label(p, QRectF(0, y, width, 30), "Sprites (frame row 0; the second figure is frame row 1)", 18);
    y += 30;
    int i = 0;
    for (auto it = l.sprites.begin(); it != l.sprites.end(); ++it, ++i) {
        const QRectF box((i % perRow) * cell, y + (i / perRow) * 170, cell, 170);
        p.fillRect(box.adjusted(2, 2, -2, -2), QColor(0x6b, 0xb8, 0x44));
        const Json& sprite = it.value();
        double maxH = 0, maxW = 0;
        for (const Json& part : sprite["images"]) {
            maxH = std::max(maxH, part["h"].get<double>());
            maxW = std::max(maxW, part["w"].get<double>());
        }
        // Shrinks by the largest single part to fit 120 x 140 but never enlarges. A part 200 wide
        // and 100 high gives min(1, 0.6, 1.4) = 0.6.
        const double scale = std::min({1.0, 120.0 / maxW, 140.0 / maxH});
        int rows = 1;
        for (const Json& part : sprite["images"]) rows = std::max(rows, part.value("rows", 1));
        // The anchor at 142 leaves the bottom of the 170 high cell for the name. A sprite with
        // several rows is drawn smaller and 14 to the left to make room for the second figure.
        drawSprite(p, l, sprite, QPointF(box.center().x() - (rows > 1 ? 14 : 0), box.top() + 142), 0, 0, scale * (rows > 1 ? 0.8 : 1));
        // Uses column 1 as well as row 1, so the small figure also shows a later frame of the
        // movement.
        if (rows > 1) drawSprite(p, l, sprite, QPointF(box.right() - 22, box.top() + 142), 1, 1, scale * 0.45);
        label(p, QRectF(box.left(), box.bottom() - 24, cell, 22), fromUtf8(it.key()), 10);
    }
    y += spriteRows * 170 + 10;
    label(p, QRectF(0, y, width, 30), "Seed cards (plain and imitater) and effect cards", 18);
    y += 30;
    for (int k = 0; k < cards.size(); ++k) {
        const QPointF at((k % 36) * 55 + 5, y + (k / 36) * 90);
        p.drawImage(at, QImage(l.root + "/image/Card/" + cards[k]));
        // Cuts off \".png\" and keeps nine characters, as a column is only 55 wide.
        label(p, QRectF(at.x() - 3, at.y() + 70, 56, 16), cards[k].chopped(4).left(9), 7);
    }
    y += cardRows * 90 + 10;
    label(p, QRectF(0, y, width, 30), "Map backgrounds with the board's cells outlined", 18);
    y += 30;
    i = 0;
    for (auto it = l.maps.begin(); it != l.maps.end(); ++it, ++i) {
        const QString name = fromUtf8(it.key());
        // Stays null when no board map has this name. The background is then still shown, but
        // without cells and without an id in its label.
        const BoardMap* map = nullptr;
        for (const BoardMap& m : BoardMap::all()) {
            if (m.name == name) map = &m;
        }
        const QPointF at((i % 6) * 330 + 10, y + (i / 6) * 240);
        p.save();
        p.translate(at);
        // An 800 x 600 screen shrinks to 320 x 240, which fits the grid of 330 x 240. Layers and
        // cell outlines both use full-size coordinates under this scale, so they line up.
        p.scale(0.4, 0.4);
        for (const Json& layer : it.value()) {
            p.drawImage(QPointF(layer["x"].get<double>(), layer["y"].get<double>()), l.file(fromUtf8(layer["path"].get<std::string>())));
        }
        if (map != nullptr) {
            FormationArgs args;
            args.mapId = map->id;
            const BoardGeometry g{Formation(args)};
            p.setPen(QPen(QColor(255, 255, 255, 120), 2));
            p.setBrush(Qt::NoBrush);
            for (int r = 0; r < map->rows; ++r) {
                for (int c = 0; c < 9; ++c) p.drawPolygon(g.cellPolygon(r, c));
            }
        }
        p.restore();
        // Comes after the restore so that the text isn't shrunk with the map.
        label(p, QRectF(at.x(), at.y() + 242 - 22, 320, 20), name + (map ? " (" + map->id + ")" : QString()), 12);
    }
    y += mapRows * 240 + 10;
    label(p, QRectF(0, y, width, 30), "Sample boards", 18);
    y += 30;
    // Boards are 800 wide, so two fit side by side at x 10 and 830, and 640 down leaves a gap of
    // 40. The pea in the pumpkin's cell shows how shell and plant overlap.
    sampleBoard(p, l, "day", QPointF(10, y),
                {{"pea", 0, 1, 0}, {"sunflower", 0, 0, 0}, {"repeater", 1, 1, 0}, {"wallnut", 1, 4, 0}, {"cherry", 2, 2, 0},
                 {"pumpkin", 2, 3, 0}, {"pea", 2, 3, 0}, {"snow", 3, 1, 0}, {"chomper", 3, 3, 0}, {"zombie", 0, 7, 0},
                 {"cone", 1, 7, 0}, {"bucket", 2, 8, 0}, {"flag", 3, 6, 0}, {"football", 4, 7, 0}, {"grave", 4, 4, 0},
                 {"tallnut", 4, 2, 0}, {"potato", 4, 5, 0}, {"cob", 0, 3, 0}});
    // The 1 in the fourth place selects the second frame row, which Loaded::part folds back to 0
    // for sheets that have just one. Lily pads share cells with plants here to show the stacking.
    sampleBoard(p, l, "fog", QPointF(830, y),
                {{"puff", 0, 1, 0}, {"fume", 0, 2, 1}, {"lily", 2, 1, 0}, {"pea", 2, 1, 0}, {"lily", 3, 2, 0},
                 {"gloom", 3, 2, 1}, {"tangle", 2, 5, 0}, {"seashroom", 3, 4, 1}, {"cattail", 3, 6, 0}, {"plantern", 1, 3, 0},
                 {"torch", 4, 2, 0}, {"snorkel", 2, 8, 0}, {"ducky", 3, 7, 0}, {"dolphin", 2, 6, 0}, {"zombie", 5, 7, 0},
                 {"doom", 5, 1, 1}, {"ice", 5, 3, 0}, {"hypno", 4, 4, 1}});
    y += 640;
    // Some plants share a cell with a pot and some stand without one, so the raised and the normal
    // height can be compared.
    sampleBoard(p, l, "roof", QPointF(10, y),
                {{"pot", 0, 0, 0}, {"cabbage", 0, 0, 0}, {"pot", 1, 1, 1}, {"kernel", 1, 1, 0}, {"pot", 2, 2, 0},
                 {"melon", 2, 2, 0}, {"pot", 3, 3, 0}, {"winter", 3, 3, 0}, {"umbrella", 2, 4, 0}, {"pot", 4, 0, 0},
                 {"cob", 4, 5, 0}, {"bungee", 1, 6, 0}, {"catapult", 3, 7, 0}, {"gargantuar", 0, 7, 0}, {"imp", 4, 8, 0},
                 {"ladderZombie", 2, 8, 0}});
    sampleBoard(p, l, "night", QPointF(830, y),
                {{"grave", 0, 5, 0}, {"gravebuster", 0, 5, 0}, {"sunshroom", 0, 0, 0}, {"scaredy", 1, 1, 1},
                 {"magnet", 1, 2, 1}, {"garlic", 2, 3, 0}, {"starfruit", 2, 1, 0}, {"blover", 3, 0, 0}, {"splitpea", 3, 2, 0},
                 {"threepea", 4, 1, 0}, {"cactus", 4, 3, 0}, {"spikeweed", 4, 5, 0}, {"spike", 3, 5, 0}, {"squash", 2, 5, 0},
                 {"jalapeno", 1, 4, 0}, {"marigold", 0, 2, 0}, {"goldmagnet", 0, 3, 0}, {"newspaper", 0, 7, 0},
                 {"screen", 1, 7, 0}, {"dancer", 2, 7, 0}, {"backup", 3, 8, 0}, {"pole", 4, 7, 0}, {"balloon", 1, 8, 0},
                 {"digger", 2, 8, 0}, {"pogo", 3, 7, 0}, {"yeti", 0, 8, 0}, {"jack", 4, 8, 0}, {"zomboni", 3, 6, 0}});
    y += 640;
    label(p, QRectF(0, y, width, 30), "Interface pictures", 18);
    y += 30;
    double x = 10;
    for (const char* name : {"Seed.png", "Button.png", "brain.png", "Shovel.png", "ShovelBank.png", "GrowPlant.png",
                             "ClickToContinue.png", "SeedChooser_ImitaterAddOn.png", "shadow.png", "dialog_header.png",
                             "dialog_topleft.png", "dialog_topmiddle.png", "dialog_topright.png", "dialog_centerleft.png",
                             "dialog_centerright.png", "dialog_bottomleft.png", "dialog_bottommiddle.png",
                             "dialog_bottomright.png"}) {
        const QImage image(l.root + "/image/" + name);
        // Starts a new line when the picture would cross the right edge. Only widths are tested;
        // the line step is a fixed 130.
        if (x + image.width() > width) {
            x = 10;
            y += 130;
        }
        p.drawImage(QPointF(x, y), image);
        x += image.width() + 12;
    }
    y += 130;
    // The larger pictures have fixed places and sizes below the flowing lines. The logo ends
    // lowest, at y + 456, so moving it down means checking the 700 reserved in the height.
    p.drawImage(QRectF(10, y, 840, 95), QImage(l.root + "/image/fog.jpg"));
    p.drawImage(QRectF(10, y + 100, 840, 95), QImage(l.root + "/image/fog_.jpg"));
    p.drawImage(QRectF(870, y, 232, 256), QImage(l.root + "/image/SeedChooser_Background.png"));
    p.drawImage(QRectF(1110, y, 270, 212), QImage(l.root + "/image/window1.png"));
    p.drawImage(QRectF(1390, y, 270, 212), QImage(l.root + "/image/window2.png"));
    p.drawImage(QRectF(1670, y, 270, 212), QImage(l.root + "/image/window3.png"));
    p.drawImage(QRectF(10, y + 200, 256, 256), QImage(assetFolder + "/branding/app-logo.png"));
    // The painter has to let go of the image before it is saved. The file type follows from the
    // suffix of `pngPath`.
    p.end();
    if (!sheet.save(pngPath)) return "cannot write " + pngPath;
    return {};
}

}  // namespace nuv::art
