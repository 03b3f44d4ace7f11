/*
 * Serves the audio calls of the editor window: it loads looping music and pools of planting
 * sounds, sets volumes, plays sounds and reports state. handle() queues each call and pump()
 * starts the next only when the previous one has finished, so a slow decode delays later calls
 * instead of mixing with them. Loading finishes through backend callbacks, while the other methods
 * finish within run(). Backend callbacks check the shared alive_ flag, which the destructor
 * clears, before using members. Music must be loaded before its volume is set, and a sound before
 * it is played.
 */
#include "host/audio_channel.h"

#include <cmath>
#include <optional>

namespace nuv {

namespace {

const QString kPlant1 = QStringLiteral("plant1");

bool isSource(const QString& source) {
    return source == kPlant1 || source == QLatin1String("plant2") ||
           source == QLatin1String("plant_water");
}

HostError error(const char* code, const char* message) {
    return HostError{QString::fromLatin1(code), QString::fromUtf8(message)};
}

std::optional<QByteArray> bytesArgument(const Json& arguments) {
    const auto it = arguments.find("bytes");
    if (it == arguments.end() || !it->is_binary()) {
        return std::nullopt;
    }
    const auto& binary = it->get_binary();
    return QByteArray(reinterpret_cast<const char*>(binary.data()),
                      static_cast<qsizetype>(binary.size()));
}

QString sourceArgument(const Json& arguments) {
    const auto it = arguments.find("source");
    // A missing or non-text source means plant1. An unknown text is passed on unchanged, for the
    // caller to refuse.
    return it != arguments.end() && it->is_string() ? fromUtf8(it->get<std::string>()) : kPlant1;
}

// NaN fails every comparison, so the test is written as "inside" rather than "outside".
bool isVolume(double volume) {
    // Both ends count: 0.0 and 1.0 pass, while -0.1, 1.2 and infinity do not.
    return std::isfinite(volume) && volume >= 0.0 && volume <= 1.0;
}

// Empty both for a missing or non-numeric volume and for one out of range, so callers give one
// error for all of these.
std::optional<double> volumeArgument(const Json& arguments) {
    const auto it = arguments.find("volume");
    if (it == arguments.end() || !it->is_number()) {
        return std::nullopt;
    }
    const double volume = it->get<double>();
    return isVolume(volume) ? std::optional<double>(volume) : std::nullopt;
}


// Why a player the backend made cannot be used, or nothing when it can. `alive` is false once the
// channel has closed while the backend was working.
std::optional<HostError> unusable(bool alive, const AudioBackend::Made& made, const char* unprepared) {
    // Tested first, so a closed channel answers "closed" even when decoding failed as well.
    if (!alive) return error("closed", "窗口已关闭");
    if (!made.decodeError.isEmpty()) {
        return HostError{QStringLiteral("audio_decode_failed"), made.decodeError};
    }
    if (!made.player) return error("prepare_failed", unprepared);
    return std::nullopt;
}

}  // namespace

AudioChannel::AudioChannel(const WindowSystem& windows, AudioBackend& backend)
    : windows_(windows), backend_(backend), alive_(std::make_shared<bool>(true)) {}

AudioChannel::~AudioChannel() {
    *alive_ = false;
}

void AudioChannel::handle(const QString& method, const Json& arguments, HostRespond respond) {
    // Anything but a map becomes an empty map, so the methods see missing arguments rather than a
    // wrong type.
    queue_.push_back(Call{method, arguments.is_object() ? arguments : Json::object(),
                          std::move(respond)});
    pump();
}

void AudioChannel::pump() {
    // When a call finishes inside run(), its callback clears busy_ and calls pump() again. That
    // nested call returns here and the outer loop takes the next entry, so a long queue does not
    // deepen the stack. When a call finishes later, the loop has already ended with busy_ set, and
    // the callback's pump() restarts it.
    if (pumping_) {
        return;
    }
    pumping_ = true;
    while (!busy_ && !queue_.empty()) {
        Call call = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        auto alive = alive_;
        // A copy, because the backend may finish after `call` has gone out of scope.
        HostRespond respond = call.respond;
        run(call, [this, alive, respond](HostReply reply) {
            // busy_ is still set while the reply goes out, so a call made from inside `respond`
            // only joins the queue.
            respond(std::move(reply));
            if (*alive) {
                busy_ = false;
                pump();
            }
        });
    }
    pumping_ = false;
}

// Every branch must call `finished` exactly once: busy_ stays set until then, so a branch that
// forgot would stall all later calls. Without an editor window every method, even "dispose",
// answers "closed".
void AudioChannel::run(const Call& call, HostRespond finished) {
    if (windows_.editorWindow() == nullptr) {
        finished(error("closed", "窗口已关闭"));
        return;
    }
    const QString& method = call.method;
    if (method == QLatin1String("initialize")) {
        initialize(call.arguments, std::move(finished));
    } else if (method == QLatin1String("configurePlantingSound")) {
        configurePlantingSound(call.arguments, std::move(finished));
    } else if (method == QLatin1String("setMusicVolume")) {
        finished(setMusicVolume(call.arguments));
    } else if (method == QLatin1String("setSoundVolume")) {
        finished(setSoundVolume(call.arguments));
    } else if (method == QLatin1String("playPlantingSound")) {
        finished(playPlantingSound(call.arguments));
    } else if (method == QLatin1String("diagnostics")) {
        finished(diagnostics());
    } else if (method == QLatin1String("dispose")) {
        dispose();
        finished(Json());
    } else {
        finished(HostNotImplemented{});
    }
}

void AudioChannel::initialize(const Json& arguments, HostRespond finished) {
    // The first music stays: a second "initialize" neither decodes nor replaces anything.
    if (musicPlayer_) {
        finished(Json());
        return;
    }
    const auto bytes = bytesArgument(arguments);
    if (!bytes) {
        finished(error("arguments", "缺少音频数据"));
        return;
    }
    auto alive = alive_;
    backend_.makePlayer(*bytes, [this, alive, finished](AudioBackend::Made made) {
        if (auto failure = unusable(*alive, made, "无法准备音频")) {
            finished(*failure);
        } else {
            // Loaded silent and not started here; setMusicVolume() with a volume above 0 calls
            // play().
            made.player->setVolume(0.0F);
            made.player->setLoopForever();
            // Calls run one at a time, so no other "initialize" can have set a player while this
            // one was decoding.
            musicPlayer_ = std::move(made.player);
            finished(Json());
        }
    });
}

void AudioChannel::configurePlantingSound(const Json& arguments, HostRespond finished) {
    const auto bytes = bytesArgument(arguments);
    if (!bytes) {
        finished(error("arguments", "缺少音频数据"));
        return;
    }
    const QString source = sourceArgument(arguments);
    auto alive = alive_;
    backend_.makePlayer(*bytes, [this, alive, finished, source,
                                 bytes = *bytes](AudioBackend::Made made) {
        if (auto failure = unusable(*alive, made, "无法准备音频")) {
            finished(*failure);
        } else if (!isSource(source)) {
            // The source is checked only once a player exists, so undecodable data with an unknown
            // source reports the decode error.
            finished(error("arguments", "未知种植音效"));
        } else {
            made.player->setVolume(0.0F);
            auto pool = std::make_shared<Pool>();
            pool->push_back(std::move(made.player));
            completePool(source, bytes, pool, finished);
        }
    });
}

// Adds one player per backend callback and calls itself until the pool is full. It starts with one
// player in the pool, so a kPoolSize of 3 would mean two more requests. If one fails, the new pool
// is dropped and the players already in place for this source stay usable.
void AudioChannel::completePool(QString source, QByteArray bytes, std::shared_ptr<Pool> pool,
                                HostRespond finished) {
    if (pool->size() == static_cast<std::size_t>(kPoolSize)) {
        // Only now, with every player made, does the old pool go.
        auto& slot = plantingPlayers_[source];
        for (const auto& player : slot) {
            player->stop();
        }
        slot = std::move(*pool);
        // plantingPlayer_ only borrows from a pool, so it has to move to the new one when the old
        // players leave the slot.
        plantingPlayer_ = slot.front().get();
        finished(Json());
        return;
    }
    auto alive = alive_;
    // The lambda below moves `bytes` into its capture within the same call, so passing `bytes`
    // itself could hand over an emptied array. The copy only shares the data.
    const QByteArray copy = bytes;
    backend_.makePlayer(copy, [this, alive, finished, source = std::move(source),
                               bytes = std::move(bytes), pool](AudioBackend::Made made) {
        if (auto failure = unusable(*alive, made, "无法准备种植音效")) {
            finished(*failure);
        } else {
            made.player->setVolume(soundVolume_);
            pool->push_back(std::move(made.player));
            completePool(source, bytes, pool, finished);
        }
    });
}

HostReply AudioChannel::setMusicVolume(const Json& arguments) {
    const auto volume = volumeArgument(arguments);
    if (!volume) {
        return error("arguments", "音量必须在 0 到 1 之间");
    }
    if (!musicPlayer_) {
        return error("not_initialized", "背景音乐未加载");
    }
    musicPlayer_->setVolume(static_cast<float>(*volume));
    // The reply tells whether music is playing. At 0.4, music already playing gives true and
    // paused music gives the result of play(); at 0 it is paused and the reply is false.
    if (*volume != 0.0) {
        return Json(musicPlayer_->isPlaying() || musicPlayer_->play());
    }
    musicPlayer_->pause();
    return Json(false);
}

HostReply AudioChannel::setSoundVolume(const Json& arguments) {
    const auto volume = volumeArgument(arguments);
    if (!volume) {
        return error("arguments", "音量必须在 0 到 1 之间");
    }
    // Kept even when no sound is loaded: it is the default for later plays and the level given to
    // players added by completePool().
    soundVolume_ = static_cast<float>(*volume);
    for (const auto& [source, pool] : plantingPlayers_) {
        for (const auto& player : pool) {
            player->setVolume(soundVolume_);
            if (*volume == 0.0) {
                player->stop();
            }
        }
    }
    return Json();
}

HostReply AudioChannel::playPlantingSound(const Json& arguments) {
    const QString source = sourceArgument(arguments);
    const auto found = plantingPlayers_.find(source);
    if (found == plantingPlayers_.end() || found->second.empty()) {
        return error("missing_asset", "种植音效素材尚未加载");
    }
    const auto it = arguments.find("volume");
    // A volume in the call applies to this play only. With soundVolume_ at 0.5, a call with 0.8
    // plays at 0.8 and the next call without a volume plays at 0.5. A non-numeric volume counts as
    // absent, but a number out of range is an error.
    const double volume = it != arguments.end() && it->is_number()
                              ? it->get<double>()
                              : static_cast<double>(soundVolume_);
    if (!isVolume(volume)) {
        return error("arguments", "音量无效");
    }
    AudioPlayer* player = nullptr;
    for (const auto& candidate : found->second) {
        if (!candidate->isPlaying()) {
            player = candidate.get();
            break;
        }
    }
    if (player == nullptr) {
        // Three of this sound already overlap: the planting is heard through them, so it counts
        // as played (the application silences its sounds for good on any other reply).
        return Json(true);
    }
    // Recorded only once an idle player was found, so a play absorbed by the overlap above leaves
    // the last source unchanged. A play at volume 0 is recorded too, though it starts nothing and
    // answers false.
    lastPlantingSource_ = source;
    plantingPlayer_ = player;
    // The player may have been used before, so it goes back to the start first.
    player->rewind();
    player->setVolume(static_cast<float>(volume));
    if (volume > 0.0) {
        return Json(player->play());
    }
    return Json(false);
}

Json AudioChannel::diagnostics() const {
    Json sources = Json::array();
    bool soundPlaying = false;
    for (const auto& [source, pool] : plantingPlayers_) {
        sources.push_back(toUtf8(source));
        for (const auto& player : pool) {
            soundPlaying = soundPlaying || player->isPlaying();
        }
    }
    Json map = Json::object();
    map["musicLoaded"] = musicPlayer_ != nullptr;
    map["musicPlaying"] = musicPlayer_ != nullptr && musicPlayer_->isPlaying();
    // Without music the volume and loop count read 0, and the last source is null until a sound
    // has been chosen for playing.
    map["musicVolume"] = musicPlayer_ ? Json(static_cast<double>(musicPlayer_->volume())) : Json(0);
    map["musicLoops"] = musicPlayer_ ? musicPlayer_->loops() : 0;
    map["soundLoaded"] = plantingPlayer_ != nullptr;
    map["soundSources"] = std::move(sources);
    map["lastPlantingSource"] = lastPlantingSource_ ? Json(toUtf8(*lastPlantingSource_)) : Json();
    map["soundPlaying"] = soundPlaying;
    map["soundVolume"] = static_cast<double>(soundVolume_);
    return map;
}

// Runs from the queue, so no load is pending that could refill what is cleared here. With
// musicPlayer_ empty, a later "initialize" loads music again; soundVolume_ keeps its value.
void AudioChannel::dispose() {
    if (musicPlayer_) {
        musicPlayer_->stop();
    }
    for (const auto& [source, pool] : plantingPlayers_) {
        for (const auto& player : pool) {
            player->stop();
        }
    }
    plantingPlayers_.clear();
    lastPlantingSource_.reset();
    musicPlayer_.reset();
    // Its target belonged to a pool cleared above, and diagnostics() reads a non-null pointer as
    // "sound loaded".
    plantingPlayer_ = nullptr;
}

}  // namespace nuv
