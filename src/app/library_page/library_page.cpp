/*
 * Runs the archive page in three modes: the main page with editor tabs, a page embedded in an
 * editor, and a library window that reaches the editor over a channel. Opening gets the repository
 * and then restores the tabs or lists the archives; rebuild shows the result. Actions come back
 * through the browser's callbacks, write to the repository or send the editor a request, and end
 * in relist or checkListing. Hand-overs to the editor wait in one line. A wait can outlast the
 * page, so coroutines hold a QPointer to it and look again afterwards.
 */
#include "app/library_page/library_page.h"

#include "app/editor_page/editor_workspace.h"
#include "app/engine_context.h"
#include "app/editor_page/window_exchange/library_requests.h"
#include "app/startup/library_preopening.h"
#include "app/startup/loaders.h"
#include "app/startup/prompts.h"
#include "app/library_page/version_history_dialog.h"
#include "domain/archive_bundle.h"
#include "domain/errors.h"
#include "domain/formation_exchange.h"
#include "domain/original_catalog.h"
#include "domain/placement_layout.h"
#include "editor/original_assets.h"
#include "library/archive_dedup_dialog.h"
#include "library/archive_files.h"
#include "library/archive_tags_dialog.h"
#include "library/browser_presets.h"
#include "library/export_settings_dialog.h"
#include "library/formation_images.h"
#include "library/formation_thumbnail.h"
#include "library/library_browser.h"
#include "library/library_page_host.h"
#include "library/library_presets.h"
#include "library/release_elsewhere.h"
#include "platform/app_language.h"
#include "platform/export_preferences.h"
#include "platform/project_files.h"
#include "platform/window_bridge.h"
#include "platform/user_failure.h"
#include "storage/file_backups.h"
#include "storage/blocking_job.h"
#include "storage/formation_repository.h"
#include "storage/native_sqlite.h"
#include "storage/taken_result.h"
#include "widgets/app_about.h"
#include "widgets/dialog_finished.h"
#include "widgets/sidebar_tabs.h"

#include <QClipboard>
#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QtConcurrent/QtConcurrentRun>
#include <QStackedLayout>
#include <QStyle>
#include <QTimer>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <iterator>

namespace nuv {
namespace {

constexpr const char* kFilesChannel = "nuv_formation_editor/files";

// QString::replace changes the string it is called on, so the pattern is copied first. With the
// pattern "已删除 {count} 个存档", the key "{count}" and the value "3" the result is "已删除 3 个存档". Every
// occurrence of the key is replaced.
QString withValue(const QString& pattern, const QString& key, const QString& value) {
    return QString(pattern).replace(key, value);
}

// The fingerprint is the document's whole JSON text, not a digest. continueArchive and openPreset
// hand it to a session as the saved state, so both must build it through this one function.
QString fingerprintText(const Formation& document) {
    return writeJsonText(document.toJson());
}

// A listed record's document, read and checked on a worker thread: it may come from the database
// file, which another program may hold locked for a while. A busy file is tried again a few times
// (each try waits for the lock) before the failure goes on. The record does not keep what is read.
QCoro::Task<Formation> documentOf(ArchiveRecord record) {
    QFuture<Formation> reading = runBlocking(QThreadPool::globalInstance(), [record] {
        constexpr int kTries = 3;
        // Attempts 1 and 2 swallow a SqliteError and go round again; attempt 3 throws it on, and
        // the future carries it to the awaiting caller. Any other exception, such as one from a
        // document that cannot be parsed, leaves at the first attempt.
        for (int attempt = 1;; ++attempt) {
            try {
                return Formation::fromJson(record.readDocument().toJson());
            } catch (const SqliteError&) {
                if (attempt >= kTries) throw;
            }
        }
    });
    co_return co_await reading;
}

// The browser hands rows back by their base type. Only rows that wrap a library preset can be
// turned back into one; a row of another kind, or a null one, throws instead of yielding a null
// preset.
std::shared_ptr<const LibraryPreset> presetOf(const BrowserPresetPtr& row) {
    if (auto library = std::dynamic_pointer_cast<const LibraryPresetRow>(row)) return library->preset();
    throw StateError(QStringLiteral("未知的预制名阵"));
}

}  // namespace

// What the import, export and de-duplication flows use of the page; outlives it.
class LibraryPage::Host final : public LibraryPageHost {
  public:
    // The flows hold this object by shared pointer and may still be waiting when the page is
    // destroyed, so the page is kept as a QPointer and looked at in each call that needs it. The
    // file and image helpers are built here from the context and do not go through the page.
    Host(LibraryPage& page, EngineContext& context)
        : page_(&page),
          language_(&context.language()),
          files_(context.channel(QString::fromLatin1(kFilesChannel)),
                 ExportPreferences(context.preferencesDirectory(),
                                   QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                                   context.channel(QString::fromLatin1(kFilesChannel))),
                 backups_),
          images_(context.artwork(), context.channel(QString::fromLatin1(kFilesChannel)), files_) {}

    // Null once the page is gone, so a flow has to look at it before it opens a dialog on it.
    QWidget* context() const override { return page_.data(); }
    const AppLanguage& language() const override { return *language_; }
    std::shared_ptr<FormationRepository> repository() const override {
        return page_ ? page_->repository() : nullptr;
    }
    const ProjectFiles& files() const override { return files_; }
    const FormationImages& images() const { return images_; }
    void message(const QString& text) override {
        if (page_) page_->message(text);
    }
    QCoro::Task<std::optional<QString>> textPrompt(QString title, bool multiline) override {
        QPointer<LibraryPage> page = page_;
        if (!page) co_return std::nullopt;
        QCoro::Task<std::optional<QString>> asking = nuv::textPrompt(
            page, *language_, title, TextPromptOptions{.initial = QString(), .multiline = multiline});
        co_return co_await asking;
    }
    // Throws once the page is gone, rather than returning the name unchecked: the reserved names
    // and the repository are reached through the page, and the caller would store the result as a
    // unique name.
    QCoro::Task<QString> uniqueName(QString name) override {
        QPointer<LibraryPage> page = page_;
        if (!page) throw StateError(QStringLiteral("存档库已关闭"));
        QCoro::Task<QString> naming = page->uniqueName(name);
        co_return co_await naming;
    }
    // The caller gives up the session with this call. If the page is gone nobody is left to take
    // it, so it is disposed here; otherwise the page's hand-over decides what becomes of it.
    QCoro::Task<void> edit(std::shared_ptr<EditorSession> session, bool newTab) override {
        QPointer<LibraryPage> page = page_;
        if (!page) {
            session->dispose();
            co_return;
        }
        QCoro::Task<void> editing = page->edit(session, newTab);
        co_await editing;
    }
    QCoro::Task<void> refresh() override {
        QPointer<LibraryPage> page = page_;
        if (!page) co_return;
        QCoro::Task<void> reloading = page->reload();
        co_await reloading;
    }

