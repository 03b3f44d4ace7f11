// The archive library at scale: 10,000 and 100,000 archives of 40 objects with 3 versions each,
// written by bare SQLite inserts into a temporary folder.
//  - listArchives and listArchiveHeads through the repository (its worker thread and pool
//    included) against the least work for the same information on one thread: the same columns,
//    the same order, the document scanned in place; wall time; the ratios are printed at the end.
//  - Importing a collection of 1,800 entries as the library page does, against one transaction of
//    bare inserts of the rows it stores.
//  - The library page offscreen (library window, as the sidebar shows it): time until the first
//    list is shown (opening the file included), a reload asked by the host, one search keystroke
//    and clearing it again, the longest GUI pass of typing, sorting, filtering, a tag and selecting
//    every row, scrolling to the end in steps and jumping back, and the resident memory (peak and
//    now). First list, reload and keystroke are printed as ratios to the bare
//    heads query.
#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>
#include <sqlite3.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/engine_context.h"
#include "app/library_page/library_page.h"
#include "domain/archive_bundle.h"
#include "domain/formation.h"
#include "domain/json.h"
#include "editor/asset_bundle.h"
#include "embedding/embedding.h"
#include "library/archive_files.h"
#include "library/library_browser.h"
#include "library/library_results.h"
#include "storage/document_scan.h"
#include "storage/formation_repository.h"
#include "storage_bench_support.h"

namespace {

using namespace nuv;
using nuv::bench::makeFormation;
using nuv::bench::openBlocking;
using bench::check;
using bench::Clock;
using bench::msSince;
using bench::statusKb;

// Mean wall times by name, for the ratios printed at the end.
std::map<std::string, double>& figures() {
    static std::map<std::string, double> values;
    return values;
}

std::string sized(const char* name, int count) {
    return std::string(name) + "/" + std::to_string(count);
}


std::string documentText(int variant, int sunValue = -1) {
    const QStringList types = {QStringLiteral("pea"), QStringLiteral("puff"), QStringLiteral("zombie"),
                               QStringLiteral("lily")};
    QList<Piece> pieces;
    for (int i = 0; i < 40; ++i)
        pieces.append(Piece({.id = QStringLiteral("p%1-%2").arg(variant).arg(i),
                             .type = types[(i + variant) % types.size()],
                             .row = i % 5,
                             .col = (i + variant) % 9,
                             .layer = 10}));
    return writeJson(
        Formation({.sunValue = sunValue >= 0 ? sunValue : 50 + variant % 9000, .pieces = pieces}).toJson());
}

// One library file per size, made once per run.
struct Library {
    QTemporaryDir dir;
    QString path;
};

void fill(const QString& path, int count);

const Library& library(int count) {
    static std::map<int, std::unique_ptr<Library>> made;
    auto& slot = made[count];
    if (slot) return *slot;
    slot = std::make_unique<Library>();
    slot->path = slot->dir.filePath(QStringLiteral("formations.sqlite"));
    fill(slot->path, count);
    return *slot;
}

void fill(const QString& path, int count) {
    bench::fillLibrary(path, count, 3, [](int i) { return documentText(i); });
}

// --- listing

// One of the repository's listings of the whole library, timed through its worker and pool.
void timeListing(benchmark::State& state, const char* name,
                 QFuture<ArchiveListing> (FormationRepository::*list)()) {
    const int count = int(state.range(0));
    auto repository = openBlocking(library(count).path);
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const ArchiveListing listing = (repository.get()->*list)().result();
        total += msSince(start);
        if (int(listing.archives.size()) != count) state.SkipWithError("rows missing");
        benchmark::DoNotOptimize(listing);
    }
    figures()[sized(name, count)] = total / double(state.iterations());
}

void listArchives(benchmark::State& state) {
    timeListing(state, "listArchives", &FormationRepository::listArchives);
}

// What a listed row holds, made the cheapest way on one thread: the texts decoded, the tags read,
// the document scanned where SQLite keeps it (never copied) for its map and cannon count.
struct BareRow {
    QString id, name, note;
    QStringList tags;
    bool favorite = false;
    std::optional<QString> map;
    int cannons = 0;
    std::int64_t createdAt = 0, updatedAt = 0;
};

QString columnText(sqlite3_stmt* stmt, int column) {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return data ? QString::fromUtf8(data, sqlite3_column_bytes(stmt, column)) : QString();
}

