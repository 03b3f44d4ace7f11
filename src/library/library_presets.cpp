/*
 * Serves the built-in presets with their map, cannon count and thumbnail key, taken from a preview
 * index where it has them and, for map and cannon count, from the decoded formation otherwise.
 * Each preset calls back into its owner, which holds the index and a small cache of decoded
 * formations. The index is read on a pool thread and stored back by a coroutine. Until that
 * finishes the presets still answer, but by decoding, so callers with long lists should wait for
 * the index first.
 */
#include "library/library_presets.h"

#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <exception>

#include <qcoro/qcorofuture.h>

#include "domain/errors.h"

namespace nuv {

namespace {

const QString kIdPrefix = QStringLiteral("original-");
const QString kFallbackMap = QStringLiteral("pool");  // layout-only codes carry no map of their own
const QString kCob = QStringLiteral("cob");

struct IndexOutcome {
    QHash<QString, Json> previews;
    std::exception_ptr failure;
};

QHash<QString, Json> readIndex(const AssetBundle& assets) {
    const QByteArray bytes = assets.load(QString::fromLatin1(kPresetPreviewsAsset));
    // The parser gets a view into `bytes`, so the array has to stay alive until the parse is done.
    const Json document =
        readJson(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                 QStringLiteral("预设预览索引格式无效"));
    const Json& presets = jsonObject(jsonRequired(document, "presets"), "presets");
    QHash<QString, Json> previews;
    previews.reserve(static_cast<qsizetype>(presets.size()));
    for (auto it = presets.begin(); it != presets.end(); ++it) {
        previews.insert(fromUtf8(it.key()), jsonObject(it.value(), "presets"));
    }
    return previews;
}

}  // namespace

// ------------------------------------------------------------------ LibraryPreset

LibraryPreset::LibraryPreset(LibraryPresets& presets, OriginalPreset preset)
    : LibraryPreset(presets, preset, kIdPrefix + QString::number(preset.index), std::nullopt) {}

LibraryPreset::LibraryPreset(LibraryPresets& presets, OriginalPreset preset, QString id,
                             std::optional<QString> layoutMap)
    : presets_(&presets),
      serial_(presets.nextSerial_++),
      preset_(std::move(preset)),
      id_(std::move(id)),
      layoutMap_(std::move(layoutMap)) {}

std::shared_ptr<const LibraryPreset> LibraryPreset::layout(LibraryPresets& presets, OriginalPreset preset,
                                                           const QString& prefix) {
    // Map and id are worked out before the call because the preset is moved from there. With
    // prefix "炮位", position 3 and a name starting "草地-" they are "day" and "炮位-3".
    QString map = layoutMapId(preset);
    QString id = prefix + u'-' + QString::number(preset.index);
    // Plain new, since the constructor used is private and make_shared could not reach it.
    return std::shared_ptr<const LibraryPreset>(
        new LibraryPreset(presets, std::move(preset), std::move(id), std::move(map)));
}

QString LibraryPreset::layoutMapId(const OriginalPreset& preset) {
    if (preset.name.startsWith(u"泳池-")) return QStringLiteral("pool");
    if (preset.name.startsWith(u"草地-")) return QStringLiteral("day");
    if (preset.name.startsWith(u"屋顶-")) return QStringLiteral("roof");
    throw FormatError(QStringLiteral("Unknown layout scene: ") + preset.name);
}

Formation LibraryPreset::document() const {
    return presets_->document(*this);
}

// The pointer leads into the owner's index and is null before loading or for an unlisted id. Use
// it at once; don't keep it across a change of the index.
const Json* LibraryPreset::previewEntry() const {
    const auto it = presets_->previews_.constFind(id_);
    return it == presets_->previews_.cend() ? nullptr : &it.value();
}

QString LibraryPreset::mapId() const {
    if (layoutMap_) return *layoutMap_;
    if (const Json* entry = previewEntry()) {
        if (const Json* map = jsonOptional(*entry, "map")) return jsonText(*map, "map");
    }
    return document().mapId();
}

int LibraryPreset::cannonCount() const {
    if (const Json* entry = previewEntry()) {
        if (const Json* cannons = jsonOptional(*entry, "cannons")) {
            return static_cast<int>(jsonInt(*cannons, "cannons"));
        }
    }
    // Reached without an index entry or when the entry has no count; a decoder error then passes
    // to the caller. The local formation keeps the object list alive during the count.
    const Formation formation = document();
    const QList<Piece>& objects = formation.objects();
    return static_cast<int>(std::count_if(objects.begin(), objects.end(),
                                          [](const Piece& piece) { return piece.type() == kCob; }));
}

std::optional<QString> LibraryPreset::thumbnailKey() const {
    if (const Json* entry = previewEntry()) {
        if (const Json* key = jsonOptional(*entry, "key")) return jsonText(*key, "key");
    }
    return std::nullopt;
}

// ------------------------------------------------------------------ LibraryPresets

LibraryPresets::LibraryPresets(AssetBundle assets, std::shared_ptr<const OriginalCatalog> catalog)
    : assets_(std::move(assets)),
      catalog_(catalog ? std::move(catalog) : std::make_shared<const OriginalCatalog>()),
      life_(std::make_shared<int>(0)) {}

// Releasing life_, whose only strong reference is held here, tells an index load still under way
// that its target is gone.
LibraryPresets::~LibraryPresets() = default;

QFuture<void> LibraryPresets::ensurePreviewIndex() {
    // The future is stored before the load starts, and the coroutine's frame shares the promise,
    // so it outlives this call.
    if (!previewLoad_) {
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        previewLoad_ = promise->future();
        loadPreviewIndex(this, life_, assets_, promise);
    }
    return *previewLoad_;
}

// A static function with its arguments by value, because the owner may be destroyed during the
// await; `self` may be touched only while `life` has not expired.
QCoro::Task<void> LibraryPresets::loadPreviewIndex(LibraryPresets* self, std::weak_ptr<int> life,
                                                   AssetBundle assets,
                                                   std::shared_ptr<QPromise<void>> promise) {
    // The failure travels back as a value: an exception must not leave a pool thread.
    QFuture<IndexOutcome> reading = QtConcurrent::run([assets]() {
        IndexOutcome outcome;
        try {
            outcome.previews = readIndex(assets);
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        return outcome;
    });
    IndexOutcome outcome = co_await reading;
    if (outcome.failure) {
        promise->setException(outcome.failure);
    } else if (!life.expired()) {
        // The index is in place before the promise finishes, so whoever waits on the future finds
        // it filled. If the owner is gone the result is dropped, yet the promise still finishes
        // and releases its waiters.
        self->previews_ = std::move(outcome.previews);
    }
    promise->finish();
}

const LibraryPresetList& LibraryPresets::all() {
    if (!all_) {
        LibraryPresetList presets;
        const QList<OriginalPreset>& formations = catalog_->formations();
        presets.reserve(formations.size());
        for (const OriginalPreset& preset : formations)
            presets.append(std::make_shared<const LibraryPreset>(*this, preset));
        // Assigned once complete, so an exception while building leaves the list unset and the
        // next call starts over.
        all_ = std::move(presets);
    }
    return *all_;
}

Formation LibraryPresets::document(const LibraryPreset& preset) {
    // Serials are not reused as addresses can be, so a new preset can't be handed the formation of
    // a destroyed one. The linear search is over at most 24 entries.
    const auto cached = std::find_if(documents_.begin(), documents_.end(),
                                     [&](const auto& entry) { return entry.first == preset.serial_; });
    std::optional<Formation> formation;
    if (cached != documents_.end()) {
        formation = std::move(cached->second);
        documents_.erase(cached);
    } else {
        // A preset without a layout scene passes "pool" as the fallback map. A throw here comes
        // before the append and leaves the cache unchanged.
        formation = preset.preset_.decode(preset.layoutMap_.value_or(kFallbackMap));
    }
    // Hit or miss, the entry goes to the end: with 1, 2, 3 cached, asking for 1 gives 2, 3, 1, and
    // 2 is the next to be dropped.
    documents_.append({preset.serial_, *formation});
    while (documents_.size() > kDocumentCacheSize) documents_.removeFirst();
    return *formation;
}

}  // namespace nuv
