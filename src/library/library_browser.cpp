#include "library/library_browser.h"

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

namespace {

constexpr int kRailWidth = 130;
constexpr int kCompactRailWidth = 64;
constexpr int kDetailWidth = 280;
constexpr int kButtonHeight = 32;
const QColor kSeed(0x37, 0x6B, 0x50);
const QColor kPage(0xF7, 0xF8, 0xF3);
const QString kMuted = QStringLiteral("#6B7468");

// Takes a widget out of use: hidden at once, nameless (so lookups by key find only live
// controls), deleted later (it may be the sender of the click that rebuilds it).
void retire(QWidget* widget) {
    if (widget == nullptr) return;
    widget->hide();
    widget->setObjectName(QString());
    for (QObject* child : widget->findChildren<QObject*>()) child->setObjectName(QString());
    widget->deleteLater();
}

// Puts a rebuilt part into its host and shows it at once (a layout would show it only later).
void mount(QWidget* host, QWidget* part) {
    host->layout()->addWidget(part);
    if (host->isVisible()) part->show();
}

void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) retire(widget);
        if (QLayout* inner = item->layout()) clearLayout(inner);
        delete item;
    }
}

QPushButton* outlinedButton(const QString& text, const QString& key, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(key);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(kButtonHeight);
    button->setStyleSheet(QStringLiteral(
        "QPushButton { color: #2F5538; background: white; border: 1px solid #BCCBB7; border-radius: 6px; "
        "padding: 4px 12px; }"
        "QPushButton:hover { background: #E6EEE3; }"
        "QPushButton:disabled { color: #9AA597; border-color: #D5DDD0; }"));
    return button;
}

QPushButton* solidButton(const QString& text, const QString& key, QWidget* parent) {
    QPushButton* button = filledButton(text, key, parent);
    button->setMinimumHeight(kButtonHeight);
    return button;
}

QPushButton* iconButton(LibrarySign sign, const QString& key, const QString& tooltip, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(key);
    button->setIcon(librarySignIcon(sign, 18));
    button->setIconSize(QSize(18, 18));
    button->setToolTip(tooltip);
    button->setFlat(true);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(kButtonHeight, kButtonHeight);
    button->setStyleSheet(
        QStringLiteral("QPushButton { border: none; border-radius: 6px; }"
                       "QPushButton:hover { background: #E6EEE3; }"));
    return button;
}

QLabel* signLabel(LibrarySign sign, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(librarySignPixmap(sign, size));
    label->setFixedSize(size, size);
    return label;
}

QLabel* boldLabel(const QString& text, double scale, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * scale);
    label->setFont(font);
    return label;
}

// One line that never widens its column: a text too long for it loses its middle, so that its
// beginning and its distinguishing end both stay in sight; the whole text is the tooltip.
class MiddleElidedLabel : public QLabel {
  public:
    MiddleElidedLabel(QString text, QWidget* parent) : QLabel(parent), full_(std::move(text)) {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(full_);
        setText(full_);
    }
    QSize minimumSizeHint() const override { return {0, fontMetrics().height()}; }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(full_), fontMetrics().height()}; }

  protected:
    void changeEvent(QEvent* event) override {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange) elide();
    }
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        elide();
    }

  private:
    void elide() { setText(fontMetrics().elidedText(full_, Qt::ElideMiddle, std::max(width(), 0))); }

    QString full_;
};

}  // namespace

// --- browser

LibraryBrowser::LibraryBrowser(AppLanguage& language, OriginalAssets& assets, LibraryBrowserInputs inputs,
                               LibraryBrowserCallbacks callbacks, FormationThumbnailCache* thumbnails,
                               QWidget* parent)
    : QWidget(parent),
      language_(&language),
      assets_(&assets),
      thumbnails_(thumbnails),
      model_(new LibraryBrowserModel(std::move(inputs), this)),
      controller_(new LibraryBrowserController(language, *model_, std::move(callbacks), this)) {
    setObjectName(QStringLiteral("library-browser"));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kPage);
    palette.setColor(QPalette::Highlight, kSeed);
    palette.setColor(QPalette::Button, QColor(0xFA, 0xFC, 0xF7));
    setPalette(palette);
    setAutoFillBackground(true);
    QFont font = this->font();
    font.setPointSize(12);
    setFont(font);
    bodyLayout_ = new QVBoxLayout(this);
    bodyLayout_->setContentsMargins(0, 0, 0, 0);
    // The width decides the layout, so a wide layout's minimum must not hold the browser wide.
    bodyLayout_->setSizeConstraint(QLayout::SetNoConstraint);
    controller_->setMessages([this](const QString& text) { showMessageToast(this, text); });
    connect(model_, &LibraryBrowserModel::changed, this, &LibraryBrowser::refresh);
    layout_ = LibraryLayout::at(width(), controller_->isPicker());
    rebuildAll();
}

LibraryBrowser::~LibraryBrowser() = default;

QString LibraryBrowser::say(const QString& source) const {
    return language_ ? language_->text(source) : source;
}

QAbstractScrollArea* LibraryBrowser::listScroll() const {
    return layout_.kind == LibraryLayout::Kind::Narrow ? results_ : nullptr;
}

