// The sprite side of the artwork store: sprite parts and frames, imitater greys, per-piece
// preloading, readiness and pinning, and the 1-bit hit masks.
#include <QDebug>
#include <QPromise>
#include <cmath>

#include "domain/errors.h"
#include "domain/formation.h"
#include "editor/original_assets.h"
#include "editor/original_assets_work.h"
#include "editor/sprite_names.h"

namespace nuv {

using namespace artwork_work;

namespace {

// C++ `%` keeps the sign of the dividend: -1 % 4 is -1, which becomes 3 here. The divisor must be
// above zero; spriteFramePath raises its counts to at least 1 for that reason.
int positiveMod(int value, int divisor) {
    const int r = value % divisor;
    return r < 0 ? r + divisor : r;
}

// Each pixel gets the mean of its highest and lowest channel, times `light`. For channels 200,
// 100, 50 and light 1.2 that is (200 + 50) * 1.2 / 2 = 150. `framePath` serves only the error
// message.
QImage makeGray(QImage colour, double light, const QString& framePath = QString()) {
    // This format stores bytes as R, G, B, A on every platform, so indexes 0 to 2 are colour and 3
    // is alpha.
    QImage image = colour.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull() || image.sizeInBytes() == 0) {
        throw StateError(QStringLiteral("Cannot read original sprite ") + framePath);
    }
    for (int y = 0; y < image.height(); ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            uchar* p = line + 4 * x;
            const int hi = std::max({p[0], p[1], p[2]});
            const int lo = std::min({p[0], p[1], p[2]});
            const double v = std::round((hi + lo) * light / 2.0);  // halves away from zero
            // A premultiplied channel may not exceed its alpha, so a light above 1 is capped
            // there: 180 at alpha 128 becomes 128.
            const int g = v < 0 ? 0 : static_cast<int>(std::min<double>(v, p[3]));
            p[0] = p[1] = p[2] = static_cast<uchar>(g);
        }
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// One bit per pixel, rows packed without padding, lowest bit first. In a frame 10 wide and 3 high,
// pixel (3, 2) has index 23, so it is bit 7 of byte 2, and the 30 bits take 4 bytes. Alpha 16 and
// above counts as hit. frameOpaqueAt reads this layout, so change both together.
QByteArray makeMask(const QImage& frame) {
    const QImage image = frame.convertToFormat(QImage::Format_RGBA8888);
    // This text never reaches a caller of ensureFrameMask: runMaskJob replaces it with one that
    // names the frame.
    if (image.isNull()) throw StateError(QStringLiteral("no pixels"));
    const qsizetype w = image.width();
    const qsizetype total = w * image.height();
    QByteArray mask((total + 7) / 8, '\0');
    for (int y = 0; y < image.height(); ++y) {
        const uchar* line = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            if (line[4 * x + 3] > 15) {
                const qsizetype i = x + y * w;
                mask[i / 8] = static_cast<char>(static_cast<uchar>(mask[i / 8]) | (1u << (i % 8)));
            }
        }
    }
    return mask;
}

}  // namespace

// ---------------------------------------------------------------- sprites

QStringList OriginalAssets::spriteNamesOfType(const QString& type) {
    const QString name = spriteNameOf(type);
    QStringList names{name, name + QStringLiteral("_back")};
    if (name == QLatin1String("Gloomshroom")) names.append(kGloomPuff);
    return names;
}

// The pointers lead into the sprite entries and are borrowed. Copy a part before suspending, as
// ensureSprite does.
QList<std::pair<QString, const SpritePart*>> OriginalAssets::spriteParts(const QString& type) const {
    QList<std::pair<QString, const SpritePart*>> parts;
    for (const QString& name : spriteNamesOfType(type)) {
        const SpriteEntry* entry = sprite(name);
        if (entry == nullptr) continue;
        for (const SpritePart& part : entry->images) parts.append({name, &part});
    }
    return parts;
}

// Rows and columns wrap around the sheet's grid. With 2 rows and 5 columns, row 3 and column -1
// become row 1 and column 4, so frame 1 * 5 + 4 = 9. Without a sheet, or when its frame list is
// too short for the index, the part's own path is the answer.
QString OriginalAssets::spriteFramePath(const SpritePart& part, int frameRow, int frameCol) const {
    const SheetEntry* entry = sheet(part.path);
    if (entry == nullptr) return part.path;
    const int rows = std::max(entry->rows, 1);
    const int cols = std::max(entry->cols, 1);
    const qsizetype index = static_cast<qsizetype>(positiveMod(frameRow, rows)) * cols + positiveMod(frameCol, cols);
    if (index >= entry->frames.size()) return part.path;
    return QStringLiteral("frames/") + entry->frames[index] + QStringLiteral(".png");
}

