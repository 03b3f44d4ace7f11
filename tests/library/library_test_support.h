#pragma once

#include "domain/archive_record.h"
#include "domain/formation.h"
#include "library/library_browser_model.h"
#include "library/library_entry.h"
#include "platform/app_language.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QCoroTask>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <optional>

// A library page stand-in over a repository in a temporary folder, with a fake host answering the
// files channel (and the library channel) on the other end of a messenger link.

#include <gtest/gtest.h>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QPointer>
#include <QTemporaryDir>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "domain/errors.h"
#include "editor/editor_session.h"
#include "embedding/method_channel.h"
#include "library/library_page_host.h"
#include "platform/app_language.h"
#include "platform/file_dialogs.h"
#include "platform/project_files.h"
#include "storage/file_backups.h"
#include "storage/storage_test_support.h"

namespace nuv::testing {

// A preset with fixed answers; `bad` makes its document fail like an undecodable code.
class FakePreset final : public BrowserPreset {
  public:
    FakePreset(QString id, QString name, QString mapId, int cannons, bool bad = false)
        : id_(std::move(id)),
          name_(std::move(name)),
          mapId_(std::move(mapId)),
          cannons_(cannons),
          bad_(bad) {}
    QString id() const override { return id_; }
    QString name() const override { return name_; }
    QString mapId() const override { return mapId_; }
    int cannonCount() const override { return cannons_; }
    Formation document() const override;

  private:
    QString id_, name_, mapId_;
    int cannons_;
    bool bad_;
};

inline BrowserPresetPtr preset(const QString& id, const QString& name,
                               const QString& mapId = QStringLiteral("pool"), int cannons = 0) {
    return std::make_shared<FakePreset>(id, name, mapId, cannons);
}

// A formation on `mapId` with `cobs` cob cannons in separate rows.
Formation formationWith(const QString& mapId, int cobs, int otherPieces = 0);

struct ArchiveFields {
    QString id;
    QString name = {};
    QString note = {};
    QStringList tags = {};
    QString mapId = QStringLiteral("pool");
    int cobs = 0;
    qint64 updatedMs = 1'700'000'000'000;  // 0: no valid time
};
ArchiveRecord archive(const ArchiveFields& fields);

QStringList idsOf(const QList<LibraryEntry>& rows);

// Switches the engine's language, waiting for the switch to settle.
void switchLanguage(AppLanguage& language, const QString& code);

// Awaits `task` and keeps its result in `out` (a coroutine without captures, so nothing dangles).
template <typename T>
QCoro::Task<void> storeInto(QCoro::Task<T> task, std::optional<T>* out) {
    *out = co_await task;
}

// Runs an operation while the test acts on its dialog.
class Running {
  public:
    explicit Running(QCoro::Task<void> task);
    bool done() const { return *done_; }
    // Waits until the operation has finished; false when it did not within 5 s.
    bool finish();

  private:
    std::shared_ptr<bool> done_;
};

// Grabs `widget` into "/tmp/library-<name>.png" when NUV_LIBRARY_PNG is set (for looking at the
// dialogs by eye); nothing otherwise.
void renderForReview(QWidget* widget, const QString& name);

// --- imports, collection files and de-duplication


// Formations told apart by their sun value; `peaIds` gives each pea its identifier.
inline Formation peas(int sun, QStringList peaIds = {}) {
    FormationArgs args;
    args.sunValue = sun;
    int col = 0;
    for (const QString& id : peaIds) {
        PieceArgs piece;
        piece.id = id;
        piece.type = QStringLiteral("pea");
        piece.row = 0;
        piece.col = col++;
        piece.layer = 0;
        args.pieces.push_back(Piece(piece));
    }
    return Formation(std::move(args));
}

class FakePage : public LibraryPageHost {
  public:
    FakePage(QWidget* page, const AppLanguage& language, std::shared_ptr<FormationRepository> repository,
             ProjectFiles files)
        : page_(page), language_(&language), repository_(std::move(repository)), files_(std::move(files)) {}