void LibraryBrowser::setInputs(LibraryBrowserInputs inputs) {
    const bool chromeChanges = inputs.showTitle != model_->inputs().showTitle;
    ++inputsGeneration_;
    model_->setInputs(std::move(inputs));
    if (chromeChanges) rebuildAll();
}

void LibraryBrowser::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const LibraryLayout next = LibraryLayout::at(width(), controller_->isPicker());
    if (next != layout_) {
        layout_ = next;
        rebuildAll();
    }
}

void LibraryBrowser::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shownOnce_) {
        shownOnce_ = true;
        model_->firstShown();
    }
}

void LibraryBrowser::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange && built_) rebuildAll();
    QWidget::changeEvent(event);
}

void LibraryBrowser::rebuildAll() {
    retire(body_);
    search_ = nullptr;
    sortDropdown_ = nullptr;
    sortMenu_ = narrowFilter_ = nullptr;
    refresh_ = export_ = narrowClear_ = nullptr;
    error_ = narrowSummary_ = detailTitle_ = pickerCount_ = nullptr;
    railHost_ = tabsHost_ = barHost_ = detailHost_ = listPage_ = detailPage_ = nullptr;
    results_ = nullptr;
    detailScroll_ = nullptr;
    resultsCaption_ = nullptr;
    emptyHost_ = nullptr;
    besideSignature_.clear();
    narrowSignature_.clear();
    pages_ = nullptr;
    switch (layout_.kind) {
        case LibraryLayout::Kind::Picker:
            body_ = buildPicker();
            break;
        case LibraryLayout::Kind::Narrow:
            body_ = buildNarrow();
            break;
        case LibraryLayout::Kind::Wide:
            body_ = buildWide();
            break;
    }
    bodyLayout_->addWidget(body_);
    built_ = true;
    refresh();
}

// --- the three bodies

QWidget* LibraryBrowser::buildWide() {
    auto* body = new QWidget(this);
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    railHost_ = new QWidget(body);
    railHost_->setObjectName(QStringLiteral("library-rail"));
    railHost_->setFixedWidth(layout_.compactRail ? kCompactRailWidth : kRailWidth);
    railHost_->setAutoFillBackground(true);
    QPalette railPalette = railHost_->palette();
    railPalette.setColor(QPalette::Window, QColor(0xEC, 0xF1, 0xE7));
    railHost_->setPalette(railPalette);
    new QVBoxLayout(railHost_);
    row->addWidget(railHost_);

    auto* column = new QWidget(body);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(16, 12, 16, 0);
    columnLayout->setSpacing(8);
    columnLayout->addWidget(header());
    barHost_ = new QWidget(column);
    auto* barLayout = new QVBoxLayout(barHost_);
    barLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->addWidget(barHost_);
    columnLayout->addWidget(resultsBlock(QStringLiteral("library-results"), column), 1);
    row->addWidget(column, 1);

    if (layout_.detailBeside) {
        detailHost_ = new QWidget(body);
        detailHost_->setFixedWidth(kDetailWidth);
        auto* detailLayout = new QVBoxLayout(detailHost_);
        detailLayout->setContentsMargins(0, 0, 0, 0);
        row->addWidget(detailHost_);
    }
    return body;
}

QWidget* LibraryBrowser::buildNarrow() {
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(body);
    column->addWidget(pages_);

    listPage_ = new QWidget(pages_);
    listPage_->setObjectName(QStringLiteral("library-narrow-list"));
    auto* list = new QVBoxLayout(listPage_);
    list->setContentsMargins(12, 8, 12, 0);
    list->setSpacing(6);
    list->addWidget(narrowHeader());
    tabsHost_ = new QWidget(listPage_);
    tabsHost_->setFixedHeight(36);
    new QHBoxLayout(tabsHost_);
    tabsHost_->layout()->setContentsMargins(0, 0, 0, 0);
    tabsHost_->layout()->setSpacing(0);
    list->addWidget(tabsHost_);
    list->addWidget(narrowSearch());
    barHost_ = new QWidget(listPage_);
    auto* barLayout = new QVBoxLayout(barHost_);
    barLayout->setContentsMargins(0, 0, 0, 0);
    list->addWidget(barHost_);
    list->addWidget(resultsBlock(QStringLiteral("library-results"), listPage_), 1);
    pages_->addWidget(listPage_);

    detailPage_ = new QWidget(pages_);
    detailPage_->setObjectName(QStringLiteral("library-narrow-detail"));
    auto* detailColumn = new QVBoxLayout(detailPage_);
    detailColumn->setContentsMargins(0, 0, 0, 0);
    detailColumn->setSpacing(0);
    auto* bar = new QWidget(detailPage_);
    bar->setFixedHeight(42);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(6, 0, 12, 0);
    QPushButton* back = iconButton(LibrarySign::Back, QStringLiteral("library-detail-back"),
                                   say(QStringLiteral("返回列表")), bar);
    connect(back, &QPushButton::clicked, this,
            [this] { model_->update([](LibraryBrowserState& s) { s.narrowDetail = false; }); });
    barRow->addWidget(back);
    detailTitle_ = new QLabel(bar);
    detailTitle_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont titleFont = detailTitle_->font();
    titleFont.setBold(true);
    detailTitle_->setFont(titleFont);
    barRow->addWidget(detailTitle_, 1);
    detailColumn->addWidget(bar);
    detailScroll_ = new QScrollArea(detailPage_);
    detailScroll_->setObjectName(QStringLiteral("library-detail-scroll"));
    detailScroll_->setFrameShape(QFrame::NoFrame);
    detailScroll_->setWidgetResizable(true);
    detailScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    detailColumn->addWidget(detailScroll_, 1);
    pages_->addWidget(detailPage_);
    return body;
}

