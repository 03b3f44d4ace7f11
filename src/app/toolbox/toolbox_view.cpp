/*
 * Builds the toolbox's tab pages from Qt widgets and keeps them in step with the page state. The
 * page's rebuilt signal leads to refresh(), which compares a key made from the state that decides
 * which controls exist. A new key rebuilds the page under the tab strip; after that the updaters
 * registered through bind() set values and enabled states. Input goes to EditorPageToolbox or to a
 * callback of ToolboxServices, and its result comes back through refresh(). So a state that adds
 * or removes a control belongs in structureKey(), and one that only changes how a control looks
 * belongs in bind(). The frame picker at the end is a modal dialog of its own.
 */
#include "app/toolbox/toolbox_view.h"

#include "app/toolbox/editor_page_toolbox.h"
#include "widgets/code_box.h"
#include "app/editor_page/page_state_binding.h"
#include "app/toolbox/toolbox_layout.h"
#include "domain/errors.h"
#include "domain/original_catalog.h"
#include "platform/app_language.h"
#include "platform/app_theme.h"
#include "platform/original_audio.h"
#include "widgets/app_dropdown.h"
#include "widgets/language_selector.h"
#include "widgets/sidebar_tabs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCursor>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace nuv {
namespace {

const QColor kDeepOrange(0xE6, 0x4A, 0x19);
const QColor kBrown(0x79, 0x55, 0x48);
const QColor kBlueGrey(0x78, 0x90, 0x9C);
const QString kOriginalPrefix = QStringLiteral("assets/original/");

// Runs an operation of the page from a control; its failure is shown as its text.
void runShowingFailure(QPointer<EditorPageController> page, std::function<QCoro::Task<void>()> operation) {
    // The lambda captures nothing and takes both values as parameters: a coroutine copies its
    // parameters into its frame, while captures would stay in the temporary lambda, which is gone
    // after the first suspension. The returned task is dropped and the coroutine runs on by
    // itself, so no caller could catch what it throws.
    [](QPointer<EditorPageController> page,
       std::function<QCoro::Task<void>()> operation) -> QCoro::Task<void> {
        try {
            // Called inside the try block, so that what the operation throws before it returns a
            // task is shown as well.
            QCoro::Task<void> running = operation();
            co_await running;
        } catch (const std::exception& error) {
            // The page may have been destroyed while the operation was suspended; then there is
            // nowhere left to show the text.
            if (page) page->message(failureText(error));
        }
    }(std::move(page), std::move(operation));
}

// Optional traits of a classicButton: the key becomes its object name, the tooltip is translated
// before it is set, and active selects the green look.
struct ButtonOptions {
    bool active = false;
    QString key = {};
    QString tooltip = {};
};

void setActiveStyle(QPushButton* button, bool active) {
    // Updaters call this at each refresh, and a new style sheet makes Qt parse it and polish the
    // button again, so an unchanged state returns here. "styled" marks a button that has had its
    // first sheet. Without it a fresh button asked for the inactive look would return too, as a
    // missing "active" property also reads as false, and would keep the platform's look.
    if (button->property("styled").toBool() && button->property("active").toBool() == active) return;
    button->setProperty("styled", true);
    button->setProperty("active", active);
    button->setStyleSheet(active
                              ? QStringLiteral("QPushButton{border:1px solid #2e7d32;background:#dcedc8;"
                                               "border-radius:4px;padding:0 8px;}")
                              : QStringLiteral("QPushButton{border:1px solid #9fb59a;background:#fafcf7;"
                                               "border-radius:4px;padding:0 8px;}"
                                               "QPushButton:disabled{color:#9e9e9e;border-color:#d5ddd0;}"));
}

// A small outlined button 25 high; disabled without a callback.
QPushButton* classicButton(const AppLanguage& language, const QString& text, std::function<void()> callback,
                           const ButtonOptions& options = {}) {
    auto* button = new QPushButton(language.text(text));
    button->setFixedHeight(25);
    if (!options.key.isEmpty()) button->setObjectName(options.key);
    if (!options.tooltip.isEmpty()) button->setToolTip(language.text(options.tooltip));
    button->setCheckable(false);
    setActiveStyle(button, options.active);
    button->setEnabled(bool(callback));
    if (callback) QObject::connect(button, &QPushButton::clicked, button, [callback] { callback(); });
    return button;
}

// A check box keyed "original-" and its name; disabled without a callback.
QCheckBox* originalCheck(const AppLanguage& language, const QString& name, const QString& label, bool value,
                         std::function<void(bool)> callback) {
    auto* box = new QCheckBox(language.text(label));
    box->setObjectName(QStringLiteral("original-") + name);
    box->setChecked(value);
    box->setEnabled(bool(callback));
    // clicked is not emitted by setChecked(), as toggled would be, so an updater that shows the
    // state does not call back into the toolbox.
    if (callback)
        QObject::connect(box, &QCheckBox::clicked, box, [callback](bool checked) { callback(checked); });
    return box;
}

QLabel* heading(const AppLanguage& language, const QString& text) {
    auto* label = new QLabel(language.text(text));
    label->setFont(themeFont(label->font(), TextSize::Control, 700));
    return label;
}

QLabel* note(const AppLanguage& language, const QString& text, std::optional<QColor> colour = std::nullopt) {
    auto* label = new QLabel(language.text(text));
    // Without wrapping, a long note would ask for its full length as its width, and the sideways
    // scroll bar is switched off.
    label->setWordWrap(true);
    if (colour) label->setStyleSheet(QStringLiteral("color:%1;").arg(colour->name()));
    return label;
}

// Controls side by side, packed to the left; what does not fit the page continues below.
QWidget* row(std::initializer_list<QWidget*> widgets) {
    // Null entries are left out. The count of what remains is then passed as the limit per line,
    // so only the width breaks the row.
    QList<QWidget*> shown;
    for (QWidget* widget : widgets)
        if (widget) shown << widget;
    return fittedLines(shown, static_cast<int>(shown.size()), false);
}

// Buttons in equal columns, at most `perLine` to a line and no more than fit the page.
QWidget* buttonGrid(const QList<QWidget*>& buttons, int perLine) {
    return fittedLines(buttons, perLine, true, toolboxRowWidth(), 4);
}

}  // namespace

// --- CardTile

CardTile::CardTile(OriginalAssets& assets, QString imagePath, QWidget* parent)
    : QAbstractButton(parent), assets_(&assets), imagePath_(std::move(imagePath)) {
    setCursor(Qt::PointingHandCursor);
    refreshImage();
}

void CardTile::setMarked(bool marked, bool filled) {
    // An unchanged mark causes no repaint, which matters as each refresh calls this for each tile.
    if (marked == marked_ && filled == filled_) return;
    marked_ = marked;
    filled_ = filled;
    update();
}

// Tries to fetch the picture until there is one, then does nothing more. A tile built before its
// artwork is available paints without a picture, and a later refresh calls this again through the
// tile's updater.
void CardTile::refreshImage() {
    if (!image_.isNull() || !assets_) return;
    if (std::optional<QImage> image = assets_->image(imagePath_)) {
        image_ = *image;
        update();
    }
}

void CardTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Inset by one pixel, because the red frame is 2 wide and centred on the edge of this box.
    // Half of it lies outside the box and still inside the widget.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (marked_ && filled_) painter.fillRect(box, QColor(0xFF, 0xF9, 0xC4));
    if (!image_.isNull()) {
        // One more pixel stays free on each side, and the proportions are kept. A tile of 36 by 50
        // has a box of 34 by 48 and room for 32 by 46, in which a picture of 100 by 140 is drawn
        // 32 by 44.8 and centred.
        const QSizeF size = QSizeF(image_.size()).scaled(box.size() - QSizeF(2, 2), Qt::KeepAspectRatio);
        const QRectF target(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
        if (!isEnabled()) painter.setOpacity(0.45);
        painter.drawImage(target, image_);
        // Back to full before the frame is drawn, so a marked card that is disabled has a pale
        // picture but a clear frame.
        painter.setOpacity(1);
    }
    if (marked_) {
        painter.setPen(QPen(Qt::red, 2));
        painter.drawRect(box);
    }
}

// --- ToolboxView

ToolboxView::ToolboxView(EditorPageController& page, QWidget* parent)
    : QWidget(parent), page_(&page), toolbox_(EditorPageToolbox::of(page)) {
    setObjectName(QStringLiteral("toolbox-contents"));
    toolbox_.setHost(this);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    QPointer<EditorPageToolbox> toolbox(&toolbox_);
    // The tab strip is made once and stays; rebuildPage() replaces only what lies below it. That
    // is why refresh() has to tell the strip which tab is selected.
    tabs_ = new SidebarTabs(page.context().language(), page.state().toolboxTab, [toolbox](int index) {
        if (toolbox) toolbox->chooseTab(index);
    });
    layout_->addWidget(tabs_);
    connect(&page, &EditorPageController::rebuilt, this, [this] {
        // Several rebuilt signals in one turn of the event loop lead to a single refresh. With
        // this view as the timer's context, a view destroyed in the meantime gets no call.
        if (refreshQueued_) return;
        refreshQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before the refresh, not after it, so a rebuilt signal raised during the
            // refresh queues another one instead of being lost.
            refreshQueued_ = false;
            refresh();
        });
    });
    connect(&page.context().language(), &AppLanguage::localeChanged, this, [this] {
        // A built key contains separators and is never empty, so clearing it forces refresh() to
        // build the page anew. Texts are translated mostly while a page is built, and running the
        // updaters alone would leave them in the old language.
        builtKey_.clear();
        refresh();
    });
    // The sound status has its own signal, so it needs its own way to refresh(). The settings tab
    // has plantingSoundsUnavailable() in its key and can gain or lose its notice this way.
    connect(&page.context().audio(), &OriginalAudio::soundStatusChanged, this, [this] { refresh(); });
    refresh();
}

// The toolbox holds its host in a QPointer, which turns null by itself when this view goes, so
// nothing has to be taken back here.
ToolboxView::~ToolboxView() = default;

// Describes which controls the page consists of: two states with equal keys share the same widgets
// and differ only in what the updaters set. The quick-layout tab in a locale named zh gives
// "0|zh|0", and "0|zh|1" once it is read-only. A build method that starts to depend on another
// state needs that state added here, or the page stays as it was when the state changes.
QString ToolboxView::structureKey() const {
    const EditorPageState& state = page_->state();
    const ToolboxPage shown = EditorPageToolbox::pageFor(state);
    QString key =
        QString::number(static_cast<int>(shown)) + QLatin1Char('|') + page_->context().language().locale();
    key += QLatin1Char('|') + QString::number(toolbox_.readOnly());
    switch (shown) {
        case ToolboxPage::Cards:
            // Batch mode exchanges the shovel row for the batch controls, the category decides
            // which cards are laid out, and a selected object adds the delete button.
            key += QStringLiteral("|%1|%2|%3")
                       .arg(state.batchSelectionMode)
                       .arg(state.category)
                       .arg(page_->selected().has_value());
            break;
        case ToolboxPage::Transfer:
            // Only whether there is an error or a notice counts here, not its text. A change of
            // wording goes through an updater and leaves the code boxes, with their cursor and
            // scroll position, in place.
            key += QStringLiteral("|%1|%2|%3")
                       .arg(state.outputError.has_value())
                       .arg(state.outputNotice.isEmpty())
                       .arg(toolbox_.documentHasZombies());
            break;
        case ToolboxPage::Settings:
            // With the map's id in the key, changing the map rebuilds the tab, including the map
            // controls that a service supplies.
            key += QStringLiteral("|%1|%2")
                       .arg(toolbox_.plantingSoundsUnavailable())
                       .arg(page_->session()->document().mapId());
            break;
        case ToolboxPage::PresetList:
            // The list comes whole from a service and gets no updater here, so another group or
            // number of rows has to produce a new list.
            key +=
                state.presetGroup.value_or(QString()) + QLatin1Char('|') + QString::number(state.presetRows);
            break;
        // Quick layouts and mirrors always consist of the same controls for a given language and
        // read-only flag; what changes on them is left to updaters.
        default:
            break;
    }
    return key;
}

void ToolboxView::refresh() {
    if (!page_) return;
    tabs_->setSelectedTab(page_->state().toolboxTab);
    const QString key = structureKey();
    if (key != builtKey_) rebuildPage();
    for (const auto& update : updaters_) update();
}

void ToolboxView::bind(QWidget* control, std::function<void()> update) {
    // The updater keeps the control as a raw pointer. This holds because rebuildPage() empties the
    // list before it gives up the old page, so a control must not be bound if it can be deleted
    // earlier than its page. One updater may also serve several controls of the same page, as on
    // the mirrors tab.
    updaters_.push_back([control, update = std::move(update)] { showState(control, update); });
}

void ToolboxView::rebuildPage() {
    builtKey_ = structureKey();
    // Cleared first, since these updaters point at controls of the page that is about to go.
    updaters_.clear();
    if (content_) {
        // Deleted later: the rebuild may run inside a signal of one of its controls.
        layout_->removeWidget(content_);
        // The old page lives on until the event loop deletes it. Hidden and without a parent, it
        // no longer shows beside the new page, and findChild() on this view does not meet two
        // controls of the same name.
        content_->hide();
        content_->setParent(nullptr);
        content_->deleteLater();
    }
    const EditorPageState& state = page_->state();
    const ToolboxPage shown = EditorPageToolbox::pageFor(state);
    if (shown == ToolboxPage::PresetList) {
        // The preset list takes the place of a tab page and goes straight into the layout: no
        // scroll area is put around it here, and no scroll offset is kept for it. Without the
        // service an empty widget fills the space.
        QWidget* list = toolbox_.services().presetPickerContents
                            ? toolbox_.services().presetPickerContents(*page_, nullptr)
                            : new QWidget;
        content_ = list;
        layout_->addWidget(list, 1);
        return;
    }
    QWidget* body = nullptr;
    switch (shown) {
        case ToolboxPage::QuickLayouts:
            body = buildQuickLayouts();
            break;
        case ToolboxPage::Mirrors:
            body = buildMirrors();
            break;
        case ToolboxPage::Transfer:
            body = buildTransfer();
            break;
        case ToolboxPage::Settings:
            body = buildSettings();
            break;
        // The preset list has returned above, which leaves the cards tab for this case.
        default:
            body = buildCards();
            break;
    }
    // The tab number is used as an index into the scroll controllers, so it is first brought into
    // their range.
    const int tab = std::clamp(state.toolboxTab, 0, kToolboxTabCount - 1);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("toolbox-scroll-") + QString::number(tab));
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(body);
    // Each tab has its own controller in the page state. It outlives the scroll area, so the
    // position is still known when a rebuild or a return to the tab creates a new one.
    ToolboxScrollController* controller = state.toolboxScrollControllers[static_cast<std::size_t>(tab)].get();
    QScrollBar* bar = scroll->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, controller, &ToolboxScrollController::setOffset);
    // The bar cuts a value to its current range, and the range follows the layout, so the offset
    // is applied again whenever the range changes. With 120 stored and a range of 0 to 0 the bar
    // stays at 0; that emits no valueChanged, so the 120 is kept and takes effect once the range
    // has grown to, say, 400.
    connect(bar, &QScrollBar::rangeChanged, scroll,
            [bar, controller](int, int) { bar->setValue(controller->offset()); });
    bar->setValue(controller->offset());
    content_ = scroll;
    scroll_ = scroll;
    layout_->addWidget(scroll, 1);
}

