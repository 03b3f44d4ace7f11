/*
 * Reads the audio assets, sends their bytes to the host over the method channel and turns the
 * replies into two status strings, one for music and one for planting sounds. The volume and play
 * calls first await the shared loading run, then go on only if it left their part usable. Each
 * coroutine may outlive the object, so it calls through its own copy of the channel and tests a
 * QPointer after a wait before it touches members again.
 */
#include "platform/original_audio.h"

#include "domain/errors.h"

#include <QFile>
#include <QPointer>
#include <QPromise>
#include "platform/file_dialogs.h"

#include <cmath>
#include <memory>
#include <qcoro/qcorofuture.h>

namespace nuv {

namespace {

const QString kPlant1 = QStringLiteral("plant1");
const QString kPlant2 = QStringLiteral("plant2");
const QString kPlantWater = QStringLiteral("plant_water");
// Our own sound assets are far smaller; the cap only keeps a broken file from being read whole.
constexpr qint64 kMaxAudioBytes = 64LL * 1024 * 1024;

// Gives each caller its own task over the one shared run. The future is taken by value so that it
// lives in the coroutine frame while waiting.
QCoro::Task<void> awaitShared(QFuture<void> operation) {
    co_await operation;
}

void checkVolume(double volume) {
    // Written as a negated range so that NaN, for which every comparison is false, is refused too.
    // 0 and 1 pass; 1.01 throws.
    if (!(std::isfinite(volume) && volume >= 0.0 && volume <= 1.0)) {
        throw ArgumentError(QStringLiteral("必须在 0 到 1 之间（volume）：%1").arg(volume));
    }
}

ChannelValue volumeArguments(double volume) {
    ChannelValue arguments = ChannelValue::object();
    arguments["volume"] = volume;
    return arguments;
}

}  // namespace

// The empty result also serves as the test for an unknown source in configurePlantingSound.
QString OriginalAudio::assetOf(const QString& source) {
    if (source == kPlant1) return QStringLiteral("assets/original/audio/plant1.mp3");
    if (source == kPlant2) return QStringLiteral("assets/original/audio/plant2.mp3");
    if (source == kPlantWater) return QStringLiteral("assets/original/audio/plant_water.mp3");
    return {};
}

OriginalAudio::OriginalAudio(MethodChannel audio, QString assetDirectory, std::function<int()> randomBit,
                             QObject* parent)
    : QObject(parent),
      audio_(std::move(audio)),
      assetDirectory_(std::move(assetDirectory)),
      randomBit_(std::move(randomBit)),
      random_(QRandomGenerator::securelySeeded()) {}

void OriginalAudio::setStatus(const QString& status) {
    // An unchanged status emits nothing. The member is set before the signal, so a slot that reads
    // status() sees the new value.
    if (status_ == status) return;
    status_ = status;
    emit statusChanged(status_);
}

void OriginalAudio::setSoundStatus(const QString& status) {
    if (soundStatus_ == status) return;
    soundStatus_ = status;
    emit soundStatusChanged(soundStatus_);
}

// An error code "busy", for example, gives "error:busy".
QString OriginalAudio::failureStatus(const ChannelReply& reply) {
    return reply.isNotImplemented() ? QStringLiteral("unsupportedPlatform")
                                    : QStringLiteral("error:") + reply.errorCode();
}

QCoro::Task<std::optional<QByteArray>> OriginalAudio::loadAsset(QString asset) const {
    // With the directory "/app", "assets/x.mp3" becomes "/app/assets/x.mp3"; with an empty one the
    // path stays relative to the working directory.
    const QString path = assetDirectory_.isEmpty() ? asset : assetDirectory_ + QLatin1Char('/') + asset;
    // The job holds a copy of the path and not `this`, so deleting the object during the read does
    // no harm.
    auto reading = runBlocking<std::optional<QByteArray>>([path]() -> std::optional<QByteArray> {
        QFile file(path);
        // The size is tested before reading; a file of exactly kMaxAudioBytes is still accepted.
        // Unopenable, oversized, unreadable and empty files all end as nullopt, which callers show
        // as "missingAsset".
        if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxAudioBytes) return std::nullopt;
        QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError || bytes.isEmpty()) return std::nullopt;
        return bytes;
    });
    std::optional<QByteArray> bytes = co_await reading;
    co_return bytes;
}

