/*
 * Shows a scrolling list of library entries as painted tiles and keeps thumbnails alive for just
 * the rows on screen. The model holds the entries, the view turns scroll position and row number
 * into rectangles by arithmetic, and the delegate draws each tile from the same geometry function
 * that the mouse handling uses, so hit areas and pixels agree. Scrolling, resizing, showing, new
 * rows and finished document reads all lead to scheduleSync, which runs one syncThumbnails pass
 * from the event loop. That pass asks for documents or renderings and drops the tickets of rows
 * that left the view. A finished read comes back through documentRead, waits in fresh_, and is
 * handed to a ticket by the next pass.
 */
#include "library/library_results.h"

#include "library/release_elsewhere.h"

#include "library/formation_thumbnail.h"
#include "library/library_browser_controller.h"
#include "library/library_browser_model.h"
#include "library/library_document_reads.h"
#include "library/library_signs.h"
#include "library/thumbnail_store.h"
#include "platform/app_language.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <climits>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QTimer>
#include <QToolTip>
#include <utility>

namespace nuv {

namespace {

constexpr int kGap = 6;  // between two tiles
// Space above and below the picture inside a tile, and between the menu sign and the tile's right
// edge.
constexpr int kPadding = 8;
constexpr int kMenuSize = 32;
constexpr int kCheckSize = 18;
const QColor kSeed(0x37, 0x6B, 0x50);
const QColor kMuted(0x6B, 0x74, 0x68);
const QColor kTileGround(0xE8, 0xEE, 0xE3);

// The picture's height is three quarters of this, so 88 gives 66 and 80 gives 60; rowHeight and
// geometry both derive from it and must stay in step.
int pictureWidth(bool narrow) {
    return narrow ? 88 : 80;
}

// Scales the point size, so a 10 point base gives 8.5; the base font must be set in points,
// because one set in pixels reports a point size of -1.
QFont smallerFont(const QFont& base) {
    QFont font = base;
    font.setPointSizeF(font.pointSizeF() * 0.85);
    return font;
}

}  // namespace

// Cut in the middle, so that the end that tells "…END" from "…END（2）" stays visible.
QString elideNameMiddle(const QString& name, const QFontMetrics& metrics, int width, int lines) {
    if (width <= 0) return QString();
    if (lines <= 1) return metrics.elidedText(name, Qt::ElideMiddle, width);
    // Measured against one line of the same text: fallback fonts (CJK) may set taller lines.
    const auto fits = [&](const QString& text) {
        const int line = metrics.boundingRect(QRect(0, 0, 100'000, 10'000), 0, text).height();
        return metrics.boundingRect(QRect(0, 0, width, 10'000), Qt::TextWrapAnywhere, text).height() <=
               line * lines;
    };
    if (fits(name)) return name;
    // With a width of 240 and two lines the budgets tried are 480, 460, 440 and so on in steps of
    // 20, stopping above 120. The minimum step of 8 keeps the loop moving when the width is so
    // small that a twelfth of it rounds to 0.
    for (int budget = width * lines; budget > width / 2; budget -= std::max(8, width / 12)) {
        const QString shown = metrics.elidedText(name, Qt::ElideMiddle, budget);
        if (fits(shown)) return shown;
    }
    // No budget fitted, so the name falls back to a cut that takes a single line.
    return metrics.elidedText(name, Qt::ElideMiddle, width);
}

// ------------------------------------------------------------------ model

LibraryResultsModel::~LibraryResultsModel() {
    // The size is read before the call because the order in which arguments are evaluated is
    // unspecified, and the list may already have been moved from.
    const qsizetype size = rows_.size();
    releaseElsewhere(std::move(rows_), size);
}

int LibraryResultsModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: an entry has no children, so only the invisible root reports rows.
    if (parent.isValid()) return 0;
    return static_cast<int>(rows_.size()) + (trailing_ ? 1 : 0);
}

QVariant LibraryResultsModel::data(const QModelIndex& index, int role) const {
    // The trailing row has no entry and so yields an empty value for every role.
    const LibraryEntry* entry = entryAt(index.row());
    if (!entry) return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return entry->name();
    if (role == Qt::AccessibleTextRole) return entry->name();
    return {};
}

// Takes over the rows and passes the old list to releaseElsewhere. All three members change
// between beginResetModel and endResetModel, so whoever reacts to the reset finds rows, trailing
// flag and lookup in agreement. Pointers handed out earlier by entryAt must not be used after
// this.
void LibraryResultsModel::setRows(QList<LibraryEntry> rows, bool trailingWidget) {
    beginResetModel();
    const qsizetype previous = rows_.size();
    releaseElsewhere(std::exchange(rows_, std::move(rows)), previous);
    trailing_ = trailingWidget;
    // The id lookup belongs to the old rows; rowOf builds a new one on first use.
    positions_.reset();
    endResetModel();
}

const LibraryEntry* LibraryResultsModel::entryAt(int row) const {
    if (row < 0 || row >= rows_.size()) return nullptr;
    return &rows_[row];
}

// Builds a hash from id to row on the first call after a change of rows, so a list that is never
// searched pays nothing and later calls need no scan. If two rows had the same id, the later one
// would be found, since insert replaces the earlier value.
int LibraryResultsModel::rowOf(const QString& entryId) const {
    if (!positions_) {
        positions_.emplace();
        positions_->reserve(rows_.size());
        for (int i = 0; i < rows_.size(); ++i) positions_->insert(rows_[i].id(), i);
    }
    return positions_->value(entryId, -1);
}

// ------------------------------------------------------------------ view

LibraryResults::LibraryResults(AppLanguage* language, FormationThumbnailCache* thumbnails,
                               LibraryDocumentReads& reads, QWidget* parent)
    : QAbstractItemView(parent),
      language_(language),
      thumbnails_(thumbnails),
      reads_(reads),
      model_(new LibraryResultsModel(this)) {
    connect(&reads_, &LibraryDocumentReads::documentRead, this, &LibraryResults::documentRead);
    // A due retry needs no handling of its own: the next sync pass finds the row still unread and
    // asks for it again.
    connect(&reads_, &LibraryDocumentReads::retryDue, this, &LibraryResults::scheduleSync);
    setModel(model_);
    setItemDelegate(new LibraryTileDelegate(*this));
    // Selection, editing and keyboard focus of the base class are switched off; checked and active
    // tiles come from look_ and clicks are handled by the mouse events below.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(24);
    setMouseTracking(true);
    // Makes Qt send the hover events from which viewportEvent works out the hovered row.
    viewport()->setAttribute(Qt::WA_Hover);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, QColor(0xF7, 0xF8, 0xF3));
    setPalette(palette);
}

LibraryResults::~LibraryResults() {
    // Tickets are children of this view, but they are released here first, while the view's own
    // members still exist, and not left to the parent's deletion of its children.
    releaseThumbnails();
}

QString LibraryResults::say(const QString& source) const {
    return language_ ? language_->text(source) : source;
}

// Swaps the look first, then decides between two paths. If neither the old nor the new list has a
// trailing widget and every row matches, the model is left alone and only a repaint and a sync
// follow. Otherwise the model is reset, the trailing widget is attached, the layout is redone and
// the scroll position is put back.
void LibraryResults::setRows(QList<LibraryEntry> rows, LibraryTileLook look, QWidget* trailing) {
    // Read before the model reset and the new layout, either of which may move the scroll bar.
    const int position = verticalScrollBar()->value();
    // The last look may hold the only copy of a large selection (a tap changed it): it is freed
    // on the release thread.
    LibraryTileLook last = std::exchange(look_, std::move(look));
    if (last.selectedIds.isDetached()) {
        const qsizetype selected = last.selectedIds.size();
        releaseElsewhere(std::move(last.selectedIds), selected);
    }
    if (trailing_) {
        // Nameless at once, so lookups by key find only the new one; the view deletes it.
        trailing_->hide();
        trailing_->setObjectName(QString());
        for (QObject* child : trailing_->findChildren<QObject*>()) child->setObjectName(QString());
    }
    // The same rows again (a change of selection, say): only the look changes.
    const QList<LibraryEntry>& shown = model_->rows();
    bool same = !trailing && !trailing_ && !model_->hasTrailing() && shown.size() == rows.size();
    // Two lists that share their data are equal without a look at their rows, so the comparison
    // runs only for separate copies and stops at the first difference.
    if (same && !rows.isSharedWith(shown)) {
        // Read only: a shared list would be copied whole to be read through operator[].
        const QList<LibraryEntry>& given = rows;
        for (qsizetype i = 0; same && i < given.size(); ++i) same = shown[i].sameRow(given[i]);
    }
    if (same) {
        // The size comes from the model's list, which has the same length here and is not the one
        // being moved away.
        releaseElsewhere(std::move(rows), shown.size());
        viewport()->update();
        scheduleSync();
        return;
    }
    // Row numbers now stand for other entries, so the old hover must not light up whichever tile
    // took its place; the next hover event sets it again.
    hoverRow_ = -1;
    model_->setRows(std::move(rows), trailing != nullptr);
    // Set before the layout, because the delegate's sizeHint reaches the widget through
    // trailingWidget() to measure it.
    trailing_ = trailing;
    if (trailing) setIndexWidget(model_->index(model_->rowCount() - 1), trailing);
    doItemsLayout();
    // Only after doItemsLayout does the bar have the range of the new rows; setValue clamps, so a
    // shorter list ends up at its last position.
    verticalScrollBar()->setValue(position);
    viewport()->update();
    scheduleSync();
}

// Padding twice, the picture's height and the gap: 16 + 66 + 6 = 88 when narrow, 16 + 60 + 6 = 82
// otherwise. The gap belongs to the row, so rows touch each other and a division by this height
// finds the row at any position.
int LibraryResults::rowHeight(bool narrow) {
    return kPadding * 2 + pictureWidth(narrow) * 3 / 4 + kGap;
}

// Lays the parts out from the left (checkbox, picture) and from the right (menu sign), and gives
// the texts what remains. For a wide row of 400 by 82 at the origin without a checkbox, the tile
// is 396 by 76, the picture starts at x 10, the menu sign at 356 and the texts at 100 with a width
// of 250. A checkbox moves picture and texts 28 to the right.
LibraryResults::TileGeometry LibraryResults::geometry(const QRect& row, bool narrow, bool withCheck) {
    TileGeometry g;
    g.tile = row.adjusted(0, 0, -4, -kGap);
    int x = g.tile.left() + 10;
    const int top = g.tile.top() + kPadding;
    if (withCheck) {
        g.check = QRect(x, g.tile.center().y() - kCheckSize / 2, kCheckSize, kCheckSize);
        x += kCheckSize + 10;
    }
    const int width = pictureWidth(narrow);
    g.picture = QRect(x, top, width, width * 3 / 4);
    g.menu = QRect(g.tile.right() - kPadding - kMenuSize + 1, top - 2, kMenuSize, kMenuSize);
    // QRect::right() is the last pixel inside, so adding 11 leaves a gap of 10 pixels.
    const int textLeft = g.picture.right() + 11;
    // In a very narrow row the menu sign would overlap the texts; the width then stops at 0 and
    // elideNameMiddle returns an empty name for it.
    g.texts = QRect(textLeft, top, std::max(0, g.menu.left() - 6 - textLeft), g.tile.bottom() - kPadding - top);
    return g;
}

bool LibraryResults::withCheck(const LibraryEntry& entry) const {
    return look_.selecting && entry.isArchive();
}

int LibraryResults::rowAt(QPoint position) const {
    const QModelIndex index = indexAt(position);
    return index.isValid() ? index.row() : -1;
}

// Divides the content position by the tile height. At scroll position 200 with rows of 82, y 0
// gives row 2, whose rectangle begins 36 pixels above the viewport. Past the last tile, the
// trailing row counts only as far as its measured height reaches.
int LibraryResults::firstRowBelow(int y) const {
    const int content = y + verticalOffset();
    const int tiles = static_cast<int>(model_->rows().size());
    if (content < 0) return model_->rowCount() > 0 ? 0 : model_->rowCount();
    const int row = content / tileHeight();
    if (row < tiles) return row;
    return model_->hasTrailing() && content < tiles * tileHeight() + trailingHeight_ ? tiles : model_->rowCount();
}

// The inverse of firstRowBelow: both rely on tiles of one height followed by at most one trailing
// row, and must change together. A row out of range gives an empty rectangle.
QRect LibraryResults::contentRect(int row) const {
    const int tiles = static_cast<int>(model_->rows().size());
    const int width = viewport()->width();
    if (row >= 0 && row < tiles) return {0, row * tileHeight(), width, tileHeight()};
    if (row == tiles && model_->hasTrailing()) return {0, tiles * tileHeight(), width, trailingHeight_};
    return {};
}

QRect LibraryResults::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != model_) return {};
    return contentRect(index.row()).translated(0, -verticalOffset());
}

