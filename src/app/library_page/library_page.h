#pragma once

// The archive library page in its three modes: main (opens "formations.sqlite" in the preferences
// folder, restores the editor tabs and lays the editor workspace over itself), library window
// (asks the host for the database path on the library channel and hands every request to the main
// editor through it) and embedded (the editor's in-window sidebar, on the editor's repository,
// handing requests to the editor page's callbacks).

#include "app/editor_page/editor_workspace.h"
#include "app/editor_page/window_exchange/library_requests.h"
#include "domain/archive_record.h"
#include "domain/json.h"
#include "editor/editor_session.h"
#include "editor/editor_tabs.h"
#include "embedding/method_channel.h"
#include "library/library_entry.h"
#include "storage/serial_queue.h"

#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

namespace nuv {

class EditorWorkspace;
class EngineContext;
class FormationRepository;
class LibraryBrowser;
struct LibraryBrowserInputs;
class LibraryPreset;
class SidebarTabs;

struct LibraryPageOptions {
    bool libraryWindow = false;
    bool showTitle = false;
    // Given only in embedded mode.
    std::shared_ptr<FormationRepository> repository = {};
    std::optional<QString> activeDraftId = {};
    std::function<QCoro::Task<void>(EditorSessionPtr)> onEdit = {};
    std::function<QCoro::Task<void>(EditorSessionPtr)> onEditInNewTab = {};
    std::function<QCoro::Task<bool>(Json request)> onLibraryItem = {};
    std::function<void(int tab)> onSelectTab = {};
};

class LibraryPage : public QWidget {
    Q_OBJECT

  public:
    enum class Mode { Main, LibraryWindow, Embedded };
    static constexpr const char* kLibraryChannel = "nuv_formation_editor/library";

    LibraryPage(EngineContext& context, LibraryPageOptions options, QWidget* parent = nullptr);
    ~LibraryPage() override;

    static LibraryPage* mainMode(EngineContext& context, QWidget* parent = nullptr);
    static LibraryPage* libraryWindowMode(EngineContext& context, QWidget* parent = nullptr);

    Mode mode() const noexcept { return mode_; }
    const std::shared_ptr<FormationRepository>& repository() const noexcept { return repository_; }
    const QList<ArchiveRecord>& archives() const noexcept { return archives_; }
    const std::vector<DraftRecord>& drafts() const noexcept { return drafts_; }
    const QSet<QString>& favoritePresetIds() const noexcept { return favoritePresetIds_; }
    const std::optional<QString>& error() const noexcept { return error_; }
    const QString& dataPath() const noexcept { return dataPath_; }
    bool isOpening() const noexcept { return opening_; }
    bool isLoading() const noexcept { return loading_; }
    const EditorTabsPtr& tabs() const noexcept { return tabs_; }
    EditorWorkspace* workspace() const { return workspace_.data(); }
    LibraryBrowser* browser() const { return browser_; }
    SidebarTabs* tabBar() const { return tabBar_; }

    QCoro::Task<void> open();
    // Main mode: completes once the page can be shown as the finished editor: the archive and the
    // workspace are open (or their failure is on the page), the editor page's windows have
    // answered, and the artwork its first paint asks for has loaded. Other modes: at once.
    QCoro::Task<void> untilFinished();
    QCoro::Task<void> reload();
    // Reloads without waiting (the editor page calls it by name).
    Q_INVOKABLE void refresh();
    // Archives may have changed elsewhere (another engine said so): the list is reloaded when it no
    // longer agrees with the file. One that arrives while the page's own change is being written
    // is looked at once that change is in the list.
    QCoro::Task<void> refreshFromOutside();
    // The page changed these archives itself: their rows are read again and put in place of the
    // listed ones (a row whose archive is gone goes), instead of listing the whole library again;
    // then the list is checked against the file, as for a refresh from outside. A list that is
    // still loading waits for its listing; one that did not load is reloaded instead.
    QCoro::Task<void> relist(QStringList ids);
    QCoro::Task<void> edit(EditorSessionPtr session, bool newTab = false);
    QCoro::Task<void> showWorkspace();
    QCoro::Task<void> continueArchive(ArchiveRecord record, bool newTab = false);

    // Archive and preset actions.
    QCoro::Task<void> archiveAction(QString key, ArchiveRecord record);
    QCoro::Task<void> presetAction(QString key, std::shared_ptr<const LibraryPreset> preset);
    QCoro::Task<void> addPreset(std::shared_ptr<const LibraryPreset> preset);
    QCoro::Task<bool> deleteArchives(QList<ArchiveRecord> records);
    QCoro::Task<QString> uniqueName(QString name);

