/*
 * Keeps the two planting options in memory and in a small JSON file. Loading replaces whatever is
 * absent or invalid with defaults, while saving changes the value in memory first and then queues
 * the write. File work runs in jobs that hold copies of the path and text, so they do not reach
 * into the store.
 */
#include "platform/planting_preferences.h"

#include "domain/errors.h"
#include "platform/file_dialogs.h"
#include "storage/atomic_file.h"
#include "storage/bounded_file.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace nuv {

namespace {

// Nullopt when the file is missing, cannot be read (a FIFO, device or folder included) or is not
// JSON: the defaults then hold.
std::optional<Json> readStored(const QString& path) {
    const BoundedFileRead read = readBoundedFile(path);
    if (!read.ok()) return std::nullopt;
    try {
        return readJson(std::string_view(read.bytes.constData(), static_cast<std::size_t>(read.bytes.size())),
                        QStringLiteral("种植设置文件格式无效"));
    } catch (const FormatError&) {
        return std::nullopt;
    }
}

}  // namespace

// An exact, case-sensitive match: "Roof" is refused.
bool PlantingPreferences::isPotMode(const QString& mode) {
    return mode == QLatin1String("roof") || mode == QLatin1String("land") ||
           mode == QLatin1String("ground") || mode == QLatin1String("off");
}

// An option passed as nullopt keeps its present value, and this object is not changed.
PlantingPreferences PlantingPreferences::copy(std::optional<bool> newAutoLily,
                                              std::optional<QString> newPotMode) const {
    PlantingPreferences next = *this;
    if (newAutoLily) next.autoLily = *newAutoLily;
    if (newPotMode) next.potMode = *newPotMode;
    return next;
}

Json PlantingPreferences::toJson() const {
    Json json = Json::object();
    json["autoLily"] = autoLily;
    json["potMode"] = toUtf8(potMode);
    return json;
}

PlantingPreferences PlantingPreferences::fromJson(const Json& json) {
    PlantingPreferences result;
    if (!json.is_object()) {
        return result;
    }
    // Only a real JSON boolean counts. {"autoLily": 0, "potMode": "land"} gives true, the default,
    // and "land".
    if (const auto it = json.find("autoLily"); it != json.end() && it->is_boolean()) {
        result.autoLily = it->get<bool>();
    }
    if (const auto it = json.find("potMode"); it != json.end() && it->is_string()) {
        const QString mode = fromUtf8(it->get<std::string>());
        // An unknown mode leaves the default "roof" in place.
        if (isPotMode(mode)) result.potMode = mode;
    }
    return result;
}

PlantingPreferencesStore::PlantingPreferencesStore(QString directory, QObject* parent)
    : QObject(parent), directory_(std::move(directory)) {}

QString PlantingPreferencesStore::filePath() const {
    // An empty directory gives an empty path, not "/planting-preferences.json" in the file system
    // root.
    return directory_.isEmpty() ? QString() : directory_ + QLatin1Char('/') + QLatin1String(kFileName);
}

QCoro::Task<PlantingPreferences> PlantingPreferencesStore::load() {
    QPointer<PlantingPreferencesStore> self(this);
    const QString path = filePath();
    auto reading = runBlocking<std::optional<Json>>([path] { return readStored(path); });
    const std::optional<Json> stored = co_await reading;
    const PlantingPreferences loaded = stored ? PlantingPreferences::fromJson(*stored) : PlantingPreferences();
    // The store may be gone after the read; the caller still gets the loaded values.
    if (self) current_ = loaded;
    co_return loaded;
}

QCoro::Task<void> PlantingPreferencesStore::save(PlantingPreferences value) {
    current_ = value;
    const QString directory = directory_;
    const QString path = filePath();
    // The text is made now, before queueing, so each queued write holds the value of its own call.
    const std::string text = writeJson(value.toJson());
    // Not a coroutine itself: it passes on the task of the inner job, which has its own copies, so
    // nothing refers to this closure once it returns.
    auto write = [directory, path, text]() -> QCoro::Task<void> {
        return runBlocking<void>([directory, path, text] {
            // Thrown inside the job so that the failure reaches the caller through the awaited
            // task; `current_` already holds the new value.
            if (directory.isEmpty()) {
                throw FileSystemError(QStringLiteral("无法确定应用数据目录"), QString());
            }
            // mkpath also succeeds when the folder already exists.
            if (!QDir().mkpath(directory)) {
                throw FileSystemError(QStringLiteral("无法创建目录"), directory);
            }
            atomicWriteFile(path, QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
        });
    };
    auto queued = writes_.run(std::move(write));
    co_await queued;
}

}  // namespace nuv