  private:
    QPointer<LibraryPage> page_;
    AppLanguage* language_;
    FileBackups backups_;
    // Members are initialised in the order of their declaration, and images_ is built from files_,
    // so files_ must stay above it.
    ProjectFiles files_;
    FormationImages images_;
};

// Builds two layers, one with the progress and error widgets and one for the browser, then starts
// open(). The browser itself is not made here: rebuild or prepareBrowser makes it later, so
// browserLayer_ starts out with at most the tab bar. The workspace, if there is one, becomes a
// third layer in showWorkspace.
LibraryPage::LibraryPage(EngineContext& context, LibraryPageOptions options, QWidget* parent)
    : QWidget(parent),
      context_(&context),
      options_(std::move(options)),
      library_(context.channel(QString::fromLatin1(kLibraryChannel))) {
    setObjectName(QStringLiteral("library-page"));
    // The library window option wins over the others. A repository or an item callback given by
    // the owner means the page is embedded; with none of the three it is the main page, which
    // opens its own file and has its own tabs.
    if (options_.libraryWindow)
        mode_ = Mode::LibraryWindow;
    else if (options_.repository || options_.onLibraryItem)
        mode_ = Mode::Embedded;
    else
        mode_ = Mode::Main;
    host_ = std::make_shared<Host>(*this, context);
    activeDraftId_ = options_.activeDraftId;
    // Only the main page has this phase. It keeps rebuild on the progress layer until the tabs are
    // restored, even when the repository is already open, and it is what untilFinished waits for.
    opening_ = mode_ == Mode::Main;

    layers_ = new QStackedLayout(this);
    layers_->setContentsMargins(0, 0, 0, 0);
    statusLayer_ = new QWidget(this);
    auto* status = new QVBoxLayout(statusLayer_);
    status->addStretch(1);
    auto* bar = new QProgressBar(statusLayer_);
    // A range of 0 to 0 makes Qt show a busy indicator without a percentage, as the length of the
    // opening is not known.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumWidth(160);
    progress_ = bar;
    status->addWidget(bar, 0, Qt::AlignHCenter);
    errorText_ = new QLabel(statusLayer_);
    errorText_->setObjectName(QStringLiteral("library-error"));
    errorText_->setWordWrap(true);
    errorText_->setAlignment(Qt::AlignCenter);
    status->addWidget(errorText_);
    // The database library's own words, apart from our sentence, for the user to copy.
    errorDetail_ = new QLabel(statusLayer_);
    errorDetail_->setObjectName(QStringLiteral("library-error-detail"));
    errorDetail_->setWordWrap(true);
    errorDetail_->setAlignment(Qt::AlignCenter);
    errorDetail_->setTextFormat(Qt::PlainText);
    errorDetail_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    errorDetail_->setStyleSheet(QStringLiteral("color:#6b6b6b;"));
    errorDetail_->setVisible(false);
    status->addWidget(errorDetail_);
    retry_ = new QPushButton(statusLayer_);
    retry_->setObjectName(QStringLiteral("重试"));
    status->addWidget(retry_, 0, Qt::AlignHCenter);
    status->addStretch(1);
    // Retry runs the whole of open() again; the steps that an earlier attempt completed are
    // skipped inside openGuarded.
    connect(retry_, &QPushButton::clicked, this, [this] { launchGuarded(open(), "opening the library"); });
    layers_->addWidget(statusLayer_);

    browserLayer_ = new QWidget(this);
    browserColumn_ = new QVBoxLayout(browserLayer_);
    browserColumn_->setContentsMargins(0, 0, 0, 0);
    browserColumn_->setSpacing(0);
    if (mode_ != Mode::Main) {
        tabBar_ = new SidebarTabs(
            context.language(), 0, [this](int tab) { selectTab(tab); }, browserLayer_);
        browserColumn_->addWidget(tabBar_);
    }
    layers_->addWidget(browserLayer_);

    // Installed before open() sends "ready" to the host, so that a refresh arriving during the
    // opening finds a handler and gets its answer.
    if (mode_ == Mode::LibraryWindow) installChannelHandler();
    retranslate();
    // Without a repository this shows the progress layer, so the page has something to show before
    // the first wait in open().
    rebuild();
    launchGuarded(open(), "opening the library");
}

// The channel handler goes first, so that no call comes in during the teardown. The record list
// may be long and is released elsewhere; its size is read before the move empties it. The
// workspace was built on tabs_, so it is deleted here, before the tabs are disposed, and not left
// to the QWidget base class, which would delete it only after this body has run.
LibraryPage::~LibraryPage() {
    if (mode_ == Mode::LibraryWindow) library_.setMethodCallHandler({});
    const qsizetype size = archives_.size();
    releaseElsewhere(std::move(archives_), size);
    delete workspace_.data();
    if (tabs_) tabs_->dispose();
    // Closing the repository waits for the job under way (a listing of the whole library, say).
    releaseElsewhere(std::move(repository_), 1, 0);
}

LibraryPage* LibraryPage::mainMode(EngineContext& context, QWidget* parent) {
    return new LibraryPage(context, LibraryPageOptions{.showTitle = true}, parent);
}

LibraryPage* LibraryPage::libraryWindowMode(EngineContext& context, QWidget* parent) {
    return new LibraryPage(context, LibraryPageOptions{.libraryWindow = true}, parent);
}

bool LibraryPage::mounted() const {
    return context_ != nullptr;
}

void LibraryPage::message(const QString& source) {
    if (context_) nuv::message(this, context_->language(), source);
}

// Answers the host's "refresh" call and refuses any other method. The reply is true even when the
// page is gone or the repository is not open yet, because the list will be read in full later or
// not at all. Otherwise the reply waits until the refresh has ended.
void LibraryPage::installChannelHandler() {
    QPointer<LibraryPage> self(this);
    library_.setMethodCallHandler([self](const MethodCall& call, const MethodResult& result) {
        if (call.method != QLatin1String("refresh")) {
            result.notImplemented();
            return;
        }
        if (!self) {
            result.success(true);
            return;
        }
        // The page and the reply are passed as arguments and not captured: the lambda object is a
        // temporary that dies at the end of this statement, while the coroutine's parameters live
        // in its own frame across the wait.
        launchGuarded(
            [](QPointer<LibraryPage> page, MethodResult reply) -> QCoro::Task<void> {
                // Before the repository is open there is nothing to reload.
                if (page && page->repository_) {
                    QCoro::Task<void> reloading = page->refreshFromOutside();
                    co_await reloading;
                }
                reply.success(true);
            }(self, result),
            "library refresh");
    });
}

// Runs openGuarded and turns a failure into the error layer with its retry button. If no tabs were
// made, workspaceRestored_ is cleared so that the retry attempts the restoring again. openingEnded
// is emitted after success and failure alike; otherwise untilFinished would keep waiting after a
// failed opening.
QCoro::Task<void> LibraryPage::open() {
    QPointer<LibraryPage> self(this);
    try {
        QCoro::Task<void> opening = openGuarded();
        co_await opening;
    } catch (const std::exception& error) {
        const QString text = failureText(error);
        if (!self) co_return;
        opening_ = false;
        if (!tabs_) workspaceRestored_ = false;
        error_ = text;
        rebuild();
    }
    if (self) emit self->openingEnded();
}

// Ends once the main page has settled: the opening is over, the window bridge has its answer and a
// paint no longer leaves artwork loading. The other modes return at once. If the first paint asks
// for images and the second asks for none, the second round ends it; after six rounds it ends in
// any case, so artwork that keeps loading cannot hold the caller forever.
QCoro::Task<void> LibraryPage::untilFinished() {
    QPointer<LibraryPage> self(this);
    if (mode_ != Mode::Main || !context_) co_return;
    QPointer<WindowBridge> bridge(&context_->windowBridge());
    QPointer<OriginalAssets> assets(&context_->artwork());
    // A few rounds: each paint may ask for artwork that the one before did not reach.
    constexpr int kRounds = 6;
    if (opening_) {
        QCoro::Task<void> ending = nextSignalOrEnd(this, &LibraryPage::openingEnded);
        co_await ending;
        if (!self) co_return;
    }
    if (bridge && bridge->opening()) {
        QCoro::Task<void> answering = nextSignalOrEnd(bridge.data(), &WindowBridge::openingFinished);
        co_await answering;
        if (!self) co_return;
    }
    for (int round = 0; round < kRounds; ++round) {
        // The editor page lays itself out again on the turn after the windows' answer.
        co_await NextTurn{};
        if (!self || !assets) co_return;
        // Painted as the screen would paint it, which asks the artwork store for what is missing.
        (void)self->grab();
        if (!assets->loadingImages()) co_return;
        QCoro::Task<void> loading = assets->whenLoadsEnded();
        co_await loading;
    }
}

// Does the opening in steps that can be repeated: the preview index, the data path, the
// repository, and then either the tabs or the listing. A repository that is already open is kept,
// so a retry after a failed restore goes straight on to the restore. Failures are thrown to
// open().
QCoro::Task<void> LibraryPage::openGuarded() {
    QPointer<LibraryPage> self(this);
    if (!context_) co_return;
    // Awaited before any browser is built, because browserInputs passes the presets on to it.
    QFuture<void> index = context_->libraryPresets().ensurePreviewIndex();
    co_await index;
    if (!self || !context_) co_return;
    if (mode_ == Mode::LibraryWindow) {
        // The library window does not know where the data lies until the host answers. An error
        // reply or an answer without "dataPath" ends the opening, while "activeDraftId" may be
        // missing, in which case the value from the options stays.
        QCoro::Task<ChannelReply> asking = library_.call(QStringLiteral("ready"));
        ChannelReply reply = co_await asking;
        if (!self) co_return;
        if (reply.isError()) throw ChannelError(reply.errorCode(), reply.errorMessage());
        const Json& map = reply.value();
        QString path;
        if (!channelTextMember(map, "dataPath", &path))
            throw StateError(QStringLiteral("存档库缺少数据位置"));
        QString draft;
        if (channelTextMember(map, "activeDraftId", &draft)) activeDraftId_ = draft;
        dataPath_ = path;
    } else if (mode_ == Mode::Main) {
        const QString folder = context_->preferencesDirectory();
        // SQLite creates a missing database file but not a missing folder, so the folder is made
        // first.
        QDir().mkpath(folder);
        dataPath_ = QDir(folder).filePath(QStringLiteral("formations.sqlite"));
    }
    // Started without waiting, so that the widgets are made while the file opens below. It is
    // skipped when a browser exists already, as after a retry. The main page does without it,
    // since it shows its workspace first.
    if (mode_ != Mode::Main && !browser_) launchGuarded(prepareBrowser(), "preparing the library");
    bool opened = false;
    if (options_.repository) {
        repository_ = options_.repository;
    } else if (!repository_) {
        // Opened ahead by the host when it could (the integrity check then ran before the click);
        // otherwise, and on every retry, opened here.
        std::optional<FormationRepository::PendingOpening> ahead;
        if (mode_ == Mode::LibraryWindow && context_->libraryPreopening())
            ahead = context_->libraryPreopening()->take(dataPath_);
        QCoro::Task<std::shared_ptr<FormationRepository>> opening =
            ahead ? FormationRepository::finishOpening(std::move(*ahead)) : FormationRepository::open(dataPath_);
        std::shared_ptr<FormationRepository> repository = co_await opening;
        // If the page is gone, the local pointer lets go of the repository on return; nothing of
        // the page is touched.
        if (!self) co_return;
        repository_ = std::move(repository);
        opened = true;
    }
    if (mode_ == Mode::Main && !workspaceRestored_) {
        // Set before the wait, so that a second run of open() in the meantime does not restore the
        // tabs twice. open() clears it again when the restoring fails.
        workspaceRestored_ = true;
        QCoro::Task<EditorTabsPtr> restoring = EditorTabsController::restore(repository_);
        EditorTabsPtr tabs = co_await restoring;
        // The restored tabs belong to nobody yet, so they are disposed here when the page did not
        // survive the wait.
        if (!self || !context_) {
            tabs->dispose();
            co_return;
        }
        tabs_ = std::move(tabs);
        QCoro::Task<void> showing = showWorkspace();
        co_await showing;
        if (!self) co_return;
        // The main page stops here without listing the archives. Its list is read when something
        // asks for a reload, such as closeWorkspace after the tabs have gone.
        opening_ = false;
        rebuild();
        co_return;
    }
    QCoro::Task<void> reloading = reload();
    co_await reloading;
    // The library window is where collections are imported: its repository fills in the import
    // digests an older build did not keep, behind the first listing.
    if (self && opened && mode_ == Mode::LibraryWindow && repository_)
        QCoro::Task<void> detached = repository_->fillImportFingerprints();
}

// Reads drafts, archives and favourites from the file and shows them. Several reloads may overlap:
// each takes a new generation number, and one that finds a higher number after a wait drops its
// result. With reloads 4 and 5 running, 4 sees that the current number is 5 and leaves the lists
// alone, whichever of them ends first.
QCoro::Task<void> LibraryPage::reload() {
    QPointer<LibraryPage> self(this);
    std::shared_ptr<FormationRepository> repository = repository_;
    if (!repository) co_return;
    // A later reload supersedes this one; only the newest shows what it read.
    const std::uint64_t generation = ++reloadGeneration_;
    // Counted apart from the generation: the generation tells which reload is the newest, the
    // count tells whether any is still at work. relist and listedInPlace need the second.
    ++reloadsRunning_;
    // Counts down in a destructor so that every way out, exceptions and early returns included, is
    // covered. The reload that brings the count to zero emits reloadsEnded, which wakes a relist
    // that is waiting to put its rows in.
    struct Running {
        QPointer<LibraryPage> page;
        ~Running() {
            if (page && --page->reloadsRunning_ == 0) emit page->reloadsEnded();
        }
    } running{self};
    // The first look lists names and dates before any document is read (a large library shows at
    // once), then the full listing brings maps and cannon counts. All reads are queued at once;
    // they run back to back on the repository's worker.
    const bool quickFirst = loading_;
    try {
        // The repository was copied into a local pointer above, so it stays open for these reads
        // even if the page lets go of its own.
        QFuture<std::vector<DraftRecord>> draftsRead = repository->listDrafts();
        std::optional<QFuture<ArchiveListing>> headsRead;
        if (quickFirst) headsRead = repository->listArchiveHeads();
        QFuture<QStringList> favouritesRead = repository->listFavoritePresets();
        QFuture<ArchiveListing> archivesRead = repository->listArchives();
        std::vector<DraftRecord> drafts = co_await draftsRead;
        if (headsRead) {
            ArchiveListing heads = co_await takenResult(std::move(*headsRead));
            QStringList favourites = co_await favouritesRead;
            if (!self) co_return;
            // The quick listing is shown only by the newest reload, but an older one does not
            // return here: it still has to receive its full listing below and release it.
            if (generation == reloadGeneration_) {
                drafts_ = drafts;
                takeListing(std::move(heads), favourites, false);
                rebuild();
            }
        }
        // takenResult receives the future by move, so the listing is handed over instead of being
        // copied along with its records.
        ArchiveListing listing = co_await takenResult(std::move(archivesRead));
        QStringList favourites = co_await favouritesRead;
        // A listing that is not shown may still be a long one, so its records are released
        // elsewhere like those of a replaced list. The size is read before the move.
        if (!self || generation != reloadGeneration_) {
            const auto size = static_cast<qsizetype>(listing.archives.size());
            releaseElsewhere(std::move(listing.archives), size);
            co_return;
        }
        drafts_ = std::move(drafts);
        takeListing(std::move(listing), favourites, true);
    } catch (const std::exception& error) {
        // The failure text is made before the page is looked at, and only the newest reload may
        // set it. loading_ is cleared so that rebuild, with the repository open, shows the browser
        // with the error instead of the progress layer.
        const QString text = failureText(error);
        if (!self || generation != reloadGeneration_) co_return;
        loading_ = false;
        error_ = text;
    }
    rebuild();
}

// Puts a listing in place of the current one and clears the loading and error states. `full` is
// false for the quick listing of heads, which listedInPlace then refuses to patch. The records are
// moved from the vector into a new QList, and the old list is released elsewhere.
void LibraryPage::takeListing(ArchiveListing listing, const QStringList& favourites, bool full) {
    fullListing_ = full;
    const qsizetype previous = archives_.size();
    releaseElsewhere(std::exchange(archives_, QList<ArchiveRecord>(std::make_move_iterator(listing.archives.begin()),
                                                                    std::make_move_iterator(listing.archives.end()))),
                     previous);
    favoritePresetIds_ = QSet<QString>(favourites.begin(), favourites.end());
    loading_ = false;
    error_.reset();
}

void LibraryPage::refresh() {
    launchGuarded(reload(), "library reload");
}

// Marks a change that the page itself is making. While at least one is held, refreshFromOutside
// only sets outsideRefreshWaiting_; the last one to go starts the check that was put off. It must
// be made before the write or the request starts, and held until relist has ended.
class LibraryPage::OwnChange {
  public:
    explicit OwnChange(LibraryPage& page) : page_(&page) { ++page.ownChanges_; }
    OwnChange(const OwnChange&) = delete;
    OwnChange& operator=(const OwnChange&) = delete;
    ~OwnChange() {
        // The order of the tests matters: the count goes down whenever the page still lives, and
        // only then is it asked whether others remain and whether a refresh is waiting.
        if (!page_ || --page_->ownChanges_ > 0 || !page_->outsideRefreshWaiting_) return;
        page_->outsideRefreshWaiting_ = false;
        launchGuarded(page_->checkListing(), "library check");
    }