QModelIndex LibraryResults::indexAt(const QPoint& point) const {
    // firstRowBelow maps content above the list to row 0, so such points, and those left or right
    // of the viewport, are turned away before it is asked.
    if (point.x() < 0 || point.x() >= viewport()->width() || point.y() + verticalOffset() < 0) return {};
    const int row = firstRowBelow(point.y());
    return row < model_->rowCount() ? model_->index(row) : QModelIndex();
}

void LibraryResults::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid() || index.model() != model_) return;
    // A pending layout would leave the trailing row's height and the bar's range out of date, and
    // the new value would be clamped to the old range.
    executeDelayedItemsLayout();
    const QRect rect = contentRect(index.row());
    const int height = viewport()->height();
    int value = verticalScrollBar()->value();
    switch (hint) {
        case PositionAtTop:
            value = rect.top();
            break;
        case PositionAtBottom:
            value = rect.bottom() + 1 - height;
            break;
        case PositionAtCenter:
            value = rect.center().y() - height / 2;
            break;
        // Scrolls as little as possible. In a view 300 high at position 0, row 5 of a wide list
        // spans 410 to 492, so the position becomes 492 - 300 = 192. Nothing changes when the row
        // is already whole in view.
        case EnsureVisible:
            // A row taller than the view shows its top.
            if (rect.top() < value) value = rect.top();
            else if (rect.bottom() + 1 > value + height) value = std::min(rect.top(), rect.bottom() + 1 - height);
            break;
    }
    verticalScrollBar()->setValue(value);
}