QWidget* LibraryBrowser::buildPicker() {
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(12, 8, 12, 0);
    column->setSpacing(6);
    column->addWidget(narrowSearch());
    pickerCount_ = smallLabel(QString(), body, kMuted);
    column->addWidget(pickerCount_);
    column->addWidget(resultsBlock(QStringLiteral("preset-picker-results"), body), 1);
    return body;
}

// --- header parts

QLineEdit* LibraryBrowser::searchField(QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QStringLiteral("library-search"));
    field->setPlaceholderText(say(QStringLiteral("搜索名称、备注或标签")));
    field->setClearButtonEnabled(true);
    field->setMinimumHeight(kButtonHeight);
    field->setText(model_->state().query);
    connect(field, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text != model_->state().query) model_->setQuery(text);
    });
    search_ = field;
    return field;
}

QPushButton* LibraryBrowser::refreshButton(QWidget* parent) {
    refresh_ = iconButton(LibrarySign::Refresh, QStringLiteral("library-refresh"),
                          say(QStringLiteral("刷新存档库")), parent);
    connect(refresh_, &QPushButton::clicked, this, [this] {
        if (!model_->state().refreshing) launchGuarded(controller_->refresh(), "refresh");
    });
    return refresh_;
}

QPushButton* LibraryBrowser::importButton(bool iconOnly, QWidget* parent) {
    QPushButton* button = iconOnly ? iconButton(LibrarySign::Import, QStringLiteral("library-import"),
                                                say(QStringLiteral("导入")), parent)
                                   : outlinedButton(say(QStringLiteral("导入")) + QStringLiteral(" ▾"),
                                                    QStringLiteral("library-import"), parent);
    connect(button, &QPushButton::clicked, this, [this, button] {
        popupMenu(controller_->importItems(), button->mapToGlobal(QPoint(0, button->height())), false,
                  [this](const QString& key) { controller_->importSelected(key); });
    });
    return button;
}

QPushButton* LibraryBrowser::exportButton(QWidget* parent) {
    export_ = outlinedButton(QString(), QStringLiteral("library-export"), parent);
    export_->setToolTip(say(QStringLiteral("导出")));
    QPushButton* button = export_;
    connect(button, &QPushButton::clicked, this, [this, button] {
        popupMenu(controller_->exportItems(), button->mapToGlobal(QPoint(0, button->height())), false,
                  [this](const QString& key) { controller_->exportSelected(key); });
    });
    return button;
}

QPushButton* LibraryBrowser::settingsButton(QWidget* parent) {
    QPushButton* button = iconButton(LibrarySign::Settings, QStringLiteral("library-settings"),
                                     say(QStringLiteral("设置")), parent);
    connect(button, &QPushButton::clicked, this,
            [this] { launchGuarded(controller_->openSettings(), "settings"); });
    return button;
}

QLabel* LibraryBrowser::errorLabel(QWidget* parent, int maxLines) {
    error_ = new QLabel(parent);
    error_->setObjectName(QStringLiteral("library-error"));
    error_->setWordWrap(true);
    error_->setStyleSheet(QStringLiteral("QLabel { color: #B3261E; }"));
    error_->setMaximumHeight(error_->fontMetrics().lineSpacing() * maxLines + 4);
    return error_;
}

QWidget* LibraryBrowser::header() {
    const LibraryBrowserCallbacks& cb = controller_->callbacks();
    auto* header = new QWidget(this);
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* controls = new QHBoxLayout();
    controls->setSpacing(8);
    if (model_->inputs().showTitle)
        controls->addWidget(boldLabel(say(QStringLiteral("存档库")), 1.3, header));
    QPushButton* create = solidButton(say(QStringLiteral("新建阵型")), QStringLiteral("library-new"), header);
    connect(create, &QPushButton::clicked, this, [this] {
        if (controller_->callbacks().onNewFormation) controller_->callbacks().onNewFormation();
    });
    controls->addWidget(create);
    controls->addWidget(importButton(false, header));
    if (cb.onExportArchives) controls->addWidget(exportButton(header));
    controls->addStretch(1);
    if (cb.onSettings) controls->addWidget(settingsButton(header));
    controls->addWidget(refreshButton(header));
    column->addLayout(controls);
    column->addWidget(
        smallLabel(say(QStringLiteral("整理你的布阵灵感，随时接着上一次创作。")), header, kMuted));
    auto* searchRow = new QHBoxLayout();
    searchRow->setSpacing(8);
    searchRow->addWidget(searchField(header), 1);
    sortDropdown_ = new AppDropdown(header);
    sortDropdown_->setKey(QStringLiteral("library-sort"));
    sortDropdown_->setMinimumHeight(kButtonHeight);
    sortDropdown_->setOnChanged(
        [this](const QVariant& value) { model_->setSortKey(static_cast<LibrarySortKey>(value.toInt())); });
    searchRow->addWidget(sortDropdown_);
    column->addLayout(searchRow);
    auto* filters = new QHBoxLayout();
    filters->setSpacing(8);
    filters->addWidget(new LibraryFilterRow(*language_, *model_, header), 1);
    filters->addWidget(new LibraryTagButton(*language_, *model_, this, header));
    column->addLayout(filters);
    column->addWidget(errorLabel(header, 3));
    return header;
}