std::optional<QImage> OriginalAssets::spriteImage(const SpritePart& part, int frameRow, int frameCol,
                                                  double scale, const std::optional<QString>& imitation) {
    const QString path = spriteFramePath(part, frameRow, frameCol);
    // The colour is asked for even when a grey is wanted: grayImage can only start from a cached
    // colour, and the colour stands in until the grey is ready.
    std::optional<QImage> colour = image(path, scale);
    if (imitation) {
        if (std::optional<QImage> gray = grayImage(*imitation, path, scale)) return gray;
    }
    return colour;
}

// The light is part of the key because sprites with different lights need different greys of the
// same frame.
QString OriginalAssets::grayKey(const QString& spriteName, const QString& framePath, double scale) const {
    return imageKey(framePath, scale) + QChar(u':') + QString::fromStdString(formatJsonReal(light(spriteName)));
}

// Never waits: a grey that is not cached gives nullopt, even when this call starts the job for it.
// A job starts only if the colour is cached at the same scale and none is under way for the key.
std::optional<QImage> OriginalAssets::grayImage(const QString& spriteName, const QString& framePath,
                                                double scale) {
    const QString key = grayKey(spriteName, framePath, scale);
    if (std::optional<QImage> gray = grayImages_.image(key)) return gray;
    const QString colourKey = imageKey(framePath, scale);
    if (!grayLoading_.contains(key) && images_.containsKey(colourKey)) {
        const std::optional<QImage> colour = images_.image(colourKey);
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        // Registered before the job starts, so that ensureSprite can find and await it and a
        // repeated call starts no second one.
        grayLoading_.insert(key, promise->future());
        runGrayJob(promise, key, framePath, colour->copy(), light(spriteName));
    }
    return std::nullopt;
}

// A failure is logged and the promise still finishes normally, so those waiting learn only that
// the job is over, not that a grey exists.
QCoro::Task<void> OriginalAssets::runGrayJob(std::shared_ptr<QPromise<void>> promise, QString key,
                                             QString framePath, QImage colour, double light) {
    std::weak_ptr<int> life = life_;
    std::exception_ptr failure;
    QImage gray;
    try {
        auto pending14 = offThread(&pool_, [colour, light, framePath] { return makeGray(colour, light, framePath); });
        gray = co_await pending14;
    } catch (...) {
        failure = std::current_exception();
    }
    // The store is gone, so no member may be touched. The promise is still finished, since a
    // waiting ensureSprite would otherwise never resume.
    if (life.expired()) {
        promise->finish();
        co_return;
    }
    if (failure) {
        qDebug().noquote() << QStringLiteral("Original imitation artwork ") + framePath + QStringLiteral(": ") +
                                  errorText(failure);
    } else {
        grayImages_.store(key, gray);
        bump();  // a listener may end the store
    }
    // Removed after a failure too, which lets a later grayImage try the frame again.
    if (!life.expired()) grayLoading_.remove(key);
    promise->finish();
}

// Takes the parts one after another, and for each one the colour, then the grey, then the mask.
// The arguments are taken by value because the coroutine outlives the call. Each await is followed
// by a check of `life`, as the store may end meanwhile.
QCoro::Task<void> OriginalAssets::ensureSprite(QString type, int frameRow, int frameCol, double scale,
                                               bool hitMasks, bool imitation) {
    std::weak_ptr<int> life = life_;
    const auto parts = spriteParts(type);
    for (const auto& [spriteName, partPointer] : parts) {
        // A copy, because the pointer may not stay valid across the awaits below.
        const SpritePart part = *partPointer;
        const QString path = spriteFramePath(part, frameRow, frameCol);
        auto pending15 = loadImage(path, scale);
        co_await pending15;
        if (life.expired()) co_return;
        if (imitation && spriteName != kGloomPuff) {
            // Called to start the job; the picture itself is not needed. This works only after the
            // colour has been loaded above.
            grayImage(spriteName, path, scale);
            const QString key = grayKey(spriteName, path, scale);
            if (const auto pending = grayLoading_.constFind(key); pending != grayLoading_.constEnd()) {
                // Copied out of the table, as runGrayJob removes the entry while this coroutine
                // waits.
                const QFuture<void> job = *pending;
                co_await job;
                if (life.expired()) co_return;
            }
        }
        if (hitMasks && !part.isShadow()) {
            auto pending16 = ensureFrameMask(path);
            co_await pending16;
            if (life.expired()) co_return;
        }
    }
}

