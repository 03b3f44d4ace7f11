#pragma once

#include "domain/archive_record.h"
#include "domain/formation.h"

#include <QCoroTask>
#include <QDialog>
#include <QList>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace nuv {

class AppLanguage;
class CaptionedBoardPreview;
class ClampedLabel;
class HistoryRow;
class OriginalAssets;

// What the history dialog shows: the archive as stored now and its versions, newest first.
struct ArchiveHistory {
    ArchiveRecord current;
    std::vector<ArchiveVersion> versions;
};

// "历史版本": the current state and every earlier version of one archive, a preview of the chosen
// one and the button that restores it. The dialog stays open after a restore and shows the list
// the restore left; it cannot be closed while a restore runs.
class ArchiveHistoryDialog : public QDialog {
    Q_OBJECT

  public:
    // Restores the version and yields the archive's new history; fails with the reason to show.
    using RestoreOperation = std::function<QCoro::Task<ArchiveHistory>(ArchiveVersion version)>;

    static constexpr int kSideBySideWidth = 560;

    // An empty `onRestore` is a read-only session: versions can be browsed, not restored.
    ArchiveHistoryDialog(const AppLanguage& language, OriginalAssets& assets, ArchiveHistory history,
                         RestoreOperation onRestore, QWidget* parent = nullptr);

    const ArchiveHistory& snapshot() const noexcept { return snapshot_; }
    const std::optional<QString>& selectedVersionId() const noexcept { return selectedVersionId_; }
    bool isRestoring() const noexcept { return restoring_; }
    const std::optional<QString>& error() const noexcept { return error_; }

    // The snapshot's versions of its own archive, in their order.
    std::vector<ArchiveVersion> versions() const;
    std::optional<ArchiveVersion> selected() const;
    // The chosen document as read back from its JSON; none when that is refused (an unknown map, a
    // broken document).
    std::optional<Formation> previewDocument() const;
    bool canRestore() const;

    // None selects the current state. Ignored while a restore runs.
    void select(std::optional<QString> versionId);
    QCoro::Task<void> restore();

    // "2024-03-07 09:05:02" from the time's own calendar fields; the year unpadded.
    static QString timestamp(const QDateTime& time);

    void reject() override;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void rebuildList();
    void refresh();
    void layOutBody();
    void scrollListToTop();

    const AppLanguage& language_;
    RestoreOperation onRestore_;
    ArchiveHistory snapshot_;
    std::optional<QString> selectedVersionId_;
    bool restoring_ = false;
    std::optional<QString> error_;

    QPushButton* close_;
    QLabel* archiveName_;
    QWidget* body_;
    QWidget* list_;
    QScrollArea* scroll_;
    QList<HistoryRow*> rows_;
    CaptionedBoardPreview* preview_;
    QLabel* unsupported_;
    QWidget* errorBlock_;
    ClampedLabel* errorLabel_;
    QPushButton* restore_;
};

// Opens the history dialog over `context`'s window; completes when it closes.
QCoro::Task<void> showArchiveHistoryDialog(QWidget* context, const AppLanguage& language,
                                           OriginalAssets& assets,
                                           ArchiveHistoryDialog::RestoreOperation onRestore,
                                           ArchiveHistory history);

}  // namespace nuv
