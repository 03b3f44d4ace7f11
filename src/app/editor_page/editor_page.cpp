/*
 * Shows one editor page as widgets, while the controller holds the state and carries out the
 * actions. A change signalled by the controller queues a refresh, which first rebuilds the widget
 * tree if another layout is wanted and then copies the state into whatever widgets that layout
 * has. Widget pointers are therefore null when the current layout lacks the widget, and code
 * outside the builders must test them. Clicks, shortcuts and filtered events travel the other way,
 * into the controller. The workspace's tab strip and the ⋮ menu survive a rebuild; the rest of the
 * tree under root_ is replaced.
 */
#include "app/editor_page/editor_page.h"

#include "app/editor_page/editor_page_board.h"
#include "app/startup/prompts.h"
#include "editor/editor_tab_strip.h"
#include "editor/original_assets.h"
#include "platform/app_language.h"
#include "platform/app_theme.h"
#include "widgets/message_toast.h"
#include "platform/export_preferences.h"
#include "platform/file_dialogs.h"
#include "platform/project_files.h"
#include "storage/file_backups.h"
#include "widgets/app_about.h"
#include "widgets/menu_icons.h"
#include "widgets/seed_packet_icon.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace nuv {
namespace {

// Both colours are opaque, with the alpha byte first, and mark the autosave button: orange after a
// failed save, green otherwise.
constexpr QRgb kDeepOrange = 0xFFE65100;
constexpr QRgb kDarkGreen = 0xFF2E7D32;

// The key becomes the object name, by which style sheets and lookups can address the button; the
// visible text is only the glyph.
QToolButton* smallButton(QWidget* parent, const QString& key, const QString& glyph) {
    auto* button = new QToolButton(parent);
    button->setObjectName(key);
    button->setText(glyph);
    button->setAutoRaise(true);
    button->setFixedHeight(26);
    return button;
}

void setTextColour(QWidget* widget, QRgb colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::ButtonText, QColor::fromRgba(colour));
    // The disabled group needs its own entry. The autosave button is disabled whenever there is no
    // save error, and would otherwise be drawn in the style's grey.
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor::fromRgba(colour));
    palette.setColor(QPalette::WindowText, QColor::fromRgba(colour));
    widget->setPalette(palette);
}

}  // namespace

