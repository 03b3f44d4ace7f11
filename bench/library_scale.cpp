// The archive library at scale: 10,000 and 100,000 archives of 40 objects with 3 versions each,
// written by bare SQLite inserts into a temporary folder.
//  - listArchives through the repository (its worker thread included) against a bare SQLite
//    SELECT of the same rows with the same pragmas, each row copied out; wall time; the ratio is
//    printed at the end.
//  - The library page offscreen (library window, as the sidebar shows it): time until the first
//    list is shown (opening the file included), a reload asked by the host, one search keystroke
//    and clearing it again, scrolling to the end in steps and jumping back, and the resident
//    memory (peak and now). First list, reload and keystroke are printed as ratios to the bare
//    SELECT.
#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>
#include <sqlite3.h>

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
#include "storage/formation_repository.h"
#include "storage_bench_support.h"

namespace {

using namespace nuv;
using nuv::bench::makeFormation;
using nuv::bench::openBlocking;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Mean wall times by name, for the ratios printed at the end.
std::map<std::string, double>& figures() {
    static std::map<std::string, double> values;
    return values;
}

std::string sized(const char* name, int count) {
    return std::string(name) + "/" + std::to_string(count);
}


void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}

std::string documentText(int variant) {
    const QStringList types = {QStringLiteral("pea"), QStringLiteral("puff"), QStringLiteral("zombie"),
                               QStringLiteral("lily")};
    QList<Piece> pieces;
    for (int i = 0; i < 40; ++i)
        pieces.append(Piece({.id = QStringLiteral("p%1-%2").arg(variant).arg(i),
                             .type = types[(i + variant) % types.size()],
                             .row = i % 5,
                             .col = (i + variant) % 9,
                             .layer = 10}));
    return writeJson(Formation({.sunValue = 50 + variant % 9000, .pieces = pieces}).toJson());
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
    openBlocking(path).reset();  // the application's own layout
    sqlite3* db = nullptr;
    check(sqlite3_open(path.toUtf8().constData(), &db), db);
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt* archive = nullptr;
    sqlite3_stmt* version = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT INTO archives VALUES(?,?,?,?,0,?,?,?)", -1, &archive, nullptr), db);
    check(sqlite3_prepare_v2(db, "INSERT INTO archive_versions VALUES(?,?,?,'','[]',?,?)", -1, &version,
                             nullptr),
          db);
    const std::int64_t base = 1'700'000'000'000;
    for (int i = 0; i < count; ++i) {
        const std::string id = "archive-" + std::to_string(i);
        const std::string name = "布阵 " + std::to_string(i);
        const std::string note = "练习 " + std::to_string(i % 7);
        const std::string tags = "[\"tag" + std::to_string(i % 20) + "\"]";
        const std::string doc = documentText(i);
        sqlite3_bind_text(archive, 1, id.data(), int(id.size()), SQLITE_STATIC);
        sqlite3_bind_text(archive, 2, name.data(), int(name.size()), SQLITE_STATIC);
        sqlite3_bind_text(archive, 3, note.data(), int(note.size()), SQLITE_STATIC);
        sqlite3_bind_text(archive, 4, tags.data(), int(tags.size()), SQLITE_STATIC);
        sqlite3_bind_text(archive, 5, doc.data(), int(doc.size()), SQLITE_STATIC);
        sqlite3_bind_int64(archive, 6, base + i * 10);
        sqlite3_bind_int64(archive, 7, base + i * 10 + 3);
        check(sqlite3_step(archive), db);
        sqlite3_reset(archive);
        for (int v = 0; v < 3; ++v) {
            const std::string versionId = id + "-" + std::to_string(v);
            sqlite3_bind_text(version, 1, versionId.data(), int(versionId.size()), SQLITE_STATIC);
            sqlite3_bind_text(version, 2, id.data(), int(id.size()), SQLITE_STATIC);
            sqlite3_bind_text(version, 3, name.data(), int(name.size()), SQLITE_STATIC);
            sqlite3_bind_text(version, 4, doc.data(), int(doc.size()), SQLITE_STATIC);
            sqlite3_bind_int64(version, 5, base + i * 10 + v);
            check(sqlite3_step(version), db);
            sqlite3_reset(version);
        }
    }
    sqlite3_finalize(archive);
    sqlite3_finalize(version);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
}