QModelIndex LibraryResults::moveCursor(CursorAction, Qt::KeyboardModifiers) {
    return currentIndex();  // the list takes no keyboard focus
}

int LibraryResults::verticalOffset() const {
    return verticalScrollBar()->value();
}

// Measures the trailing row, then sets the scroll range to what does not fit. Ten wide rows take
// 820 pixels, so a viewport of 300 scrolls from 0 to 520; content shorter than the viewport gives
// a range of 0.
void LibraryResults::updateGeometries() {
    trailingHeight_ = 0;
    if (model_->hasTrailing()) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        trailingHeight_ = itemDelegate()->sizeHint(option, model_->index(model_->rowCount() - 1)).height();
    }
    // Computed in 64 bits, since a very long list times the tile height could exceed an int; the
    // clamp brings it back into the bar's range.
    const qint64 content = static_cast<qint64>(model_->rows().size()) * tileHeight() + trailingHeight_;
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, static_cast<int>(std::clamp<qint64>(content - viewport()->height(), 0, INT_MAX)));
    horizontalScrollBar()->setRange(0, 0);
    // Comes last because the widget is placed by visualRect, which needs the height measured
    // above.
    QAbstractItemView::updateGeometries();  // places the trailing widget
}

// Starts at the first row that touches the exposed area and stops at the first one below it, so
// the cost follows the area and not the length of the list.
void LibraryResults::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect area = event->rect();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyle::State state = option.state;
    for (int row = firstRowBelow(area.top()); row < model_->rowCount(); ++row) {
        const QModelIndex index = model_->index(row);
        option.rect = visualRect(index);
        if (option.rect.top() > area.bottom()) break;
        if (model_->isTrailingRow(row)) continue;  // its widget paints itself
        // Restored for each row, else the hover flag of one tile would carry over to those painted
        // after it.
        option.state = state;
        if (row == hoverRow_) option.state |= QStyle::State_MouseOver;
        itemDelegate()->paint(&painter, option, index);
    }
}