// Sets the hooks before setUp(), builds the widgets, and only then lets the controller start. The
// hooks hold a QPointer, since the controller may call them at a time when the page is already
// being torn down.
EditorPage::EditorPage(EngineContext& context, EditorPageDescription description, QWidget* parent)
    : QWidget(parent), context_(&context) {
    setObjectName(QStringLiteral("editor-page"));
    // The page is opaque: nothing of the views beneath shows through its transparent parts.
    setAutoFillBackground(true);
    controller_ = new EditorPageController(context, std::move(description), this);
    QPointer<EditorPage> self(this);
    controller_->hooks().showMessage = [self](const QString& text) {
        if (self && self->context_) message(self, self->context_->language(), text);
    };
    controller_->hooks().showNotice = [self](const QString& text) {
        if (self) showMessageToast(self, text, 10000);
    };
    // An about hook that is already present is kept; this one is only the default.
    if (!controller_->hooks().showAbout) {
        controller_->hooks().showAbout = [self] {
            if (!self || !self->context_) return;
            EngineContext& engine = *self->context_;
            // Made on first use and kept by the page, so later openings of the dialog use the same
            // object.
            if (!self->backups_) self->backups_ = std::make_unique<FileBackups>(engine.fileBackups());
            MethodChannel files = engine.channel(QString::fromLatin1(kFilesChannelName));
            ExportPreferences exports(engine.preferencesDirectory(),
                                      QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                                      files);
            showAppAbout(self, engine.language(), ProjectFiles(files, exports, *self->backups_), engine.assetDirectory());
        };
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    connect(controller_, &EditorPageController::rebuilt, this, &EditorPage::scheduleRefresh);
    // wantedLayout() never returns None, so resetting layout_ makes the next buildLayout() rebuild
    // even when the kind of layout stays the same.
    connect(controller_, &EditorPageController::sessionChanged, this, [this] {
        layout_ = Layout::None;  // the tab strip or the sun editor may belong to the old session
        scheduleRefresh();
    });
    // The controller asks for focus through its own focus node. eventFilter() reports the real
    // focus changes of the name field back to that node.
    connect(controller_->state().nameFocus.get(), &FocusNode::focusRequested, this, [this] {
        if (nameField_) nameField_->setFocus(Qt::OtherFocusReason);
    });
    // The widgets exist before setUp() runs. refresh() is then called directly, so the page is
    // filled in without waiting for a queued refresh.
    buildLayout();
    controller_->setUp();
    refresh();
    // The shortcuts work from the start: the board holds the focus when the page first shows.
    if (board_) board_->setFocus(Qt::OtherFocusReason);
    // A secondary-button press anywhere on the page also ends planting; the press still reaches
    // the control under it, which handles it first.
    qApp->installEventFilter(this);
}

// The order matters: the controller is disposed while the page is still whole, then the
// application stops sending events here, and the views go last in this body. Left to QObject's own
// cleanup of children, the controller, which was added first, could be deleted before the views
// that read it.
EditorPage::~EditorPage() {
    controller_->dispose();
    qApp->removeEventFilter(this);
    // The views read the controller until they go: they go first.
    delete root_;
}

void EditorPage::setDescription(EditorPageDescription description) {
    controller_->setDescription(std::move(description));
}

// Without a context the source text itself is returned, so labels are never empty for lack of a
// language.
QString EditorPage::translated(const QString& source) const {
    return context_ ? context_->language().text(source) : source;
}

// Measures the name at 12 pixels, adds 20 for padding and limits the result. A name 100 wide gives
// 120, one 300 wide is cut to 220, and an empty name still gets 80.
int EditorPage::nameBoxWidth(const QString& name) {
    QFont font = QApplication::font();
    font.setPixelSize(12);
    const int width = QFontMetrics(font).horizontalAdvance(name) + 20;
    return std::clamp(width, 80, 220);
}

// Widens the content far enough for a sidebar at the given position. For x = 820.2 the sum is 821
// + 410 = 1231, which applies unless kMinimumContentWidth is larger. The vertical position plays
// no part.
int EditorPage::contentWidth(QPointF fallbackSidebarPosition) {
    return std::max(kMinimumContentWidth, static_cast<int>(std::ceil(fallbackSidebarPosition.x())) + 410);
}

// A sidebar page always gets the toolbox layout, even when nativeWindows is set, because it is
// tested first.
EditorPage::Layout EditorPage::wantedLayout() const {
    if (controller_->sidebar()) return Layout::Toolbox;
    if (controller_->state().nativeWindows) return Layout::Native;
    return Layout::Single;
}

// Replaces the whole widget tree when another layout is wanted or layout_ was reset, and otherwise
// returns at once. refresh() relies on this and calls it every time.
void EditorPage::buildLayout() {
    const Layout wanted = wantedLayout();
    if (wanted == layout_ && root_) return;
    // The shortcuts are read from key presses that reach the page: when the old layout held the
    // focus (the board, usually), the new one must take it over, or the keys go to the window and
    // no shortcut works until the board is clicked again (a workspace tab switch rebuilds here).
    // The window's own focus widget counts, not the application's: another window (the toolbox)
    // may be the active one while the editor window's tabs are clicked.
    QWidget* focused = window()->focusWidget();
    // The first build also claims the focus, as does a window in which nothing has it. Focus held
    // by a widget outside this page is left where it is.
    const bool focusHere = !root_ || !focused || focused == this || isAncestorOf(focused);
    if (root_) {
        // The tab strip belongs to the workspace: keep it alive across layouts.
        if (auto* strip = controller_->description().tabStrip.data()) strip->setParent(nullptr);
        // The old tree is hidden at once but deleted only when control returns to the event loop,
        // so a handler of one of its widgets may still be running during the rebuild.
        root_->hide();
        root_->deleteLater();
    }
    // Set before anything is built, because buildTopBar() and buildStage() read layout_ to choose
    // their parts.
    layout_ = wanted;
    // All pointers are cleared first, so that widgets the new layout does not create stay null and
    // refresh() skips them instead of using ones about to be deleted.
    title_ = nullptr;
    nameLabel_ = nullptr;
    nameField_ = nullptr;
    // The ⋮ menu outlives its button: a menu open under the user's pointer stays open.
    renameButton_ = autosave_ = undo_ = redo_ = seedChooser_ = more_ = nullptr;
    finishBatch_ = resetWindows_ = about_ = nullptr;
    background_ = nullptr;
    board_ = nullptr;
    sidebarWindow_ = seedChooserView_ = nullptr;
    statusLine_ = statusHint_ = nullptr;
    scroll_ = nullptr;
    content_ = nullptr;
    // The new background label has no picture yet. With 0 here, the next refresh sees any other
    // windowStyle as changed and loads its image.
    shownStyle_ = 0;

    // The toolbox layout consists of the supplied view alone: no scroll area, heading, board or
    // status bar, so the related pointers remain null after this return.
    if (wanted == Layout::Toolbox) {
        QWidget* contents = controller_->views().toolboxContents
                                ? controller_->views().toolboxContents(*controller_, this)
                                : nullptr;
        if (!contents) {
            // The toolbox tabs are not built into this page yet: the page shows the toolbox's name.
            auto* label = new QLabel(this);
            label->setObjectName(QStringLiteral("toolbox-placeholder"));
            label->setAlignment(Qt::AlignCenter);
            label->setText(translated(QStringLiteral("布阵器工具箱")));
            contents = label;
        }
        root_ = contents;
        static_cast<QVBoxLayout*>(layout())->addWidget(root_);
        return;
    }

    // The single-window layout, and the native-window one without the in-window sidebar and the
    // status bar.
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("editor-scroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(false);
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("editor-content"));
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // With a tab strip the ⋮ button sits in the tab row; without one, buildTopBar() adds it. There
    // is one such button in either case.
    if (controller_->description().tabStrip) column->addWidget(buildTabRow(content_));
    column->addWidget(buildTopBar(content_));
    if (wanted == Layout::Single) {
        column->addWidget(buildStage(content_));
        column->addWidget(buildStatusBar(content_));
    } else {
        column->addWidget(buildStage(content_));
    }
    column->addStretch(1);
    // With native windows the toolbox lives in its own window, so the page fits the 810 wide editor
    // window; only the single-window layout widens for the in-window sidebar.
    if (wanted == Layout::Native) {
        content_->setFixedWidth(kNativeContentWidth);
        scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    } else {
        content_->setFixedWidth(contentWidth(controller_->state().fallbackSidebarPosition));
    }
    // The scroll area does not resize its content here, since setWidgetResizable is off, so the
    // content must have its final size before it is handed over. refresh() repeats this step when
    // the width changes.
    content_->adjustSize();
    scroll_->setWidget(content_);
    root_ = scroll_;
    static_cast<QVBoxLayout*>(layout())->addWidget(root_);
    content_->installEventFilter(this);
    if (focusHere && board_) board_->setFocus(Qt::OtherFocusReason);
}

// Expects the description to have a tab strip; buildLayout() tests that before calling. The strip
// is borrowed from the workspace and is taken out again before the row is deleted.
QWidget* EditorPage::buildTabRow(QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("workspace-tab-row"));
    row->setFixedSize(810, EditorTabStrip::kHeight);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    EditorTabStrip* strip = controller_->description().tabStrip.data();
    strip->setParent(row);
    layout->addWidget(strip, 1);
    // Giving a widget a new parent hides it, so the strip has to be shown explicitly.
    strip->show();
    QToolButton* more = buildMoreMenu(row);
    more->setFixedSize(32, 28);
    layout->addWidget(more);
    return row;
}

