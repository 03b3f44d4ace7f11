/*
 * Lists one archive's current state and stored versions, previews the chosen one and runs the
 * restore as a coroutine. The snapshot, the selected id, the restoring flag and the error are the
 * shared state; methods change these and then call refresh, which brings the widgets in line.
 * rebuildList makes the rows from the snapshot and has to be followed by refresh, which marks the
 * selected row and sets what is enabled. While a restore is awaited, the flag turns away
 * selecting, closing and a second restore.
 */
#include "editor/archive_history_dialog.h"

#include "domain/errors.h"
#include "domain/original_catalog.h"
#include "editor/dialog_support.h"
#include "editor/formation_preview.h"
#include "platform/app_language.h"
#include "widgets/dialog_texts.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace nuv {

namespace {

constexpr int kListWidth = 244;
constexpr int kStackedPreviewWidth = 360;
constexpr int kStackedPreviewMaxHeight = 200;
constexpr QRgb kText = 0xFF1B1C18;

// One line cut with an ellipsis at whatever width it gets.
class ElidedLabel : public QLabel {
  public:
    // The ignored horizontal policy and the zero minimum width keep a long text from widening the
    // layout: the label takes the width it is given and cuts the text to fit.
    ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent) {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setFullText(text);
    }
    const QString& fullText() const noexcept { return full_; }
    // The whole text stays in full_ and in the tooltip; only the shown copy is cut. The width is
    // held to at least 1 pixel for a label that has none.
    void setFullText(const QString& text) {
        full_ = text;
        setToolTip(text);
        setText(fontMetrics().elidedText(full_, Qt::ElideRight, std::max(1, width())));
    }
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

  protected:
    // Cuts from full_ again rather than from the shown text, so a label that grows gets back the
    // words it had dropped.
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        setText(fontMetrics().elidedText(full_, Qt::ElideRight, std::max(1, width())));
    }

  private:
    QString full_;
};

}  // namespace