    void message(const QString& source);
    class Host;
    std::shared_ptr<Host> host() const { return host_; }

  signals:
    // The opening that `open` ran has ended, in success or failure.
    void openingEnded();
    // No reload is under way any more.
    void reloadsEnded();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    class EditorTurn;
    using EditorTurnPtr = std::shared_ptr<EditorTurn>;
    // The next place in the line of hand-overs to the editor; taken where the user acts.
    EditorTurnPtr takeTurn();
    QCoro::Task<void> handOver(EditorSessionPtr session, bool newTab, EditorTurnPtr turn);
    QCoro::Task<void> continueArchive(ArchiveRecord record, bool newTab, EditorTurnPtr turn);
    void takeListing(ArchiveListing listing, const QStringList& favourites, bool full);
    // Held from where the page writes a change (or sends it to the editor) until its rows are in
    // the list; refreshes from outside wait meanwhile.
    class OwnChange;
    std::shared_ptr<OwnChange> holdOwnChange();
    // Reloads when the list and the file disagree on the number of archives or their times.
    QCoro::Task<void> checkListing();
    bool listedInPlace() const;
    QCoro::Task<void> openGuarded();
    QCoro::Task<void> dispatch(Json request, QString refusal);
    QCoro::Task<void> sendToEditor(Json request, QString refusal);
    QCoro::Task<void> commonAction(QString key, Formation document, QString name);
    // These answer true when they changed the archive (its row is then in place in the list).
    QCoro::Task<bool> renameArchive(ArchiveRecord record);
    QCoro::Task<bool> editMetadata(QString key, ArchiveRecord record);
    // Main mode writes the name, note and tags itself; the other modes send `request` to the editor.
    QCoro::Task<bool> changeArchive(ArchiveRecord record, QString name, QString note, QStringList tags,
                                    RenameArchiveRequest request);
    QCoro::Task<bool> deleteArchive(ArchiveRecord record);
    QCoro::Task<void> exportFormation(Formation document, QString name);
    QCoro::Task<bool> showVersions(ArchiveRecord record);
    QCoro::Task<void> openPreset(std::shared_ptr<const LibraryPreset> preset, bool newTab);
    QCoro::Task<void> closeWorkspace();
    void installChannelHandler();
    void selectTab(int tab);
    void rebuild();
    LibraryBrowserInputs browserInputs() const;
    LibraryBrowser* makeBrowser(LibraryBrowserInputs inputs);
    QCoro::Task<void> prepareBrowser();
    void retranslate();
    bool mounted() const;

    QPointer<EngineContext> context_;
    LibraryPageOptions options_;
    Mode mode_;
    MethodChannel library_;
    std::shared_ptr<Host> host_;

    std::shared_ptr<FormationRepository> repository_;
    std::vector<DraftRecord> drafts_;
    QList<ArchiveRecord> archives_;
    QSet<QString> favoritePresetIds_;
    std::optional<QString> error_;
    QString dataPath_;
    std::optional<QString> activeDraftId_;
    bool workspaceRestored_ = false;
    bool opening_ = false;
    bool loading_ = true;
    std::uint64_t reloadGeneration_ = 0;
    int reloadsRunning_ = 0;
    bool fullListing_ = false;  // archives_ is a full listing (not the first quick look)
    int ownChanges_ = 0;
    bool outsideRefreshWaiting_ = false;
    EditorTabsPtr tabs_;
    QSet<QString> addingPresets_;
    SerialQueue editorLine_;

    QStackedLayout* layers_ = nullptr;
    QWidget* statusLayer_ = nullptr;
    QWidget* progress_ = nullptr;
    QLabel* errorText_ = nullptr;
    QLabel* errorDetail_ = nullptr;
    QPushButton* retry_ = nullptr;
    QWidget* browserLayer_ = nullptr;
    QVBoxLayout* browserColumn_ = nullptr;
    SidebarTabs* tabBar_ = nullptr;
    LibraryBrowser* browser_ = nullptr;
    // Made ahead while the first list is read; becomes browser_ when that comes.
    QPointer<LibraryBrowser> preparedBrowser_;
    QPointer<EditorWorkspace> workspace_;
};

}  // namespace nuv
