// The archive browser's detail pane: the picture, facts, note and tags of one entry, its open
// buttons and its code row.
#include "library/library_browser.h"
#include "library/library_browser_parts.h"

#include "editor/formation_preview.h"
#include "library/archive_filter_dialog.h"
#include "library/formation_thumbnail.h"
#include "library/library_filter_controls.h"
#include "library/library_signs.h"
#include "library/library_widgets.h"
#include "platform/app_language.h"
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

QWidget* LibraryBrowser::preview(const LibraryEntry& entry, bool thumbnail, int width, QWidget* parent) {
    auto* box = new QFrame(parent);
    box->setObjectName(thumbnail ? QStringLiteral("library-thumbnail") : QStringLiteral("library-preview"));
    box->setFixedSize(width, width * 3 / 4);
    box->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: #E8EEE3; border-radius: 6px; }").arg(box->objectName()));
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* fill = new QVBoxLayout(box);
    fill->setContentsMargins(0, 0, 0, 0);
    const BrowserPresetPtr preset = entry.presetRef();
    if (thumbnail && thumbnails_ && preset && preset->thumbnailKey()) {
        // The preview index has the key: the formation is decoded only if the picture is drawn.
        ThumbnailSource source{
            .cacheKey = preset->thumbnailKey(),
            .loadDocument = [preset]() -> std::optional<Formation> { return preset->document(); }};
        fill->addWidget(new FormationThumbnail(*thumbnails_, std::move(source), box));
        return box;
    }
    std::optional<Formation> formation;
    try {
        formation = entry.formation();
    } catch (const std::exception&) {
        formation.reset();
    }
    if (!formation) {
        QLabel* broken = signLabel(LibrarySign::Broken, std::min(40, width / 3), box);
        broken->setObjectName(QStringLiteral("library-preview-broken"));
        fill->addWidget(broken, 0, Qt::AlignCenter);
        return box;
    }
    if (thumbnail && thumbnails_) {
        fill->addWidget(new FormationThumbnail(*thumbnails_, ThumbnailSource{.document = *formation}, box));
    } else {
        auto* board = new FormationPreview(*assets_, 6, box);
        board->setFormation(*formation);
        fill->addWidget(board);
    }
    return box;
}