// The button is new with every rebuild, while the menu is made only the first time. The click
// handler therefore guards the button it was made for and looks up menu_ when it runs.
QToolButton* EditorPage::buildMoreMenu(QWidget* parent) {
    more_ = smallButton(parent, QStringLiteral("workspace-more"), QStringLiteral("⋮"));
    // Shown with popup(), not as the button's own menu: that one runs an event loop of its own and
    // goes with the button whenever the top bar is rebuilt.
    connect(more_, &QToolButton::clicked, this, [this, button = QPointer<QToolButton>(more_)] {
        if (!button || !menu_ || menu_->isVisible()) return;
        // A press on the button closes an open menu and does not open it again. The menu opens on
        // the click, so the button sees its release and does not stay down.
        menu_->setNoReplayFor(button);
        // Opens the menu at the button's lower left corner, in screen coordinates.
        menu_->popup(button->mapToGlobal(QPoint(0, button->height())));
    });
    if (!menu_) buildMenu();
    return more_;
}

// Made once for the page, so an open menu lives through rebuilds of the top bar; its items follow
// the page's state in place (refreshMenu, and the language in changeEvent).
void EditorPage::buildMenu() {
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("workspace-more-menu"));
    // The key is stored as the object name, from which refreshMenu() picks the rule for the item.
    // The untranslated text is kept as the item's data, so that changeEvent() can translate it
    // again.
    const auto add = [this](const QString& key, MenuIcon icon, const QString& source,
                            std::function<void()> action) {
        QAction* item = menu_->addAction(menuIcon(icon), translated(source));
        item->setObjectName(key);
        item->setData(source);
        connect(item, &QAction::triggered, this, std::move(action));
    };
    EditorPageController* page = controller_;
    // QCoro tasks start immediately and continue after their Task object is destroyed, so the
    // local variable only takes the result; the handler does not wait. The same form is used for
    // the other asynchronous actions on this page.
    add(QStringLiteral("workspace-undo"), MenuIcon::Undo, QStringLiteral("撤销"),
        [page] { QCoro::Task<void> running = page->undoEditing(); });
    add(QStringLiteral("workspace-redo"), MenuIcon::Redo, QStringLiteral("恢复"),
        [page] { QCoro::Task<void> running = page->redoEditing(); });
    menu_->addSeparator();
    add(QStringLiteral("archive-save"), MenuIcon::Save, QStringLiteral("保存"),
        [page] { QCoro::Task<void> running = page->saveArchive(false); });
    add(QStringLiteral("archive-save-as"), MenuIcon::SaveAs, QStringLiteral("另存为"),
        [page] { QCoro::Task<void> running = page->saveArchive(true); });
    add(QStringLiteral("workspace-rename"), MenuIcon::Rename, QStringLiteral("重命名"),
        [page] { page->renameFromMenu(); });
    add(QStringLiteral("workspace-history"), MenuIcon::History, QStringLiteral("历史版本"),
        [page] { page->showCurrentArchiveHistory(); });
    // Brings the items up to date at the moment of opening, even if a queued refresh has not run
    // yet.
    connect(menu_, &QMenu::aboutToShow, this, &EditorPage::refreshMenu);
}

