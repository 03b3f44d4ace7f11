#include "library/archive_files.h"

#include <qcoro/qcorofuture.h>
#include <QDebug>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include "domain/errors.h"
#include "domain/formation_exchange.h"
#include "domain/game_save_codec.h"
#include "domain/original_catalog.h"
#include "domain/text.h"
#include "editor/editor_session.h"
#include "library/game_save_import_dialog.h"
#include "library/library_page_host.h"
#include "platform/app_language.h"
#include "platform/user_failure.h"
#include "storage/blocking_job.h"
#include "storage/formation_repository.h"
#include "storage/native_sqlite.h"

#include <QThreadPool>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace nuv {

namespace {

// A database failure is told by what it means ("存档库正被其他程序使用"); SQLite's own words go
// to the log, never into the sentence.
QString reasonOf(const QString& error) {
    const UserFailure failure = userFailure(error);
    if (!failure.detail.isEmpty()) qWarning().noquote() << "library:" << failure.detail;
    return failure.reason;
}

QString withError(const char16_t* pattern, const QString& error) {
    return QString::fromUtf16(pattern).replace(QStringLiteral("{error}"), reasonOf(error));
}

QString decodeText(const QByteArray& bytes) {
    std::optional<QString> text = decodeUtf8Strict(bytes);
    if (!text) throw FormatError(QStringLiteral("文件不是有效的 UTF-8 文本"));
    return std::move(*text);
}

// `fn()` on the pool; its value, or its own exception again here (a future made by QtConcurrent
// wraps exceptions of other types than QException).
template <typename Fn>
auto onPool(Fn fn) -> QCoro::Task<std::invoke_result_t<Fn&>> {
    using Result = std::invoke_result_t<Fn&>;
    auto running = QtConcurrent::run([fn = std::move(fn)]() mutable -> std::pair<std::optional<Result>, std::exception_ptr> {
        try {
            return {fn(), nullptr};
        } catch (...) {
            return {std::nullopt, std::current_exception()};
        }
    });
    auto [value, error] = co_await running;
    if (error) std::rethrow_exception(error);
    co_return std::move(*value);
}

// Every imported document is read back through the validating reader, whichever codec made it.
Formation readBack(const Formation& formation) {
    return Formation::fromJson(formation.toJson());
}

// A listed record's document, read on the calling worker; a busy database file is tried again a
// few times (each try waits for the lock).
Formation readListedDocument(const ArchiveRecord& record) {
    constexpr int kTries = 3;
    for (int attempt = 1;; ++attempt) {
        try {
            return record.readDocument();
        } catch (const SqliteError&) {
            if (attempt >= kTries) throw;
        }
    }
}

// A new session for an imported formation; its own first save stores it as a new archive.
QCoro::Task<EditorSessionPtr> importedSession(std::shared_ptr<LibraryPageHost> host, Formation formation,
                                              QString wantedName) {
    auto naming = host->uniqueName(std::move(wantedName));
    QString name = co_await naming;
    EditorSessionOptions options;
    options.document = std::move(formation);
    options.name = std::move(name);
    co_return EditorSession::create(host->repository(), std::move(options));
}

// Hands the session over while the page is mounted; a session nobody took is ended.
QCoro::Task<void> handOver(std::shared_ptr<LibraryPageHost> host, EditorSessionPtr session, bool newTab) {
    if (!host->isMounted()) {
        session->dispose();
        co_return;
    }
    auto editing = host->edit(std::move(session), newTab);
    co_await editing;
}

}  // namespace

QString ArchiveImportResult::text() const {
    return QStringLiteral("导入 %1 个，跳过 %2 个，重命名 %3 个").arg(imported_).arg(skipped_).arg(renamed_);
}

QString ArchiveFiles::collectionFileName(const QDate& date) {
    return QStringLiteral("存档库-") + date.toString(QStringLiteral("yyyyMMdd")) +
           QStringLiteral(".nuvlib.json");
}

