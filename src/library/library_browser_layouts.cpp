// The archive browser's three bodies (wide, narrow, picker) and their parts: rail, headers,
// section tabs, search block, result list, empty view and selection bar.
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

// --- the three bodies

QWidget* LibraryBrowser::buildWide() {
    // The body is assembled from long-lived hosts and finished blocks. railHost_, barHost_ and
    // detailHost_ get only a layout here and stay empty, so widgets can be put into them later
    // without rebuilding the body; rail() for example parents its widget to railHost_. header()
    // and resultsBlock() on the other hand are complete when they are added.
    auto* body = new QWidget(this);
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    railHost_ = new QWidget(body);
    railHost_->setObjectName(QStringLiteral("library-rail"));
    railHost_->setFixedWidth(layout_.compactRail ? kCompactRailWidth : kRailWidth);
    // A plain child QWidget does not paint its palette's Window colour unless auto fill is on, so
    // without this call the rail tint set below would not show.
    railHost_->setAutoFillBackground(true);
    QPalette railPalette = railHost_->palette();
    railPalette.setColor(QPalette::Window, QColor(0xEC, 0xF1, 0xE7));
    railHost_->setPalette(railPalette);
    // The constructor installs the layout on railHost_, which then owns it, so the pointer can be
    // dropped. The margins are left at the style's default here, unlike barHost_ and detailHost_,
    // which set theirs to zero.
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
    // Stretch 1 gives the results all the height that the header and the bar host leave over; the
    // bar host takes only what its content asks for.
    columnLayout->addWidget(resultsBlock(QStringLiteral("library-results"), column), 1);
    row->addWidget(column, 1);

    // detailHost_ is assigned only in this branch. With detailBeside off this method leaves the
    // pointer as it was, so code that uses it has to allow for a wide body without a detail
    // column.
    if (layout_.detailBeside) {
        detailHost_ = new QWidget(body);
        detailHost_->setFixedWidth(kDetailWidth);
        auto* detailLayout = new QVBoxLayout(detailHost_);
        detailLayout->setContentsMargins(0, 0, 0, 0);
        row->addWidget(detailHost_);
    }
    return body;
}

// Stacks two pages, the list and the detail, in pages_. The list page is added first, and a
// QStackedWidget makes its first page the current one, so a new narrow body starts on the list.
// Nothing in this method flips the stack; the back button only changes the model's state.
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
    // Matches the fixed height of 36 that narrowCategories() gives its buttons. Change both
    // together, or the tabs are cut off or float in a taller strip.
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
    // Only narrowDetail is cleared, through the model's update(), so that the state stays the one
    // record of which page is wanted. Switching pages_ directly here would leave the state
    // claiming that the detail is still open.
    connect(back, &QPushButton::clicked, this,
            [this] { model_->update([](LibraryBrowserState& s) { s.narrowDetail = false; }); });
    barRow->addWidget(back);
    detailTitle_ = new MiddleElidedLabel(QString(), bar);
    QFont titleFont = detailTitle_->font();
    titleFont.setBold(true);
    detailTitle_->setFont(titleFont);
    barRow->addWidget(detailTitle_, 1);
    detailColumn->addWidget(bar);
    detailScroll_ = new QScrollArea(detailPage_);
    detailScroll_->setObjectName(QStringLiteral("library-detail-scroll"));
    detailScroll_->setFrameShape(QFrame::NoFrame);
    // The scroll area has no widget yet. Once it gets one, resizable mode lets that widget follow
    // the viewport's width, which matters because the horizontal bar is off: content with a
    // minimum width beyond the viewport would be cut at the right with no bar to reach it.
    detailScroll_->setWidgetResizable(true);
    detailScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    detailColumn->addWidget(detailScroll_, 1);
    pages_->addWidget(detailPage_);
    return body;
}