QWidget* LibraryBrowser::narrowHeader() {
    const LibraryBrowserCallbacks& cb = controller_->callbacks();
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const bool title = model_->inputs().showTitle;
    if (title) {
        row->addWidget(signLabel(LibrarySign::Grass, 22, header));
        row->addWidget(boldLabel(say(QStringLiteral("存档库")), 1.2, header));
        row->addStretch(1);
    }
    QPushButton* create = solidButton(say(QStringLiteral("新建")), QStringLiteral("library-new"), header);
    connect(create, &QPushButton::clicked, this, [this] {
        if (controller_->callbacks().onNewFormation) controller_->callbacks().onNewFormation();
    });
    row->addWidget(create);
    row->addWidget(importButton(true, header));
    if (cb.onExportArchives) row->addWidget(exportButton(header));
    if (!title) row->addStretch(1);
    if (cb.onSettings) row->addWidget(settingsButton(header));
    row->addWidget(refreshButton(header));
    return header;
}

QWidget* LibraryBrowser::narrowCategories() {
    auto* tabs = new QWidget(tabsHost_);
    auto* row = new QHBoxLayout(tabs);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const LibraryBrowserState& s = model_->state();
    struct Tab {
        LibrarySection section;
        const char* label;
        qsizetype count;
    };
    const Tab entries[] = {{LibrarySection::Presets, "预制", model_->inputs().presets.size()},
                           {LibrarySection::Archives, "我的", model_->inputs().archives.size()}};
    for (const Tab& tab : entries) {
        const QString name = librarySectionText(tab.section);
        auto* button = new QPushButton(
            say(QString::fromUtf8(tab.label)) + QStringLiteral(" ") + QString::number(tab.count), tabs);
        button->setObjectName(QStringLiteral("library-section-") + name);
        button->setToolTip(say(name));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFixedHeight(36);
        const bool current = s.section == tab.section;
        button->setStyleSheet(
            current ? QStringLiteral("QPushButton { border: none; border-bottom: 2px solid #376B50; "
                                     "color: #1F3A26; font-weight: bold; }")
                    : QStringLiteral(
                          "QPushButton { border: none; border-bottom: 1px solid #DDE4D8; color: #6B7468; }"));
        const LibrarySection section = tab.section;
        connect(button, &QPushButton::clicked, this, [this, section] { model_->chooseSection(section); });
        row->addWidget(button, 1);
    }
    return tabs;
}

QWidget* LibraryBrowser::narrowSearch() {
    auto* block = new QWidget(this);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* row = new QHBoxLayout();
    row->setSpacing(6);
    row->addWidget(searchField(block), 1);
    QPushButton* filter =
        outlinedButton(say(QStringLiteral("筛选")), QStringLiteral("library-filter-toggle"), block);
    narrowFilter_ = filter;
    connect(filter, &QPushButton::clicked, this,
            [this] { launchGuarded(showFilters(this, *language_, *model_), "filters"); });
    row->addWidget(filter);
    sortMenu_ =
        iconButton(LibrarySign::Sort, QStringLiteral("library-sort"), say(QStringLiteral("排序")), block);
    QPushButton* sort = sortMenu_;
    connect(sort, &QPushButton::clicked, this, [this, sort] {
        const bool presets = model_->state().section == LibrarySection::Presets;
        QList<LibraryMenuItem> items{
            {QStringLiteral("0"), presets ? QStringLiteral("原站顺序") : QStringLiteral("最近修改"), true,
             QStringLiteral("library-sort-recent"),
             model_->state().sortKey == LibrarySortKey::RecentlyModified},
            {QStringLiteral("1"), QStringLiteral("名称"), true, QStringLiteral("library-sort-name"),
             model_->state().sortKey == LibrarySortKey::Name},
        };
        popupMenu(items, sort->mapToGlobal(QPoint(0, sort->height())), false, [this](const QString& key) {
            model_->setSortKey(static_cast<LibrarySortKey>(key.toInt()));
        });
    });
    row->addWidget(sort);
    column->addLayout(row);
    auto* tags = new QHBoxLayout();
    tags->setSpacing(6);
    tags->addWidget(new LibraryTagButton(*language_, *model_, this, block));
    narrowSummary_ = new QLabel(block);
    narrowSummary_->setObjectName(QStringLiteral("library-filter-summary"));
    narrowSummary_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    narrowSummary_->setStyleSheet(QStringLiteral("QLabel { color: #2F5538; font-weight: bold; }"));
    tags->addWidget(narrowSummary_, 1);
    narrowClear_ =
        textButton(say(QStringLiteral("清除筛选")), QStringLiteral("library-clear-filters"), block);
    connect(narrowClear_, &QPushButton::clicked, this, [this] { model_->clearFilters(); });
    tags->addWidget(narrowClear_);
    tags->addStretch(0);
    column->addLayout(tags);
    column->addWidget(errorLabel(block, 2));
    return block;
}

