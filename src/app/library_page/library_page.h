#pragma once

// The archive library page in its three modes: main (opens "formations.sqlite" in the preferences
// folder, restores the editor tabs and lays the editor workspace over itself), library window
// (asks the host for the database path on the library channel and hands every request to the main
// editor through it) and embedded (the editor's in-window sidebar, on the editor's repository,
// handing requests to the editor page's callbacks).

#include "app/editor_page/editor_workspace.h"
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

  protected:
    void changeEvent(QEvent* event) override;

  private:
    class EditorTurn;
    using EditorTurnPtr = std::shared_ptr<EditorTurn>;
    // The next place in the line of hand-overs to the editor; taken where the user acts.
    EditorTurnPtr takeTurn();
    QCoro::Task<void> handOver(EditorSessionPtr session, bool newTab, EditorTurnPtr turn);
    QCoro::Task<void> continueArchive(ArchiveRecord record, bool newTab, EditorTurnPtr turn);
    void takeListing(ArchiveListing listing, const QStringList& favourites);
    QCoro::Task<void> openGuarded();
    QCoro::Task<void> dispatch(Json request, QString refusal);
    QCoro::Task<void> sendToEditor(Json request, QString refusal);
    QCoro::Task<void> commonAction(QString key, Formation document, QString name);
    QCoro::Task<void> renameArchive(ArchiveRecord record);
    QCoro::Task<void> editMetadata(QString key, ArchiveRecord record);
    QCoro::Task<void> deleteArchive(ArchiveRecord record);
    QCoro::Task<void> exportFormation(Formation document, QString name);
    QCoro::Task<void> showVersions(ArchiveRecord record);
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
