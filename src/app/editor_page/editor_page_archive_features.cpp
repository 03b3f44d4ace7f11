/*
 * Builds the archive, transfer and map features of one editor page and connects them to the page's
 * controller and toolbox. installArchiveFeatures() creates an EditorPageArchiveFeatures as a child
 * of the page, then fills hooks and services with lambdas that reach it through a QPointer. The
 * features see the page only through an EditorPageAccess and ask the user through one shared set
 * of dialog functions. Those dialogs are window-modal and delete themselves on close; most are
 * coroutines that open the dialog, suspend until it finishes and return the answer. The transfer
 * feature has to exist before the dialogs, because the picture popup calls back into it.
 */
#include "app/editor_page/editor_page_archive_features.h"
#include "app/toolbox/editor_page_toolbox.h"
#include "app/editor_page/maps/map_preset_views.h"

#include "app/editor_page/editor_page_controller.h"
#include "app/engine_context.h"
#include "app/library_page/library_page.h"
#include "domain/errors.h"

#include <QVBoxLayout>
#include "domain/json.h"
#include "editor/formation_preview.h"
#include "editor/original_assets.h"
#include "editor/rename_dialog.h"
#include "embedding/embedding.h"
#include "library/archive_dedup_dialog.h"
#include "platform/app_language.h"
#include "platform/window_bridge.h"
#include "widgets/dialog_finished.h"
#include "widgets/screen_fit.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>

namespace nuv {

QString canonicalText(const Formation& document) {
    return writeJsonText(document.toJson());
}

namespace {

// Forwards the features' requests to the controller it watches without owning it. Apart from
// mounted(), the methods that use page_ dereference it unchecked, so code resuming after a
// co_await must ask mounted() before calling them.
class ControllerAccess final : public EditorPageAccess {
  public:
    explicit ControllerAccess(EditorPageController& page) : page_(&page) {}

    EngineContext& context() const override { return page_->context(); }
    EditorSessionPtr session() const override { return page_->session(); }
    EditorTabsPtr editingTabs() const override { return page_->editingTabs(); }
    OpenCallback openCallback() const override { return page_->description().onOpen; }
    bool sidebar() const override { return page_->sidebar(); }
    // The null test comes first because page_ clears itself when the controller is destroyed; a
    // destroyed page therefore counts as not mounted.
    bool mounted() const override { return page_ && page_->mounted(); }
    // A modal dialog of this program lies over every page while it is open.
    bool routeIsCurrent() const override { return QApplication::activeModalWidget() == nullptr; }
    QString documentToken() const override { return page_->documentToken(); }
    const EditorPageState& state() const override { return page_->state(); }
    void rebuild(const Change& change) override { page_->rebuild(change); }
    void rebuildDirectly(const Change& change) override { page_->rebuildDirectly(change); }
    void finishGesture() override { page_->finishGesture(); }
    void finishBatchOperations() override { page_->finishBatchOperations(); }
    void clearBatchSelection() override { page_->clearBatchSelection(); }
    void cancelPlanting() override { page_->cancelPlanting(); }
    void fit() override { page_->fit(); }
    void queueWindowState() override { page_->queueWindowState(); }
    void message(const QString& text) override { page_->message(text); }
    QCoro::Task<void> mainAction(QString action, std::optional<ChannelValue> payload) override {
        return page_->context().windowBridge().mainAction(std::move(action), std::move(payload));
    }
    // The page's view (the controller's parent), else the engine's view.
    QWidget* dialogContext() const override {
        // The cast yields null both for a missing parent and for a parent that is not a widget,
        // and either case falls through to the engine's view.
        if (auto* view = qobject_cast<QWidget*>(page_->parent())) return view;
        return page_->context().view();
    }
    QString documentsDirectory() const override {
        // The list of locations can be empty, and value(0) then gives an empty string where an
        // index would be out of range.
        return QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation).value(0);
    }
    QCoro::Task<void> refreshEmbeddedLibrary() override {
        // The key may be empty or refer to some other kind of widget. Both end as a null pointer
        // here, and the task then finishes without reloading anything.
        QPointer<LibraryPage> library = qobject_cast<LibraryPage*>(page_->state().libraryPageKey.data());
        if (!library) co_return;
        QCoro::Task<void> reloading = library->refreshFromOutside();
        co_await reloading;
    }