QWidget* LibraryBrowser::rail(bool compact) {
    auto* rail = new QWidget(railHost_);
    auto* column = new QVBoxLayout(rail);
    column->setContentsMargins(8, 14, 8, 12);
    column->setSpacing(6);
    auto* top = new QHBoxLayout();
    top->addWidget(signLabel(LibrarySign::Grass, 26, rail), 0, compact ? Qt::AlignHCenter : Qt::AlignLeft);
    if (!compact) top->addWidget(boldLabel(say(QStringLiteral("存档库")), 1.15, rail), 1);
    column->addLayout(top);
    column->addSpacing(10);
    struct Item {
        LibrarySection section;
        LibrarySign sign;
        qsizetype count;
    };
    const Item items[] = {
        {LibrarySection::Presets, LibrarySign::Presets, model_->inputs().presets.size()},
        {LibrarySection::Archives, LibrarySign::Archives, model_->inputs().archives.size()}};
    for (const Item& item : items) {
        const QString name = librarySectionText(item.section);
        const bool current = model_->state().section == item.section;
        auto* button = new QPushButton(rail);
        button->setObjectName(QStringLiteral("library-section-") + name);
        button->setToolTip(say(name));
        button->setIcon(librarySignIcon(item.sign, 20, current ? QColor(Qt::white) : kSeed));
        button->setIconSize(QSize(20, 20));
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumHeight(40);
        QFont small = button->font();
        small.setPointSize(10);
        button->setFont(small);
        if (!compact) button->setText(say(name) + QStringLiteral(" ") + QString::number(item.count));
        button->setStyleSheet(
            current ? QStringLiteral("QPushButton { background: #376B50; color: white; border: none; "
                                     "border-radius: 8px; text-align: left; padding: 4px 6px; }")
                    : QStringLiteral("QPushButton { background: transparent; color: #2E362C; border: none; "
                                     "border-radius: 8px; text-align: left; padding: 4px 6px; }"
                                     "QPushButton:hover { background: #DDE8D9; }"));
        const LibrarySection section = item.section;
        connect(button, &QPushButton::clicked, this, [this, section] { model_->chooseSection(section); });
        column->addWidget(button);
    }
    column->addStretch(1);
    if (!compact) {
        column->addWidget(smallLabel(say(QStringLiteral("自动保存修改")), rail, kMuted));
        column->addWidget(smallLabel(say(QStringLiteral("历史版本可回退")), rail, kMuted));
    }
    return rail;
}

// --- rebuild

void LibraryBrowser::refreshChrome() {
    const LibraryBrowserState& s = model_->state();
    if (search_ && search_->text() != s.query) {
        const QSignalBlocker block(search_);
        search_->setText(s.query);
    }
    if (sortDropdown_) {
        // Refilled only when the first label changes: this may run inside the drop-down's own
        // choice signal.
        const QString recent = say(s.section == LibrarySection::Presets ? QStringLiteral("原站顺序")
                                                                        : QStringLiteral("最近修改"));
        if (sortDropdown_->count() != 2 || sortDropdown_->itemText(0) != recent) {
            sortDropdown_->setItems({{static_cast<int>(LibrarySortKey::RecentlyModified), recent},
                                     {static_cast<int>(LibrarySortKey::Name), say(QStringLiteral("名称"))}});
        }
        if (sortDropdown_->value() != QVariant(static_cast<int>(s.sortKey)))
            sortDropdown_->setValue(static_cast<int>(s.sortKey));
    }
    // Scenes and cannon counts are offered once every archive's are known.
    if (narrowFilter_) narrowFilter_->setEnabled(!model_->summariesPending());
    if (refresh_) {
        refresh_->setEnabled(!s.refreshing);
        refresh_->setIcon(librarySignIcon(s.refreshing ? LibrarySign::Progress : LibrarySign::Refresh, 18));
    }
    if (export_) {
        export_->setText(say(s.exporting ? QStringLiteral("正在导出…") : QStringLiteral("导出")) +
                         QStringLiteral(" ▾"));
        export_->setEnabled(controller_->exportMenuEnabled());
    }
    if (error_) {
        const auto& text = model_->inputs().errorText;
        error_->setVisible(text.has_value());
        error_->setText(text ? say(*text) : QString());
    }
    if (narrowSummary_ && language_) {
        const QString summary = model_->filterSummary(*language_);
        narrowSummary_->setText(summary);
        narrowSummary_->setToolTip(summary);
        narrowSummary_->setVisible(!summary.isEmpty());
        narrowClear_->setVisible(!summary.isEmpty());
    }
}