QCoro::Task<void> OriginalAudio::initialize() {
    if (!musicInitialization_) {
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        // The future must be stored before the run starts: the run sets "loading" before its first
        // wait, and a slot that calls initialize() on that signal must find this future instead of
        // starting a second run. It is never reset, so a failed load is not repeated.
        musicInitialization_ = promise->future();
        // The lambda captures nothing and takes what it needs as parameters, because parameters
        // are kept in the coroutine frame while the closure is gone after this statement.
        [](QPointer<OriginalAudio> self, std::shared_ptr<QPromise<void>> done) -> QCoro::Task<void> {
            try {
                auto running = self->runInitialize();
                co_await running;
            } catch (...) {
                done->setException(std::current_exception());
            }
            // Reached after success and after an exception alike; without it the callers awaiting
            // the future would wait forever.
            done->finish();
        }(this, promise);
    }
    return awaitShared(*musicInitialization_);
}

QCoro::Task<void> OriginalAudio::runInitialize() {
    QPointer<OriginalAudio> self(this);
    const MethodChannel audio = audio_;
    setStatus(QStringLiteral("loading"));
    auto loading = loadAsset(QString::fromLatin1(kMusicAsset));
    const std::optional<QByteArray> bytes = co_await loading;
    if (!self) co_return;
    if (!bytes) {
        setStatus(QStringLiteral("missingAsset"));
        co_return;
    }
    ChannelValue arguments = ChannelValue::object();
    arguments["bytes"] = channelBytes(*bytes);
    auto sending = audio.call(QStringLiteral("initialize"), std::move(arguments));
    const ChannelReply reply = co_await sending;
    if (!self) co_return;
    // Any value counts as success here, whatever it holds. musicReady_ is what lets setMusicVolume
    // send messages.
    if (reply.isValue()) {
        musicReady_ = true;
        setStatus(QStringLiteral("paused"));
    } else {
        setStatus(failureStatus(reply));
    }
}

// Same scheme as initialize(), with a future of its own, so a music failure does not stop the
// planting sounds.
QCoro::Task<void> OriginalAudio::initializeSounds() {
    if (!soundInitialization_) {
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        soundInitialization_ = promise->future();
        [](QPointer<OriginalAudio> self, std::shared_ptr<QPromise<void>> done) -> QCoro::Task<void> {
            try {
                auto running = self->runInitializeSounds();
                co_await running;
            } catch (...) {
                done->setException(std::current_exception());
            }
            done->finish();
        }(this, promise);
    }
    return awaitShared(*soundInitialization_);
}

QCoro::Task<void> OriginalAudio::runInitializeSounds() {
    QPointer<OriginalAudio> self(this);
    setSoundStatus(QStringLiteral("loading"));
    // While this is set, each configured source leaves the status at "loading"; otherwise the
    // first success would announce "ready" with two sources still to go.
    soundsLoading_ = true;
    bool all = true;
    try {
        for (const QString& source : {kPlant1, kPlant2, kPlantWater}) {
            auto configuring = configurePlantingSound(assetOf(source), source);
            co_await configuring;
            if (!self) co_return;
            // configurePlantingSound reports a failed load or reply through the status and not to
            // its caller, so membership in the set is the sign of success.
            if (!soundSources_.contains(source)) {
                all = false;  // the status keeps this source's failure; the rest are not tried
                break;
            }
        }
    } catch (...) {
        // The flag must not stay set after an exception, or a later direct configuration would end
        // at "loading" instead of "ready".
        if (self) soundsLoading_ = false;
        throw;
    }
    soundsLoading_ = false;
    if (all) setSoundStatus(QStringLiteral("ready"));
}

