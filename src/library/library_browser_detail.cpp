// The archive browser's detail pane: the picture, facts, note and tags of one entry, its open
// buttons and its code row.
#include "library/library_browser.h"
#include "library/library_browser_parts.h"
#include "library/library_document_reads.h"

#include "editor/formation_preview.h"
#include "library/archive_filter_dialog.h"
#include "library/formation_thumbnail.h"
#include "library/library_filter_controls.h"
#include "library/library_signs.h"
#include "library/library_widgets.h"
#include "platform/app_language.h"
#include "platform/app_theme.h"
#include "widgets/app_dropdown.h"
#include "widgets/message_toast.h"
#include "widgets/screen_fit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>


namespace nuv {

using namespace browser;

// --- detail

QFrame* LibraryBrowser::preview(const LibraryEntry& entry, int width, QWidget* parent) {
    // Makes just the empty frame: the entry isn't used here, and showDocument fills the box once
    // the state of its document is known.
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("library-preview"));
    // The height follows from the width as 4:3 in whole pixels, so the narrow layout's 240 gives
    // 240 * 3 / 4 = 180, the fixed height of the band that detail puts it in.
    box->setFixedSize(width, width * 3 / 4);
    // The rule is tied to the object name because QLabel is a QFrame too; a bare QFrame selector
    // would also paint the labels that showDocument puts inside.
    box->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: #E8EEE3; border-radius: 6px; }").arg(box->objectName()));
    // This covers the children as well, so the board or sign shown in the box takes no clicks.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Must stay a QVBoxLayout: showDocument casts the box's layout to that type without a check.
    auto* fill = new QVBoxLayout(box);
    fill->setContentsMargins(8, 8, 8, 8);
    Q_UNUSED(entry);
    return box;
}

// Draws one document state into the box made by preview and writes the matching facts line. It may
// run several times on the same box: detail calls it at once with what is known, then again
// whenever the reader reports this entry's document.
void LibraryBrowser::showDocument(QFrame* box, QLabel* facts, const LibraryEntry& entry,
                                  const EntryDocument& document) {
    using State = EntryDocument::State;
    // What an earlier call left in the box, such as the reading label, has to go before the new
    // content is added.
    clearLayout(box->layout());
    auto* fill = static_cast<QVBoxLayout*>(box->layout());
    std::shared_ptr<const Formation> formation = document.formation;
    State state = document.state;
    // A document can count as read while its formation is absent. Treating that as Reading keeps
    // the Read case from dereferencing a null pointer, and makes the facts line agree with the
    // picture, since both use this adjusted state.
    if (state == State::Read && !formation) state = State::Reading;  // read again for the board
    switch (state) {
        case State::Read: {
            auto* board = new FormationPreview(*assets_, 6, box);
            board->setFormation(*formation);
            // The board fills the frame to its edges, while the labels of the other states keep
            // the 8 pixel margins set by preview.
            fill->setContentsMargins(0, 0, 0, 0);
            fill->addWidget(board);
            break;
        }
        case State::Broken: {
            // The sign is 40 pixels at most and shrinks with a small box: a width of 240 gives
            // min(40, 80) = 40, a width of 90 gives 30.
            QLabel* broken = signLabel(LibrarySign::Broken, std::min(40, box->width() / 3), box);
            broken->setObjectName(QStringLiteral("library-preview-broken"));
            fill->addWidget(broken, 0, Qt::AlignCenter);
            break;
        }
        case State::Gone: {
            auto* problem = new QLabel(say(document.problem), box);
            problem->setObjectName(QStringLiteral("library-detail-problem"));
            problem->setWordWrap(true);
            problem->setAlignment(Qt::AlignCenter);
            problem->setStyleSheet(QStringLiteral("QLabel { color: #B3261E; }"));
            fill->addWidget(problem);
            break;
        }
        case State::Reading: {
            auto* reading = smallLabel(say(QStringLiteral("正在读取…")), box, kMuted);
            reading->setObjectName(QStringLiteral("library-preview-reading"));
            fill->addWidget(reading, 0, Qt::AlignCenter);
            break;
        }
    }
    // Qt leaves a child hidden when it is created under a parent that is already visible, which is
    // the case when a read finishes after the pane has appeared. Direct children are enough, as
    // showing them shows what they contain.
    for (QWidget* part : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) part->show();

    // Before the list has read every document, this one tells its own map and count.
    QString scene = entry.sceneName();
    // Zero stands in while the summary is unknown; the block below replaces it once the document
    // itself has been read.
    int cannons = entry.summaryKnown() ? entry.cannonCount() : 0;
    if (state == State::Read && !entry.summaryKnown()) {
        // A document without a map identifier is named as "pool", so the scene name is never
        // looked up with an empty identifier here.
        scene = LibraryEntry::sceneNameOf(document.summary.mapId.isEmpty() ? QStringLiteral("pool")
                                                                           : document.summary.mapId);
        cannons = document.summary.cannonCount;
    }
    const QString map = say(scene) + QStringLiteral(" · ") + say(LibraryBrowserModel::cannonLabel(cannons));
    if (state == State::Read || state == State::Broken) {
        // A broken document has no usable count, so its line ends in 0 objects rather than in
        // whatever the document carries.
        const int objects = state == State::Read ? document.objects : 0;
        facts->setText(say(map + QStringLiteral(" · ") + QString::number(objects) + QStringLiteral(" 个对象")));
    } else if (state == State::Reading) {
        facts->setText(map + QStringLiteral(" · ") + say(QStringLiteral("正在读取…")));
    } else {
        // For a document that is gone, the list's summary is the sole source left; without it the
        // line stays empty instead of showing a count of 0 that nobody has read.
        facts->setText(entry.summaryKnown() ? map : QString());
    }
}

