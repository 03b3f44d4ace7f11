#pragma once

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <memory>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include "domain/json.h"
#include "editor/await.h"
#include "editor/asset_bundle.h"
#include "editor/fake_cache_clock.h"
#include "editor/original_assets.h"

namespace nuv::testing {

class ArtworkFixture {
public:
    ArtworkFixture() { QDir().mkpath(original()); }

    QString original() const { return dir_.path() + "/assets/original"; }

    void write(const QString& relative, const QByteArray& bytes) const {
        const QString path = original() + "/" + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }
    void writeJson(const QString& relative, const Json& value) const {
        write(relative, QByteArray::fromStdString(nuv::writeJson(value)));
    }
    void writeImage(const QString& relative, const QImage& image) const {
        const QString path = original() + "/" + relative;
        QDir().mkpath(QFileInfo(path).path());
        image.save(path, "PNG");
    }
    // Copies the font that the build generated (any TrueType font would do).
    void writeFont() const {
        QFile font(AssetBundle::buildRoot() + "/assets/original/fonts/ContinuumBold.ttf");
        font.open(QIODevice::ReadOnly);
        write("fonts/ContinuumBold.ttf", font.readAll());
    }
    // The four manifests with sensible defaults for the parts a test does not care about.
    void writeManifests(const Json& sprites, const Json& frameIndex, const Json& styles = Json::object(),
                        const Json& maps = Json::object()) const {
        writeFont();
        writeJson("maps.json", maps);
        writeJson("frame_index.json", frameIndex);
        writeJson("sprites.json", sprites);
        writeJson("sprite_styles.json", styles);
    }
    std::unique_ptr<OriginalAssets> open() {
        return std::make_unique<OriginalAssets>(AssetBundle(dir_.path()), &clock);
    }

    FakeCacheClock clock;

private:
    QTemporaryDir dir_;
};

// An image whose pixel (x, y) has colour index x + y * width in red and full alpha.
inline QImage numbered(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgba((x + y * w) % 256, (x * 7) % 256, (y * 13) % 256, 255));
    }
    return image;
}

}  // namespace nuv::testing
