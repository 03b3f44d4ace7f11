// How long the host's file panel holds the GUI thread when it changes to a folder of 10,000 and
// of 100,000 files, beside Qt's stock file dialog (with the same cheap kinds, as the host used to
// show it) over the same folder in the same run. For each: the longest time the event loop did
// not run (goal 50 ms) and the time until the whole folder is listed; for the host's panel also a
// sort by size, a wildcard filter, letters typed over the list and closing the panel.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <functional>

#include "host/file_panel.h"
#include "host/platform_backends.h"

namespace {

using namespace nuv;

// Runs the event loop, pass after pass, until `done` holds or `ms` have gone.
bool runUntil(const std::function<bool()>& done, qint64 ms) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::usleep(200);
    }
    return true;
}

struct Stall {
    double longestMs = 0;
    double doneMs = 0;  // from the act until `done` held
};

// Runs `act` from the event loop and then the loop itself until `done` holds and 300 ms more; a
// 1 ms timer notes the longest gap between its ticks, the longest the loop did not run.
Stall measure(const std::function<void()>& act, const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = clock.nsecsElapsed();
    Stall stall;
    QTimer ticks;
    ticks.setInterval(1);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        stall.longestMs = std::max(stall.longestMs, double(now - lastTick) / 1e6);
        lastTick = now;
    });
    ticks.start();
    qint64 acted = 0;
    QTimer::singleShot(0, [&] {
        acted = clock.nsecsElapsed();
        if (act) act();
    });
    if (!runUntil([&] { return acted != 0 && done(); }, 600'000)) std::fprintf(stderr, "never done\n");
    stall.doneMs = double(clock.nsecsElapsed() - acted) / 1e6;
    runUntil([] { return false; }, 300);
    return stall;
}

void makeFolder(const QString& folder, int count) {
    static const char* const suffixes[] = {".json", ".png", ".txt", ".nuvf.json", ""};
    for (int i = 0; i < count; ++i) {
        QFile file(QStringLiteral("%1/formation-%2%3")
                       .arg(folder)
                       .arg(i, 6, 10, QLatin1Char('0'))
                       .arg(QLatin1String(suffixes[i % 5])));
        if (!file.open(QIODevice::WriteOnly)) std::abort();
    }
}

void filePanelStalls(benchmark::State& state) {
    const int count = int(state.range(0));
    QTemporaryDir folder;
    makeFolder(folder.path(), count);
    for (auto _ : state) {
        QWidget window;
        window.resize(400, 300);
        window.show();

        // The host's panel, opened on another folder and changed to the large one.
        QtFilePanels panels;
        QTemporaryDir start;
        panels.chooseSavePath(&window, start.path(), QStringLiteral("a.json"), [](std::optional<QString>) {});
        FilePanel* panel = nullptr;
        runUntil([&] { return (panel = window.findChild<FilePanel*>()) && !panel->isReading(); }, 10'000);
        const auto listed = [&] { return !panel->isReading() && panel->shownRows() == count; };
        const Stall change = measure([&] { panel->goToFolder(folder.path()); }, listed);
        auto* header = panel->findChild<QTreeView*>(QStringLiteral("treeView"))->header();
        const Stall sort = measure([&] { header->setSortIndicator(1, Qt::AscendingOrder); }, listed);
        auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        const Stall filter = measure(
            [&] {
                name->setText(QStringLiteral("*.png"));
                QTest::keyClick(name, Qt::Key_Return);
            },
            [&] { return !panel->isReading() && panel->shownRows() == count / 5; });
        auto* list = panel->findChild<QTreeView*>(QStringLiteral("treeView"));
        list->setFocus();
        const Stall letters =
            measure([&] { QTest::keyClicks(list, QStringLiteral("formation-0999")); }, [] { return true; });
        const Stall closing =
            measure([&] { panel->reject(); }, [&] { return window.findChild<FilePanel*>() == nullptr; });

        // Qt's own dialog as the host showed it before: cheap kinds, a header sized from the rows
        // on screen, a list laid out in batches.
        PanelFileKinds kinds;
        auto* stock = new QFileDialog(&window);
        stock->setOption(QFileDialog::DontUseNativeDialog);
        stock->setIconProvider(&kinds);
        stock->setDirectory(start.path());
        stock->findChild<QTreeView*>(QStringLiteral("treeView"))->header()->setResizeContentsPrecision(0);
        auto* stockList = stock->findChild<QListView*>(QStringLiteral("listView"));
        stockList->setLayoutMode(QListView::Batched);
        stockList->setBatchSize(25);
        stock->open();
        runUntil([] { return false; }, 300);
        auto* model = stock->findChild<QFileSystemModel*>();
        const Stall stockChange =
            measure([&] { stock->setDirectory(folder.path()); },
                    [&] { return model->rowCount(model->index(folder.path())) == count; });
        const Stall stockClosing = measure([&] { delete stock; }, [] { return true; });

        state.counters["panelChangeLongestMs"] = change.longestMs;
        state.counters["panelListedMs"] = change.doneMs;
        state.counters["stockChangeLongestMs"] = stockChange.longestMs;
        state.counters["stockListedMs"] = stockChange.doneMs;
        state.counters["ratioLongest"] =
            stockChange.longestMs > 0 ? change.longestMs / stockChange.longestMs : 0;
        std::printf(
            "file panel over %d files, longest GUI pass (goal 50 ms): change folder %.0f (listed in %.0f "
            "ms), "
            "sort by size %.0f, filter %.0f, letters %.0f, close %.0f | stock dialog: change folder %.0f "
            "(listed in %.0f ms), close %.0f\n",
            count, change.longestMs, change.doneMs, sort.longestMs, filter.longestMs, letters.longestMs,
            closing.longestMs, stockChange.longestMs, stockChange.doneMs, stockClosing.longestMs);
    }
}

BENCHMARK(filePanelStalls)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