QWidget* LibraryBrowser::detail(const LibraryEntry& entry, bool bordered, bool narrow, QWidget* parent) {
    auto* body = new QWidget();
    body->setObjectName(QStringLiteral("library-detail"));
    QPalette white = body->palette();
    white.setColor(QPalette::Window, Qt::white);
    body->setPalette(white);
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
    if (narrow) {
        auto* band = new QWidget(body);
        band->setFixedHeight(180);
        auto* bandRow = new QHBoxLayout(band);
        bandRow->setContentsMargins(0, 0, 0, 0);
        bandRow->addWidget(preview(entry, false, 240, band), 0, Qt::AlignCenter);
        column->addWidget(band);
    } else {
        column->addWidget(preview(entry, false, kDetailWidth - 28, body));
    }
    auto* name = new MiddleElidedLabel(entry.name(), body);
    QFont nameFont = name->font();
    nameFont.setBold(true);
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.3);
    name->setFont(nameFont);
    name->setObjectName(QStringLiteral("library-detail-name"));
    column->addWidget(name);
    int objects = 0;
    QString scene = entry.sceneName();
    int cannons = entry.summaryKnown() ? entry.cannonCount() : 0;
    try {
        if (const std::optional<Formation> formation = entry.formation()) {
            objects = static_cast<int>(formation->objects().size());
            // Before the list has read every document, this one tells its own map and count.
            if (!entry.summaryKnown()) {
                const ArchiveSummary summary = ArchiveSummary::of(*formation);
                scene = LibraryEntry::sceneNameOf(summary.mapId);
                cannons = summary.cannonCount;
            }
        }
    } catch (const std::exception&) {
        objects = 0;
    }
    const QString map = say(scene) + QStringLiteral(" · ") + say(LibraryBrowserModel::cannonLabel(cannons));
    QLabel* facts =
        smallLabel(say(map + QStringLiteral(" · ") + QString::number(objects) + QStringLiteral(" 个对象")),
                   body, kMuted);
    facts->setObjectName(QStringLiteral("library-detail-facts"));
    column->addWidget(facts);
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
        const bool adding = model_->state().addingKey == entry.id();
        QPushButton* add =
            outlinedButton(say(adding ? QStringLiteral("正在加入…") : QStringLiteral("加入我的存档")),
                           QStringLiteral("library-add-preset"), body);
        add->setEnabled(controller_->canAddPreset());
        connect(add, &QPushButton::clicked, this,
                [this, entry] { controller_->action(QStringLiteral("copy"), entry); });
        column->addWidget(add);
    } else {
        const ArchiveRecord& record = *entry.record();
        column->addWidget(boldLabel(say(QStringLiteral("备注")), 1.0, body));
        QLabel* note = smallLabel(
            record.note().isEmpty() ? say(QStringLiteral("还没有备注，添加一些布阵思路吧。")) : record.note(),
            body, record.note().isEmpty() ? kMuted : QString());
        note->setObjectName(QStringLiteral("library-detail-note"));
        column->addWidget(note);
        if (!record.tags().isEmpty()) {
            auto* chips = new QWidget(body);
            auto* flow = new FlowLayout(chips, 6);
            for (const QString& tag : record.tags()) {
                auto* chip = new LibraryChip(chips);
                chip->setObjectName(QStringLiteral("library-detail-tag:") + tag);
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
    column->addStretch(1);
    if (!bordered) {
        if (parent) body->setParent(parent);
        return body;
    }
    auto* pane = new QFrame(parent);
    pane->setObjectName(QStringLiteral("library-detail-pane"));
    pane->setFixedWidth(kDetailWidth);
    pane->setStyleSheet(
        QStringLiteral("QFrame#library-detail-pane { background: white; border-left: 1px solid #DDE4D8; }"));
    auto* paneLayout = new QVBoxLayout(pane);
    paneLayout->setContentsMargins(1, 0, 0, 0);
    auto* scroll = new QScrollArea(pane);
    scroll->setObjectName(QStringLiteral("library-detail-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(body);
    paneLayout->addWidget(scroll);
    return pane;
}

QWidget* LibraryBrowser::openActions(const LibraryEntry& entry, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const bool presetOk = entry.isArchive() || controller_->presetControlsEnabled();
    QPushButton* here =
        solidButton(say(QStringLiteral("当前页打开")), QStringLiteral("library-open-current"), box);
    here->setEnabled(presetOk);
    connect(here, &QPushButton::clicked, this, [this, entry] { controller_->openHere(entry); });
    row->addWidget(here, 1);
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
    auto* group = new QButtonGroup(box);
    const FormationFormat current = model_->state().copyFormat;
    const std::pair<FormationFormat, const char*> formats[] = {{FormationFormat::Toolkit, "NuV Toolkit 码"},
                                                               {FormationFormat::Website, "网页布阵器码"}};
    for (const auto& [format, label] : formats) {
        auto* radio = new QRadioButton(say(QString::fromUtf8(label)), box);
        radio->setObjectName(QStringLiteral("library-copy-format-") + formationFormatName(format));
        radio->setChecked(format == current);
        group->addButton(radio);
        const FormationFormat chosen = format;
        connect(radio, &QRadioButton::clicked, this, [this, chosen] {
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
    connect(copy, &QPushButton::clicked, this, [this, entry] { controller_->copyCode(entry); });
    column->addWidget(copy);
    return box;
}

void LibraryBrowser::showCodeHelp() {
    auto* dialog = new QDialog(window());
    dialog->setObjectName(QStringLiteral("library-code-help-dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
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
