/*
 * Tests how an engine starts, from the loader helpers up to a complete entry point. Gates stand in
 * for slow work: a coroutine parks on one, and the test decides when and in which order the gates
 * open or fail, draining events in between so that waiting coroutines can go on. The screen tests
 * supply their own preparation coroutine and a callback that records the root handed over. The
 * entry point tests run a real engine, so they wait for a condition with a time limit instead.
 */
#include "app/editor_page/editor_workspace.h"
#include "app/startup/entry_points.h"
#include "app/startup/loaders.h"
#include "app/library_page/library_page.h"
#include "app/toolbox/toolbox_root.h"
#include "app/startup/startup_screen.h"
#include "app/app_fixture.h"
#include "domain/errors.h"
#include "editor/asset_bundle.h"
#include "editor/original_assets.h"
#include "platform/language_scope.h"
#include "platform/app_language.h"
#include "platform/window_bridge.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace nuv {
namespace {

using test::drainEvents;
using test::EngineFixture;
using test::Gate;

// The gate and the log are borrowed and must outlive the task. The name is taken by value, so the
// coroutine frame keeps its own copy across the suspension.
QCoro::Task<void> gated(Gate* gate, std::vector<std::string>* log, std::string name) {
    co_await gate->wait();
    log->push_back(name);
}

QCoro::Task<void> failingAt(Gate* gate, const char* message) {
    co_await gate->wait();
    throw StateError(QString::fromUtf8(message));
}

// Moves the task out at the co_await, so each task can be passed here only once. A NuvError yields
// its message, another exception "(other)" and success "(none)", so a comparison with an expected
// message also fails when nothing was thrown.
QCoro::Task<QString> catching(QCoro::Task<void>& task) {
    try {
        co_await std::move(task);
    } catch (const NuvError& error) {
        co_return error.message();
    } catch (...) {
        co_return QStringLiteral("(other)");
    }
    co_return QStringLiteral("(none)");
}

// QCoro::waitFor never returns for a task that throws, so failures are caught inside.
QString failureOf(QCoro::Task<void>& task) { return QCoro::waitFor(catching(task)); }

TEST(LoadersTest, AwaitAllWaitsForEveryLoaderAndReportsTheFirstFailure) {
    // Loader 0 fails first; loader 2 fails later; loader 1 succeeds last.
    Gate first, second, third;
    std::vector<std::string> log;
    bool done = false;
    std::vector<QCoro::Task<void>> loaders;
    loaders.push_back(failingAt(&first, "early"));
    loaders.push_back(gated(&second, &log, "slow"));
    loaders.push_back(failingAt(&third, "late"));
    QCoro::Task<void> all = awaitAll(std::move(loaders));
    // The lambda captures nothing and gets its pointers as parameters. The closure is a temporary
    // that dies at the end of this statement, while parameters live in the coroutine frame until
    // it finishes. Swallowing the exception sets done on success and failure alike.
    QCoro::Task<void> watcher = [](QCoro::Task<void>& all, bool* done) -> QCoro::Task<void> {
        try {
            co_await std::move(all);
        } catch (...) {
        }
        *done = true;
    }(all, &done);
    // Both failing loaders are released while the slow one is still parked. If awaitAll ended at a
    // failure, done would already be true at the next check.
    third.open();
    first.open();
    drainEvents();
    EXPECT_FALSE(done) << "must wait for the slow loader";
    second.open();
    drainEvents();
    EXPECT_TRUE(done);
    EXPECT_EQ(log, std::vector<std::string>{"slow"});

    // Failure order is the order in time, not in the list.
    Gate a, b;
    std::vector<QCoro::Task<void>> more;
    more.push_back(failingAt(&a, "listed first"));
    more.push_back(failingAt(&b, "failed first"));
    QCoro::Task<void> both = awaitAll(std::move(more));
    // The second entry of the list fails before the first one, so a result picked by list position
    // would report "listed first" here.
    b.open();
    a.open();
    EXPECT_EQ(failureOf(both), "failed first");
}

TEST(LoadersTest, OnceOperationSharesItsFirstOutcome) {
    int starts = 0;
    Gate gate;
    OnceOperation once([&]() -> QCoro::Task<void> {
        ++starts;
        co_await gate.wait();
        throw FormatError("坏的");
    });
    // Both waits begin while the operation is still parked on its gate, and a third one begins
    // after it has failed. All three must see the same error from a single start, so a failure is
    // kept and does not cause another attempt.
    QCoro::Task<void> firstWait = once.wait();
    QCoro::Task<void> secondWait = once.wait();
    gate.open();
    EXPECT_EQ(failureOf(firstWait), "坏的");
    EXPECT_EQ(failureOf(secondWait), "坏的");
    QCoro::Task<void> later = once.wait();
    EXPECT_EQ(failureOf(later), "坏的");
    EXPECT_EQ(starts, 1);
}

// Looks the children up afresh on every call, so it keeps no child pointers that could go stale.
// Page 0 of the stacked widget is the spinner. The lookups in text and spinnerShown are
// dereferenced directly, so those children must exist.
struct ScreenProbe {
    StartupScreen* screen;
    QString text() const { return screen->findChild<QLabel*>("startup-text")->text(); }
    bool spinnerShown() const { return screen->findChild<QStackedWidget*>()->currentIndex() == 0; }
    QPushButton* retry() const { return screen->findChild<QPushButton*>("startup-retry"); }
};

TEST(StartupScreenTest, ShowsProgressThenFailureThenTheRootAfterRetry) {
    EngineFixture fixture(EngineRole::Main);
    // One gate per attempt: gates[0] belongs to the first preparation and gates[1] to the retry.
    // Holding them by unique_ptr keeps each address fixed when the vector grows, which matters
    // because a suspended preparation still points to its gate.
    std::vector<std::unique_ptr<Gate>> gates;
    int prepares = 0;
    QWidget* shown = nullptr;
    auto* screen = new StartupScreen(
        *fixture.context, "正在打开庭院…",
        [&]() -> QCoro::Task<QWidget*> {
            ++prepares;
            gates.push_back(std::make_unique<Gate>());
            Gate* gate = gates.back().get();
            co_await gate->wait();
            co_return new QLabel("root");
        },
        [&](QWidget* root) { shown = root; });
    // Declared after the fixture, the gates and the captured locals, so the screen is destroyed
    // first and its callbacks cannot outlive what they refer to.
    std::unique_ptr<StartupScreen> owner(screen);
    ScreenProbe probe{screen};

    EXPECT_EQ(prepares, 0) << "preparation waits until the screen had its turn to draw";
    EXPECT_EQ(probe.text(), "正在打开庭院…");
    EXPECT_TRUE(probe.spinnerShown());
    drainEvents();
    ASSERT_EQ(prepares, 1);
    EXPECT_TRUE(screen->isPreparing());

    gates[0]->fail(std::make_exception_ptr(StateError("素材缺失")));
    drainEvents();
    EXPECT_TRUE(screen->hasFailed());
    EXPECT_EQ(probe.text(), "暂时无法打开，请重试") << "the error itself is not shown";
    EXPECT_FALSE(probe.spinnerShown());
    EXPECT_EQ(probe.retry()->text(), "重试");
    EXPECT_EQ(shown, nullptr);

    // The click alone must bring back the spinner and the first text. The second preparation is
    // counted only after the events have been drained, just as at the first start.
    probe.retry()->click();
    EXPECT_TRUE(probe.spinnerShown());
    EXPECT_EQ(probe.text(), "正在打开庭院…");
    drainEvents();
    ASSERT_EQ(prepares, 2);
    gates[1]->open();
    drainEvents();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(qobject_cast<QLabel*>(shown)->text(), "root");
    EXPECT_FALSE(screen->hasFailed());
    // The callback only stored the pointer, so the test has to delete the root itself.
    delete shown;
}

// A root that is built before it is finished.
class FinishingRoot : public QLabel, public StartupRoot {
  public:
    explicit FinishingRoot(Gate& finished) : QLabel("finishing"), finished_(finished) {}
    // Completes when the gate opens, which lets the test hold a fully built root in its unfinished
    // state. The gate is held by reference and must outlive the widget.
    QCoro::Task<void> untilFinished() override { co_await finished_.wait(); }

