// Start-up to a painted board, as a user meets it: the release program started afresh (new HOME
// each run, offscreen unless QT_QPA_PLATFORM says otherwise) until it writes "board painted"
// (it does when NUV_REPORT_BOARD_PAINTED is set). With an empty HOME, and with a library of
// 10,000 and of 100,000 archives as its data file, each beside the least the program must do more
// for that library: a bare "PRAGMA quick_check" of the same file through sqlite3's C API, which
// the opening has to run. The ratio is start-up with the library over (empty start-up + check);
// runs alternate between the three so that all see the same machine.
//
//   startup [--runs N] [--library FILE]... [--rss]
//
// Without --library it writes libraries of 10,000 and 100,000 archives (about 2.2 GB) into a
// temporary folder. A FILE given is used in place (the program's opening writes to it, so give a
// copy of your own); each run moves it into its data folder and back. --rss also reports
// the program's resident memory 5 s after its board showed, with each library.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "domain/json.h"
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

struct StartResult {
    double ms = 0;
    std::int64_t rssKb = 0;
};

// Starts the program on a fresh HOME holding `library` (if any) as its data file and answers the
// time until it reported its painted board.
StartResult startProgram(const Library* library, bool rss) {
    QTemporaryDir home;
    if (!home.isValid()) throw std::runtime_error("no temporary HOME");
    const QString data = home.filePath(QStringLiteral(".local/share/nuv/nuv-formation-editor"));
    QDir().mkpath(data);
    const QString placed = QDir(data).filePath(QStringLiteral("formations.sqlite"));
    if (library && !QFile::rename(library->file, placed)) throw std::runtime_error("cannot place the library");
    struct PutBack {
        const Library* library;
        QString placed;
        ~PutBack() {
            if (library) QFile::rename(placed, library->file);
        }
    } putBack{library, placed};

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
    program.start(QStringLiteral(NUV_EDITOR_PROGRAM), {});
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

// Archives of 40 objects with one version each, as the library benchmarks write them.
void writeArchives(int count, const QString& path) {
    bench::fillLibrary(path, count, 1, [](int i) { return writeJson(bench::makeFormation(50 + i % 9000).toJson()); });
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    std::vector<char*> rest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            options().runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--library" && i + 1 < argc) {
            options().libraries << QString::fromLocal8Bit(argv[++i]);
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
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