    QWidget* context() const override { return page_.data(); }
    const AppLanguage& language() const override { return *language_; }
    std::shared_ptr<FormationRepository> repository() const override { return repository_; }
    const ProjectFiles& files() const override { return files_; }
    void message(const QString& text) override { messages << text; }
    QCoro::Task<std::optional<QString>> textPrompt(QString title, bool multiline) override {
        prompts << title;
        multilinePrompt = multiline;
        // A copy: QCoro moves from what co_return names.
        co_return std::optional<QString>(promptAnswer);
    }
    QCoro::Task<QString> uniqueName(QString name) override {
        auto naming = repository_->uniqueDocumentName(name);
        co_return co_await naming;
    }
    // Like the page: waits for the session's first save before taking it.
    QCoro::Task<void> edit(EditorSessionPtr session, bool newTab) override {
        auto flushing = session->flush();
        co_await flushing;
        edited.push_back({session, newTab});
    }
    QCoro::Task<void> refresh() override {
        ++refreshes;
        co_return;
    }
    void unmount() { page_ = nullptr; }

    QStringList messages;
    QStringList prompts;
    bool multilinePrompt = false;
    std::optional<QString> promptAnswer;
    std::vector<std::pair<EditorSessionPtr, bool>> edited;
    int refreshes = 0;

  private:
    QPointer<QWidget> page_;
    const AppLanguage* language_;
    std::shared_ptr<FormationRepository> repository_;
    ProjectFiles files_;
};

class LibraryFixture : public ::testing::Test {
  protected:
    LibraryFixture() {
        Messenger::link(appEnd, hostEnd);
        filesHost.setMethodCallHandler([this](const MethodCall& call, const MethodResult& result) {
            calls.push_back(call);
            if (call.method == QLatin1String("pickFormation")) {
                result.success(picked);
            } else if (call.method == QLatin1String("chooseSavePath")) {
                result.success(savePath ? channelText(*savePath) : ChannelValue());
            } else {
                result.notImplemented();
            }
        });
        window.resize(810, 695);
        window.show();
        page = std::make_shared<FakePage>(&window, language, repo, files());
    }

    ProjectFiles files() {
        MethodChannel channel(QString::fromLatin1(kFilesChannelName), &appEnd);
        return ProjectFiles(channel,
                            ExportPreferences(dir.filePath(QStringLiteral("Support")),
                                              dir.filePath(QStringLiteral("Documents")), channel),
                            backups);
    }
    // The host's answer to the open panel: a file with a path.
    void pick(const QString& path, const QByteArray& bytes) {
        picked = ChannelValue::object();
        picked["path"] = toUtf8(path);
        picked["bytes"] = channelBytes(bytes);
    }
    std::vector<ArchiveRecord> archives() { return await(repo->listArchives()).archives; }
    ArchiveRecord store(const Formation& f, const QString& name, SaveArchiveOptions options = {}) {
        return await(repo->saveArchive(f, newId(), name, std::move(options)));
    }

    // Runs the event loop until a dialog with `key` is shown over the window (5 s at most).
    QDialog* shownDialog(const QString& key) {
        QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired()) {
            for (QDialog* dialog : window.findChildren<QDialog*>(key)) {
                if (dialog->isVisible()) return dialog;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return nullptr;
    }

    QTemporaryDir dir;
    std::shared_ptr<std::atomic<std::int64_t>> micros =
        std::make_shared<std::atomic<std::int64_t>>(1'700'000'000'000'000);
    std::shared_ptr<FormationRepository> repo =
        await(FormationRepository::open(dir.filePath(QStringLiteral("formations.sqlite")),
                                        RepositoryOptions{[m = micros] { return m->fetch_add(1000); }}));
    Messenger appEnd;
    Messenger hostEnd;
    MethodChannel filesHost{QString::fromLatin1(kFilesChannelName), &hostEnd};
    FileBackups backups;
    AppLanguage language{QString(), nullptr};
    QWidget window;
    ChannelValue picked;  // null: the panel was cancelled
    std::optional<QString> savePath;
    std::vector<MethodCall> calls;
    std::shared_ptr<FakePage> page;
};

}  // namespace nuv::testing
