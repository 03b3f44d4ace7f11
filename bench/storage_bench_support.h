#pragma once

// What the storage and library benchmarks share: a formation of a given size, a repository
// opened synchronously (a benchmark has no event loop of its own to await it in), a library
// written by bare inserts, and the clock and memory readings.

#include <qcoro/qcorotask.h>
#include <sqlite3.h>

#include <QEventLoop>
#include <QFile>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "domain/formation.h"
#include "storage/formation_repository.h"

namespace nuv::bench {

// `pieces` objects over the lawn, told apart by their sun value `variant`.
inline Formation makeFormation(int variant, int pieces = 40) {
    const QStringList types = {QStringLiteral("pea"), QStringLiteral("puff"), QStringLiteral("zombie"),
                               QStringLiteral("lily")};
    QList<Piece> list;
    for (int i = 0; i < pieces; ++i)
        list.append(Piece({.id = QStringLiteral("p%1").arg(i),
                           .type = types[i % types.size()],
                           .row = i % 5,
                           .col = i % 9,
                           .layer = 10}));
    return Formation({.sunValue = variant, .pieces = list});
}

// Runs an event loop until the task is done; hands back its result or rethrows its failure.
template <typename T>
T awaitTask(QCoro::Task<T> task) {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await task;
                result.emplace(true);
            } else {
                result.emplace(co_await task);
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done) loop.exec();
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>) return std::move(*result);
}

// Opens the repository at `path`, running an event loop until it is open; rethrows its failure.
inline std::shared_ptr<FormationRepository> openBlocking(const QString& path) {
    return awaitTask(FormationRepository::open(path));
}

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db));
}

// A field of /proc/self/status ("VmRSS:", "VmHWM:") in KiB; 0 where it cannot be read.
inline std::int64_t statusKb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// Writes `count` archives into a new library at `path` (the application's own layout) by bare
// inserts in one transaction: names "布阵 i", notes cycling over seven, twenty tags in turn, and
// `versions` versions each, all holding `document(i)`.
inline void fillLibrary(const QString& path, int count, int versions, const std::function<std::string(int)>& document) {
    openBlocking(path).reset();
    sqlite3* db = nullptr;
    check(sqlite3_open(path.toUtf8().constData(), &db), db);
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt* archive = nullptr;
    sqlite3_stmt* version = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT INTO archives VALUES(?,?,?,?,0,?,?,?)", -1, &archive, nullptr), db);
    check(sqlite3_prepare_v2(db, "INSERT INTO archive_versions VALUES(?,?,?,'','[]',?,?)", -1, &version, nullptr),
          db);
    const std::int64_t base = 1'700'000'000'000;
    for (int i = 0; i < count; ++i) {
        const std::string id = "archive-" + std::to_string(i);
        const std::string name = "布阵 " + std::to_string(i);
        const std::string note = "练习 " + std::to_string(i % 7);
        const std::string tags = "[\"tag" + std::to_string(i % 20) + "\"]";
        const std::string doc = document(i);
        sqlite3_bind_text(archive, 1, id.data(), int(id.size()), SQLITE_STATIC);
        sqlite3_bind_text(archive, 2, name.data(), int(name.size()), SQLITE_STATIC);
        sqlite3_bind_text(archive, 3, note.data(), int(note.size()), SQLITE_STATIC);
        sqlite3_bind_text(archive, 4, tags.data(), int(tags.size()), SQLITE_STATIC);
        sqlite3_bind_text(archive, 5, doc.data(), int(doc.size()), SQLITE_STATIC);
        sqlite3_bind_int64(archive, 6, base + i * 10);
        sqlite3_bind_int64(archive, 7, base + i * 10 + 3);
        check(sqlite3_step(archive), db);
        sqlite3_reset(archive);
        for (int v = 0; v < versions; ++v) {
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

}  // namespace nuv::bench
