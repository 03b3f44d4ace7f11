#pragma once

#include "library/library_filter_choice.h"

#include <QCoroTask>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <functional>
#include <optional>

class QLabel;
class QScrollArea;

namespace nuv {

class AppLanguage;
class FlowLayout;
class LibraryBrowserModel;
class LibraryChip;

// What the filter dialog closes with.
struct LibraryFilterResult {
    QString scene;  // "" for every scene
    std::optional<int> cannons;
    bool operator==(const LibraryFilterResult&) const = default;
};

// One chip of the filter dialog: the translated label and, for a count of at least 1, a badge with
// the count and "阵". A tap runs `onTap` whether or not the chip is selected.
LibraryChip* filterChip(const AppLanguage& language, std::optional<int> count, const QString& key,
                        const QString& label, std::function<void()> onTap, bool selected, QWidget* parent);

// "筛选阵型": scene and cannon chips with the number of formations each would leave. Opened with
// open(); Accepted means `result` holds the chosen pair.
class ArchiveFilterDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kWidth = 480;

    ArchiveFilterDialog(AppLanguage& language, LibraryFilterChoice choice, QWidget* parent = nullptr);

    const LibraryFilterChoice& choice() const noexcept { return choice_; }
    LibraryFilterResult result() const { return {choice_.chosenScene(), choice_.chosenCannons()}; }

  protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void rebuild();
    void retranslate();
    void fitHeight();

    QPointer<AppLanguage> language_;
    LibraryFilterChoice choice_;
    QLabel* title_ = nullptr;
    QPushButton* close_ = nullptr;
    QLabel* mapHeading_ = nullptr;
    QLabel* cannonHeading_ = nullptr;
    QLabel* note_ = nullptr;
    QLabel* count_ = nullptr;
    FlowLayout* mapChips_ = nullptr;
    FlowLayout* cannonChips_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QPushButton* reset_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* apply_ = nullptr;
};

// Shows the filter dialog for the browser's present rows and, when it is confirmed while the
// browser is still shown, applies the chosen scene and cannon count. Nothing while one is open.
QCoro::Task<void> showFilters(QWidget* context, AppLanguage& language, LibraryBrowserModel& model);

}  // namespace nuv