QCoro::Task<bool> ArchiveFiles::exportCollection(ProjectFiles files, QList<ArchiveRecord> records,
                                                 std::shared_ptr<std::atomic<int>> progress) {
    // Reading every document and encoding them all takes long for a large selection: it runs on a
    // worker. The records are read into copies of their own, so the listing keeps no decoded
    // document afterwards, and the copies go (their memory given back) before the text is saved.
    auto encoding = runBlocking(QThreadPool::globalInstance(), [records = std::move(records), progress]() mutable {
        // Refused as a whole before anything is read (too many, or none).
        if (records.isEmpty() || records.size() > ArchiveBundle::kMaxEntries) (void)ArchiveBundle::encode(records);
        QByteArray bytes;
        // The freed pages go back also when the encoding refuses (too large, say).
        struct Trim {
            ~Trim() {
#if defined(__GLIBC__)
                malloc_trim(0);
#endif
            }
        } trim;
        {
            QList<ArchiveRecord> read;
            read.reserve(records.size());
            for (const ArchiveRecord& record : std::as_const(records)) {
                read.push_back(record.copy({.document = readListedDocument(record)}));
                if (progress) progress->fetch_add(1, std::memory_order_relaxed);
            }
            records = {};
            bytes = ArchiveBundle::encode(read).toUtf8();
        }
        return bytes;
    });
    const QByteArray bytes = co_await encoding;
    auto saving = files.save(collectionFileName(QDate::currentDate()), bytes, QStringLiteral("application/json"));
    const std::optional<QString> path = co_await saving;
    co_return path.has_value();
}

QCoro::Task<ArchiveImportResult> ArchiveFiles::importCollection(
    std::shared_ptr<FormationRepository> repository, QString text, ImportProgress progress) {
    // Reading up to 10,000 formations takes longer than a frame: on the pool.
    auto decoding = onPool([text = std::move(text)] { return ArchiveBundle::decode(text); });
    QList<ArchiveBundleEntry> entries = co_await decoding;
    auto importing = importEntries(std::move(repository), std::move(entries), std::move(progress));
    co_return co_await importing;
}

QCoro::Task<ArchiveImportResult> ArchiveFiles::importEntries(std::shared_ptr<FormationRepository> repository,
                                                             QList<ArchiveBundleEntry> entries,
                                                             ImportProgress progress) {
    const qsizetype total = entries.size();
    QFuture<ArchiveImportCounts> importing = repository->importArchives(std::move(entries));
    // The watcher lives in this frame, on this thread: its signals come here while the import runs.
    QFutureWatcher<ArchiveImportCounts> watcher;
    if (progress) {
        QObject::connect(&watcher, &QFutureWatcherBase::progressValueChanged, &watcher,
                         [&watcher, progress](int done) { progress(done, watcher.progressMaximum()); });
    }
    watcher.setFuture(importing);
    const ArchiveImportCounts counts = co_await importing;
    if (counts.failure) {
        throw StateError(QStringLiteral("已导入 %1/%2 个存档：").arg(counts.imported).arg(total) +
                         reasonOf(*counts.failure));
    }
    co_return ArchiveImportResult(counts.imported, counts.skipped, counts.renamed);
}

QString importedFormationName(const std::optional<QString>& path) {
    const QString fallback = QStringLiteral("导入的阵型");
    if (!path) return fallback;
    QString name = *path;
    name.replace(u'\\', u'/');
    name = name.mid(name.lastIndexOf(u'/') + 1);
    for (const QLatin1String ending : {QLatin1String(".nuvf.json"), QLatin1String(".nuvf"),
                                       QLatin1String(".json"), QLatin1String(".txt")}) {
        if (name.endsWith(ending, Qt::CaseInsensitive)) {
            name.chop(ending.size());
            break;
        }
    }
    name = trimWhiteSpace(name);
    return name.isEmpty() ? fallback : name;
}

QCoro::Task<bool> skipExistingImport(std::shared_ptr<LibraryPageHost> host, Formation formation) {
    auto checking = host->repository()->hasImportFingerprint(std::move(formation));
    if (!co_await checking) co_return false;
    if (host->isMounted()) host->message(QStringLiteral("已跳过 1 个内容相同的阵型"));
    co_return true;
}