// One row of the version list: its label with the check mark when selected, the name and the time.
class HistoryRow : public QAbstractButton {
  public:
    // The key becomes the object name, by which refresh tells the rows apart, so it has to be
    // unique within the list.
    HistoryRow(const QString& key, const QString& label, const QString& name, const QString& time,
               QWidget* parent)
        : QAbstractButton(parent) {
        setObjectName(key);
        setText(label);
        setCheckable(true);
        setAccessibleName(label);
        setAccessibleDescription(name + QLatin1Char('\n') + time);
        setCursor(Qt::PointingHandCursor);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(3 + 10, 10, 10, 10);
        column->setSpacing(4);
        auto* top = new QHBoxLayout();
        top->setSpacing(6);
        top->addWidget(styledLabel(label, 12, 600, kText, this), 1);
        mark_ = new CheckCircleMark(16, kSelectedAccent, this);
        top->addWidget(mark_);
        column->addLayout(top);
        auto* nameLabel = new ElidedLabel(name, this);
        nameLabel->setFont(sizedFont(nameLabel->font(), 13));
        column->addWidget(nameLabel);
        column->addWidget(styledLabel(time, 11, 400, kNoteColour, this));
        // The mouse passes through the labels to the row, so the text acts as part of one button.
        for (QLabel* child : findChildren<QLabel*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // The one place that changes the checked state: with nextCheckState empty, a click emits
    // clicked and leaves the mark alone until refresh calls this.
    void setSelected(bool selected) {
        setChecked(selected);
        mark_->setVisible(selected);
        update();
    }

    QSize sizeHint() const override { return layout()->sizeHint(); }

  protected:
    void paintEvent(QPaintEvent*) override { paintSelectableRow(this, isChecked()); }
    void nextCheckState() override {}  // the dialog decides what is selected

  private:
    CheckCircleMark* mark_;
};

// Keeps a reference to the language, which has to outlive the dialog. Apart from the rows, the
// widgets are made once here and later only updated, so all of them have to exist before the first
// refresh.
ArchiveHistoryDialog::ArchiveHistoryDialog(const AppLanguage& language, OriginalAssets& assets,
                                           ArchiveHistory history, RestoreOperation onRestore,
                                           QWidget* parent)
    : QDialog(parent), language_(language), onRestore_(std::move(onRestore)), snapshot_(std::move(history)) {
    setObjectName(QStringLiteral("archive-history-dialog"));
    const QString title = QStringLiteral("历史版本");
    styleEditorDialog(this, QString());
    auto* texts = new DialogTexts(this, language_);
    texts->title(this, title);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    auto* titleRow = new QHBoxLayout();
    titleRow->addWidget(texts->text(styledLabel(QString(), 20, 600, kText, this), title), 1);
    close_ = texts->text(textButton(QString(), QStringLiteral("archive-history-close"), this),
                         QStringLiteral("关闭"));
    connect(close_, &QPushButton::clicked, this, &ArchiveHistoryDialog::reject);
    titleRow->addWidget(close_);
    column->addLayout(titleRow);
    auto* archiveName = new ElidedLabel(QString(), this);
    // The member is a plain QLabel pointer because ElidedLabel is local to this source. refresh
    // casts it back, so the object stored here has to remain an ElidedLabel.
    archiveName_ = archiveName;
    archiveName_->setObjectName(QStringLiteral("archive-history-name"));
    archiveName_->setFont(sizedFont(archiveName_->font(), 12));
    QPalette notePalette = archiveName_->palette();
    notePalette.setColor(QPalette::WindowText, QColor::fromRgba(kNoteColour));
    archiveName_->setPalette(notePalette);
    column->addWidget(archiveName_);
    column->addSpacing(12);

    // The list, the preview and the unsupported-map notice share this widget without a layout;
    // layOutBody gives them their places. Stretch 1 hands it the height that the title, note and
    // buttons leave over.
    body_ = new QWidget(this);
    column->addWidget(body_, 1);
    auto* listBox = new ScrollingListBox(body_);
    listBox->setObjectName(QStringLiteral("archive-history-list"));
    list_ = listBox;
    scroll_ = listBox->scrollArea();
    preview_ = new CaptionedBoardPreview(assets, QStringLiteral("archive-history-preview"), body_);
    unsupported_ = texts->text(styledLabel(QString(), 14, 400, kText, body_),
                               QStringLiteral("该版本使用已移除或不支持的地图，无法预览和恢复。"));
    unsupported_->setObjectName(QStringLiteral("archive-history-unsupported-map"));
    unsupported_->setAlignment(Qt::AlignCenter);
    unsupported_->setWordWrap(true);
    unsupported_->setMargin(16);

    column->addSpacing(10);
    errorBlock_ = new QWidget(this);
    auto* errorColumn = new QVBoxLayout(errorBlock_);
    errorColumn->setContentsMargins(0, 0, 0, 8);
    errorLabel_ = new ClampedLabel(3, errorBlock_);
    errorLabel_->setObjectName(QStringLiteral("archive-history-error"));
    errorLabel_->setFont(sizedFont(errorLabel_->font(), 12));
    errorLabel_->setTextColour(kErrorRed);
    errorColumn->addWidget(errorLabel_);
    column->addWidget(errorBlock_);
    // The callback given at construction decides the note for good. When it is empty, canRestore
    // also keeps the button disabled.
    auto* note = texts->text(
        styledLabel(QString(), 11, 400, kNoteColour, this),
        onRestore_ ? QStringLiteral("恢复会新增一个最新版本，原有历史保留。") : QStringLiteral("只读预览"));
    note->setObjectName(QStringLiteral("archive-history-note"));
    note->setWordWrap(true);
    column->addWidget(note);
    column->addSpacing(8);
    auto* actions = new QHBoxLayout();
    actions->addStretch(1);
    restore_ = filledButton(QString(), QStringLiteral("archive-history-restore"), this);
    // The returned task is dropped: a QCoro task starts at once and runs on without its handle.
    // restore turns a failed operation into a message itself, so no caller has to catch it.
    connect(restore_, &QPushButton::clicked, this, [this] { restore(); });
    actions->addWidget(restore_);
    column->addLayout(actions);

    rebuildList();
    refresh();
    // The rows, the preview's map name and the restore button are made from the language too.
    texts->follow([this] {
        rebuildList();
        refresh();
    });
}

// Returns copies, so the result stays usable after a restore replaces the snapshot. Versions of
// other archives are skipped here, which keeps them out of the list, its numbering and the
// selection alike.
std::vector<ArchiveVersion> ArchiveHistoryDialog::versions() const {
    std::vector<ArchiveVersion> own;
    for (const ArchiveVersion& version : snapshot_.versions) {
        if (version.archiveId() == snapshot_.current.id()) own.push_back(version);
    }
    return own;
}

// Looks the id up anew on each call instead of holding a version. None means that the current
// state is chosen or that the id is not among the archive's versions; either way there is nothing
// to restore.
std::optional<ArchiveVersion> ArchiveHistoryDialog::selected() const {
    if (!selectedVersionId_) return std::nullopt;
    for (const ArchiveVersion& version : versions()) {
        if (version.id() == *selectedVersionId_) return version;
    }
    return std::nullopt;
}

// Without a selected version this reads the current document. The trip through JSON applies the
// checks of fromJson; a FormatError or TypeError becomes none, while other exceptions leave the
// function.
std::optional<Formation> ArchiveHistoryDialog::previewDocument() const {
    const std::optional<ArchiveVersion> version = selected();
    const Formation& document = version ? version->document() : snapshot_.current.document();
    try {
        return Formation::fromJson(document.toJson());
    } catch (const FormatError&) {
        return std::nullopt;
    } catch (const TypeError&) {
        return std::nullopt;
    }
}

// The current state cannot be restored onto itself, so a selected version is required. The preview
// test comes last, which skips the JSON round trip when an earlier test has failed.
bool ArchiveHistoryDialog::canRestore() const {
    return !restoring_ && selected().has_value() && onRestore_ && previewDocument().has_value();
}

// A new choice clears the error of the previous attempt. Only refresh follows, not rebuildList, so
// the row whose click led here stays alive.
void ArchiveHistoryDialog::select(std::optional<QString> versionId) {
    if (restoring_) return;
    selectedVersionId_ = std::move(versionId);
    error_.reset();
    refresh();
}

// Repeats the conditions of canRestore, because it can be called without the button. Success
// replaces the snapshot and selects the current state; failure leaves both snapshot and selection
// and sets the error.
QCoro::Task<void> ArchiveHistoryDialog::restore() {
    const std::optional<ArchiveVersion> version = selected();
    if (restoring_ || !version || !onRestore_ || !previewDocument()) co_return;
    // Set before the first suspension, so a click, a selection or a close request arriving during
    // the wait is turned away.
    restoring_ = true;
    error_.reset();
    refresh();

    // The dialog may be destroyed while the operation is awaited. The guard pointer, the archive
    // id, the version and a copy of the callback live in the coroutine's frame and so outlast it.
    QPointer<ArchiveHistoryDialog> self(this);
    const QString archiveId = snapshot_.current.id();
    RestoreOperation operation = onRestore_;
    std::exception_ptr failure;
    try {
        auto task = operation(*version);
        ArchiveHistory restored = co_await task;
        // Checked before anything is stored: a history of another archive counts as a failed
        // restore and leaves the shown list as it was.
        if (restored.current.id() != archiveId) throw StateError(QStringLiteral("历史版本不属于当前存档"));
        if (self) {
            snapshot_ = std::move(restored);
            // The old id may mean nothing in the new history, so the selection returns to the
            // current state. The new rows start disabled, as restoring_ is still set; the refresh
            // at the end enables them.
            selectedVersionId_.reset();
            rebuildList();
            refresh();
            // The zero delay puts the scroll behind events already waiting, such as the layout of
            // the new rows. With the dialog as context, the call is dropped if the dialog goes
            // first.
            QTimer::singleShot(0, this, [this] {
                if (isVisible()) scrollListToTop();
            });
        }
    } catch (...) {
        // Only stored here, since the message may be written to the dialog only after the guard
        // has shown that it still exists.
        failure = std::current_exception();
    }
    // A destroyed dialog ends the coroutine before any member is touched; a failure is then
    // dropped too, as there is nowhere left to show it.
    if (!self) co_return;
    if (failure) error_ = failureText(failure);
    restoring_ = false;
    refresh();
}

// Each arg fills the lowest marker left, so the calls have to keep the order of the markers. Width
// 2 with a zero as fill turns month 3 into 03.
QString ArchiveHistoryDialog::timestamp(const QDateTime& time) {
    const QDate day = time.date();
    const QTime clock = time.time();
    const QChar zero(u'0');
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(day.year())
        .arg(day.month(), 2, 10, zero)
        .arg(day.day(), 2, 10, zero)
        .arg(clock.hour(), 2, 10, zero)
        .arg(clock.minute(), 2, 10, zero)
        .arg(clock.second(), 2, 10, zero);
}

// Escape and the close button both arrive here, so this one test holds the dialog open for either.
void ArchiveHistoryDialog::reject() {
    if (restoring_) return;
    QDialog::reject();
}

// A close request from the window arrives as an event and is ignored during a restore; at other
// times QDialog passes it on to reject.
void ArchiveHistoryDialog::closeEvent(QCloseEvent* event) {
    if (restoring_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Leaves the selection marks and enabled states unset, so callers run refresh afterwards.
void ArchiveHistoryDialog::rebuildList() {
    // takeWidget hands ownership back to the caller. rows_ is emptied at once so that refresh
    // cannot reach an old row, and deleteLater lets an event that an old row is still handling
    // finish first.
    QWidget* old = scroll_->takeWidget();
    rows_.clear();
    if (old != nullptr) old->deleteLater();
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const ArchiveRecord& current = snapshot_.current;
    auto* currentRow =
        new HistoryRow(QStringLiteral("archive-history-current"), language_.text(QStringLiteral("当前版本")),
                       current.name(), timestamp(current.updatedAt()), content);
    connect(currentRow, &QAbstractButton::clicked, this, [this] { select(std::nullopt); });
    column->addWidget(currentRow);
    rows_.push_back(currentRow);
    const std::vector<ArchiveVersion> own = versions();
    const auto count = static_cast<int>(own.size());
    for (int i = 0; i < count; ++i) {
        const ArchiveVersion& version = own[static_cast<std::size_t>(i)];
        // Numbers count from the oldest while the list starts with the newest: of three versions,
        // i = 0 is labelled 3 and i = 2 is labelled 1. One added in front becomes 4 and the others
        // keep their numbers.
        const QString label = language_.text(QStringLiteral("历史版本 %1").arg(count - i));
        auto* row = new HistoryRow(QStringLiteral("archive-history-version-") + version.id(), label,
                                   version.name(), timestamp(version.createdAt()), content);
        // The id is copied into the handler, because the vector it comes from ends with this
        // function.
        connect(row, &QAbstractButton::clicked, this, [this, id = version.id()] { select(id); });
        column->addWidget(row);
        rows_.push_back(row);
    }
    if (own.empty()) {
        auto* empty = styledLabel(language_.text(QStringLiteral("没有更早的历史版本。")), 12, 400,
                                  kNoteColour, content);
        empty->setObjectName(QStringLiteral("archive-history-empty"));
        empty->setMargin(12);
        empty->setWordWrap(true);
        column->addWidget(empty);
    }
    column->addStretch(1);
    scroll_->setWidget(content);
}

void ArchiveHistoryDialog::refresh() {
    static_cast<ElidedLabel*>(archiveName_)->setFullText(snapshot_.current.name());
    close_->setEnabled(!restoring_);
    for (HistoryRow* row : rows_) {
        const QString key = row->objectName();
        const bool isCurrent = key == QStringLiteral("archive-history-current");
        // The prefix and id have to match the key built in rebuildList. With no id chosen the
        // current row is marked instead.
        row->setSelected(isCurrent ? !selectedVersionId_.has_value()
                                   : selectedVersionId_ && key == QStringLiteral("archive-history-version-") +
                                                                      *selectedVersionId_);
        row->setEnabled(!restoring_);
    }
    const std::optional<ArchiveVersion> version = selected();
    const std::optional<Formation> document = previewDocument();
    // A document that cannot be read leaves the preview's old content in place but hidden, and the
    // notice is shown instead. A map that is not found gives an empty name line.
    if (document) {
        const QString title = version ? version->name() : snapshot_.current.name();
        const BoardMap* map = BoardMap::find(document->mapId());
        const QString mapName = map != nullptr ? language_.text(map->name) : QString();
        preview_->setContent({{title, 16, 600, kText, 4}, {mapName, 12, 400, kNoteColour, 8}}, document);
    }
    preview_->setVisible(document.has_value());
    unsupported_->setVisible(!document.has_value());
    errorBlock_->setVisible(error_.has_value());
    if (error_) {
        errorLabel_->setText(language_.text(QStringLiteral("恢复失败：") + language_.text(*error_)));
    }
    restore_->setText(language_.text(restoring_ ? QStringLiteral("恢复中…") : QStringLiteral("恢复此版本")));
    restore_->setEnabled(canRestore());
    // Showing or hiding the error block changes the height left for the body, so its children are
    // placed again.
    layOutBody();
}

void ArchiveHistoryDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    layOutBody();
}

// A body 768 wide puts the list in the first 244 pixels, leaves a gap of 16 and gives the preview
// 508 from x = 260. One 400 by 500 is stacked: the preview gets the top 200 and the list 288 from
// y = 212.
void ArchiveHistoryDialog::layOutBody() {
    // Applies a pending layout now; without it body_ could still report its size from before the
    // error block changed.
    layout()->activate();
    const QRect area = body_->rect();
    QRect previewArea;
    if (area.width() >= kSideBySideWidth) {
        list_->setGeometry(0, 0, kListWidth, area.height());
        previewArea = QRect(kListWidth + 16, 0, area.width() - kListWidth - 16, area.height());
        preview_->setLayoutWidth(0);
        const int natural = preview_->naturalHeight(previewArea.width());
        preview_->setGeometry(previewArea.x(), 0, previewArea.width(), std::min(area.height(), natural));
    } else {
        // Half the height, up to the limit: a body 300 high gives the preview 150.
        const int boxHeight = std::min(area.height() / 2, kStackedPreviewMaxHeight);
        previewArea = QRect(0, 0, area.width(), boxHeight);
        preview_->setLayoutWidth(kStackedPreviewWidth);
        preview_->setGeometry(previewArea);
        const int listTop = boxHeight + 12;
        // In a very low body the gap runs past the bottom edge: a height of 20 puts the top at 22,
        // and the list gets height 0 instead of -2.
        list_->setGeometry(0, listTop, area.width(), std::max(0, area.height() - listTop));
    }
    // The notice fills the whole preview area, including what a preview of smaller natural height
    // would leave free.
    unsupported_->setGeometry(previewArea);
}

void ArchiveHistoryDialog::scrollListToTop() {
    scroll_->verticalScrollBar()->setValue(0);
}

// The history and the callback are moved into the dialog before the first suspension, but the
// language is only referenced and has to live until the dialog closes.
QCoro::Task<void> showArchiveHistoryDialog(QWidget* context, const AppLanguage& language,
                                           OriginalAssets& assets,
                                           ArchiveHistoryDialog::RestoreOperation onRestore,
                                           ArchiveHistory history) {
    QWidget* parent = context != nullptr ? context->window() : nullptr;
    auto* dialog =
        new ArchiveHistoryDialog(language, assets, std::move(history), std::move(onRestore), parent);
    dialog->setWindowModality(parent != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->resize(dialogBoxSize(parent, 800, 660));
    dialog->open();
    centreOverParent(dialog);

    // Restoring is the dialog's own business; the caller only waits for it to close.
    auto waiting = acceptedValue(dialog, [](ArchiveHistoryDialog&) { return true; });
    co_await waiting;
}

}  // namespace nuv
