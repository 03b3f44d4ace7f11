#pragma once

// The library's list of an archive's earlier versions, one option per version (newest first), from
// which the user picks the version to roll back to.

#include "domain/archive_record.h"

#include <QCoroTask>
#include <QDialog>
#include <cstddef>
#include <optional>
#include <vector>

class QScrollArea;

namespace nuv {

class AppLanguage;

// The dialog keyed "archive-versions-dialog": its title and a close button ("archive-versions-close")
// in its own first row, below them the options ("archive-version-" + id) in a list that scrolls
// inside a dialog kept within the screen. Up and Down move between the options, Return or Space
// picks the focused one and the list follows the focus.
class VersionHistoryDialog : public QDialog {
  public:
    VersionHistoryDialog(const AppLanguage& language, const std::vector<ArchiveVersion>& versions,
                         QWidget* parent = nullptr);

    // The position in the list of the picked version, once one was picked.
    std::optional<std::size_t> chosen() const noexcept { return chosen_; }
    QScrollArea* list() const noexcept { return scroll_; }

    // Sizes the dialog to its list, at most the screen's available height, and puts it over its
    // parent window fully inside that screen.
    void fitToScreen();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::optional<std::size_t> chosen_;
    QScrollArea* scroll_ = nullptr;
    QList<QWidget*> options_;
};

// Opens the dialog over `context`'s window; resolves with the picked version's position in
// `versions`, or nothing when it was closed without a pick.
QCoro::Task<std::optional<std::size_t>> chooseArchiveVersion(QWidget* context, const AppLanguage& language,
                                                             std::vector<ArchiveVersion> versions);

}  // namespace nuv
