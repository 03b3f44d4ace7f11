// The artwork store's images: keys and card paths, decoding files and cutting frames out of sheets
// on the decode chains, the board and map preloads, diagnostics and the memory-pressure release.
#include <QBuffer>
#include <QDebug>
#include <QImageReader>
#include <QPainter>
#include <QPromise>
#include <cmath>

#include "domain/errors.h"
#include "editor/original_assets.h"
#include "editor/original_assets_work.h"
#include "editor/sprite_names.h"

namespace nuv {

using namespace artwork_work;

namespace {

// Answers image requests from a cache and fills that cache in the background. image() returns a
// cached picture or calls loadImage, which joins a pending load or queues a job on one of the
// decode chains. runLoadJob then decodes a file or, through extractFrame, cuts a frame from a
// sheet shared by all its current users, stores the result and raises the revision. Pixel work
// happens on pool threads, while the caches, counters and pending tables are touched only between
// the waits, after a check that the store still lives. The preload coroutines wait for the
// manifests first, since these name the map layers and frames.
constexpr int kMaxFrameSide = 16384;

// ceil(side), clamped to 1..16384 before the conversion: a huge or negative scaled side must not
// overflow the int. Non-finite sides (a scale that is not a number) are refused.
int scaledSide(double side) {
    if (!std::isfinite(side)) throw ArgumentError(QStringLiteral("缩放比例无效"));
    // Rounding up keeps a partly covered pixel: 80 x 0.32 = 25.6 gives 26, and a side of 0 still
    // gives 1.
    return static_cast<int>(std::clamp(std::ceil(side), 1.0, static_cast<double>(kMaxFrameSide)));
}

// Converts only when needed. cutFrame yields the same format, so files and frames reach the cache
// alike.
QImage premultiplied(QImage image) {
    if (image.format() != QImage::Format_ARGB32_Premultiplied) {
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return image;
}

// Reads and decodes an image file, directly at its target size when scaled (worker thread).
std::pair<QImage, QSizeF> decodeFile(const AssetBundle& bundle, const QString& key, double scale) {
    const QByteArray bytes = bundle.load(key);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Read before any scaling is set, so it is the size of the file itself, which sourceSize later
    // reports whatever scale was asked for.
    const QSize natural = reader.size();
    if (!natural.isValid()) throw FormatError(QStringLiteral("无法解码图片：") + reader.errorString());
    if (scale != 1.0) {
        if (!std::isfinite(scale) || scale <= 0) throw ArgumentError(QStringLiteral("缩放比例无效"));
        // Must be set before read(), which then decodes straight to this size. A 75 x 90 image at
        // 0.5 becomes 38 x 45, each side rounded up by itself.
        reader.setScaledSize(QSize(scaledSide(natural.width() * scale), scaledSide(natural.height() * scale)));
    }
    QImage image = reader.read();
    if (image.isNull()) throw FormatError(QStringLiteral("无法解码图片：") + reader.errorString());
    return {premultiplied(std::move(image)), QSizeF(natural)};
}

QImage cutFrame(const QImage& sheet, const QRectF& rect, double scale) {
    const int w = scaledSide(rect.width() * scale);
    const int h = scaledSide(rect.height() * scale);
    // An unscaled frame on whole pixels is copied exactly, with no resampling. A cell 80.5 wide
    // fails the test and is painted below into 81 pixels.
    if (scale == 1.0 && rect == QRectF(rect.toRect()) && rect.width() == w && rect.height() == h) {
        return sheet.copy(rect.toRect()).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    QImage frame(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, and painting blends over them, so it must be cleared
    // first.
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, scale != 1.0);
    painter.drawImage(QRectF(0, 0, w, h), sheet, rect);
    // Ends the painting before the image is handed out, so it is no longer an active paint device.
    painter.end();
    return frame;
}

}  // namespace

// ---------------------------------------------------------------- images

QString OriginalAssets::imageKey(const QString& path, double scale) {
    // Full size uses the bare path, which lets resourceStats match keys against sheet paths. Other
    // scales are written with three decimals: 0.32 gives "@0.320", and 0.3201 shares that key.
    if (scale == 1.0) return path;
    if (std::isnan(scale)) return path + QStringLiteral("@nan");
    return path + QChar(u'@') + QString::number(scale, 'f', 3);
}

// Returns the full asset key with its prefix, while loadImage expects a path without it;
// ensureBoardImages strips the prefix for that reason.
QString OriginalAssets::cardPath(const QString& type, bool imitater) {
    return kOriginalPrefix + QStringLiteral("image/Card/") + cardNameOf(type) +
           (imitater ? QStringLiteral("_i.png") : QStringLiteral(".png"));
}

std::optional<QImage> OriginalAssets::image(const QString& path, double scale) {
    const QString key = imageKey(path, scale);
    if (std::optional<QImage> cached = images_.image(key)) return cached;
    // The future is dropped on purpose: the revision signal tells the view when to ask again.
    // Repeated calls join the pending load. After a failure nothing is cached or pending, so the
    // next call tries anew.
    loadImage(path, scale);
    return std::nullopt;
}

// Takes the path without a scale. runLoadJob records the size when it decodes a file directly; its
// branch for frames records none.
std::optional<QSizeF> OriginalAssets::sourceSize(const QString& path) const {
    const auto found = sourceSizes_.constFind(path);
    if (found == sourceSizes_.constEnd()) return std::nullopt;
    return *found;
}

QFuture<void> OriginalAssets::loadImage(const QString& path, double scale) {
    const QString key = imageKey(path, scale);
    if (images_.containsKey(key)) return QtFuture::makeReadyFuture();
    if (const auto pending = imageLoading_.constFind(key); pending != imageLoading_.constEnd()) {
        return *pending;
    }
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    // Entered before the job is queued, because runLoadJob removes the entry at its end; added
    // afterwards, it could stay behind and block later loads of this key.
    imageLoading_.insert(key, future);
    // A frame counts as a user of its sheet from the request on, not from when its job starts: jobs
    // run on several chains, and a sheet let go by one job before the next one starts would be
    // decoded again.
    const auto source = frameSources_.constFind(path);
    const bool counted = source != frameSources_.constEnd();
    if (counted) sheetUsers_[source->first] = sheetUsers_.value(source->first, 0) + 1;
    // Takes the chains in turn: five requests in a row go to chains 0, 1, 2, 3 and 0.
    const std::shared_ptr<DecodeChain> chain = decodeSlots_[nextDecodeSlot_ % kDecodeChains];
    ++nextDecodeSlot_;
    // A job still queued when the store goes away must not touch it.
    chain->append([this, life = std::weak_ptr<int>(life_), promise, key, path, scale, counted] {
        if (life.expired()) {
            // Finished even though nothing was loaded, so that whoever awaits the future is not
            // left hanging.
            promise->finish();
            return nothingToDo();
        }
        return runLoadJob(promise, key, path, scale, counted);
    });
    return future;
}

// Loads one image and reports failure only to the debug log: the promise finishes normally either
// way, so callers must look in the cache to learn whether the image is there.
QCoro::Task<void> OriginalAssets::runLoadJob(std::shared_ptr<QPromise<void>> promise, QString key,
                                             QString path, double scale, bool counted) {
    std::weak_ptr<int> life = life_;
    std::exception_ptr failure;
    try {
        // Looked up again because the manifests may have arrived while the job was queued. A path
        // unknown at request time can be a frame by now; counted is then false and extractFrame
        // counts the user itself.
        if (frameSources_.contains(path)) {
            auto pending9 = extractFrame(path, scale, counted);
            QImage frame = co_await pending9;
            if (life.expired()) {
                promise->finish();
                co_return;
            }
            // Stored before the revision is raised, so a view that redraws at once from the signal
            // finds the image.
            images_.store(key, frame);
            bump();
        } else {
            ++fileDecodes_;
            const AssetBundle bundle = bundle_;
            const QString assetKey = kOriginalPrefix + path;
            auto pending10 = offThread( &pool_, [bundle, assetKey, scale] { return decodeFile(bundle, assetKey, scale); });
            auto decoded = co_await pending10;
            if (life.expired()) {
                promise->finish();
                co_return;
            }
            sourceSizes_.insert(path, decoded.second);
            images_.store(key, decoded.first);
            bump();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // An error can also arrive after the store is gone, so this is checked again before members
    // are used.
    if (life.expired()) {
        promise->finish();
        co_return;
    }
    if (failure) qDebug().noquote() << QStringLiteral("Original artwork ") + path + QStringLiteral(": ") +
                                            errorText(failure);
    // Removed before the promise finishes, so a waiter that asks for the same key again does not
    // get the finished load, and loadingImages() is already up to date.
    imageLoading_.remove(key);
    promise->finish();
}

// Cuts one frame from its sheet, decoding the sheet only if no other user has done so. The key
// must be in frameSources_; the path and rectangle are copied out, so they hold across the waits.
QCoro::Task<QImage> OriginalAssets::extractFrame(QString frameKey, double scale, bool counted) {
    std::weak_ptr<int> life = life_;
    const auto [sheetPath, rect] = frameSources_.value(frameKey);
    if (!counted) sheetUsers_[sheetPath] = sheetUsers_.value(sheetPath, 0) + 1;
    QFuture<Outcome<QImage>> sheetFuture;
    // The entry stays while the sheet has users, so this also finds a decode that has already
    // ended and reuses its image.
    if (const auto found = sheetLoading_.constFind(sheetPath); found != sheetLoading_.constEnd()) {
        sheetFuture = *found;
    } else {
        ++sheetDecodes_;
        const AssetBundle bundle = bundle_;
        const QString assetKey = kOriginalPrefix + sheetPath;
        sheetFuture = QtConcurrent::run(&pool_, guarded([bundle, assetKey] { return decodeFile(bundle, assetKey, 1.0).first; }));
        sheetLoading_.insert(sheetPath, sheetFuture);
    }
    std::exception_ptr failure;
    QImage frame;
    try {
        auto outcome = co_await sheetFuture;
        // A failed decode is rethrown here for each user of the sheet. It must stay inside the try
        // block, so the user count below is still brought down.
        const QImage sheet = unwrap(std::move(outcome));
        if (life.expired()) co_return QImage();
        const QRectF source = rect;
        auto pending11 = offThread(&pool_, [sheet, source, scale] { return cutFrame(sheet, source, scale); });
        frame = co_await pending11;
    } catch (...) {
        failure = std::current_exception();
    }
    if (life.expired()) co_return QImage();
    const int users = sheetUsers_.value(sheetPath, 1);
    // With three frames requested, the count goes 3, 2, 1 and the third to end drops the entry.
    // This happens for failures too; otherwise a failed decode would stay in the table and be
    // handed to later requests.
    if (users <= 1) {
        sheetUsers_.remove(sheetPath);
        sheetLoading_.remove(sheetPath);  // the last user lets the sheet image go
    } else {
        sheetUsers_[sheetPath] = users - 1;
    }
    // Thrown only after the count is settled, so runLoadJob can log the failure without the sheet
    // being held on to.
    if (failure) std::rethrow_exception(failure);
    co_return frame;
}

// Waits for a snapshot: loads requested after this line are not included.
QCoro::Task<void> OriginalAssets::whenLoadsEnded() {
    // The futures are copies: the store may drop its entries (or go) meanwhile.
    const QList<QFuture<void>> pending = imageLoading_.values() + grayLoading_.values();
    for (const QFuture<void>& load : pending) {
        QFuture<void> waiting = load;
        co_await waiting;
    }
}

QCoro::Task<void> OriginalAssets::ensureBoardImages(QString mapName, QStringList seedSlots) {
    std::weak_ptr<int> life = life_;
    auto pending12 = ensureLoaded();
    // A failed manifest load is thrown here, so no image is requested in that case.
    co_await pending12;
    if (life.expired()) co_return;
    QStringList paths;
    auto add = [&paths](const QString& path) {
        // Keeps the first place of each path, so a card chosen in two slots takes up only one
        // place in the batches.
        if (!paths.contains(path)) paths.append(path);
    };
    // An unknown map name only leaves out the layers; the fixed images and cards are still loaded.
    if (const QList<MapLayer>* layers = mapLayers(mapName)) {
        for (const MapLayer& layer : *layers) add(layer.path);
    }
    // Everything a full board picture can show, the continue banner included: an export paints once,
    // right after this, and the painter leaves out whatever is not decoded by then.
    for (const char* fixed : {"image/Seed.png", "image/Button.png", "image/brain.png", "image/Shovel.png",
                              "image/fog.jpg", "image/fog_.jpg", "image/ClickToContinue.png"}) {
        add(QString::fromLatin1(fixed));
    }
    // loadImage puts the prefix in front itself, so a path that kept it would get it twice and
    // point to no asset.
    auto withoutPrefix = [](QString path) {
        const qsizetype at = path.indexOf(kOriginalPrefix);
        if (at >= 0) path.remove(at, kOriginalPrefix.size());
        return path;
    };
    for (const QString& type : seedSlots) add(withoutPrefix(cardPath(type)));
    for (const QString& type : seedSlots) add(withoutPrefix(cardPath(type, true)));
    // Loads in groups of four and starts the next group only when the last has ended: 10 paths go
    // as 4, 4 and 2. This leaves gaps in which other requests reach the chains sooner than behind
    // one long queue.
    for (qsizetype start = 0; start < paths.size(); start += 4) {
        QList<QFuture<void>> batch;
        for (qsizetype i = start; i < std::min(start + 4, paths.size()); ++i) batch.append(loadImage(paths[i]));
        for (const QFuture<void>& pending : batch) co_await pending;
        // The next round calls loadImage on the store, so it must still exist.
        if (life.expired()) co_return;
    }
}

QCoro::Task<void> OriginalAssets::ensureMapImages(QString mapName) {
    std::weak_ptr<int> life = life_;
    auto pending13 = ensureLoaded();
    co_await pending13;
    if (life.expired()) co_return;
    QList<QFuture<void>> pending;
    if (const QList<MapLayer>* layers = mapLayers(mapName)) {
        // Loads the layers at a reduced scale under keys ending in "@0.320", apart from the
        // full-size ones of ensureBoardImages. All are requested at once, and the decode chains
        // limit how many run together.
        for (const MapLayer& layer : *layers) pending.append(loadImage(layer.path, 0.32));
    }
    for (const QFuture<void>& future : pending) co_await future;
}

Json OriginalAssets::resourceStats() const {
    Json keys = Json::array();
    Json fullSheets = Json::array();
    for (const QString& key : images_.keys()) {
        keys.push_back(toUtf8(key));
        // A sheet's own path appears as a key only if the whole sheet was cached at full size.
        // Sheets used for cutting frames live in sheetLoading_ and are counted as transient below.
        if (frameIndex_.contains(key)) fullSheets.push_back(toUtf8(key));
    }
    std::int64_t maskBytes = 0;
    for (const QByteArray& mask : hitMasks_) maskBytes += mask.size();
    Json stats = Json::object();
    stats["decodedBytes"] = images_.bytes();
    stats["decodedImages"] = images_.count();
    stats["imageKeys"] = std::move(keys);
    stats["imitationBytes"] = grayImages_.bytes();
    stats["imitationImages"] = grayImages_.count();
    stats["maskBytes"] = maskBytes;
    stats["transientSheets"] = sheetLoading_.size();
    stats["fullSpriteSheets"] = std::move(fullSheets);
    return stats;
}

// The greys have a cache of their own, so both are trimmed. Loads under way are not cancelled and
// still store their images afterwards; hit masks and sheets in use are left alone.
void OriginalAssets::releaseColdImages() {
    images_.trim(std::chrono::microseconds(0), 0);
    grayImages_.trim(std::chrono::microseconds(0), 0);
}

}  // namespace nuv