QStringList columnTags(sqlite3_stmt* stmt, int column) {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    QStringList tags;
    const Json parsed =
        readJson(std::string_view(data ? data : "", std::size_t(sqlite3_column_bytes(stmt, column))), {});
    for (const Json& tag : parsed) tags.append(fromUtf8(tag.get<std::string>()));
    return tags;
}

sqlite3* openBareLibrary(int count) {
    sqlite3* db = nullptr;
    check(sqlite3_open(library(count).path.toUtf8().constData(), &db), db);
    check(sqlite3_exec(db, "PRAGMA busy_timeout=5000", nullptr, nullptr, nullptr), db);
    check(sqlite3_exec(db, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr), db);
    return db;
}

// The fair baseline of listArchives: the same information (every column, the document's map and
// cannon count), the same order (most recently updated first), on one thread. Rows are read in
// table order and sorted afterwards: SQLite's sorter would copy every document.
void bareListing(benchmark::State& state) {
    const int count = int(state.range(0));
    sqlite3* db = openBareLibrary(count);
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        sqlite3_stmt* stmt = nullptr;
        check(sqlite3_prepare_v2(
                  db, "SELECT id,name,note,tags,favorite,document,created_at,updated_at FROM archives", -1,
                  &stmt, nullptr),
              db);
        std::vector<BareRow> rows;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            BareRow row;
            row.id = columnText(stmt, 0);
            row.name = columnText(stmt, 1);
            row.note = columnText(stmt, 2);
            row.tags = columnTags(stmt, 3);
            row.favorite = sqlite3_column_int64(stmt, 4) == 1;
            const auto* document = static_cast<const char*>(sqlite3_column_blob(stmt, 5));
            const DocumentScan scan =
                scanDocument(QByteArray::fromRawData(document, sqlite3_column_bytes(stmt, 5)));
            row.map = scan.map;
            row.cannons = scan.cannonCount;
            row.createdAt = sqlite3_column_int64(stmt, 6);
            row.updatedAt = sqlite3_column_int64(stmt, 7);
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(stmt);
        std::stable_sort(rows.begin(), rows.end(),
                         [](const BareRow& a, const BareRow& b) { return a.updatedAt > b.updatedAt; });
        total += msSince(start);
        if (int(rows.size()) != count) state.SkipWithError("rows missing");
        benchmark::DoNotOptimize(rows);
    }
    sqlite3_close(db);
    figures()[sized("bareListing", count)] = total / double(state.iterations());
}

// The fair baseline of listArchiveHeads: the same columns without the document, in the same
// order, sorted by SQLite (no document goes through its sorter), on one thread.
void bareHeads(benchmark::State& state) {
    const int count = int(state.range(0));
    sqlite3* db = openBareLibrary(count);
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        sqlite3_stmt* stmt = nullptr;
        check(sqlite3_prepare_v2(db,
                                 "SELECT id,name,note,tags,favorite,created_at,updated_at FROM archives "
                                 "ORDER BY updated_at DESC",
                                 -1, &stmt, nullptr),
              db);
        std::vector<BareRow> rows;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            BareRow row;
            row.id = columnText(stmt, 0);
            row.name = columnText(stmt, 1);
            row.note = columnText(stmt, 2);
            row.tags = columnTags(stmt, 3);
            row.favorite = sqlite3_column_int64(stmt, 4) == 1;
            row.createdAt = sqlite3_column_int64(stmt, 5);
            row.updatedAt = sqlite3_column_int64(stmt, 6);
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(stmt);
        total += msSince(start);
        if (int(rows.size()) != count) state.SkipWithError("rows missing");
        benchmark::DoNotOptimize(rows);
    }
    sqlite3_close(db);
    figures()[sized("bareHeads", count)] = total / double(state.iterations());
}

void listArchiveHeads(benchmark::State& state) {
    timeListing(state, "listArchiveHeads", &FormationRepository::listArchiveHeads);
}

bool waitUntil(const std::function<bool()>& condition, int ms = 600'000) {
    return QTest::qWaitFor(condition, ms);
}

// --- import of a collection

// The entries of a collection file of `kImportEntries`: fresh formations (a sun value that no
// archive has) named like archives of the library (so they are renamed), every tenth one a copy of
// an archive's formation (skipped).
constexpr int kImportEntries = 1'800;

