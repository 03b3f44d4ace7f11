#pragma once

// Stand-ins for what later layers provide: the preset preview index and the library page. Each does the least
// that the entry points rely on, and each is replaced (and removed) when its layer lands.

#include "app/editor_workspace.h"
#include "app/exit_guards.h"
#include "app/loaders.h"
#include "domain/json.h"
#include "editor/editor_tabs.h"

#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace nuv {

class EngineContext;
class EditorWorkspace;
class FormationRepository;

inline constexpr const char* kPresetPreviewsAsset = "assets/original/preset_previews.json";

// Stands in for the library's preset preview index: reads the asset once (off the GUI thread) and
// keeps the members of its object "presets"; malformed JSON fails the load, and later calls share
// that outcome. A missing asset gives an empty index while nothing generates it yet.
class PresetPreviewIndexStandIn {
  public:
    explicit PresetPreviewIndexStandIn(QString assetFile);
    QCoro::Task<void> ensurePreviewIndex() { return once_.wait(); }
    const QHash<QString, Json>& previews() const { return *previews_; }

  private:
    QString file_;
    std::shared_ptr<QHash<QString, Json>> previews_;
    OnceOperation once_;
};

// Stands in for the library page. In main mode (libraryWindow false, main true) it opens the
// archive database "formations.sqlite" in the preferences folder, restores the editor tabs and
// shows the editor workspace over itself; when the workspace closes it flushes and drops the tabs
// and offers a button to open the editor again. In library-window mode it shows an empty library.
class LibraryPageStandIn : public QWidget {
    Q_OBJECT
  public:
    LibraryPageStandIn(EngineContext& context, bool libraryWindow, bool main, QWidget* parent = nullptr);
    ~LibraryPageStandIn() override;
    bool isLibraryWindow() const { return libraryWindow_; }
    bool isMain() const { return main_; }
    EditorWorkspace* workspace() const { return workspace_.data(); }
    const QString& dataPath() const { return dataPath_; }
    // Restores the tabs and shows the workspace (main mode); the button "打开编辑器" does the same.
    QCoro::Task<void> showWorkspace();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    QCoro::Task<void> closeWorkspace();
    void retranslate();
    QPointer<EngineContext> context_;
    bool libraryWindow_;
    bool main_;
    QString dataPath_;
    std::shared_ptr<FormationRepository> repository_;
    EditorTabsPtr tabs_;
    QPointer<EditorWorkspace> workspace_;
    bool opening_ = false;
    QWidget* placeholder_ = nullptr;
    QLabel* heading_ = nullptr;
    QPushButton* openEditor_ = nullptr;
    std::optional<QString> error_;
};

// The logo at `size` x `size` with rounded corners, or a null pixmap when the file is missing.
QPixmap roundedLogo(const QString& file, int size, int radius);

}  // namespace nuv