// Serves both the single-window and the native layout; layout_ decides which buttons appear and in
// what order. Texts that depend on language or state are left to refresh().
QWidget* EditorPage::buildTopBar(QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("editor-top-bar"));
    bar->setFixedHeight(kTopBarHeight);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 2, 8, 2);
    row->setSpacing(4);
    const bool single = layout_ == Layout::Single;
    if (single) {
        title_ = new QLabel(bar);
        title_->setObjectName(QStringLiteral("editor-title"));
        QFont font = title_->font();
        font.setBold(true);
        title_->setFont(font);
        row->addWidget(title_);
        row->addSpacing(8);
    }
    // The document heading.
    nameLabel_ = new QLabel(bar);
    nameLabel_->setObjectName(QStringLiteral("document-title"));
    nameLabel_->setContentsMargins(6, 0, 6, 0);
    nameLabel_->setAutoFillBackground(true);
    nameLabel_->installEventFilter(this);
    row->addWidget(nameLabel_);
    // The label and the field share one place in the row. Both are always built, and
    // refreshHeading() shows one of them depending on renamingInline.
    nameField_ = new QLineEdit(bar);
    nameField_->setObjectName(QStringLiteral("document-name-input"));
    nameField_->hide();
    nameField_->installEventFilter(this);
    row->addWidget(nameField_);
    EditorPageController* page = controller_;
    // textEdited fires only for the user's typing, not for setText(), so the text that
    // refreshHeading() puts into the field is not sent back to the controller.
    connect(nameField_, &QLineEdit::textEdited, this,
            [page](const QString& text) { page->writableState().nameController->setText(text); });
    connect(nameField_, &QLineEdit::returnPressed, this,
            [page] { QCoro::Task<void> running = page->finishDocumentRename(false); });
    renameButton_ = smallButton(bar, QStringLiteral("document-rename"), QStringLiteral("✎"));
    // One button both starts and finishes a rename. The choice is made from the state at the time
    // of the click, not from the glyph shown.
    connect(renameButton_, &QToolButton::clicked, this, [page] {
        if (page->state().renamingInline) {
            QCoro::Task<void> running = page->finishDocumentRename(false);
        } else {
            page->renameDocument();
        }
    });
    row->addWidget(renameButton_);
    row->addStretch(1);

    autosave_ = smallButton(bar, QStringLiteral("autosave-status"), QString());
    autosave_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The click retries a failed save. refresh() enables the button only while the session reports
    // a save error.
    connect(autosave_, &QToolButton::clicked, this, [page] { page->retryAutosave(); });
    row->addWidget(autosave_);
    undo_ = smallButton(bar, QStringLiteral("workspace-undo-button"), QStringLiteral("↶"));
    connect(undo_, &QToolButton::clicked, this, [page] { QCoro::Task<void> running = page->undoEditing(); });
    row->addWidget(undo_);
    redo_ = smallButton(bar, QStringLiteral("workspace-redo-button"), QStringLiteral("↷"));
    connect(redo_, &QToolButton::clicked, this, [page] { QCoro::Task<void> running = page->redoEditing(); });
    row->addWidget(redo_);
    seedChooser_ = smallButton(bar, QStringLiteral("board-picker-toggle"), QString());
    seedChooser_->setIcon(SeedPacketIcon::icon(QColor::fromRgb(SeedPacketIcon::kDefaultColour)));
    seedChooser_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Qt flips the checked mark on a click by itself; the next refresh sets it from
    // seedChooserOpen, so the state has the last word.
    seedChooser_->setCheckable(true);
    connect(seedChooser_, &QToolButton::clicked, this, [page] { page->toggleSeedChooserFromTab(); });
    row->addWidget(seedChooser_);
    // Both layouts carry the toolbox button: with native windows it is the only way back to a
    // sidebar window the user has closed.
    QWidget* sidebarButton = controller_->views().sidebarModeButton
                                 ? controller_->views().sidebarModeButton(*controller_, bar)
                                 : nullptr;
    // The button is created once above and placed here for native windows, or after the window
    // reset button in the single-window layout. It may be null when no such view is installed.
    if (!single && sidebarButton) row->addWidget(sidebarButton);
    if (!controller_->description().tabStrip) row->addWidget(buildMoreMenu(bar));
    if (single) {
        finishBatch_ = new QPushButton(bar);
        finishBatch_->setObjectName(QStringLiteral("finish-batch-toolbar"));
        connect(finishBatch_, &QPushButton::clicked, this, [page] { page->finishBatchOperations(); });
        row->addWidget(finishBatch_);
        resetWindows_ = new QPushButton(bar);
        resetWindows_->setObjectName(QStringLiteral("reset-windows"));
        connect(resetWindows_, &QPushButton::clicked, this, [page] { page->resetWindowPositions(); });
        row->addWidget(resetWindows_);
        if (sidebarButton) row->addWidget(sidebarButton);
    }
    about_ = new QPushButton(bar);
    about_->setObjectName(QStringLiteral("main-about"));
    about_->setFlat(false);
    connect(about_, &QPushButton::clicked, this, [page] { page->showAbout(); });
    row->addWidget(about_);
    return bar;
}

