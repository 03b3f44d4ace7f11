/*
 * Shows a list of maps beside or below a large preview and turns a click on an entry into the
 * dialog's result. Entries report hover, focus and clicks to the dialog, which alone holds the
 * selected map and the keep-plants setting and pushes them back through refresh and
 * refreshThumbnails. Previews are built from the dialog's own copy of the document.
 * showMapPickerDialog opens the dialog and waits for its result.
 */
#include "editor/map_picker_dialog.h"

#include "domain/original_catalog.h"
#include "editor/dialog_support.h"
#include "editor/formation_preview.h"
#include "editor/observable_flag.h"
#include "platform/app_language.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace nuv {

namespace {

constexpr int kListWidth = 242;
constexpr int kThumbnailWidth = 76;
// 4 : 3 like the board: 76 wide gives 57 high.
constexpr int kThumbnailHeight = kThumbnailWidth * 3 / 4;
constexpr int kStackedPreviewWidth = 360;
constexpr int kStackedPreviewMaxHeight = 190;

}  // namespace

// One map of the list: thumbnail, name and, when selected, the check mark. Hover and keyboard
// focus preview the map; a click chooses it.
class MapPickerEntry : public QAbstractButton {
  public:
    MapPickerEntry(MapPickerDialog* dialog, const BoardMap& map, const QString& name, OriginalAssets& assets,
                   QWidget* parent)
        : QAbstractButton(parent), dialog_(dialog), mapId_(map.id) {
        setObjectName(QStringLiteral("map-picker-map-") + map.id);
        setCheckable(true);
        setAccessibleName(name);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        // The accent bar's 3 pixels stay part of the margin when the row is not selected.
        row->setContentsMargins(3 + 8, 8, 8, 8);
        row->setSpacing(8);
        thumbnail_ = new FormationPreview(assets, 0, this);
        thumbnail_->setFixedSize(kThumbnailWidth, kThumbnailHeight);
        row->addWidget(thumbnail_);
        auto* label = styledLabel(name, 12, 400, 0xFF1B1C18, this);
        label->setWordWrap(true);
        // Lets the mouse through to the entry, so pressing on the name counts as a click on the
        // button.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(label, 1);
        mark_ = new CheckCircleMark(17, kSelectedAccent, this);
        row->addWidget(mark_);
        connect(this, &QAbstractButton::clicked, this, [this] { dialog_->chooseMap(mapId_); });
    }

    const QString& mapId() const noexcept { return mapId_; }
    FormationPreview* thumbnail() const noexcept { return thumbnail_; }
    // Called by the dialog's refresh for each entry; the checked state is what paintEvent draws,
    // and the mark only repeats it.
    void setSelected(bool selected) {
        setChecked(selected);
        mark_->setVisible(selected);
        update();
    }

    QSize sizeHint() const override { return layout()->sizeHint(); }

  protected:
    void paintEvent(QPaintEvent*) override { paintSelectableRow(this, isChecked()); }
    // QAbstractButton would otherwise toggle the entry on a click, so clicking the selected map
    // would uncheck it.
    void nextCheckState() override {}  // the dialog decides what is selected
    void enterEvent(QEnterEvent* event) override {
        QAbstractButton::enterEvent(event);
        dialog_->previewMap(mapId_);
    }
    void focusInEvent(QFocusEvent* event) override {
        QAbstractButton::focusInEvent(event);
        dialog_->previewMap(mapId_);
    }

  private:
    MapPickerDialog* dialog_;
    QString mapId_;
    FormationPreview* thumbnail_;
    CheckCircleMark* mark_;
};