  private:
    QPointer<LibraryPage> page_;
};

// Shared, so that it can be kept in a coroutine's frame and ends with it, on an exception too.
std::shared_ptr<LibraryPage::OwnChange> LibraryPage::holdOwnChange() {
    return std::make_shared<OwnChange>(*this);
}

bool LibraryPage::listedInPlace() const {
    // The list can be changed in place only when it is a full listing that no reload is replacing:
    // a reload under way may have read the file before the change.
    return repository_ && !loading_ && fullListing_ && !error_ && reloadsRunning_ == 0;
}

namespace {

// `archives` (newest first) with the rows of `ids` replaced by `rows` (one per identifier, none for
// an archive that is gone): each goes where the listing puts it, after the rows of the same time.
QList<ArchiveRecord> withRows(const QList<ArchiveRecord>& archives, const QStringList& ids,
                              const std::vector<std::optional<ArchiveRecord>>& rows) {
    // Rows being replaced are taken out first, then each new row is put in by its time. With times
    // 90, 70, 70, 50 and a new row of 70, upper_bound finds the first row older than 70, the 50 at
    // index 3, and the new row goes before it. The search relies on the newest-first order. An
    // archive that is gone has no row to put back, so it simply drops out.
    const QSet<QString> changed(ids.begin(), ids.end());
    QList<ArchiveRecord> kept;
    kept.reserve(archives.size() + static_cast<qsizetype>(rows.size()));
    for (const ArchiveRecord& record : archives) {
        if (!changed.contains(record.id())) kept.push_back(record);
    }
    for (const std::optional<ArchiveRecord>& row : rows) {
        if (!row) continue;
        const auto at =
            std::upper_bound(kept.begin(), kept.end(), row->updatedMs(),
                             [](qint64 ms, const ArchiveRecord& r) { return ms > r.updatedMs(); });
        kept.insert(at, *row);
    }
    return kept;
}

// A short summary of the list to compare with the file's own stamp: the number of rows and the sum
// of their times. With times 10, 20 and 30 it is 3 and 60; if the second is saved again at 45 the
// sum becomes 85, and if it is deleted the count becomes 2. Order does not matter.
ArchiveListingStamp stampOf(const QList<ArchiveRecord>& archives) {
    ArchiveListingStamp stamp{.count = archives.size(), .updatedSum = 0};
    for (const ArchiveRecord& record : archives) stamp.updatedSum += record.updatedMs();
    return stamp;
}

}  // namespace

// Shows the page's own change to `ids` without reading the whole library: it waits for running
// reloads, reads just those rows, puts them into the list and then checks the list against the
// file. If the list cannot be patched, or reading the rows fails, it falls back on a full reload.
// New, changed and deleted archives all go through here.
QCoro::Task<void> LibraryPage::relist(QStringList ids) {
    QPointer<LibraryPage> self(this);
    std::shared_ptr<FormationRepository> repository = repository_;
    if (!repository) co_return;
    // withRows inserts one row per result, so an identifier given twice would show its archive
    // twice.
    ids.removeDuplicates();
    // A reload under way may have read the file before the change: the rows go in on top of its
    // listing once it is in (starting a new one would read the whole library once more).
    while (reloadsRunning_ > 0) {
        QCoro::Task<void> ending = nextSignalOrEnd(this, &LibraryPage::reloadsEnded);
        co_await ending;
        if (!self) co_return;
    }
    bool inPlace = listedInPlace();
    if (inPlace) {
        // A reload that starts from here on reads the change too; this update then gives way to it.
        const std::uint64_t generation = reloadGeneration_;
        // The drafts are read again along with the rows, since drafts_ is kept together with the
        // list and a change may touch both.
        try {
            QFuture<std::vector<DraftRecord>> draftsRead = repository->listDrafts();
            QFuture<std::vector<std::optional<ArchiveRecord>>> rowsRead = repository->listArchivesById(ids);
            std::vector<DraftRecord> drafts = co_await draftsRead;
            std::vector<std::optional<ArchiveRecord>> read = co_await rowsRead;
            // Shared and const, so that each round of the loop can hand the same rows to the pool
            // without copying them.
            const auto rows =
                std::make_shared<const std::vector<std::optional<ArchiveRecord>>>(std::move(read));
            // Optimistic update: the patch is computed on the pool from a copy of the list, then
            // put in only if archives_ still shares its data with that copy. If two relists start
            // from the same list, the first one in replaces archives_, so the second no longer
            // shares with it and goes round again on the new list. A newer reload ends the loop
            // altogether.
            for (;;) {
                if (!self || generation != reloadGeneration_) co_return;
                const QList<ArchiveRecord> base = archives_;
                // A pass over every row: on the pool.
                QFuture<QList<ArchiveRecord>> patching =
                    QtConcurrent::run([base, ids, rows] { return withRows(base, ids, *rows); });
                QList<ArchiveRecord> patched = co_await patching;
                if (!self || generation != reloadGeneration_) co_return;
                // Another update was put in meanwhile: this one goes on top of it.
                if (!archives_.isSharedWith(base)) continue;
                drafts_ = std::move(drafts);
                const qsizetype previous = archives_.size();
                releaseElsewhere(std::exchange(archives_, std::move(patched)), previous);
                break;
            }
        } catch (const std::exception& error) {
            // Logged and not shown to the user: the change itself has been made, and the full
            // reload below brings the same rows.
            qWarning().noquote() << "listing changed archives failed, reloading:" << failureText(error);
            inPlace = false;
        }
    }
    if (!self) co_return;
    if (!inPlace) {
        QCoro::Task<void> reloading = reload();
        co_await reloading;
        co_return;
    }
    rebuild();
    // Whatever else the file took meanwhile (from another engine or program) shows too: once the
    // last of the page's own changes is in, the list is checked against the file.
    if (ownChanges_ <= 1) {
        // The caller normally still holds its own OwnChange here, so a count of 1 means that no
        // other change is under way. The flag is cleared first, because the check answers the
        // refreshes noted so far; otherwise the OwnChange destructor would start a second check
        // for them.
        outsideRefreshWaiting_ = false;
        QCoro::Task<void> checking = checkListing();
        co_await checking;
    }
}

// Called when the host reports a change. It does not reload at once but compares stamps first, so
// a report about something already listed costs no full reading.
QCoro::Task<void> LibraryPage::refreshFromOutside() {
    if (!repository_) co_return;
    if (ownChanges_ > 0) {
        // Most likely the editor telling of the very change being written; looked at once it is in.
        outsideRefreshWaiting_ = true;
        co_return;
    }
    QCoro::Task<void> checking = checkListing();
    co_await checking;
}

// Reloads only when the list differs from the file. The file's stamp must equal the stamp counted
// from the list, and the list must still be the one that was counted. When the list is partial,
// loading or in error no comparison is made and it reloads straight away.
QCoro::Task<void> LibraryPage::checkListing() {
    QPointer<LibraryPage> self(this);
    std::shared_ptr<FormationRepository> repository = repository_;
    if (!repository) co_return;
    bool current = false;
    if (listedInPlace()) {
        const std::uint64_t generation = reloadGeneration_;
        try {
            // Both futures are started before the first wait, so the file's stamp and the list's
            // own are worked out side by side.
            QFuture<ArchiveListingStamp> reading = repository->listingStamp();
            const QList<ArchiveRecord> base = archives_;
            QFuture<ArchiveListingStamp> counting = QtConcurrent::run([base] { return stampOf(base); });
            const ArchiveListingStamp stored = co_await reading;
            const ArchiveListingStamp listed = co_await counting;
            if (!self || generation != reloadGeneration_) co_return;  // a reload since lists the file
            current = stored == listed && archives_.isSharedWith(base);
        } catch (const std::exception& error) {
            // `current` is still false here, so a failed check leads to a reload, which reports
            // its own error to the user.
            qWarning().noquote() << "checking the list failed, reloading:" << failureText(error);
        }
    }
    if (!self || current) co_return;
    QCoro::Task<void> reloading = reload();
    co_await reloading;
}

// Brings the layers in line with the current state; callers set the fields first and then call
// this. Without a repository or a first listing, or while the main page opens, it shows the
// progress or the error. Otherwise the browser gets new inputs, or is made if there is none. While
// a workspace exists the current layer is left alone, so the list can be updated behind it.
void LibraryPage::rebuild() {
    if (!context_) return;
    const bool status = !repository_ || loading_;
    if (status || opening_) {
        // The error layer is for failures before there is a list. An error from a later reload,
        // when the repository is open and loading_ is cleared, goes to the browser through
        // browserInputs instead.
        const bool failed = status && error_.has_value();
        progress_->setVisible(!failed);
        errorText_->setVisible(failed);
        retry_->setVisible(failed);
        const UserFailure failure = failed ? userFailure(*error_) : UserFailure{};
        errorDetail_->setVisible(failed && !failure.detail.isEmpty());
        if (failed) {
            errorText_->setText(
                failureSentence(context_->language(), QStringLiteral("无法打开存档库：{error}"), failure));
            errorDetail_->setText(failure.detail);
        }
        if (!workspace_) layers_->setCurrentWidget(statusLayer_);
        return;
    }
    // A browser made ahead behind the progress (see prepareBrowser) is the one shown.
    if (!browser_ && preparedBrowser_) browser_ = std::exchange(preparedBrowser_, nullptr);
    // Taken again at each call. The record list is implicitly shared, so this copies no records.
    LibraryBrowserInputs inputs = browserInputs();
    if (browser_) {
        browser_->setInputs(std::move(inputs));
    } else {
        // A large library is handed over once the browser stands, so that its rows are summarised
        // off the GUI thread.
        std::optional<LibraryBrowserInputs> later;
        if (inputs.archives.size() >= LibraryBrowserModel::kSummariseElsewhere) {
            // `later` keeps the full inputs while the browser is made with an empty list. At the
            // limit itself the detour is taken; one row below it the list goes straight in.
            later = inputs;
            inputs.archives = {};
        }
        browser_ = makeBrowser(std::move(inputs));
        if (later) browser_->setInputs(std::move(*later));
    }
    if (!workspace_) layers_->setCurrentWidget(browserLayer_);
}

LibraryBrowserInputs LibraryPage::browserInputs() const {
    LibraryBrowserInputs inputs;
    inputs.archives = archives_;
    inputs.presets = browserPresets(context_->libraryPresets().all());
    inputs.favoritePresetIds = favoritePresetIds_;
    inputs.showTitle = options_.showTitle;
    inputs.errorText = error_;
    return inputs;
}

// Makes the browser and connects its actions to the page. The callbacks hold a QPointer because
// the browser and the work they start can run on while the page goes away; each looks at it before
// use. Nothing is stored in browser_ here: the caller decides whether this is the shown browser or
// the prepared one.
LibraryBrowser* LibraryPage::makeBrowser(LibraryBrowserInputs inputs) {
    QPointer<LibraryPage> self(this);
    LibraryBrowserCallbacks callbacks;
    callbacks.onRefresh = [self]() -> QCoro::Task<void> {
        if (!self) co_return;
        QCoro::Task<void> reloading = self->reload();
        co_await reloading;
    };
    callbacks.onSettings = [self]() -> QCoro::Task<void> {
        if (!self || !self->context_) co_return;
        EngineContext& context = *self->context_;
        const MethodChannel files = context.channel(QString::fromLatin1(kFilesChannel));
        ExportSettingsOptions settings;
        // Built from the same folders and channel as the preferences in Host, so that the dialog
        // changes the settings that exports read.
        settings.store = std::make_shared<ExportPreferencesStore>(ExportPreferences(
            context.preferencesDirectory(),
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), files));
        settings.onAbout = [self] {
            if (self && self->context_ && self->host_)
                showAppAbout(self, self->context_->language(), self->host_->files(),
                             self->context_->assetDirectory());
        };
        QCoro::Task<void> showing = showExportSettings(self, context.language(), std::move(settings));
        co_await showing;
    };
    callbacks.onNewFormation = [self] {
        if (!self || !self->repository_) return;
        EditorSessionPtr session = EditorSession::create(
            self->repository_,
            EditorSessionOptions{.name = QStringLiteral("新建阵型"), .deferInitialSave = true});
        // The saving of a new formation is put off by deferInitialSave, and handOver flushes it
        // before the editor gets it. Errors are turned into a message here, because edit() throws
        // them. Page and session are passed as arguments so that they live in the coroutine's
        // frame and not in the temporary lambda.
        launchGuarded(
            [](QPointer<LibraryPage> page, EditorSessionPtr session) -> QCoro::Task<void> {
                try {
                    QCoro::Task<void> editing = page->edit(session);
                    co_await editing;
                } catch (const std::exception& error) {
                    if (page) page->message(failureText(error));
                }
            }(self, session),
            "new formation");
    };
    callbacks.onImportProject = [self] {
        if (self) launchGuarded(importProject(self->host_), "import");
    };
    callbacks.onImportString = [self] {
        if (self) launchGuarded(importString(self->host_), "import");
    };
    callbacks.onImportGameSave = [self] {
        if (self) launchGuarded(importGameSave(self->host_), "import");
    };
    callbacks.onOpenArchive = [self](const ArchiveRecord& record) {
        if (self) launchGuarded(self->continueArchive(record), "open archive");
    };
    // Embedded in an editor without workspace tabs there is no new tab to open an archive in.
    if (mode_ != Mode::Embedded || options_.onEditInNewTab) {
        callbacks.onOpenArchiveInNewTab = [self](const ArchiveRecord& record) {
            if (self) launchGuarded(self->continueArchive(record, true), "open archive");
        };
    }
    callbacks.onArchiveAction = [self](const QString& key, const ArchiveRecord& record) {
        if (self) launchGuarded(self->archiveAction(key, record), "archive action");
    };
    callbacks.onAddPreset = [self](BrowserPresetPtr row) -> QCoro::Task<void> {
        if (!self) co_return;
        QCoro::Task<void> adding = self->addPreset(presetOf(row));
        co_await adding;
    };
    callbacks.onPresetAction = [self](QString key, BrowserPresetPtr row) -> QCoro::Task<void> {
        if (!self) co_return;
        QCoro::Task<void> acting = self->presetAction(key, presetOf(row));
        co_await acting;
    };
    callbacks.onExportArchives = [self](QList<ArchiveRecord> records) -> QCoro::Task<void> {
        if (!self) co_return;
        // The browser's export button counts the archives read while the worker goes.
        auto progress = std::make_shared<std::atomic<int>>(0);
        // Read before `records` is moved away below, after which its size would no longer be the
        // number exported.
        const int total = static_cast<int>(records.size());
        QPointer<LibraryBrowser> browser = self->browser_;
        // The timer is a child of the page, so it may be deleted with the page during the export;
        // the QPointer then turns null and the deletes below do nothing. The worker only raises
        // the shared counter, and this timer reads it on the GUI thread five times a second.
        QPointer<QTimer> ticks = new QTimer(self.data());
        ticks->setInterval(200);
        QObject::connect(ticks.data(), &QTimer::timeout, ticks.data(), [browser, progress, total] {
            if (browser) browser->showExportProgress(progress->load(std::memory_order_relaxed), total);
        });
        ticks->start();
        // Moved on, so that the worker lets go of the records, not this frame.
        QCoro::Task<void> exporting = exportArchiveCollection(self->host_, std::move(records), progress);
        try {
            co_await exporting;
        } catch (...) {
            delete ticks.data();
            throw;
        }
        delete ticks.data();
    };
    callbacks.onDeduplicate = [self]() -> QCoro::Task<void> {
        if (!self) co_return;
        std::shared_ptr<LibraryPageHost> host = self->host_;
        // Embedded pages let the editor do the de-duplication when it offers a way to receive
        // requests. The other two routes run the flow here and differ only in their callbacks.
        if (self->mode_ == Mode::Embedded && self->options_.onLibraryItem) {
            QCoro::Task<void> running = deduplicateThroughEditor(host, self->options_.onLibraryItem);
            co_await running;
            co_return;
        }
        // The library window asks over its channel. Otherwise the tabs are fetched through a
        // function at the time they are needed, since tabs_ can be made or dropped while the
        // dialog is open.
        ArchiveDedupCallbacks dedup =
            self->mode_ == Mode::LibraryWindow
                ? libraryWindowDedupCallbacks(self->library_)
                : mainDedupCallbacks([self]() { return self ? self->tabs_ : EditorTabsPtr(); },
                                     self->activeDraftId_);
        QCoro::Task<void> running = deduplicateLibraryArchives(host, std::move(dedup));
        co_await running;
    };
    callbacks.onDeleteArchives = [self](QList<ArchiveRecord> records) -> QCoro::Task<bool> {
        // The result tells the browser whether the archives were deleted; false covers a page that
        // is gone as well as a cancelled confirmation.
        if (!self) co_return false;
        QCoro::Task<bool> deleting = self->deleteArchives(records);
        co_return co_await deleting;
    };
    auto* browser = new LibraryBrowser(context_->language(), context_->artwork(), std::move(inputs),
                                       std::move(callbacks), &context_->thumbnails(), browserLayer_);
    browserColumn_->addWidget(browser, 1);
    return browser;
}

