#pragma once

#include "embedding/method_channel.h"

#include <QCoroTask>
#include <QFuture>
#include <QObject>
#include <QRandomGenerator>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

namespace nuv {

// The application side of the editor's sound for one engine: the background music and the planting
// sounds, whose players the host owns ("nuv_formation_editor/audio"). Sound failures never reach
// the caller; they show in `status` (music) and `soundStatus` (planting sounds):
// "uninitialized", "loading", "paused", "playing", "ready", "unsupportedPlatform" (no host
// handler), "missingAsset", "playbackFailed", or "error:" and the host's error code.
class OriginalAudio : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kChannelName = "nuv_formation_editor/audio";
    static constexpr const char* kMusicAsset = "assets/original/audio/background.m4a";

    // The asset of a planting sound source ("plant1", "plant2", "plant_water"), or empty.
    static QString assetOf(const QString& source);

    // `assetDirectory` holds "assets/…". `randomBit` yields 0 or 1 to pick between the two
    // ordinary planting sounds; by default a securely seeded generator of this object.
    OriginalAudio(MethodChannel audio, QString assetDirectory,
                  std::function<int()> randomBit = {}, QObject* parent = nullptr);

    const QString& status() const noexcept { return status_; }
    const QString& soundStatus() const noexcept { return soundStatus_; }
    double lastMusicVolume() const noexcept { return lastMusicVolume_; }
    double lastSoundVolume() const noexcept { return lastSoundVolume_; }

    // Loads the music once; every call awaits the same run.
    QCoro::Task<void> initialize();
    // Configures the three planting sounds once, stopping at the first that fails.
    QCoro::Task<void> initializeSounds();
    // Hands one planting sound to the host. ArgumentError for an unknown source; an empty `asset`
    // counts as missing.
    QCoro::Task<void> configurePlantingSound(QString asset, QString source);

    // ArgumentError at once unless 0 <= volume <= 1 (NaN and infinities refused); then stores it,
    // loads on first use and tells the host.
    QCoro::Task<void> setMusicVolume(double volume);
    QCoro::Task<void> setSoundVolume(double volume);
    // Nothing while the sound volume is 0; callers need not await it.
    QCoro::Task<void> playPlantingSound(bool water);

signals:
    void statusChanged(const QString& status);
    void soundStatusChanged(const QString& soundStatus);

private:
    QCoro::Task<void> runInitialize();
    QCoro::Task<void> runInitializeSounds();
    QCoro::Task<std::optional<QByteArray>> loadAsset(QString asset) const;
    void setStatus(const QString& status);
    void setSoundStatus(const QString& status);
    // Applies a failed reply to a status: "unsupportedPlatform" or "error:" and the code.
    static QString failureStatus(const ChannelReply& reply);

    MethodChannel audio_;
    QString assetDirectory_;
    std::function<int()> randomBit_;
    QRandomGenerator random_;
    QString status_ = QStringLiteral("uninitialized");
    QString soundStatus_ = QStringLiteral("uninitialized");
    double lastMusicVolume_ = 0.0;
    double lastSoundVolume_ = 0.0;
    bool musicReady_ = false;
    bool soundsLoading_ = false;
    QSet<QString> soundSources_;
    std::optional<QFuture<void>> musicInitialization_;
    std::optional<QFuture<void>> soundInitialization_;
};

}  // namespace nuv
