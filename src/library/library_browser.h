#pragma once

#include "library/library_browser_controller.h"
#include "library/library_browser_model.h"
#include "library/library_results.h"

#include <QFrame>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QAbstractScrollArea;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace nuv {

namespace browser {
class MiddleElidedLabel;
}

class AppDropdown;
class AppLanguage;
class FormationThumbnailCache;
class LibraryDocumentReads;
struct EntryDocument;
class OriginalAssets;

// The archive browser: the archives and the presets with search, sort, filters, batch selection,
// a detail pane and menus. Lays itself out by its width: picker mode (a pick callback given), the
// narrow layout up to 500 logical pixels, else the wide one (detail beside the list from 760, full
// rail from 860). The behaviour lives in the model and the controller; this view shows them. Its
// lists are virtual (LibraryResults): a change refills them without making a widget per row.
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
    QAbstractScrollArea* listScroll() const;
    // The list of the current layout ("library-results", or "preset-picker-results" when picking).
    LibraryResults* results() const { return results_; }
    QScrollArea* detailScroll() const { return detailScroll_; }
    // While an export runs: how many of its archives were read so far (on its button).
    void showExportProgress(int done, int total);
    // Where the rows' documents are read (for tests and benchmarks to watch).
    LibraryDocumentReads& documentReads() const { return *reads_; }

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
    QWidget* resultsBlock(const QString& key, QWidget* parent);
    void showRows(const QList<LibraryEntry>& rows, const std::optional<LibraryEntry>& shown);
    void tapped(const LibraryEntry& entry);
    QString detailSignature(const std::optional<LibraryEntry>& shown) const;
    QWidget* empty(QWidget* parent);
    QWidget* selectionBarWidget(const QList<LibraryEntry>& rows, QWidget* parent);

    // --- detail
    QWidget* detail(const LibraryEntry& entry, bool bordered, bool narrow, QWidget* parent);
    // The entry's picture box; an archive's stays a placeholder until its document is read.
    QFrame* preview(const LibraryEntry& entry, int width, QWidget* parent);
    // Fills the picture box and the facts line from what is known of the entry's document.
    void showDocument(QFrame* box, QLabel* facts, const LibraryEntry& entry, const EntryDocument& document);
    QWidget* openActions(const LibraryEntry& entry, QWidget* parent);
    QWidget* formationCodeActions(const LibraryEntry& entry, QWidget* parent);
    QPushButton* menuButton(const LibraryEntry& entry, QWidget* parent);
    void entryMenu(const LibraryEntry& entry, QPoint globalPosition);
    void popupMenu(const QList<LibraryMenuItem>& items, QPoint globalPosition, bool tall,
                   std::function<void(const QString&)> chosen);
    void contextMenu(const LibraryEntry& entry, QPoint globalPosition);
    void showCodeHelp();

    void replaceContent(QScrollArea* scroll, QWidget* content, bool keepPosition);
    void dismissMessage();

    QPointer<AppLanguage> language_;
    OriginalAssets* assets_;
    QPointer<FormationThumbnailCache> thumbnails_;
    LibraryDocumentReads* reads_;  // child; the rows' documents, read off the GUI thread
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
    QPushButton* narrowFilter_ = nullptr;
    QPushButton* refresh_ = nullptr;
    QPushButton* export_ = nullptr;
    QLabel* error_ = nullptr;
    browser::MiddleElidedLabel* narrowSummary_ = nullptr;  // a long filter summary loses its middle
    QPushButton* narrowClear_ = nullptr;
    QWidget* railHost_ = nullptr;
    QWidget* tabsHost_ = nullptr;
    QWidget* barHost_ = nullptr;
    LibraryResults* results_ = nullptr;
    QLabel* resultsCaption_ = nullptr;
    QWidget* emptyHost_ = nullptr;
    // The detail panes as last built (entry, inputs and state they show); rebuilt only on change.
    QString besideSignature_;
    QString narrowSignature_;
    bool builtShowTitle_ = false;  // the inputs' title flag the current body was built for
    QWidget* detailHost_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QWidget* listPage_ = nullptr;
    QWidget* detailPage_ = nullptr;
    browser::MiddleElidedLabel* detailTitle_ = nullptr;
    QScrollArea* detailScroll_ = nullptr;
    QLabel* pickerCount_ = nullptr;
};

}  // namespace nuv