// --- tab 1: quick layouts

QWidget* ToolboxView::buildQuickLayouts() {
    const AppLanguage& language = page_->context().language();
    ToolboxServices& services = toolbox_.services();
    QPointer<EditorPageController> page(page_);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(10, 8, 10, 8);
    column->addWidget(heading(language, QStringLiteral("懒人布局")));
    if (services.mapChangeControls)
        column->addWidget(services.mapChangeControls(*page_, nullptr, QStringLiteral("lazy-change-map")));
    if (services.presetSelector) column->addWidget(services.presetSelector(*page_, nullptr));

    // Makes one button for each name and passes that name to the action, so the Chinese word is
    // the command and not just the label. Only the first group is keyed: 花盆 and 荷叶 stand in both
    // groups and would otherwise share an object name.
    const auto actionButtons = [&](const QStringList& names,
                                   const std::function<QCoro::Task<void>(QString)>& action, bool keyed) {
        QList<QWidget*> buttons;
        for (const QString& name : names) {
            ButtonOptions options;
            if (keyed) options.key = QStringLiteral("lazy-action-") + name;
            if (name == QStringLiteral("搭梯")) options.tooltip = QStringLiteral("为陆地第2–6列的南瓜搭梯");
            if (name == QStringLiteral("碾花盆"))
                options.tooltip = QStringLiteral("移除陆地玉米炮右侧格子的底座，保留左侧底座和玉米炮。");
            if (name == QStringLiteral("炸荷叶"))
                options.tooltip = QStringLiteral("移除水路玉米炮右侧格子的底座，保留左侧底座和玉米炮。");
            // Stays empty without the service, which disables the button. The lambda copies the
            // action and the name, because both are references here and the click comes long after
            // this function has returned.
            std::function<void()> callback;
            if (action)
                callback = [page, action, name] {
                    runShowingFailure(page, [action, name] { return action(name); });
                };
            buttons << classicButton(language, name, callback, options);
        }
        return buttonGrid(buttons, 4);
    };
    column->addWidget(heading(language, QStringLiteral("一键布局")));
    column->addWidget(actionButtons(
        {QStringLiteral("花盆"), QStringLiteral("荷叶"), QStringLiteral("智能搭梯"), QStringLiteral("搭梯"),
         QStringLiteral("碾花盆"), QStringLiteral("炸荷叶"), QStringLiteral("破南瓜")},
        services.quickLayout, true));
    column->addWidget(heading(language, QStringLiteral("一键模仿")));
    column->addWidget(actionButtons({QStringLiteral("南瓜"), QStringLiteral("荷叶"), QStringLiteral("花盆"),
                                     QStringLiteral("非紫卡植物"), QStringLiteral("全部植物")},
                                    services.quickImitate, false));
    std::function<void()> reset = services.resetAllPlantStates;
    QPushButton* resetButton = classicButton(language, QStringLiteral("植物恢复默认状态"), reset,
                                             {.key = QStringLiteral("lazy-reset-plant-states"),
                                              .tooltip = QStringLiteral("将全部植物恢复为默认状态，可撤销")});
    // The updater overrides the enabled state that classicButton() set, so it has to repeat the
    // test for the service. With the read-only test alone, a button without a callback would
    // become clickable and do nothing.
    bind(resetButton, [this, resetButton, available = bool(reset)] {
        resetButton->setEnabled(available && !toolbox_.readOnly());
    });
    column->addWidget(row({resetButton}));
    column->addStretch(1);
    return body;
}

// --- tab 2: cards