// `language` is kept as a reference and must outlive the dialog, while the document is held by
// value. The two refresh calls come last because they use the check box, the preview, the entries
// and the note.
MapPickerDialog::MapPickerDialog(const AppLanguage& language, OriginalAssets& assets, Formation document,
                                 QString currentMapId, bool keepPlants, bool readOnly,
                                 KeepPlantsChanged onKeepPlantsChanged, QWidget* parent)
    : QDialog(parent),
      language_(language),
      document_(std::move(document)),
      readOnly_(readOnly),
      onKeepPlantsChanged_(std::move(onKeepPlantsChanged)),
      selectedMapId_(std::move(currentMapId)),
      keepPlants_(keepPlants) {
    setObjectName(QStringLiteral("map-picker-dialog"));
    const QString title = language_.text(QStringLiteral("更换地图"));
    styleEditorDialog(this, title);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);

    auto* titleRow = new QHBoxLayout();
    titleRow->addWidget(styledLabel(title, 20, 600, 0xFF1B1C18, this), 1);
    QPushButton* cancel =
        textButton(language_.text(QStringLiteral("取消")), QStringLiteral("map-picker-cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    titleRow->addWidget(cancel);
    column->addLayout(titleRow);

    auto* keepRow = new QHBoxLayout();
    keepRow->setSpacing(6);
    keepBox_ = new AccentCheckBox(this);
    keepBox_->setObjectName(QStringLiteral("map-picker-keep-plants"));
    keepBox_->setFixedSize(24, 32);
    keepBox_->setChecked(keepPlants_);
    keepBox_->setEnabled(!readOnly_);
    keepBox_->setAccessibleName(language_.text(QStringLiteral("更换时保留植物")));
    // Listens to clicked and not to toggled, so the setChecked calls in refresh do not come back
    // here as user changes.
    connect(keepBox_, &QCheckBox::clicked, this, [this](bool checked) { changeKeepPlants(checked); });
    keepRow->addWidget(keepBox_);
    keepRow->addWidget(
        styledLabel(language_.text(QStringLiteral("更换时保留植物")), 14, 400, 0xFF1B1C18, this));
    keepRow->addStretch(1);
    column->addLayout(keepRow);
    column->addSpacing(8);

    // The body has no layout of its own; layOutBody places its two children by hand.
    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("map-picker-body"));
    column->addWidget(body_, 1);
    preview_ = new CaptionedBoardPreview(assets, QStringLiteral("map-picker-preview"), body_);
    auto* listBox = new ScrollingListBox(body_);
    listBox->setObjectName(QStringLiteral("map-picker-list"));
    list_ = listBox;
    scroll_ = listBox->scrollArea();
    auto* entries = new QWidget();
    auto* entryColumn = new QVBoxLayout(entries);
    entryColumn->setContentsMargins(0, 0, 0, 0);
    entryColumn->setSpacing(0);
    for (const BoardMap& map : BoardMap::all()) {
        auto* entry = new MapPickerEntry(this, map, language_.text(map.name), assets, entries);
        entryColumn->addWidget(entry);
        entries_.push_back(entry);
    }
    // Takes up spare height, so a short list stays at the top instead of spreading out.
    entryColumn->addStretch(1);
    // The scroll area takes ownership of the widget, which was created without a parent.
    scroll_->setWidget(entries);

    column->addSpacing(8);
    note_ = styledLabel(QString(), 11, 400, kNoteColour, this);
    note_->setObjectName(QStringLiteral("map-picker-note"));
    note_->setWordWrap(true);
    column->addWidget(note_);

    refreshThumbnails();
    refresh();
}

// Works on a copy and leaves `document` as it is. Without keepPlants the piece list stays empty,
// so the result is the bare map; with it, pieces that do not fit the map are dropped.
Formation MapPickerDialog::previewFormation(const Formation& document, const BoardMap& map, bool keepPlants) {
    QList<Piece> pieces;
    if (keepPlants) {
        for (const Piece& piece : document.objects()) {
            if (Formation::fits(piece, map)) pieces.push_back(piece);
        }
    }
    return document.copy({.mapId = map.id, .pieces = pieces, .display = DisplaySwitches()});
}

void MapPickerDialog::setKeepPlants(bool keepPlants) {
    // Ends the echo: changeKeepPlants has already set keepPlants_ when its callback stores the
    // value and the flag signals back, so nothing is rebuilt twice.
    if (keepPlants == keepPlants_) return;
    keepPlants_ = keepPlants;
    refreshThumbnails();
    refresh();
}

void MapPickerDialog::previewMap(const QString& mapId) {
    // Hover and focus often name the map already shown, and then no preview needs rebuilding. The
    // thumbnails do not depend on the selection, so only refresh runs.
    if (mapId == selectedMapId_) return;
    selectedMapId_ = mapId;
    refresh();
}

// The selection moves first, so a read-only session still previews the clicked map but gets no
// result and stays open.
void MapPickerDialog::chooseMap(const QString& mapId) {
    previewMap(mapId);
    if (readOnly_) return;
    // Set before accept(), since accept() emits the signals after which the result is read.
    result_ = MapPickerResult{keepPlants_, mapId};
    accept();
}