QList<ArchiveBundleEntry> importEntries() {
    QList<ArchiveBundleEntry> entries;
    for (int i = 0; i < kImportEntries; ++i) {
        const std::string text = i % 10 == 9 ? documentText(i) : documentText(i, 20'000 + i);
        Formation document = Formation::fromJson(readJson(text, {}));
        entries.append(ArchiveBundleEntry(QStringLiteral("布阵 %1").arg(i), QStringLiteral("导入"),
                                          {QStringLiteral("tag%1").arg(i % 20)}, i % 50 == 0,
                                          std::move(document)));
    }
    return entries;
}

// Removes what an import added, untimed, so that every benchmark sees the library's own size.
void removeImported(int count) {
    sqlite3* db = openBareLibrary(count);
    check(sqlite3_exec(db, "DELETE FROM archives WHERE id NOT LIKE 'archive-%'", nullptr, nullptr, nullptr),
          db);
    sqlite3_close(db);
}

// The import the library page runs for a collection file, through its repository. Second
// argument 1: the archives' fingerprint digests are already kept (as after an earlier import, or
// for archives this build saved); 0: none is, as for a library written by an earlier build.
void importCollection(benchmark::State& state) {
    const int count = int(state.range(0));
    const bool kept = state.range(1) == 1;
    const QList<ArchiveBundleEntry> entries = importEntries();
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            sqlite3* db = openBareLibrary(count);
            // Fails harmlessly where the layout keeps no digests.
            sqlite3_exec(db, "DELETE FROM archive_fingerprints", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        }
        auto repository = openBlocking(library(count).path);
        if (kept) repository->hasImportFingerprint(Formation()).waitForFinished();
        state.ResumeTiming();
        std::optional<ArchiveImportResult> result;
        const auto start = Clock::now();
        auto run = [&]() -> QCoro::Task<void> {
            auto importing = ArchiveFiles::importEntries(repository, entries);
            result.emplace(co_await importing);
        };
        auto task = run();
        waitUntil([&] { return result.has_value(); }, 3'600'000);
        total += msSince(start);
        if (!result || result->imported() != kImportEntries - kImportEntries / 10)
            state.SkipWithError(result ? qPrintable(QStringLiteral("wrong import: ") + result->text()) : "no import");
        state.PauseTiming();
        repository.reset();
        removeImported(count);
        state.ResumeTiming();
    }
    figures()[sized(kept ? "importCollection" : "importCollectionFirst", count)] = total / double(state.iterations());
}