QWidget* ToolboxView::buildCards() {
    EngineContext& context = page_->context();
    const AppLanguage& language = context.language();
    ToolboxServices& services = toolbox_.services();
    EditorPageToolbox* toolbox = &toolbox_;
    const EditorPageState& state = page_->state();
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(6);

    // Selection mode.
    auto* single = new QRadioButton(language.text(QStringLiteral("单个选择")));
    single->setObjectName(QStringLiteral("original-rHowGrow0"));
    auto* batch = new QRadioButton(language.text(QStringLiteral("批量选择")));
    batch->setObjectName(QStringLiteral("original-rHowGrow1"));
    // A child of the body, because no layout takes ownership of a button group.
    auto* modes = new QButtonGroup(body);
    modes->addButton(single, 0);
    modes->addButton(batch, 1);
    connect(single, &QRadioButton::clicked, this, [toolbox] { toolbox->setSelectionMode(false); });
    connect(batch, &QRadioButton::clicked, this, [toolbox] { toolbox->setSelectionMode(true); });
    // One updater sets both buttons. In an exclusive group the checked button cannot be unchecked
    // directly, so when batch mode is on, it is the second call, which checks the other button,
    // that makes the switch.
    bind(single, [this, single, batch] {
        const bool on = page_->state().batchSelectionMode;
        single->setChecked(!on);
        batch->setChecked(on);
    });
    column->addWidget(row({single, batch}));

    // Read once while building and not bound: the mode is part of structureKey(), so a switch
    // builds the tab again with the other branch.
    if (state.batchSelectionMode) {
        QPushButton* selectors = classicButton(language, QStringLiteral("隐藏行列"),
                                               [toolbox] { toolbox->toggleBatchSelectors(); },
                                               {.key = QStringLiteral("batch-toggle-selectors")});
        // Whether the selectors are visible is not in the key, so the label changes here without a
        // rebuild. The text given at construction lasts only until the first update.
        bind(selectors, [this, selectors, language = &language] {
            selectors->setText(language->text(page_->state().batchSelectorsVisible
                                                  ? QStringLiteral("隐藏行列")
                                                  : QStringLiteral("显示行列")));
        });
        column->addWidget(row({selectors}));
        if (services.webBatchControls) column->addWidget(services.webBatchControls(*page_, nullptr));
    } else {
        auto* scope = new AppDropdown;
        QList<AppDropdown::Item> items;
        for (const char16_t* filter :
             {u"智能", u"全部", u"植物", u"僵尸", u"物品", u"特效", u"普通植物", u"容器", u"南瓜", u"咖啡豆",
              u"梯子", u"墓碑", u"钉耙", u"物品及特效"}) {
            // The Chinese word remains the value that goes to setShovelFilter(), whatever the
            // language of the label. 全部 is the one entry whose label differs from its value even
            // before translation.
            const QString value = QString::fromUtf16(filter);
            items << AppDropdown::Item{
                value, language.text(value == QStringLiteral("全部") ? QStringLiteral("本格全部") : value)};
        }
        scope->setItems(items);
        scope->setOnChanged([toolbox](const QVariant& value) { toolbox->setShovelFilter(value.toString()); });
        bind(scope, [this, scope] { scope->setValue(page_->state().shovelFilter); });
        auto* shovel = classicButton(language, QStringLiteral("铲子"), [toolbox] { toolbox->useShovel(); });
        // The current tool is not part of the key, so choosing another tool changes the look of
        // this button without a rebuild.
        bind(shovel, [this, shovel] {
            setActiveStyle(shovel, page_->state().tool == QStringView(kToolShovel));
            shovel->setEnabled(!toolbox_.readOnly());
        });
        std::function<void()> clear = services.clearFormation;
        QPushButton* clearButton = classicButton(language, QStringLiteral("清空"), clear,
                                                 {.key = QStringLiteral("clear-formation")});
        bind(clearButton, [this, clearButton, available = bool(clear)] {
            clearButton->setEnabled(available && !toolbox_.readOnly());
        });
        column->addWidget(
            row({new QLabel(language.text(QStringLiteral("铲除范围："))), scope, shovel, clearButton}));
        if (services.mapChangeControls)
            column->addWidget(
                services.mapChangeControls(*page_, nullptr, QStringLiteral("original-change-map")));
    }
    if (services.plantingSupportOptions) column->addWidget(services.plantingSupportOptions(*page_, nullptr));

    column->addWidget(note(language, QStringLiteral("选卡特效：点击特效和卡片在场上进行种植，特效可多选\n"
                                                    "模仿者/冰冻/魅惑/高亮/我是僵尸/灰烬/半透明")));
    auto* chips = new QWidget;
    // The seven chips share this width by equal stretch. 254 / 7 is about 36.3, which at a height
    // of 50 matches a card of the grid below; an eighth chip would need a wider box to keep that
    // size.
    chips->setFixedSize(254, 50);
    auto* chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(0);
    for (const EffectChip& chip : kEffectChips) {
        const QString effect = QString::fromUtf16(chip.effect);
        auto* tile =
            new CardTile(context.artwork(), QStringLiteral("image/Card/") + QString::fromLatin1(chip.image) +
                                                QStringLiteral(".png"));
        tile->setObjectName(QStringLiteral("original-effect-") + effect);
        tile->setToolTip(language.text(effect));
        tile->setFixedHeight(50);
        connect(tile, &CardTile::clicked, this, [toolbox, effect] { toolbox->toggleEffect(effect); });
        bind(tile, [this, tile, effect] {
            // A picture that was not available when the tile was built is picked up here, as no
            // page is rebuilt just because artwork arrives.
            tile->refreshImage();
            tile->setEnabled(!toolbox_.readOnly());
            tile->setMarked(page_->state().effects.contains(effect), false);
        });
        chipRow->addWidget(tile, 1);
    }
    column->addWidget(chips);

    QList<QWidget*> categoryChips;
    for (const auto& [category, label] : {std::pair{u"植物", u"植物选卡"}, std::pair{u"僵尸", u"僵尸选卡"},
                                          std::pair{u"物品效果", u"物品效果选卡"}}) {
        // The plain category name is the value kept in the state and used in the object name; the
        // longer label is only for display.
        const QString name = QString::fromUtf16(category);
        QPushButton* chip = classicButton(language, QString::fromUtf16(label),
                                          [toolbox, name] { toolbox->toggleCategory(name); },
                                          {.key = QStringLiteral("catalog-category-") + name});
        bind(chip, [this, chip, name] { setActiveStyle(chip, page_->state().category == name); });
        categoryChips << chip;
    }
    column->addWidget(fittedLines(categoryChips, 3, false));

    auto* grow = new AppDropdown;
    grow->setObjectName(QStringLiteral("original-sGrowSelect"));
    QList<AppDropdown::Item> growItems;
    const QStringList growLabels = {QStringLiteral("每次手动选择"), QStringLiteral("使用默认选择"),
                                    QStringLiteral("第一行内随机"), QStringLiteral("第一行第一个"),
                                    QStringLiteral("第二行内随机"), QStringLiteral("第二行第一个"),
                                    QStringLiteral("第三行随机"),   QStringLiteral("第三行第一个")};
    // The position in the list is the mode itself, from 0 for 每次手动选择 to 7 for 第三行第一个. Moving or
    // inserting a label would change what the numbers in the state mean.
    for (int mode = 0; mode < growLabels.size(); ++mode)
        growItems << AppDropdown::Item{mode, language.text(growLabels[mode])};
    grow->setItems(growItems);
    // 144 wide, or what the longest English choice needs.
    grow->ensurePolished();
    int widestGrow = 0;
    for (const AppDropdown::Item& item : growItems)
        widestGrow = std::max(widestGrow, grow->fontMetrics().horizontalAdvance(item.label));
    // Text up to 88 wide keeps the 144; a label of 120 makes the box 176 wide.
    grow->setFixedWidth(std::max(144, widestGrow + 56));
    grow->setOnChanged([toolbox](const QVariant& value) { toolbox->setGrowMode(value.toInt()); });
    bind(grow, [this, grow] {
        grow->setValue(page_->state().growMode);
        grow->setEnabled(!toolbox_.readOnly());
    });
    column->addWidget(row({new QLabel(language.text(QStringLiteral("选择种植时的默认外表 "))), grow}));

    QCheckBox* flip = originalCheck(language, QStringLiteral("flip-horizontal"), QStringLiteral("左右翻转"),
                                    false, [toolbox](bool on) { toolbox->setFlip(on); });
    QCheckBox* vertical = originalCheck(language, QStringLiteral("flip-vertical"), QStringLiteral("上下翻转"),
                                        false, [toolbox](bool on) { toolbox->setVertical(on); });
    bind(flip, [this, flip] {
        flip->setChecked(page_->state().flip);
        flip->setEnabled(!toolbox_.readOnly());
    });
    bind(vertical, [this, vertical] {
        vertical->setChecked(page_->state().vertical);
        vertical->setEnabled(!toolbox_.readOnly());
    });
    column->addWidget(row({flip, vertical}));

    const QStringList cards = EditorPageToolbox::cardsOf(state.category);
    // An empty category means that the cards are hidden. The whole area is left out then, so what
    // follows moves up.
    if (!state.category.isEmpty()) {
        auto* area = new QWidget;
        area->setFixedWidth(300);
        auto* gridHolder = new QWidget(area);
        gridHolder->setObjectName(QStringLiteral("catalog-card-grid"));
        constexpr double kGridWidth = 290.25;
        // Eight cards to a line. 290.25 / 8 is 36.28 wide, and dividing by the ratio of width to
        // height gives a height of 50.
        const double cardWidth = kGridWidth / 8;
        const double cardHeight = cardWidth / 0.725625;
        // Division rounded up: 8 cards give 15 / 8 = 1 line, 9 cards give 16 / 8 = 2.
        const int lines = static_cast<int>((cards.size() + 7) / 8);
        // The tiles are placed by hand, with no layout to report a size, so the holder and the
        // area around it need theirs set here. Otherwise the page would reserve no height for the
        // cards.
        gridHolder->setGeometry(0, 0, static_cast<int>(std::ceil(kGridWidth)),
                                static_cast<int>(std::ceil(cardHeight * lines)));
        area->setFixedHeight(gridHolder->height());
        for (int index = 0; index < cards.size(); ++index) {
            const QString type = cards[index];
            // Gives the tile a path relative to the artwork folder, the same form as the
            // "image/Card/" paths of the effect chips. mid() drops characters by count and does
            // not check them, so cardPath() has to begin with kOriginalPrefix.
            auto* tile = new CardTile(context.artwork(),
                                      OriginalAssets::cardPath(type).mid(kOriginalPrefix.size()), gridHolder);
            tile->setObjectName(QStringLiteral("original-card-") + type);
            // A type without a spec still gets its card, only without a tooltip.
            if (const ObjectSpec* spec = ObjectSpec::find(type)) tile->setToolTip(language.text(spec->name));
            // The size of a tile is the distance between its rounded edges, not a rounded 36.28,
            // so neighbours meet without a gap or an overlap. Column 0 runs from 0 to 36, column 1
            // from 36 to 73 and column 2 from 73 to 109, which makes them 36, 37 and 36 wide.
            const int x = static_cast<int>(std::round((index % 8) * cardWidth));
            const int y = static_cast<int>(std::round((index / 8) * cardHeight));
            tile->setGeometry(x, y, static_cast<int>(std::round(((index % 8) + 1) * cardWidth)) - x,
                              static_cast<int>(std::round(((index / 8) + 1) * cardHeight)) - y);
            QPointer<EditorPageController> page(page_);
            connect(tile, &CardTile::clicked, this, [page, toolbox, type] {
                runShowingFailure(page, [toolbox, type] { return toolbox->tapCard(type); });
            });
            bind(tile, [this, tile, type] {
                tile->refreshImage();
                tile->setEnabled(!toolbox_.readOnly());
                // Highlighted cards are filled as well as framed, unlike the effect chips, which
                // get the frame alone.
                tile->setMarked(toolbox_.cardHighlighted(type), true);
            });
        }
        column->addWidget(area);
    }
    // Whether something is selected is in the key, so the button comes and goes with the
    // selection; which object it is makes no difference to the page.
    if (page_->selected()) {
        std::function<void()> remove = services.removeSelected;
        QPushButton* removeButton = classicButton(language, QStringLiteral("删除选中对象"), remove);
        bind(removeButton, [this, removeButton, available = bool(remove)] {
            removeButton->setEnabled(available && !toolbox_.readOnly());
        });
        column->addWidget(row({removeButton}));
    }
    column->addStretch(1);
    return body;
}