QCoro::Task<void> LibraryPage::prepareBrowser() {
    // Making the browser's widgets, laying them out and the first use of their fonts took the GUI
    // thread 30 to 80 ms when the first list came: they are done ahead, while the file opens and
    // lists, each in a turn of its own and hidden behind the progress. The first list only fills
    // the browser.
    QPointer<LibraryPage> self(this);
    co_await NextTurn{};
    if (!self || !context_ || browser_ || preparedBrowser_ || workspace_) co_return;
    // The first lookup of an icon theme reads its index files (the search field's clear button
    // asks for one): a turn of its own.
    (void)style()->standardIcon(QStyle::SP_LineEditClearButton, nullptr, this);
    // Each turn given back to the event loop may let rebuild make the browser or a workspace
    // appear, so the same conditions are tested again after it.
    co_await NextTurn{};
    if (!self || !context_ || browser_ || preparedBrowser_ || workspace_) co_return;
    LibraryBrowserInputs inputs = browserInputs();
    // Made without rows even if some are known by now; rebuild gives it the real list when it
    // takes it over.
    inputs.archives = {};
    preparedBrowser_ = makeBrowser(std::move(inputs));
    co_await NextTurn{};
    // Laid out at the page's size while hidden, so that showing it finds its layout done.
    if (!self || !preparedBrowser_) co_return;
    // Skipped if rebuild took the prepared browser over during the last turn, since it is then
    // laid out as a shown widget.
    browserLayer_->setGeometry(layers_->geometry());
    if (QLayout* layout = browserLayer_->layout()) layout->activate();
}

