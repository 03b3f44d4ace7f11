#pragma once

#include "library/library_entry.h"

#include <QAbstractListModel>
#include <QHash>
#include <QAbstractItemView>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <functional>
#include <memory>
#include <optional>

namespace nuv {

class AppLanguage;
class FormationThumbnailCache;
class LibraryDocumentReads;
struct EntryDocument;
class ThumbnailTicket;

// A row's name as its tile shows it on at most `lines` lines of `width` pixels: whole when it
// fits, else cut in the middle with an ellipsis, so the distinguishing end stays visible.
QString elideNameMiddle(const QString& name, const QFontMetrics& metrics, int width, int lines);

// How the tiles of one list are drawn at one rebuild.
struct LibraryTileLook {
    bool narrow = false;     // bigger picture, the name on up to two lines, no kind and date lines
    bool picker = false;     // an arrow sign in place of the menu sign
    bool selecting = false;  // archive rows begin with a checkbox
    QSet<QString> selectedIds;
    QString activeId;  // LibraryEntry::id of the active tile; empty for none
};

// The rows of one browser list, and optionally one trailing row that holds a widget (the detail
// of the shown entry, in the wide layout below 760 logical pixels).
class LibraryResultsModel : public QAbstractListModel {
    Q_OBJECT
  public:
    using QAbstractListModel::QAbstractListModel;
    ~LibraryResultsModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void setRows(QList<LibraryEntry> rows, bool trailingWidget);
    const QList<LibraryEntry>& rows() const noexcept { return rows_; }
    // The entry of a row; null for the trailing row and for rows out of range.
    const LibraryEntry* entryAt(int row) const;
    bool isTrailingRow(int row) const { return trailing_ && row == rows_.size(); }
    bool hasTrailing() const noexcept { return trailing_; }
    // The row of an entry; -1 when the list does not hold it.
    int rowOf(const QString& entryId) const;

  private:
    QList<LibraryEntry> rows_;
    bool trailing_ = false;
    mutable std::optional<QHash<QString, int>> positions_;
};

// A browser list: a view over the filtered rows with tiles painted by a delegate, so work and
// memory follow the rows in view, never the size of the library. Every tile has the same height,
// so where a row lies is worked out from its number: new rows cost no layout pass over them, only
// the trailing row (a widget) is measured. Thumbnails are held only for the rows in view and
// given back when a row leaves the view or the list is hidden.
class LibraryResults : public QAbstractItemView {
    Q_OBJECT
  public:
    // `thumbnails` (optional) draws the pictures, else a placeholder stands in; `reads` (must
    // outlive the list) reads the archives' documents off the GUI thread and remembers their
    // picture keys, so a row that comes back is not read again. A row waits with the placeholder
    // until its document is read; only one that does not decode shows the broken sign.
    LibraryResults(AppLanguage* language, FormationThumbnailCache* thumbnails, LibraryDocumentReads& reads,
                   QWidget* parent = nullptr);
    ~LibraryResults() override;

    // New rows and look; `trailing` (optional, taken over) is shown as the last row. The scroll
    // position stays where the new rows allow it.
    void setRows(QList<LibraryEntry> rows, LibraryTileLook look, QWidget* trailing);
    const LibraryTileLook& look() const noexcept { return look_; }
    LibraryResultsModel& rowsModel() const { return *model_; }
    QWidget* trailingWidget() const { return trailing_; }

    // Where a control of a row lies in the viewport, by its name: "library-item-" + entry id (the
    // tile), "library-menu-" + entry id (its menu sign), "library-select-" + archive id (its
    // checkbox). Empty when no row in the list has it.
    QRect controlRect(const QString& name);
    // Scrolls the row with that control into view unless the control's middle is in view.
    void revealControl(const QString& name);
    // The entry ids whose thumbnails are held now (the rows in view).
    QStringList heldThumbnails() const;
    const ThumbnailTicket* ticketOf(const QString& entryId) const;

    std::function<void(const LibraryEntry&)> onTap;
    // A secondary click on a tile, at the pointer's screen position.
    std::function<void(const LibraryEntry&, QPoint)> onContextMenu;
    // A click on a tile's menu sign; the position is where the menu opens.
    std::function<void(const LibraryEntry&, QPoint)> onMenuButton;
    std::function<void(const QString& archiveId)> onToggle;

    // Tile geometry inside one row's rectangle.
    struct TileGeometry {
        QRect tile, check, picture, texts, menu;
    };
    static TileGeometry geometry(const QRect& row, bool narrow, bool withCheck);
    static int rowHeight(bool narrow);

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

    // Used by the delegate.
    // The row's picture as its tile shows it (the thumbnail contained in the box, on the rounded
    // pale ground), made once per image, size and pixel ratio so that painting draws it 1:1; none
    // while the row has no thumbnail.
    const QImage* tilePicture(const QString& entryId, QSize size, qreal ratio) const;
    bool isBroken(const LibraryEntry& entry) const;
    QString say(const QString& source) const;

  protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex&) const override { return false; }
    void setSelection(const QRect&, QItemSelectionModel::SelectionFlags) override {}
    QRegion visualRegionForSelection(const QItemSelection&) const override { return {}; }
    void updateGeometries() override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;

  private:
    void scheduleSync();
    void syncThumbnails();
    void releaseThumbnails();
    void documentRead(const QString& key, const EntryDocument& document);
    int rowAt(QPoint position) const;
    // The first row whose rectangle reaches below `y` in the viewport; the row count when none.
    int firstRowBelow(int y) const;
    // A row's rectangle in content coordinates (the viewport's at scroll position 0).
    QRect contentRect(int row) const;
    int tileHeight() const { return rowHeight(look_.narrow); }
    void setHoverRow(int row);
    bool withCheck(const LibraryEntry& entry) const;

    QPointer<AppLanguage> language_;
    QPointer<FormationThumbnailCache> thumbnails_;
    LibraryDocumentReads& reads_;
    // Formations read for rows in view since the last sync, by row key: handed to their tickets
    // at the next sync, then dropped.
    QHash<QString, std::shared_ptr<const Formation>> fresh_;
    LibraryResultsModel* model_;  // child
    LibraryTileLook look_;
    QPointer<QWidget> trailing_;
    QHash<QString, ThumbnailTicket*> tickets_;  // entry id -> ticket (child)
    struct TilePicture {
        qint64 image = 0;  // the thumbnail's cache key
        QSize size;
        qreal ratio = 0;
        QImage picture;
    };
    mutable QHash<QString, TilePicture> pictures_;  // entry id -> picture, for rows with a ticket
    bool syncQueued_ = false;
    int pressedRow_ = -1;
    int hoverRow_ = -1;
    int trailingHeight_ = 0;  // measured at the last layout, for the viewport's width then
};

// Paints the tiles of a LibraryResults list.
class LibraryTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    explicit LibraryTileDelegate(LibraryResults& view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    LibraryResults* view_;
};

}  // namespace nuv
