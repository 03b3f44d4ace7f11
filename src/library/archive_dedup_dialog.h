#pragma once

// De-duplication of the archives as the library runs it: the editors are saved first, archives an
// editor shows are protected, the user confirms the repository's plan, and the editors are saved
// again just before the removal (the repository re-checks the plan itself).

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "domain/json.h"
#include "embedding/method_channel.h"
#include "storage/formation_repository.h"

namespace nuv {

class AppLanguage;
class EditorTabsController;
class LibraryPageHost;

struct ArchiveDedupCallbacks {
    // Saves the open editors and may renew the protected set; fails when that is not possible.
    std::function<QCoro::Task<void>()> prepare;
    // The archives an open editor shows, as they are now.
    std::function<QSet<QString>()> protectedIds;
};

// The plan's groups, one line each ("保留：{name}；清理 {count} 份重复"), painted only where they show:
// a plan over a large library has tens of thousands of groups, which as one label each took seconds
// of the GUI thread and hundreds of megabytes. A line too long for the width is shortened in the
// middle and shown whole as its tool tip.
class DedupGroupLines : public QWidget {
    Q_OBJECT

  public:
    DedupGroupLines(const AppLanguage& language, const ArchiveDedupPlan& plan, int width, QWidget* parent = nullptr);
    int count() const noexcept { return static_cast<int>(groups_.size()); }
    QString lineText(int index) const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

  private:
    QRect lineRect(int index) const;

    QPointer<const AppLanguage> language_;
    std::vector<std::pair<QString, int>> groups_;  // keeper's name, number of duplicates
    int lineHeight_ = 0;
};

// The confirmation of a plan with at least one duplicate: its counts and one line per group.
// Accepted on "确认去重"; "取消", Escape and closing reject it.
class ArchiveDedupDialog : public QDialog {
    Q_OBJECT

  public:
    ArchiveDedupDialog(const AppLanguage& language, const ArchiveDedupPlan& plan, QWidget* parent = nullptr);
};

// Prepares, plans with the protected set and asks the user: "没有可清理的重复存档。正在打开的存档会
// 保留。" when nothing can go, else the confirmation. After a confirmation it prepares again and
// removes with the protected set of that moment. None when nothing was removed (nothing to remove,
// cancelled, or `context` gone). The callbacks' and the repository's errors go to the caller.
QCoro::Task<std::optional<ArchiveDedupResult>> showArchiveDedupDialog(
    QWidget* context, const AppLanguage& language, std::shared_ptr<FormationRepository> repository,
    ArchiveDedupCallbacks callbacks);

// The library window: preparing asks the main editor over the library channel ("prepareDedup"),
// which saves all its tabs and answers the archives they show; those become the protected set.
// No list: "主编辑器暂时无法执行去重"; an error reply passes the editor's own text on.
ArchiveDedupCallbacks libraryWindowDedupCallbacks(MethodChannel library);

// The main window's page: preparing saves every tab (the controller's last error, or
// "无法保存打开的存档", when that fails); the protected set is every tab's archive plus
// `activeDraftId`. `tabs` answers the page's controller of the moment, or none.
ArchiveDedupCallbacks mainDedupCallbacks(std::function<std::shared_ptr<EditorTabsController>()> tabs,
                                         std::optional<QString> activeDraftId);

// The page's de-duplication in the main and the library window: the dialog, then
// "已清理 {count} 个重复存档，历史版本已保留。" when something was removed, then a reload. Errors go
// to the caller (the browser shows "去重失败：{error}"); nothing is reloaded after an error.
QCoro::Task<void> deduplicateLibraryArchives(std::shared_ptr<LibraryPageHost> host,
                                             ArchiveDedupCallbacks callbacks);

// The page embedded in the editor: the editor runs the de-duplication for the library request
// {"kind": "archive-dedup"}; the page reloads only when it answered true.
using LibraryItemHandler = std::function<QCoro::Task<bool>(Json request)>;
QCoro::Task<void> deduplicateThroughEditor(std::shared_ptr<LibraryPageHost> host,
                                           LibraryItemHandler onLibraryItem);

}  // namespace nuv
