#pragma once

#include <QFuture>
#include <QHash>
#include <QList>
#include <QPromise>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "domain/formation.h"
#include "domain/json.h"
#include "domain/preset_catalog.h"
#include "editor/asset_bundle.h"

#include <qcoro/qcorotask.h>

namespace nuv {

class LibraryPresets;

inline constexpr const char* kPresetPreviewsAsset = "assets/original/preset_previews.json";

// One built-in preset as the library and the editor's preset lists show it. Its formation is
// decoded on demand through the owner's small document cache. Each object is its own cache key:
// two objects for the same catalogue entry are decoded and cached separately. Not copyable, so the
// identity cannot be duplicated by accident; share it through a pointer. GUI-thread only.
class LibraryPreset {
  public:
    // A catalogue formation: id "original-<position>". `presets` must outlive the object.
    LibraryPreset(LibraryPresets& presets, OriginalPreset preset);
    // A layout-only preset of an editor group ("炮位", "无炮"): id "<prefix>-<position>", drawn on the
    // scene its name gives. FormatError when the name has no known scene prefix.
    static std::shared_ptr<const LibraryPreset> layout(LibraryPresets& presets, OriginalPreset preset,
                                                       const QString& prefix);
    LibraryPreset(const LibraryPreset&) = delete;
    LibraryPreset& operator=(const LibraryPreset&) = delete;

    // "pool" for "泳池-…", "day" for "草地-…", "roof" for "屋顶-…"; else FormatError
    // "Unknown layout scene: <name>".
    static QString layoutMapId(const OriginalPreset& preset);

    const QString& id() const { return id_; }
    const QString& name() const { return preset_.name; }
    const OriginalPreset& preset() const { return preset_; }
    const std::optional<QString>& layoutMap() const { return layoutMap_; }

    // The decoded formation; the decoder's FormatError passes through (and nothing is cached).
    Formation document() const;
    // The layout's scene, else the preview entry's "map", else the decoded formation's map.
    QString mapId() const;
    // The preview entry's "cannons", else the cob cannons of the decoded formation.
    int cannonCount() const;
    // The preview entry's "key" (ThumbnailStore::key of the formation), or none.
    std::optional<QString> thumbnailKey() const;

  private:
    LibraryPreset(LibraryPresets& presets, OriginalPreset preset, QString id,
                  std::optional<QString> layoutMap);
    const Json* previewEntry() const;

    LibraryPresets* presets_;
    std::uint64_t serial_;  // the identity in the document cache
    OriginalPreset preset_;
    QString id_;
    std::optional<QString> layoutMap_;

    friend class LibraryPresets;
};

using LibraryPresetList = QList<std::shared_ptr<const LibraryPreset>>;

// The built-in presets of one engine: the list of catalogue formations, the preview index shipped
// as "assets/original/preset_previews.json" (map, cob cannon count and thumbnail key of every
// preset, so lists and filters need not decode 363 formations), and the cache of decoded
// formations, at most 24, least recently used first. GUI-thread object; one per engine.
class LibraryPresets {
  public:
    static constexpr int kDocumentCacheSize = 24;

    // `assets` holds the index; `catalog` null: the catalogue built into the program.
    explicit LibraryPresets(AssetBundle assets, std::shared_ptr<const OriginalCatalog> catalog = nullptr);
    ~LibraryPresets();
    LibraryPresets(const LibraryPresets&) = delete;
    LibraryPresets& operator=(const LibraryPresets&) = delete;

    const OriginalCatalog& catalog() const { return *catalog_; }

    // Loads the index once (read and parsed off the GUI thread); every call answers that one
    // operation, pending, finished or failed. A missing asset, malformed JSON or a "presets" member
    // that is not an object of objects fail it, for the life of this object.
    QFuture<void> ensurePreviewIndex();
    // Preset id to its preview entry (every member kept); empty until the index has loaded.
    const QHash<QString, Json>& previewMetadata() const { return previews_; }

    // One preset per catalogue formation, in catalogue order; built on first use, then fixed.
    const LibraryPresetList& all();

    // Empties the document cache (memory pressure).
    void clearDocumentCache() { documents_.clear(); }
    int cachedDocumentCount() const { return static_cast<int>(documents_.size()); }

  private:
    friend class LibraryPreset;
    Formation document(const LibraryPreset& preset);
    static QCoro::Task<void> loadPreviewIndex(LibraryPresets* self, std::weak_ptr<int> life,
                                              AssetBundle assets, std::shared_ptr<QPromise<void>> promise);

    AssetBundle assets_;
    std::shared_ptr<const OriginalCatalog> catalog_;
    std::shared_ptr<int> life_;
    std::optional<QFuture<void>> previewLoad_;
    QHash<QString, Json> previews_;
    std::optional<LibraryPresetList> all_;
    std::uint64_t nextSerial_ = 1;
    // (preset serial, formation), least recently used first.
    QList<std::pair<std::uint64_t, Formation>> documents_;
};

}  // namespace nuv
