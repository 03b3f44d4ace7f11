#include "library/library_document_reads.h"

#include "domain/errors.h"
#include "library/thumbnail_store.h"
#include "storage/native_sqlite.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QtConcurrent/qtconcurrenttask.h>

namespace nuv {

namespace {

constexpr int kRetryMs = 1000;

EntryDocument readOf(std::shared_ptr<const Formation> formation) {
    EntryDocument read;
    read.state = EntryDocument::State::Read;
    read.thumbnailKey = ThumbnailStore::key(*formation);
    read.objects = static_cast<int>(formation->objects().size());
    read.summary = ArchiveSummary::of(*formation);
    read.formation = std::move(formation);
    return read;
}

// On the reads' thread. None: the file could not be read now (busy, locked, unreadable); the
// row is asked for again later.
std::optional<EntryDocument> readStored(const ArchiveRecord& record) {
    try {
        return readOf(std::make_shared<const Formation>(record.readDocument()));
    } catch (const SqliteError&) {
        return std::nullopt;
    } catch (const StateError& error) {
        // The repository's words for a row that changed or went since it was listed.
        EntryDocument gone;
        gone.state = EntryDocument::State::Gone;
        gone.problem = error.message();
        return gone;
    } catch (const NuvError&) {
        return EntryDocument{.state = EntryDocument::State::Broken};
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const std::exception&) {
        // What the JSON reader itself throws on a text it cannot parse.
        return EntryDocument{.state = EntryDocument::State::Broken};
    }
}

}  // namespace

LibraryDocumentReads::LibraryDocumentReads(QObject* parent) : QObject(parent), pool_(new QThreadPool()) {
    pool_->setMaxThreadCount(1);
    retry_.setSingleShot(true);
    retry_.setInterval(kRetryMs);
    connect(&retry_, &QTimer::timeout, this, &LibraryDocumentReads::retryDue);
}

LibraryDocumentReads::~LibraryDocumentReads() {
    // A read may be waiting for another program's lock for seconds: the GUI thread does not wait
    // for it. Reads not started yet are dropped; their answers would go nowhere. The pool goes
    // once its last read has ended (or with the application).
    QThreadPool* pool = pool_;
    pool->clear();
    if (pool->activeThreadCount() == 0 || QCoreApplication::instance() == nullptr) {
        delete pool;
        return;
    }
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(100);
    connect(timer, &QTimer::timeout, timer, [pool, timer] {
        if (pool->activeThreadCount() != 0) return;
        delete pool;
        timer->deleteLater();
    });
    timer->start();
}

QString LibraryDocumentReads::keyOf(const LibraryEntry& entry) {
    if (entry.isPreset()) return entry.id();
    return entry.id() + u'@' + QString::number(entry.record()->updatedMs());
}

EntryDocument LibraryDocumentReads::known(const LibraryEntry& entry) {
    const QString key = keyOf(entry);
    if (const auto found = known_.constFind(key); found != known_.constEnd()) {
        EntryDocument now = *found;
        if (now.state == EntryDocument::State::Read && entry.isArchive())
            now.formation = entry.record()->heldDocument();
        return now;
    }
    std::shared_ptr<const Formation> formation;
    if (entry.isPreset()) {
        try {
            formation = std::make_shared<const Formation>(entry.presetRef()->document());
        } catch (const std::exception&) {
            EntryDocument broken{.state = EntryDocument::State::Broken};
            remember(key, broken);
            return broken;
        }
    } else {
        formation = entry.record()->heldDocument();
    }
    if (!formation) return {};
    EntryDocument read = readOf(std::move(formation));
    remember(key, read);
    return read;
}

EntryDocument::State LibraryDocumentReads::stateOf(const LibraryEntry& entry) const {
    const auto found = known_.constFind(keyOf(entry));
    return found == known_.constEnd() ? EntryDocument::State::Reading : found->state;
}

EntryDocument LibraryDocumentReads::want(const LibraryEntry& entry, bool first, bool formation) {
    EntryDocument now = known(entry);
    if (entry.isPreset()) return now;
    const bool reread = formation && now.state == EntryDocument::State::Read && !now.formation;
    if (now.state != EntryDocument::State::Reading && !reread) return now;
    const QString key = keyOf(entry);
    if (running_.contains(key)) return now;
    running_.insert(key);
    const ArchiveRecord record = *entry.record();
    QFuture<std::optional<EntryDocument>> reading = QtConcurrent::task([record] { return readStored(record); })
                                                        .onThreadPool(*pool_)
                                                        .withPriority(first ? 1 : 0)
                                                        .spawn();
    // Watched by a child, so that no answer reaches reads that are gone.
    auto* watcher = new QFutureWatcher<std::optional<EntryDocument>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, key, watcher] {
        watcher->deleteLater();
        running_.remove(key);
        const std::optional<EntryDocument> read = watcher->future().result();
        if (!read) {
            if (!retry_.isActive()) retry_.start();
            return;
        }
        remember(key, *read);
        emit documentRead(key, *read);
    });
    watcher->setFuture(reading);
    return now;
}

void LibraryDocumentReads::remember(const QString& key, EntryDocument document) {
    document.formation.reset();
    known_.insert(key, std::move(document));
}

}  // namespace nuv
