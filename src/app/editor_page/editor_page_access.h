#pragma once

// What the page's archive, library, transfer, image and map features need of the page and of the
// dialogs and panels around it. The features hold an EditorPageAccess rather than the controller
// itself, so that tests drive them over a small fake page, and EditorPageDialogs rather than the
// dialog functions, so that tests answer the dialogs without a display.

#include "app/editor_page/editor_page_state.h"
#include "domain/errors.h"
#include "app/startup/prompts.h"
#include "domain/formation.h"
#include "domain/formation_exchange.h"
#include "editor/archive_history_dialog.h"
#include "editor/editor_session.h"
#include "editor/editor_tabs.h"
#include "editor/map_picker_dialog.h"
#include "embedding/channel_value.h"

#include <QCoro/QCoroTask>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace nuv {

class EditorPageController;
class EngineContext;

class EditorPageAccess {
  public:
    using Change = std::function<void(EditorPageState&)>;
    using OpenCallback = std::function<QCoro::Task<void>(EditorSessionPtr session, bool newTab)>;

    virtual ~EditorPageAccess() = default;

    virtual EngineContext& context() const = 0;
    virtual EditorSessionPtr session() const = 0;
    // The workspace's tabs controller; none without a workspace.
    virtual EditorTabsPtr editingTabs() const = 0;
    // The workspace's open callback; empty in the toolbox or without a workspace.
    virtual OpenCallback openCallback() const = 0;
    virtual bool sidebar() const = 0;
    virtual bool mounted() const = 0;
    // No dialog lies over the page.
    virtual bool routeIsCurrent() const = 0;
    virtual QString documentToken() const = 0;
    virtual const EditorPageState& state() const = 0;
    // Through the page's rebuild hook (refresh and publish) or directly (neither).
    virtual void rebuild(const Change& change) = 0;
    virtual void rebuildDirectly(const Change& change) = 0;
    virtual void finishGesture() = 0;
    virtual void finishBatchOperations() = 0;
    virtual void clearBatchSelection() = 0;
    virtual void cancelPlanting() = 0;
    virtual void fit() = 0;
    virtual void queueWindowState() = 0;
    // A passing message; `text` is a Chinese source text.
    virtual void message(const QString& text) = 0;
    // Toolbox engine: the action sent to the main page; completes with its reply.
    virtual QCoro::Task<void> mainAction(QString action, std::optional<ChannelValue> payload) = 0;
    // The widget over which dialogs open; null without a view.
    virtual QWidget* dialogContext() const = 0;
    // The user's Documents folder, in which the default export folder lies.
    virtual QString documentsDirectory() const = 0;
    // The embedded library page, when the single-window layout shows one; reloads its lists.
    virtual QCoro::Task<void> refreshEmbeddedLibrary() = 0;
};

// The choices of the board PNG export dialog.
struct PngExportChoice {
    double multiplier = 2;
    bool background = true;
};

// Every dialog, panel and pasteboard the features open; each gives none when cancelled.
struct EditorPageDialogs {
    std::function<QCoro::Task<std::optional<QString>>(QString name)> rename;
    std::function<QCoro::Task<std::optional<ArchiveDetails>>(QString name, QString note, QStringList tags)>
        archiveSaveAs;
    std::function<QCoro::Task<void>(ArchiveHistoryDialog::RestoreOperation restore, ArchiveHistory history)>
        history;
    std::function<QCoro::Task<std::optional<MapPickerResult>>(
        Formation document, QString mapId, ObservableFlag& keepPlants,
        MapPickerDialog::KeepPlantsChanged onKeepPlants, bool readOnly)>
        mapPicker;
    std::function<QCoro::Task<std::optional<FormationFormat>>(Formation document, FormationFormat initial)>
        formatPrompt;
    std::function<QCoro::Task<std::optional<QString>>(QString title, TextPromptOptions options)> textPrompt;
    // The toolkit's refusal: the title and the issues, one per line.
    std::function<QCoro::Task<void>(QString title, QStringList issues)> issues;
    std::function<QCoro::Task<std::optional<PngExportChoice>>()> pngExport;
    // The generated picture's popup; completes when it closes.
    std::function<QCoro::Task<void>(QByteArray png, QString fileName, QPointF anchor)> generatedImage;
    std::function<void(Formation snapshot, Formation current)> comparison;
    std::function<void(QString text)> copyText;
    // Dialogs that clean up archives (the library's de-duplication); the removed count or none.
    std::function<QCoro::Task<std::optional<int>>(std::function<QCoro::Task<void>()> prepare,
                                                  std::function<QSet<QString>()> protectedIds)>
        dedup;
};

class EditorPageTransfer;

// The dialogs over the page's own widgets; the picture popup saves and copies through `transfer`.
// Both must outlive the dialogs.
EditorPageDialogs standardPageDialogs(EditorPageAccess& page, EditorPageTransfer& transfer);

// The controller seen through EditorPageAccess.
std::unique_ptr<EditorPageAccess> controllerPageAccess(EditorPageController& page);

// The canonical text by which documents are compared.
QString canonicalText(const Formation& document);

}  // namespace nuv
