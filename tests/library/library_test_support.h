#pragma once

#include "domain/archive_record.h"
#include "domain/formation.h"
#include "library/library_browser_model.h"
#include "library/library_entry.h"
#include "platform/app_language.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QCoroTask>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <optional>

namespace nuv::testing {

// A preset with fixed answers; `bad` makes its document fail like an undecodable code.
class FakePreset final : public BrowserPreset {
  public:
    FakePreset(QString id, QString name, QString mapId, int cannons, bool bad = false)
        : id_(std::move(id)),
          name_(std::move(name)),
          mapId_(std::move(mapId)),
          cannons_(cannons),
          bad_(bad) {}
    QString id() const override { return id_; }
    QString name() const override { return name_; }
    QString mapId() const override { return mapId_; }
    int cannonCount() const override { return cannons_; }
    Formation document() const override;

  private:
    QString id_, name_, mapId_;
    int cannons_;
    bool bad_;
};

inline BrowserPresetPtr preset(const QString& id, const QString& name,
                               const QString& mapId = QStringLiteral("pool"), int cannons = 0) {
    return std::make_shared<FakePreset>(id, name, mapId, cannons);
}

// A formation on `mapId` with `cobs` cob cannons in separate rows.
Formation formationWith(const QString& mapId, int cobs, int otherPieces = 0);

struct ArchiveFields {
    QString id;
    QString name;
    QString note = {};
    QStringList tags = {};
    QString mapId = QStringLiteral("pool");
    int cobs = 0;
    qint64 updatedMs = 1'700'000'000'000;  // 0: no valid time
};
ArchiveRecord archive(const ArchiveFields& fields);

QStringList idsOf(const QList<LibraryEntry>& rows);

// Switches the engine's language, waiting for the switch to settle.
void switchLanguage(AppLanguage& language, const QString& code);

// Awaits `task` and keeps its result in `out` (a coroutine without captures, so nothing dangles).
template <typename T>
QCoro::Task<void> storeInto(QCoro::Task<T> task, std::optional<T>* out) {
    *out = co_await task;
}

// Runs an operation while the test acts on its dialog.
class Running {
  public:
    explicit Running(QCoro::Task<void> task);
    bool done() const { return *done_; }
    // Waits until the operation has finished; false when it did not within 5 s.
    bool finish();

  private:
    std::shared_ptr<bool> done_;
};

// Grabs `widget` into "/tmp/library-<name>.png" when NUV_LIBRARY_PNG is set (for looking at the
// dialogs by eye); nothing otherwise.
void renderForReview(QWidget* widget, const QString& name);

}  // namespace nuv::testing