// Holds the window picture with the board canvas on top, and in the single-window layout also the
// sidebar, if that view is installed. The size is fixed, because its children are positioned by
// coordinates and not by a layout.
QWidget* EditorPage::buildStage(QWidget* parent) {
    auto* stage = new QWidget(parent);
    stage->setObjectName(QStringLiteral("editor-stage"));
    // With native windows the stage holds just the window picture, so tab row, top bar and stage
    // fill the 695 high editor window without scrolling.
    if (layout_ == Layout::Native)
        stage->setFixedSize(kNativeContentWidth, kNativeStageHeight);
    else
        stage->setFixedSize(contentWidth(controller_->state().fallbackSidebarPosition), kStageHeight);
    background_ = new QLabel(stage);
    background_->setGeometry(0, 0, 810, 635);
    background_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    board_ = new BoardCanvas(*controller_, stage);
    // Placed inside the 810 by 635 picture: the board spans 3 to 803 across and 27 to 627 down,
    // which leaves a margin of 7 on the right and 8 at the bottom.
    board_->setGeometry(3, 27, 800, 600);
    if (layout_ == Layout::Single && controller_->views().fallbackSidebar) {
        sidebarWindow_ = controller_->views().fallbackSidebar(*controller_, stage);
    }
    if (controller_->views().mirrorWindows) controller_->views().mirrorWindows(*controller_, stage);
    return stage;
}

