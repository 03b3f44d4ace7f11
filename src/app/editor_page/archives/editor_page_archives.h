#pragma once

// The editor page's explicit archive operations (saving now, saving as a copy, renaming inline or
// through the dialog, the version history and its restore, the flush before a tab switch) and the
// library's requests that the main page carries out because it owns the open sessions.

#include "app/editor_page/editor_page_access.h"
#include "app/editor_page/window_exchange/library_requests.h"
#include "domain/preset_catalog.h"
#include "embedding/channel_value.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <memory>
#include <optional>

namespace nuv {

class EditorPageArchives : public QObject {
    Q_OBJECT
  public:
    EditorPageArchives(std::unique_ptr<EditorPageAccess> page, EditorPageDialogs dialogs,
                       QObject* parent = nullptr);
    ~EditorPageArchives() override;

    EditorPageAccess& page() const noexcept { return *page_; }
    void setDialogs(EditorPageDialogs dialogs) { dialogs_ = std::move(dialogs); }
    // The preset catalogue of preset previews; not owned. Without one a catalogue is read per request.
    void setCatalog(const OriginalCatalog* catalog) { catalog_ = catalog; }

    QCoro::Task<void> saveArchive(bool saveAs = false);
    void renameDocument();
    QCoro::Task<void> finishDocumentRename(bool cancel = false);
    QCoro::Task<void> persistDocumentName(EditorSessionPtr session, QString name);
    QCoro::Task<void> renameFromMenu();
    QCoro::Task<void> showCurrentArchiveHistory();
    QCoro::Task<bool> prepareForTabSwitch();

    // Carries out one library request, as the library encoded it; false when the page went away
    // meanwhile. Fails with the message the library shows.
    QCoro::Task<bool> openLibraryItem(ChannelValue request);
    QCoro::Task<void> refreshLibraryView();
    QCoro::Task<void> openFallbackSession(EditorSessionPtr session, bool newTab);

  private:
    struct RestoreBase {
        EditorSessionPtr session;
        QString token;
        QString archiveId;
        QString text;
        QString name;
    };

    QSet<QString> tabNames(const EditorSessionPtr& except) const;
    std::vector<EditorSessionPtr> everySession() const;
    bool showsStill(const EditorSessionPtr& session, const QString& token) const;
    QCoro::Task<void> runRename(EditorSessionPtr session, QString name);
    QCoro::Task<ArchiveHistory> restoreVersion(std::shared_ptr<RestoreBase> base, ArchiveVersion version);
    QCoro::Task<void> flushEveryTab(QString fallback);
    QCoro::Task<ArchiveRecord> archiveToChange(QString id);
    QCoro::Task<bool> carryOut(LibraryRequest request);
    QCoro::Task<bool> openSession(EditorSessionPtr session, OpenPlacement placement, bool forceNavigation);
    QCoro::Task<void> deleteArchives(QSet<QString> ids);
    QCoro::Task<void> relinkTwins(EditorSessionPtr except, QString archiveId, QString text, QString name,
                                  bool includeSelf);

    std::unique_ptr<EditorPageAccess> page_;
    EditorPageDialogs dialogs_;
    const OriginalCatalog* catalog_ = nullptr;
    // Counts name changes, so that only the latest one clears pendingRename.
    int renameGeneration_ = 0;
};

}  // namespace nuv
