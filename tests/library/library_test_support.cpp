/*
 * Builds the sample formations and archive records of the library tests, and drives coroutines
 * from plain test code. The waiting helpers share one pattern: a coroutine sets a flag when it
 * ends, while the test spins the event loop for at most five seconds until it sees that flag.
 */
#include "library_test_support.h"

#include "domain/errors.h"

#include <QDateTime>
#include <QDir>

namespace nuv::testing {

Formation FakePreset::document() const {
    if (bad_) throw FormatError(QStringLiteral("阵型码无效"));
    return formationWith(mapId_, cannons_);
}

Formation formationWith(const QString& mapId, int cobs, int otherPieces) {
    QList<Piece> pieces;
    // Fills rows 0 to 4, then moves two columns right, as a cob is two cells wide. Cob 7 lands in
    // row 2, column 2.
    for (int i = 0; i < cobs; ++i) {
        pieces.push_back(Piece(PieceArgs{.id = QStringLiteral("cob%1").arg(i),
                                         .type = QStringLiteral("cob"),
                                         .row = i % 5,
                                         .col = (i / 5) * 2,
                                         .layer = 5}));
    }
    for (int i = 0; i < otherPieces; ++i) {
        pieces.push_back(Piece(PieceArgs{.id = QStringLiteral("pea%1").arg(i),
                                         .type = QStringLiteral("pea"),
                                         .row = i % 5,
                                         .col = 8,
                                         .layer = 5}));
    }
    FormationArgs args;
    args.mapId = mapId;
    args.pieces = pieces;
    return Formation(std::move(args));
}

ArchiveRecord archive(const ArchiveFields& fields) {
    // Zero stands for an invalid update time; the other timestamp is the same for all records.
    const QDateTime time =
        fields.updatedMs == 0 ? QDateTime() : QDateTime::fromMSecsSinceEpoch(fields.updatedMs);
    return ArchiveRecord(fields.id, fields.name, fields.note, fields.tags, false,
                         formationWith(fields.mapId, fields.cobs), time,
                         QDateTime::fromMSecsSinceEpoch(1'600'000'000'000));
}

QStringList idsOf(const QList<LibraryEntry>& rows) {
    QStringList ids;
    for (const LibraryEntry& row : rows) ids.push_back(row.id());
    return ids;
}

void switchLanguage(AppLanguage& language, const QString& code) {
    bool done = false;
    // The lambda captures nothing: its arguments live in the coroutine frame. Errors are swallowed
    // and the flag is still set, so a failed switch also ends the wait.
    auto run = [](AppLanguage& lang, QString chosen, bool* flag) -> QCoro::Task<void> {
        try {
            auto switching = lang.setLanguage(chosen);
            co_await switching;
        } catch (...) {
        }
        *flag = true;
    };
    auto task = run(language, code, &done);
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
}

// The flag is shared, so the coroutine can still set it after this object is gone.
Running::Running(QCoro::Task<void> task) : done_(std::make_shared<bool>(false)) {
    [](QCoro::Task<void> inner, std::shared_ptr<bool> flag) -> QCoro::Task<void> {
        try {
            co_await inner;
        } catch (const std::exception& error) {
            // A failure is reported here, yet the flag is set afterwards, so finish() returns true
            // for a failed operation too.
            ADD_FAILURE() << "operation failed: " << error.what();
        }
        *flag = true;
    }(std::move(task), done_);
}

bool Running::finish() {
    return QTest::qWaitFor([this] { return *done_; }, 5000);
}

void renderForReview(QWidget* widget, const QString& name) {
    if (qEnvironmentVariableIsEmpty("NUV_LIBRARY_PNG") || widget == nullptr) return;
    QCoreApplication::processEvents();
    widget->grab().save(QStringLiteral("/tmp/library-") + name + QStringLiteral(".png"));
}

}  // namespace nuv::testing
