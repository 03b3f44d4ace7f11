#include "library/archive_files.h"

#include <qcoro/qcorofuture.h>
#include <QSet>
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
#include "storage/formation_repository.h"

namespace nuv {

namespace {

QString withError(const char16_t* pattern, const QString& error) {
    return QString::fromUtf16(pattern).replace(QStringLiteral("{error}"), error);
}

QString decodeText(const QByteArray& bytes) {
    std::optional<QString> text = decodeUtf8Strict(bytes);
    if (!text) throw FormatError(QStringLiteral("文件不是有效的 UTF-8 文本"));
    return std::move(*text);
}

// Every imported document is read back through the validating reader, whichever codec made it.
Formation readBack(const Formation& formation) {
    return Formation::fromJson(formation.toJson());
}

// Every archive's document is decoded for this, so it runs off the GUI thread, and the records
// are only peeked at (they do not keep what was decoded). Archives that do not decode match
// nothing.
QCoro::Task<QSet<QString>> knownFingerprints(ArchiveListing listing) {
    auto fingerprints = QtConcurrent::run([listing = std::move(listing)] {
        QSet<QString> known;
        for (const ArchiveRecord& archive : listing.archives) {
            if (const std::optional<Formation> document = archive.peekDocument())
                known.insert(ArchiveBundle::importFingerprint(*document));
        }
        return known;
    });
    co_return co_await fingerprints;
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

QCoro::Task<bool> ArchiveFiles::exportCollection(ProjectFiles files, QList<ArchiveRecord> records) {
    const QString text = ArchiveBundle::encode(records);
    auto saving = files.save(collectionFileName(QDate::currentDate()), text.toUtf8(),
                             QStringLiteral("application/json"));
    const std::optional<QString> path = co_await saving;
    co_return path.has_value();
}

QCoro::Task<ArchiveImportResult> ArchiveFiles::importCollection(
    std::shared_ptr<FormationRepository> repository, QString text) {
    QList<ArchiveBundleEntry> entries = ArchiveBundle::decode(text);
    auto importing = importEntries(std::move(repository), std::move(entries));
    co_return co_await importing;
}

QCoro::Task<ArchiveImportResult> ArchiveFiles::importEntries(std::shared_ptr<FormationRepository> repository,
                                                             QList<ArchiveBundleEntry> entries) {
    auto listing = repository->listArchives();
    auto fingerprinting = knownFingerprints(co_await listing);
    QSet<QString> known = co_await fingerprinting;
    int imported = 0;
    int skipped = 0;
    int renamed = 0;
    for (const ArchiveBundleEntry& entry : entries) {
        const QString fingerprint = ArchiveBundle::importFingerprint(entry.document());
        if (known.contains(fingerprint)) {
            ++skipped;
            continue;
        }
        std::optional<QString> failure;
        try {
            auto naming = repository->uniqueDocumentName(entry.name());
            const QString name = co_await naming;
            SaveArchiveOptions options;
            options.note = entry.note();
            options.tags = entry.tags();
            options.uniqueName = true;
            auto saving = repository->saveArchive(entry.document(), newId(), name, std::move(options));
            const ArchiveRecord stored = co_await saving;
            if (entry.favorite()) {
                auto marking = repository->updateArchiveMetadata(stored.id(), true);
                co_await marking;
            }
            ++imported;
            if (stored.name() != entry.name()) ++renamed;
            known.insert(fingerprint);
        } catch (const std::exception& error) {
            failure = failureText(error);
        }
        if (failure) {
            throw StateError(QStringLiteral("已导入 %1/%2 个存档：").arg(imported).arg(entries.size()) +
                             *failure);
        }
    }
    co_return ArchiveImportResult(imported, skipped, renamed);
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
    auto listing = host->repository()->listArchives();
    auto fingerprinting = knownFingerprints(co_await listing);
    const QSet<QString> known = co_await fingerprinting;
    if (!known.contains(ArchiveBundle::importFingerprint(formation))) co_return false;
    if (host->isMounted()) host->message(QStringLiteral("已跳过 1 个内容相同的阵型"));
    co_return true;
}

QCoro::Task<void> importProject(std::shared_ptr<LibraryPageHost> host) {
    std::optional<QString> failure;
    try {
        auto picking = host->files().pickWithPath();
        const std::optional<PickedFormationFile> picked = co_await picking;
        if (!picked) co_return;
        const QString text = decodeText(picked->bytes);
        if (ArchiveBundle::recognizes(text)) {
            auto importing = ArchiveFiles::importCollection(host->repository(), text);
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
                                          QList<ArchiveRecord> records) {
    std::optional<QString> failure;
    try {
        const qsizetype count = records.size();
        auto exporting = ArchiveFiles::exportCollection(host->files(), std::move(records));
        const bool written = co_await exporting;
        if (written && host->isMounted()) host->message(QStringLiteral("已导出 %1 个存档").arg(count));
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (failure && host->isMounted()) host->message(withError(u"导出失败：{error}", *failure));
}

}  // namespace nuv