void LibraryResults::setHoverRow(int row) {
    if (row == hoverRow_) return;
    // Both the tile that loses the hover and the one that gains it need a repaint; -1 stands for
    // no row.
    for (const int changed : {hoverRow_, row}) {
        if (changed >= 0) viewport()->update(visualRect(model_->index(changed)));
    }
    hoverRow_ = row;
}

// Splits the name into a part and an entry id, finds the row and returns that part of its
// geometry. The result is not clipped, so a row scrolled out of view still gives a rectangle,
// outside the viewport.
QRect LibraryResults::controlRect(const QString& name) {
    executeDelayedItemsLayout();
    QString id;
    enum class Part { Tile, Menu, Check } part = Part::Tile;
    if (name.startsWith(QLatin1String("library-item-"))) {
        id = name.mid(13);
    } else if (name.startsWith(QLatin1String("library-menu-"))) {
        id = name.mid(13);
        part = Part::Menu;
        if (look_.picker) return {};
    } else if (name.startsWith(QLatin1String("library-select-"))) {
        // The name carries the bare archive id while rows are keyed by entry id, so
        // "library-select-a1" looks for "archive:a1"; 15 is the length of the prefix, as 13 is for
        // the other two.
        id = QStringLiteral("archive:") + name.mid(15);
        part = Part::Check;
    } else {
        return {};
    }
    const int row = model_->rowOf(id);
    if (row < 0) return {};
    const LibraryEntry& entry = *model_->entryAt(row);
    if (part == Part::Check && !withCheck(entry)) return {};
    const TileGeometry g = geometry(visualRect(model_->index(row)), look_.narrow, withCheck(entry));
    return part == Part::Tile ? g.tile : part == Part::Menu ? g.menu : g.check;
}

void LibraryResults::revealControl(const QString& name) {
    const QRect shown = controlRect(name);
    if (!shown.isEmpty() && viewport()->rect().contains(shown.center())) return;
    // Takes everything after the second hyphen, so an id that has hyphens itself stays whole.
    const QString id = name.section(QLatin1Char('-'), 2);
    const int row = model_->rowOf(name.startsWith(QLatin1String("library-select-"))
                                      ? QStringLiteral("archive:") + name.mid(15)
                                      : id);
    if (row >= 0) scrollTo(model_->index(row));
}

