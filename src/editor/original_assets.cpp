// The artwork store: its life, its decode chains and the manifests it loads once.
#include "editor/original_assets.h"

#include <QFont>
#include <QFontDatabase>
#include <QPromise>
#include <cmath>

#include "domain/errors.h"
#include "editor/original_assets_work.h"

namespace nuv {

using namespace artwork_work;

namespace {

// Keeps the artwork store's life cycle and fills its lookup tables from the font and four JSON
// manifests. ensureLoaded starts one coroutine chain, load and then loadSteps, which reads and
// parses on the worker pool but fills the tables back on the store's own thread. The accessors at
// the end only look things up in those tables, so before the load has run they answer null or
// nullopt. Coroutines hold a weak reference to life_ and test it after a wait, because the store
// may have been destroyed meanwhile.
const QString kFontPath = QStringLiteral("fonts/ContinuumBold.ttf");
const QString kFontFamily = QStringLiteral("Continuum Bold");

// Touches no store state, so it can run on a worker thread. The name serves only to say in the
// error which manifest failed. A top-level array or number is refused here because the callers
// walk the result by key.
Json parseManifest(const QByteArray& bytes, const QString& name) {
    Json value = readJson(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                          QStringLiteral("素材清单无法读取：") + name);
    if (!value.is_object()) throw TypeError(QStringLiteral("素材清单必须是对象：") + name);
    return value;
}

// Turns a bad entry into data instead of a failure: the error text goes into malformed, and
// SpriteEntry::checked throws it when someone uses the sprite. One bad sprite therefore does not
// stop the others from loading.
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
        // Parts read before the bad one are dropped, so a malformed entry never shows half a
        // sprite. If the third part lacks "w", the first two go as well.
        entry.images.clear();
        entry.malformed = e.message();
    }
    return entry;
}

}  // namespace

