/*
 * Exercises the language service against a fake host and a preferences file in a temporary folder.
 * The language in force can come from the host, the file or the user's choice, and the tests pin
 * down which one wins and what is then offered back to the host. The fake's answers can be held
 * open, which lets a test place a change, a second save or the service's destruction in the middle
 * of running work. Messages from the host arrive as its `changed` signal, and settle() drains the
 * work they start before results are checked.
 */
#include "domain/errors.h"
#include "platform/app_language.h"
#include "platform/language_host.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QPromise>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

namespace nuv {
namespace {

// The marker separates a file that cannot be opened from an empty one.
QString readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("<none>");
    return QString::fromUtf8(file.readAll());
}

// Returns void because ASSERT_TRUE needs it; a failure ends this helper but not the calling test.
// The file is flushed and closed when `file` goes out of scope.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The host as far as the language service sees it. Calls can be held and released, and
// `likeHost` makes "setLanguage" behave like the real host (adopt, then broadcast "changed").
class FakeHost final : public LanguageHost {
  public:
    std::optional<QString> language;
    // Called anew at every ask, so the answer can depend on the state at that moment.
    std::function<std::optional<QString>()> answer;  // overrides `language` when set
    bool likeHost = false;
    int asks = 0;
    std::vector<std::pair<QString, bool>> offers;
    QString watchedFile;  // its content is recorded at every ask
    QStringList fileAtAsk;

    // The order matters: the ask is counted, the file is recorded and a waiting test is told
    // before the gate is reached, so a test can look at a held ask. The answer is read only after
    // the gate opens, so a language set in the meantime is the one returned.
    QCoro::Task<std::optional<QString>> getLanguage() override {
        ++asks;
        if (!watchedFile.isEmpty()) fileAtAsk << readFile(watchedFile);
        if (asked_) {
            // Finished and then dropped, so one nextAsk() reports one ask and later asks leave it
            // alone.
            asked_->finish();
            asked_.reset();
        }
        if (gate_) {
            // The future is copied because release() destroys the promise. The copy keeps the
            // shared state alive for the suspended coroutine, and several asks can wait on the
            // same gate.
            const QFuture<void> gate = gate_->future();
            co_await gate;
        }
        co_return answer ? answer() : language;
    }

    void setLanguage(const QString& requested, bool initializeOnly) override {
        offers.emplace_back(requested, initializeOnly);
        if (!likeHost) return;
        // An offer that is only meant to initialize does not replace a language the host already
        // has: with "en" set, ("zh", true) keeps "en" and broadcasts "en". With no language set,
        // or without the flag, the request is adopted.
        if (!(initializeOnly && language)) language = requested;
        // Sent from the event loop, so the service never receives the signal while it is still
        // inside its own setLanguage() call. With `this` as context, the timer is dropped if the
        // host is destroyed first.
        QTimer::singleShot(0, this, [this] { emit changed(*language); });
    }

    // Affects only asks made from now on; one already past the gate check is not stopped.
    void hold() { gate_ = started(); }
    void release() {
        if (!gate_) return;
        // Finish comes before reset: destroying a started promise that has not finished would
        // cancel its future instead of completing it normally.
        gate_->finish();
        gate_.reset();
    }
    // Completes at the next ask.
    QFuture<void> nextAsk() {
        asked_ = started();
        return asked_->future();
    }

  private:
    static std::unique_ptr<QPromise<void>> started() {
        auto promise = std::make_unique<QPromise<void>>();
        // Started but not finished, so a coroutine awaiting the future stays suspended until
        // finish() is called.
        promise->start();
        return promise;
    }
    std::unique_ptr<QPromise<void>> gate_;
    std::unique_ptr<QPromise<void>> asked_;
};

using Offers = std::vector<std::pair<QString, bool>>;

// Catches inside a coroutine, so the outer task always ends normally and waitFor() can return.
// `failure` is a reference into the caller's frame, so the caller must stay alive until this task
// ends, as waitTask() does by waiting.
QCoro::Task<void> catching(QCoro::Task<void> task, std::exception_ptr& failure) {
    try {
        co_await task;
    } catch (...) {
        failure = std::current_exception();
    }
}

// QCoro::waitFor never returns when the task throws; this rethrows instead.
void waitTask(QCoro::Task<void> task) {
    std::exception_ptr failure;
    QCoro::waitFor(catching(std::move(task), failure));
    if (failure) std::rethrow_exception(failure);
}

class AppLanguageTest : public ::testing::Test {
  protected:
    // Checked here and not in a constructor, because ASSERT_TRUE needs a void function; a failure
    // here also keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString prefsPath() const { return dir.filePath(QStringLiteral("language-preferences.json")); }
    void writePrefs(const QByteArray& bytes) { writeFile(prefsPath(), bytes); }
    // Runs pending worker jobs and the events they post, without waiting on time.
    static void settle() {
        // A finished job can post an event whose handler starts another job, so a single pass may
        // not be enough. Each round waits for the jobs first and then delivers what they posted.
        for (int i = 0; i < 4; ++i) {
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
        }
    }