// Tab 0 is this page itself, so it needs no action. For another tab the library window asks the
// host to switch, and an embedded page calls its owner. The bar is then set back to 0, because
// this page goes on showing the library and must say so when it is seen again.
void LibraryPage::selectTab(int tab) {
    if (tab <= 0) return;
    if (mode_ == Mode::LibraryWindow) {
        Json arguments = Json::object();
        arguments["mode"] = "toolbox";
        arguments["toolboxTab"] = tab;
        library_.invokeMethod(QStringLiteral("selectSidebarMode"), std::move(arguments));
    } else if (options_.onSelectTab) {
        options_.onSelectTab(tab);
    }
    if (tabBar_) tabBar_->setSelectedTab(0);
}

// The editor carries out one library request at a time and refuses one that reaches it meanwhile,
// while the work before a request (reading the archive file) takes as long as the file lets it. So
// an action that ends in a hand-over takes its turn in the page's line when the user acts; its
// request goes out once every earlier turn has ended, and its own turn ends with the editor's
// answer, or when the action ends without a request (its last owner lets the turn go).
class LibraryPage::EditorTurn {
  public:
    // Joins the line at once. When the line reaches this turn it finishes `reached_`, then waits
    // for the future of `ended_` before it goes on to the next. With turns A and B taken in that
    // order, B's `reached` finishes only after A has ended, even if B had its document ready
    // first. The promises are captured by shared pointer, so the line does not depend on this
    // object staying alive.
    explicit EditorTurn(SerialQueue& line) {
        reached_->start();
        ended_->start();
        // Runs on by itself: the line holds the promises until the turn has ended.
        QCoro::Task<void> waiting = line.run([reached = reached_, ended = ended_] {
            reached->finish();
            return ended->future();
        });
    }
    EditorTurn(const EditorTurn&) = delete;
    EditorTurn& operator=(const EditorTurn&) = delete;
    ~EditorTurn() { end(); }

    // Finished once every earlier turn has ended.
    QFuture<void> reached() const { return reached_->future(); }
    // May be called more than once: handOver ends the turn early and the destructor calls this
    // again. Finishing the promise is what lets the next turn start.
    void end() {
        if (!ended_->future().isFinished()) ended_->finish();
    }

  private:
    std::shared_ptr<QPromise<void>> reached_ = std::make_shared<QPromise<void>>();
    std::shared_ptr<QPromise<void>> ended_ = std::make_shared<QPromise<void>>();
};

// Shared, because the turn is passed from one coroutine to another. It ends with its last owner,
// so an early return or an exception cannot block the line.
LibraryPage::EditorTurnPtr LibraryPage::takeTurn() {
    return std::make_shared<EditorTurn>(editorLine_);
}

// For callers with a ready session. A QCoro task runs at once up to its first wait, so the turn is
// taken at the call and not when the result is awaited.
QCoro::Task<void> LibraryPage::edit(EditorSessionPtr session, bool newTab) {
    QCoro::Task<void> handing = handOver(std::move(session), newTab, takeTurn());
    co_await handing;
}

// Brings a session to the editor by the way that fits the mode: a request over the channel, the
// owner's callback, or the page's own tabs. Over the channel only a description travels, so the
// session is disposed here afterwards. The other ways pass the session object on, and its receiver
// has it from then on.
QCoro::Task<void> LibraryPage::handOver(EditorSessionPtr session, bool newTab, EditorTurnPtr turn) {
    QPointer<LibraryPage> self(this);
    // An editable session is written first, because the requests below mostly name stored records
    // by identifier and the editor has to find the latest content there. A read-only session has
    // nothing to write.
    if (!session->readOnly()) {
        QFuture<void> flushing = session->flush();
        co_await flushing;
        if (session->saveError()) throw StateError(*session->saveError());
    }
    if (!self) {
        session->dispose();
        co_return;
    }
    if (mode_ == Mode::LibraryWindow) {
        try {
            // The placement goes into every kind of request: whether a new tab is wanted, and the
            // file that the session is tied to.
            const OpenPlacement placement{newTab, session->filePath(), session->fileFormat()};
            const QString id = session->id();
            // Starts as the request for a stored archive, which is what stays for the read-only
            // preview of an archive: archiveAction gives that session the record's own identifier.
            LibraryRequest request = OpenStoredRequest{OpenStoredRequest::Source::Archive, id, placement};
            if (session->readOnly()) {
                // presetAction puts "preview-" in front of the preset's identifier, and mid(8)
                // takes those eight characters off again: "preview-original-3" is sent as
                // "original-3".
                if (id.startsWith(QLatin1String("preview-original-"))) {
                    request =
                        OpenStoredRequest{OpenStoredRequest::Source::PresetPreview, id.mid(8), placement};
                }
            } else {
                // Read after the flush above, so a draft that the flush has just written is found.
                // The choice then goes from the most to the least specific: a stored draft is
                // named by its identifier, a session without an archive sends its whole document,
                // and one linked to an archive names that archive for editing.
                QFuture<std::vector<DraftRecord>> reading = session->repository()->listDrafts();
                std::vector<DraftRecord> drafts = co_await reading;
                const bool draft = std::any_of(drafts.begin(), drafts.end(),
                                               [&](const DraftRecord& d) { return d.id() == session->id(); });
                if (draft) {
                    request = OpenStoredRequest{OpenStoredRequest::Source::Draft, id, placement};
                } else if (!session->isLinked() || !session->archiveId()) {
                    request = NewDocumentRequest{session->document(), session->name(), id, placement};
                } else {
                    request = OpenStoredRequest{OpenStoredRequest::Source::ArchiveEdit, *session->archiveId(),
                                                placement};
                }
            }
            // Only the sending has to wait its turn. The flush and the reading above are done
            // before it, so a later action can prepare while an earlier request is still being
            // answered.
            QFuture<void> waiting = turn->reached();
            co_await waiting;
            if (!self) throw StateError(QStringLiteral("存档库已关闭"));
            QCoro::Task<void> sending = sendToEditor(encodeLibraryRequest(request),
                                                     QStringLiteral("主编辑器暂时无法打开，请稍后重试"));
            co_await sending;
        } catch (...) {
            // Ended here by hand because the caller may hold the turn as well; the next request
            // should not wait until that caller has finished handling the error.
            turn->end();
            session->dispose();
            throw;
        }
        // Ended before the reload, which may take long in a large library and is no concern of the
        // next request.
        turn->end();
        session->dispose();
        if (!self) co_return;
        QCoro::Task<void> reloading = reload();
        co_await reloading;
        co_return;
    }
    // The page's own tabs and the owner's callbacks keep the same order as the channel. The turn
    // is not ended by hand here: it lasts until the editing call has returned and its last owner
    // is gone.
    QFuture<void> waiting = turn->reached();
    co_await waiting;
    if (!self) {
        session->dispose();
        co_return;
    }
    // Without a new-tab callback the wish for a new tab falls through to the plain callback.
    if (newTab && options_.onEditInNewTab) {
        QCoro::Task<void> editing = options_.onEditInNewTab(session);
        co_await editing;
        co_return;
    }
    if (options_.onEdit) {
        QCoro::Task<void> editing = options_.onEdit(session);
        co_await editing;
        co_return;
    }
    if (!self) {
        session->dispose();
        co_return;
    }
    // With a workspace already there the session joins its tabs. Otherwise, below, the tabs are
    // made around this session and a workspace is shown for them.
    if (tabs_) {
        QCoro::Task<void> opening = tabs_->open(session, false, newTab);
        co_await opening;
        co_return;
    }
    tabs_ = EditorTabsController::create(repository_, session);
    QCoro::Task<void> showing = showWorkspace();
    co_await showing;
}

