// Start-up to a painted board, as a user meets it: the release program started afresh (new HOME
// each run, offscreen unless QT_QPA_PLATFORM says otherwise) until it writes "board painted"
// (it does when NUV_REPORT_BOARD_PAINTED is set). With an empty HOME, and with a library of
// 10,000 and of 100,000 archives as its data file, each beside the least the program must do more
// for that library: a bare "PRAGMA quick_check" of the same file through sqlite3's C API, which
// the opening has to run. The ratio is start-up with the library over (empty start-up + check);
// runs alternate between the three so that all see the same machine.
//
//   startup [--runs N] [--library FILE]... [--rss] [--program PATH]
//
// Then, for each library, the library tab as a user opens it: the real host in this process
// (offscreen), started on a fresh HOME holding the library; once its board has shown and the
// library's repository has been opened ahead, the toolbox's library tab is clicked. Reported: the
// time from the click until the list shows every archive (rows_ms) and until their maps and
// cannon counts are known too (settled_ms), the longest pass of the GUI thread meanwhile (goal
// 50 ms), the resident memory 5 s after start-up and after the tab has settled, and beside them a
// bare heads query of the same file (the same columns, in the same order, one thread). The rows
// "library_tab_opened_on_click" do the same with the opening ahead dropped before the click.
//
// Without --library it writes libraries of 10,000 and 100,000 archives (about 2.2 GB) into a
// temporary folder. A FILE given is used in place (the program's opening writes to it, so give a
// copy of your own); each run moves it into its data folder and back. --rss also reports
// the program's resident memory 5 s after its board showed, with each library. --program times
// another build of the program (one that writes the same line) in place of this build's.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/library_page/library_page.h"
#include "app/startup/library_preopening.h"
#include "app/toolbox/toolbox_view.h"
#include "domain/json.h"
#include "editor/asset_bundle.h"
#include "host/editor_window.h"
#include "host/first_board_paint.h"
#include "host/host_application.h"
#include "host/host_windows.h"
#include "library/library_browser.h"
#include "library/library_browser_model.h"
#include "library/library_results.h"
#include "widgets/sidebar_tabs.h"
#include "side_by_side.h"
#include "storage_bench_support.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace nuv;
using bench::Clock;
using bench::msSince;

constexpr int kTimeoutMs = 120'000;

struct Options {
    int runs = 7;
    bool rss = false;
    QStringList libraries;
    QString program = QStringLiteral(NUV_EDITOR_PROGRAM);
};

Options& options() {
    static Options value;  // set once by main before any benchmark runs
    return value;
}

// The library files as the runs use them, in a folder of the benchmark's own.
struct Library {
    QString label;
    QString file;  // moved into each run's data folder and back
};

void syncFile(const QString& path) {
    // A fresh copy is dirty in the page cache; the program's first commit would pay its write-back.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

std::int64_t processRssKb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// A new HOME for one run, holding `library` (if any) as the program's data file while it lasts.
class FreshHome {
  public:
    explicit FreshHome(const Library* library) : library_(library) {
        if (!home_.isValid()) throw std::runtime_error("no temporary HOME");
        const QString data = home_.filePath(QStringLiteral(".local/share/nuv/nuv-formation-editor"));
        QDir().mkpath(data);
        placed_ = QDir(data).filePath(QStringLiteral("formations.sqlite"));
        if (library_ && !QFile::rename(library_->file, placed_)) throw std::runtime_error("cannot place the library");
    }
    ~FreshHome() {
        if (library_) QFile::rename(placed_, library_->file);
    }
    FreshHome(const FreshHome&) = delete;
    FreshHome& operator=(const FreshHome&) = delete;
    QString path() const { return home_.path(); }

  private:
    QTemporaryDir home_;
    const Library* library_;
    QString placed_;
};

struct StartResult {
    double ms = 0;
    std::int64_t rssKb = 0;
};

// Starts the program on a fresh HOME holding `library` (if any) as its data file and answers the
// time until it reported its painted board.
StartResult startProgram(const Library* library, bool rss) {
    const FreshHome home(library);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        environment.remove(QString::fromLatin1(name));
    if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("NUV_REPORT_BOARD_PAINTED"), QStringLiteral("1"));

    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.setStandardOutputFile(QProcess::nullDevice());
    program.setReadChannel(QProcess::StandardError);
    const auto start = Clock::now();
    program.start(options().program, {});
    if (!program.waitForStarted(kTimeoutMs)) throw std::runtime_error("the program did not start");
    QByteArray said;
    StartResult result;
    while (true) {
        if (program.state() == QProcess::NotRunning)
            throw std::runtime_error("the program ended before its board showed: " + said.toStdString());
        if (msSince(start) > kTimeoutMs) throw std::runtime_error("no painted board within the time limit");
        program.waitForReadyRead(20);
        said += program.readAllStandardError();
        if (said.contains("board painted\n")) break;
    }
    result.ms = msSince(start);
    if (rss) {
        QThread::msleep(5000);
        result.rssKb = processRssKb(program.processId());
    }
    program.kill();
    program.waitForFinished(kTimeoutMs);
    return result;
}