// --- tab 3: mirrors

QWidget* ToolboxView::buildMirrors() {
    const AppLanguage& language = page_->context().language();
    ToolboxServices& services = toolbox_.services();
    EditorPageToolbox* toolbox = &toolbox_;
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(10, 8, 10, 8);
    column->addWidget(heading(language, QStringLiteral("创建当前阵型的镜像窗口")));
    column->addWidget(note(
        language, QStringLiteral("创建与主窗口当前阵型一样的不同比例镜像，最多同时创建三个。镜像内容只读，"
                                 "主窗口的修改不会影响已创建的镜像；关闭后不保存。可拖动标题移动窗口，"
                                 "并导出 PNG 图片。")));
    QCheckBox* background = originalCheck(
        language, QStringLiteral("cMirrorBack"), QStringLiteral("显示游戏背景，否则背景透明"),
        page_->state().exportBackground, [toolbox](bool on) { toolbox->setExportBackground(on); });
    QCheckBox* poker =
        originalCheck(language, QStringLiteral("cPokerBack"), QStringLiteral("横向加宽（Nuv吧扑克比例）"),
                      page_->state().pokerWidth, [toolbox](bool on) { toolbox->setPokerWidth(on); });
    // Both options live in the page state, and the transfer tab shows the same two, so a choice
    // made on one tab is also found on the other.
    bind(background, [this, background, poker] {
        background->setChecked(page_->state().exportBackground);
        poker->setChecked(page_->state().pokerWidth);
    });
    column->addWidget(background);
    column->addWidget(poker);
    const std::pair<const char16_t*, double> scales[] = {
        {u"创建一个1/1比例的镜像窗口", 1.0},       {u"创建一个3/4比例的镜像窗口", 0.75},
        {u"创建一个2/3比例的镜像窗口", 2.0 / 3.0}, {u"创建一个1/2比例的镜像窗口", 0.5},
        {u"创建一个3/2比例的镜像窗口", 1.5},       {u"创建一个2/1比例的镜像窗口", 2.0}};
    // The bound has to follow the length of scales. The index also ends up in the object name, so
    // reordering the entries would give existing keys to other scales.
    for (int index = 0; index < 6; ++index) {
        const double scale = scales[index].second;
        std::function<void()> create;
        if (services.createMirror) create = [create = services.createMirror, scale] { create(scale); };
        QPushButton* button =
            classicButton(language, QString::fromUtf16(scales[index].first), create,
                          {.key = QStringLiteral("original-clone-") + QString::number(index)});
        const bool available = bool(create);
        // The number of open mirrors is not in the key, so reaching the limit disables all six
        // buttons through their updaters, at the next refresh.
        bind(button, [this, button, available] { button->setEnabled(available && !toolbox_.mirrorsFull()); });
        column->addWidget(row({button}));
    }
    column->addStretch(1);
    return body;
}

// --- tab 4: codes and export

