#pragma once

// The editor area of the main engine: the active tab's session in one long-lived editor page. It
// asks that page before every tab switch and keeps the flush of all tabs among the exit guards
// for as long as it lives.

#include "app/editor_page/editor_page.h"
#include "app/startup/exit_guards.h"
#include "editor/editor_tab_strip.h"
#include "editor/editor_tabs.h"

#include <QPointer>
#include <QString>
#include <QWidget>

namespace nuv {

class EditorPage;
class EditorTabStrip;
class EngineContext;

class EditorWorkspace : public QWidget {
    Q_OBJECT
  public:
    EditorWorkspace(EngineContext& context, EditorTabsPtr tabs, QString dataPath, QWidget* parent = nullptr);
    ~EditorWorkspace() override;

    const EditorTabsPtr& tabs() const noexcept { return tabs_; }
    const QString& dataPath() const noexcept { return dataPath_; }
    EditorPage* page() const { return page_.data(); }

    // Closes the workspace: the library page that opened it flushes and drops the tabs.
    void close();
    // The close did not go through (a tab could not be saved): a later close asks again.
    void keepOpen() { closed_ = false; }

  signals:
    void closed();

  private:
    void showActive();

    QPointer<EngineContext> context_;
    EditorTabsPtr tabs_;
    QString dataPath_;
    ExitGuards::Token flushGuard_ = 0;
    QPointer<EditorTabStrip> strip_;  // lives in the page's tab row
    QPointer<EditorPage> page_;
    bool closed_ = false;
};

}  // namespace nuv
