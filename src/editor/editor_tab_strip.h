#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "editor/editor_tabs.h"

class QHBoxLayout;
class QScrollArea;

namespace nuv {

class AppLanguage;
class GlyphButton;

// The row above the board that shows the tabs of an EditorTabsController and drives it: back and
// forward in the active tab's history, one button per tab to switch to it and one to close it, and
// a button for a new blank tab. It holds no state of its own: it is rebuilt whenever the controller
// or the language changes. While an operation runs every control is disabled, so the strip cannot
// queue a second one; a refused or failed operation is shown as a transient message.
class EditorTabStrip : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kHeight = 28;
    static constexpr int kTabWidth = 166;

    EditorTabStrip(EditorTabsPtr controller, AppLanguage& language, QWidget* parent = nullptr);
    ~EditorTabStrip() override;

    const EditorTabsPtr& controller() const noexcept { return controller_; }

  private:
    // Deferred to the event loop: a control may not be destroyed inside its own click.
    void scheduleRebuild();
    void rebuild();
    // Enables the controls that exist now; runs at once on every notification.
    void refreshEnabled();
    QWidget* makeTab(const EditorSessionPtr& session, int index, bool busy);
    void run(std::function<QCoro::Task<void>()> action);
    static QCoro::Task<void> runGuarded(QPointer<EditorTabStrip> strip, QPointer<AppLanguage> language,
                                        QCoro::Task<void> action);

    EditorTabsPtr controller_;
    QPointer<AppLanguage> language_;
    GlyphButton* back_ = nullptr;
    GlyphButton* forward_ = nullptr;
    GlyphButton* plus_ = nullptr;
    QWidget* spinner_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* row_ = nullptr;
    QHBoxLayout* rowLayout_ = nullptr;
    bool rebuildPending_ = false;
};

}  // namespace nuv
