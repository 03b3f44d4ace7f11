/*
 * Sends method calls to an AudioChannel and checks both the replies and what happened to the
 * players behind it. A fake backend makes players whose state the tests share, so a test can read
 * or change a player that the channel owns. The fixture's call helper expects the reply before
 * handle returns; the test of queued calls defers the backend and talks to the channel directly. A
 * last test runs the real Qt backend on a generated WAV and on garbage, waiting on the event loop
 * for its answers.
 */
#include "host/audio_channel.h"

#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "reply_probes.h"

#include <cmath>
#include <limits>

namespace nuv {
namespace {

using test::codeOf;
using test::messageOf;
using test::valueOf;

// Held jointly by the player and the test, so it can still be read after the channel has destroyed
// the player. Volume starts at -1, which is no valid volume, so a later 0 proves that the channel
// set it.
struct FakePlayerState {
    float volume = -1.0F;
    int loops = 0;
    bool playing = false;
    int rewinds = 0;
    int stops = 0;
    int plays = 0;
};

// Playing starts and ends just by calls, or by a test clearing the flag to stand for a sound that
// has run out. Stops are counted but pauses are not, and rewinding leaves nothing but a count.
class FakePlayer final : public AudioPlayer {
public:
    explicit FakePlayer(std::shared_ptr<FakePlayerState> state) : state_(std::move(state)) {}
    void setVolume(float volume) override { state_->volume = volume; }
    float volume() const override { return state_->volume; }
    void setLoopForever() override { state_->loops = -1; }
    int loops() const override { return state_->loops; }
    bool play() override {
        ++state_->plays;
        state_->playing = true;
        return true;
    }
    void pause() override { state_->playing = false; }
    void stop() override {
        ++state_->stops;
        state_->playing = false;
    }
    void rewind() override { ++state_->rewinds; }
    bool isPlaying() const override { return state_->playing; }

private:
    std::shared_ptr<FakePlayerState> state_;
};

// Bytes "bad" fail to decode; the n-th player listed in `unpreparable` (counted from 0 over all
// players made) cannot be prepared. With `deferred`, completions wait for complete().
class FakeBackend final : public AudioBackend {
public:
    // Gives one of three results: a decode error, a failed preparation or a player. The number is
    // used up on failures too, while just the successes enter the players list, so a player's
    // number and its place in that list can differ.
    void makePlayer(const QByteArray& bytes, Done done) override {
        const int index = made++;
        Made result;
        if (bytes == "bad") {
            result.decodeError = QStringLiteral("not audio");
        } else if (unpreparable.contains(index)) {
            result.prepareFailed = true;
        } else {
            auto state = std::make_shared<FakePlayerState>();
            players.push_back(state);
            result.player = std::make_unique<FakePlayer>(state);
        }
        if (deferred) {
            // std::function needs a callable that can be copied, and the result owns its player
            // through a unique_ptr. Moving it into a shared_ptr makes the lambda copyable; the
            // result is moved out when it runs, so it may run once.
            pending.push_back([done, r = std::make_shared<Made>(std::move(result))]() mutable {
                done(std::move(*r));
            });
        } else {
            done(std::move(result));
        }
    }
    void complete() {
        while (!pending.empty()) {
            // Taken off the queue before it runs, because a completion may start the next queued
            // call and add another entry. The loop goes on until those are done as well.
            auto next = std::move(pending.front());
            pending.erase(pending.begin());
            next();
        }
    }