// The bare check: a connection of its own, the one statement, every row stepped through.
double bareQuickCheck(const QString& file) {
    const auto start = Clock::now();
    sqlite3* db = nullptr;
    bench::check(sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr), db);
    sqlite3_stmt* statement = nullptr;
    bench::check(sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &statement, nullptr), db);
    std::string answer;
    while (sqlite3_step(statement) == SQLITE_ROW)
        answer = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    if (answer != "ok") throw std::runtime_error("the library fails its check: " + answer);
    return msSince(start);
}

void reportError(benchmark::State& state, const std::exception& error) {
    state.SkipWithError(error.what());
}

void emptyStart(benchmark::State& state) {
    try {
        std::vector<double> times;
        for (auto _ : state) times.push_back(startProgram(nullptr, false).ms);
        state.counters["start_ms"] = bench::median(times);
    } catch (const std::exception& error) {
        reportError(state, error);
    }
}

void libraryStart(benchmark::State& state, Library library) {
    try {
        std::vector<double> starts, empties, checks;
        int turn = 0;
        for (auto _ : state) {
            // Alternating which goes first, so neither always finds the other's pages in the cache.
            if (turn++ % 2 == 0) {
                starts.push_back(startProgram(&library, false).ms);
                empties.push_back(startProgram(nullptr, false).ms);
                checks.push_back(bareQuickCheck(library.file));
            } else {
                checks.push_back(bareQuickCheck(library.file));
                empties.push_back(startProgram(nullptr, false).ms);
                starts.push_back(startProgram(&library, false).ms);
            }
        }
        const double start = bench::median(starts), empty = bench::median(empties), check = bench::median(checks);
        state.counters["start_ms"] = start;
        state.counters["empty_ms"] = empty;
        state.counters["check_ms"] = check;
        state.counters["ratio"] = start / (empty + check);
        if (options().rss) state.counters["rss_5s_MB"] = double(startProgram(&library, true).rssKb) / 1024.0;
    } catch (const std::exception& error) {
        reportError(state, error);
    }
}

// The heads of every archive, newest first, read as the listing reads them: the least work for
// the list's rows.
double bareHeads(const QString& file, int* rows) {
    const auto start = Clock::now();
    sqlite3* db = nullptr;
    bench::check(sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr), db);
    sqlite3_stmt* statement = nullptr;
    bench::check(sqlite3_prepare_v2(db,
                                    "SELECT id,name,note,tags,favorite,created_at,updated_at FROM archives "
                                    "ORDER BY updated_at DESC",
                                    -1, &statement, nullptr),
                 db);
    struct Row {
        std::string id, name, note, tags;
        bool favorite;
        std::int64_t created, updated;
    };
    std::vector<Row> read;
    const auto text = [&](int column) {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        return std::string(bytes ? bytes : "", std::size_t(sqlite3_column_bytes(statement, column)));
    };
    while (sqlite3_step(statement) == SQLITE_ROW)
        read.push_back(Row{text(0), text(1), text(2), text(3), sqlite3_column_int64(statement, 4) == 1,
                           sqlite3_column_int64(statement, 5), sqlite3_column_int64(statement, 6)});
    sqlite3_finalize(statement);
    sqlite3_close(db);
    *rows = int(read.size());
    return msSince(start);
}

// Pumps the GUI thread's events until `done` holds, answering the longest single pass (ms).
double pumpUntil(const std::function<bool()>& done, int timeoutMs = kTimeoutMs) {
    double longest = 0;
    const auto start = Clock::now();
    while (!done()) {
        if (msSince(start) > timeoutMs) throw std::runtime_error("waited too long");
        const auto pass = Clock::now();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        longest = std::max(longest, msSince(pass));
        QThread::usleep(200);
    }
    return longest;
}