  private:
    Gate& finished_;
};

TEST(StartupScreenTest, ARootThatIsStillFinishingStaysCoveredByTheScreen) {
    EngineFixture fixture(EngineRole::Main);
    Gate finished;
    QWidget* shown = nullptr;
    // A QPointer turns null when the widget is deleted, so the later null check also proves that
    // the label is still alive.
    QPointer<FinishingRoot> built;
    auto* screen = new StartupScreen(
        *fixture.context, "正在打开庭院…",
        [&]() -> QCoro::Task<QWidget*> {
            // As the entry points build it: the part that knows sits inside a wrapper.
            auto* wrapper = new QWidget();
            auto* layout = new QVBoxLayout(wrapper);
            // Only this nested label is a StartupRoot; the wrapper that is returned is a plain
            // QWidget. A check of the returned widget alone would miss the pending finish and show
            // the root too early.
            built = new FinishingRoot(finished);
            layout->addWidget(built);
            co_return wrapper;
        },
        [&](QWidget* root) { shown = root; });
    std::unique_ptr<StartupScreen> owner(screen);
    screen->resize(810, 695);
    screen->show();
    drainEvents();
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(shown, nullptr) << "not shown while it finishes";
    EXPECT_TRUE(screen->isPreparing());
    QWidget* face = screen->findChild<QWidget*>("startup-face");
    ASSERT_NE(face, nullptr);
    EXPECT_TRUE(face->isVisible());
    // childAt reports the topmost visible child at that point, so this checks the stacking order.
    // Qt calls a widget visible even when a sibling covers it, which is why the label below can be
    // visible too.
    EXPECT_EQ(screen->childAt(10, 10), face) << "the face covers the root";
    EXPECT_TRUE(built->isVisible()) << "beneath the face the root lays itself out and paints";
    EXPECT_EQ(built->parentWidget()->size(), QSize(810, 695));

    finished.open();
    drainEvents();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isAncestorOf(built));
    EXPECT_FALSE(screen->isPreparing());
    delete shown;
}