// Only builds the two empty lines; refresh() fills them from the controller.
QWidget* EditorPage::buildStatusBar(QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("editor-status-bar"));
    bar->setFixedWidth(800);
    auto* column = new QVBoxLayout(bar);
    column->setContentsMargins(6, 2, 6, 4);
    column->setSpacing(0);
    statusLine_ = new QLabel(bar);
    statusLine_->setObjectName(QStringLiteral("status-line"));
    statusHint_ = new QLabel(bar);
    statusHint_->setObjectName(QStringLiteral("status-hint"));
    for (QLabel* label : {statusLine_, statusHint_}) {
        label->setFont(themeFont(label->font(), TextSize::Caption));
        column->addWidget(label);
    }
    return bar;
}

// Merges any number of changes within one pass of the event loop into a single refresh. The timer
// is tied to the page, so a pending refresh is dropped if the page is deleted first.
void EditorPage::scheduleRefresh() {
    if (refreshQueued_) return;
    refreshQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh, so that a change signalled while it runs can queue another
        // one.
        refreshQueued_ = false;
        refresh();
    });
}

// Safe to repeat at any time: it only copies state into widgets. buildLayout() has to come first,
// as it may replace all the pointers used below.
void EditorPage::refresh() {
    buildLayout();
    const EditorPageState& s = controller_->state();
    const EditorSessionPtr& session = controller_->session();
    if (title_) title_->setText(translated(QStringLiteral("Nuv布阵器")));
    refreshHeading();
    if (autosave_) {
        const QString label = translated(controller_->autosaveLabel());
        // A save error turns the indicator into a retry button with the reason in its tool tip.
        // Without an error it is disabled and only shows whether a save is running.
        if (const auto& error = session->saveError()) {
            autosave_->setText(QStringLiteral("⚠ ") + label);
            autosave_->setToolTip(translated(*error) + QLatin1Char('\n') +
                                  translated(QStringLiteral("点击重试自动保存")));
            autosave_->setEnabled(true);
            setTextColour(autosave_, kDeepOrange);
        } else {
            const QString icon = session->status() == QStringView(kSessionSaving) ? QStringLiteral("⟳ ")
                                                                                  : QStringLiteral("☁✓ ");
            autosave_->setText(icon + label);
            autosave_->setToolTip(
                translated(QStringLiteral("编辑会自动保存到本地存档，重新打开可继续编辑。")));
            autosave_->setEnabled(false);
            setTextColour(autosave_, kDarkGreen);
        }
    }
    if (undo_) {
        undo_->setAccessibleName(translated(QStringLiteral("撤销")));
        undo_->setToolTip(translated(QStringLiteral("撤销上一步操作（⌘Z）")));
        undo_->setEnabled(controller_->canUndoEditing());
    }
    if (redo_) {
        redo_->setAccessibleName(translated(QStringLiteral("恢复")));
        redo_->setToolTip(translated(QStringLiteral("恢复刚撤销的操作（⌘Y / ⇧⌘Z）")));
        redo_->setEnabled(controller_->canRedoEditing());
    }
    if (seedChooser_) {
        seedChooser_->setText(translated(QStringLiteral("卡槽选卡")));
        seedChooser_->setToolTip(translated(QStringLiteral("选择当前阵型的游戏卡槽")));
        seedChooser_->setChecked(s.seedChooserOpen);
    }
    if (more_) {
        more_->setToolTip(translated(QStringLiteral("更多")));
        // Unavailable during a save and while the rename dialog or the history is open;
        // refreshMenu() applies the same condition to the items.
        more_->setEnabled(!s.saving && !s.renameDialogOpen && !s.historyOpen);
    }
    refreshMenu();
    if (finishBatch_) {
        finishBatch_->setText(translated(QStringLiteral("取消批量选择")));
        // Also shown when cells are still marked although batch mode is off, so there is a way to
        // drop them.
        finishBatch_->setVisible(!s.cells.isEmpty() || s.batchSelectionMode);
    }
    if (resetWindows_) resetWindows_->setText(translated(QStringLiteral("窗口复位")));
    if (about_) about_->setText(QStringLiteral("ⓘ ") + translated(QStringLiteral("关于")));
    // The picture is loaded only when the style changes. shownStyle_ is updated only after the
    // image was found, so a failed load is tried again on the next refresh.
    if (background_ && shownStyle_ != s.windowStyle) {
        const QString path = QStringLiteral("image/window%1.png").arg(s.windowStyle);
        if (const auto picture = context_->artwork().image(path)) {
            background_->setPixmap(QPixmap::fromImage(*picture));
            background_->setObjectName(QStringLiteral("original-window-background-%1").arg(s.windowStyle));
            shownStyle_ = s.windowStyle;
        }
    }
    if (sidebarWindow_) {
        // The sidebar follows the position held in the state. The content width below is derived
        // from the same position, so moving the sidebar right can widen the page.
        sidebarWindow_->move(s.fallbackSidebarPosition.toPoint());
        sidebarWindow_->setVisible(s.sidebarVisible);
    }
    if (board_) board_->refresh();
    // The native layout is left out because its width was fixed once in buildLayout().
    if (content_ && layout_ != Layout::Native) {
        const int width = contentWidth(s.fallbackSidebarPosition);
        if (content_->width() != width) {
            content_->setFixedWidth(width);
            content_->adjustSize();
        }
    }
    // The chooser exists only while seedChooserOpen is set. It is deleted later rather than at
    // once, since the click that closed it may have come from inside it.
    if (seedChooserView_ && !s.seedChooserOpen) {
        seedChooserView_->deleteLater();
        seedChooserView_ = nullptr;
    } else if (!seedChooserView_ && s.seedChooserOpen && board_ && controller_->views().seedChooser) {
        // Created as a sibling of the board, on the same stage, and raised so that it lies above
        // it. If the view returns null, the next refresh asks again.
        seedChooserView_ = controller_->views().seedChooser(*controller_, board_->parentWidget());
        if (seedChooserView_) {
            seedChooserView_->show();
            seedChooserView_->raise();
        }
    }
    // Both status labels are built together, so one test covers the two.
    if (statusLine_) {
        QStringList parts;
        for (const QString& part : controller_->statusBarParts()) parts << translated(part);
        statusLine_->setText(parts.join(QStringLiteral(" · ")));
        statusHint_->setText(translated(controller_->statusBarHint()));
    }
}