// Reuses narrowSearch() and resultsBlock() but has no header, section tabs, bar host or detail
// page. It therefore does not set pages_, tabsHost_, barHost_ or the import, export and refresh
// buttons, and code shared between the bodies must not assume that they exist.
QWidget* LibraryBrowser::buildPicker() {
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(12, 8, 12, 0);
    column->setSpacing(6);
    column->addWidget(narrowSearch());
    // The picker shows its count in this label above the results; resultsBlock() hides its own
    // caption for the Picker kind, so the two never appear together.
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
    // The current query is filled in before the signal is connected, so building the field does
    // not send the text back to the model as if the user had typed it.
    field->setText(model_->state().query);
    connect(field, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Stops an echo between field and model: when the field is set to the query the model
        // already holds, textChanged fires but setQuery() is not called again. Typing "ab" over a
        // stored "a" differs and goes through.
        if (text != model_->state().query) model_->setQuery(text);
    });
    // Remembered so that the clear-search button made in empty() can reach the field. Each call
    // replaces the pointer, so one search field per body is expected.
    search_ = field;
    return field;
}

QPushButton* LibraryBrowser::refreshButton(QWidget* parent) {
    refresh_ = iconButton(LibrarySign::Refresh, QStringLiteral("library-refresh"),
                          say(QStringLiteral("刷新存档库")), parent);
    connect(refresh_, &QPushButton::clicked, this, [this] {
        // The flag is read at click time, not when the button is built, so a click during a
        // running refresh does nothing instead of starting a second one.
        if (!model_->state().refreshing) launchGuarded(controller_->refresh(), "refresh");
    });
    return refresh_;
}

// Both forms share the object name and the same click handler; only the look differs. The wide
// header asks for the text form with the arrow, the narrow header for the icon.
QPushButton* LibraryBrowser::importButton(bool iconOnly, QWidget* parent) {
    QPushButton* button = iconOnly ? iconButton(LibrarySign::Import, QStringLiteral("library-import"),
                                                say(QStringLiteral("导入")), parent)
                                   : outlinedButton(say(QStringLiteral("导入")) + QStringLiteral(" ▾"),
                                                    QStringLiteral("library-import"), parent);
    connect(button, &QPushButton::clicked, this, [this, button] {
        // The menu entries are fetched on each click, so they reflect the controller's state at
        // that moment. QPoint(0, height) is the button's lower left corner in its own coordinates;
        // mapToGlobal turns it into the screen position where the menu opens.
        popupMenu(controller_->importItems(), button->mapToGlobal(QPoint(0, button->height())), false,
                  [this](const QString& key) { controller_->importSelected(key); });
    });
    return button;
}

QPushButton* LibraryBrowser::exportButton(QWidget* parent) {
    // Created without a caption, with just the tooltip to name it. The pointer is kept in export_
    // so the button can still be reached after the header is built.
    export_ = outlinedButton(QString(), QStringLiteral("library-export"), parent);
    export_->setToolTip(say(QStringLiteral("导出")));
    // The handler captures this local copy, so the menu is always placed under the button that was
    // clicked, even if export_ is later pointed at another one.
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
    // Caps the label at maxLines of text plus 4 pixels, so a long message cannot push the results
    // off the screen. With a line spacing of 18 and maxLines 3 the limit is 18 * 3 + 4 = 58
    // pixels; text beyond that is clipped. The font is measured once, here, so a later font change
    // does not move the limit.
    error_->setMaximumHeight(error_->fontMetrics().lineSpacing() * maxLines + 4);
    return error_;
}

QWidget* LibraryBrowser::header() {
    // Read only while building: whether the export and settings buttons exist is decided once from
    // these callbacks, and setting one afterwards does not add its button. The new-formation
    // button is there in any case and tests its callback on each click, so without one the click
    // does nothing.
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
    // The chosen value is cast straight to LibrarySortKey, so the entries given to this dropdown
    // must carry the enum's numeric values. No entries are added here.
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
    // One stretch is added in either case, but its place differs. With the title it follows the
    // title and pushes every button to the right; without it, it comes after the create, import
    // and export buttons, leaving those at the left and settings and refresh at the right.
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

// Returns a tab strip drawn from the state as it is now. Counts and the highlighted tab are fixed
// at build time, so a new section or a changed list needs a new strip. The strip is a child of
// tabsHost_ but is not added to its layout here; the caller does that.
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
    // The counts come from the full input lists, not from the filtered rows, so searching or
    // filtering does not change the numbers on the tabs. The labels are UTF-8 bytes, hence
    // fromUtf8 below.
    const Tab entries[] = {{LibrarySection::Presets, "预制", model_->inputs().presets.size()},
                           {LibrarySection::Archives, "我的", model_->inputs().archives.size()}};
    for (const Tab& tab : entries) {
        const QString name = librarySectionText(tab.section);
        auto* button = new QPushButton(
            say(QString::fromUtf8(tab.label)) + QStringLiteral(" ") + QString::number(tab.count), tabs);
        // The object name is built from the raw section text rather than from what say() returns,
        // so the key stays the same whatever language is shown. rail() uses the same keys for its
        // buttons.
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
        // Copied so the lambda can hold the value. The entries array lives on the stack and is
        // gone when the method returns, long before a click, so capturing tab by reference would
        // dangle.
        const LibrarySection section = tab.section;
        connect(button, &QPushButton::clicked, this, [this, section] { model_->chooseSection(section); });
        row->addWidget(button, 1);
    }
    return tabs;
}