    QTemporaryDir dir;
    // Belongs to the fixture, so it outlives the services created in the test bodies, which are
    // given a pointer to it.
    FakeHost host;
};

TEST_F(AppLanguageTest, TextFollowsTheLanguageInForce) {
    AppLanguage language(dir.path(), nullptr);
    const struct {
        const char* source;
        const char* english;
    } cases[] = {
        {"关闭", "Close"},
        {"已删除 3 个存档", "3 archives deleted"},
        {"不在表中", "不在表中"},
    };
    // Before any choice the source text itself is returned. After switching to English, text
    // without a translation still comes back unchanged instead of empty.
    for (const auto& c : cases)
        EXPECT_EQ(language.text(QString::fromUtf8(c.source)), QString::fromUtf8(c.source));
    waitTask(language.setLanguage(QStringLiteral("en")));
    for (const auto& c : cases)
        EXPECT_EQ(language.text(QString::fromUtf8(c.source)), QString::fromUtf8(c.english));
}

TEST_F(AppLanguageTest, NoHostAndNoFileSettlesOnChineseAndOffersIt) {
    AppLanguage language(dir.path(), &host);
    waitTask(language.load());
    EXPECT_EQ(language.locale(), QStringLiteral("zh"));
    EXPECT_TRUE(language.isResolved());
    EXPECT_FALSE(language.isHostConfirmed());
    // The flag is true, so this offer only fills a gap and leaves a language the host already has.
    // The host gave no valid answer, which is why the service is resolved but not confirmed.
    EXPECT_EQ(host.offers, (Offers{{QStringLiteral("zh"), true}}));
    EXPECT_FALSE(QFile::exists(prefsPath()));  // only the user's choice writes the file
}

TEST_F(AppLanguageTest, WithoutAPreferencesFolderNothingIsStored) {
    AppLanguage language(QString(), &host);
    waitTask(language.load());
    EXPECT_TRUE(language.isResolved());
    EXPECT_EQ(host.offers, (Offers{{QStringLiteral("zh"), true}}));
    waitTask(language.setLanguage(QStringLiteral("en")));
    EXPECT_EQ(language.locale(), QStringLiteral("en"));
    // With an empty folder, a carelessly joined path would land in the working directory; this
    // checks that no such file appears.
    EXPECT_FALSE(QFile::exists(QStringLiteral("language-preferences.json")));
}

TEST_F(AppLanguageTest, TheHostsLanguageWinsAndEndsLoading) {
    // File and host disagree on purpose, so the result shows which of them wins.
    writePrefs(R"({"language":"zh"})");
    host.language = QStringLiteral("en");
    AppLanguage language(dir.path(), &host);
    int changes = 0;
    QObject::connect(&language, &AppLanguage::localeChanged, [&] { ++changes; });
    auto first = language.load();
    auto second = language.load();  // shares the running load
    waitTask(std::move(first));
    waitTask(std::move(second));
    EXPECT_EQ(language.locale(), QStringLiteral("en"));
    EXPECT_TRUE(language.isHostConfirmed());
    // Two overlapping loads lead to one ask and one signal. Once the host has confirmed, a further
    // load() does not ask again.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(host.asks, 1);
    EXPECT_TRUE(host.offers.empty());
    waitTask(language.load());
    EXPECT_EQ(host.asks, 1);
}

TEST_F(AppLanguageTest, TheFileDecidesWhileTheHostHasNoValidAnswer) {
    struct Case {
        const char* name;
        std::optional<QString> hostAnswer;
        QByteArray file;
        QString locale;
        bool resolved;
        Offers offers;
    };
    const Case cases[] = {
        {"english file", std::nullopt, R"({"language":"en"})", "en", true, {{"en", true}}},
        {"host answers junk", QStringLiteral("fr"), R"({"language":"en"})", "en", true, {{"en", true}}},
        {"not json", std::nullopt, "{language", "zh", false, {}},
        {"unknown language", std::nullopt, R"({"language":"fr"})", "zh", false, {}},
        {"not an object", std::nullopt, R"(["en"])", "zh", false, {}},
        {"number", std::nullopt, R"({"language":1})", "zh", false, {}},
    };
    // Host and service are new for each row, since offers and the resolved state would otherwise
    // carry over. A damaged file differs from an absent one: the language stays "zh", but it is
    // not resolved and nothing is offered to the host.
    for (const Case& c : cases) {
        FakeHost caseHost;
        caseHost.language = c.hostAnswer;
        writePrefs(c.file);
        AppLanguage language(dir.path(), &caseHost);
        waitTask(language.load());
        EXPECT_EQ(language.locale(), c.locale) << c.name;
        EXPECT_EQ(language.isResolved(), c.resolved) << c.name;
        EXPECT_FALSE(language.isHostConfirmed()) << c.name;
        EXPECT_EQ(caseHost.offers, c.offers) << c.name;
    }
}

TEST_F(AppLanguageTest, AChangeWhileLoadingDropsTheLoadsResult) {
    writePrefs(R"({"language":"en"})");
    AppLanguage language(dir.path(), &host);
    // Held before load() starts, so the load is certain to be waiting for its answer when the
    // change arrives.
    host.hold();
    auto loading = language.load();
    emit host.changed(QStringLiteral("zh"));  // its own ask is held too
    host.release();
    waitTask(std::move(loading));
    settle();
    // One ask comes from the load and one from the change. The host has no language to give, so
    // the change's own "zh" is taken, although the file says "en".
    EXPECT_EQ(host.asks, 2);
    EXPECT_EQ(language.locale(), QStringLiteral("zh"));  // the file was not taken
    EXPECT_TRUE(language.isHostConfirmed());
    EXPECT_TRUE(host.offers.empty());
}

TEST_F(AppLanguageTest, ChangedMessagesTakeTheHostsAnswer) {
    struct Case {
        const char* event;
        std::optional<QString> hostAnswer;
        QString locale;
        int asks;
    };
    const Case cases[] = {
        {"en", QStringLiteral("en"), "en", 1},
        {"en", std::nullopt, "en", 1},          // host silent: the event's language
        {"en", QStringLiteral("zh"), "zh", 1},  // the host's answer beats the event
        {"fr", QStringLiteral("en"), "zh", 0},  // ignored
        {"", QStringLiteral("en"), "zh", 0},    // argument without a language
    };
    for (const Case& c : cases) {
        FakeHost caseHost;
        AppLanguage language(dir.path(), &caseHost);
        // There is no file, so this settles on "zh", the starting point for every row. The offer
        // it makes has no effect on the host, because `likeHost` is off.
        waitTask(language.load());  // installs the handler; the host has no language yet
        // Set only after loading, so it can reach the service only through the ask that the change
        // triggers.
        caseHost.language = c.hostAnswer;
        // Counts from here to leave out the ask made by load(). Rows with an unsupported event
        // must add none, which shows they are dropped before the host is asked.
        const int asksBefore = caseHost.asks;
        emit caseHost.changed(QString::fromUtf8(c.event));
        settle();
        EXPECT_EQ(language.locale(), c.locale) << c.event;
        EXPECT_EQ(caseHost.asks - asksBefore, c.asks) << c.event;
    }
}

TEST_F(AppLanguageTest, SetLanguageRefusesOtherLanguagesAtOnce) {
    AppLanguage language(dir.path(), &host);
    // The task is not awaited, so the exception has to come from the call itself. The second value
    // shows that the check is case-sensitive.
    EXPECT_THROW(language.setLanguage(QStringLiteral("fr")), ArgumentError);
    EXPECT_THROW(language.setLanguage(QStringLiteral("EN")), ArgumentError);
    EXPECT_EQ(language.locale(), QStringLiteral("zh"));
    EXPECT_FALSE(language.isResolved());
    EXPECT_TRUE(host.offers.empty());
}

TEST_F(AppLanguageTest, SetLanguageSwitchesTellsTheHostAndSaves) {
    host.likeHost = true;
    AppLanguage language(dir.path(), &host);
    // Kept without awaiting, so the next two checks see what happens during the call: the switch
    // and the message to the host do not wait for the file.
    auto saving = language.setLanguage(QStringLiteral("en"));
    EXPECT_EQ(language.locale(), QStringLiteral("en"));  // before the save completes
    EXPECT_EQ(host.offers, (Offers{{QStringLiteral("en"), false}}));
    waitTask(std::move(saving));
    // The fake's broadcast is queued on the event loop and may still be pending when the save
    // ends, so it is handled before the checks.
    settle();
    EXPECT_EQ(readFile(prefsPath()), QStringLiteral(R"({"language":"en"})"));
    EXPECT_TRUE(language.isHostConfirmed());
    EXPECT_EQ(language.locale(), QStringLiteral("en"));

    // Has no host, so the language can only come from the saved file.
    AppLanguage restarted(dir.path(), nullptr);
    waitTask(restarted.load());
    EXPECT_EQ(restarted.locale(), QStringLiteral("en"));
}

TEST_F(AppLanguageTest, QuickChoicesAreSavedOneAfterTheOther) {
    host.watchedFile = prefsPath();
    AppLanguage language(dir.path(), &host);
    host.hold();
    // Requested before the choice is made; otherwise the ask could pass before anyone was
    // listening for it.
    QFuture<void> firstAsk = host.nextAsk();
    auto first = language.setLanguage(QStringLiteral("en"));
    QCoro::waitFor(qCoro(firstAsk).waitForFinished());  // the first save wrote and now waits for the host
    // The language changes at once, but its save has to queue behind the first, which is stuck at
    // the gate. settle() gives it every chance to start wrongly.
    auto second = language.setLanguage(QStringLiteral("zh"));
    settle();
    EXPECT_EQ(host.asks, 1);  // the second save has not started
    EXPECT_EQ(readFile(prefsPath()), QStringLiteral(R"({"language":"en"})"));
    host.release();
    waitTask(std::move(first));
    // Of the three recorded asks, the first two belong to the first save: it wrote "en", found
    // "zh" in force and wrote again. The third comes from the second save, which writes "zh" once
    // more.
    waitTask(std::move(second));
    // The first save saw the language change and wrote again with the language then in force.
    EXPECT_EQ(host.fileAtAsk,
              (QStringList{R"({"language":"en"})", R"({"language":"zh"})", R"({"language":"zh"})"}));
    EXPECT_EQ(readFile(prefsPath()), QStringLiteral(R"({"language":"zh"})"));
    EXPECT_EQ(language.locale(), QStringLiteral("zh"));
}

TEST_F(AppLanguageTest, AFailedSaveWithTheHostSilentPutsThePreviousLanguageBack) {
    // A regular file where the folder should be: the folder cannot be made.
    writeFile(dir.filePath(QStringLiteral("blocker")), "x");
    // The parent of this folder is a regular file, so creating the folder fails on every attempt,
    // whatever rights the test runs with.
    AppLanguage language(dir.filePath(QStringLiteral("blocker/prefs")), &host);
    QStringList seen;
    QObject::connect(&language, &AppLanguage::localeChanged, [&](const QString& locale) { seen << locale; });
    EXPECT_THROW(waitTask(language.setLanguage(QStringLiteral("en"))), FileSystemError);
    EXPECT_EQ(language.locale(), QStringLiteral("zh"));
    // The switch shows at once and is undone after the failure, so listeners hear both changes.
    // The host is also told both, each time without the initialize-only flag, so that it does not
    // keep "en".
    EXPECT_EQ(seen, (QStringList{"en", "zh"}));
    EXPECT_EQ(host.offers, (Offers{{QStringLiteral("en"), false}, {QStringLiteral("zh"), false}}));
}

TEST_F(AppLanguageTest, ASaveThatNeverSettlesFailsAfterEightAttempts) {
    AppLanguage language(dir.path(), &host);
    // A host that always holds the other language: every attempt adopts it and starts again.
    host.answer = [&]() -> std::optional<QString> {
        // Reads the locale at the time of the ask: with "en" in force it answers "zh", the service
        // adopts that, and the next ask gets "en". The two can never agree.
        return language.locale() == QStringLiteral("zh") ? QStringLiteral("en") : QStringLiteral("zh");
    };
    try {
        waitTask(language.setLanguage(QStringLiteral("en")));
        ADD_FAILURE() << "the save settled";
    } catch (const FileSystemError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Language changed during preference save"));
        EXPECT_TRUE(error.path().isEmpty());
    }
    // Every attempt asks the host once, so the count shows that the retries are bounded.
    EXPECT_EQ(host.asks, AppLanguage::kMaxSaveAttempts + 1);  // one more ask after the failure
    EXPECT_TRUE(language.isHostConfirmed());
}

TEST_F(AppLanguageTest, DestroyedWhileWaitingForTheHost) {
    auto language = std::make_unique<AppLanguage>(dir.path(), &host);
    host.hold();
    auto loading = language->load();
    auto saving = language->setLanguage(QStringLiteral("en"));
    // Destroyed with a load and a save still unfinished. The host stays alive, so the held ask can
    // still complete.
    language.reset();
    // Opened only now, so the waiting work resumes when its service is already gone. Both tasks
    // must still end, or the waits below would not return.
    host.release();
    waitTask(std::move(loading));
    waitTask(std::move(saving));
    // Also runs whatever jobs and events are left over, so that a late access to the destroyed
    // service would happen inside this test.
    settle();
    SUCCEED();  // nothing touched the destroyed object (checked under the sanitizers)
}

}  // namespace
}  // namespace nuv
