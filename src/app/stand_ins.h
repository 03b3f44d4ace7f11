#pragma once

// Stand-ins for what later layers provide: the library page, the editor workspace, the toolbox's
// sidebar host and its editor session. Each does the least that the entry points rely on, and each
// is replaced (and removed) when its layer lands.

#include "app/exit_guards.h"
#include "app/loaders.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <memory>

class QLabel;

namespace nuv {

class EngineContext;
class FormationRepository;

// Stands in for the toolbox's editor session: an in-memory repository and no saving into archives.
struct ToolboxSessionStandIn {
    std::shared_ptr<FormationRepository> repository;
    bool persistDraft = false;
};

// Stands in for the editor workspace over the library page in the main engine. While it lives it
// keeps one exit guard (the flush of all tabs, which has nothing to flush yet).
class EditorWorkspaceStandIn : public QWidget {
    Q_OBJECT
public:
    explicit EditorWorkspaceStandIn(EngineContext& context, QWidget* parent = nullptr);
    ~EditorWorkspaceStandIn() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    QPointer<EngineContext> context_;
    ExitGuards::Token guard_ = 0;
    QLabel* title_ = nullptr;
    QLabel* logo_ = nullptr;
};

// Stands in for the library page: in main mode (libraryWindow false, main true) it shows the
// editor workspace over itself; in library-window mode it shows an empty library.
class LibraryPageStandIn : public QWidget {
    Q_OBJECT
public:
    LibraryPageStandIn(EngineContext& context, bool libraryWindow, bool main, QWidget* parent = nullptr);
    bool isLibraryWindow() const { return libraryWindow_; }
    bool isMain() const { return main_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    QPointer<EngineContext> context_;
    bool libraryWindow_;
    bool main_;
    QLabel* heading_ = nullptr;
};

// Stands in for the toolbox root: the editor page in toolbox mode over the toolbox's session.
class SidebarHostStandIn : public QWidget {
    Q_OBJECT
public:
    SidebarHostStandIn(EngineContext& context, ToolboxSessionStandIn session, QWidget* parent = nullptr);
    const ToolboxSessionStandIn& session() const { return session_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    QPointer<EngineContext> context_;
    ToolboxSessionStandIn session_;
    QLabel* heading_ = nullptr;
};

// The logo at `size` x `size` with rounded corners, or a null pixmap when the file is missing.
QPixmap roundedLogo(const QString& file, int size, int radius);

}  // namespace nuv