// Shared by the narrow body and the picker. Besides the layout it sets search_, error_,
// narrowFilter_, sortMenu_, narrowSummary_ and narrowClear_, so a second call within one body
// would leave these members pointing at the newer block only.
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
        // Section and sort key are read when the menu opens. Key 0 is the same sort key in both
        // sections but is worded differently: the source order for presets, last modified for
        // archives.
        const bool presets = model_->state().section == LibrarySection::Presets;
        QList<LibraryMenuItem> items{
            {QStringLiteral("0"), presets ? QStringLiteral("原站顺序") : QStringLiteral("最近修改"), true,
             QStringLiteral("library-sort-recent"),
             model_->state().sortKey == LibrarySortKey::RecentlyModified},
            {QStringLiteral("1"), QStringLiteral("名称"), true, QStringLiteral("library-sort-name"),
             model_->state().sortKey == LibrarySortKey::Name},
        };
        popupMenu(items, sort->mapToGlobal(QPoint(0, sort->height())), false, [this](const QString& key) {
            // The menu keys are the enum's numbers as text: picking "1" becomes 1 and then
            // LibrarySortKey::Name. The strings above and the enum values must stay in step; a key
            // that is not a number would turn into 0, since toInt() returns 0 on failure.
            model_->setSortKey(static_cast<LibrarySortKey>(key.toInt()));
        });
    });
    row->addWidget(sort);
    column->addLayout(row);
    auto* tags = new QHBoxLayout();
    tags->setSpacing(6);
    tags->addWidget(new LibraryTagButton(*language_, *model_, this, block));
    narrowSummary_ = new MiddleElidedLabel(QString(), block);
    narrowSummary_->setObjectName(QStringLiteral("library-filter-summary"));
    narrowSummary_->setStyleSheet(QStringLiteral("QLabel { color: #2F5538; font-weight: bold; }"));
    // The summary starts empty and takes the spare width, so long filter text is shortened by the
    // label instead of pushing the clear button out of the row.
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

// Like narrowCategories(), a snapshot: section, counts and colours are those at the time of the
// call. The compact form drops the title, the button captions with their counts and the two notes
// at the bottom, leaving the section names in the tooltips.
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
        // The icon is drawn in the colour that suits the style sheet chosen below: white on the
        // dark fill of the current section, the seed colour on the transparent one. Both tests use
        // the same flag and have to agree, or the icon fades into its background.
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
        // A copy for the lambda, because items is a local array that does not outlive this call.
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


// Builds the part that all three bodies share; key becomes the list's object name, which differs
// between the browser and the picker. The list's callbacks are wired here, so taps, context menus,
// entry menus and toggles reach the same handlers in each layout.
QWidget* LibraryBrowser::resultsBlock(const QString& key, QWidget* parent) {
    auto* block = new QWidget(parent);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(6);
    resultsCaption_ = smallLabel(QString(), block, kMuted);
    resultsCaption_->setObjectName(QStringLiteral("library-results-caption"));
    column->addWidget(resultsCaption_);
    resultsCaption_->setVisible(layout_.kind != LibraryLayout::Kind::Picker);
    results_ = new LibraryResults(language_, thumbnails_, *reads_, block);
    results_->setObjectName(key);
    results_->onTap = [this](const LibraryEntry& entry) { tapped(entry); };
    results_->onContextMenu = [this](const LibraryEntry& entry, QPoint at) { contextMenu(entry, at); };
    results_->onMenuButton = [this](const LibraryEntry& entry, QPoint at) { entryMenu(entry, at); };
    results_->onToggle = [this](const QString& id) { controller_->toggleArchive(id, true); };
    column->addWidget(results_, 1);
    emptyHost_ = new QWidget(block);
    auto* emptyLayout = new QVBoxLayout(emptyHost_);
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    // The empty view's host has the same stretch as the list, so whichever of the two is visible
    // fills the block. They are meant to alternate: with both shown, each would claim a share of
    // the height. The host starts hidden, so the list is what a new block shows.
    column->addWidget(emptyHost_, 1);
    emptyHost_->hide();
    return block;
}