    int made = 0;
    QList<int> unpreparable;
    bool deferred = false;
    std::vector<std::function<void()>> pending;
    std::vector<std::shared_ptr<FakePlayerState>> players;
};

// A test clears the editor pointer to act as if the window had been closed.
class FakeWindows final : public WindowSystem {
public:
    QWidget* editorWindow() const override { return editor; }
    QWidget* keyWindow() const override { return nullptr; }
    QString documentsFolder() const override { return {}; }
    QWidget* editor = nullptr;
};

Json bytes(const char* text) {
    const std::string s(text);
    return Json::binary(std::vector<std::uint8_t>(s.begin(), s.end()));
}

// Builds an object whatever the number of members, where the braces of Json itself could also be
// read as an array. A repeated key keeps its last value.
Json args(std::initializer_list<std::pair<const char*, Json>> members) {
    Json map = Json::object();
    for (const auto& [key, value] : members) {
        map[key] = value;
    }
    return map;
}

// The channel is declared last, so it is built after the window system and backend it is given and
// destroyed before them. The editor is set in the constructor body, before a test makes its first
// call.
class AudioChannelTest : public ::testing::Test {
protected:
    AudioChannelTest() { windows.editor = &window; }

    // Needs a reply before handle returns, because the lambda writes to a local variable. Do not
    // use it while the backend is deferred. Without a reply the test is marked failed and a
    // not-implemented reply stands in, so the caller can go on.
    HostReply call(const char* method, const Json& arguments = Json::object()) {
        std::optional<HostReply> reply;
        channel.handle(QString::fromLatin1(method), arguments, [&](HostReply r) { reply = r; });
        EXPECT_TRUE(reply.has_value()) << method;
        return reply.value_or(HostNotImplemented{});
    }
    // Returns void because ASSERT needs that. A failure leaves this helper, not the test that
    // called it.
    void configure(const char* source) {
        ASSERT_EQ(valueOf(call("configurePlantingSound", args({{"bytes", bytes("snd")},
                                                               {"source", source}}))),
                  Json());
    }