QCoro::Task<void> importProject(std::shared_ptr<LibraryPageHost> host) {
    std::optional<QString> failure;
    try {
        auto picking = host->files().pickWithPath();
        const std::optional<PickedFormationFile> picked = co_await picking;
        if (!picked) co_return;
        // The file is decoded and parsed whole to tell a collection: on the pool, as is its import.
        auto recognizing = onPool([bytes = picked->bytes] {
            QString decoded = decodeText(bytes);
            const bool collection = ArchiveBundle::recognizes(decoded);
            return std::pair(std::move(decoded), collection);
        });
        const auto [text, collection] = co_await recognizing;
        if (collection) {
            // The count of entries done stands at the foot of the page while the import runs.
            std::weak_ptr<LibraryPageHost> shown = host;
            auto progress = [shown](int done, int total) {
                const std::shared_ptr<LibraryPageHost> page = shown.lock();
                if (page && page->isMounted() && done > 0 && done < total)
                    page->message(QStringLiteral("正在导入 %1/%2 个存档…").arg(done).arg(total));
            };
            auto importing = ArchiveFiles::importCollection(host->repository(), text, std::move(progress));
            const ArchiveImportResult result = co_await importing;
            auto refreshing = host->refresh();
            co_await refreshing;
            if (host->isMounted()) host->message(result.text());
            co_return;
        }
        Formation formation = readBack(FormationExchange::decode(text));
        auto checking = skipExistingImport(host, formation);
        if (co_await checking) co_return;
        auto making = importedSession(host, std::move(formation), importedFormationName(picked->path));
        EditorSessionPtr session = co_await making;
        // The link lets the editor save back into the file it came from.
        session->setFilePath(picked->path);
        session->setFileFormat(formationFormatName(FormationExchange::detectFormat(text)));
        auto handing = handOver(host, std::move(session), false);
        co_await handing;
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (failure && host->isMounted()) host->message(withError(u"导入失败：{error}", *failure));
}

QCoro::Task<void> importString(std::shared_ptr<LibraryPageHost> host) {
    auto asking = host->textPrompt(QStringLiteral("粘贴 NuV Toolkit 或网页布阵器阵型码"), true);
    const std::optional<QString> code = co_await asking;
    if (!code) co_return;
    std::optional<QString> failure;
    try {
        // A pasted code may run to millions of code units: decoded off the GUI thread, and a
        // failure comes back as its text (an exception would lose it on the way).
        auto decoding = QtConcurrent::run([text = *code]() -> std::pair<std::optional<Formation>, QString> {
            try {
                return {readBack(FormationExchange::decode(text)), QString()};
            } catch (const std::exception& error) {
                return {std::nullopt, failureText(error)};
            }
        });
        auto [decoded, decodeFailure] = co_await decoding;
        if (!decoded) throw FormatError(decodeFailure);
        Formation formation = std::move(*decoded);
        auto checking = skipExistingImport(host, formation);
        if (co_await checking) co_return;
        auto making = importedSession(host, std::move(formation), QStringLiteral("导入的阵型"));
        EditorSessionPtr session = co_await making;
        auto handing = handOver(host, std::move(session), false);
        co_await handing;
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (failure && host->isMounted()) host->message(withError(u"导入失败：{error}", *failure));
}

QCoro::Task<void> importGameSave(std::shared_ptr<LibraryPageHost> host) {
    std::optional<QString> failure;
    try {
        auto picking = host->files().pickWithPath();
        const std::optional<PickedFormationFile> picked = co_await picking;
        if (!picked) co_return;
        const GameSaveImport decoded = GameSaveCodec::decode(picked->bytes);
        const GameSaveImport save(readBack(decoded.formation()), decoded.notes());
        if (!host->isMounted()) co_return;
        auto checking = skipExistingImport(host, save.formation());
        if (co_await checking) co_return;
        if (!host->isMounted()) co_return;
        auto asking = showGameSaveImportDialog(host->context(), host->language(), save);
        const std::optional<bool> newTab = co_await asking;
        if (!newTab || !host->isMounted()) co_return;
        const QString mapName = save.formation().map().name;
        auto making = importedSession(host, save.formation(), QStringLiteral("PC 无尽存档 · ") + mapName);
        EditorSessionPtr session = co_await making;
        auto handing = handOver(host, std::move(session), *newTab);
        co_await handing;
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (failure && host->isMounted()) host->message(withError(u"PC 存档导入失败：{error}", *failure));
}

QCoro::Task<void> exportArchiveCollection(std::shared_ptr<LibraryPageHost> host,
                                          QList<ArchiveRecord> records,
                                          std::shared_ptr<std::atomic<int>> progress) {
    std::optional<QString> failure;
    try {
        const qsizetype count = records.size();
        auto exporting = ArchiveFiles::exportCollection(host->files(), std::move(records), std::move(progress));
        const bool written = co_await exporting;
        if (written && host->isMounted()) host->message(QStringLiteral("已导出 %1 个存档").arg(count));
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (failure && host->isMounted()) host->message(withError(u"导出失败：{error}", *failure));
}

}  // namespace nuv