QWidget* ToolboxView::buildTransfer() {
    const AppLanguage& language = page_->context().language();
    ToolboxServices& services = toolbox_.services();
    EditorPageToolbox* toolbox = &toolbox_;
    QPointer<EditorPageController> page(page_);
    const EditorPageState& state = page_->state();
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(6);
    column->addWidget(
        note(language, QStringLiteral("NuV Toolkit 码用于标准植物布局；网页码可保留僵尸和外观。")));

    std::function<void()> paste;
    if (toolbox_.canLoad())
        paste = [page, toolbox] {
            runShowingFailure(page, [toolbox] { return toolbox->pasteAndLoadFormation(); });
        };
    QPushButton* pasteButton =
        classicButton(language, QStringLiteral("粘贴导入"), paste,
                      {.key = QStringLiteral("formation-paste-import"),
                       .tooltip = QStringLiteral("读取剪贴板中的阵型码，校验后载入布阵器。")});
    pasteButton->setIcon(QIcon::fromTheme(QStringLiteral("edit-paste")));
    const bool canPaste = bool(paste);
    // Disabled while the state says that a paste is running, so a second click cannot start
    // another import in the meantime.
    bind(pasteButton,
         [this, pasteButton, canPaste] { pasteButton->setEnabled(canPaste && !page_->state().pasting); });
    column->addWidget(row({pasteButton}));

    // The box works on a controller in the page state instead of on text of its own. After a
    // rebuild, for instance when an error appears below, the new box is given the same controller.
    auto* input = new CodeBox(*state.pasteController, language, false);
    input->setObjectName(QStringLiteral("formation-input"));
    input->setPlaceholderText(language.text(QStringLiteral("粘贴 NuV Toolkit 或网页布阵器阵型码")));
    input->setFixedHeight(48);
    column->addWidget(input);
    std::function<void()> load;
    if (toolbox_.canLoad())
        load = [page, toolbox] { runShowingFailure(page, [toolbox] { return toolbox->loadInput(); }); };
    column->addWidget(
        row({classicButton(language, QStringLiteral("载入布阵器"), load),
             classicButton(language, QStringLiteral("清空输入"), [toolbox] { toolbox->clearInput(); })}));

    column->addWidget(new QLabel(language.text(QStringLiteral("当前阵型码（随阵图实时更新）"))));
    auto* output = new CodeBox(*state.outputController, language, true);
    output->setObjectName(QStringLiteral("formation-live-output"));
    output->setFixedHeight(64);
    output->setPlaceholderText(language.text(QStringLiteral("当前阵型暂不能生成所选格式的阵型码")));
    column->addWidget(output);

    // The repair button, its note and the error text exist only while there is an error. Its
    // presence is in the key, so fixing the formation removes all three by a rebuild.
    if (state.outputError) {
        column->addWidget(row({classicButton(
            language, QStringLiteral("一键格式化"),
            [page, toolbox] { runShowingFailure(page, [toolbox] { return toolbox->formatForOutput(); }); },
            {.key = QStringLiteral("formation-format")})}));
        column->addWidget(note(language, QStringLiteral("后放置优先，清理冲突和不支持的内容；可撤销。")));
        QLabel* error = note(language, QString(), kDeepOrange);
        error->setObjectName(QStringLiteral("formation-output-error"));
        // Captures the address of the language object itself, because the local reference is gone
        // by the time the updater runs again. The error is kept untranslated in the state and
        // translated on display.
        bind(error, [this, error, language = &language] {
            error->setText(language->text(page_->state().outputError.value_or(QString())));
        });
        column->addWidget(error);
    }
    if (!state.outputNotice.isEmpty()) {
        auto* notice = new QLabel;
        notice->setWordWrap(true);
        notice->setObjectName(QStringLiteral("formation-layout-notice"));
        notice->setStyleSheet(QStringLiteral("color:%1;").arg(kDeepOrange.name()));
        // layoutNoticeLine() returns text that is already translated, so it is shown as it comes,
        // without another lookup.
        bind(notice, [this, notice] { notice->setText(toolbox_.layoutNoticeLine()); });
        column->addWidget(notice);
    }
    if (toolbox_.documentHasZombies())
        column->addWidget(note(language, QStringLiteral("僵尸携带物、潜水和啃食状态以所选外观为准。")));

    QPushButton* copy = classicButton(language, QStringLiteral("复制"), [toolbox] { toolbox->copyOutput(); },
                                      {.key = QStringLiteral("formation-copy")});
    // While there is an error the output is no valid code for the document, so there is nothing to
    // copy.
    bind(copy, [this, copy] { copy->setEnabled(!page_->state().outputError); });
    auto* formats = new QButtonGroup(body);
    // The copy button shares the line with the two formats but is not in their button group, so it
    // has no part in the exclusive choice.
    QList<QWidget*> formatWidgets{copy};
    for (const auto& [format, label] : {std::pair{FormationFormat::Toolkit, u"NuV Toolkit 码"},
                                        std::pair{FormationFormat::Website, u"网页布阵器码"}}) {
        auto* radio = new QRadioButton(language.text(QString::fromUtf16(label)));
        radio->setObjectName(QStringLiteral("formation-output-format-") + formationFormatName(format));
        formats->addButton(radio);
        const FormationFormat chosen = format;
        connect(radio, &QRadioButton::clicked, this,
                [toolbox, chosen] { toolbox->selectOutputFormat(chosen); });
        // Shown from the state and not left to the click, so the choice also follows when the
        // format is changed from elsewhere.
        bind(radio, [this, radio, chosen] { radio->setChecked(page_->state().outputFormat == chosen); });
        formatWidgets << radio;
    }
    column->addWidget(fittedLines(formatWidgets, 3, false));

    auto* scale = new AppDropdown;
    scale->setItems({{1.0, QStringLiteral("1/1×")},
                     {0.75, QStringLiteral("3/4×")},
                     {2.0 / 3.0, QStringLiteral("2/3×")},
                     {0.5, QStringLiteral("1/2×")}});
    scale->setOnChanged([toolbox](const QVariant& value) { toolbox->setExportScale(value.toDouble()); });
    bind(scale, [this, scale] { scale->setValue(page_->state().exportScale); });
    column->addWidget(row({new QLabel(language.text(QStringLiteral("输出倍率："))), scale}));
    QCheckBox* background = originalCheck(
        language, QStringLiteral("exportBackground"), QStringLiteral("显示游戏背景，否则背景透明"),
        state.exportBackground, [toolbox](bool on) { toolbox->setExportBackground(on); });
    QCheckBox* poker =
        originalCheck(language, QStringLiteral("cPokerBack"), QStringLiteral("横向加宽（Nuv吧扑克比例）"),
                      state.pokerWidth, [toolbox](bool on) { toolbox->setPokerWidth(on); });
    bind(background, [this, background, poker] {
        background->setChecked(page_->state().exportBackground);
        poker->setChecked(page_->state().pokerWidth);
    });
    column->addWidget(background);
    column->addWidget(poker);

    std::function<void()> generate;
    if (services.generateExportPreview)
        generate = [page, run = services.generateExportPreview] { runShowingFailure(page, run); };
    QPushButton* image = classicButton(language, QStringLiteral("生成图片"), generate,
                                       {.key = QStringLiteral("formation-generate-image")});
    // pressed comes before clicked, so the anchor is already stored when the generation starts. It
    // is the global position of the mouse, even if the button was pressed from the keyboard.
    connect(image, &QPushButton::pressed, this, [this] {
        if (page_) page_->writableState().previewAnchor = QPointF(QCursor::pos());
    });
    const bool canGenerate = bool(generate);
    // While an image is being generated the button is disabled and says so, which keeps a second
    // run from starting. It becomes available again only if the service exists.
    bind(image, [this, image, canGenerate, language = &language] {
        const bool busy = page_->state().generatingImage;
        image->setText(language->text(busy ? QStringLiteral("正在生成…") : QStringLiteral("生成图片")));
        image->setEnabled(canGenerate && !busy);
    });
    column->addWidget(row({image}));
    column->addStretch(1);
    return body;
}

// --- tab 5: settings