    QWidget window;
    FakeWindows windows;
    FakeBackend backend;
    AudioChannel channel{windows, backend};
};

TEST_F(AudioChannelTest, VolumeTableIsCheckedBeforeAnythingElse) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Covers values just outside both ends, the non-finite numbers, and types that must not be
    // converted: text, a boolean and null.
    const std::vector<Json> refused = {Json(1.5),  Json(-0.1), Json(nan), Json(inf),
                                       Json(-inf), Json("0.5"), Json(true), Json()};
    for (const Json& volume : refused) {
        for (const char* method : {"setMusicVolume", "setSoundVolume"}) {
            const HostReply reply = call(method, args({{"volume", volume}}));
            EXPECT_EQ(codeOf(reply), "arguments") << method << " " << volume.dump();
            EXPECT_EQ(messageOf(reply), "音量必须在 0 到 1 之间");
        }
    }
    // A missing volume is refused just like a null one.
    EXPECT_EQ(codeOf(call("setSoundVolume", Json::object())), "arguments");
    // Music is checked for a player only after the volume.
    EXPECT_EQ(codeOf(call("setMusicVolume", args({{"volume", 1}}))), "not_initialized");
    EXPECT_EQ(messageOf(call("setMusicVolume", args({{"volume", 0.0}}))), "背景音乐未加载");
    // Whole numbers are taken as well as fractions, and both ends of the range are included. No
    // sound has been configured here, so setting the sound volume does not depend on one.
    for (const Json& volume : {Json(0), Json(1), Json(0.25)}) {
        EXPECT_EQ(valueOf(call("setSoundVolume", args({{"volume", volume}}))), Json());
    }
}

TEST_F(AudioChannelTest, MusicLoopsPausesAndResumesAndIsNotReplaced) {
    ASSERT_EQ(valueOf(call("initialize", args({{"bytes", bytes("music")}}))), Json());
    ASSERT_EQ(backend.players.size(), 1U);
    const auto music = backend.players[0];
    // Loading sets endless looping and volume 0 but does not start the music; the first volume
    // above 0 does.
    EXPECT_EQ(music->loops, -1);
    EXPECT_EQ(music->volume, 0.0F);
    EXPECT_FALSE(music->playing);

    // The reply tells whether music plays after the call: true for 0.5, false for 0, which pauses
    // it.
    EXPECT_EQ(valueOf(call("setMusicVolume", args({{"volume", 0.5}}))), Json(true));
    EXPECT_TRUE(music->playing);
    EXPECT_EQ(music->volume, 0.5F);
    EXPECT_EQ(valueOf(call("setMusicVolume", args({{"volume", 0.75}}))), Json(true));
    EXPECT_EQ(music->plays, 1);  // already playing: not started again
    EXPECT_EQ(valueOf(call("setMusicVolume", args({{"volume", 0}}))), Json(false));
    EXPECT_FALSE(music->playing);
    EXPECT_EQ(valueOf(call("setMusicVolume", args({{"volume", 0.5}}))), Json(true));

    // A second initialize neither decodes nor replaces.
    EXPECT_EQ(valueOf(call("initialize", args({{"bytes", bytes("bad")}}))), Json());
    // The bytes given above would fail to decode, so the success reply and the unchanged count
    // show that the backend was not asked again. The volume of 0.5 survives too.
    EXPECT_EQ(backend.made, 1);
    EXPECT_EQ(valueOf(call("diagnostics"))["musicVolume"], Json(0.5));
}

TEST_F(AudioChannelTest, InitializeFailuresKeepNoMusic) {
    EXPECT_EQ(messageOf(call("initialize", Json::object())), "缺少音频数据");
    EXPECT_EQ(codeOf(call("initialize", args({{"bytes", "text, not bytes"}}))), "arguments");
    const HostReply undecodable = call("initialize", args({{"bytes", bytes("bad")}}));
    EXPECT_EQ(codeOf(undecodable), "audio_decode_failed");
    EXPECT_EQ(messageOf(undecodable), "not audio");
    // The count is the number the next player will get, so exactly the player of the following
    // call fails to prepare.
    backend.unpreparable = {backend.made};
    const HostReply unprepared = call("initialize", args({{"bytes", bytes("music")}}));
    EXPECT_EQ(codeOf(unprepared), "prepare_failed");
    EXPECT_EQ(messageOf(unprepared), "无法准备音频");
    EXPECT_EQ(valueOf(call("diagnostics"))["musicLoaded"], Json(false));
}

TEST_F(AudioChannelTest, ConfigureBuildsPoolsAndARefusedCallChangesNothing) {
    EXPECT_EQ(messageOf(call("configurePlantingSound", args({{"bytes", bytes("snd")},
                                                             {"source", "plant3"}}))),
              "未知种植音效");
    EXPECT_EQ(valueOf(call("configurePlantingSound", args({{"bytes", bytes("snd")}}))), Json());
    // An unknown source is refused after a player was made from the bytes, so number 0 belongs to
    // the refused call and 1 to 3 to the pool. Without a source the pool goes to plant1.
    ASSERT_EQ(backend.players.size(), 4U);  // the refused call's player plus a pool of three
    EXPECT_EQ(valueOf(call("diagnostics"))["soundSources"], Json::array({"plant1"}));

    EXPECT_EQ(valueOf(call("playPlantingSound", args({{"volume", 0.5}}))), Json(true));
    // Number 1 is the first player of the pool, and the sound starts on it.
    const auto firstOfOldPool = backend.players[1];
    ASSERT_TRUE(firstOfOldPool->playing);

    // The third player of a new pool cannot be prepared: the old pool stays and keeps playing.
    backend.unpreparable = {backend.made + 2};
    // Four players exist so far, so the new pool would take numbers 4 to 6, and 6 fails.
    const HostReply refused =
        call("configurePlantingSound", args({{"bytes", bytes("snd")}, {"source", "plant1"}}));
    EXPECT_EQ(codeOf(refused), "prepare_failed");
    EXPECT_EQ(messageOf(refused), "无法准备种植音效");
    // The old player must not even have been stopped and restarted, which the stop count would
    // show.
    EXPECT_TRUE(firstOfOldPool->playing);
    EXPECT_EQ(firstOfOldPool->stops, 0);

    // Configuring again replaces the pool and stops the old players.
    configure("plant1");
    EXPECT_FALSE(firstOfOldPool->playing);
    configure("plant_water");
    EXPECT_EQ(valueOf(call("diagnostics"))["soundSources"],
              Json::array({"plant1", "plant_water"}));
}

TEST_F(AudioChannelTest, AtMostThreeOverlapAndTheFourthCountsAsPlayed) {
    configure("plant2");
    call("setSoundVolume", args({{"volume", 0.5}}));
    // Copies the shared states of the three players configured so far.
    const auto pool = std::vector(backend.players.begin(), backend.players.end());
    // The first three calls each take a free player. The fourth finds them busy and starts
    // nothing, yet still answers true, so four true replies go with three plays in total.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(valueOf(call("playPlantingSound",
                               args({{"source", "plant2"}, {"volume", 0.25}}))),
                  Json(true));
    }
    int plays = 0;
    for (const auto& player : pool) {
        EXPECT_TRUE(player->playing);
        EXPECT_EQ(player->volume, 0.25F);
        plays += player->plays;
    }
    EXPECT_EQ(plays, 3);

    // A player that has finished is taken again, rewound first.
    pool[1]->playing = false;
    EXPECT_EQ(valueOf(call("playPlantingSound", args({{"source", "plant2"}}))), Json(true));
    // Two plays and two rewinds: the player was rewound before its first start as well.
    EXPECT_EQ(pool[1]->plays, 2);
    EXPECT_EQ(pool[1]->rewinds, 2);
    EXPECT_EQ(pool[1]->volume, 0.5F);  // no volume given: the sound volume

    // Volume 0 silences the players at once instead of waiting for the next sound.
    call("setSoundVolume", args({{"volume", 0}}));
    for (const auto& player : pool) {
        EXPECT_FALSE(player->playing);
        EXPECT_EQ(player->volume, 0.0F);
    }
    // At sound volume 0 the request succeeds but answers false, while a source without a pool is
    // an error.
    EXPECT_EQ(valueOf(call("playPlantingSound", args({{"source", "plant2"}}))), Json(false));
    EXPECT_EQ(codeOf(call("playPlantingSound", args({{"source", "plant_water"}}))),
              "missing_asset");
    EXPECT_EQ(messageOf(call("playPlantingSound",
                             args({{"source", "plant2"},
                                   {"volume", std::numeric_limits<double>::quiet_NaN()}}))),
              "音量无效");
    const Json diagnostics = valueOf(call("diagnostics"));
    // The refused request for plant_water has not replaced the last source.
    EXPECT_EQ(diagnostics["lastPlantingSource"], Json("plant2"));
    EXPECT_EQ(diagnostics["soundPlaying"], Json(false));
}