// Builds the whole detail view of one entry from scratch. The flag narrow changes just how the
// picture is placed; bordered decides whether the result is a fixed-width scrolling pane or the
// bare body. Button handlers capture the entry by value, because the reference passed in need not
// outlive this call.
QWidget* LibraryBrowser::detail(const LibraryEntry& entry, bool bordered, bool narrow, QWidget* parent) {
    // Created without a parent because its owner is settled at the end: the scroll area when
    // bordered, otherwise the given parent.
    auto* body = new QWidget();
    body->setObjectName(QStringLiteral("library-detail"));
    QPalette white = body->palette();
    white.setColor(QPalette::Window, Qt::white);
    body->setPalette(white);
    // The white Window colour is painted only with this switched on; a plain child widget
    // otherwise lets its parent's background show through.
    body->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(14, 12, 14, 16);
    column->setSpacing(8);
    auto* head = new QHBoxLayout();
    head->addWidget(
        boldLabel(say(entry.isArchive() ? QStringLiteral("存档详情") : QStringLiteral("预制名阵")), 1.0,
                  body),
        1);
    head->addWidget(menuButton(entry, body));
    column->addLayout(head);
    QFrame* picture = nullptr;
    if (narrow) {
        auto* band = new QWidget(body);
        band->setFixedHeight(180);
        auto* bandRow = new QHBoxLayout(band);
        bandRow->setContentsMargins(0, 0, 0, 0);
        picture = preview(entry, 240, band);
        bandRow->addWidget(picture, 0, Qt::AlignCenter);
        column->addWidget(band);
    } else {
        // The pane's border takes one pixel of its width.
        picture = preview(entry, kDetailWidth - 30, body);
        column->addWidget(picture);
    }
    auto* name = new MiddleElidedLabel(entry.name(), body);
    QFont nameFont = name->font();
    nameFont.setBold(true);
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.3);
    name->setFont(nameFont);
    name->setObjectName(QStringLiteral("library-detail-name"));
    column->addWidget(name);
    // Starts empty; every path below passes this label to showDocument, which sets its text.
    QLabel* facts = smallLabel(QString(), body, kMuted);
    facts->setObjectName(QStringLiteral("library-detail-facts"));
    column->addWidget(facts);
    if (entry.isPreset()) {
        // A preset needs no waiting: it carries its own formation, so it is drawn once from what
        // the reader already knows and no signal is connected.
        EntryDocument document = reads_->known(entry);
        if (document.state == EntryDocument::State::Read && !document.formation) {
            try {
                // Supplies the board when the reader knows the document but holds no formation.
                // Without this step showDocument would fall back to the reading label, and nothing
                // on this path would ever replace it.
                document.formation = std::make_shared<const Formation>(*entry.formation());
            } catch (const std::exception&) {
                // A preset whose formation throws gets the broken sign, so one bad entry does not
                // stop the pane from being built.
                document.state = EntryDocument::State::Broken;
            }
        }
        showDocument(picture, facts, entry, document);
    } else {
        // The document is read off the GUI thread, ahead of the tiles' reads; the picture and the
        // facts wait for it, and for a busy file as long as it stays busy.
        const QString key = LibraryDocumentReads::keyOf(entry);
        // The picture is the context object, so Qt drops the connection when the picture is
        // destroyed. That is what keeps the captured raw pointers valid; the facts label belongs
        // to the same body. The signal also arrives for other entries' documents, hence the key
        // comparison.
        connect(reads_, &LibraryDocumentReads::documentRead, picture,
                [this, key, entry, picture, facts](const QString& read, const EntryDocument& document) {
                    if (read == key) showDocument(picture, facts, entry, document);
                });
        // A retry is asked for only while this entry is still unread. The value returned by want
        // is ignored here, so the pane changes solely through the documentRead connection above.
        connect(reads_, &LibraryDocumentReads::retryDue, picture, [this, entry] {
            if (reads_->known(entry).state == EntryDocument::State::Reading) reads_->want(entry, true, true);
        });
        // Called after both connections are in place, so a result signalled from this point on
        // reaches the pane; the returned state is drawn straight away.
        showDocument(picture, facts, entry, reads_->want(entry, true, true));
    }
    QLabel* when = smallLabel(
        entry.isArchive() ? say(QStringLiteral("修改于 ") + LibraryBrowserController::date(entry.updated()))
                          : say(QStringLiteral("原站经典布阵 · 完整阵型")),
        body, kMuted);
    when->setObjectName(QStringLiteral("library-detail-date"));
    column->addWidget(when);
    if (entry.isPreset()) {
        column->addWidget(
            smallLabel(say(QStringLiteral("使用模板会创建可编辑副本，也可以加入我的存档。")), body));
        column->addWidget(openActions(entry, body));
        column->addWidget(formationCodeActions(entry, body));
        // The label depends on whether this very preset is being added, whereas the enabled state
        // comes from the controller. A button can therefore be disabled and still show its normal
        // text.
        const bool adding = model_->state().addingKey == entry.id();
        QPushButton* add =
            outlinedButton(say(adding ? QStringLiteral("正在加入…") : QStringLiteral("加入我的存档")),
                           QStringLiteral("library-add-preset"), body);
        add->setEnabled(controller_->canAddPreset());
        connect(add, &QPushButton::clicked, this,
                [this, entry] { controller_->action(QStringLiteral("copy"), entry); });
        column->addWidget(add);
    } else {
        // Dereferenced without a check: this branch relies on every entry that is not a preset
        // having a record.
        const ArchiveRecord& record = *entry.record();
        column->addWidget(boldLabel(say(QStringLiteral("备注")), 1.0, body));
        // A long note is cut after a few lines; the whole note is its tooltip.
        auto* note = new ClampedTextLabel(
            record.note().isEmpty() ? say(QStringLiteral("还没有备注，添加一些布阵思路吧。")) : record.note(), 8,
            body);
        note->setFont(smallFont(note->font()));
        // Muting marks the placeholder as such; a note the user wrote keeps the normal text
        // colour.
        if (record.note().isEmpty()) note->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(kMuted));
        note->setObjectName(QStringLiteral("library-detail-note"));
        column->addWidget(note);
        // Without tags no chip container is added, since even an empty one would cost an extra 8
        // pixel gap in the column.
        if (!record.tags().isEmpty()) {
            auto* chips = new QWidget(body);
            auto* flow = new FlowLayout(chips, 6);
            for (const QString& tag : record.tags()) {
                auto* chip = new LibraryChip(chips);
                chip->setObjectName(QStringLiteral("library-detail-tag:") + tag);
                // A tag is the user's own text, so unlike the captions around it, it does not go
                // through say.
                chip->setLabel(tag);
                connect(chip, &QAbstractButton::clicked, this, [this, tag] { model_->openTag(tag); });
                flow->addWidget(chip);
            }
            column->addWidget(chips);
        }
        auto* edits = new QHBoxLayout();
        QPushButton* tags =
            outlinedButton(say(QStringLiteral("设置标签")), QStringLiteral("library-edit-tags"), body);
        connect(tags, &QPushButton::clicked, this,
                [this, entry] { controller_->action(QStringLiteral("tags"), entry); });
        QPushButton* metadata = outlinedButton(say(QStringLiteral("编辑名称、备注与标签")),
                                               QStringLiteral("library-edit-metadata"), body);
        connect(metadata, &QPushButton::clicked, this,
                [this, entry] { controller_->action(QStringLiteral("metadata"), entry); });
        auto* editColumn = new QVBoxLayout();
        editColumn->addWidget(tags);
        editColumn->addWidget(metadata);
        edits->addLayout(editColumn, 1);
        column->addLayout(edits);
        column->addWidget(openActions(entry, body));
        column->addWidget(formationCodeActions(entry, body));
        column->addWidget(
            smallLabel(say(QStringLiteral("编辑修改会自动保存；另存为可创建独立副本。")), body, kMuted));
    }
    // Takes up spare height, so short content stays at the top instead of being spread over the
    // pane.
    column->addStretch(1);
    if (!bordered) {
        // With a null parent the body is returned without an owner, and the caller has to take it
        // over.
        if (parent) body->setParent(parent);
        return body;
    }
    auto* pane = new QFrame(parent);
    pane->setObjectName(QStringLiteral("library-detail-pane"));
    pane->setFixedWidth(kDetailWidth);
    pane->setStyleSheet(
        QStringLiteral("QFrame#library-detail-pane { background: white; border-left: 1px solid #DDE4D8; }"));
    auto* paneLayout = new QVBoxLayout(pane);
    // The one pixel on the left keeps the scroll area from covering the border line drawn by the
    // style sheet.
    paneLayout->setContentsMargins(1, 0, 0, 0);
    auto* scroll = new QScrollArea(pane);
    scroll->setObjectName(QStringLiteral("library-detail-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the width of the viewport. As the horizontal scroll bar is off, content
    // that cannot shrink to that width would be cut off rather than scrolled to.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of the body here.
    scroll->setWidget(body);
    paneLayout->addWidget(scroll);
    return pane;
}

QWidget* LibraryBrowser::openActions(const LibraryEntry& entry, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // Archives can always be opened; presets depend on the owner having supplied onPresetAction.
    const bool presetOk = entry.isArchive() || controller_->presetControlsEnabled();
    QPushButton* here =
        solidButton(say(QStringLiteral("当前页打开")), QStringLiteral("library-open-current"), box);
    here->setEnabled(presetOk);
    connect(here, &QPushButton::clicked, this, [this, entry] { controller_->openHere(entry); });
    row->addWidget(here, 1);
    // A preset always shows the new-tab button, disabled if its controls are. An archive shows it
    // only if the owner set onOpenArchiveInNewTab; otherwise the first button takes the whole row.
    if (entry.isPreset() || controller_->callbacks().onOpenArchiveInNewTab) {
        QPushButton* tab =
            outlinedButton(say(QStringLiteral("新页打开")), QStringLiteral("library-open-tab"), box);
        tab->setEnabled(presetOk);
        connect(tab, &QPushButton::clicked, this, [this, entry] { controller_->openInNewTab(entry); });
        row->addWidget(tab, 1);
    }
    return box;
}

QWidget* LibraryBrowser::formationCodeActions(const LibraryEntry& entry, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* choices = new QHBoxLayout();
    // A button group is exclusive by default, so checking one format unchecks the other.
    auto* group = new QButtonGroup(box);
    const FormationFormat current = model_->state().copyFormat;
    const std::pair<FormationFormat, const char*> formats[] = {{FormationFormat::Toolkit, "NuV Toolkit 码"},
                                                               {FormationFormat::Website, "网页布阵器码"}};
    for (const auto& [format, label] : formats) {
        auto* radio = new QRadioButton(say(QString::fromUtf8(label)), box);
        radio->setObjectName(QStringLiteral("library-copy-format-") + formationFormatName(format));
        radio->setFont(themeFont(radio->font(), TextSize::Body));
        radio->setChecked(format == current);
        group->addButton(radio);
        // A plain copy for the handler: the loop's binding refers to an element of the local
        // array, which is gone by the time of a click.
        const FormationFormat chosen = format;
        // Uses clicked rather than toggled, so the setChecked call above and the automatic
        // unchecking of the other button do not reach the model.
        connect(radio, &QRadioButton::clicked, this, [this, chosen] {
            // Clicking the radio that is already checked still emits clicked; the comparison
            // spares the model an update that changes nothing.
            if (model_->state().copyFormat != chosen)
                model_->update([chosen](LibraryBrowserState& s) { s.copyFormat = chosen; });
        });
        choices->addWidget(radio);
    }
    choices->addStretch(1);
    const QString helpText = say(QStringLiteral("NuV Toolkit 码用于标准植物布局；网页码可保留僵尸和外观。"));
    QPushButton* help = iconButton(LibrarySign::Help, QStringLiteral("library-code-help"), helpText, box);
    connect(help, &QPushButton::clicked, this, &LibraryBrowser::showCodeHelp);
    choices->addWidget(help);
    column->addLayout(choices);
    QPushButton* copy =
        outlinedButton(say(QStringLiteral("复制阵型码")), QStringLiteral("library-copy-code"), box);
    copy->setEnabled(entry.isArchive() || controller_->presetControlsEnabled());
    // The format is not passed along; the choice made above lives in the model state as
    // copyFormat.
    connect(copy, &QPushButton::clicked, this, [this, entry] { controller_->copyCode(entry); });
    column->addWidget(copy);
    return box;
}

void LibraryBrowser::showCodeHelp() {
    auto* dialog = new QDialog(window());
    dialog->setObjectName(QStringLiteral("library-code-help-dialog"));
    // The dialog is shown with open(), which returns at once, so it must live on the heap and
    // delete itself; accept from the close button triggers this too.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Blocks input to the browser's own window while the help is up and leaves other top-level
    // windows usable.
    dialog->setWindowModality(Qt::WindowModal);
    auto* column = new QVBoxLayout(dialog);
    QLabel* text =
        new QLabel(say(QStringLiteral("NuV Toolkit 码用于标准植物布局；网页码可保留僵尸和外观。")), dialog);
    text->setWordWrap(true);
    column->addWidget(text);
    QPushButton* close =
        textButton(say(QStringLiteral("关闭")), QStringLiteral("library-code-help-close"), dialog);
    connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    column->addWidget(close, 0, Qt::AlignRight);
    dialog->open();
}


}  // namespace nuv