QCoro::Task<void> OriginalAssets::ensurePieceImages(QList<SpriteAppearance> pieces, bool hitMasks,
                                                    double scale) {
    std::weak_ptr<int> life = life_;
    auto pending17 = ensureLoaded();
    co_await pending17;
    if (life.expired()) co_return;
    // Equal appearances need the same pictures, so thirty identical pieces cost one ensureSprite.
    QList<SpriteAppearance> distinct;
    for (const SpriteAppearance& piece : pieces) {
        if (!distinct.contains(piece)) distinct.append(piece);
    }
    std::vector<QCoro::Task<void>> running;
    running.reserve(static_cast<std::size_t>(distinct.size()));
    for (const SpriteAppearance& piece : distinct) {
        // A QCoro task starts running when it is called, so the pieces load side by side rather
        // than in turn.
        running.push_back(ensureSprite(piece.type, piece.frameRow, piece.frameCol, scale, hitMasks, piece.imitater));
    }
    auto all = awaitEvery(std::move(running));
    co_await all;
}

// Prepares frame (0, 0) of each type at full scale, without masks or greys.
QCoro::Task<void> OriginalAssets::ensureSpriteTypes(QStringList names) {
    std::weak_ptr<int> life = life_;
    auto pending18 = ensureLoaded();
    co_await pending18;
    if (life.expired()) co_return;
    std::vector<QCoro::Task<void>> running;
    for (const QString& name : names) running.push_back(ensureSprite(name, 0, 0, 1.0, false, false));
    auto all = awaitEvery(std::move(running));
    co_await all;
}

// grayOf and maskOf do the conversions directly on the calling thread, without caches or jobs.
QImage OriginalAssets::grayOf(const QImage& colour, double light) { return makeGray(colour, light); }
QByteArray OriginalAssets::maskOf(const QImage& frame) { return makeMask(frame); }

SpriteAppearance OriginalAssets::appearanceOf(const Piece& piece) {
    return SpriteAppearance{piece.type(), piece.frameRow(), piece.frameCol(), piece.hasEffect(u"模仿者")};
}

QCoro::Task<void> OriginalAssets::ensurePieceImages(QList<Piece> pieces, bool hitMasks, double scale) {
    QList<SpriteAppearance> appearances;
    appearances.reserve(pieces.size());
    for (const Piece& piece : pieces) appearances.append(appearanceOf(piece));
    auto pending19 = ensurePieceImages(std::move(appearances), hitMasks, scale);
    co_await pending19;
}

// Only looks into the caches and starts nothing. Hit masks are not considered, and a type without
// parts counts as ready.
bool OriginalAssets::pieceImagesReady(const SpriteAppearance& piece) {
    for (const auto& [spriteName, part] : spriteParts(piece.type)) {
        const QString path = spriteFramePath(*part, piece.frameRow, piece.frameCol);
        if (!images_.image(path)) return false;
        if (piece.imitater && spriteName != kGloomPuff && !grayImages_.image(grayKey(spriteName, path, 1.0))) {
            return false;
        }
    }
    return true;
}

// The pins last until the returned function is called; merely dropping it leaves them in place. It
// captures the keys computed now, so exactly what was pinned is unpinned.
std::function<void()> OriginalAssets::retainPieceImages(const SpriteAppearance& piece) {
    // Sets, because parts can share a frame and each key must be pinned and unpinned once.
    QSet<QString> frames;
    QSet<QString> grays;
    for (const auto& [spriteName, part] : spriteParts(piece.type)) {
        const QString path = spriteFramePath(*part, piece.frameRow, piece.frameCol);
        frames.insert(path);
        if (piece.imitater && spriteName != kGloomPuff) grays.insert(grayKey(spriteName, path, 1.0));
    }
    for (const QString& key : frames) images_.pin(key);
    for (const QString& key : grays) grayImages_.pin(key);
    // Shared between copies of the returned function, so calling several copies, or one twice,
    // unpins only once.
    auto released = std::make_shared<bool>(false);
    std::weak_ptr<int> life = life_;
    return [this, life, released, frames, grays] {
        if (*released || life.expired()) return;
        *released = true;
        for (const QString& key : frames) images_.unpin(key);
        for (const QString& key : grays) grayImages_.unpin(key);
    };
}

