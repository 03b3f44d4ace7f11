// Writes the preset preview index: for every formation of the preset catalogue, under its library
// id "original-<position>", the map it is drawn on, its number of cob cannons and its thumbnail key.
//
//   nuv_preset_preview_generator --catalogue assets/presets/presets.json --out
//   <build>/assets/original/preset_previews.json
//
// Deterministic: the same catalogue always gives the same bytes. A preset that does not decode
// fails the build, since the catalogue is our own data.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstdio>

#include "domain/errors.h"
#include "domain/json.h"
#include "domain/preset_catalog.h"
#include "library/thumbnail_store.h"

namespace {

using namespace nuv;

// Piece ids do not reach the index (the key leaves them out), so fixed ones keep runs identical.
IdSource fixedIds() {
    return IdSource{.nowMicros = [] { return std::int64_t{0}; }, .random = [] { return std::uint32_t{0}; }};
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw FileSystemError(QStringLiteral("无法读取预设目录"), path);
    return file.readAll();
}

Json previewIndex(const OriginalCatalog& catalog) {
    Json presets = Json::object();
    for (const OriginalPreset& preset : catalog.formations()) {
        const Formation formation = preset.decode(QStringLiteral("pool"), fixedIds());
        int cannons = 0;
        for (const Piece& piece : formation.objects())
            cannons += piece.type() == QLatin1String("cob") ? 1 : 0;
        Json entry = Json::object();
        entry["map"] = toUtf8(formation.mapId());
        entry["cannons"] = cannons;
        entry["key"] = toUtf8(ThumbnailStore::key(formation));
        presets[toUtf8(QStringLiteral("original-") + QString::number(preset.index))] = std::move(entry);
    }
    Json index = Json::object();
    index["presets"] = std::move(presets);
    return index;
}

void writeFile(const QString& path, const std::string& text) {
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);  // a temporary beside the target, renamed over it
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !file.commit()) {
        throw FileSystemError(QStringLiteral("无法写入预设预览索引"), path);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption(
        {QStringLiteral("catalogue"), QStringLiteral("Preset catalogue (JSON)."), QStringLiteral("file")});
    parser.addOption({QStringLiteral("out"), QStringLiteral("Index file to write."), QStringLiteral("file")});
    parser.process(app);
    if (!parser.isSet(QStringLiteral("catalogue")) || !parser.isSet(QStringLiteral("out"))) {
        std::fputs("usage: nuv_preset_preview_generator --catalogue <presets.json> --out <file>\n", stderr);
        return 2;
    }
    try {
        const OriginalCatalog catalog(readFile(parser.value(QStringLiteral("catalogue"))));
        writeFile(parser.value(QStringLiteral("out")), writeJsonPretty(previewIndex(catalog), 1) + "\n");
    } catch (const NuvError& error) {
        std::fprintf(stderr, "preset preview index: %s\n", error.message().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