void LibraryBrowser::refresh() {
    if (!built_) return;
    refreshChrome();
    const QList<LibraryEntry> rows = model_->filtered();
    const std::optional<LibraryEntry> shown =
        layout_.kind == LibraryLayout::Kind::Picker ? std::nullopt : controller_->shownEntry(rows);
    if (railHost_) {
        clearLayout(railHost_->layout());
        railHost_->layout()->setContentsMargins(0, 0, 0, 0);
        mount(railHost_, rail(layout_.compactRail));
    }
    if (tabsHost_) {
        clearLayout(tabsHost_->layout());
        mount(tabsHost_, narrowCategories());
    }
    if (barHost_) {
        clearLayout(barHost_->layout());
        QWidget* bar = selectionBarWidget(rows, barHost_);
        if (bar) mount(barHost_, bar);
        barHost_->setVisible(bar != nullptr);
    }
    if (pickerCount_) {
        pickerCount_->setText(say(QStringLiteral("共 ") + QString::number(rows.size()) +
                                  QStringLiteral(" 个阵型 · 点击在当前页打开")));
    }
    showRows(rows, shown);
    const QString signature = detailSignature(shown);
    if (detailHost_ && signature != besideSignature_) {
        besideSignature_ = signature;
        clearLayout(detailHost_->layout());
        if (shown) mount(detailHost_, detail(*shown, true, false, detailHost_));
        detailHost_->setVisible(shown.has_value());
    }
    if (pages_) {
        const bool showDetail = model_->state().narrowDetail && shown.has_value();
        if (signature != narrowSignature_) {
            narrowSignature_ = signature;
            if (shown) {
                detailTitle_->setText(detailTitle_->fontMetrics().elidedText(
                    shown->name(), Qt::ElideRight, std::max(80, detailTitle_->width())));
                replaceContent(detailScroll_, detail(*shown, false, true, nullptr), true);
            } else {
                replaceContent(detailScroll_, new QWidget(), false);
            }
        }
        // The hidden list page keeps its rows; its list gives back its thumbnails while hidden.
        pages_->setCurrentWidget(showDetail ? detailPage_ : listPage_);
    }
}

QString LibraryBrowser::detailSignature(const std::optional<LibraryEntry>& shown) const {
    if (!shown) return QStringLiteral("none");
    // What a detail pane shows besides its entry: the inputs (a reload may change the record),
    // the copy format and the preset being added.
    const LibraryBrowserState& s = model_->state();
    return shown->id() + u'|' + QString::number(inputsGeneration_) + u'|' +
           QString::number(static_cast<int>(s.copyFormat)) + u'|' + s.addingKey.value_or(QString());
}

QWidget* LibraryBrowser::resultsBlock(const QString& key, QWidget* parent) {
    auto* block = new QWidget(parent);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(6);
    resultsCaption_ = smallLabel(QString(), block, kMuted);
    resultsCaption_->setObjectName(QStringLiteral("library-results-caption"));
    column->addWidget(resultsCaption_);
    resultsCaption_->setVisible(layout_.kind != LibraryLayout::Kind::Picker);
    results_ = new LibraryResults(language_, thumbnails_, thumbnailKeys_, block);
    results_->setObjectName(key);
    results_->onTap = [this](const LibraryEntry& entry) { tapped(entry); };
    results_->onContextMenu = [this](const LibraryEntry& entry, QPoint at) { contextMenu(entry, at); };
    results_->onMenuButton = [this](const LibraryEntry& entry, QPoint at) { entryMenu(entry, at); };
    results_->onToggle = [this](const QString& id) { controller_->toggleArchive(id); };
    column->addWidget(results_, 1);
    emptyHost_ = new QWidget(block);
    auto* emptyLayout = new QVBoxLayout(emptyHost_);
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(emptyHost_, 1);
    emptyHost_->hide();
    return block;
}

void LibraryBrowser::showRows(const QList<LibraryEntry>& rows, const std::optional<LibraryEntry>& shown) {
    if (!results_) return;
    const LibraryBrowserState& s = model_->state();
    LibraryTileLook look{.narrow = layout_.kind != LibraryLayout::Kind::Wide,
                         .picker = layout_.kind == LibraryLayout::Kind::Picker,
                         .selecting = s.selecting && s.section == LibrarySection::Archives,
                         .selectedIds = s.selectedIds,
                         .activeId = shown && layout_.kind != LibraryLayout::Kind::Picker ? shown->id()
                                                                                          : QString()};
    if (layout_.kind == LibraryLayout::Kind::Wide) {
        const QString section = say(librarySectionText(s.section));
        resultsCaption_->setText(
            say(section + QStringLiteral(" · ") + QString::number(rows.size()) + QStringLiteral(" 项")));
    } else if (layout_.kind == LibraryLayout::Kind::Narrow) {
        resultsCaption_->setText(
            say(QStringLiteral("共 ") + QString::number(rows.size()) + QStringLiteral(" 个阵型")));
    }
    clearLayout(emptyHost_->layout());
    if (rows.isEmpty()) {
        results_->setRows({}, std::move(look), nullptr);
        results_->hide();
        resultsCaption_->hide();
        QWidget* view = empty(emptyHost_);
        emptyHost_->layout()->addWidget(view);
        static_cast<QVBoxLayout*>(emptyHost_->layout())->addStretch(1);
        emptyHost_->show();
        view->show();
        return;
    }
    emptyHost_->hide();
    resultsCaption_->setVisible(layout_.kind != LibraryLayout::Kind::Picker);
    // Below 760 the shown entry's detail is the list's last item.
    QWidget* trailing = layout_.kind == LibraryLayout::Kind::Wide && !layout_.detailBeside && shown
                            ? detail(*shown, false, false, nullptr)
                            : nullptr;
    results_->setRows(rows, std::move(look), trailing);
    results_->show();
}

