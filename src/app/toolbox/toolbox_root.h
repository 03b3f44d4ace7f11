#pragma once

// The toolbox engine's root: the editor page in toolbox mode over the toolbox's own session.

#include "app/editor_page/editor_page.h"
#include "editor/editor_session.h"

#include <QPointer>
#include <QWidget>

namespace nuv {

class EditorPage;
class EngineContext;

class SidebarHost : public QWidget {
    Q_OBJECT
  public:
    // `session` keeps no drafts (an in-memory repository, persistDraft false).
    SidebarHost(EngineContext& context, EditorSessionPtr session, QWidget* parent = nullptr);
    ~SidebarHost() override;

    const EditorSessionPtr& session() const noexcept { return session_; }
    EditorPage* page() const { return page_.data(); }
    // How often the root was rebuilt because the bridge's sidebar page changed.
    int rebuilds() const noexcept { return rebuilds_; }

  private:
    void rebuild();

    QPointer<EngineContext> context_;
    EditorSessionPtr session_;
    QPointer<EditorPage> page_;
    int rebuilds_ = 0;
};

}  // namespace nuv