namespace artwork_work {

// Rethrows the stored exception to learn its type, so the pointer must not be null. The more
// specific handlers have to stay first, since the last one catches everything.
QString errorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const NuvError& e) {
        // File errors carry their path apart from the message, so it is added here in brackets;
        // otherwise the log would not say which file was meant.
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

// Gives code that must hand back a task one that has already finished, as loadImage's queued job
// does once the store is gone.
QCoro::Task<void> nothingToDo() { co_return; }

// Awaits every task, even after one has failed, then rethrows the first failure in list order.
QCoro::Task<void> awaitEvery(std::vector<QCoro::Task<void>> running) {
    std::exception_ptr failure;
    for (QCoro::Task<void>& task : running) {
        try {
            co_await task;
        } catch (...) {
            // Only the first failure is kept: if tasks 1 and 3 fail, task 2 is still awaited and
            // the error of task 1 is thrown after the loop.
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
}

}  // namespace artwork_work

// Hashes the same four fields that the defaulted operator== compares, so equal appearances get
// equal hashes. A field hashed here but left out of the comparison would break lookups.
size_t qHash(const SpriteAppearance& a, size_t seed) {
    return qHashMulti(seed, a.type, a.frameRow, a.frameCol, a.imitater);
}

// Returns the entry itself, not a copy, so the reference lasts only as long as the entry does.
const SpriteEntry& SpriteEntry::checked() const {
    if (!malformed.isEmpty()) throw TypeError(malformed);
    return *this;
}

// Runs its jobs one after another on the GUI thread; a failed job does not stop the chain.
OriginalAssets::OriginalAssets(AssetBundle bundle, CacheClock* clock, QObject* parent)
    : QObject(parent),
      bundle_(std::move(bundle)),
      life_(std::make_shared<int>(0)),
      images_(kImageBudget, ImageResources::kDefaultEvictionDelay, ImageResources::kDefaultMinimumAge,
              clock),
      grayImages_(kGrayBudget, ImageResources::kDefaultEvictionDelay, ImageResources::kDefaultMinimumAge,
                  clock) {
    pool_.setMaxThreadCount(kDecodeChains);
    drawingPool_.setMaxThreadCount(kDrawingThreads);
    // loadImage picks a chain by index modulo kDecodeChains, so the list must hold exactly that
    // many before the first request.
    for (int i = 0; i < kDecodeChains; ++i) decodeSlots_.append(std::make_shared<DecodeChain>());
}

OriginalAssets::~OriginalAssets() {
    // Has to come first: it expires the weak references, so a coroutine or queued job that resumes
    // from here on stops before it touches members. The waits then let running worker jobs end
    // while the members still exist.
    life_.reset();
    drawingPool_.waitForDone();
    pool_.waitForDone();
}

void OriginalAssets::bump() {
    // Counts up before the signal, so a slot that calls revision() sees the new number.
    ++revision_;
    emit revisionChanged(revision_);
}

QByteArray OriginalAssets::readAsset(const QString& relative) const {
    return bundle_.load(kOriginalPrefix + relative);
}

// ---------------------------------------------------------------- manifests

QFuture<void> OriginalAssets::ensureLoaded() {
    // The future is stored before load runs, because the coroutine starts at once and a call made
    // during it must find the same operation. A failed load stays stored too and is not tried
    // again.
    if (!loaded_) {
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        loaded_ = promise->future();
        load(promise);
    }
    return *loaded_;
}

// Owns the promise through its parameter, so waiters get an answer even if the store goes away
// during the load. An error from loadSteps reaches them through the future.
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

// Works through the font and the manifests one after another. An error in any step ends the load
// there: tables filled earlier keep their content, later ones stay empty and no revision is
// announced.
QCoro::Task<void> OriginalAssets::loadSteps() {
    std::weak_ptr<int> life = life_;
    // The worker lambdas capture this copy instead of the store, which may be destroyed while they
    // run.
    const AssetBundle bundle = bundle_;
    auto read = [bundle](QString name) { return bundle.load(kOriginalPrefix + name); };

    auto pending4 = offThread(&pool_, [read] { return read(kFontPath); });
    const QByteArray font = co_await pending4;
    if (life.expired()) co_return;
    const int fontId = QFontDatabase::addApplicationFontFromData(font);
    if (fontId < 0) throw FormatError(QStringLiteral("无法载入字体：") + kFontPath);
    const QStringList families = QFontDatabase::applicationFontFamilies(fontId);
    // Text asks for kFontFamily, but the file may register under another name. In that case Qt is
    // told to use the file's first family in its place.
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
        // The column count divides the frame index below, so zero is accepted only for a sheet
        // without frames.
        if (cols == 0 && !frames.empty()) throw FormatError(QStringLiteral("帧索引的列数为 0"));
        // The range is checked on the 64-bit value, before the cast to int could cut it short.
        if (cols < 0 || cols > 1'000'000) throw FormatError(QStringLiteral("帧索引的列数无效"));
        sheet.cols = static_cast<int>(cols);
        if (const Json* rows = jsonOptional(item, "rows")) {
            // Unlike the columns, an odd row count is clamped and not refused: -3 becomes 0.
            // Without "rows" the default of 1 stays.
            sheet.rows = static_cast<int>(std::clamp<std::int64_t>(jsonInt(*rows, "rows"), 0, 1'000'000));
        }
        sheet.w = jsonNumber(jsonRequired(item, "w"), "w");
        sheet.h = jsonNumber(jsonRequired(item, "h"), "h");
        const QString sheetPath = fromUtf8(it.key());
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const QString name = jsonText(frames[i], "frames");
            // Added before the duplicate test, so the list keeps one name per cell and an index
            // still gives the right row and column.
            sheet.frames.append(name);
            const QString key = QStringLiteral("frames/") + name + QStringLiteral(".png");
            if (frameSources_.contains(key)) continue;  // a repeated name keeps its first place
            // Frames fill the sheet row by row. With 4 columns and cells of 80 x 90, frame 6 lies
            // in column 2, row 1, and its rectangle starts at (160, 90).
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
    // Moved only after the loop, since parseSprite still reads from it; this is why sprites is not
    // const.
    spritesJson_ = std::move(sprites);

    auto pending8 = offThread(&pool_, [readManifest] { return readManifest(QStringLiteral("sprite_styles.json")); });
    const Json styles = co_await pending8;
    if (life.expired()) co_return;
    for (auto it = styles.begin(); it != styles.end(); ++it) {
        const QString name = fromUtf8(it.key());
        // "light" is required, so an entry without it fails the load, whereas a sprite with no
        // entry at all gets kDefaultLight from light().
        lights_.insert(name, jsonNumber(jsonRequired(it.value(), "light"), "light"));
        if (const Json* kind = jsonOptional(it.value(), "kind")) kinds_.insert(name, jsonText(*kind, "kind"));
    }
    // Announced once, after the last manifest, so views redraw with all the tables filled.
    bump();
}

// The pointer leads into maps_, and inserting into a QHash can move its entries, so do not keep it
// across a load. The same holds for sprite() and sheet().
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

}  // namespace nuv