  private:
    QPointer<EditorPageController> page_;
};

// Makes the common shell of the dialogs built here. The dialog deletes itself and its child
// widgets on close, so callers must not delete it or read its widgets after it has finished. The
// title is translated here, so callers pass the untranslated text. Without a context the dialog
// has no parent window to block.
QDialog* newDialog(QWidget* context, const AppLanguage& language, const QString& title) {
    auto* dialog = new QDialog(context != nullptr ? context->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(language.text(title));
    return dialog;
}

// Title and issues are taken by value because a coroutine keeps its own copies across a
// suspension. Context and language are a pointer and a reference, and are used only before the
// await.
QCoro::Task<void> showIssues(QWidget* context, const AppLanguage& language, QString title,
                             QStringList issues) {
    QDialog* dialog = newDialog(context, language, title);
    auto* layout = new QVBoxLayout(dialog);
    auto* text = new QPlainTextEdit(issues.join(QLatin1Char('\n')), dialog);
    text->setReadOnly(true);
    text->setFixedWidth(520);
    layout->addWidget(text);
    auto* close = new QPushButton(language.text(QStringLiteral("关闭")), dialog);
    // The object name stays the same in each language, while the label above goes through the
    // translation; lookups by name therefore do not depend on the chosen language.
    close->setObjectName(QStringLiteral("关闭"));
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    layout->addWidget(close);
    dialog->open();
    // open() returns at once. The coroutine suspends here, and the caller resumes only after the
    // dialog has finished.
    co_await DialogFinished(dialog);
}

// Returns the chosen scale and background, or nullopt when the dialog ends in any way other than
// the confirm button's accept.
QCoro::Task<std::optional<PngExportChoice>> askPngExport(QWidget* context, const AppLanguage& language) {
    QDialog* dialog = newDialog(context, language, QStringLiteral("导出棋盘 PNG"));
    auto* layout = new QVBoxLayout(dialog);
    auto* scale = new QComboBox(dialog);
    scale->setObjectName(QStringLiteral("{scale} 倍"));
    for (int multiplier = 1; multiplier <= 4; ++multiplier) {
        // The multiplier travels as item data, so the result does not have to be parsed out of the
        // translated label.
        scale->addItem(language.text(QString::number(multiplier) + QStringLiteral(" 倍")), multiplier);
    }
    // Index 1 is the second entry, whose data is 2, so confirming without a change exports at
    // multiplier 2.
    scale->setCurrentIndex(1);
    layout->addWidget(scale);
    auto* background = new QCheckBox(language.text(QStringLiteral("包含棋盘背景")), dialog);
    background->setObjectName(QStringLiteral("包含棋盘背景"));
    background->setChecked(true);
    layout->addWidget(background);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(language.text(QStringLiteral("取消")), dialog);
    cancel->setObjectName(QStringLiteral("取消"));
    auto* confirm = new QPushButton(language.text(QStringLiteral("导出")), dialog);
    confirm->setObjectName(QStringLiteral("导出"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    layout->addLayout(buttons);
    // Read before the dialog goes: it deletes itself once closed.
    auto choice = std::make_shared<PngExportChoice>();
    QObject::connect(dialog, &QDialog::accepted, dialog, [choice, scale, background] {
        choice->multiplier = scale->currentData().toInt();
        choice->background = background->isChecked();
    });
    dialog->open();
    const int result = co_await DialogFinished(dialog);
    // Cancelling leaves the choice at its initial values; returning here keeps those from being
    // taken for an answer.
    if (result != QDialog::Accepted) co_return std::nullopt;
    co_return *choice;
}

}  // namespace

QPoint generatedImagePosition(const QWidget* window, QPointF anchor, int width, int expectedHeight) {
    // Without a window, a size of 810 by 695 stands in and the anchor is used unconverted.
    const QSize area = window != nullptr ? window->size() : QSize(810, 695);
    // The anchor is a point on the screen; the popup stands within the window it was pressed in
    // and, being a window of its own, on the screen.
    const QPoint local = window != nullptr ? window->mapFromGlobal(anchor.toPoint()) : anchor.toPoint();
    // The inner max keeps the upper bound at 12 or more, since std::clamp requires that it not lie
    // below the lower one. In an 810 by 695 window, a popup of 420 by 415 pressed at (700, 100)
    // would start at (708, 108); x is limited to 810 - 420 - 12 = 378, while y may go up to 268
    // and stays 108. A popup 800 wide would give -2 as its limit, so x becomes 12.
    const QPoint inWindow(std::clamp(local.x() + 8, 12, std::max(area.width() - width - 12, 12)),
                          std::clamp(local.y() + 8, 12, std::max(area.height() - expectedHeight - 12, 12)));
    const QPoint onScreen = window != nullptr ? window->mapToGlobal(inWindow) : inWindow;
    // The window itself may hang partly off the screen, so a place inside it still has to be
    // fitted to the available screen area.
    return fitRect(QRect(onScreen, QSize(width, expectedHeight)), availableScreenGeometry(onScreen, window))
        .topLeft();
}

namespace {

// Shows the finished picture with buttons to export or copy it, and completes when the popup
// closes. The picture and file name are held by value, because the buttons may be pressed long
// after the caller's own copies are gone.
QCoro::Task<void> showGeneratedImage(QWidget* context, const AppLanguage& language,
                                     EditorPageTransfer* transfer, QByteArray png, QString fileName,
                                     QPointF anchor) {
    // The popup can outlast the transfer feature, so the button handlers test this pointer before
    // using it.
    QPointer<EditorPageTransfer> owner(transfer);
    QDialog* popup = newDialog(context, language, QStringLiteral("生成图片"));
    popup->setObjectName(QStringLiteral("formation-image-popup"));
    const QSize window = context != nullptr ? context->window()->size() : QSize(810, 695);
    // In an 810 by 695 window the width is min(786, 420) = 420, the height limit 671 and the
    // expected height min(0.75 * 420 + 100, 671) = 415. The expected height serves only to place
    // the popup; its real height comes from the layout, up to the limit.
    const int width = std::min(window.width() - 24, 420);
    const int limit = std::max(window.height() - 24, 1);
    const int expected = std::min(static_cast<int>(0.75 * width + 100), limit);
    // A window 24 or less wide would give a width of zero or below, hence the floor of 1.
    popup->setFixedWidth(std::max(width, 1));
    popup->setMaximumHeight(limit);
    popup->move(generatedImagePosition(context != nullptr ? context->window() : nullptr, anchor, width, expected));
    auto* layout = new QVBoxLayout(popup);
    auto* title = new QHBoxLayout;
    title->addWidget(new QLabel(language.text(QStringLiteral("生成图片")), popup), 1);
    auto* close = new QPushButton(QStringLiteral("×"), popup);
    close->setObjectName(QStringLiteral("formation-image-close"));
    close->setToolTip(language.text(QStringLiteral("关闭")));
    QObject::connect(close, &QPushButton::clicked, popup, &QDialog::reject);
    title->addWidget(close);
    layout->addLayout(title);
    auto* preview = new QLabel(popup);
    preview->setObjectName(QStringLiteral("formation-image-preview"));
    const QImage image = QImage::fromData(png, "PNG");
    // Only the preview is scaled, to 396 at a popup width of 420, with its proportions kept. The
    // buttons pass on the original PNG bytes.
    preview->setPixmap(
        QPixmap::fromImage(image.scaledToWidth(std::max(width - 24, 1), Qt::SmoothTransformation)));
    layout->addWidget(preview);
    auto* actions = new QWidget(popup);
    actions->setObjectName(QStringLiteral("formation-image-actions"));
    auto* row = new QHBoxLayout(actions);
    auto* save = new QPushButton(language.text(QStringLiteral("导出图片")), actions);
    save->setObjectName(QStringLiteral("formation-export-image"));
    auto* copy = new QPushButton(language.text(QStringLiteral("复制图片")), actions);
    copy->setObjectName(QStringLiteral("formation-copy-image"));
    // A QCoro task starts at the call and runs on when its Task object is destroyed, so the local
    // may go out of scope immediately. The handler does not close the popup, which leaves the
    // other button available afterwards.
    QObject::connect(save, &QPushButton::clicked, popup, [owner, png, fileName] {
        if (owner) QCoro::Task<void> detached = owner->saveGeneratedImage(png, fileName);
    });
    QObject::connect(copy, &QPushButton::clicked, popup, [owner, png] {
        if (owner) QCoro::Task<void> detached = owner->copyGeneratedImage(png);
    });
    row->addWidget(save);
    row->addWidget(copy);
    layout->addWidget(actions);
    popup->open();
    co_await DialogFinished(popup);
}

// Not a coroutine: it returns as soon as the dialog is open, and the dialog then lives until the
// user closes it. The assets are passed on by reference and must outlive it.
void showComparisonDialog(QWidget* context, const AppLanguage& language, OriginalAssets& assets,
                          Formation snapshot, Formation current) {
    QDialog* dialog =
        newDialog(context, language, QStringLiteral("只读对比 · 左：创建时快照 / 右：当前阵型"));
    auto* layout = new QVBoxLayout(dialog);
    // A window 701 wide puts the boards side by side, one of 700 stacks them. No context counts as
    // wide.
    const bool wide = context == nullptr || context->window()->width() > 700;
    auto* boards = new QBoxLayout(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // The order matters: the snapshot is added first and so lands on the left, as the title says,
    // or on top when stacked.
    for (const Formation& formation : {snapshot, current}) {
        auto* preview = new FormationPreview(assets, 0, dialog);
        preview->setFormation(formation);
        preview->setMinimumSize(320, 240);
        boards->addWidget(preview);
    }
    layout->addLayout(boards);
    auto* close = new QPushButton(language.text(QStringLiteral("关闭")), dialog);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    layout->addWidget(close);
    dialog->open();
}

// Gives the number of removed entries. A result of 0 means the dialog ended with a result but
// removed nothing, while nullopt means there was no repository or no result.
QCoro::Task<std::optional<int>> showDedup(QWidget* context, const AppLanguage& language,
                                          std::shared_ptr<FormationRepository> repository,
                                          ArchiveDedupCallbacks callbacks) {
    if (!repository) co_return std::nullopt;
    auto asking = showArchiveDedupDialog(context, language, std::move(repository), std::move(callbacks));
    const std::optional<ArchiveDedupResult> result = co_await asking;
    if (!result) co_return std::nullopt;
    co_return result->removed;
}

}  // namespace

// Binds each dialog function to the page. The access is captured as a plain pointer, so `page`
// must outlive the returned functions and their copies; the transfer is watched through a QPointer
// instead. Context and language are fetched at each call, so a dialog opens over the view that is
// current at that moment.
EditorPageDialogs standardPageDialogs(EditorPageAccess& page, EditorPageTransfer& transfer) {
    EditorPageAccess* access = &page;
    QPointer<EditorPageTransfer> owner(&transfer);
    EditorPageDialogs dialogs;
    dialogs.generatedImage = [access, owner](QByteArray png, QString fileName, QPointF anchor) {
        // These lambdas are ordinary functions that return another function's task. Their captures
        // are read while the arguments are built, so the started coroutine does not depend on the
        // closure staying alive.
        return showGeneratedImage(access->dialogContext(), access->context().language(), owner.data(),
                                  std::move(png), std::move(fileName), anchor);
    };
    dialogs.rename = [access](QString name) {
        return showRenameDialog(access->dialogContext(), access->context().language(), std::move(name));
    };
    dialogs.archiveSaveAs = [access](QString name, QString note, QStringList tags) {
        return archiveDialog(access->dialogContext(), access->context().language(), std::move(name),
                             std::move(note), std::move(tags), ArchiveDialogOptions{.saveAs = true});
    };
    dialogs.history = [access](ArchiveHistoryDialog::RestoreOperation restore, ArchiveHistory history) {
        return showArchiveHistoryDialog(access->dialogContext(), access->context().language(),
                                        access->context().artwork(), std::move(restore), std::move(history));
    };
    // keepPlants is handed through by reference, so the picker is given the caller's own flag and
    // not a copy.
    dialogs.mapPicker = [access](Formation document, QString mapId, ObservableFlag& keepPlants,
                                 MapPickerDialog::KeepPlantsChanged onKeepPlants, bool readOnly) {
        return showMapPickerDialog(access->dialogContext(), access->context().language(),
                                   access->context().artwork(), std::move(document), std::move(mapId),
                                   keepPlants, std::move(onKeepPlants), readOnly);
    };
    dialogs.formatPrompt = [access](Formation document, FormationFormat initial) {
        return formationFormatPrompt(access->dialogContext(), access->context().language(),
                                     std::move(document), initial);
    };
    dialogs.textPrompt = [access](QString title, TextPromptOptions options) {
        return textPrompt(access->dialogContext(), access->context().language(), std::move(title),
                          std::move(options));
    };
    dialogs.issues = [access](QString title, QStringList issues) {
        return showIssues(access->dialogContext(), access->context().language(), std::move(title),
                          std::move(issues));
    };
    dialogs.pngExport = [access]() {
        return askPngExport(access->dialogContext(), access->context().language());
    };
    dialogs.comparison = [access](Formation snapshot, Formation current) {
        showComparisonDialog(access->dialogContext(), access->context().language(),
                             access->context().artwork(), std::move(snapshot), std::move(current));
    };
    dialogs.copyText = [](QString text) { QGuiApplication::clipboard()->setText(text); };
    dialogs.dedup = [access](std::function<QCoro::Task<void>()> prepare,
                             std::function<QSet<QString>()> protectedIds) {
        // The session is looked up at the time of the call. Without one the repository is null,
        // and showDedup() answers nullopt without opening a dialog.
        const EditorSessionPtr session = access->session();
        return showDedup(
            access->dialogContext(), access->context().language(), session ? session->repository() : nullptr,
            ArchiveDedupCallbacks{.prepare = std::move(prepare), .protectedIds = std::move(protectedIds)});
    };
    return dialogs;
}

std::unique_ptr<EditorPageAccess> controllerPageAccess(EditorPageController& page) {
    return std::make_unique<ControllerAccess>(page);
}

// Construction runs in two steps. The features are first made with empty dialogs, because
// makeDialogs needs the finished transfer; afterwards all three receive the same set. Each feature
// gets an access of its own, and dialogAccess_ is the one the dialog functions keep pointing to.
EditorPageArchiveFeatures::EditorPageArchiveFeatures(const MakeAccess& makeAccess,
                                                     const MakeDialogs& makeDialogs, QObject* parent)
    : QObject(parent), dialogAccess_(makeAccess()) {
    setObjectName(QStringLiteral("editor-page-archive-features"));
    archives_ = new EditorPageArchives(makeAccess(), {}, this);
    archives_->setCatalog(&catalog_);
    transfer_ = new EditorPageTransfer(makeAccess(), {}, this);
    // The maps feature opens formations through the transfer feature. Both are children of this
    // object, so neither may count on the other still existing during teardown.
    QPointer<EditorPageTransfer> transfer(transfer_);
    maps_ = new EditorPageMaps(
        makeAccess(), {}, catalog_,
        [transfer](Formation formation, FormationFileLink link) -> QCoro::Task<void> {
            // The lambda is not a coroutine, so this exception is thrown by the call itself and
            // not when the task is awaited.
            if (!transfer) throw StateError(QStringLiteral("请先完成当前操作"));
            return transfer->navigateFormation(std::move(formation), std::move(link));
        },
        this);
    const EditorPageDialogs dialogs = makeDialogs(*dialogAccess_, *transfer_);
    archives_->setDialogs(dialogs);
    transfer_->setDialogs(dialogs);
    maps_->setDialogs(dialogs);
}

EditorPageArchiveFeatures::~EditorPageArchiveFeatures() = default;

// Finds the features by the object name set in the constructor, among direct children only.
// Changing that name, or giving the features another parent, makes this return null.
EditorPageArchiveFeatures* EditorPageArchiveFeatures::of(const EditorPageController& page) {
    return page.findChild<EditorPageArchiveFeatures*>(QStringLiteral("editor-page-archive-features"),
                                                      Qt::FindDirectChildrenOnly);
}

void installArchiveFeatures(EditorPageController& page) {
    // The page is captured by reference, which is enough because the constructor calls makeAccess
    // only while it runs and does not store it.
    auto* features = new EditorPageArchiveFeatures([&page] { return controllerPageAccess(page); },
                                                   standardPageDialogs, &page);
    QPointer<EditorPageArchiveFeatures> self(features);
    EditorPageHooks& hooks = page.hooks();
    hooks.saveArchive = [self](bool saveAs) -> QCoro::Task<void> {
        // The hook is not a coroutine and must still return a task, so a small captureless
        // coroutine supplies one that is already finished.
        if (!self) return []() -> QCoro::Task<void> { co_return; }();
        return self->archives().saveArchive(saveAs);
    };
    hooks.renameFromMenu = [self] {
        if (self) QCoro::Task<void> detached = self->archives().renameFromMenu();
    };
    hooks.renameDocument = [self] {
        if (self) self->archives().renameDocument();
    };
    hooks.finishDocumentRename = [self](bool cancel) -> QCoro::Task<void> {
        if (!self) return []() -> QCoro::Task<void> { co_return; }();
        return self->archives().finishDocumentRename(cancel);
    };
    hooks.showCurrentArchiveHistory = [self] {
        if (self) QCoro::Task<void> detached = self->archives().showCurrentArchiveHistory();
    };
    hooks.prepareForTabSwitch = [self]() -> QCoro::Task<bool> {
        // With the features gone the answer is false, so the caller is not told that the
        // preparation succeeded.
        if (!self) return []() -> QCoro::Task<bool> { co_return false; }();
        return self->archives().prepareForTabSwitch();
    };
    hooks.refreshLibraryView = [self]() -> QCoro::Task<void> {
        if (!self) return []() -> QCoro::Task<void> { co_return; }();
        return self->archives().refreshLibraryView();
    };
    // The toolbox's transfer and settings tabs reach formation transfer and image export here.
    ToolboxServices& services = EditorPageToolbox::of(page).services();
    // Only a name comes from the toolbox, so the other three fields of the link stay at their
    // defaults.
    services.navigateFormation = [self](Formation formation, QString name) -> QCoro::Task<void> {
        if (!self) return []() -> QCoro::Task<void> { co_return; }();
        return self->transfer().navigateFormation(std::move(formation),
                                                  FormationFileLink{std::move(name), {}, {}, {}});
    };
    services.generateExportPreview = [self]() -> QCoro::Task<void> {
        if (!self) return []() -> QCoro::Task<void> { co_return; }();
        return self->transfer().generateExportPreview();
    };
    services.exportMapPicture = [self]() -> QCoro::Task<void> {
        if (!self) return []() -> QCoro::Task<void> { co_return; }();
        return self->transfer().exportMapPicture();
    };
    // Without the features an empty widget is returned under the same parent, so the toolbox gets
    // something to lay out in either case.
    services.mapChangeControls = [self](EditorPageController&, QWidget* parent, const QString& key) {
        return self ? mapChangeControls(self->maps(), key, parent) : new QWidget(parent);
    };
    // Stacks one selector per preset group in the order listed, each given the full size of its
    // group as the count. When the features are gone, the result is the bare column without
    // selectors.
    services.presetSelector = [self](EditorPageController&, QWidget* parent) {
        auto* tiles = new QWidget(parent);
        auto* column = new QVBoxLayout(tiles);
        column->setContentsMargins(0, 0, 0, 0);
        if (!self) return tiles;
        for (const QString& group :
             {QStringLiteral("阵型"), QStringLiteral("炮位"), QStringLiteral("无炮")}) {
            const auto count = static_cast<int>(self->maps().presetSources(group).size());
            column->addWidget(presetSelector(self->maps(), group, count, tiles));
        }
        return tiles;
    };
    services.presetPickerContents = [self](EditorPageController&, QWidget* parent) {
        return self ? presetList(self->maps(), parent) : new QWidget(parent);
    };
    // The library window's requests, relayed by the host as "libraryOpen".
    hooks.openLibraryItem = [self](ChannelValue request) -> QCoro::Task<ChannelValue> {
        // This hook is itself a coroutine, and its capture lives in the stored closure, not in the
        // coroutine's frame. That is why self is read only before the await, and the rest works
        // with locals.
        if (!self) co_return ChannelValue(false);
        QCoro::Task<bool> carrying = self->archives().openLibraryItem(std::move(request));
        const bool accepted = co_await carrying;
        co_return ChannelValue(accepted);
    };
}

}  // namespace nuv