void LibraryBrowser::tapped(const LibraryEntry& entry) {
    const bool narrow = layout_.kind != LibraryLayout::Kind::Wide;
    const LibraryBrowserController::TapResult result = controller_->tap(entry, narrow);
    if (result != LibraryBrowserController::TapResult::Shown) return;
    if (narrow && detailScroll_) detailScroll_->verticalScrollBar()->setValue(0);
    dismissMessage();
}

void LibraryBrowser::replaceContent(QScrollArea* scroll, QWidget* content, bool keepPosition) {
    if (scroll == nullptr) {
        delete content;
        return;
    }
    const int position = scroll->verticalScrollBar()->value();
    retire(scroll->takeWidget());
    scroll->setWidget(content);
    if (keepPosition) {
        if (QLayout* layout = content->layout()) layout->activate();
        content->adjustSize();
        scroll->verticalScrollBar()->setRange(
            0, std::max(0, content->sizeHint().height() - scroll->viewport()->height()));
        scroll->verticalScrollBar()->setValue(position);
    }
}

void LibraryBrowser::dismissMessage() {
    QWidget* top = window();
    const QString name = QString::fromLatin1(kMessageToastName);
    for (QLabel* toast : top->findChildren<QLabel*>(name, Qt::FindDirectChildrenOnly)) {
        toast->setObjectName(QString());
        toast->hide();
        toast->deleteLater();
    }
}

QWidget* LibraryBrowser::empty(QWidget* parent) {
    const LibraryEmptyView view = controller_->emptyView();
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("library-empty"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 32, 16, 16);
    column->setSpacing(8);
    column->addWidget(
        signLabel(view.sign == LibraryEmptyView::Sign::NoMatch ? LibrarySign::NoMatch : LibrarySign::Plant,
                  40, box),
        0, Qt::AlignHCenter);
    QLabel* title = boldLabel(say(view.title), 1.1, box);
    title->setObjectName(QStringLiteral("library-empty-title"));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    column->addWidget(title);
    QLabel* text = smallLabel(say(view.text), box, kMuted);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    for (const QString& key : view.buttons) {
        QPushButton* button = nullptr;
        if (key == QLatin1String("library-clear-map-filter")) {
            button = outlinedButton(say(QStringLiteral("清除场地筛选")), key, box);
            connect(button, &QPushButton::clicked, this,
                    [this] { model_->update([](LibraryBrowserState& s) { s.mapFilter.clear(); }); });
        } else if (key == QLatin1String("library-clear-cannon-filter")) {
            button = outlinedButton(say(QStringLiteral("清除炮数筛选")), key, box);
            connect(button, &QPushButton::clicked, this,
                    [this] { model_->update([](LibraryBrowserState& s) { s.cannonFilter.reset(); }); });
        } else if (key == QLatin1String("library-clear-search")) {
            button = outlinedButton(say(QStringLiteral("清除搜索")), key, box);
            connect(button, &QPushButton::clicked, this, [this] {
                if (search_) {
                    const QSignalBlocker block(search_);
                    search_->clear();
                }
                controller_->clearSearch();
            });
        } else {
            // Its own name: the header's "library-new" stays the one button of that key.
            button = solidButton(say(QStringLiteral("新建阵型")), QStringLiteral("library-empty-new"), box);
            connect(button, &QPushButton::clicked, this, [this] {
                if (controller_->callbacks().onNewFormation) controller_->callbacks().onNewFormation();
            });
        }
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    return box;
}

QWidget* LibraryBrowser::selectionBarWidget(const QList<LibraryEntry>& rows, QWidget* parent) {
    const LibrarySelectionBar bar = controller_->selectionBar(rows);
    if (!bar.shown) return nullptr;
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("library-selection-bar"));
    auto* flow = new FlowLayout(box, 6);
    const LibraryBrowserState& s = model_->state();
    if (bar.hasToggle) {
        QPushButton* toggle =
            outlinedButton(say(s.selecting ? QStringLiteral("取消选择") : QStringLiteral("批量选择")),
                           QStringLiteral("library-select-archives"), box);
        toggle->setEnabled(bar.toggleEnabled);
        connect(toggle, &QPushButton::clicked, this, [this] { controller_->toggleSelecting(); });
        flow->addWidget(toggle);
    }
    if (bar.hasExportAll) {
        QPushButton* all =
            outlinedButton(say(QStringLiteral("导出全部")), QStringLiteral("library-export-all-direct"), box);
        all->setEnabled(bar.exportAllEnabled);
        connect(all, &QPushButton::clicked, this,
                [this] { launchGuarded(controller_->exportArchives(model_->inputs().archives), "export"); });
        flow->addWidget(all);
    }
    if (bar.hasCount) {
        auto* count = new QLabel(say(bar.countText()), box);
        count->setObjectName(QStringLiteral("library-selected-count"));
        count->setMinimumHeight(kButtonHeight);
        flow->addWidget(count);
    }
    if (bar.hasSelectAll) {
        auto* all = new QCheckBox(say(QStringLiteral("全选")), box);
        all->setObjectName(QStringLiteral("library-select-all"));
        all->setTristate(true);
        all->setCheckState(bar.selectAll == LibrarySelectionBar::Tick::Ticked  ? Qt::Checked
                           : bar.selectAll == LibrarySelectionBar::Tick::Mixed ? Qt::PartiallyChecked
                                                                               : Qt::Unchecked);
        all->setEnabled(bar.selectAllEnabled);
        all->setMinimumHeight(kButtonHeight);
        connect(all, &QCheckBox::clicked, this,
                [this] { controller_->selectAllChanged(model_->filtered()); });
        flow->addWidget(all);
    }
    if (bar.hasExportSelected) {
        QPushButton* selected = outlinedButton(say(QStringLiteral("导出已选")),
                                               QStringLiteral("library-export-selected-direct"), box);
        selected->setEnabled(bar.exportSelectedEnabled);
        connect(selected, &QPushButton::clicked, this, [this] {
            launchGuarded(controller_->exportArchives(controller_->selectedArchives()), "export");
        });
        flow->addWidget(selected);
    }
    if (bar.hasDelete) {
        QPushButton* remove =
            outlinedButton(say(s.deleting ? QStringLiteral("正在删除…") : QStringLiteral("删除所选")),
                           QStringLiteral("library-delete-selected"), box);
        remove->setEnabled(bar.deleteEnabled);
        connect(remove, &QPushButton::clicked, this, [this] {
            launchGuarded(controller_->deleteArchives(controller_->selectedArchives()), "delete");
        });
        flow->addWidget(remove);
    }
    if (bar.hasDeduplicate) {
        QPushButton* dedup =
            outlinedButton(say(s.deduplicating ? QStringLiteral("正在去重…") : QStringLiteral("去重")),
                           QStringLiteral("library-deduplicate"), box);
        dedup->setEnabled(bar.deduplicateEnabled);
        connect(dedup, &QPushButton::clicked, this,
                [this] { launchGuarded(controller_->deduplicateArchives(), "deduplicate"); });
        flow->addWidget(dedup);
    }
    return box;
}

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
        radio->setFont(themeFont(radio->font(), TextSize::Body));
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

