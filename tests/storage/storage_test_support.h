#pragma once

#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <memory>

#include "domain/errors.h"
#include "domain/formation.h"
#include "storage/formation_repository.h"
#include "storage/native_sqlite.h"
#include "storage/serial_queue.h"

// Readable failure output for texts.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace nuv::testing {

// A clock that moves only when told to; shared with the worker thread.
class FakeClock {
  public:
    explicit FakeClock(std::int64_t ms = 1'700'000'000'000)
        : micros_(std::make_shared<std::atomic<std::int64_t>>(ms * 1000)) {}
    std::function<std::int64_t()> source() const {
        return [micros = micros_] { return micros->load(); };
    }
    void setMs(std::int64_t ms) { micros_->store(ms * 1000); }
    void advanceMicros(std::int64_t us) { micros_->fetch_add(us); }
    std::int64_t ms() const { return micros_->load() / 1000; }

  private:
    std::shared_ptr<std::atomic<std::int64_t>> micros_;
};

// Runs the event loop until the task or future is done and hands back its value or rethrows its
// error. (QCoro::waitFor never returns when the awaited task throws, and needs default-constructible
// results.)
template <typename Awaitable>
auto await(Awaitable&& awaitable) {
    using Result = typename detail::SerialJobResult<std::decay_t<Awaitable>>::type;
    std::optional<std::conditional_t<std::is_void_v<Result>, bool, Result>> result;
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<Result>) {
                co_await awaitable;
                result.emplace(true);
            } else {
                result.emplace(co_await awaitable);
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto task = runner();
    if (!done) loop.exec();
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<Result>) return std::move(*result);
}

// The Chinese message of the NuvError that `fn` throws, or "<no error>".
template <typename Fn>
QString errorOf(Fn&& fn) {
    try {
        fn();
    } catch (const NuvError& error) {
        return error.message();
    }
    return QStringLiteral("<no error>");
}

// A formation that differs by its sun value, optionally with one pea.
inline Formation formation(int sun = 100, const QString& pieceId = QString()) {
    FormationArgs args;
    args.sunValue = sun;
    if (!pieceId.isEmpty()) {
        PieceArgs piece;
        piece.id = pieceId;
        piece.type = QStringLiteral("pea");
        piece.row = 1;
        piece.col = 2;
        piece.layer = 0;
        args.pieces = {Piece(piece)};
    }
    return Formation(std::move(args));
}

inline QString docText(const Formation& f) {
    return FormationRepository::documentFingerprint(f);
}

inline std::shared_ptr<FormationRepository> openRepository(const QString& path, const FakeClock& clock) {
    return await(FormationRepository::open(path, RepositoryOptions{clock.source()}));
}

inline QByteArray fileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    return file.readAll();
}

// A temporary folder with a database path in it.
struct TempDatabase {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("formations.sqlite"));
};

}  // namespace nuv::testing