// The label, the field and the rename button are created together in buildTopBar(), so the one
// null test is enough. The toolbox layout has none of them.
void EditorPage::refreshHeading() {
    if (!nameLabel_) return;
    const EditorPageState& s = controller_->state();
    const EditorSessionPtr& session = controller_->session();
    // Taken from the session's stored name even during a rename, so the field does not change its
    // width while the user types.
    const int width = nameBoxWidth(session->name());
    const bool renaming = s.renamingInline;
    nameField_->setVisible(renaming);
    nameLabel_->setVisible(!renaming);
    if (renaming) {
        nameField_->setFixedWidth(width);
        // Written only when the text differs, because setText() moves the cursor to the end and
        // would disturb typing in the middle of a name.
        if (nameField_->text() != s.nameController->text()) nameField_->setText(s.nameController->text());
    } else {
        nameLabel_->setFixedWidth(width);
        QFontMetrics metrics(nameLabel_->font());
        // The 12 subtracted are the label's left and right margins of 6 each: a box of 80 leaves
        // 68 for the text before it is shortened with an ellipsis.
        nameLabel_->setText(metrics.elidedText(session->name(), Qt::ElideRight, width - 12));
        QPalette palette = nameLabel_->palette();
        palette.setColor(QPalette::Window,
                         session->readOnly() ? QColor(0xE0, 0xE0, 0xE0) : QColor(0xF6, 0xF8, 0xF4));
        nameLabel_->setPalette(palette);
        // In the native layout a window error takes the tool tip over the rename hint. With
        // neither, the empty text removes any earlier tip.
        QString tip;
        if (layout_ == Layout::Native && s.windowError)
            tip = *s.windowError;
        else if (controller_->canRename())
            tip = translated(QStringLiteral("点击重命名存档"));
        nameLabel_->setToolTip(tip);
    }
    renameButton_->setText(renaming ? QStringLiteral("✓") : QStringLiteral("✎"));
    renameButton_->setToolTip(
        translated(renaming ? QStringLiteral("保存名称") : QStringLiteral("重命名存档")));
    // Stays enabled during a rename whatever canRename() says, so that the rename can be finished.
    renameButton_->setEnabled(renaming || controller_->canRename());
}