// The whole entry point in an engine: start-up screen first, then the root in its place. A
// readable engine uses the build's generated artwork; an unreadable one gets an empty folder,
// where the artwork store finds no manifests.
struct EntryFixture {
    // Declared before the engine and so destroyed after it: the folder with the preferences, and
    // with the assets in the unreadable case, exists for as long as the engine does.
    QTemporaryDir folder;
    std::unique_ptr<Engine> engine;
    EngineContext* context = nullptr;

    EntryFixture(EngineRole role, bool assetsReadable) {
        const QString assets = assetsReadable ? AssetBundle::buildRoot() : folder.path();
        engine = std::make_unique<Engine>("engine", EngineOptions{assets});
        EntryPointRegistry entries;
        entries.add("entry", [this, role](const EngineStart& start) {
            context = &startEngine(start, role, folder.filePath("prefs"));
        });
        engine->run("entry", entries);
    }
    QWidget* content() const { return engine->view()->content(); }
    template <typename T>
    T* find() const { return engine->view()->findChild<T*>(); }
};

TEST(EntryPointTest, EachEngineShowsItsStartupTextThenItsRoot) {
    struct Case {
        EngineRole role;
        const char* startupText;
        const char* title;
        // The object name expected on the root's home widget. Main and Library share
        // "library-page", so their window titles tell them apart.
        const char* home;
    };
    const std::vector<Case> cases = {
        {EngineRole::Main, "正在打开庭院…", "Nuv布阵器", "library-page"},
        {EngineRole::Library, "正在加载存档库…", "", "library-page"},
        {EngineRole::Toolbox, "正在加载工具箱…", "布阵器工具箱", "sidebar-host"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startupText);
        EntryFixture fixture(c.role, true);
        auto* screen = fixture.find<StartupScreen>();
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->findChild<QLabel*>("startup-text")->text(), c.startupText);
        EXPECT_TRUE(qobject_cast<LanguageScope*>(fixture.content())) << "the screen sits in a language scope";
        // Files are read and the repository opened on worker threads.
        ASSERT_TRUE(QTest::qWaitFor([&]() { return fixture.find<StartupScreen>() == nullptr; }, 10000));
        // The start-up screen has left the view by now, so the screen pointer from above must not
        // be used any more.
        auto* root = fixture.find<AppRoot>();
        ASSERT_NE(root, nullptr) << "the root replaces the whole start-up screen";
        EXPECT_EQ(root->windowTitle(), c.title);
        EXPECT_EQ(root->home()->objectName(), c.home);
        if (c.role == EngineRole::Toolbox) {
            auto* host = qobject_cast<SidebarHost*>(root->home());
            ASSERT_NE(host, nullptr);
            ASSERT_NE(host->session(), nullptr);
            EXPECT_NE(host->session()->repository(), nullptr);
            EXPECT_FALSE(host->session()->persistDraft());
            ASSERT_NE(host->page(), nullptr);
            EXPECT_TRUE(host->page()->controller().sidebar());
            EXPECT_FALSE(fixture.context->windowBridge().opening()) << "shown once the host has answered";
        }
        if (c.role == EngineRole::Main) {
            // What comes after the start-up screen is the finished editor: the archive and the
            // workspace open, the windows answered, the board's artwork loaded.
            auto* library = qobject_cast<LibraryPage*>(root->home());
            ASSERT_NE(library, nullptr);
            EXPECT_FALSE(library->isOpening());
            ASSERT_NE(library->workspace(), nullptr);
            ASSERT_NE(library->workspace()->page(), nullptr);
            EXPECT_FALSE(fixture.context->windowBridge().opening());
            EXPECT_FALSE(fixture.context->artwork().loadingImages());
            EXPECT_EQ(fixture.context->exitGuards().size(), 2u) << "the workspace's flush and the page's guard";
        }
    }
}

TEST(EntryPointTest, AFailedLoaderShowsTheRetryScreenAndNoRoot) {
    EntryFixture fixture(EngineRole::Toolbox, false);
    auto* screen = fixture.find<StartupScreen>();
    ASSERT_NE(screen, nullptr);
    // A failed start leaves the screen in place, so the pointer stays usable during the wait. The
    // wait ends as soon as the failure shows, or after ten seconds.
    EXPECT_TRUE(QTest::qWaitFor([&]() { return screen->hasFailed(); }, 10000));
    EXPECT_TRUE(screen->hasFailed());
    EXPECT_EQ(fixture.find<AppRoot>(), nullptr);
}

}  // namespace
}  // namespace nuv