void MapPickerDialog::changeKeepPlants(bool keepPlants) {
    if (readOnly_) {
        // Puts the box back to the held value; the callback is not told.
        keepBox_->setChecked(keepPlants_);
        return;
    }
    // The state is updated before the callback runs, which lets setKeepPlants recognise the echo.
    if (keepPlants != keepPlants_) {
        keepPlants_ = keepPlants;
        refreshThumbnails();
        refresh();
    }
    if (onKeepPlantsChanged_) onKeepPlantsChanged_(keepPlants);
}

// Rebuilds a formation for each map, so it runs at construction and when keepPlants_ changes, not
// on hover.
void MapPickerDialog::refreshThumbnails() {
    for (MapPickerEntry* entry : entries_) {
        entry->thumbnail()->setFormation(
            previewFormation(document_, BoardMap::byId(entry->mapId()), keepPlants_));
    }
}

void MapPickerDialog::refresh() {
    keepBox_->setChecked(keepPlants_);
    note_->setText(language_.text(keepPlants_ ? QStringLiteral("保留植物时，超出新地图范围的植物将被移除。")
                                              : QStringLiteral("未勾选“保留植物”，切换地图时将清空植物。")));
    for (MapPickerEntry* entry : entries_) entry->setSelected(entry->mapId() == selectedMapId_);
    // The id given at construction may match no map; then the large preview is emptied.
    const BoardMap* map = BoardMap::find(selectedMapId_);
    if (map != nullptr) {
        preview_->setContent({{language_.text(map->name), 16, 600, 0xFF1B1C18, 8}},
                             previewFormation(document_, *map, keepPlants_));
    } else {
        preview_->setContent({}, std::nullopt);
    }
}

void MapPickerDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    layOutBody();
}

void MapPickerDialog::layOutBody() {
    // Applies the pending layout first, so that body_ already has its new size when it is read
    // below.
    layout()->activate();
    const QRect area = body_->rect();
    if (area.width() >= kSideBySideWidth) {
        // A 760-wide dialog leaves a body of 728 after the margins: the preview gets 728 - 16 -
        // 242 = 470, and the list starts at 486.
        const int previewWidth = area.width() - 16 - kListWidth;
        // Zero lays the preview out at its own width again, undoing the fixed width set by the
        // stacked arrangement.
        preview_->setLayoutWidth(0);
        preview_->setGeometry(0, 0, previewWidth,
                              std::min(area.height(), preview_->naturalHeight(previewWidth)));
        list_->setGeometry(previewWidth + 16, 0, kListWidth, area.height());
    } else {
        // The preview takes 48% of the height up to 190: a body 300 high gives 144, one 500 high
        // gives 190 and leaves the list 500 - 202 = 298.
        const int boxHeight = std::min(static_cast<int>(area.height() * 0.48), kStackedPreviewMaxHeight);
        // Laid out at 360 and scaled down to fit, so captions and board shrink together in the low
        // box.
        preview_->setLayoutWidth(kStackedPreviewWidth);
        preview_->setGeometry(0, 0, area.width(), boxHeight);
        const int listTop = boxHeight + 12;
        // A very low body would make the height negative; it stops at 0.
        list_->setGeometry(0, listTop, area.width(), std::max(0, area.height() - listTop));
    }
}

// The flag gives the starting value and then drives setKeepPlants through the connection, which Qt
// drops when either object is destroyed. `language` is only referenced, so it must live as long as
// the dialog.
QCoro::Task<std::optional<MapPickerResult>> showMapPickerDialog(
    QWidget* context, const AppLanguage& language, OriginalAssets& assets, Formation document,
    QString currentMapId, ObservableFlag& keepPlants, MapPickerDialog::KeepPlantsChanged onKeepPlantsChanged,
    bool readOnly) {
    QWidget* parent = context != nullptr ? context->window() : nullptr;
    auto* dialog = new MapPickerDialog(language, assets, std::move(document), std::move(currentMapId),
                                       keepPlants.value(), readOnly, std::move(onKeepPlantsChanged), parent);
    // With a parent only that window is blocked; without one there is no window to tie the dialog
    // to, so the whole application is.
    dialog->setWindowModality(parent != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    QObject::connect(&keepPlants, &ObservableFlag::changed, dialog, &MapPickerDialog::setKeepPlants);
    dialog->resize(dialogBoxSize(parent, 760, 620));
    dialog->open();
    centreOverParent(dialog);

    auto chosen = acceptedValue(dialog, [](MapPickerDialog& picker) { return picker.result(); });
    co_return co_await chosen;
}

}  // namespace nuv
