/*
 * Turns a JSON catalogue into three preset lists and hands single presets to the web designer
 * reader. Parsing is lazy: the first request for a list parses the JSON if needed, builds that
 * list and stores it in its own slot, and later requests return the stored one. One mutex per
 * catalogue guards the parsed data and the slots.
 */
#include "domain/preset_catalog.h"

#include <QFile>
#include <mutex>
#include <optional>

#include "domain/errors.h"
#include "domain/website_codec.h"

// The catalogue is a resource of this static library: referencing its initialiser keeps the
// linker from dropping it. Must be at global scope.
static void initPresetResource() {
    Q_INIT_RESOURCE(presets);
}

namespace nuv {

namespace {

const QString kResourcePath = QStringLiteral(":/nuv/presets/presets.json");

QByteArray readBuiltIn() {
    initPresetResource();
    QFile file(kResourcePath);
    if (!file.open(QIODevice::ReadOnly)) throw FormatError(QStringLiteral("内置预设数据缺失"));
    return file.readAll();
}

QList<OriginalPreset> buildList(const Json& data, const char* key, bool layoutOnly) {
    const Json::array_t& records = jsonArray(jsonRequired(data, key), key);
    QList<OriginalPreset> presets;
    presets.reserve(static_cast<qsizetype>(records.size()));
    int index = 0;
    for (const Json& record : records) {
        // The result is discarded; the call is here for its check that the record is an object.
        jsonObject(record, key);
        presets.append(OriginalPreset{.name = jsonText(jsonRequired(record, "name"), "name"),
                                      .value = jsonText(jsonRequired(record, "value"), "value"),
                                      .index = index++,
                                      .layoutOnly = layoutOnly});
    }
    return presets;
}

}  // namespace

Formation OriginalPreset::decode(const QString& mapId, const IdSource& ids) const {
    if (!layoutOnly) return WebsiteCodec::decode(value, ids);
    const BoardMap* map = BoardMap::find(mapId);
    const int number = map ? map->websiteIndex : -1;
    // The stored layout lacks the leading map number, so it is put back here: for a map whose
    // websiteIndex is 2, the reader gets "2," followed by the value.
    return WebsiteCodec::decode(QString::number(number) + u',' + value, ids);
}

Formation OriginalPreset::decode(const QString& mapId) const {
    return decode(mapId, IdSource::system());
}

struct OriginalCatalog::State {
    // Null for the built-in catalogue, which is read from the resource on first use.
    std::optional<QByteArray> text;

    mutable std::mutex mutex;
    mutable std::optional<Json> data;
    mutable std::optional<QList<OriginalPreset>> formations;
    mutable std::optional<QList<OriginalPreset>> cobLayouts;
    mutable std::optional<QList<OriginalPreset>> gloomLayouts;

    // Callers hold `mutex`.
    const Json& dataLocked() const {
        if (!data) {
            const QByteArray bytes = text ? *text : readBuiltIn();
            // `data` is assigned only after parsing succeeds, so a failure is not remembered and
            // the next request tries again.
            data = readJson(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                            QStringLiteral("内置预设数据无效"));
        }
        return *data;
    }

    const QList<OriginalPreset>& list(std::optional<QList<OriginalPreset>>& slot, const char* key,
                                      bool layoutOnly) const {
        // The mutex is not recursive, so the code under this lock uses dataLocked(); calling
        // data() would lock it a second time. The returned reference outlives the lock, which
        // works because a filled slot is not changed again.
        std::lock_guard lock(mutex);
        if (!slot) slot = buildList(dataLocked(), key, layoutOnly);
        return *slot;
    }
};

OriginalCatalog::OriginalCatalog() : state_(std::make_unique<State>()) {}

// Malformed JSON is not noticed here but on the first request for data.
OriginalCatalog::OriginalCatalog(QByteArray json) : state_(std::make_unique<State>()) {
    state_->text = std::move(json);
}

// Defined here because destroying the unique_ptr needs the complete State, which the header only
// declares.
OriginalCatalog::~OriginalCatalog() = default;

const Json& OriginalCatalog::data() const {
    std::lock_guard lock(state_->mutex);
    return state_->dataLocked();
}

const QList<OriginalPreset>& OriginalCatalog::formations() const {
    return state_->list(state_->formations, "formations", false);
}

const QList<OriginalPreset>& OriginalCatalog::cobLayouts() const {
    return state_->list(state_->cobLayouts, "cobLayouts", true);
}

const QList<OriginalPreset>& OriginalCatalog::gloomLayouts() const {
    return state_->list(state_->gloomLayouts, "gloomLayouts", true);
}

}  // namespace nuv