QWidget* ToolboxView::buildSettings() {
    EngineContext& context = page_->context();
    AppLanguage& language = context.language();
    ToolboxServices& services = toolbox_.services();
    EditorPageToolbox* toolbox = &toolbox_;
    QPointer<EditorPageController> page(page_);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(6);

    // A change of the locale rebuilds this tab together with the selector, possibly from inside
    // one of the selector's own signals. The deferred deletion in rebuildPage() allows for that.
    column->addWidget(new LanguageSelector(language));
    std::function<void()> reset;
    // Without the hook the function stays empty and the button is disabled.
    if (page_->hooks().resetWindowPositions)
        reset = [page] {
            if (page) page->resetWindowPositions();
        };
    column->addWidget(row({classicButton(language, QStringLiteral("恢复窗口初始位置"), reset,
                                         {.key = QStringLiteral("settings-reset-window-positions")})}));
    if (services.mapChangeControls)
        column->addWidget(services.mapChangeControls(*page_, nullptr, QStringLiteral("settings-change-map")));

    auto* mapName = new QLabel;
    mapName->setMinimumWidth(40);
    // With the Ignored policy the text does not count towards the width of the row. A long map
    // name then cannot widen the page; it gets the space that the export button leaves and is
    // shortened to fit.
    mapName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bind(mapName, [this, mapName, language = &language] {
        const QString fullName = language->text(page_->session()->document().map().name);
        // Shortened for the width that the label has at this refresh, with its minimum of 40 as
        // the floor. The full name is fetched anew each time, so an earlier cut is never cut
        // again.
        mapName->setText(
            mapName->fontMetrics().elidedText(fullName, Qt::ElideRight, std::max(mapName->width(), 40)));
    });
    std::function<void()> exportMap;
    if (services.exportMapPicture)
        exportMap = [page, run = services.exportMapPicture] { runShowingFailure(page, run); };
    auto* mapRow = new QWidget;
    auto* mapLayout = new QHBoxLayout(mapRow);
    mapLayout->setContentsMargins(0, 0, 0, 0);
    mapLayout->addWidget(mapName, 1);
    mapLayout->addWidget(classicButton(language, QStringLiteral("导出地图"), exportMap,
                                       {.key = QStringLiteral("original-imgBack")}));
    column->addWidget(mapRow);

    // Volume rows: five choices each, keyed "original-" + id + level.
    const auto volumeRow = [&](const QString& id, const QString& label, bool music) {
        auto* title = new QLabel(language.text(label));
        title->setFont(themeFont(title->font(), TextSize::Body));
        QList<QWidget*> widgets{title};
        auto* group = new QButtonGroup(body);
        const QStringList levels = {QStringLiteral("静音"), QStringLiteral("25%"), QStringLiteral("50%"),
                                    QStringLiteral("75%"), QStringLiteral("正常")};
        // The index is the level itself, from 0 for mute to 4 for normal. It serves as the
        // button's id, as part of its object name and as the value passed to the toolbox.
        for (int level = 0; level < levels.size(); ++level) {
            auto* choice = new QRadioButton(language.text(levels[level]));
            choice->setObjectName(QStringLiteral("original-") + id + QString::number(level));
            // A tighter gap between mark and text keeps the English row ("Sound volume … Normal")
            // on one line of the sidebar, as the Chinese one is.
            choice->setStyleSheet(QStringLiteral("QRadioButton { spacing: 3px; }"));
            // Each row has its own group, so choosing a music level leaves the sound level alone.
            group->addButton(choice, level);
            connect(choice, &QRadioButton::clicked, this, [toolbox, music, level] {
                music ? toolbox->setMusicLevel(level) : toolbox->setSoundLevel(level);
            });
            bind(choice, [this, choice, music, level] {
                choice->setChecked((music ? page_->state().musicLevel : page_->state().soundLevel) == level);
            });
            widgets << choice;
        }
        // The title and the five choices make up the six. The spacing of 2 instead of the usual 6
        // saves 20 pixels over the five gaps.
        return fittedLines(widgets, 6, false, toolboxRowWidth(), 2);
    };
    column->addWidget(volumeRow(QStringLiteral("cMusic"), QStringLiteral("音乐音量 "), true));
    column->addWidget(volumeRow(QStringLiteral("cAudio"), QStringLiteral("音效音量 "), false));
    column->addWidget(note(language, QStringLiteral("背景音乐与种植音效")));
    if (toolbox_.plantingSoundsUnavailable())
        column->addWidget(note(language, QStringLiteral("种植音效暂不可用"), kBrown));

    auto* fog = new AppDropdown;
    fog->setObjectName(QStringLiteral("original-lFog"));
    fog->setMinimumWidth(140);
    QList<AppDropdown::Item> fogItems{{0, language.text(QStringLiteral("默认不显示"))}};
    // The value of an entry is the number of fog columns, with 0 for none, so it can go to
    // setFog() unchanged.
    for (int columns = 1; columns <= kMaxFogColumns; ++columns)
        fogItems << AppDropdown::Item{columns,
                                      language.text(QString::number(columns) + QStringLiteral("列雾"))};
    fog->setItems(fogItems);
    // Wide enough for the longest choice in the language shown (the English ones are longer).
    fog->ensurePolished();
    int widestFog = 0;
    for (const AppDropdown::Item& item : fogItems)
        widestFog = std::max(widestFog, fog->fontMetrics().horizontalAdvance(item.label));
    // Reckoned like the appearance list on the cards tab, but set as a minimum, so a layout may
    // still widen the box. A label of 100 gives 156, while text up to 84 wide keeps the 140.
    fog->setMinimumWidth(std::max(140, widestFog + 56));
    fog->setOnChanged([toolbox](const QVariant& value) { toolbox->setFog(value.toInt()); });
    // Fog belongs to the document and not to the page state. Reading it at each refresh lets the
    // list follow an undo or a newly loaded formation.
    bind(fog, [this, fog] {
        fog->setValue(page_->session()->document().fogColumns());
        fog->setEnabled(!toolbox_.readOnly());
    });
    column->addWidget(row({new QLabel(language.text(QStringLiteral("显示迷雾 "))), fog}));
    column->addWidget(note(language, QStringLiteral("(建议布好阵之后再选择显示)")));

    // A check box for a display option of the document. The name only forms the object name, while
    // the key is what the document is asked for. The box starts unchecked, and its updater shows
    // the real value.
    const auto displayCheck = [&](const QString& name, const QString& label, const QString& key,
                                  std::function<void(bool)> change) {
        QCheckBox* box = originalCheck(language, name, label, false, std::move(change));
        bind(box, [this, box, key] {
            box->setChecked(page_->session()->document().display().isOn(key));
            box->setEnabled(!toolbox_.readOnly());
        });
        return box;
    };
    // Returns a callback with its own copy of the key, since the argument is a temporary that ends
    // with the statement.
    const auto setter = [toolbox](const QString& key) {
        return [toolbox, key](bool on) { toolbox->setDisplay(key, on); };
    };
    column->addWidget(displayCheck(QStringLiteral("cSoil"),
                                   QStringLiteral("显示土壤水花(配置不好可能会有点卡)"),
                                   QStringLiteral("泥土"), setter(QStringLiteral("泥土"))));
    // The box shows the 卡槽 option alone, but a click sets the sun box and the seed bank together.
    column->addWidget(displayCheck(QStringLiteral("rSeed"), QStringLiteral("显示阳光、卡片槽"),
                                   QStringLiteral("卡槽"),
                                   [toolbox](bool on) { toolbox->setSunAndSeedBank(on); }));

    auto* sun = new QLineEdit;
    sun->setObjectName(QStringLiteral("original-tSun"));
    sun->setFixedSize(76, 32);
    TextFieldController* sunController = page_->state().sunController.get();
    sun->setText(sunController->text());
    // The typed text goes to a controller in the page state and so survives a rebuild of the tab.
    // textEdited is emitted for the user's edits and not for setText(), so text coming from the
    // controller is not sent back to it.
    connect(sun, &QLineEdit::textEdited, sunController, &TextFieldController::setText);
    connect(sunController, &TextFieldController::textChanged, sun, [sun](const QString& text) {
        // The user's own edit returns here as a change of the controller. Setting the same text
        // again would move the cursor to the end while somebody types in the middle.
        if (sun->text() != text) sun->setText(text);
    });
    QPushButton* applySun =
        classicButton(language, QStringLiteral("改阳光"), [toolbox] { toolbox->applySunValue(); },
                      {.key = QStringLiteral("original-bSun")});
    // Only the button follows the read-only flag. Text in the field has no effect on the document
    // until applySunValue() takes it over.
    bind(applySun, [this, applySun] { applySun->setEnabled(!toolbox_.readOnly()); });
    column->addWidget(row({sun, applySun}));
    column->addWidget(row({displayCheck(QStringLiteral("rClear"), QStringLiteral("显示小推车"),
                                        QStringLiteral("小推车"), setter(QStringLiteral("小推车"))),
                           displayCheck(QStringLiteral("rBrain"), QStringLiteral("显示脑子"),
                                        QStringLiteral("脑子"), setter(QStringLiteral("脑子")))}));
    column->addWidget(displayCheck(QStringLiteral("rCtc"), QStringLiteral("显示click to continue"),
                                   QStringLiteral("继续标识"), setter(QStringLiteral("继续标识"))));

    auto* styles = new QButtonGroup(body);
    QList<QWidget*> styleWidgets;
    // The styles count from 1, both in the labels and in the state.
    for (int style = 1; style <= 3; ++style) {
        auto* radio = new QRadioButton(language.text(QStringLiteral("窗口样式") + QString::number(style)));
        radio->setObjectName(QStringLiteral("original-rWindow") + QString::number(style));
        styles->addButton(radio, style);
        connect(radio, &QRadioButton::clicked, this, [toolbox, style] { toolbox->setWindowStyle(style); });
        bind(radio, [this, radio, style] { radio->setChecked(page_->state().windowStyle == style); });
        styleWidgets << radio;
    }
    column->addWidget(fittedLines(styleWidgets, 3, false));
    column->addStretch(1);
    return body;
}

