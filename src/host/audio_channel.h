#pragma once

// The host side of "nuv_formation_editor/audio": the looping background music and a pool of three
// players per planting sound, shared by every engine's audio channel.

#include "host/platform_backends.h"

#include <QString>
#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace nuv {

inline constexpr auto kAudioChannelName = "nuv_formation_editor/audio";

class AudioChannel {
public:
    static constexpr int kPoolSize = 3;

    // Neither is owned; both must outlive the channel.
    AudioChannel(const WindowSystem& windows, AudioBackend& backend);
    AudioChannel(const AudioChannel&) = delete;
    AudioChannel& operator=(const AudioChannel&) = delete;
    ~AudioChannel();

    // Handles one call. Calls run strictly one after another in arrival order, also when making a
    // player finishes later from the event loop; `respond` is called exactly once.
    void handle(const QString& method, const Json& arguments, HostRespond respond);

private:
    struct Call {
        QString method;
        Json arguments;
        HostRespond respond;
    };
    using Pool = std::vector<std::unique_ptr<AudioPlayer>>;

    void pump();
    // Runs one call; calls `finished` exactly once with its reply.
    void run(const Call& call, HostRespond finished);
    void initialize(const Json& arguments, HostRespond finished);
    void configurePlantingSound(const Json& arguments, HostRespond finished);
    void completePool(QString source, QByteArray bytes, std::shared_ptr<Pool> pool,
                      HostRespond finished);
    HostReply setMusicVolume(const Json& arguments);
    HostReply setSoundVolume(const Json& arguments);
    HostReply playPlantingSound(const Json& arguments);
    Json diagnostics() const;
    void dispose();

    const WindowSystem& windows_;
    AudioBackend& backend_;
    std::deque<Call> queue_;
    bool busy_ = false;
    bool pumping_ = false;
    std::shared_ptr<bool> alive_;

    std::unique_ptr<AudioPlayer> musicPlayer_;
    std::map<QString, Pool> plantingPlayers_;  // sorted by source, as "diagnostics" lists them
    AudioPlayer* plantingPlayer_ = nullptr;     // the player used last; owned by a pool
    std::optional<QString> lastPlantingSource_;
    float soundVolume_ = 0.0F;
};

}  // namespace nuv