// Does nothing when there are no tabs or a workspace already stands, so it can be called without
// asking first. From here on rebuild no longer switches layers, because workspace_ is set.
QCoro::Task<void> LibraryPage::showWorkspace() {
    if (!context_ || !tabs_ || workspace_) co_return;
    workspace_ = new EditorWorkspace(*context_, tabs_, dataPath_, this);
    layers_->addWidget(workspace_);
    layers_->setCurrentWidget(workspace_);
    connect(workspace_, &EditorWorkspace::closed, this,
            [this] { launchGuarded(closeWorkspace(), "closing the workspace"); });
    co_return;
}

// Goes back from the tabs to the list in a fixed order: save, take the workspace away, dispose the
// tabs, then reload. The tabs are held in a local pointer so that they stay alive through the
// waits.
QCoro::Task<void> LibraryPage::closeWorkspace() {
    QPointer<LibraryPage> self(this);
    EditorTabsPtr tabs = tabs_;
    if (tabs) {
        // Saved while the workspace still shows them: a tab that cannot be saved keeps the
        // workspace open with its tabs, so no unsaved edit is dropped.
        QCoro::Task<bool> flushing = tabs->flushAll();
        const bool flushed = co_await flushing;
        if (!self) co_return;
        // On a failure the workspace is told to stay open and the reason is shown. Nothing has
        // been taken down at this point, so the user can go on in the same tabs.
        if (!flushed) {
            if (workspace_) workspace_->keepOpen();
            message(QStringLiteral("无法保存标签页，编辑区保持打开：") +
                    tabs->lastError().value_or(QStringLiteral("保存失败")));
            co_return;
        }
    }
    // This runs from the workspace's own closed signal, so the widget is removed and hidden now
    // but deleted later, when its signal handling is over. Clearing workspace_ at once lets the
    // rebuild below show the browser layer again.
    if (workspace_) {
        layers_->removeWidget(workspace_);
        workspace_->hide();
        workspace_->deleteLater();
        workspace_.clear();
    }
    // Compared first, because tabs_ may have been replaced during the wait; only the set that was
    // saved here is let go.
    if (tabs_ == tabs) tabs_.reset();
    if (tabs) tabs->dispose();
    rebuild();
    QCoro::Task<void> reloading = reload();
    co_await reloading;
}

// Takes the turn before the archive is read, so that two archives opened one after the other reach
// the editor in the order of the clicks, even if the second is read faster.
QCoro::Task<void> LibraryPage::continueArchive(ArchiveRecord record, bool newTab) {
    QCoro::Task<void> continuing = continueArchive(std::move(record), newTab, takeTurn());
    co_await continuing;
}

// Opens an archive for editing. An existing draft made from it is continued unless a new tab is
// asked for; otherwise a new session is made from the stored document. Errors are shown here as a
// message and not thrown, so callers cannot tell from the return whether it was opened.
QCoro::Task<void> LibraryPage::continueArchive(ArchiveRecord record, bool newTab, EditorTurnPtr turn) {
    QPointer<LibraryPage> self(this);
    try {
        // The drafts kept by the page may be out of date, and the search below goes through
        // drafts_, so they are read again first.
        QCoro::Task<void> reloading = reload();
        co_await reloading;
        if (!self) co_return;
        std::optional<DraftRecord> draft;
        for (const DraftRecord& d : drafts_) {
            // The first matching draft in the listing's order is taken if there are several.
            if (d.sourceArchiveId() == record.id()) {
                draft = d;
                break;
            }
        }
        if (!newTab && draft) {
            QCoro::Task<void> editing = handOver(EditorSession::fromDraft(repository_, *draft), false, turn);
            co_await editing;
            co_return;
        }
        QCoro::Task<Formation> reading = documentOf(record);
        const Formation document = co_await reading;
        if (!self) co_return;
        const QString text = fingerprintText(document);
        // The document's own text is given as the saved fingerprint, and markArchived records the
        // link to the archive with the same text. The session thus starts out as identical to its
        // archive. The link is also what makes handOver choose the request for editing an archive.
        EditorSessionPtr session =
            EditorSession::create(repository_, EditorSessionOptions{.document = document,
                                                                    .name = record.name(),
                                                                    .sourceArchiveId = record.id(),
                                                                    .savedFingerprint = text});
        QCoro::Task<void> marking = session->markArchived(record.id(), text);
        co_await marking;
        // The session has not been handed to anyone yet, so it is disposed here when the page is
        // gone.
        if (!self) {
            session->dispose();
            co_return;
        }
        QCoro::Task<void> editing = handOver(session, newTab, turn);
        co_await editing;
    } catch (const std::exception& error) {
        const QString text = failureText(error);
        if (self) self->message(text);
    }
}

// --- actions

QCoro::Task<QString> LibraryPage::uniqueName(QString name) {
    // Names of open tabs are reserved besides the stored ones, since a tab may carry a name that
    // the repository does not know yet. Without tabs the set is empty and the repository alone
    // decides.
    QSet<QString> reserved;
    if (tabs_) {
        for (const EditorSessionPtr& session : tabs_->sessions()) reserved.insert(session->name());
    }
    QFuture<QString> naming = repository_->uniqueDocumentName(name, reserved);
    co_return co_await naming;
}

// Sends one request and takes only a plain true as acceptance. Any other reply throws `refusal`,
// the sentence meant for the user, while the channel's own error code and message go to the log.
// It takes no turn itself, so the caller must already have reached one.
QCoro::Task<void> LibraryPage::sendToEditor(Json request, QString refusal) {
    QCoro::Task<ChannelReply> sending = library_.call(QStringLiteral("openEditor"), std::move(request));
    ChannelReply reply = co_await sending;
    if (!reply.isTrue()) {
        if (reply.isError())
            qWarning().noquote() << "the editor refused a library request:" << reply.errorCode()
                                 << reply.errorMessage();
        throw StateError(refusal);
    }
}

// For requests that need no preparation, such as a rename or a deletion: it takes a turn, waits
// for it and sends by the channel or the owner's callback. A refusal is thrown, so what a caller
// does after this call happens only when it was accepted.
QCoro::Task<void> LibraryPage::dispatch(Json request, QString refusal) {
    QPointer<LibraryPage> self(this);
    const EditorTurnPtr turn = takeTurn();
    QFuture<void> waiting = turn->reached();
    co_await waiting;
    if (!self) throw StateError(QStringLiteral("存档库已关闭"));
    if (mode_ == Mode::LibraryWindow) {
        QCoro::Task<void> sending = sendToEditor(std::move(request), refusal);
        co_await sending;
        co_return;
    }
    if (options_.onLibraryItem) {
        QCoro::Task<bool> handing = options_.onLibraryItem(std::move(request));
        const bool accepted = co_await handing;
        if (!accepted) throw StateError(refusal);
    }
}