// The least work that stores the same archives: one transaction of bare inserts of the rows the
// import stores (its names as the import gives them, the duplicates left out).
void bareImport(benchmark::State& state) {
    const int count = int(state.range(0));
    const QList<ArchiveBundleEntry> entries = importEntries();
    double total = 0;
    for (auto _ : state) {
        sqlite3* db = openBareLibrary(count);
        const auto start = Clock::now();
        sqlite3_stmt* insert = nullptr;
        check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
        check(sqlite3_prepare_v2(db, "INSERT INTO archives VALUES(?,?,?,?,?,?,?,?)", -1, &insert, nullptr), db);
        int n = 0;
        for (const ArchiveBundleEntry& entry : entries) {
            ++n;
            if (n % 10 == 0) continue;
            const std::string id = "bare-import-" + std::to_string(n);
            const std::string name = toUtf8(entry.name() + QStringLiteral("（2）"));
            const std::string note = toUtf8(entry.note());
            const std::string tags = writeJson(Json::array({toUtf8(entry.tags().at(0))}));
            const std::string doc = writeJson(entry.document().toJson());
            sqlite3_bind_text(insert, 1, id.data(), int(id.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 2, name.data(), int(name.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 3, note.data(), int(note.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 4, tags.data(), int(tags.size()), SQLITE_STATIC);
            sqlite3_bind_int64(insert, 5, entry.favorite() ? 1 : 0);
            sqlite3_bind_text(insert, 6, doc.data(), int(doc.size()), SQLITE_STATIC);
            sqlite3_bind_int64(insert, 7, 1'800'000'000'000 + n);
            sqlite3_bind_int64(insert, 8, 1'800'000'000'000 + n);
            check(sqlite3_step(insert), db);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
        total += msSince(start);
        sqlite3_close(db);
        removeImported(count);
    }
    figures()[sized("bareImport", count)] = total / double(state.iterations());
}

// --- the page

void resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

// Runs the posted work, returning the longest single pass (a frame) in milliseconds.
double settle(int rounds = 5) {
    double longest = 0;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        QCoreApplication::processEvents();
        longest = std::max(longest, msSince(start));
    }
    return longest;
}

void libraryPage(benchmark::State& state) {
    const int count = int(state.range(0));
    const Library& files = library(count);
    // The bare SELECT of the same rows, measured here too for the ratios.
    for (auto _ : state) {
        QTemporaryDir prefs;
        EngineContext* context = nullptr;  // the engine's
        Engine engine(QStringLiteral("library"), EngineOptions{AssetBundle::buildRoot()});
        EntryPointRegistry entries;
        entries.add("entry", [&](const EngineStart& start) {
            context = new EngineContext(start, EngineRole::Library, prefs.filePath("prefs"));
        });
        engine.run("entry", entries);
        MethodChannel host(QString::fromLatin1(LibraryPage::kLibraryChannel), engine.messenger());
        host.setMethodCallHandler([&](const MethodCall& call, const MethodResult& result) {
            if (call.method == QLatin1String("ready"))
                result.success(Json{{"dataPath", toUtf8(files.path)}});
            else
                result.success(nullptr);
        });
        settle();
        resetPeak();
        const std::int64_t before = statusKb("VmRSS:");

        auto start = Clock::now();
        auto page = std::make_unique<LibraryPage>(*context, LibraryPageOptions{.libraryWindow = true});
        page->resize(410, 695);
        page->show();
        const auto listed = [&] {
            LibraryBrowser* browser = page->browser();
            return browser && browser->results() && browser->results()->rowsModel().rowCount() > 0;
        };
        // Each pass of the event loop timed on its own: the longest is how long the window froze.
        double firstListFrame = 0;
        while (!listed() && msSince(start) < 600'000) {
            const auto pass = Clock::now();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            firstListFrame = std::max(firstListFrame, msSince(pass));
            QThread::usleep(200);
        }
        if (!listed()) state.SkipWithError("no list");
        const double firstList = msSince(start);
        settle(20);

        std::optional<bool> answered;
        start = Clock::now();
        host.invokeMethod(QStringLiteral("refresh"), Json::object(),
                          [&](const ChannelReply& reply) { answered = reply.isTrue(); });
        waitUntil([&] { return answered.has_value(); });
        const double reload = msSince(start);
        settle(20);

        // What a reload costs the GUI thread: the browser takes the fresh inputs.
        LibraryBrowserInputs again = page->browser()->model().inputs();
        start = Clock::now();
        page->browser()->setInputs(std::move(again));
        const double rebuild = msSince(start);
        settle();

        auto* search = page->browser()->findChild<QLineEdit*>(QStringLiteral("library-search"));
        start = Clock::now();
        QTest::keyClick(search, Qt::Key_3);
        const double keystroke = msSince(start);
        // A large library's rows are filtered on the pool: the rebuild comes when they are ready.
        double keystrokeAfter = settle();
        while (page->browser()->model().rowsPending()) keystrokeAfter = std::max(keystrokeAfter, settle(1));
        const int matches = page->browser()->results()->rowsModel().rowCount();
        start = Clock::now();
        QTest::keyClick(search, Qt::Key_Backspace);
        const double clearing = msSince(start);
        settle();
        while (page->browser()->model().rowsPending()) settle(1);

        // The longest pass of the further steps a user takes in the list: a word typed and
        // deleted key by key, both sort orders, a cannon filter every archive passes, a tag, and
        // selection of every row and of none.
        LibraryBrowser* browser = page->browser();
        const auto longest = [&](const std::function<void()>& act,
                                 const std::function<bool()>& done = [] { return true; }) {
            const auto pass = Clock::now();
            act();
            QCoreApplication::processEvents();
            double worst = msSince(pass);
            const auto start = Clock::now();
            while ((browser->model().inputsPending() || browser->model().rowsPending() || !done()) &&
                   msSince(start) < 60'000)
                worst = std::max(worst, settle(1));
            return std::max(worst, settle(20));
        };
        const auto clickNamed = [&](const char* name) {
            auto* button = browser->findChild<QAbstractButton*>(QString::fromLatin1(name));
            if (!button) throw std::runtime_error(std::string("no ") + name);
            button->click();
        };
        double typing = 0;
        for (const Qt::Key key : {Qt::Key_9, Qt::Key_9, Qt::Key_8, Qt::Key_Backspace, Qt::Key_Backspace,
                                  Qt::Key_Backspace})
            typing = std::max(typing, longest([&] { QTest::keyClick(search, key); }));
        double sorting = 0;
        for (const LibrarySortKey key : {LibrarySortKey::Name, LibrarySortKey::RecentlyModified})
            sorting = std::max(sorting, longest([&] { browser->model().setSortKey(key); }));
        double filtering = longest([&] { browser->model().applyFilters(QString(), 0); });
        filtering = std::max(filtering, longest([&] { browser->model().clearFilters(); }));
        const QList<TagCount> tags = browser->model().tagCounts();
        double tagging = 0;
        if (!tags.isEmpty()) {
            tagging = longest([&] { browser->model().openTag(tags.first().tag); });
            tagging = std::max(tagging, longest([&] { browser->model().openTag(std::nullopt); }));
        }
        double selecting = longest([&] { clickNamed("library-select-archives"); });
        const double selectAll = longest([&] { clickNamed("library-select-all"); },
                                         [&] { return !browser->model().state().selectedIds.isEmpty(); });
        const double clearAll = longest([&] { clickNamed("library-select-all"); },
                                        [&] { return browser->model().state().selectedIds.isEmpty(); });
        selecting = std::max(selecting, longest([&] { clickNamed("library-select-archives"); }));

        LibraryResults* list = page->browser()->results();
        QScrollBar* bar = list->verticalScrollBar();
        double longestFrame = 0;
        start = Clock::now();
        const int steps = 200;
        for (int i = 1; i <= steps; ++i) {
            const auto frame = Clock::now();
            bar->setValue(int(std::int64_t(bar->maximum()) * i / steps));
            QCoreApplication::processEvents();
            longestFrame = std::max(longestFrame, msSince(frame));
        }
        const double scrolled = msSince(start);
        bar->setValue(0);
        settle(10);
        const std::int64_t after = statusKb("VmRSS:");
        const std::int64_t peak = statusKb("VmHWM:");

        state.counters["firstListMs"] = firstList;
        state.counters["firstListLongestFrameMs"] = firstListFrame;
        state.counters["reloadMs"] = reload;
        state.counters["reloadGuiMs"] = rebuild;
        state.counters["keystrokeMs"] = keystroke;
        state.counters["keystrokeAfterMs"] = keystrokeAfter;
        state.counters["matches"] = matches;
        state.counters["clearSearchMs"] = clearing;
        state.counters["typingLongestMs"] = typing;
        state.counters["sortLongestMs"] = sorting;
        state.counters["filterLongestMs"] = filtering;
        state.counters["tagLongestMs"] = tagging;
        state.counters["selectModeLongestMs"] = selecting;
        state.counters["selectAllLongestMs"] = selectAll;
        state.counters["clearAllLongestMs"] = clearAll;
        state.counters["scroll200StepsMs"] = scrolled;
        state.counters["longestScrollFrameMs"] = longestFrame;
        state.counters["rssBeforeMB"] = double(before) / 1024;
        state.counters["rssAfterScrollMB"] = double(after) / 1024;
        state.counters["peakRssMB"] = double(peak) / 1024;
        state.counters["heldThumbnails"] = double(list->heldThumbnails().size());
        figures()[sized("pageFirstList", count)] = firstList;
        figures()[sized("pageReload", count)] = reload;
        figures()[sized("pageKeystroke", count)] = keystroke;
        page.reset();
        settle();
    }
}

BENCHMARK(libraryPage)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(bareListing)->Arg(10'000)->Arg(100'000)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(listArchives)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Iterations(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(bareHeads)->Arg(10'000)->Arg(100'000)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(listArchiveHeads)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Iterations(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
// Last: an import changes the library (what it adds is removed again, untimed).
BENCHMARK(bareImport)->Arg(10'000)->Arg(100'000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(importCollection)
    ->Args({10'000, 1})
    ->Args({100'000, 1})
    ->Args({10'000, 0})
    ->Args({100'000, 0})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // "--make-library <file> <count>": only writes such a library (to try the program with).
    if (argc == 4 && std::string(argv[1]) == "--make-library") {
        fill(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto& f = figures();
    const std::pair<const char*, const char*> pairs[] = {
        {"listArchives", "bareListing"},     {"listArchiveHeads", "bareHeads"},
        {"pageFirstList", "bareHeads"},      {"pageReload", "bareHeads"},
        {"pageKeystroke", "bareHeads"},      {"importCollection", "bareImport"},
        {"importCollectionFirst", "bareImport"}};
    for (const int count : {10'000, 100'000}) {
        for (const auto& [name, baseline] : pairs) {
            const auto bare = f.find(sized(baseline, count));
            const auto found = f.find(sized(name, count));
            if (bare == f.end() || bare->second <= 0 || found == f.end()) continue;
            std::printf("%s/%d: %.1f ms = %.2fx %s (%.1f ms)\n", name, count, found->second,
                        found->second / bare->second, baseline, bare->second);
        }
    }
    return 0;
}