// The second call arrives while the first still waits for its player. Run at once it would find no
// music and be refused; the true reply shows that it waited and then saw the loaded music.
TEST_F(AudioChannelTest, CallsRunOneAfterAnotherWhileAPlayerIsMade) {
    backend.deferred = true;
    std::vector<std::string> order;
    channel.handle(QStringLiteral("initialize"), args({{"bytes", bytes("music")}}),
                   [&](const HostReply& r) { order.push_back("init:" + valueOf(r).dump()); });
    channel.handle(QStringLiteral("setMusicVolume"), args({{"volume", 1}}),
                   [&](const HostReply& r) { order.push_back("volume:" + valueOf(r).dump()); });
    EXPECT_TRUE(order.empty());
    backend.complete();
    EXPECT_EQ(order, (std::vector<std::string>{"init:null", "volume:true"}));
}

TEST_F(AudioChannelTest, FreshDiagnosticsDisposeAndClosedWindow) {
    // Compared as text because Json equality takes 0 and 0.0 as equal, while the text also fixes
    // the order of the keys and how each number is written.
    EXPECT_EQ(writeJson(valueOf(call("diagnostics"))),
              R"({"musicLoaded":false,"musicPlaying":false,"musicVolume":0,"musicLoops":0,)"
              R"("soundLoaded":false,"soundSources":[],"lastPlantingSource":null,)"
              R"("soundPlaying":false,"soundVolume":0.0})");
    EXPECT_TRUE(std::holds_alternative<HostNotImplemented>(call("unknownMethod")));

    call("initialize", args({{"bytes", bytes("music")}}));
    configure("plant1");
    call("setSoundVolume", args({{"volume", 0.5}}));
    EXPECT_EQ(valueOf(call("dispose")), Json());
    // Disposing drops the music and the sound pools but keeps the sound volume of 0.5.
    const Json diagnostics = valueOf(call("diagnostics"));
    EXPECT_EQ(diagnostics["musicLoaded"], Json(false));
    EXPECT_EQ(diagnostics["soundSources"], Json::array());
    EXPECT_EQ(diagnostics["soundVolume"], Json(0.5));

    // With no editor window even an unknown method answers closed, so the window is checked before
    // the method name.
    windows.editor = nullptr;
    for (const char* method : {"initialize", "diagnostics", "unknownMethod"}) {
        const HostReply reply = call(method, args({{"bytes", bytes("music")}}));
        EXPECT_EQ(codeOf(reply), "closed");
        EXPECT_EQ(messageOf(reply), "窗口已关闭");
    }
}

