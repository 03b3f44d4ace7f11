#pragma once

#include "domain/json.h"
#include "storage/serial_queue.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

namespace nuv {

// The two planting options the editor remembers across runs.
struct PlantingPreferences {
    bool autoLily = true;                    // add lily pads automatically on water
    QString potMode = QStringLiteral("roof");  // "roof", "land", "ground" or "off"

    static bool isPotMode(const QString& mode);

    PlantingPreferences copy(std::optional<bool> autoLily, std::optional<QString> potMode = {}) const;
    // {"autoLily","potMode"} in this order.
    Json toJson() const;
    // A value that is missing or not valid falls back to its own default; the other is kept.
    static PlantingPreferences fromJson(const Json& json);

    bool operator==(const PlantingPreferences&) const = default;
};

// The planting preferences of one engine and their file "planting-preferences.json" in the
// application-support folder. Writes run one after another; a failed write does not block later
// ones.
class PlantingPreferencesStore : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kFileName = "planting-preferences.json";

    // `directory` is the application-support folder; empty when the platform has none.
    explicit PlantingPreferencesStore(QString directory, QObject* parent = nullptr);

    // The values in force: the defaults until `load` ends, then the last loaded or saved value
    // (also while its write is pending, or after it failed).
    const PlantingPreferences& current() const noexcept { return current_; }

    // Reads the file and makes its values current. A missing, unreadable or malformed file gives
    // the defaults; it never fails for those.
    QCoro::Task<PlantingPreferences> load();

    // Makes `value` current at once, then writes it after any earlier write. The task fails
    // (FileSystemError) when this write fails; the old file then stays as it was.
    QCoro::Task<void> save(PlantingPreferences value);

    QString filePath() const;

private:
    QString directory_;
    PlantingPreferences current_;
    SerialQueue writes_;
};

}  // namespace nuv