// `ahead` false: the opening ahead is dropped before the click, so the page opens the file itself
// (the check on the click's path), as it did before the host opened it ahead.
void libraryTab(benchmark::State& state, Library library, bool ahead) {
    try {
        int archives = 0;
        const double bare = bareHeads(library.file, &archives);
        for (auto _ : state) {
            const FreshHome home(&library);
            const QByteArray previousHome = qgetenv("HOME");
            qputenv("HOME", QFile::encodeName(home.path()));

            const auto started = Clock::now();
            auto host = std::make_unique<HostApplication>(AssetBundle::buildRoot(), [] {});
            host->launch();
            EditorWindow* window = host->editorWindow();
            LibraryPreopening* preopening = host->libraryPreopening();
            pumpUntil([&] {
                return window->firstBoardPaint().hasPainted() && preopening->held() &&
                       preopening->held()->opened.isFinished();
            });
            ToolboxView* toolbox = nullptr;
            pumpUntil([&] {
                QWidget* view = window->hostWindows().toolboxView();
                return (toolbox = view ? view->findChild<ToolboxView*>() : nullptr) != nullptr;
            });
            pumpUntil([&] { return msSince(started) >= 5000; });
            const std::int64_t rssBefore = bench::statusKb("VmRSS:");

            const auto page = [&]() -> LibraryPage* {
                QWidget* view = window->hostWindows().libraryView();
                return view ? view->findChild<LibraryPage*>() : nullptr;
            };
            const auto rowsShown = [&] {
                LibraryPage* shown = page();
                LibraryBrowser* browser = shown ? shown->browser() : nullptr;
                return browser && browser->results() && browser->results()->rowsModel().rowCount() >= archives;
            };
            if (!ahead) {
                std::optional<FormationRepository::PendingOpening> dropped =
                    preopening->take(preopening->held()->path);
            }
            const auto clicked = Clock::now();
            double longest = 0;
            {
                const auto pass = Clock::now();
                QTest::mouseClick(toolbox->tabs()->tab(0), Qt::LeftButton);
                QCoreApplication::processEvents(QEventLoop::AllEvents);
                longest = msSince(pass);
            }
            longest = std::max(longest, pumpUntil(rowsShown));
            const double rows = msSince(clicked);
            const double longestToRows = longest;
            const double longestToSettled =
                pumpUntil([&] { return !page()->browser()->model().summariesPending(); });
            const double settled = msSince(clicked);
            const auto after = Clock::now();
            const double longestAfter = pumpUntil([&] { return msSince(after) >= 500; });
            longest = std::max({longest, longestToSettled, longestAfter});
            state.counters["longest_to_rows_ms"] = longestToRows;
            state.counters["longest_to_settled_ms"] = longestToSettled;
            state.counters["longest_after_ms"] = longestAfter;
            const std::int64_t rssAfter = bench::statusKb("VmRSS:");

            state.counters["rows_ms"] = rows;
            state.counters["settled_ms"] = settled;
            state.counters["longest_pass_ms"] = longest;
            state.counters["bare_heads_ms"] = bare;
            state.counters["rows_ratio"] = rows / bare;
            state.counters["rss_5s_MB"] = double(rssBefore) / 1024.0;
            state.counters["rss_tab_MB"] = double(rssAfter) / 1024.0;

            host.reset();
            for (int round = 0; round < 10; ++round) {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                QCoreApplication::processEvents();
            }
            qputenv("HOME", previousHome);
        }
    } catch (const std::exception& error) {
        reportError(state, error);
    }
}

// Archives of 40 objects with one version each, as the library benchmarks write them.
void writeArchives(int count, const QString& path) {
    bench::fillLibrary(path, count, 1, [](int i) { return writeJson(bench::makeFormation(50 + i % 9000).toJson()); });
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    configureHostApplication(application);
    std::vector<char*> rest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            options().runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--library" && i + 1 < argc) {
            options().libraries << QString::fromLocal8Bit(argv[++i]);
        } else if (arg == "--program" && i + 1 < argc) {
            options().program = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == "--rss") {
            options().rss = true;
        } else {
            rest.push_back(argv[i]);
        }
    }
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fputs("no temporary folder\n", stderr);
        return 1;
    }
    std::vector<Library> libraries;
    if (options().libraries.isEmpty()) {
        for (int count : {10'000, 100'000}) {
            Library library{QStringLiteral("%1_archives").arg(count),
                            folder.filePath(QStringLiteral("library-%1.sqlite").arg(count))};
            std::fprintf(stderr, "writing %d archives…\n", count);
            writeArchives(count, library.file);
            libraries.push_back(library);
        }
    } else {
        for (const QString& given : options().libraries) {
            const QFileInfo info(given);
            if (!info.isFile() || !info.isWritable()) {
                std::fprintf(stderr, "%s is not a writable file of your own\n", qPrintable(given));
                return 1;
            }
            libraries.push_back(Library{info.completeBaseName(), info.absoluteFilePath()});
        }
    }
    for (const Library& library : libraries) syncFile(library.file);

    benchmark::RegisterBenchmark("startup/empty_home", emptyStart)
        ->Iterations(options().runs)
        ->Unit(benchmark::kMillisecond);
    for (const Library& library : libraries) {
        benchmark::RegisterBenchmark(("startup/" + library.label.toStdString()).c_str(), libraryStart, library)
            ->Iterations(options().runs)
            ->Unit(benchmark::kMillisecond);
    }
    for (const Library& library : libraries) {
        for (const bool ahead : {true, false}) {
            const std::string name =
                std::string(ahead ? "library_tab/" : "library_tab_opened_on_click/") + library.label.toStdString();
            benchmark::RegisterBenchmark(name.c_str(), libraryTab, library, ahead)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        }
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
