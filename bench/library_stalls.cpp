// How long the library page holds the GUI thread at 10,000 and 100,000 archives: the library
// window offscreen over a library written by bare SQLite inserts, its host answering the channels.
// For each step a user takes (the first list, a reload as after a rename, a tag change, a rollback
// or a delete, and the two back to back that such a change brings, selection of every row, the tag
// dialog, an export of 9,999 selected archives and one of every archive selected, the filter
// dialog, a search keystroke, scrolling, the de-duplication dialog and its cancel) the longest
// single pass of the event loop is the longest the window froze; the goal is 50 ms. The export
// also reports the resident memory before and after.
//
// "--make-library <file> <count>" only writes such a library (to try the program with).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/engine_context.h"
#include "app/library_page/library_page.h"
#include "domain/formation.h"
#include "domain/json.h"
#include "editor/asset_bundle.h"
#include "embedding/embedding.h"
#include "library/library_browser.h"
#include "library/library_results.h"
#include "storage_bench_support.h"

namespace {

using namespace nuv;
using bench::Clock;
using bench::msSince;
using bench::statusKb;

// Archives of 40 objects with one version each, twenty tags in turn.
void fill(const QString& path, int count) {
    bench::fillLibrary(path, count, 1, [](int i) { return writeJson(bench::makeFormation(50 + i % 9000).toJson()); });
}

// Runs the event loop pass by pass until `done` (and then `extra` passes more), answering the
// longest pass in milliseconds. `act` runs first, inside the first timed pass.
double longestPass(const std::function<void()>& act, const std::function<bool()>& done, int extra = 20) {
    double longest = 0;
    auto pass = Clock::now();
    if (act) act();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    longest = msSince(pass);
    const auto start = Clock::now();
    while (!done() && msSince(start) < 600'000) {
        pass = Clock::now();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        longest = std::max(longest, msSince(pass));
        QThread::usleep(200);
    }
    for (int i = 0; i < extra; ++i) {
        pass = Clock::now();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        longest = std::max(longest, msSince(pass));
        QThread::usleep(500);
    }
    return longest;
}

void clickNamed(QWidget* root, const QString& name) {
    auto* widget = root->findChild<QAbstractButton*>(name);
    if (!widget) throw std::runtime_error("no " + name.toStdString());
    widget->click();
}

void libraryStalls(benchmark::State& state) {
    const int count = int(state.range(0));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("formations.sqlite"));
    fill(path, count);
    for (auto _ : state) {
        QTemporaryDir prefs;
        EngineContext* context = nullptr;
        Engine engine(QStringLiteral("library"), EngineOptions{AssetBundle::buildRoot()});
        EntryPointRegistry entries;
        entries.add("entry", [&](const EngineStart& start) {
            context = new EngineContext(start, EngineRole::Library, prefs.filePath("prefs"));
        });
        engine.run("entry", entries);
        MethodChannel library(QString::fromLatin1(LibraryPage::kLibraryChannel), engine.messenger());
        library.setMethodCallHandler([&](const MethodCall& call, const MethodResult& result) {
            if (call.method == QLatin1String("ready"))
                result.success(Json{{"dataPath", toUtf8(path)}});
            else if (call.method == QLatin1String("prepareDedup"))
                result.success(Json::array());  // no archive open in an editor
            else
                result.success(true);
        });
        MethodChannel files(QStringLiteral("nuv_formation_editor/files"), engine.messenger());
        int savePanels = 0;
        files.setMethodCallHandler([&](const MethodCall& call, const MethodResult& result) {
            if (call.method == QLatin1String("chooseSavePath")) ++savePanels;
            result.success(nullptr);  // every panel is cancelled
        });
        longestPass({}, [] { return true; }, 5);

        std::unique_ptr<LibraryPage> page;
        const double open = longestPass(
            [&] {
                page = std::make_unique<LibraryPage>(*context, LibraryPageOptions{.libraryWindow = true});
                page->resize(410, 695);
                page->show();
            },
            [&] {
                LibraryBrowser* browser = page->browser();
                return browser && browser->results() && browser->results()->rowsModel().rowCount() > 0 &&
                       !browser->model().summariesPending();
            });
        LibraryBrowser* browser = page->browser();

        std::optional<bool> answered;
        const double reload = longestPass(
            [&] {
                library.invokeMethod(QStringLiteral("refresh"), Json::object(),
                                     [&](const ChannelReply& reply) { answered = reply.isTrue(); });
            },
            [&] { return answered.has_value(); });

        // A rename or a tag change reloads twice in a row: the page's own reload and the host's
        // notice that the library changed. The first listing is superseded and let go.
        int answers = 0;
        const double twoReloads = longestPass(
            [&] {
                for (int i = 0; i < 2; ++i)
                    library.invokeMethod(QStringLiteral("refresh"), Json::object(),
                                         [&](const ChannelReply&) { ++answers; });
            },
            [&] { return answers == 2; });

        auto* search = browser->findChild<QLineEdit*>(QStringLiteral("library-search"));
        // A large library's rows are filtered on the pool: a step ends when they are shown.
        const auto shown = [&] { return !browser->model().rowsPending(); };
        const double keystroke = longestPass([&] { QTest::keyClick(search, Qt::Key_3); }, shown);
        longestPass([&] { QTest::keyClick(search, Qt::Key_Backspace); }, shown);

        const double selecting =
            longestPass([&] { clickNamed(browser, QStringLiteral("library-select-archives")); }, [] { return true; });
        const double selectAll = longestPass([&] { clickNamed(browser, QStringLiteral("library-select-all")); },
                                             [&] { return !browser->model().state().selectedIds.isEmpty(); });
        const double clearAll = longestPass([&] { clickNamed(browser, QStringLiteral("library-select-all")); },
                                            [&] { return browser->model().state().selectedIds.isEmpty(); });

        // 9,999 selected (the most a collection file holds), exported: the save panel is cancelled.
        QSet<QString> some;
        for (const ArchiveRecord& record : page->archives()) {
            if (some.size() >= 9'999) break;
            some.insert(record.id());
        }
        browser->model().update([&](LibraryBrowserState& s) { s.selectedIds = some; });
        longestPass({}, [] { return true; });
        const std::int64_t rssBefore = statusKb("VmRSS:");
        const double exporting = longestPass(
            [&] { clickNamed(browser, QStringLiteral("library-export-selected-direct")); },
            [&] { return !browser->model().state().exporting; });
        longestPass({}, [] { return true; }, 50);
        const std::int64_t rssAfter = statusKb("VmRSS:");
        // Every row selected (select all), exported: refused as more than a collection holds.
        clickNamed(browser, QStringLiteral("library-select-all"));
        longestPass({}, [&] { return browser->model().state().selectedIds.size() == page->archives().size(); });
        const double exportAll = longestPass(
            [&] { clickNamed(browser, QStringLiteral("library-export-selected-direct")); },
            [&] { return !browser->model().state().exporting; });
        clickNamed(browser, QStringLiteral("library-select-archives"));
        longestPass({}, [] { return true; });

        // The filter dialog opened and cancelled.
        QDialog* filters = nullptr;
        const double filterDialog = longestPass(
            [&] { clickNamed(browser, QStringLiteral("library-filter-toggle")); },
            [&] { return (filters = page->window()->findChild<QDialog*>(QStringLiteral("library-filters-panel"))); });
        if (filters) filters->reject();
        longestPass({}, [&] { return !browser->model().state().filtersOpen; });

        // The tag dialog over every archive's tags (a tag change starts here).
        const ArchiveRecord first = page->archives().first();
        QDialog* dialog = nullptr;
        const double tagDialog = longestPass(
            [&] { launchGuarded(page->archiveAction(QStringLiteral("tags"), first), "tags"); },
            [&] { return (dialog = page->window()->findChild<QDialog*>(QStringLiteral("archive-tags-dialog"))); });
        if (dialog) dialog->reject();
        longestPass({}, [] { return true; });

        LibraryResults* list = browser->results();
        QScrollBar* bar = list->verticalScrollBar();
        double scrolling = 0;
        for (int i = 1; i <= 100; ++i) {
            scrolling = std::max(scrolling, longestPass([&] { bar->setValue(int(std::int64_t(bar->maximum()) * i / 100)); },
                                                        [] { return true; }, 1));
        }

        // De-duplication up to its dialog (37,000 pairs of duplicates at 100,000, none at 10,000),
        // then the dialog cancelled.
        QDialog* dedup = nullptr;
        const auto dedupShown = [&] {
            for (QDialog* shown : page->window()->findChildren<QDialog*>()) {
                if (shown->isVisible() && shown->objectName().startsWith(QLatin1String("archive-dedup"))) dedup = shown;
            }
            return dedup != nullptr;
        };
        const double dedupDialog =
            longestPass([&] { clickNamed(browser, QStringLiteral("library-deduplicate")); }, dedupShown);
        const double dedupCancel = longestPass([&] { if (dedup) dedup->reject(); },
                                               [&] { return !browser->model().state().deduplicating; });

        const double closing = longestPass([&] { page.reset(); }, [] { return true; });

        state.counters["openLongestMs"] = open;
        state.counters["reloadLongestMs"] = reload;
        state.counters["twoReloadsLongestMs"] = twoReloads;
        state.counters["keystrokeLongestMs"] = keystroke;
        state.counters["selectModeLongestMs"] = selecting;
        state.counters["selectAllLongestMs"] = selectAll;
        state.counters["clearAllLongestMs"] = clearAll;
        state.counters["export9999LongestMs"] = exporting;
        state.counters["exportAllSelectedLongestMs"] = exportAll;
        state.counters["filterDialogLongestMs"] = filterDialog;
        state.counters["exportRssBeforeMB"] = double(rssBefore) / 1024;
        state.counters["exportRssAfterMB"] = double(rssAfter) / 1024;
        state.counters["exportSavePanels"] = savePanels;
        state.counters["tagDialogLongestMs"] = tagDialog;
        state.counters["scrollLongestMs"] = scrolling;
        state.counters["dedupDialogLongestMs"] = dedupDialog;
        state.counters["dedupCancelLongestMs"] = dedupCancel;
        state.counters["closeLongestMs"] = closing;
        std::printf("library/%d longest GUI pass (goal 50 ms): open %.0f, reload %.0f, two reloads %.0f, keystroke %.0f, "
                    "selection mode %.0f, select all %.0f, clear all %.0f, export 9,999 %.0f (RSS %.0f -> %.0f MB), "
                    "export all selected %.0f, filter dialog %.0f, tag dialog %.0f, scroll %.0f, de-dup dialog %.0f, its cancel %.0f, close %.0f ms\n",
                    count, open, reload, twoReloads, keystroke, selecting, selectAll, clearAll, exporting,
                    double(rssBefore) / 1024, double(rssAfter) / 1024, exportAll, filterDialog, tagDialog, scrolling, dedupDialog, dedupCancel,
                    closing);
    }
}

BENCHMARK(libraryStalls)->Arg(10'000)->Arg(100'000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 4 && std::string(argv[1]) == "--make-library") {
        fill(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