QStringList LibraryResults::heldThumbnails() const {
    QStringList ids;
    for (auto it = tickets_.constBegin(); it != tickets_.constEnd(); ++it) {
        if (it.value()->key()) ids << it.key();
    }
    // The hash has no stable order, so the ids are sorted to give the same list each time.
    ids.sort();
    return ids;
}

const ThumbnailTicket* LibraryResults::ticketOf(const QString& entryId) const {
    return tickets_.value(entryId, nullptr);
}

// Returns a pointer into pictures_, so it must be used before that hash changes; a call for
// another entry may insert and move its contents. The delegate draws it at once.
const QImage* LibraryResults::tilePicture(const QString& entryId, QSize size, qreal ratio) const {
    const ThumbnailTicket* ticket = tickets_.value(entryId, nullptr);
    if (!ticket || !ticket->image() || size.isEmpty()) return nullptr;
    const QImage& image = *ticket->image();
    TilePicture& kept = pictures_[entryId];
    // A new rendering has another cache key, so the kept picture is replaced without any explicit
    // invalidation.
    if (kept.image == image.cacheKey() && kept.size == size && kept.ratio == ratio) return &kept.picture;
    // Scaling the thumbnail under a rounded clip on every paint cost a pass on Qt's shared thread
    // pool, which the library's own work may hold: the tile's picture is drawn once here.
    QImage picture(size * ratio, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    // The corners outside the rounded ground stay transparent and let the tile's own colour
    // through.
    picture.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished before the image is moved
        // into the cache.
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(QPointF(0, 0), QSizeF(size));
        QPainterPath ground;
        ground.addRoundedRect(box, 6, 6);
        painter.fillPath(ground, kTileGround);
        painter.setClipPath(ground);
        paintThumbnail(painter, box, image);
    }
    kept = TilePicture{image.cacheKey(), size, ratio, std::move(picture)};
    return &kept.picture;
}

bool LibraryResults::isBroken(const LibraryEntry& entry) const {
    return reads_.stateOf(entry) == EntryDocument::State::Broken;
}

// Keeps a formation only for a visible list with a thumbnail cache; in the other cases nothing is
// stored, and a visible list is merely repainted.
void LibraryResults::documentRead(const QString& key, const EntryDocument& document) {
    if (!isVisible() || !thumbnails_ || document.state != EntryDocument::State::Read) {
        if (isVisible()) viewport()->update();  // a broken sign to draw
        return;
    }
    // Kept only until the next sync hands it to the row's ticket (if the row is still in view).
    fresh_.insert(key, document.formation);
    scheduleSync();
}

// Merges any number of requests in one turn of the event loop, such as a burst of scroll steps,
// into a single pass. With this view as the timer's context, the call is dropped if the view is
// destroyed first.
void LibraryResults::scheduleSync() {
    if (syncQueued_) return;
    syncQueued_ = true;
    QTimer::singleShot(0, this, &LibraryResults::syncThumbnails);
}

void LibraryResults::releaseThumbnails() {
    for (ThumbnailTicket* ticket : std::as_const(tickets_)) {
        ticket->release();
        delete ticket;
    }
    tickets_.clear();
    pictures_.clear();
}