// Carries out one entry of an archive's menu, chosen by its key. Opening goes to continueArchive,
// copying and image work to commonAction, and the rest is done below. Except for opening, which
// reports its own errors, a failure ends in the message at the bottom.
QCoro::Task<void> LibraryPage::archiveAction(QString key, ArchiveRecord record) {
    QPointer<LibraryPage> self(this);
    // A preview reads the archive before it goes to the editor: its turn is taken at the click.
    const EditorTurnPtr turn = key == QLatin1String("preview") ? takeTurn() : nullptr;
    try {
        if (key == QLatin1String("open-current") || key == QLatin1String("edit") ||
            key == QLatin1String("open-tab")) {
            QCoro::Task<void> opening = continueArchive(record, key == QLatin1String("open-tab"));
            co_await opening;
            co_return;
        }
        QCoro::Task<Formation> reading = documentOf(record);
        const Formation document = co_await reading;
        if (!self) co_return;
        if (key == QLatin1String("copy-code") || key == QLatin1String("copy-website-code") ||
            key == QLatin1String("copy-image") || key == QLatin1String("export-image")) {
            QCoro::Task<void> acting = commonAction(key, document, record.name());
            co_await acting;
            co_return;
        }
        if (key == QLatin1String("preview")) {
            // The session takes the archive's own identifier and is read-only, so handOver neither
            // saves it nor looks for a draft, and asks the editor for the stored archive by that
            // identifier.
            EditorSessionPtr session =
                EditorSession::create(repository_, EditorSessionOptions{.document = document,
                                                                        .name = record.name(),
                                                                        .id = record.id(),
                                                                        .sourceArchiveId = record.id(),
                                                                        .readOnly = true});
            QCoro::Task<void> editing = handOver(session, false, turn);
            co_await editing;
            co_return;
        }
        // What the page changed itself has its rows put in place; otherwise (a dialog cancelled,
        // an export) the list is checked against the file and reloaded only when they differ.
        bool relisted = false;
        if (key == QLatin1String("copy")) {
            QCoro::Task<QString> naming = uniqueName(record.name());
            const QString name = co_await naming;
            if (!self) co_return;
            // Held from before the save until relist has ended, so that a refresh reported
            // meanwhile is put off instead of racing with the new row.
            const std::shared_ptr<OwnChange> change = holdOwnChange();
            QFuture<ArchiveRecord> saving = repository_->saveArchive(
                document, newId(), name,
                SaveArchiveOptions{.note = record.note(), .tags = record.tags(), .uniqueName = true});
            const ArchiveRecord saved = co_await saving;
            if (!self) co_return;
            QCoro::Task<void> listing = relist({saved.id()});
            co_await listing;
            relisted = true;
        } else if (key == QLatin1String("rename")) {
            QCoro::Task<bool> renaming = renameArchive(record);
            relisted = co_await renaming;
        } else if (key == QLatin1String("metadata") || key == QLatin1String("tags")) {
            QCoro::Task<bool> editing = editMetadata(key, record);
            relisted = co_await editing;
        } else if (key == QLatin1String("delete")) {
            QCoro::Task<bool> deleting = deleteArchive(record);
            relisted = co_await deleting;
        } else if (key == QLatin1String("export")) {
            QCoro::Task<void> exporting = exportFormation(document, record.name());
            co_await exporting;
        } else if (key == QLatin1String("versions")) {
            QCoro::Task<bool> showing = showVersions(record);
            relisted = co_await showing;
        }
        // A true result means that relist has already shown the change and done its check. When an
        // opened dialog was cancelled nothing is known to have changed, but the file may have
        // moved on meanwhile, so it is checked.
        if (!self || relisted) co_return;
        QCoro::Task<void> checking = checkListing();
        co_await checking;
    } catch (const std::exception& error) {
        const QString text = userReason(failureText(error));
        if (self)
            self->message(withValue(QStringLiteral("操作失败：{error}"), QStringLiteral("{error}"), text));
    }
}

// The actions that archives and presets have in common; they need only a document and a name, and
// change nothing in the library. The host is held in a local pointer, because the image helper
// belongs to it and must outlast the page during the waits.
QCoro::Task<void> LibraryPage::commonAction(QString key, Formation document, QString name) {
    QPointer<LibraryPage> self(this);
    std::shared_ptr<Host> host = host_;
    if (key == QLatin1String("copy-code") || key == QLatin1String("copy-website-code")) {
        const bool website = key == QLatin1String("copy-website-code");
        // Both keys differ only in the format. The message differs too: the website code gets a
        // fixed sentence, the toolkit code a text that PlacementLayout makes from the document.
        const QString code = FormationExchange::encode(
            document, website ? FormationFormat::Website : FormationFormat::Toolkit);
        QGuiApplication::clipboard()->setText(code);
        message(website ? QStringLiteral("已复制网页阵型码") : PlacementLayout::completion(document));
    } else if (key == QLatin1String("copy-image")) {
        QCoro::Task<void> copying = host->images().copy(document);
        co_await copying;
        if (self) self->message(QStringLiteral("已复制阵型图片"));
    } else if (key == QLatin1String("export-image")) {
        QCoro::Task<bool> exporting = host->images().exportImage(document, name);
        co_await exporting;
    } else if (key == QLatin1String("export")) {
        QCoro::Task<void> exporting = exportFormation(document, name);
        co_await exporting;
    }
}

// Returns true only if the list has already been updated, which archiveAction relies on to skip
// its own check. A cancelled prompt, an empty name and an unchanged one return false without
// writing. Names are compared trimmed: "A " typed for an archive named "A" counts as unchanged.
QCoro::Task<bool> LibraryPage::renameArchive(ArchiveRecord record) {
    QPointer<LibraryPage> self(this);
    QCoro::Task<std::optional<QString>> asking =
        nuv::textPrompt(this, context_->language(), QStringLiteral("重命名存档"),
                        TextPromptOptions{.initial = record.name(), .multiline = false});
    const std::optional<QString> answer = co_await asking;
    if (!self || !answer) co_return false;
    const QString wanted = answer->trimmed();
    if (wanted.isEmpty() || wanted == record.name().trimmed()) co_return false;
    QCoro::Task<QString> naming = uniqueName(wanted);
    const QString name = co_await naming;
    if (!self) co_return false;
    // The request names only the new name and leaves note and tags unset, while the main mode,
    // which saves the whole record, needs the present values of both.
    QCoro::Task<bool> changing =
        changeArchive(record, name, record.note(), record.tags(),
                      RenameArchiveRequest{record.id(), name, std::nullopt, std::nullopt});
    co_return co_await changing;
}

// Stores a new name, note and tags for an archive. The main page writes to the repository itself;
// the other modes send the prepared request, so the arguments and the request must say the same
// thing. Returns true once the row has been relisted, and false if the page went away on the way.
QCoro::Task<bool> LibraryPage::changeArchive(ArchiveRecord record, QString name, QString note,
                                             QStringList tags, RenameArchiveRequest request) {
    QPointer<LibraryPage> self(this);
    if (mode_ == Mode::Main) {
        // Saving takes a whole document even when only the name or the tags change, so the stored
        // one is read first. updateId makes the save replace this archive instead of adding
        // another one.
        QCoro::Task<Formation> reading = documentOf(record);
        const Formation document = co_await reading;
        if (!self) co_return false;
        const std::shared_ptr<OwnChange> change = holdOwnChange();
        QFuture<ArchiveRecord> saving = repository_->saveArchive(
            document, newId(), name, SaveArchiveOptions{.note = note, .tags = tags, .updateId = record.id()});
        co_await saving;
        if (!self) co_return false;
        QCoro::Task<void> listing = relist({record.id()});
        co_await listing;
        co_return true;
    }
    const std::shared_ptr<OwnChange> change = holdOwnChange();
    QCoro::Task<void> sending = dispatch(encodeLibraryRequest(request), QStringLiteral("主窗口未接受修改"));
    co_await sending;
    if (!self) co_return false;
    QCoro::Task<void> listing = relist({record.id()});
    co_await listing;
    co_return true;
}

// Asks for the tags alone or for name, note and tags together, depending on the key, then leaves
// the writing to changeArchive. Values that the dialog does not offer keep what the record had.
QCoro::Task<bool> LibraryPage::editMetadata(QString key, ArchiveRecord record) {
    QPointer<LibraryPage> self(this);
    QString name = record.name();
    QString note = record.note();
    QStringList tags = record.tags();
    if (key == QLatin1String("tags")) {
        // Every tag in use once (the dialog keeps each label once anyway): the browser counted
        // them off the GUI thread.
        QStringList known;
        if (browser_) {
            for (const TagCount& count : browser_->model().tagCounts()) known.push_back(count.tag);
        } else {
            for (const ArchiveRecord& archive : archives_) known += archive.tags();
        }
        QCoro::Task<std::optional<QStringList>> asking =
            archiveTagsDialog(this, context_->language(), known, record.tags());
        const std::optional<QStringList> chosen = co_await asking;
        if (!self || !chosen) co_return false;
        tags = *chosen;
    } else {
        QCoro::Task<std::optional<ArchiveDetails>> asking =
            archiveDialog(this, context_->language(), record.name(), record.note(), record.tags(),
                          ArchiveDialogOptions{.metadata = true});
        const std::optional<ArchiveDetails> details = co_await asking;
        if (!self || !details) co_return false;
        name = details->name;
        note = details->note;
        tags = details->tags;
    }
    // A name that was left as it was is kept without asking uniqueName, since the archive itself
    // already holds it.
    if (name != record.name()) {
        QCoro::Task<QString> naming = uniqueName(name);
        name = co_await naming;
        if (!self) co_return false;
    }
    QCoro::Task<bool> changing =
        changeArchive(record, name, note, tags, RenameArchiveRequest{record.id(), name, note, tags});
    co_return co_await changing;
}

// Returns true once the archive is gone and the list shows it. relist is given the deleted
// identifier on purpose: the repository has no row for it any more, so withRows takes the old one
// out and puts nothing back.
QCoro::Task<bool> LibraryPage::deleteArchive(ArchiveRecord record) {
    QPointer<LibraryPage> self(this);
    QCoro::Task<bool> asking = confirm(this, context_->language(), QStringLiteral("删除存档？"),
                                       QStringLiteral("将同时删除此存档及其历史版本。"));
    const bool confirmed = co_await asking;
    if (!self || !confirmed) co_return false;
    const std::shared_ptr<OwnChange> change = holdOwnChange();
    if (mode_ == Mode::Main) {
        QFuture<void> deleting = repository_->deleteArchive(record.id());
        co_await deleting;
    } else {
        const LibraryRequest request = DeleteArchiveRequest{record.id()};
        QCoro::Task<void> sending =
            dispatch(encodeLibraryRequest(request), QStringLiteral("主窗口未接受删除"));
        co_await sending;
    }
    if (!self) co_return false;
    QCoro::Task<void> listing = relist({record.id()});
    co_await listing;
    co_return true;
}

// A project is saved as JSON with the ending "nuvf.json", any other format as plain text with
// "txt". For a name that safeName leaves as "A" this gives "A.nuvf.json" or "A.txt". The name goes
// through safeName because it is free text typed by a user.
QCoro::Task<void> LibraryPage::exportFormation(Formation document, QString name) {
    QPointer<LibraryPage> self(this);
    std::shared_ptr<Host> host = host_;
    QCoro::Task<std::optional<FormationFormat>> asking =
        formationFormatPrompt(this, context_->language(), document);
    const std::optional<FormationFormat> format = co_await asking;
    if (!self || !format) co_return;
    const bool project = *format == FormationFormat::Project;
    const QString fileName =
        safeName(name) + QLatin1Char('.') + (project ? QStringLiteral("nuvf.json") : QStringLiteral("txt"));
    const QByteArray bytes = FormationExchange::encode(document, *format).toUtf8();
    // A copy of the helper in this frame, so that the saving does not depend on the page.
    const ProjectFiles files = host->files();
    QCoro::Task<std::optional<QString>> saving = files.save(
        fileName, bytes, project ? QStringLiteral("application/json") : QStringLiteral("text/plain"));
    co_await saving;
}