// --- listing

void listArchives(benchmark::State& state) {
    const int count = int(state.range(0));
    auto repository = openBlocking(library(count).path);
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const ArchiveListing listing = repository->listArchives().result();
        total += msSince(start);
        if (int(listing.archives.size()) != count) state.SkipWithError("rows missing");
        benchmark::DoNotOptimize(listing);
    }
    figures()[sized("listArchives", count)] = total / double(state.iterations());
}

struct BareRow {
    std::string id, name, note, tags, document;
    std::int64_t favorite = 0, createdAt = 0, updatedAt = 0;
};

std::string columnText(sqlite3_stmt* stmt, int column) {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return data ? std::string(data, std::size_t(sqlite3_column_bytes(stmt, column))) : std::string();
}

// The same rows with the same pragmas, each copied out of SQLite, and nothing else: in SQLite's
// order (ORDER BY updated_at DESC, as the listing is defined), or (second argument 1) in table
// order, as the repository reads them before sorting them itself.
void bareSelect(benchmark::State& state) {
    const int count = int(state.range(0));
    const bool ordered = state.range(1) == 0;
    sqlite3* db = nullptr;
    check(sqlite3_open(library(count).path.toUtf8().constData(), &db), db);
    check(sqlite3_exec(db, "PRAGMA busy_timeout=5000", nullptr, nullptr, nullptr), db);
    check(sqlite3_exec(db, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr), db);
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        sqlite3_stmt* stmt = nullptr;
        check(sqlite3_prepare_v2(
                  db,
                  "SELECT id,name,note,tags,favorite,document,created_at,updated_at FROM archives "
                  "ORDER BY updated_at DESC",
                  -1, &stmt, nullptr),
              db);
        std::vector<BareRow> rows;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            rows.push_back({columnText(stmt, 0), columnText(stmt, 1), columnText(stmt, 2),
                            columnText(stmt, 3), columnText(stmt, 5), sqlite3_column_int64(stmt, 4),
                            sqlite3_column_int64(stmt, 6), sqlite3_column_int64(stmt, 7)});
        }
        sqlite3_finalize(stmt);
        total += msSince(start);
        if (int(rows.size()) != count) state.SkipWithError("rows missing");
        benchmark::DoNotOptimize(rows);
    }
    sqlite3_close(db);
    figures()[sized(ordered ? "bareSelect" : "bareScan", count)] = total / double(state.iterations());
}

// --- the page

std::int64_t statusKb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

void resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

bool waitUntil(const std::function<bool()>& condition, int ms = 600'000) {
    return QTest::qWaitFor(condition, ms);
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
        const double keystrokeAfter = settle();
        const int matches = page->browser()->results()->rowsModel().rowCount();
        start = Clock::now();
        QTest::keyClick(search, Qt::Key_Backspace);
        const double clearing = msSince(start);
        settle();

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
BENCHMARK(bareSelect)
    ->Args({10'000, 0})
    ->Args({10'000, 1})
    ->Args({100'000, 0})
    ->Args({100'000, 1})
    ->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(listArchives)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Iterations(5)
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
    for (const int count : {10'000, 100'000}) {
        const auto& f = figures();
        for (const char* baseline : {"bareSelect", "bareScan"}) {
            const auto bare = f.find(sized(baseline, count));
            if (bare == f.end() || bare->second <= 0) continue;
            for (const char* name : {"listArchives", "pageFirstList", "pageReload", "pageKeystroke"}) {
                const auto found = f.find(sized(name, count));
                if (found == f.end()) continue;
                std::printf("%s/%d: %.1f ms = %.2fx %s (%.1f ms)\n", name, count, found->second,
                            found->second / bare->second, baseline, bare->second);
            }
        }
    }
    return 0;
}