// Walks the rows in view and settles for each one which picture key it needs and where the
// formation comes from, then points its ticket at that key. Rows entered in inView keep their
// ticket; the final loop releases all others. A row that is skipped without being entered
// therefore loses its picture.
void LibraryResults::syncThumbnails() {
    // Cleared first, so that a request made during this pass queues another one.
    syncQueued_ = false;
    if (!thumbnails_ || !isVisible()) {
        releaseThumbnails();
        return;
    }
    executeDelayedItemsLayout();
    QSet<QString> inView;
    const int bottom = viewport()->height();
    for (int row = firstRowBelow(0); row < model_->rowCount(); ++row) {
        const QRect rect = visualRect(model_->index(row));
        if (rect.top() >= bottom) break;
        const LibraryEntry* entry = model_->entryAt(row);
        if (!entry) continue;
        const QString id = entry->id();
        std::optional<QString> key;
        ThumbnailSource source;
        if (entry->isPreset()) {
            const BrowserPresetPtr preset = entry->presetRef();
            // A preset may bring its own key; if not, one from an earlier read serves. With
            // neither, the row is passed over below and shows the placeholder.
            key = preset->thumbnailKey();
            if (!key) {
                const EntryDocument known = reads_.known(*entry);
                if (known.state == EntryDocument::State::Read) key = known.thumbnailKey;
            }
            source.loadDocument = [preset]() -> std::optional<Formation> { return preset->document(); };
        } else {
            // The picture needs the formation only when the cache does not hold it.
            const QString rowKey = LibraryDocumentReads::keyOf(*entry);
            EntryDocument known = reads_.known(*entry);
            if (known.state == EntryDocument::State::Read) {
                key = known.thumbnailKey;
                // The formation may no longer be with the remembered result, in which case the one
                // delivered since the last pass is used.
                const std::shared_ptr<const Formation> formation =
                    known.formation ? known.formation : fresh_.value(rowKey);
                if (formation) {
                    // Covers the remaining cases in order: a formation at hand is given to the
                    // ticket, an image already in the cache needs none, and a rendering of the
                    // same key still pending is left to finish. Only when all three fail is the
                    // document read again.
                    source.document = *formation;
                } else if (!thumbnails_->images().containsKey(*key)) {
                    const ThumbnailTicket* held = tickets_.value(id, nullptr);
                    const bool waiting = held && held->key() == key && thumbnails_->isPending(*key);
                    if (!waiting) {
                        reads_.want(*entry, false, true);
                        inView.insert(id);  // keeps what the row shows until its read ends
                        continue;
                    }
                }
            } else {
                // Reading (again, after a busy file), or nothing to draw: broken or gone.
                if (known.state == EntryDocument::State::Reading) reads_.want(*entry);
                // Not entered in inView, so a ticket left from an earlier state of this row is
                // released below and its old picture does not linger.
                continue;
            }
        }
        if (!key) continue;
        inView.insert(id);
        // An existing ticket is left alone while it holds the right key and has an image or a
        // pending rendering; a changed key, or an archive whose rendering ended without an image,
        // goes on to hold().
        ThumbnailTicket* ticket = tickets_.value(id, nullptr);
        // A failed rendering of an archive's picture is tried again; a preset's would fail again.
        if (ticket && ticket->key() == key &&
            (entry->isPreset() || ticket->image() || thumbnails_->isPending(*key)))
            continue;
        if (!ticket) {
            ticket = new ThumbnailTicket(*thumbnails_, this);
            // The repaint after a finished rendering makes the delegate call tilePicture again,
            // which then draws the new image.
            connect(ticket, &ThumbnailTicket::changed, viewport(), qOverload<>(&QWidget::update));
            tickets_.insert(id, ticket);
        }
        ticket->hold(key, source);
    }
    // Every visible row has had its chance to take its formation; keeping the rest would hold
    // documents of rows that were scrolled away.
    fresh_.clear();
    for (auto it = tickets_.begin(); it != tickets_.end();) {
        if (inView.contains(it.key())) {
            ++it;
            continue;
        }
        // Out of view: its interest goes, so a queued rendering nobody else waits for is dropped.
        it.value()->release();
        delete it.value();
        pictures_.remove(it.key());
        // erase returns the next valid iterator, which is why the loop header does not advance by
        // itself.
        it = tickets_.erase(it);
    }
    viewport()->update();
}

// Only remembers the row for the left button; the action follows on release. The right button acts
// at once. Presses in the gap around a tile do nothing, and those on no entry are ignored so that
// they pass to the parent widget.
void LibraryResults::mousePressEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    const int row = rowAt(position);
    const LibraryEntry* entry = model_->entryAt(row);
    pressedRow_ = -1;
    if (!entry) {
        event->ignore();
        return;
    }
    const TileGeometry g = geometry(visualRect(model_->index(row)), look_.narrow, withCheck(*entry));
    if (!g.tile.contains(position)) return;
    if (event->button() == Qt::RightButton) {
        const LibraryEntry copy = *entry;  // the callback may replace the rows
        if (onContextMenu) onContextMenu(copy, event->globalPosition().toPoint());
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton) pressedRow_ = row;
    event->accept();
}

// Acts only if the button comes up over the row where it went down, so dragging off a tile cancels
// the click. The checkbox is tested first, then the menu sign, and the rest of the tile counts as
// a tap.
void LibraryResults::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    // Cleared whatever happens next, so one press can lead to one action at most.
    const int pressed = std::exchange(pressedRow_, -1);
    const int row = rowAt(position);
    if (event->button() != Qt::LeftButton || row < 0 || row != pressed) return;
    const LibraryEntry* found = model_->entryAt(row);
    if (!found) return;
    const LibraryEntry entry = *found;  // the callbacks may replace the rows
    const TileGeometry g = geometry(visualRect(model_->index(row)), look_.narrow, withCheck(entry));
    if (!g.tile.contains(position)) return;
    event->accept();
    // The target is 4 pixels larger on each side than the box, 26 instead of 18, which makes it
    // easier to hit.
    if (withCheck(entry) && g.check.adjusted(-4, -4, 4, 4).contains(position)) {
        if (onToggle) onToggle(entry.record()->id());
        return;
    }
    if (!look_.picker && g.menu.contains(position)) {
        if (onMenuButton) onMenuButton(entry, viewport()->mapToGlobal(g.menu.bottomLeft()));
        return;
    }
    if (onTap) onTap(entry);
}

