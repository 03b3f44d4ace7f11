#pragma once

// Reading a large table in batches of raw rows while the pool works on the batches already read.

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <deque>
#include <memory>
#include <vector>

#include "storage/native_sqlite.h"

namespace nuv::repo {

// Waits for work on the pool that refers to the caller's locals before they go, also when the
// caller leaves by an exception.
struct FinishBeforeLeaving {
    QFuture<void>& work;
    ~FinishBeforeLeaving() {
        try {
            work.waitForFinished();
        } catch (...) {
            // Leaving already; the work's own failure has nobody left to report to.
        }
    }
};

// Reads the rows of `sql` raw, `batchSize` at a time, and runs `work(row, entry)` for each row on
// `pool` (the shared pool when none) while SQLite reads the next batches (a few batches at most
// wait, so the raw text held at once stays small); `take(entry)` then gets each entry on the calling
// thread, in row order.
template <typename Entry, typename Work, typename Take>
void pipelineRawRows(NativeSqlite& db, SqlText sql, std::size_t batchSize, Work work, Take take,
                     QThreadPool* pool = nullptr) {
    struct Batch {
        std::vector<SqlRawRow> rows;
        std::vector<Entry> entries;
        QFuture<void> running;
    };
    std::deque<std::unique_ptr<Batch>> pending;
    struct WaitForPending {
        std::deque<std::unique_ptr<Batch>>& pending;
        ~WaitForPending() {
            for (const auto& batch : pending) batch->running.waitForFinished();
        }
    } waitForPending{pending};
    const auto takeOldest = [&] {
        Batch& batch = *pending.front();
        batch.running.waitForFinished();
        for (Entry& entry : batch.entries) take(entry);
        pending.pop_front();
    };
    constexpr std::size_t kPendingBatches = 4;
    db.queryRawBatches(sql, {}, batchSize, [&](std::vector<SqlRawRow>& rows) {
        auto batch = std::make_unique<Batch>();
        batch->rows = std::move(rows);
        batch->entries.resize(batch->rows.size());
        Batch* held = batch.get();
        const auto run = [held, &work](Entry& entry) {
            work(held->rows[static_cast<std::size_t>(&entry - held->entries.data())], entry);
        };
        batch->running = pool ? QtConcurrent::map(pool, batch->entries, run) : QtConcurrent::map(batch->entries, run);
        pending.push_back(std::move(batch));
        if (pending.size() >= kPendingBatches) takeOldest();
    });
    while (!pending.empty()) takeOldest();
}

}  // namespace nuv::repo