// Gives a null image if the store ends during a wait, and throws if loading finished but left
// nothing in the cache.
QCoro::Task<QImage> OriginalAssets::loadFrameImage(QString framePath, double scale) {
    std::weak_ptr<int> life = life_;
    auto pending20 = ensureLoaded();
    co_await pending20;
    if (life.expired()) co_return QImage();
    auto pending21 = loadImage(framePath, scale);
    co_await pending21;
    if (life.expired()) co_return QImage();
    const std::optional<QImage> cached = images_.image(imageKey(framePath, scale));
    // runMaskJob recognises this error by the start of its message; keep the two texts the same.
    if (!cached) throw StateError(QStringLiteral("Cannot load sprite frame ") + framePath);
    co_return *cached;
}

// All callers for a frame share one job. The entry stays after the job ends, so later calls get
// the same finished future, failed or not.
QFuture<void> OriginalAssets::ensureFrameMask(const QString& frameKey) {
    if (const auto found = frameMaskLoading_.constFind(frameKey); found != frameMaskLoading_.constEnd()) {
        return *found;
    }
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    frameMaskLoading_.insert(frameKey, future);
    runMaskJob(promise, frameKey);
    return future;
}

// Unlike runGrayJob, this passes failures on through the promise.
QCoro::Task<void> OriginalAssets::runMaskJob(std::shared_ptr<QPromise<void>> promise, QString frameKey) {
    std::weak_ptr<int> life = life_;
    try {
        auto pending22 = loadFrameImage(frameKey, 1.0);
        const QImage frame = co_await pending22;
        if (life.expired()) {
            promise->finish();
            co_return;
        }
        auto pending23 = offThread(&pool_, [frame] { return makeMask(frame); });
        const QByteArray mask = co_await pending23;
        if (life.expired()) {
            promise->finish();
            co_return;
        }
        hitMasks_.insert(frameKey, mask);
        // The mask is stored first so that listeners find it. Afterwards only the promise is used,
        // so a listener may end the store.
        bump();
    } catch (const StateError& e) {
        if (e.message().startsWith(QLatin1String("Cannot load sprite frame "))) {
            promise->setException(std::current_exception());
        } else {
            promise->setException(std::make_exception_ptr(
                StateError(QStringLiteral("Cannot read sprite alpha ") + frameKey)));
        }
    } catch (...) {
        promise->setException(std::current_exception());
    }
    // Reached after success and after a stored exception alike, so waiters are released in both
    // cases.
    promise->finish();
}

// The pointer leads into the table; use it at once, as a later insert may move the masks.
const QByteArray* OriginalAssets::hitMask(const QString& frameKey) const {
    const auto found = hitMasks_.constFind(frameKey);
    return found == hitMasks_.constEnd() ? nullptr : &*found;
}

// A frame without a mask answers false and has its mask started; runMaskJob's bump tells listeners
// when asking again is worthwhile.
bool OriginalAssets::frameOpaqueAt(const SpritePart& part, int frameRow, int frameCol, int x, int y) {
    const QString key = spriteFramePath(part, frameRow, frameCol);
    const QByteArray* mask = hitMask(key);
    if (mask == nullptr) {
        ensureFrameMask(key);
        return false;
    }
    const int rw = static_cast<int>(part.rw);
    const int rh = static_cast<int>(part.rh);
    // Without the check on x, a point past the right edge would read the next row: with rw 10,
    // (10, 0) has the index of (0, 1).
    if (x < 0 || y < 0 || x >= rw || y >= rh) return false;
    const qsizetype i = static_cast<qsizetype>(x) + static_cast<qsizetype>(y) * rw;
    // The part's stated size can exceed the decoded frame, so the index is also checked against
    // the mask.
    if (i / 8 >= mask->size()) return false;
    return (static_cast<uchar>(mask->at(i / 8)) >> (i % 8)) & 1u;
}

}  // namespace nuv
