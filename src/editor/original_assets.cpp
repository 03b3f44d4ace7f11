#include "editor/original_assets.h"

#include <QBuffer>
#include <QDebug>
#include <QFont>
#include <QFontDatabase>
#include <QImageReader>
#include <QPainter>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>
#include <deque>
#include <qcoro/qcorofuture.h>

#include "domain/errors.h"
#include "domain/formation.h"
#include "editor/sprite_names.h"

// Every awaited operation is first bound to a named local ("auto pendingN = …; co_await pendingN;"):
// g++ 12 destroys temporaries of a co_await full-expression twice, which corrupts reference counts.

namespace nuv {
namespace {

const QString kOriginalPrefix = QStringLiteral("assets/original/");
const QString kFontPath = QStringLiteral("fonts/ContinuumBold.ttf");
const QString kFontFamily = QStringLiteral("Continuum Bold");
const QString kGloomPuff = QStringLiteral("GloomPuff");
constexpr int kMaxFrameSide = 16384;

QString errorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const NuvError& e) {
        if (const auto* fs = dynamic_cast<const FileSystemError*>(&e)) {
            return e.message() + QStringLiteral(" (") + fs->path() + QChar(u')');
        }
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// ceil(side), clamped to 1..16384 before the conversion: a huge or negative scaled side must not
// overflow the int. Non-finite sides (a scale that is not a number) are refused.
int scaledSide(double side) {
    if (!std::isfinite(side)) throw ArgumentError(QStringLiteral("缩放比例无效"));
    return static_cast<int>(std::clamp(std::ceil(side), 1.0, static_cast<double>(kMaxFrameSide)));
}

int positiveMod(int value, int divisor) {
    const int r = value % divisor;
    return r < 0 ? r + divisor : r;
}

QImage premultiplied(QImage image) {
    if (image.format() != QImage::Format_ARGB32_Premultiplied) {
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return image;
}

Json parseManifest(const QByteArray& bytes, const QString& name) {
    Json value = readJson(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                          QStringLiteral("素材清单无法读取：") + name);
    if (!value.is_object()) throw TypeError(QStringLiteral("素材清单必须是对象：") + name);
    return value;
}

SpriteEntry parseSprite(const Json& value) {
    SpriteEntry entry;
    try {
        jsonObject(value, "sprite");
        entry.px = jsonNumber(jsonRequired(value, "px"), "px");
        entry.py = jsonNumber(jsonRequired(value, "py"), "py");
        if (const Json* images = jsonOptional(value, "images")) {
            for (const Json& item : jsonArray(*images, "images")) {
                SpritePart part;
                part.path = jsonText(jsonRequired(item, "path"), "path");
                part.x = jsonNumber(jsonRequired(item, "x"), "x");
                part.y = jsonNumber(jsonRequired(item, "y"), "y");
                part.w = jsonNumber(jsonRequired(item, "w"), "w");
                part.h = jsonNumber(jsonRequired(item, "h"), "h");
                part.rw = jsonNumber(jsonRequired(item, "rw"), "rw");
                part.rh = jsonNumber(jsonRequired(item, "rh"), "rh");
                entry.images.append(part);
            }
        }
    } catch (const NuvError& e) {
        entry.images.clear();
        entry.malformed = e.message();
    }
    return entry;
}

// Reads and decodes an image file, directly at its target size when scaled (worker thread).
std::pair<QImage, QSizeF> decodeFile(const AssetBundle& bundle, const QString& key, double scale) {
    const QByteArray bytes = bundle.load(key);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize natural = reader.size();
    if (!natural.isValid()) throw FormatError(QStringLiteral("无法解码图片：") + reader.errorString());
    if (scale != 1.0) {
        if (!std::isfinite(scale) || scale <= 0) throw ArgumentError(QStringLiteral("缩放比例无效"));
        reader.setScaledSize(QSize(scaledSide(natural.width() * scale), scaledSide(natural.height() * scale)));
    }
    QImage image = reader.read();
    if (image.isNull()) throw FormatError(QStringLiteral("无法解码图片：") + reader.errorString());
    return {premultiplied(std::move(image)), QSizeF(natural)};
}

QImage cutFrame(const QImage& sheet, const QRectF& rect, double scale) {
    const int w = scaledSide(rect.width() * scale);
    const int h = scaledSide(rect.height() * scale);
    if (scale == 1.0 && rect == QRectF(rect.toRect()) && rect.width() == w && rect.height() == h) {
        return sheet.copy(rect.toRect()).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    QImage frame(w, h, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, scale != 1.0);
    painter.drawImage(QRectF(0, 0, w, h), sheet, rect);
    painter.end();
    return frame;
}

QImage makeGray(QImage colour, double light, const QString& framePath = QString()) {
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
            const int g = v < 0 ? 0 : static_cast<int>(std::min<double>(v, p[3]));
            p[0] = p[1] = p[2] = static_cast<uchar>(g);
        }
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QByteArray makeMask(const QImage& frame) {
    const QImage image = frame.convertToFormat(QImage::Format_RGBA8888);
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

// The result of a worker job. Workers never let an exception cross threads or an await: the
// failure travels as a value and is rethrown in the coroutine body once the await has completed.
template <typename T>
using Outcome = detail::WorkOutcome<T>;

template <typename T>
T unwrap(Outcome<T> outcome) {
    if (outcome.error) std::rethrow_exception(outcome.error);
    return std::move(*outcome.value);
}

template <typename F>
auto guarded(F fn) {
    using T = std::invoke_result_t<F>;
    return [fn = std::move(fn)]() mutable -> Outcome<T> {
        Outcome<T> outcome;
        try {
            outcome.value.emplace(fn());
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    };
}

QCoro::Task<void> nothingToDo() { co_return; }

template <typename F>
auto offThread(QThreadPool* pool, F fn) -> QCoro::Task<std::invoke_result_t<F>> {
    auto pending1 = QtConcurrent::run(pool, guarded(std::move(fn)));
    auto outcome = co_await pending1;
    co_return unwrap(std::move(outcome));
}

// Awaits every task, even after one has failed, then rethrows the first failure in list order.
QCoro::Task<void> awaitEvery(std::vector<QCoro::Task<void>> running) {
    std::exception_ptr failure;
    for (QCoro::Task<void>& task : running) {
        try {
            co_await task;
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
}

}  // namespace

size_t qHash(const SpriteAppearance& a, size_t seed) {
    return qHashMulti(seed, a.type, a.frameRow, a.frameCol, a.imitater);
}

const SpriteEntry& SpriteEntry::checked() const {
    if (!malformed.isEmpty()) throw TypeError(malformed);
    return *this;
}

// Runs its jobs one after another on the GUI thread; a failed job does not stop the chain.
class OriginalAssets::DecodeChain : public std::enable_shared_from_this<DecodeChain> {
public:
    using Job = std::function<QCoro::Task<void>()>;
    void append(Job job) {
        queue_.push_back(std::move(job));
        if (!running_) pump(shared_from_this());
    }

private:
    static QCoro::Task<void> pump(std::shared_ptr<DecodeChain> self) {
        self->running_ = true;
        while (!self->queue_.empty()) {
            Job job = std::move(self->queue_.front());
            self->queue_.pop_front();
            try {
                auto pending2 = job();
                co_await pending2;
            } catch (...) {
            }
        }
        self->running_ = false;
    }

    std::deque<Job> queue_;
    bool running_ = false;
};

OriginalAssets::OriginalAssets(AssetBundle bundle, CacheClock* clock, QObject* parent)
    : QObject(parent),
      bundle_(std::move(bundle)),
      life_(std::make_shared<int>(0)),
      images_(kImageBudget, ImageResources::kDefaultEvictionDelay, ImageResources::kDefaultMinimumAge,
              clock),
      grayImages_(kGrayBudget, ImageResources::kDefaultEvictionDelay, ImageResources::kDefaultMinimumAge,
                  clock) {
    pool_.setMaxThreadCount(kDecodeChains);
    drawingPool_.setMaxThreadCount(2);
    for (int i = 0; i < kDecodeChains; ++i) decodeSlots_.append(std::make_shared<DecodeChain>());
}

OriginalAssets::~OriginalAssets() {
    life_.reset();
    drawingPool_.waitForDone();
    pool_.waitForDone();
}

void OriginalAssets::bump() {
    ++revision_;
    emit revisionChanged(revision_);
}

QByteArray OriginalAssets::readAsset(const QString& relative) const {
    return bundle_.load(kOriginalPrefix + relative);
}

// ---------------------------------------------------------------- manifests

QFuture<void> OriginalAssets::ensureLoaded() {
    if (!loaded_) {
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        loaded_ = promise->future();
        load(promise);
    }
    return *loaded_;
}

QCoro::Task<void> OriginalAssets::load(std::shared_ptr<QPromise<void>> promise) {
    std::weak_ptr<int> life = life_;
    try {
        auto pending3 = loadSteps();
        co_await pending3;
    } catch (...) {
        promise->setException(std::current_exception());
    }
    promise->finish();
    if (life.expired()) co_return;
}

QCoro::Task<void> OriginalAssets::loadSteps() {
    std::weak_ptr<int> life = life_;
    const AssetBundle bundle = bundle_;
    auto read = [bundle](QString name) { return bundle.load(kOriginalPrefix + name); };

    auto pending4 = offThread(&pool_, [read] { return read(kFontPath); });
    const QByteArray font = co_await pending4;
    if (life.expired()) co_return;
    const int fontId = QFontDatabase::addApplicationFontFromData(font);
    if (fontId < 0) throw FormatError(QStringLiteral("无法载入字体：") + kFontPath);
    const QStringList families = QFontDatabase::applicationFontFamilies(fontId);
    if (!families.isEmpty() && !families.contains(kFontFamily)) {
        QFont::insertSubstitution(kFontFamily, families.first());
    }

    auto readManifest = [bundle](QString name) {
        return parseManifest(bundle.load(kOriginalPrefix + name), name);
    };

    auto pending5 = offThread(&pool_, [readManifest] { return readManifest(QStringLiteral("maps.json")); });
    const Json maps = co_await pending5;
    if (life.expired()) co_return;
    for (auto it = maps.begin(); it != maps.end(); ++it) {
        QList<MapLayer> layers;
        for (const Json& item : jsonArray(it.value(), "maps")) {
            MapLayer layer;
            layer.path = jsonText(jsonRequired(item, "path"), "path");
            layer.x = jsonNumber(jsonRequired(item, "x"), "x");
            layer.y = jsonNumber(jsonRequired(item, "y"), "y");
            layers.append(layer);
        }
        maps_.insert(fromUtf8(it.key()), layers);
    }

    auto pending6 = offThread(&pool_, [readManifest] { return readManifest(QStringLiteral("frame_index.json")); });
    const Json index = co_await pending6;
    if (life.expired()) co_return;
    for (auto it = index.begin(); it != index.end(); ++it) {
        const Json& item = it.value();
        SheetEntry sheet;
        const std::int64_t cols = jsonInt(jsonRequired(item, "cols"), "cols");
        const Json::array_t& frames = jsonArray(jsonRequired(item, "frames"), "frames");
        if (cols == 0 && !frames.empty()) throw FormatError(QStringLiteral("帧索引的列数为 0"));
        if (cols < 0 || cols > 1'000'000) throw FormatError(QStringLiteral("帧索引的列数无效"));
        sheet.cols = static_cast<int>(cols);
        if (const Json* rows = jsonOptional(item, "rows")) {
            sheet.rows = static_cast<int>(std::clamp<std::int64_t>(jsonInt(*rows, "rows"), 0, 1'000'000));
        }
        sheet.w = jsonNumber(jsonRequired(item, "w"), "w");
        sheet.h = jsonNumber(jsonRequired(item, "h"), "h");
        const QString sheetPath = fromUtf8(it.key());
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const QString name = jsonText(frames[i], "frames");
            sheet.frames.append(name);
            const QString key = QStringLiteral("frames/") + name + QStringLiteral(".png");
            if (frameSources_.contains(key)) continue;  // a repeated name keeps its first place
            const auto col = static_cast<double>(i % static_cast<std::size_t>(cols));
            const auto row = static_cast<double>(i / static_cast<std::size_t>(cols));
            frameSources_.insert(key, {sheetPath, QRectF(col * sheet.w, row * sheet.h, sheet.w, sheet.h)});
        }
        frameIndex_.insert(sheetPath, sheet);
    }

    auto pending7 = offThread(&pool_, [readManifest] { return readManifest(QStringLiteral("sprites.json")); });
    Json sprites = co_await pending7;
    if (life.expired()) co_return;
    for (auto it = sprites.begin(); it != sprites.end(); ++it) {
        sprites_.insert(fromUtf8(it.key()), parseSprite(it.value()));
    }
    spritesJson_ = std::move(sprites);

    auto pending8 = offThread(&pool_, [readManifest] { return readManifest(QStringLiteral("sprite_styles.json")); });
    const Json styles = co_await pending8;
    if (life.expired()) co_return;
    for (auto it = styles.begin(); it != styles.end(); ++it) {
        const QString name = fromUtf8(it.key());
        lights_.insert(name, jsonNumber(jsonRequired(it.value(), "light"), "light"));
        if (const Json* kind = jsonOptional(it.value(), "kind")) kinds_.insert(name, jsonText(*kind, "kind"));
    }
    bump();
}

const QList<MapLayer>* OriginalAssets::mapLayers(const QString& mapName) const {
    const auto found = maps_.constFind(mapName);
    return found == maps_.constEnd() ? nullptr : &*found;
}

const SpriteEntry* OriginalAssets::sprite(const QString& name) const {
    const auto found = sprites_.constFind(name);
    return found == sprites_.constEnd() ? nullptr : &*found;
}

const SheetEntry* OriginalAssets::sheet(const QString& sheetPath) const {
    const auto found = frameIndex_.constFind(sheetPath);
    return found == frameIndex_.constEnd() ? nullptr : &*found;
}

std::optional<std::pair<QString, QRectF>> OriginalAssets::frameSource(const QString& frameKey) const {
    const auto found = frameSources_.constFind(frameKey);
    if (found == frameSources_.constEnd()) return std::nullopt;
    return *found;
}

// ---------------------------------------------------------------- images

QString OriginalAssets::imageKey(const QString& path, double scale) {
    if (scale == 1.0) return path;
    if (std::isnan(scale)) return path + QStringLiteral("@nan");
    return path + QChar(u'@') + QString::number(scale, 'f', 3);
}

QString OriginalAssets::cardPath(const QString& type, bool imitater) {
    return kOriginalPrefix + QStringLiteral("image/Card/") + cardNameOf(type) +
           (imitater ? QStringLiteral("_i.png") : QStringLiteral(".png"));
}

std::optional<QImage> OriginalAssets::image(const QString& path, double scale) {
    const QString key = imageKey(path, scale);
    if (std::optional<QImage> cached = images_.image(key)) return cached;
    loadImage(path, scale);
    return std::nullopt;
}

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
    imageLoading_.insert(key, future);
    const std::shared_ptr<DecodeChain> chain = decodeSlots_[nextDecodeSlot_ % kDecodeChains];
    ++nextDecodeSlot_;
    // A job still queued when the store goes away must not touch it.
    chain->append([this, life = std::weak_ptr<int>(life_), promise, key, path, scale] {
        if (life.expired()) {
            promise->finish();
            return nothingToDo();
        }
        return runLoadJob(promise, key, path, scale);
    });
    return future;
}

QCoro::Task<void> OriginalAssets::runLoadJob(std::shared_ptr<QPromise<void>> promise, QString key,
                                             QString path, double scale) {
    std::weak_ptr<int> life = life_;
    std::exception_ptr failure;
    try {
        if (frameSources_.contains(path)) {
            auto pending9 = extractFrame(path, scale);
            QImage frame = co_await pending9;
            if (life.expired()) {
                promise->finish();
                co_return;
            }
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
    if (life.expired()) {
        promise->finish();
        co_return;
    }
    if (failure) qDebug().noquote() << QStringLiteral("Original artwork ") + path + QStringLiteral(": ") +
                                            errorText(failure);
    imageLoading_.remove(key);
    promise->finish();
}

QCoro::Task<QImage> OriginalAssets::extractFrame(QString frameKey, double scale) {
    std::weak_ptr<int> life = life_;
    const auto [sheetPath, rect] = frameSources_.value(frameKey);
    sheetUsers_[sheetPath] = sheetUsers_.value(sheetPath, 0) + 1;
    QFuture<Outcome<QImage>> sheetFuture;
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
    if (users <= 1) {
        sheetUsers_.remove(sheetPath);
        sheetLoading_.remove(sheetPath);  // the last user lets the sheet image go
    } else {
        sheetUsers_[sheetPath] = users - 1;
    }
    if (failure) std::rethrow_exception(failure);
    co_return frame;
}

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
    co_await pending12;
    if (life.expired()) co_return;
    QStringList paths;
    auto add = [&paths](const QString& path) {
        if (!paths.contains(path)) paths.append(path);
    };
    if (const QList<MapLayer>* layers = mapLayers(mapName)) {
        for (const MapLayer& layer : *layers) add(layer.path);
    }
    // Everything a full board picture can show, the continue banner included: an export paints once,
    // right after this, and the painter leaves out whatever is not decoded by then.
    for (const char* fixed : {"image/Seed.png", "image/Button.png", "image/brain.png", "image/Shovel.png",
                              "image/fog.jpg", "image/fog_.jpg", "image/ClickToContinue.png"}) {
        add(QString::fromLatin1(fixed));
    }
    auto withoutPrefix = [](QString path) {
        const qsizetype at = path.indexOf(kOriginalPrefix);
        if (at >= 0) path.remove(at, kOriginalPrefix.size());
        return path;
    };
    for (const QString& type : seedSlots) add(withoutPrefix(cardPath(type)));
    for (const QString& type : seedSlots) add(withoutPrefix(cardPath(type, true)));
    for (qsizetype start = 0; start < paths.size(); start += 4) {
        QList<QFuture<void>> batch;
        for (qsizetype i = start; i < std::min(start + 4, paths.size()); ++i) batch.append(loadImage(paths[i]));
        for (const QFuture<void>& pending : batch) co_await pending;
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
        for (const MapLayer& layer : *layers) pending.append(loadImage(layer.path, 0.32));
    }
    for (const QFuture<void>& future : pending) co_await future;
}

Json OriginalAssets::resourceStats() const {
    Json keys = Json::array();
    Json fullSheets = Json::array();
    for (const QString& key : images_.keys()) {
        keys.push_back(toUtf8(key));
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

void OriginalAssets::releaseColdImages() {
    images_.trim(std::chrono::microseconds(0), 0);
    grayImages_.trim(std::chrono::microseconds(0), 0);
}

// ---------------------------------------------------------------- sprites

QStringList OriginalAssets::spriteNamesOfType(const QString& type) {
    const QString name = spriteNameOf(type);
    QStringList names{name, name + QStringLiteral("_back")};
    if (name == QLatin1String("Gloomshroom")) names.append(kGloomPuff);
    return names;
}

QList<std::pair<QString, const SpritePart*>> OriginalAssets::spriteParts(const QString& type) const {
    QList<std::pair<QString, const SpritePart*>> parts;
    for (const QString& name : spriteNamesOfType(type)) {
        const SpriteEntry* entry = sprite(name);
        if (entry == nullptr) continue;
        for (const SpritePart& part : entry->images) parts.append({name, &part});
    }
    return parts;
}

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
    std::optional<QImage> colour = image(path, scale);
    if (imitation) {
        if (std::optional<QImage> gray = grayImage(*imitation, path, scale)) return gray;
    }
    return colour;
}

QString OriginalAssets::grayKey(const QString& spriteName, const QString& framePath, double scale) const {
    return imageKey(framePath, scale) + QChar(u':') + QString::fromStdString(formatJsonReal(light(spriteName)));
}

std::optional<QImage> OriginalAssets::grayImage(const QString& spriteName, const QString& framePath,
                                                double scale) {
    const QString key = grayKey(spriteName, framePath, scale);
    if (std::optional<QImage> gray = grayImages_.image(key)) return gray;
    const QString colourKey = imageKey(framePath, scale);
    if (!grayLoading_.contains(key) && images_.containsKey(colourKey)) {
        const std::optional<QImage> colour = images_.image(colourKey);
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        grayLoading_.insert(key, promise->future());
        runGrayJob(promise, key, framePath, colour->copy(), light(spriteName));
    }
    return std::nullopt;
}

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
    if (!life.expired()) grayLoading_.remove(key);
    promise->finish();
}

QCoro::Task<void> OriginalAssets::ensureSprite(QString type, int frameRow, int frameCol, double scale,
                                               bool hitMasks, bool imitation) {
    std::weak_ptr<int> life = life_;
    const auto parts = spriteParts(type);
    for (const auto& [spriteName, partPointer] : parts) {
        const SpritePart part = *partPointer;
        const QString path = spriteFramePath(part, frameRow, frameCol);
        auto pending15 = loadImage(path, scale);
        co_await pending15;
        if (life.expired()) co_return;
        if (imitation && spriteName != kGloomPuff) {
            grayImage(spriteName, path, scale);
            const QString key = grayKey(spriteName, path, scale);
            if (const auto pending = grayLoading_.constFind(key); pending != grayLoading_.constEnd()) {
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
    QList<SpriteAppearance> distinct;
    for (const SpriteAppearance& piece : pieces) {
        if (!distinct.contains(piece)) distinct.append(piece);
    }
    std::vector<QCoro::Task<void>> running;
    running.reserve(static_cast<std::size_t>(distinct.size()));
    for (const SpriteAppearance& piece : distinct) {
        running.push_back(ensureSprite(piece.type, piece.frameRow, piece.frameCol, scale, hitMasks, piece.imitater));
    }
    auto all = awaitEvery(std::move(running));
    co_await all;
}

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

std::function<void()> OriginalAssets::retainPieceImages(const SpriteAppearance& piece) {
    QSet<QString> frames;
    QSet<QString> grays;
    for (const auto& [spriteName, part] : spriteParts(piece.type)) {
        const QString path = spriteFramePath(*part, piece.frameRow, piece.frameCol);
        frames.insert(path);
        if (piece.imitater && spriteName != kGloomPuff) grays.insert(grayKey(spriteName, path, 1.0));
    }
    for (const QString& key : frames) images_.pin(key);
    for (const QString& key : grays) grayImages_.pin(key);
    auto released = std::make_shared<bool>(false);
    std::weak_ptr<int> life = life_;
    return [this, life, released, frames, grays] {
        if (*released || life.expired()) return;
        *released = true;
        for (const QString& key : frames) images_.unpin(key);
        for (const QString& key : grays) grayImages_.unpin(key);
    };
}

QCoro::Task<QImage> OriginalAssets::loadFrameImage(QString framePath, double scale) {
    std::weak_ptr<int> life = life_;
    auto pending20 = ensureLoaded();
    co_await pending20;
    if (life.expired()) co_return QImage();
    auto pending21 = loadImage(framePath, scale);
    co_await pending21;
    if (life.expired()) co_return QImage();
    const std::optional<QImage> cached = images_.image(imageKey(framePath, scale));
    if (!cached) throw StateError(QStringLiteral("Cannot load sprite frame ") + framePath);
    co_return *cached;
}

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
    promise->finish();
}

const QByteArray* OriginalAssets::hitMask(const QString& frameKey) const {
    const auto found = hitMasks_.constFind(frameKey);
    return found == hitMasks_.constEnd() ? nullptr : &*found;
}

bool OriginalAssets::frameOpaqueAt(const SpritePart& part, int frameRow, int frameCol, int x, int y) {
    const QString key = spriteFramePath(part, frameRow, frameCol);
    const QByteArray* mask = hitMask(key);
    if (mask == nullptr) {
        ensureFrameMask(key);
        return false;
    }
    const int rw = static_cast<int>(part.rw);
    const int rh = static_cast<int>(part.rh);
    if (x < 0 || y < 0 || x >= rw || y >= rh) return false;
    const qsizetype i = static_cast<qsizetype>(x) + static_cast<qsizetype>(y) * rw;
    if (i / 8 >= mask->size()) return false;
    return (static_cast<uchar>(mask->at(i / 8)) >> (i % 8)) & 1u;
}

}  // namespace nuv