// --- FramePickerDialog

namespace {

// One frame of a sprite sheet as a button of 96 by 96. It fetches its picture when it is first
// painted, so tiles that were never scrolled into view load nothing, which matters for a sheet
// with thousands of frames.
class FrameTile : public QAbstractButton {
  public:
    FrameTile(OriginalAssets& assets, const SpritePart& part, int row, int col, double scale, bool current,
              QWidget* parent)
        : QAbstractButton(parent),
          assets_(&assets),
          part_(part),
          row_(row),
          col_(col),
          scale_(scale),
          current_(current) {
        setObjectName(QStringLiteral("frame-tile-%1-%2").arg(row).arg(col));
        setFixedSize(96, 96);
        // As long as the picture is missing, each new artwork revision causes a repaint, and the
        // repaint asks for the picture again. Once there is one, revisions are ignored.
        connect(&assets, &OriginalAssets::revisionChanged, this, [this](int) {
            if (image_.isNull()) update();
        });
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        if (image_.isNull() && assets_) {
            if (std::optional<QImage> image = assets_->spriteImage(part_, row_, col_, scale_))
                image_ = *image;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
        const QFont font = themeFont(painter.font(), TextSize::Body);
        painter.setFont(font);
        // The label's line is taken from the bottom of the box and the picture gets the rest. With
        // a label 16 high, the box of 90 by 90 leaves the picture 86 by 70.
        const qreal labelHeight = QFontMetricsF(font).height();
        const QRectF picture = box.adjusted(2, 2, -2, -2 - labelHeight);
        if (!image_.isNull()) {
            const QSizeF size = QSizeF(image_.size()).scaled(picture.size(), Qt::KeepAspectRatio);
            painter.drawImage(QRectF(picture.center() - QPointF(size.width() / 2, size.height() / 2), size),
                              image_);
        }
        painter.setPen(Qt::black);
        // Rows and columns count from 0 in the code and from 1 in the label. The third frame of
        // the first row reads "1-3", while its object name is frame-tile-0-2.
        painter.drawText(QRectF(box.left(), box.bottom() - labelHeight, box.width(), labelHeight),
                         Qt::AlignCenter, QStringLiteral("%1-%2").arg(row_ + 1).arg(col_ + 1));
        painter.setPen(QPen(current_ ? QColor(Qt::red) : kBlueGrey, current_ ? 2 : 1));
        painter.drawRect(box);
    }

  private:
    QPointer<OriginalAssets> assets_;
    SpritePart part_;
    int row_;
    int col_;
    double scale_;
    bool current_;
    QImage image_;
};

}  // namespace

// Offers each frame of the sheet for a click. A frame or the default button ends the dialog
// through choose(), while cancel rejects it and leaves chosen_ untouched. The dialog changes
// nothing in the document; the caller has to read the choice and apply it.
FramePickerDialog::FramePickerDialog(OriginalAssets& assets, AppLanguage& language, const QString& name,
                                     const SpritePart& part, int rows, int cols, std::pair<int, int> current,
                                     QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frame-picker"));
    // The title's template takes the object's name already in the language shown.
    setWindowTitle(language.text(language.text(name) + QStringLiteral(" · 手动选择外表")));
    setModal(true);
    auto* column = new QVBoxLayout(this);
    auto* title = new QLabel(windowTitle());
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    column->addWidget(title);
    auto* scroll = new QScrollArea;
    // 480 is five tiles of 96. The width of the scroll bar comes on top, as it would otherwise
    // cover part of the last column.
    scroll->setFixedSize(480 + scroll->verticalScrollBar()->sizeHint().width(), 320);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* grid = new QWidget;
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const double dpr = parent ? parent->devicePixelRatioF() : 1.0;
    // The width in device pixels at which frames are fetched: 96 logical pixels on the parent's
    // screen, but no more than the frame itself has, so small frames are not enlarged. A frame 300
    // wide at a ratio of 1.5 gives min(300, 144) = 144 and a scale of 0.48; one 80 wide at a ratio
    // of 2 stays at 80 and 1. A width of zero or less falls back to a scale of 1.
    const double target = std::ceil(std::min(part.rw > 0 ? part.rw : 96.0, 96.0 * dpr));
    const double scale = part.rw > 0 ? target / part.rw : 1.0;
    tileCount_ = rows * cols;
    for (int index = 0; index < tileCount_; ++index) {
        const int row = index / cols;
        const int col = index % cols;
        auto* tile = new FrameTile(assets, part, row, col, scale, current == std::pair{row, col}, grid);
        connect(tile, &QAbstractButton::clicked, this, [this, row, col] { choose(row, col); });
        layout->addWidget(tile, index / 5, index % 5);
    }
    // Set only once the tiles are in place: the scroll area is not resizable, so it gives the grid
    // the size that its layout asks for at this moment.
    scroll->setWidget(grid);
    column->addWidget(scroll);
    auto* cancel = new QPushButton(language.text(QStringLiteral("取消")));
    cancel->setObjectName(QStringLiteral("frame-picker-cancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* fallback = new QPushButton(language.text(QStringLiteral("默认外表")));
    fallback->setObjectName(QStringLiteral("frame-picker-default"));
    // The default appearance is the first frame of the sheet, so this has the same result as a
    // click on the tile "1-1".
    connect(fallback, &QPushButton::clicked, this, [this] { choose(0, 0); });
    column->addWidget(row({cancel, fallback}));
}

void FramePickerDialog::choose(int row, int col) {
    // Stored before accept(), which ends the dialog and lets the caller go on to read the choice.
    chosen_ = std::pair{row, col};
    accept();
}

}  // namespace nuv
