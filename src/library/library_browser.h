#pragma once

#include "library/library_browser_controller.h"
#include "library/library_browser_model.h"

#include <QFrame>
#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace nuv {

class AppDropdown;
class AppLanguage;
class FormationThumbnailCache;
class OriginalAssets;

// One row of the browser's lists. A left click taps it; a right press asks for its menu at the
// pointer's screen position.
class LibraryTile : public QFrame {
    Q_OBJECT

  public:
    LibraryTile(bool active, QWidget* parent = nullptr);
    bool isActive() const noexcept { return active_; }
    std::function<void()> onTap;
    std::function<void(QPoint globalPosition)> onMenu;

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    bool active_;
    bool pressed_ = false;
};

// The archive browser: the archives and the presets with search, sort, filters, batch selection,
// a detail pane and menus. Lays itself out by its width: picker mode (a pick callback given), the
// narrow layout up to 500 logical pixels, else the wide one (detail beside the list from 760, full
// rail from 860). The behaviour lives in the model and the controller; this view builds widgets
// from them at every change.
class LibraryBrowser : public QWidget {
    Q_OBJECT

  public:
    // `assets` paints the detail's board and must outlive the browser; `thumbnails` (optional,
    // must outlive the browser) draws the rows' pictures, else they are painted live.
    LibraryBrowser(AppLanguage& language, OriginalAssets& assets, LibraryBrowserInputs inputs,
                   LibraryBrowserCallbacks callbacks, FormationThumbnailCache* thumbnails = nullptr,
                   QWidget* parent = nullptr);
    ~LibraryBrowser() override;

    // The owner's fresh inputs (after a reload).
    void setInputs(LibraryBrowserInputs inputs);

    LibraryBrowserModel& model() const { return *model_; }
    LibraryBrowserController& controller() const { return *controller_; }
    const LibraryLayout& currentLayout() const noexcept { return layout_; }
    // The narrow layout's scrolled list and detail (null in the other layouts).
    QScrollArea* listScroll() const;
    QScrollArea* detailScroll() const { return detailScroll_; }

    // Small, so that the owner can narrow the browser into its narrow layout.
    QSize minimumSizeHint() const override { return {240, 240}; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    QString say(const QString& source) const;
    void rebuildAll();
    void refresh();
    void refreshChrome();

    // --- layouts
    QWidget* buildWide();
    QWidget* buildNarrow();
    QWidget* buildPicker();
    QWidget* rail(bool compact);
    QWidget* header();
    QWidget* narrowHeader();
    QWidget* narrowCategories();
    QWidget* narrowSearch();
    QLineEdit* searchField(QWidget* parent);
    QPushButton* refreshButton(QWidget* parent);
    QPushButton* importButton(bool iconOnly, QWidget* parent);
    QPushButton* exportButton(QWidget* parent);
    QPushButton* settingsButton(QWidget* parent);
    QLabel* errorLabel(QWidget* parent, int maxLines);

    // --- dynamic parts
    QWidget* listContent(const QList<LibraryEntry>& rows, const std::optional<LibraryEntry>& shown);
    QWidget* tile(const LibraryEntry& entry, bool active, bool narrow, QWidget* parent);
    QWidget* empty(QWidget* parent);
    QWidget* selectionBarWidget(const QList<LibraryEntry>& rows, QWidget* parent);

    // --- detail
    QWidget* detail(const LibraryEntry& entry, bool bordered, bool narrow, QWidget* parent);
    QWidget* preview(const LibraryEntry& entry, bool thumbnail, int width, QWidget* parent);
    QWidget* openActions(const LibraryEntry& entry, QWidget* parent);
    QWidget* formationCodeActions(const LibraryEntry& entry, QWidget* parent);
    QPushButton* menuButton(const LibraryEntry& entry, QWidget* parent);
    void popupMenu(const QList<LibraryMenuItem>& items, QPoint globalPosition, bool tall,
                   std::function<void(const QString&)> chosen);
    void contextMenu(const LibraryEntry& entry, QPoint globalPosition);
    void showCodeHelp();

    void replaceContent(QScrollArea* scroll, QWidget* content, bool keepPosition);
    void dismissMessage();

    QPointer<AppLanguage> language_;
    OriginalAssets* assets_;
    QPointer<FormationThumbnailCache> thumbnails_;
    LibraryBrowserModel* model_;            // child
    LibraryBrowserController* controller_;  // child
    LibraryLayout layout_;
    bool built_ = false;
    bool shownOnce_ = false;

    QWidget* body_ = nullptr;
    QVBoxLayout* bodyLayout_ = nullptr;
    // Parts of the current layout; null where the layout has none.
    QLineEdit* search_ = nullptr;
    AppDropdown* sortDropdown_ = nullptr;
    QPushButton* sortMenu_ = nullptr;
    QPushButton* refresh_ = nullptr;
    QPushButton* export_ = nullptr;
    QLabel* error_ = nullptr;
    QLabel* narrowSummary_ = nullptr;
    QPushButton* narrowClear_ = nullptr;
    QWidget* railHost_ = nullptr;
    QWidget* tabsHost_ = nullptr;
    QWidget* barHost_ = nullptr;
    QScrollArea* results_ = nullptr;
    QWidget* detailHost_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QWidget* listPage_ = nullptr;
    QWidget* detailPage_ = nullptr;
    QLabel* detailTitle_ = nullptr;
    QScrollArea* detailScroll_ = nullptr;
    QLabel* pickerCount_ = nullptr;
};

}  // namespace nuv