// Shows an archive's versions and puts the chosen one back as the current content. The main page
// saves the old version's document, name, note and tags over the archive; the other modes only
// name the version, and the editor does the rest. Returns false when nothing was chosen.
QCoro::Task<bool> LibraryPage::showVersions(ArchiveRecord record) {
    QPointer<LibraryPage> self(this);
    QFuture<std::vector<ArchiveVersion>> listing = repository_->listVersions(record.id());
    const std::vector<ArchiveVersion> versions = co_await listing;
    if (!self) co_return false;
    QCoro::Task<std::optional<std::size_t>> choosing = chooseArchiveVersion(this, context_->language(), versions);
    const std::optional<std::size_t> chosen = co_await choosing;
    // Covers a cancelled dialog, an archive without versions and an index past the end.
    if (!self || !chosen || *chosen >= versions.size()) co_return false;
    const ArchiveVersion& version = versions[*chosen];
    const Formation document = Formation::fromJson(version.document().toJson());
    const std::shared_ptr<OwnChange> change = holdOwnChange();
    if (mode_ == Mode::Main) {
        QFuture<ArchiveRecord> saving = repository_->saveArchive(
            document, newId(), version.name(),
            SaveArchiveOptions{.note = version.note(), .tags = version.tags(), .updateId = record.id()});
        co_await saving;
    } else {
        const LibraryRequest request = RollbackArchiveRequest{record.id(), version.id(), {}};
        QCoro::Task<void> sending =
            dispatch(encodeLibraryRequest(request), QStringLiteral("主窗口未接受回退"));
        co_await sending;
    }
    if (!self) co_return false;
    message(QStringLiteral("已回退，回退前的内容已保留为历史版本"));
    QCoro::Task<void> relisting = relist({record.id()});
    co_await relisting;
    co_return true;
}

// Carries out one entry of a preset's menu. Errors are thrown on to the browser, which called
// through onPresetAction, and not shown here as in archiveAction. A key that matches none of the
// branches does nothing.
QCoro::Task<void> LibraryPage::presetAction(QString key, std::shared_ptr<const LibraryPreset> preset) {
    if (key == QLatin1String("copy")) {
        QCoro::Task<void> adding = addPreset(preset);
        co_await adding;
    } else if (key == QLatin1String("preview")) {
        // The "preview-" prefix on the identifier is what handOver recognises and strips to ask
        // the editor for the preset by its own identifier, so the two places must change together.
        EditorSessionPtr session = EditorSession::create(
            repository_, EditorSessionOptions{.document = preset->document(),
                                              .name = preset->name(),
                                              .id = QStringLiteral("preview-") + preset->id(),
                                              .readOnly = true});
        QCoro::Task<void> editing = edit(session);
        co_await editing;
    } else if (key == QLatin1String("open-current") || key == QLatin1String("open-tab")) {
        QCoro::Task<void> opening = openPreset(preset, key == QLatin1String("open-tab"));
        co_await opening;
    } else if (key == QLatin1String("copy-image") || key == QLatin1String("export-image") ||
               key == QLatin1String("copy-code") || key == QLatin1String("copy-website-code") ||
               key == QLatin1String("export")) {
        QCoro::Task<void> acting = commonAction(key, preset->document(), preset->name());
        co_await acting;
    }
}

// Opens a preset for editing, or the user's own archive if one already has the same content. The
// turn is taken first, since the search may take long and later clicks must not overtake it.
// Content is compared by import fingerprint, so an archive that was renamed after it was added is
// still found.
QCoro::Task<void> LibraryPage::openPreset(std::shared_ptr<const LibraryPreset> preset, bool newTab) {
    QPointer<LibraryPage> self(this);
    const EditorTurnPtr turn = takeTurn();
    std::shared_ptr<FormationRepository> repository = repository_;
    const Formation presetDocument = preset->document();
    const QString wanted = ArchiveBundle::importFingerprint(presetDocument);
    // Read from the repository and not from archives_, which may hold only the quick listing or be
    // out of date.
    QFuture<ArchiveListing> listing = repository->listArchives();
    ArchiveListing archives = co_await takenResult(std::move(listing));
    // Decoding every listed document to find the preset's copy is work per archive: it runs off
    // the GUI thread. A stored document that no longer reads is passed over.
    QFuture<std::optional<std::pair<ArchiveRecord, Formation>>> matching = QtConcurrent::run(
        [archives = std::move(archives), wanted]() -> std::optional<std::pair<ArchiveRecord, Formation>> {
            // The first match in the listing's order wins when several archives have the same
            // content.
            for (const ArchiveRecord& archive : archives.archives) {
                const std::optional<Formation> stored = archive.peekDocument();
                if (!stored) continue;
                const Formation document = Formation::fromJson(stored->toJson());
                if (ArchiveBundle::importFingerprint(document) == wanted) return std::pair(archive, document);
            }
            return std::nullopt;
        });
    const std::optional<std::pair<ArchiveRecord, Formation>> match = co_await matching;
    EditorSessionPtr session;
    if (match) {
        const auto& [archive, document] = *match;
        // The session is tied to the archive found and starts with its text as the saved state, so
        // editing goes on in that archive instead of making a second copy.
        session = EditorSession::create(repository,
                                        EditorSessionOptions{.document = document,
                                                             .name = archive.name(),
                                                             .id = archive.id(),
                                                             .sourceArchiveId = archive.id(),
                                                             .savedFingerprint = fingerprintText(document)});
    }
    // No archive has this content: the preset is opened as a new document without a link to any
    // archive.
    if (!session) {
        session = EditorSession::create(
            repository, EditorSessionOptions{.document = presetDocument, .name = preset->name()});
    }
    if (!self) {
        session->dispose();
        co_return;
    }
    QCoro::Task<void> editing = handOver(session, newTab, turn);
    co_await editing;
}

// Stores a copy of a preset in the user's archives under a free name. Unlike a rename or a
// deletion, this is written directly to the repository in every mode, without asking the editor.
QCoro::Task<void> LibraryPage::addPreset(std::shared_ptr<const LibraryPreset> preset) {
    QPointer<LibraryPage> self(this);
    const QString id = preset->id();
    // A second click while the first is still saving is ignored, so the preset is not stored
    // twice. The identifier is taken out again after success and after a failure, which makes
    // another copy possible later.
    if (addingPresets_.contains(id)) co_return;
    addingPresets_.insert(id);
    try {
        const Formation document = preset->document();
        QCoro::Task<QString> naming = uniqueName(preset->name());
        const QString name = co_await naming;
        if (!self) co_return;
        const std::shared_ptr<OwnChange> change = holdOwnChange();
        QFuture<ArchiveRecord> saving = repository_->saveArchive(
            document, newId(), name,
            SaveArchiveOptions{.note = QStringLiteral("来自预制名阵，可创建工作副本继续编辑。"),
                               .tags = {QStringLiteral("预制名阵"), BoardMap::byId(document.mapId()).name},
                               .uniqueName = true});
        const ArchiveRecord stored = co_await saving;
        if (!self) co_return;
        QCoro::Task<void> listing = relist({stored.id()});
        co_await listing;
        if (self) {
            // Shows the name that was stored, which may differ from the preset's own when that was
            // already in use.
            self->message(
                withValue(QStringLiteral("已加入我的存档：{name}"), QStringLiteral("{name}"), stored.name()));
            self->addingPresets_.remove(id);
        }
    } catch (...) {
        if (self) self->addingPresets_.remove(id);
        // Thrown on after the clean-up, so that the caller learns of the failure.
        throw;
    }
}

// Deletes the selected archives as one request after a single confirmation. An empty selection
// returns false without asking.
QCoro::Task<bool> LibraryPage::deleteArchives(QList<ArchiveRecord> records) {
    QPointer<LibraryPage> self(this);
    if (records.isEmpty() || !context_) co_return false;
    QCoro::Task<bool> asking =
        confirm(this, context_->language(), QStringLiteral("删除所选存档？"),
                withValue(QStringLiteral("将删除所选 {count} 个存档及其历史版本。此操作无法撤销。"),
                          QStringLiteral("{count}"), QString::number(records.size())));
    const bool confirmed = co_await asking;
    if (!self || !confirmed) co_return false;
    QStringList ids;
    for (const ArchiveRecord& record : records) ids.append(record.id());
    // Taken only after the confirmation, so that refreshes from outside are not held back while
    // the dialog is open.
    const std::shared_ptr<OwnChange> change = holdOwnChange();
    if (mode_ == Mode::Main) {
        QFuture<void> deleting = repository_->deleteArchives(ids);
        co_await deleting;
    } else {
        const LibraryRequest request = DeleteArchivesRequest{ids};
        QCoro::Task<void> sending =
            dispatch(encodeLibraryRequest(request), QStringLiteral("主窗口未接受删除"));
        co_await sending;
    }
    // The deletion has been carried out by now, so the answer is true even though the page is no
    // longer there to show it.
    if (!self) co_return true;
    QCoro::Task<void> listing = relist(ids);
    co_await listing;
    if (self)
        self->message(withValue(QStringLiteral("已删除 {count} 个存档"), QStringLiteral("{count}"),
                                QString::number(records.size())));
    co_return true;
}

void LibraryPage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

// Sets the texts that the page keeps itself. The error sentence is put together in the current
// language by rebuild, so an error on screen needs a rebuild to change its language.
void LibraryPage::retranslate() {
    if (!context_) return;
    retry_->setText(context_->language().text(QStringLiteral("重试")));
    if (error_ && errorText_->isVisible()) rebuild();
}

}  // namespace nuv
