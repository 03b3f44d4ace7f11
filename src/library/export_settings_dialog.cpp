/*
 * Shows the default export folder for editing, beside a language selector and an about button. The
 * dialog starts reading the stored folder in its constructor and hides the field until that read
 * ends. Choosing, restoring and saving all run through perform(), which admits one action at a
 * time and turns exceptions into messages; the first two only fill the field, and saving alone
 * writes to the store. The dialog can close during a wait, so resumed coroutines check that it
 * still exists and is open before changing its widgets.
 */
#include "library/export_settings_dialog.h"

#include "domain/text.h"
#include "library/library_widgets.h"
#include "platform/app_language.h"
#include "platform/language_scope.h"
#include "widgets/language_selector.h"
#include "widgets/message_toast.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTextBlock>
#include <QVBoxLayout>

namespace nuv {

ExportDirectoryStore::~ExportDirectoryStore() = default;

QCoro::Task<std::optional<QString>> ExportPreferencesStore::loadDirectory() {
    // The task is a named local, so it lives in this coroutine's frame until the await is over.
    auto task = preferences_.loadDirectory();
    co_return co_await task;
}

QCoro::Task<void> ExportPreferencesStore::setDirectory(std::optional<QString> directory) {
    auto task = preferences_.setDirectory(std::move(directory));
    co_await task;
}

QString ExportPreferencesStore::defaultDirectory() {
    return preferences_.defaultDirectory();
}

QCoro::Task<std::optional<QString>> ExportPreferencesStore::pickDirectory() {
    auto task = preferences_.pickDirectory();
    co_return co_await task;
}

namespace {

// The folder field shows two lines, growing to three for a long path.
void fitFolderField(QPlainTextEdit* field) {
    const QFontMetrics metrics(field->font());
    const int frame = 2 * field->frameWidth() + static_cast<int>(field->document()->documentMargin() * 2);
    int lines = 0;
    // Counts lines as wrapped on screen, not paragraphs: one path wrapped over three lines counts
    // as 3. A block without laid-out lines counts as 1.
    for (QTextBlock block = field->document()->begin(); block.isValid(); block = block.next()) {
        lines += block.layout() ? std::max(1, block.layout()->lineCount()) : 1;
    }
    // One line still gives a height of two, and five lines give three, with the rest reached by
    // scrolling.
    field->setFixedHeight(metrics.lineSpacing() * std::clamp(lines, 2, 3) + frame);
}

}  // namespace

ExportSettingsDialog::ExportSettingsDialog(AppLanguage& language, std::shared_ptr<ExportDirectoryStore> store,
                                           std::function<void()> onAbout, QWidget* parent)
    : QDialog(parent),
      language_(&language),
      store_(std::move(store)),
      onAbout_(std::move(onAbout)),
      context_(parent) {
    setObjectName(QStringLiteral("export-settings-dialog"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scope_ = new LanguageScope(
        language, [this] { return buildContent(); }, this);
    layout->addWidget(scope_);
    if (scope_->content()) scope_->content()->installEventFilter(this);
    // From here on the widgets made by buildContent() are used unchecked, so the scope has to come
    // first. load() goes last because it may fill the field and render. Its task is dropped: a
    // QCoro task starts at once and runs on without its handle.
    retranslate();
    render();
    load();
}

// Creates the widgets with empty texts; retranslate() fills the fixed ones and render() those that
// depend on the state.
QWidget* ExportSettingsDialog::buildContent() {
    auto* root = new QWidget();
    root->setObjectName(QStringLiteral("export-settings-content"));
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(10);
    title_ = dialogTitle(QString(), root);
    column->addWidget(title_);

    auto* scroll = new QScrollArea(root);
    scroll_ = scroll;
    scroll->setObjectName(QStringLiteral("export-settings-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedWidth(kContentWidth);
    auto* body = new QWidget(scroll);
    auto* fields = new QVBoxLayout(body);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(8);
    fields->addWidget(new LanguageSelector(*language_, body));
    fields->addSpacing(8);
    heading_ = new QLabel(body);
    QFont bold = heading_->font();
    bold.setBold(true);
    heading_->setFont(bold);
    fields->addWidget(heading_);
    hint_ = smallLabel(QString(), body, QStringLiteral("#6B7468"));
    fields->addWidget(hint_);
    progress_ = new QProgressBar(body);
    progress_->setObjectName(QStringLiteral("export-settings-loading"));
    // An empty range makes Qt show a moving busy bar instead of a percentage.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(4);
    fields->addWidget(progress_);
    directory_ = new QPlainTextEdit(body);
    directory_->setObjectName(QStringLiteral("export-settings-directory"));
    // Tab moves the focus on instead of typing a tab character into the path.
    directory_->setTabChangesFocus(true);
    // A path may have no spaces to wrap at, so breaks inside a word are allowed.
    directory_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    directory_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(directory_, &QPlainTextEdit::textChanged, this, [this] { fitFolderField(directory_); });
    fitFolderField(directory_);
    fields->addWidget(directory_);
    auto* folderButtons = new QHBoxLayout();
    folderButtons->setSpacing(8);
    pick_ = textButton(QString(), QStringLiteral("export-settings-pick"), body);
    restore_ = textButton(QString(), QStringLiteral("export-settings-default"), body);
    connect(pick_, &QPushButton::clicked, this, [this] { chooseFolder(); });
    connect(restore_, &QPushButton::clicked, this, [this] { restoreDefault(); });
    folderButtons->addWidget(pick_);
    folderButtons->addWidget(restore_);
    folderButtons->addStretch(1);
    fields->addLayout(folderButtons);
    errorLabel_ = smallLabel(QString(), body, QStringLiteral("#B3261E"));
    errorLabel_->setObjectName(QStringLiteral("export-settings-error"));
    fields->addWidget(errorLabel_);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);
    column->addSpacing(6);

    auto* actions = new QHBoxLayout();
    about_ = textButton(QString(), QStringLiteral("export-settings-about"), root);
    connect(about_, &QPushButton::clicked, this, [this] {
        if (onAbout_) onAbout_();
    });
    actions->addWidget(about_);
    actions->addStretch(1);
    cancel_ = textButton(QString(), QStringLiteral("export-settings-cancel"), root);
    save_ = filledButton(QString(), QStringLiteral("export-settings-save"), root);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    actions->addWidget(cancel_);
    actions->addWidget(save_);
    column->addLayout(actions);
    return root;
}

bool ExportSettingsDialog::eventFilter(QObject* watched, QEvent* event) {
    // The scope tells its content, not this dialog, of a new language.
    if (scope_ && watched == scope_->content() && event->type() == QEvent::LanguageChange) {
        // render() follows because the error and the save button's text are set there, not in
        // retranslate().
        retranslate();
        render();
    }
    return QDialog::eventFilter(watched, event);
}

void ExportSettingsDialog::retranslate() {
    if (!language_) return;
    const AppLanguage& l = *language_;
    setWindowTitle(l.text(QStringLiteral("设置")));
    title_->setText(l.text(QStringLiteral("设置")));
    heading_->setText(l.text(QStringLiteral("默认导出目录")));
    hint_->setText(l.text(
        QStringLiteral("默认使用文稿目录下的“NuvFormationEditor”文件夹。每次导出时仍可更改保存位置。")));
    directory_->setPlaceholderText(l.text(QStringLiteral("布阵器专用目录")));
    pick_->setText(l.text(QStringLiteral("选择文件夹")));
    restore_->setText(l.text(QStringLiteral("恢复默认目录")));
    about_->setText(l.text(QStringLiteral("关于")));
    cancel_->setText(l.text(QStringLiteral("取消")));
}

// Derives visibility, enabled state and the changing texts from loading_, busy_ and error_, so
// call it after changing one of them. error_ is kept untranslated and is looked up again on each
// call, which lets it follow a language switch.
void ExportSettingsDialog::render() {
    if (!language_) return;
    const AppLanguage& l = *language_;
    progress_->setVisible(loading_);
    directory_->setVisible(!loading_);
    directory_->setEnabled(!busy_);
    pick_->setEnabled(!loading_ && !busy_);
    restore_->setEnabled(!loading_ && !busy_);
    errorLabel_->setVisible(error_.has_value());
    errorLabel_->setText(error_ ? l.text(*error_) : QString());
    cancel_->setEnabled(!busy_);
    save_->setEnabled(!loading_ && !busy_);
    save_->setText(l.text(busy_ ? QStringLiteral("正在保存…") : QStringLiteral("保存")));
    fitContent();
}

void ExportSettingsDialog::fitContent() {
    const QScreen* screen = this->screen();
    // With 1000 pixels available the limit is 700; without a screen it is 520.
    const int limit = screen ? screen->availableGeometry().height() * 70 / 100 : 520;
    fitScrollHeight(scroll_, kContentWidth, limit);
    // Before the first show the resize is left to showEvent().
    if (isVisible()) adjustSize();
}

void ExportSettingsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    fitContent();
    adjustSize();
}

// Accepting and rejecting both pass through here. The flag is set before the base call, which
// emits `finished`, so code run by that signal already sees the dialog as closed.
void ExportSettingsDialog::done(int result) {
    closed_ = true;
    QDialog::done(result);
}

QCoro::Task<void> ExportSettingsDialog::load() {
    QPointer<ExportSettingsDialog> self(this);
    // This copy keeps the store alive if the dialog is destroyed during the read.
    const std::shared_ptr<ExportDirectoryStore> store = store_;
    std::optional<QString> failure;
    std::optional<QString> folder;
    try {
        auto task = store->loadDirectory();
        folder = co_await task;
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    // After the await `this` may be gone, so the rest goes through `self`.
    if (!self || !self->isOpen()) co_return;
    if (failure) {
        self->error_ = QStringLiteral("无法读取设置：") + *failure;
    } else {
        // No stored folder leaves the field empty, which shows the placeholder.
        self->directory_->setPlainText(folder.value_or(QString()));
    }
    // Cleared after a failed read too, so the user can still pick a folder and save it.
    self->loading_ = false;
    self->render();
}

// Runs one action from start to end: blocks the controls, awaits it, reports a failure and
// unblocks the controls. A call during loading or another action returns at once, without emitting
// actionFinished.
QCoro::Task<void> ExportSettingsDialog::perform(Action action) {
    if (busy_ || loading_) co_return;
    QPointer<ExportSettingsDialog> self(this);
    // Copied out of the dialog so that a failure can still be reported after it has been
    // destroyed.
    const QPointer<QWidget> context = context_;
    const QPointer<AppLanguage> language = language_;
    // Set before the first await, so a second click already meets the guard above.
    busy_ = true;
    error_.reset();
    render();
    std::optional<QString> failure;
    try {
        // The actions are lambda coroutines whose captures stay in the closure and are not copied
        // into their frames. `action` is a by-value parameter of this coroutine, so the closure
        // outlives the await.
        auto task = action(self);
        co_await task;
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (failure) {
        // The inline error needs an open dialog; the toast below is shown even if the dialog has
        // closed meanwhile.
        if (self && self->isOpen()) self->error_ = QStringLiteral("操作失败：") + *failure;
        if (language) {
            QWidget* where = context ? context.data() : (self ? self->parentWidget() : nullptr);
            showMessageToast(where, language->text(QStringLiteral("导出设置操作失败：") + *failure));
        }
    }
    if (!self) co_return;
    // After a successful save the dialog is already closed, so busy_ stays set and nothing is
    // redrawn; the signal below is still emitted.
    if (self->isOpen()) {
        self->busy_ = false;
        self->render();
    }
    emit self->actionFinished();
}

QCoro::Task<void> ExportSettingsDialog::chooseFolder() {
    const std::shared_ptr<ExportDirectoryStore> store = store_;
    auto task = perform([store](QPointer<ExportSettingsDialog> self) -> QCoro::Task<void> {
        auto picking = store->pickDirectory();
        const std::optional<QString> path = co_await picking;
        // Cancelling the folder panel gives none and leaves the field's text untouched.
        if (path && self && self->isOpen()) self->directory_->setPlainText(*path);
    });
    co_await task;
}

// Only puts the default path into the field. Nothing is stored until save(), which then passes
// that path on as an ordinary text.
QCoro::Task<void> ExportSettingsDialog::restoreDefault() {
    const std::shared_ptr<ExportDirectoryStore> store = store_;
    auto task = perform([store](QPointer<ExportSettingsDialog> self) -> QCoro::Task<void> {
        const QString folder = store->defaultDirectory();
        if (self && self->isOpen()) self->directory_->setPlainText(folder);
        co_return;
    });
    co_await task;
}

QCoro::Task<void> ExportSettingsDialog::save() {
    const std::shared_ptr<ExportDirectoryStore> store = store_;
    auto task = perform([store](QPointer<ExportSettingsDialog> self) -> QCoro::Task<void> {
        if (!self) co_return;
        // " /a " is stored as "/a", while a field of blanks becomes none, which restores the
        // default folder.
        const QString text = trimWhiteSpace(self->directory_->toPlainText());
        auto storing = store->setDirectory(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
        co_await storing;
        // Reached only when storing succeeded. An exception skips it and goes to perform(), so the
        // dialog stays open with the error and the typed path.
        if (self && self->isOpen()) self->accept();
    });
    co_await task;
}

QCoro::Task<void> showExportSettings(QWidget* context, AppLanguage& language, ExportSettingsOptions options) {
    QWidget* parent = context != nullptr ? context->window() : nullptr;
    auto* dialog =
        new ExportSettingsDialog(language, std::move(options.store), std::move(options.onAbout), parent);
    // Messages go to the calling widget itself, while the dialog's parent is that widget's window.
    dialog->setMessageContext(context);
    dialog->setWindowModality(parent != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->open();
    // Turns null if the parent's destruction takes the dialog along during the wait, so it is not
    // released twice.
    QPointer<ExportSettingsDialog> held(dialog);
    DialogFinished finished(dialog);
    co_await finished;
    // Closing releases the dialog and its folder field.
    if (held) held->deleteLater();
}

}  // namespace nuv