void LibraryResults::mouseDoubleClickEvent(QMouseEvent* event) {
    // A second click is one more tap, as on any other control of the browser.
    mousePressEvent(event);
}

void LibraryResults::showEvent(QShowEvent* event) {
    QAbstractItemView::showEvent(event);
    scheduleSync();
}

void LibraryResults::hideEvent(QHideEvent* event) {
    QAbstractItemView::hideEvent(event);
    // A hidden list holds no pictures; this also drops renderings nobody waits for any more.
    releaseThumbnails();
}

void LibraryResults::resizeEvent(QResizeEvent* event) {
    QAbstractItemView::resizeEvent(event);
    scheduleSync();
}

bool LibraryResults::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        // The menu sign has its tooltip; elsewhere a tile shows its whole name.
        auto* help = static_cast<QHelpEvent*>(event);
        const int row = rowAt(help->pos());
        if (const LibraryEntry* entry = model_->entryAt(row)) {
            const TileGeometry g = geometry(visualRect(model_->index(row)), look_.narrow, withCheck(*entry));
            // A picker shows an arrow there and has no menu, so the whole tile gives the name.
            const bool menu = !look_.picker && g.menu.contains(help->pos());
            QToolTip::showText(help->globalPos(), menu ? say(QStringLiteral("更多操作")) : entry->name(),
                               viewport(), menu ? g.menu : g.tile);
            // Handled here, so the base class does not show the model's tooltip as well.
            return true;
        }
        QToolTip::hideText();
        return true;
    }
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverMove) {
        setHoverRow(rowAt(static_cast<QHoverEvent*>(event)->position().toPoint()));
    } else if (event->type() == QEvent::HoverLeave || event->type() == QEvent::Leave) {
        setHoverRow(-1);
    }
    // Hover events go on to the base class after the row has been noted.
    return QAbstractItemView::viewportEvent(event);
}

void LibraryResults::scrollContentsBy(int dx, int dy) {
    QAbstractItemView::scrollContentsBy(dx, dy);
    scheduleSync();
}

// ------------------------------------------------------------------ delegate

LibraryTileDelegate::LibraryTileDelegate(LibraryResults& view) : QStyledItemDelegate(&view), view_(&view) {}

// Only the height matters to updateGeometries. The trailing widget is measured for the width that
// a tile has, 4 less than the viewport, since wrapped content grows taller as it gets narrower,
// and receives 8 pixels of space on top.
QSize LibraryTileDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    if (view_->rowsModel().isTrailingRow(index.row())) {
        QWidget* widget = view_->trailingWidget();
        if (!widget) return {1, 0};
        const int width = std::max(1, view_->viewport()->width() - 4);
        const int height =
            widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
        return {1, height + kGap + 2};
    }
    return {1, LibraryResults::rowHeight(view_->look().narrow)};
}

void LibraryTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const LibraryEntry* entry = view_->rowsModel().entryAt(index.row());
    if (!entry) return;
    const LibraryTileLook& look = view_->look();
    const bool check = look.selecting && entry->isArchive();
    const LibraryResults::TileGeometry g = LibraryResults::geometry(option.rect, look.narrow, check);
    const QString id = entry->id();
    const bool active = !look.picker && !look.activeId.isEmpty() && id == look.activeId;
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Moved in by half a pixel so that a line one pixel wide falls on whole pixels and is not
    // smeared over two by antialiasing.
    const QRectF box = QRectF(g.tile).adjusted(0.5, 0.5, -0.5, -0.5);
    painter->setPen(QPen(active ? kSeed : QColor(0xDD, 0xE4, 0xD8), active ? 1.6 : 1.0));
    painter->setBrush(active ? QColor(0xE3, 0xEF, 0xE2) : (hovered ? QColor(0xF1, 0xF5, 0xEE) : QColor(Qt::white)));
    painter->drawRoundedRect(box, 8, 8);

    if (check) {
        // Drawn as the real "全选" check box above the list draws itself: the browser's palette and
        // the style's own indicator size, centred in the tile's corner.
        QStyleOptionButton tick;
        tick.initFrom(view_);
        QStyle* style = view_->style();
        const QSize indicator(style->pixelMetric(QStyle::PM_IndicatorWidth, &tick, view_),
                              style->pixelMetric(QStyle::PM_IndicatorHeight, &tick, view_));
        tick.rect = QRect(QPoint(), indicator);
        tick.rect.moveCenter(g.check.center());
        tick.state = QStyle::State_Enabled | QStyle::State_Active |
                     (look.selectedIds.contains(entry->record()->id()) ? QStyle::State_On : QStyle::State_Off);
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &tick, painter, view_);
    }

    // The picture on its pale ground.
    const bool broken = view_->isBroken(*entry);
    const QImage* picture =
        broken ? nullptr : view_->tilePicture(id, g.picture.size(), painter->device()->devicePixelRatio());
    if (picture) {
        painter->drawImage(g.picture.topLeft(), *picture);
    } else {
        QPainterPath ground;
        ground.addRoundedRect(QRectF(g.picture), 6, 6);
        painter->fillPath(ground, kTileGround);
        if (broken) {
            // A third of the picture's width, which is 29 when narrow and 26 otherwise; 40 is the
            // upper limit.
            const int size = std::min(40, g.picture.width() / 3);
            const QRect sign(g.picture.center() - QPoint(size / 2, size / 2), QSize(size, size));
            painter->drawPixmap(sign, librarySignPixmap(LibrarySign::Broken, size));
        } else {
            // The clip must end with the placeholder, or the texts and signs drawn later would be
            // cut off by it.
            painter->save();
            painter->setClipPath(ground);
            paintThumbnail(*painter, QRectF(g.picture), std::nullopt);
            painter->restore();
        }
    }

    // The texts.
    QFont bold = option.font;
    bold.setBold(true);
    const QFont small = smallerFont(option.font);
    const QFontMetrics boldMetrics(bold);
    const QFontMetrics smallMetrics(small);
    const int lines = look.narrow ? 2 : 1;
    const QString name = elideNameMiddle(entry->name(), boldMetrics, g.texts.width(), lines);
    painter->setPen(QColor(0x1F, 0x2A, 0x1E));
    painter->setFont(bold);
    // Measured from the shortened name, so a name that needs one of its two lines lets the line
    // below move up.
    const int nameHeight = boldMetrics.boundingRect(QRect(0, 0, std::max(1, g.texts.width()), 10'000),
                                                    Qt::TextWrapAnywhere, name)
                               .height();
    const QRect nameBox(g.texts.left(), g.texts.top(), g.texts.width(), nameHeight);
    painter->drawText(nameBox, Qt::AlignLeft | Qt::AlignTop | (lines > 1 ? Qt::TextWrapAnywhere : 0), name);

    QString line;
    // A wide tile starts its second line with the kind of entry; the narrow one leaves it out and
    // shows the summary alone.
    if (!look.narrow)
        line = view_->say(entry->isArchive() ? QStringLiteral("存档") : QStringLiteral("预制名阵")) +
               QStringLiteral(" · ");
    if (entry->summaryKnown()) {
        line += view_->say(entry->sceneName()) + QStringLiteral(" · ") +
                view_->say(LibraryBrowserModel::cannonLabel(entry->cannonCount()));
    } else {
        line += view_->say(QStringLiteral("正在读取…"));
    }
    painter->setFont(small);
    painter->setPen(kMuted);
    int y = nameBox.bottom() + 3;
    painter->drawText(QRect(g.texts.left(), y, g.texts.width(), smallMetrics.height()), Qt::AlignLeft,
                      smallMetrics.elidedText(line, Qt::ElideRight, g.texts.width()));
    if (!look.narrow) {
        y += smallMetrics.height() + 2;
        const QString third = entry->isArchive() ? LibraryBrowserController::date(entry->updated())
                                                 : view_->say(QStringLiteral("原站经典布局"));
        painter->drawText(QRect(g.texts.left(), y, g.texts.width(), smallMetrics.height()), Qt::AlignLeft,
                          smallMetrics.elidedText(third, Qt::ElideRight, g.texts.width()));
    }

    // The menu sign, or the picker's arrow.
    const int sign = 18;
    if (look.picker) {
        // The arrow sits at half the height of the tile, while the menu sign stays in its box near
        // the top.
        const QRect arrow(g.menu.center().x() - sign / 2, g.tile.center().y() - sign / 2, sign, sign);
        painter->drawPixmap(arrow, librarySignPixmap(LibrarySign::Arrow, sign));
    } else {
        if (hovered) {
            // The option tells only that the row is hovered, so the pointer's place is asked for
            // here to see whether it is over the menu sign.
            const QPoint cursor = view_->viewport()->mapFromGlobal(QCursor::pos());
            if (g.menu.contains(cursor)) {
                painter->setPen(Qt::NoPen);
                painter->setBrush(QColor(0xE6, 0xEE, 0xE3));
                painter->drawRoundedRect(QRectF(g.menu), 6, 6);
            }
        }
        // The centre of a box of 32 is its pixel 15, so a sign of 18 that starts 8 before it
        // covers pixels 7 to 24 and leaves 7 free on both sides.
        const QRect more(g.menu.center() - QPoint(sign / 2 - 1, sign / 2 - 1), QSize(sign, sign));
        painter->drawPixmap(more, librarySignPixmap(LibrarySign::More, sign));
    }
    painter->restore();
}

}  // namespace nuv