// Turns the controller's LibraryEmptyView into widgets. The view decides the texts, the sign and
// which buttons appear, in the order of its key list; this method only knows how to make and wire
// each key. An empty list gives a message without buttons.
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
        // Each key selects one caption and one action. A key that none of the comparisons match
        // lands in the last branch and becomes a new-formation button, so a new kind of button
        // needs its own branch here as well as its key in the view.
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
                    // Clearing the field would emit textChanged, and the handler from
                    // searchField() would then call setQuery() with an empty text. The blocker
                    // mutes that, so the model changes just once, through clearSearch() below. It
                    // ends with this inner block, and typing is heard again afterwards.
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
    // The bar's flags come in pairs: a has-flag decides whether a control exists, the matching
    // enabled-flag whether it can be clicked. Both are evaluated for the rows passed in and are
    // not updated afterwards, so a changed selection needs a new bar.
    const LibrarySelectionBar bar = controller_->selectionBar(rows);
    // No bar is a normal result; callers must check for null before adding the widget to a layout.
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
        // The third state shows a partial selection: Mixed maps to PartiallyChecked. A click on a
        // tristate box steps through all three states by itself, so the box's own new state says
        // nothing reliable about what the user wants.
        all->setTristate(true);
        all->setCheckState(bar.selectAll == LibrarySelectionBar::Tick::Ticked  ? Qt::Checked
                           : bar.selectAll == LibrarySelectionBar::Tick::Mixed ? Qt::PartiallyChecked
                                                                               : Qt::Unchecked);
        all->setEnabled(bar.selectAllEnabled);
        all->setMinimumHeight(kButtonHeight);
        // The handler ignores the box's state and hands the currently filtered rows to the
        // controller, which decides what the click means. clicked is used because it fires on user
        // action and not on setCheckState().
        connect(all, &QCheckBox::clicked, this,
                [this] { controller_->selectAllChanged(model_->filtered()); });
        flow->addWidget(all);
    }
    if (bar.hasExportSelected) {
        QPushButton* selected = outlinedButton(say(QStringLiteral("导出已选")),
                                               QStringLiteral("library-export-selected-direct"), box);
        selected->setEnabled(bar.exportSelectedEnabled);
        connect(selected, &QPushButton::clicked, this,
                [this] { controller_->exportSelected(QStringLiteral("selected")); });
        flow->addWidget(selected);
    }
    if (bar.hasDelete) {
        QPushButton* remove =
            outlinedButton(say(s.deleting ? QStringLiteral("正在删除…") : QStringLiteral("删除所选")),
                           QStringLiteral("library-delete-selected"), box);
        remove->setEnabled(bar.deleteEnabled);
        connect(remove, &QPushButton::clicked, this, [this] {
            launchGuarded(controller_->deleteSelection(), "delete");
        });
        flow->addWidget(remove);
    }
    if (bar.hasDeduplicate) {
        QPushButton* dedup =
            outlinedButton(say(s.deduplicating ? QStringLiteral("正在去重…") : QStringLiteral("去重")),
                           QStringLiteral("library-deduplicate"), box);
        dedup->setEnabled(bar.deduplicateEnabled);
        // Passes no rows, so unlike the select-all box this action is not tied to the rows that
        // the bar was built from.
        connect(dedup, &QPushButton::clicked, this,
                [this] { launchGuarded(controller_->deduplicateArchives(), "deduplicate"); });
        flow->addWidget(dedup);
    }
    return box;
}


}  // namespace nuv