// The Qt backend on real bytes: a short PCM WAV decodes (a machine without an output device may
// then refuse to prepare it); garbage gives the decoder's message.
QByteArray shortWav() {
    // A tenth of a second at 8000 samples per second gives 800 samples of 16 bits, or 1600 bytes.
    const int rate = 8000;
    const int samples = rate / 10;
    QByteArray pcm(samples * 2, '\0');
    for (int i = 0; i < samples; ++i) {
        const auto value = static_cast<qint16>(8000.0 * std::sin(i * 2.0 * M_PI * 440.0 / rate));
        // WAV stores samples with the low byte first, so the bytes are split by hand and do not
        // depend on the machine's byte order.
        pcm[2 * i] = static_cast<char>(value & 0xff);
        pcm[2 * i + 1] = static_cast<char>((value >> 8) & 0xff);
    }
    auto le32 = [](quint32 v) {
        QByteArray b(4, '\0');
        for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xff);
        return b;
    };
    auto le16 = [](quint16 v) {
        QByteArray b(2, '\0');
        b[0] = static_cast<char>(v & 0xff);
        b[1] = static_cast<char>(v >> 8);
        return b;
    };
    // The RIFF size counts what follows it: 4 bytes for WAVE, 24 for the format chunk, 8 for the
    // data header and the samples, here 36 + 1600 = 1636. The format is PCM with one channel,
    // 16000 bytes per second, 2 bytes per frame and 16 bits per sample.
    QByteArray wav = "RIFF" + le32(36 + pcm.size()) + "WAVEfmt " + le32(16) + le16(1) + le16(1) +
                     le32(rate) + le32(rate * 2) + le16(2) + le16(16) + "data" + le32(pcm.size()) +
                     pcm;
    return wav;
}

TEST(QtAudioBackendSmoke, DecodesRealBytesAndRefusesGarbage) {
    QtAudioBackend backend;
    std::optional<AudioBackend::Made> good;
    backend.makePlayer(shortWav(), [&](AudioBackend::Made made) { good = std::move(made); });
    // The answer may come through the event loop, so the wait keeps it running, for up to 20
    // seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return good.has_value(); }, 20000));
    EXPECT_TRUE(good->decodeError.isEmpty()) << good->decodeError.toStdString();
    // Decoding must work on any machine, but either outcome of preparing is accepted.
    EXPECT_TRUE(good->player != nullptr || good->prepareFailed);

    std::optional<AudioBackend::Made> bad;
    backend.makePlayer(QByteArray(4096, '\x5a'),
                       [&](AudioBackend::Made made) { bad = std::move(made); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return bad.has_value(); }, 20000));
    EXPECT_FALSE(bad->decodeError.isEmpty());
    EXPECT_EQ(bad->player, nullptr);
}

}  // namespace
}  // namespace nuv