QCoro::Task<void> OriginalAudio::configurePlantingSound(QString asset, QString source) {
    if (assetOf(source).isEmpty()) {
        throw ArgumentError(QStringLiteral("未知种植音效来源（source）：%1").arg(source));
    }
    QPointer<OriginalAudio> self(this);
    const MethodChannel audio = audio_;
    const QString name = source;
    std::optional<QByteArray> bytes;
    // An empty asset skips the read and leaves `bytes` unset, which leads to "missingAsset" below.
    if (!asset.isEmpty()) {
        auto loading = loadAsset(asset);
        bytes = co_await loading;
    }
    if (!self) co_return;
    if (!bytes) {
        setSoundStatus(QStringLiteral("missingAsset"));
        co_return;
    }
    ChannelValue arguments = ChannelValue::object();
    arguments["bytes"] = channelBytes(*bytes);
    arguments["source"] = channelText(name);
    auto sending = audio.call(QStringLiteral("configurePlantingSound"), std::move(arguments));
    const ChannelReply reply = co_await sending;
    if (!self) co_return;
    if (reply.isValue()) {
        soundSources_.insert(name);
        setSoundStatus(soundsLoading_ ? QStringLiteral("loading") : QStringLiteral("ready"));
    } else {
        setSoundStatus(failureStatus(reply));
    }
}

QCoro::Task<void> OriginalAudio::setMusicVolume(double volume) {
    checkVolume(volume);
    QPointer<OriginalAudio> self(this);
    const MethodChannel audio = audio_;
    // Stored before the wait, so lastMusicVolume() reports the request even when loading fails or
    // the host refuses it.
    lastMusicVolume_ = volume;
    auto initializing = initialize();
    co_await initializing;
    if (!self || !musicReady_) co_return;
    auto sending = audio.call(QStringLiteral("setMusicVolume"), volumeArguments(volume));
    const ChannelReply reply = co_await sending;
    if (!self) co_return;
    if (reply.isValue()) {
        // A true reply means playing. Otherwise the volume decides: at 0.4 silence is a failure,
        // at 0 it is the expected pause.
        setStatus(reply.isTrue()          ? QStringLiteral("playing")
                  : volume > 0.0          ? QStringLiteral("playbackFailed")
                                          : QStringLiteral("paused"));
    } else {
        if (reply.isNotImplemented()) musicReady_ = false;  // no further music messages
        setStatus(failureStatus(reply));
    }
}

QCoro::Task<void> OriginalAudio::setSoundVolume(double volume) {
    checkVolume(volume);
    QPointer<OriginalAudio> self(this);
    const MethodChannel audio = audio_;
    lastSoundVolume_ = volume;
    auto initializing = initializeSounds();
    co_await initializing;
    // Any other status means that the sounds are not usable; the volume stays stored and the
    // status keeps its reason.
    if (!self || soundStatus_ != QLatin1String("ready")) co_return;
    auto sending = audio.call(QStringLiteral("setSoundVolume"), volumeArguments(volume));
    const ChannelReply reply = co_await sending;
    if (!self) co_return;
    if (!reply.isValue()) setSoundStatus(failureStatus(reply));
}

QCoro::Task<void> OriginalAudio::playPlantingSound(bool water) {
    // Tested before loading, so a muted editor does not load the sounds just because something is
    // planted. The volume starts at 0, so this also holds until one is set.
    if (lastSoundVolume_ == 0.0) co_return;
    QPointer<OriginalAudio> self(this);
    const MethodChannel audio = audio_;
    auto initializing = initializeSounds();
    co_await initializing;
    // The volume is tested again because setSoundVolume may have muted the sounds during the wait.
    if (!self || soundStatus_ != QLatin1String("ready") || lastSoundVolume_ == 0.0) co_return;
    // Drawn for water as well, where the result is not used, so every sound that gets this far
    // takes one value from the source of bits.
    const int draw = randomBit_ ? randomBit_() : static_cast<int>(random_.bounded(2U));
    const QString source = water ? kPlantWater : (draw == 0 ? kPlant1 : kPlant2);
    ChannelValue arguments = volumeArguments(lastSoundVolume_);
    arguments["source"] = channelText(source);
    auto sending = audio.call(QStringLiteral("playPlantingSound"), std::move(arguments));
    const ChannelReply reply = co_await sending;
    if (!self) co_return;
    if (reply.isValue()) {
        // The host answered but did not report playback, which is kept apart from an error reply.
        if (!reply.isTrue()) setSoundStatus(QStringLiteral("playbackFailed"));
    } else {
        setSoundStatus(failureStatus(reply));
    }
}

}  // namespace nuv
