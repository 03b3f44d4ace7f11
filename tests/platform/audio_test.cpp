/*
 * Runs the audio service against a message channel whose far end is played by the test. The
 * service talks through one of two linked messengers, and the fixture's handler answers on the
 * other and records each call in order. Prepared replies are looked up when a call arrives, so a
 * test can change the host's behaviour between two awaited requests on the same service. The asset
 * files sit in a temporary folder, where tests remove some to provoke load failures.
 */
#include "platform/original_audio.h"

#include "domain/errors.h"

#include "platform/await_task.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <limits>

namespace nuv {
namespace {

// A fake host on the audio channel: answers each method from `replies` (default: null, and true
// for the two that answer a truth value) and records the calls.
class OriginalAudioTest : public ::testing::Test {
protected:
    OriginalAudioTest() {
        Messenger::link(appEnd, hostEnd);
        for (const char* asset : {"background.m4a", "plant1.mp3", "plant2.mp3", "plant_water.mp3"}) {
            writeAsset(asset);
        }
        // Done before any service exists, since makeAudio() is called from the test bodies, so
        // even the first message finds a handler.
        installHost();
    }
    // Each file holds its own name as content, so a test can tell from the bytes sent which asset
    // was read. The function returns void because ASSERT_TRUE needs that; a failed assertion
    // leaves only this helper, and its caller carries on.
    void writeAsset(const char* name) const {
        QDir().mkpath(assets.filePath(QStringLiteral("assets/original/audio")));
        QFile file(assets.filePath(QStringLiteral("assets/original/audio/") + QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(name);
    }
    void installHost() {
        host.setMethodCallHandler([this](const MethodCall& call, const MethodResult& result) {
            calls.push_back(call);
            // The key is method and source, such as "configurePlantingSound:plant2". A call
            // without a source gives "initialize:", with a trailing colon, so a reply stored under
            // plain "initialize" is found by the second lookup instead. The more specific entry
            // wins.
            const std::string key = call.method.toStdString() + ":" +
                                    (call.arguments.contains("source") ? call.arguments["source"].get<std::string>() : "");
            if (auto it = replies.find(key); it != replies.end()) {
                result.reply(it->second);
            } else if (auto m = replies.find(call.method.toStdString()); m != replies.end()) {
                result.reply(m->second);
            } else if (call.method == QLatin1String("setMusicVolume") ||
                       call.method == QLatin1String("playPlantingSound")) {
                result.success(true);
            } else {
                result.success();
            }
        });
    }
    // Flattens the record to "method" or "method:source", so one comparison checks which calls
    // were made, their number and their order. Unlike the reply keys, a call without a source has
    // no trailing colon here.
    std::vector<std::string> methods() const {
        std::vector<std::string> names;
        for (const MethodCall& call : calls) {
            names.push_back(call.method.toStdString() +
                            (call.arguments.contains("source") ? ":" + call.arguments["source"].get<std::string>() : ""));
        }
        return names;
    }
    // `bit` stands in for the random choice between the two planting sounds, which makes the
    // choice predictable; the default draws 0 each time.
    std::unique_ptr<OriginalAudio> makeAudio(std::function<int()> bit = [] { return 0; }) {
        return std::make_unique<OriginalAudio>(MethodChannel(QString::fromLatin1(OriginalAudio::kChannelName), &appEnd),
                                               assets.path(), std::move(bit));
    }

    QTemporaryDir assets;
    // Both messengers are declared before `host`, which keeps a pointer to `hostEnd`. Members are
    // destroyed in reverse order, so the channel goes first.
    Messenger appEnd;
    Messenger hostEnd;
    MethodChannel host{QString::fromLatin1(OriginalAudio::kChannelName), &hostEnd};
    std::map<std::string, ChannelReply> replies;
    std::vector<MethodCall> calls;
};

TEST_F(OriginalAudioTest, InvalidVolumesFailAtOnceAndSendNothing) {
    auto audio = makeAudio();
    // NaN needs its own case: every ordered comparison with it is false, so a check of the form
    // "below 0 or above 1" would let it through.
    for (double volume : {1.5, -0.1, std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity()}) {
        for (int which = 0; which < 2; ++which) {
            // A try block instead of EXPECT_THROW, because the message is checked too. awaitTask
            // rethrows a failure stored in the task, so it does not matter whether the setter
            // throws directly or through its task.
            try {
                test::awaitTask(which == 0 ? audio->setMusicVolume(volume) : audio->setSoundVolume(volume));
                ADD_FAILURE() << "accepted " << volume;
            } catch (const ArgumentError& e) {
                EXPECT_TRUE(e.message().contains(QStringLiteral("必须在 0 到 1 之间"))) << e.message().toStdString();
            }
        }
    }
    // Not even "initialize" was sent, so the range check comes before any loading, and a refused
    // volume leaves the remembered one at 0.
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(audio->status(), QStringLiteral("uninitialized"));
    EXPECT_EQ(audio->lastMusicVolume(), 0.0);
}

TEST_F(OriginalAudioTest, MusicStatusFollowsTheHostsAnswers) {
    auto audio = makeAudio();
    // Two first calls at once load and send the music once.
    auto a = audio->setMusicVolume(0.5);
    // Started before the first task is awaited, so both requests are under way together. The
    // expected list has one "initialize" and then one volume message for each request, in the
    // order they were made.
    auto b = audio->setMusicVolume(0.25);
    test::awaitTask(std::move(a));
    test::awaitTask(std::move(b));
    EXPECT_EQ(methods(), (std::vector<std::string>{"initialize", "setMusicVolume", "setMusicVolume"}));
    EXPECT_EQ(calls[0].arguments["bytes"], channelBytes("background.m4a"));
    EXPECT_EQ(calls[2].arguments["volume"], ChannelValue(0.25));
    EXPECT_EQ(audio->status(), QStringLiteral("playing"));

    // The same false reply reads differently by volume: at 0.0 it means "paused", at 0.5 it means
    // "playbackFailed".
    replies["setMusicVolume"] = ChannelReply::value(false);
    test::awaitTask(audio->setMusicVolume(0.0));
    EXPECT_EQ(audio->status(), QStringLiteral("paused"));
    test::awaitTask(audio->setMusicVolume(0.5));
    EXPECT_EQ(audio->status(), QStringLiteral("playbackFailed"));
    // An error reply is not final. The next request still reaches the host, or its not-implemented
    // reply could not change the status below.
    replies["setMusicVolume"] = ChannelReply::error(QStringLiteral("arguments"), QStringLiteral("x"));
    test::awaitTask(audio->setMusicVolume(0.5));
    EXPECT_EQ(audio->status(), QStringLiteral("error:arguments"));
    replies["setMusicVolume"] = ChannelReply::notImplemented();
    test::awaitTask(audio->setMusicVolume(0.5));
    EXPECT_EQ(audio->status(), QStringLiteral("unsupportedPlatform"));
    // Not-implemented is final, so the count taken here must stay the same after another valid
    // volume.
    const std::size_t sent = calls.size();
    test::awaitTask(audio->setMusicVolume(1.0));
    EXPECT_EQ(calls.size(), sent);  // no further music messages
}

TEST_F(OriginalAudioTest, FirstFailuresShowInTheStatusesAndNeverRaise) {
    struct Case {
        const char* failingMethod;  // answered not-implemented or an error
        ChannelReply reply;
        const char* status;
        const char* missingAsset;  // removed before starting, or nullptr
    };
    const std::vector<Case> cases = {
        {"initialize", ChannelReply::notImplemented(), "unsupportedPlatform", nullptr},
        {"initialize", ChannelReply::error(QStringLiteral("audio_decode_failed"), QStringLiteral("bad")),
         "error:audio_decode_failed", nullptr},
        {"none", ChannelReply(), "missingAsset", "background.m4a"},
    };
    // Each case needs a new service, because these are failures of the first load. The "none" row
    // names no method that is called, so its reply goes unused and only the missing file matters.
    for (const Case& c : cases) {
        replies.clear();
        replies[c.failingMethod] = c.reply;
        // The file stays removed for whatever follows, so this case comes last in the table and
        // the asset is written again after the loop.
        if (c.missingAsset) QFile::remove(assets.filePath(QStringLiteral("assets/original/audio/") + QString::fromLatin1(c.missingAsset)));
        auto audio = makeAudio();
        test::awaitTask(audio->setMusicVolume(0.5));
        EXPECT_EQ(audio->status().toStdString(), c.status);
    }

    // No handler at all: both statuses read unsupportedPlatform and nothing fails.
    writeAsset("background.m4a");
    // Takes the handler away, so calls get no answer from the fixture. Playing a sound must still
    // end normally, since awaitTask would rethrow a failure.
    host.setMethodCallHandler({});
    auto audio = makeAudio();
    test::awaitTask(audio->setMusicVolume(0.5));
    test::awaitTask(audio->setSoundVolume(0.5));
    test::awaitTask(audio->playPlantingSound(false));
    EXPECT_EQ(audio->status(), QStringLiteral("unsupportedPlatform"));
    EXPECT_EQ(audio->soundStatus(), QStringLiteral("unsupportedPlatform"));
}

TEST_F(OriginalAudioTest, ASoundThatCannotBeConfiguredStopsTheRestAndSilencesPlanting) {
    replies["configurePlantingSound:plant2"] =
        ChannelReply::error(QStringLiteral("audio_decode_failed"), QStringLiteral("bad"));
    auto audio = makeAudio();
    // The sounds are configured one after the other. plant1 succeeds and plant2 fails, so
    // plant_water is never sent, and the play request that follows sends nothing either.
    test::awaitTask(audio->setSoundVolume(0.5));
    test::awaitTask(audio->playPlantingSound(true));
    EXPECT_EQ(methods(), (std::vector<std::string>{"configurePlantingSound:plant1", "configurePlantingSound:plant2"}));
    EXPECT_EQ(audio->soundStatus(), QStringLiteral("error:audio_decode_failed"));

    calls.clear();
    replies.clear();
    QFile::remove(assets.filePath(QStringLiteral("assets/original/audio/plant1.mp3")));
    // A second service, because the first already holds its failure. With the first sound's file
    // gone, nothing reaches the host at all.
    auto missing = makeAudio();
    test::awaitTask(missing->setSoundVolume(0.5));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(missing->soundStatus(), QStringLiteral("missingAsset"));
    // Called directly with these arguments it raises an error, whereas the load failure above only
    // shows in the status.
    EXPECT_THROW(test::awaitTask(missing->configurePlantingSound(QString(), QStringLiteral("plant3"))), ArgumentError);
}

TEST_F(OriginalAudioTest, PlantingPicksTheSoundAndAFalseReplySilencesItForGood) {
    int draws = 0;
    // Draws 0, 1, 0, 1 and so on: the first dry planting gets plant1 and the second plant2.
    // Passing true asks for plant_water.
    auto audio = makeAudio([&draws] { return draws++ % 2; });
    test::awaitTask(audio->playPlantingSound(false));  // volume 0: nothing, not even loading
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(audio->soundStatus(), QStringLiteral("uninitialized"));

    test::awaitTask(audio->setSoundVolume(0.75));
    EXPECT_EQ(audio->soundStatus(), QStringLiteral("ready"));
    // Drops the configuration calls, so that only the play messages are compared.
    calls.clear();
    test::awaitTask(audio->playPlantingSound(false));
    test::awaitTask(audio->playPlantingSound(false));
    test::awaitTask(audio->playPlantingSound(true));
    EXPECT_EQ(methods(), (std::vector<std::string>{"playPlantingSound:plant1", "playPlantingSound:plant2",
                                                   "playPlantingSound:plant_water"}));
    EXPECT_EQ(calls[0].arguments["volume"], ChannelValue(0.75));

    replies["playPlantingSound"] = ChannelReply::value(false);
    test::awaitTask(audio->playPlantingSound(true));
    EXPECT_EQ(audio->soundStatus(), QStringLiteral("playbackFailed"));
    calls.clear();
    // After one false reply neither playing nor a new volume sends anything, so the failure lasts
    // for the life of this service.
    test::awaitTask(audio->playPlantingSound(true));
    test::awaitTask(audio->setSoundVolume(0.5));
    EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace nuv