// Starts from enabled and lets the key of each item restrict it. Saving a copy has no rule of its
// own, so it remains available for a read-only session.
void EditorPage::refreshMenu() {
    if (!menu_) return;
    const EditorSessionPtr& session = controller_->session();
    const EditorPageState& s = controller_->state();
    // What disables the ⋮ button disables the items of a menu already open.
    const bool usable = !s.saving && !s.renameDialogOpen && !s.historyOpen;
    for (QAction* item : menu_->actions()) {
        const QString key = item->objectName();
        // Separators have no object name and are skipped.
        if (key.isEmpty()) continue;
        bool enabled = true;
        if (key == QLatin1String("workspace-undo"))
            enabled = controller_->canUndoEditing();
        else if (key == QLatin1String("workspace-redo"))
            enabled = controller_->canRedoEditing();
        else if (key == QLatin1String("archive-save"))
            enabled = !session->readOnly();
        else if (key == QLatin1String("workspace-rename"))
            enabled = !session->readOnly() && !s.pendingRename.has_value();
        else if (key == QLatin1String("workspace-history"))
            enabled = session->archiveId().has_value() && session->isLinked();
        item->setEnabled(usable && enabled);
    }
}

// Goes up from the focused widget, because the focus may sit on a child inside a text editor. The
// result tells the controller whether a shortcut competes with text entry.
bool EditorPage::textEditingFocused() const {
    for (QWidget* widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
        if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QTextEdit*>(widget) ||
            qobject_cast<QPlainTextEdit*>(widget)) {
            return true;
        }
    }
    return false;
}

// Receives keys that no focused child has accepted. In the toolbox layout they are passed on
// without looking for a shortcut.
void EditorPage::keyPressEvent(QKeyEvent* event) {
    if (layout_ == Layout::Toolbox) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (const auto action = EditorPageController::shortcutFor(event->key(), event->modifiers())) {
        controller_->shortcut(*action, textEditingFocused());
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Installed on the application, so it sees events for objects far beyond this page; each branch
// has to narrow down the receiver itself. Returning true stops the event, which is done only for a
// handled shortcut and for Escape in the name field.
bool EditorPage::eventFilter(QObject* watched, QEvent* event) {
    // A key typed while the window holds no focus widget (the clicked workspace tab went away with
    // its strip's rebuild, say) is delivered to the window itself and would never reach the page:
    // its shortcuts take it there.
    if (event->type() == QEvent::KeyPress && layout_ != Layout::Toolbox && watched == window() &&
        watched != this && !window()->focusWidget() && isVisible()) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (const auto action = EditorPageController::shortcutFor(key->key(), key->modifiers())) {
            // The window has no focus widget at this point, so no text is being edited and false
            // is passed.
            controller_->shortcut(*action, false);
            key->accept();
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonPress) {
        auto* press = static_cast<QMouseEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        // A press that propagates to the parents passes here once for each; act on it once.
        if (widget && press->buttons() == Qt::RightButton && isAncestorOf(widget) &&
            press->timestamp() != lastSecondaryPress_) {
            // The event's timestamp identifies one physical press, so the copies sent on to parent
            // widgets are ignored. The press counts only if the right button is the sole button
            // held.
            lastSecondaryPress_ = press->timestamp();
            QPointer<EditorPageController> page(controller_);
            // Runs after the current press has been delivered. By then the page may be closed,
            // hence the QPointer and the mounted() test.
            QTimer::singleShot(0, controller_, [page] {
                if (page && page->mounted()) page->pagePressed(Qt::RightButton);
            });
        }
        // The heading is a plain label, so its click is recognised here. The event is not consumed
        // and continues to the label.
        if (watched == nameLabel_ && press->button() == Qt::LeftButton && controller_->canRename()) {
            controller_->renameDocument();
        }
    }
    if (watched == nameField_) {
        // Escape cancels the rename. Consuming the key keeps it from also reaching the page as a
        // shortcut.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            QCoro::Task<void> running = controller_->finishDocumentRename(true);
            return true;
        }
        // Keeps the controller's focus node in step with the real focus; the connection made in
        // the constructor covers the opposite direction.
        if (event->type() == QEvent::FocusIn) controller_->state().nameFocus->setFocused(true);
        if (event->type() == QEvent::FocusOut) controller_->state().nameFocus->setFocused(false);
    }
    return QWidget::eventFilter(watched, event);
}

void EditorPage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        // The menu is not rebuilt with the layout, so its items are translated in place. Each text
        // is taken from the stored source, not from the text on display, so the language can
        // change any number of times.
        if (menu_) {
            for (QAction* item : menu_->actions()) {
                if (item->objectName().isEmpty()) continue;
                item->setText(translated(item->data().toString()));
            }
        }
        // The remaining texts are set again by the queued refresh.
        scheduleRefresh();
    }
    QWidget::changeEvent(event);
}

}  // namespace nuv