QPushButton* LibraryBrowser::menuButton(const LibraryEntry& entry, QWidget* parent) {
    QPushButton* button = iconButton(LibrarySign::More, QStringLiteral("library-menu-") + entry.id(),
                                     say(QStringLiteral("更多操作")), parent);
    connect(button, &QPushButton::clicked, this,
            [this, entry, button] { entryMenu(entry, button->mapToGlobal(QPoint(0, button->height()))); });
    return button;
}

void LibraryBrowser::entryMenu(const LibraryEntry& entry, QPoint globalPosition) {
    popupMenu(controller_->menuItems(entry), globalPosition, true,
              [this, entry](const QString& key) { controller_->action(key, entry); });
}

void LibraryBrowser::contextMenu(const LibraryEntry& entry, QPoint globalPosition) {
    controller_->markForMenu(entry);
    popupMenu(controller_->menuItems(entry), globalPosition, true,
              [this, entry](const QString& key) { controller_->action(key, entry); });
}

namespace {

// The side padding of a tall menu's items, and the room their check mark takes.
constexpr int kTallMenuPadding = 18;
constexpr int kTallMenuCheckRoom = 24;

// Where a menu opened at `globalPosition` goes so that it lies fully on its screen.
QPoint menuPlace(QMenu* menu, QPoint globalPosition, bool tall, const QWidget* near) {
    menu->ensurePolished();
    QSize size = menu->sizeHint();
    if (tall) {
        // The menu's own measure leaves out the items' side padding: the widest text, its padding,
        // a check mark's room and the frame make the width it is shown at.
        const QFontMetrics metrics(menu->font());
        int text = 0;
        for (const QAction* action : menu->actions()) text = std::max(text, metrics.horizontalAdvance(action->text()));
        const int frame = menu->style()->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, menu);
        const int width = text + 2 * kTallMenuPadding + kTallMenuCheckRoom + 2 * frame;
        menu->setMinimumWidth(width);
        size.setWidth(std::max(size.width(), width));
    }
    return fitRect(QRect(globalPosition, size), availableScreenGeometry(globalPosition, near)).topLeft();
}

}  // namespace

void LibraryBrowser::popupMenu(const QList<LibraryMenuItem>& items, QPoint globalPosition, bool tall,
                               std::function<void(const QString&)> chosen) {
    // One menu at a time; an open one is replaced.
    for (QMenu* old : findChildren<QMenu*>(QStringLiteral("library-menu"), Qt::FindDirectChildrenOnly)) {
        old->setObjectName(QString());
        old->close();
    }
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("library-menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (tall) {
        menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 36px; padding: 6px %1px; }")
                                .arg(kTallMenuPadding));
    }
    for (const LibraryMenuItem& item : items) {
        QAction* action = menu->addAction(say(item.text));
        action->setObjectName(item.name.isEmpty() ? QStringLiteral("library-menu-item-") + item.key
                                                  : item.name);
        action->setData(item.key);
        action->setEnabled(item.enabled);
        action->setCheckable(item.checked.has_value());
        action->setChecked(item.checked.value_or(false));
    }
    connect(menu, &QMenu::triggered, this,
            [chosen = std::move(chosen)](QAction* action) { chosen(action->data().toString()); });
    menu->popup(menuPlace(menu, globalPosition, tall, this));
}

}  // namespace nuv
