/*
 * Carries formations in and out of the editor: files, toolkit codes, pictures and the comparison
 * snapshot. transfer() takes an action by name and sends it to the matching coroutine; failures
 * come back as exceptions and end as a message on the page. Both kinds of import and the undo of
 * an overwrite meet in navigateFormation(), which decides where the new document goes. Long reads
 * and decoding run on pool threads. After a suspension the coroutines check that this object still
 * exists before they touch the page.
 */
#include "app/editor_page/transfer/editor_page_transfer.h"

#include "app/engine_context.h"
#include "app/editor_page/window_exchange/window_actions.h"
#include "domain/errors.h"
#include "domain/json.h"
#include "domain/original_catalog.h"
#include "domain/text.h"
#include "editor/original_assets.h"
#include "editor/png_export.h"
#include "platform/export_preferences.h"
#include "platform/file_dialogs.h"
#include "storage/bounded_file.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <optional>
#include <type_traits>

namespace nuv {

namespace {

// These actions are forwarded to the main window when called from the sidebar, and otherwise run
// one at a time under transferBusy. Other names are handled in the page that receives them.
const QStringList kFileActions = {QStringLiteral("project"), QStringLiteral("saveAs"),
                                  QStringLiteral("saveFile"), QStringLiteral("restoreFile"),
                                  QStringLiteral("import")};

// The whole file, at most 8 MiB; a FIFO, device or folder is refused without blocking.
QByteArray readFormationFile(const QString& path) {
    BoundedFileRead read = readBoundedFile(path);
    if (read.ok()) return std::move(read.bytes);
    // The refusal decides the error type: a file that is too large counts as a format problem, the
    // rest as file system problems that carry the path.
    switch (read.failure->refusal) {
        case FileRefusal::TooLarge:
            throw FormatError(QStringLiteral("阵型文件超过 8 MiB"));
        case FileRefusal::NotAFile:
            throw FileSystemError(read.failure->message, path);
        default:
            throw FileSystemError(QStringLiteral("无法读取文件"), path);
    }
}

QString utf8Text(const QByteArray& bytes) {
    const std::optional<QString> text = decodeUtf8Strict(bytes);
    // Invalid bytes stop the import here, rather than reaching the decoder as replacement
    // characters.
    if (!text) throw FormatError(QStringLiteral("文件不是有效的 UTF-8 文本"));
    return *text;
}

// Work for a pool thread: its value, or its failure to be rethrown on the GUI thread. (An exception
// that leaves a pool thread reaches the awaiting coroutine wrapped, without its type or message.)
template <typename T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr failure;
    // Callable only on an expiring Outcome, as it moves the value out. offGuiThread() sets either
    // value or failure, so once the failure is ruled out the value is there.
    T take() && {
        if (failure) std::rethrow_exception(failure);
        return std::move(*value);
    }
};

// Runs work on the global thread pool and gives a future of its Outcome; the caller awaits it and
// then calls take(). Work must return a value, since Outcome stores it in an optional. It should
// own what it captures, because the awaiting page can be destroyed while the work is still
// running.
template <typename Work>
auto offGuiThread(Work work) {
    using T = std::invoke_result_t<Work&>;
    return QtConcurrent::run([work = std::move(work)]() mutable {
        Outcome<T> outcome;
        try {
            outcome.value = work();
        } catch (...) {
            // Catches everything, so that exceptions not derived from std::exception also keep
            // their type on the way back.
            outcome.failure = std::current_exception();
        }
        return outcome;
    });
}

// A formation file's text decoded, and the format it was written in.
struct DecodedFile {
    Formation formation;
    QString format;
};

// Decoding reads the whole text, up to millions of code units: never on the GUI thread.
DecodedFile decodeFile(const QByteArray& bytes) {
    const QString text = utf8Text(bytes);
    Formation formation = FormationExchange::decode(text);
    // Detection follows decoding, so text that cannot be decoded has already failed with the
    // decoder's own error.
    return DecodedFile{std::move(formation), formationFormatName(FormationExchange::detectFormat(text))};
}

QString mediaType(FormationFormat format) {
    return format == FormationFormat::Project ? QStringLiteral("application/json")
                                              : QStringLiteral("text/plain");
}

}  // namespace

// The parameter page is empty once page_ has been moved from it, hence the later initialisers read
// page_. Members are initialised in the order the class declares them, so page_ has to be declared
// ahead of backups_ and files_, and backups_ ahead of files_.
EditorPageTransfer::EditorPageTransfer(std::unique_ptr<EditorPageAccess> page, EditorPageDialogs dialogs,
                                       QObject* parent)
    : QObject(parent),
      page_(std::move(page)),
      dialogs_(std::move(dialogs)),
      backups_(page_->context().fileBackups()),
      files_(page_->context().channel(QString::fromLatin1(kFilesChannelName)),
             ExportPreferences(page_->context().preferencesDirectory(), page_->documentsDirectory(),
                               page_->context().channel(QString::fromLatin1(kFilesChannelName))),
             backups_) {}

EditorPageTransfer::~EditorPageTransfer() = default;

// A document whose safe name is "base" becomes "base.nuvf.json" as a project and "base.txt" in
// every other format.
QString EditorPageTransfer::formationFileName(const QString& documentName, FormationFormat format) {
    return safeName(documentName) +
           (format == FormationFormat::Project ? QStringLiteral(".nuvf.json") : QStringLiteral(".txt"));
}

// Cuts at the first dot of the last path segment, which removes the double ending that
// formationFileName() writes: "/tmp/base.nuvf.json" gives "base". A name such as "v1.2.txt" is
// shortened to "v1". A path without a slash is taken whole, because lastIndexOf() gives -1 and the
// segment then starts at 0.
QString EditorPageTransfer::importedName(const std::optional<QString>& path) {
    if (!path) return QStringLiteral("导入阵图");
    const QString segment = path->mid(path->lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = segment.indexOf(QLatin1Char('.'));
    return dot < 0 ? segment : segment.left(dot);
}

// --- dispatch

QCoro::Task<void> EditorPageTransfer::transfer(QString name) {
    QPointer<EditorPageTransfer> self(this);
    if (kFileActions.contains(name)) {
        // The sidebar page only sends the action's name. The busy flag, the dialogs and the error
        // message of the action itself belong to the main window; what is caught here is a failure
        // to forward it.
        if (page_->sidebar()) {
            std::optional<QString> failure;
            try {
                const EncodedAction sent = TransferAction{name}.encode();
                auto forwarding = page_->mainAction(sent.name, sent.payload);
                co_await forwarding;
            } catch (const std::exception& error) {
                failure = failureText(error);
            }
            if (failure && self) page_->message(QStringLiteral("操作失败：") + *failure);
            co_return;
        }
        // A second file action during a running one is dropped, not queued.
        if (page_->state().transferBusy) co_return;
        page_->rebuild([](EditorPageState& s) { s.transferBusy = true; });
        auto running = runFileAction(name);
        co_await running;
        // runFileAction() turns standard exceptions into messages, so control comes back here and
        // the flag is cleared after a failure as well as after a success.
        if (self && page_->mounted()) page_->rebuild([](EditorPageState& s) { s.transferBusy = false; });
        co_return;
    }
    const bool code = name == QLatin1String("toolkit") || name == QLatin1String("string") ||
                      name == QLatin1String("importWebsite") || name == QLatin1String("importString") ||
                      name == QLatin1String("png");
    if (name == QLatin1String("snapshot")) {
        takeSnapshot();
        co_return;
    }
    if (name == QLatin1String("compare")) {
        showComparison();
        co_return;
    }
    // Unknown names end here without a message.
    if (!code) co_return;
    // The document is read further down, so a gesture in progress has to end first.
    page_->finishGesture();
    if (!page_->mounted()) co_return;
    std::optional<QString> failure;
    try {
        if (name == QLatin1String("toolkit") || name == QLatin1String("string")) {
            // The flag is the only difference between the two names: "toolkit" lists what the
            // format cannot express before it copies, while "string" copies without that test.
            auto copying = copyToolkit(name == QLatin1String("toolkit"));
            co_await copying;
        } else if (name == QLatin1String("png")) {
            auto exporting = exportBoardPng();
            co_await exporting;
        } else {
            // The two import names differ only in the prompt's title; the format is detected from
            // the text in both cases.
            auto importing = importCode(name == QLatin1String("importWebsite")
                                            ? QStringLiteral("粘贴 NuV Toolkit 或网页布阵器阵型码")
                                            : QStringLiteral("导入阵型码（自动识别格式）"));
            co_await importing;
        }
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (failure && self) page_->message(QStringLiteral("操作失败：") + *failure);
}

QCoro::Task<void> EditorPageTransfer::runFileAction(QString name) {
    QPointer<EditorPageTransfer> self(this);
    page_->finishGesture();
    if (!page_->mounted()) co_return;
    std::optional<QString> failure;
    try {
        if (name == QLatin1String("restoreFile")) {
            auto restoring = restoreFile();
            co_await restoring;
        } else if (name == QLatin1String("import")) {
            auto importing = importFile();
            co_await importing;
        } else {
            // "project" and "saveAs" both arrive here and ask for a format; "saveFile" does not
            // ask as long as the session has a file.
            auto exporting = exportFormationFile(name != QLatin1String("saveFile"));
            co_await exporting;
        }
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (failure && self) page_->message(QStringLiteral("操作失败：") + *failure);
}

// --- files

QCoro::Task<void> EditorPageTransfer::restoreFile() {
    QPointer<EditorPageTransfer> self(this);
    const EditorSessionPtr session = page_->session();
    // Undoing an overwrite needs both the backup and the file it belongs to. A session that was
    // never saved over a file lacks the first.
    if (!session->lastFileBackup() || !session->filePath()) {
        page_->message(QStringLiteral("当前文件没有可撤销的覆盖"));
        co_return;
    }
    const QString path = *session->filePath();
    auto restoring = backups_.restoreBackup(*session->lastFileBackup(), path);
    const std::optional<QString> backup = co_await restoring;
    // The file is read only after the restore has ended, so the editor shows what is now on disk.
    // Its format is not taken from the text: the session's recorded format is kept.
    auto reading = offGuiThread([path] { return decodeFile(readFormationFile(path)).formation; });
    const Formation formation = (co_await reading).take();
    if (!self) co_return;
    auto navigating =
        navigateFormation(formation, FormationFileLink{session->name(), path, session->fileFormat(), backup});
    co_await navigating;
    if (self) page_->message(QStringLiteral("已恢复覆盖前的阵图文件"));
}

QCoro::Task<void> EditorPageTransfer::importFile() {
    QPointer<EditorPageTransfer> self(this);
    auto picking = files_.pickWithPath();
    const std::optional<PickedFormationFile> picked = co_await picking;
    // No picked file means the user chose none, which ends the import without a message.
    if (!picked || !self) co_return;
    auto decoding = offGuiThread([bytes = picked->bytes] { return decodeFile(bytes); });
    const DecodedFile decoded = (co_await decoding).take();
    if (!self) co_return;
    // The link starts without a backup, so restoreFile() refuses until the file has been
    // overwritten once. If the picker gave no path, the next "saveFile" acts as a save under a new
    // name.
    auto navigating = navigateFormation(
        decoded.formation, FormationFileLink{importedName(picked->path), picked->path, decoded.format, {}});
    co_await navigating;
    if (self) afterImport();
}

// Drops the selection and the hovered cell, which refer to the document before the import and may
// have no counterpart in the new one, and then fits the view to the new content.
void EditorPageTransfer::afterImport() {
    page_->clearBatchSelection();
    page_->rebuild([](EditorPageState& s) {
        s.selectedId.reset();
        s.hoveredCell.reset();
    });
    page_->fit();
}

QCoro::Task<std::optional<FormationFormat>> EditorPageTransfer::chooseExportFormat() {
    // The prompt is given state.exportFormat, the format of the last successful save from this
    // page, as its starting value.
    auto asking = dialogs_.formatPrompt(page_->session()->document(), page_->state().exportFormat);
    co_return co_await asking;
}

QCoro::Task<void> EditorPageTransfer::exportFormationFile(bool chooseFormat) {
    QPointer<EditorPageTransfer> self(this);
    const EditorSessionPtr session = page_->session();
    // "saveFile" on a session without a file gives false || true, so it asks for format and place
    // like "saveAs"; with a file it gives false and overwrites that file.
    const bool newFile = chooseFormat || !session->filePath();
    FormationFormat format = FormationFormat::Toolkit;
    if (newFile) {
        auto choosing = chooseExportFormat();
        const std::optional<FormationFormat> chosen = co_await choosing;
        if (!chosen || !self) co_return;
        format = *chosen;
    } else {
        // A file format that is absent or not recognised falls back to Toolkit.
        format = formationFormatFromName(session->fileFormat().value_or(QString()))
                     .value_or(FormationFormat::Toolkit);
    }
    // Encoded after the format prompt has closed, so the document is the one present at that
    // moment.
    const QByteArray bytes = FormationExchange::encode(session->document(), format).toUtf8();
    QString path;
    std::optional<QString> backup;
    if (newFile) {
        auto saving =
            files_.saveWithBackup(formationFileName(session->name(), format), bytes, mediaType(format));
        const std::optional<SavedFormationFile> saved = co_await saving;
        // Nothing was written, so the session keeps its earlier file, format and backup.
        if (!saved) co_return;
        path = saved->path;
        backup = saved->backupPath;
    } else {
        path = *session->filePath();
        auto replacing = backups_.replace(path, bytes);
        backup = co_await replacing;
    }
    // The session is updated before the page is checked: the file is on disk by now, and the
    // session, held here by its own pointer, must match it even if the page has been closed. An
    // empty backup is stored too, so a backup of an earlier file cannot be applied to this one.
    session->setLastFileBackup(backup);
    session->setFilePath(path);
    session->setFileFormat(formationFormatName(format));
    if (!self || !page_->mounted()) co_return;
    page_->finishBatchOperations();
    // Remembered as the starting choice of the next format prompt.
    page_->rebuild([format](EditorPageState& s) { s.exportFormat = format; });
    page_->message(QStringLiteral("阵图已保存：") + path +
                   (backup ? QStringLiteral("（原文件已备份）") : QString()));
}

// Takes one of three routes. The sidebar sends everything to the main window; a page with an open
// callback puts the formation in a new session and hands that over; any other page replaces the
// document in its current session. Failures are thrown to the caller, which reports them.
QCoro::Task<void> EditorPageTransfer::navigateFormation(Formation formation, FormationFileLink link) {
    QPointer<EditorPageTransfer> self(this);
    page_->finishGesture();
    const EditorSessionPtr current = page_->session();
    // A link without a name keeps the current document's name.
    const QString name = link.name.value_or(current->name());
    if (page_->sidebar()) {
        const EncodedAction sent = NavigateAction{formation,           name,
                                                  link.filePath,       link.fileFormat,
                                                  link.lastFileBackup, page_->state().baseFingerprint}
                                       .encode();
        auto forwarding = page_->mainAction(sent.name, sent.payload);
        co_await forwarding;
        co_return;
    }
    if (const auto open = page_->openCallback()) {
        // The new session shares the current one's repository, and the current session's document
        // is left untouched.
        auto session = EditorSession::create(current->repository(),
                                             EditorSessionOptions{.document = formation, .name = name});
        // The file link is complete before the callback runs, so whoever receives the session can
        // already save to the right file.
        session->setFilePath(link.filePath);
        session->setFileFormat(link.fileFormat);
        session->setLastFileBackup(link.lastFileBackup);
        page_->rebuild([](EditorPageState& s) { s.navigating = true; });
        std::exception_ptr failure;
        try {
            auto opening = open(session, false);
            co_await opening;
        } catch (...) {
            // The failure is held back until the navigating flag has been cleared; thrown straight
            // on, it would leave the page marked as navigating.
            failure = std::current_exception();
        }
        if (self && page_->mounted()) page_->rebuild([](EditorPageState& s) { s.navigating = false; });
        if (failure) {
            // The session was not taken over, so it is disposed of here before the caller learns
            // of the failure.
            session->dispose();
            std::rethrow_exception(failure);
        }
        co_return;
    }
    current->execute(formation, name);
    // Empty fields are written as well. After the import of a pasted code the path becomes empty,
    // so the next "saveFile" asks for a place instead of overwriting the file of the previous
    // document.
    current->setFilePath(link.filePath);
    current->setFileFormat(link.fileFormat);
    current->setLastFileBackup(link.lastFileBackup);
}

// --- codes

QCoro::Task<void> EditorPageTransfer::copyToolkit(bool check) {
    // Taken once, so the issues listed and the code produced come from the same document.
    const Formation document = page_->session()->document();
    if (check) {
        const QStringList issues = FormationExchange::exportIssues(document, FormationFormat::Toolkit);
        if (!issues.isEmpty()) {
            auto showing = dialogs_.issues(QStringLiteral("当前阵型不支持 Toolkit 格式"), issues);
            co_await showing;
            co_return;
        }
    }
    const QString code = FormationExchange::encode(document, FormationFormat::Toolkit);
    dialogs_.copyText(code);
    // The code is already copied when the prompt opens. The prompt only displays it, and its
    // answer is not used.
    auto prompting =
        dialogs_.textPrompt(QStringLiteral("Toolkit 阵型码（已复制）"), TextPromptOptions{code, true});
    co_await prompting;
}

QCoro::Task<void> EditorPageTransfer::importCode(QString title) {
    QPointer<EditorPageTransfer> self(this);
    auto prompting = dialogs_.textPrompt(title, TextPromptOptions{QString(), true});
    const std::optional<QString> text = co_await prompting;
    if (!text || !self) co_return;
    // The prompt's text is shared, not copied; a pasted code may run to millions of code units.
    auto decoding = offGuiThread([code = *text] { return FormationExchange::decode(code); });
    const Formation formation = (co_await decoding).take();
    if (!self) co_return;
    // A pasted code has no file behind it, so path, format and backup stay empty.
    auto navigating = navigateFormation(formation, FormationFileLink{QStringLiteral("导入阵型"), {}, {}, {}});
    co_await navigating;
    if (self) afterImport();
}

// --- pictures

QCoro::Task<void> EditorPageTransfer::exportBoardPng() {
    QPointer<EditorPageTransfer> self(this);
    auto asking = dialogs_.pngExport();
    const std::optional<PngExportChoice> choice = co_await asking;
    if (!choice || !self) co_return;
    const EditorSessionPtr session = page_->session();
    auto rendering = exportPng(page_->context().artwork(), session->document(),
                               PngExportOptions{choice->background, choice->multiplier, false});
    const QByteArray bytes = co_await rendering;
    if (!self) co_return;
    auto saving =
        files_.save(safeName(session->name()) + QStringLiteral(".png"), bytes, QStringLiteral("image/png"));
    const std::optional<QString> path = co_await saving;
    // Without a path no file was saved, and the export ends silently. Exceptions are reported by
    // transfer().
    if (path && self) page_->message(QStringLiteral("PNG 已导出：") + *path);
}

void EditorPageTransfer::setPreviewAnchor(QPointF anchor) {
    // generateExportPreview() reads the anchor when it starts, so a change during rendering counts
    // for the next picture.
    page_->rebuildDirectly([anchor](EditorPageState& s) { s.previewAnchor = anchor; });
}

QCoro::Task<void> EditorPageTransfer::generateExportPreview() {
    QPointer<EditorPageTransfer> self(this);
    const EditorPageState& state = page_->state();
    // One picture at a time: the flag is set below before the first suspension, so a second call
    // sees it and returns.
    if (state.generatingImage) co_return;
    const EditorSessionPtr session = page_->session();
    const QString token = page_->documentToken();
    // Document, name, options and anchor are all copied before the rendering is awaited, so edits
    // made meanwhile cannot mix into this picture.
    const Formation document = session->document();
    const QString fileName = safeName(session->name());
    const PngExportOptions options{state.exportBackground, state.exportScale, state.pokerWidth};
    const QPointF anchor = state.previewAnchor.value_or(QPointF(24, 24));
    page_->rebuild([](EditorPageState& s) { s.generatingImage = true; });
    std::optional<QString> failure;
    try {
        auto rendering = exportPng(page_->context().artwork(), document, options);
        const QByteArray bytes = co_await rendering;
        // The picture is shown only if the page still holds the same session and the same document
        // token as at the start. An edit or a change of session during rendering discards it
        // without a message.
        if (self && page_->mounted() && page_->session() == session && page_->documentToken() == token) {
            // Cleared before the picture is shown, as the dialog may stay open for long and the
            // page should not look busy during that time.
            page_->rebuild([](EditorPageState& s) { s.generatingImage = false; });
            auto showing = dialogs_.generatedImage(bytes, fileName, anchor);
            co_await showing;
        }
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (!self) co_return;
    if (failure) page_->message(QStringLiteral("生成图片失败：") + *failure);
    // The flag is still set here when rendering failed or its result was discarded.
    if (page_->mounted() && page_->state().generatingImage) {
        page_->rebuild([](EditorPageState& s) { s.generatingImage = false; });
    }
}

QCoro::Task<void> EditorPageTransfer::saveGeneratedImage(QByteArray png, QString fileName) {
    QPointer<EditorPageTransfer> self(this);
    std::optional<QString> failure;
    try {
        // A successful save gives no message, and neither does a cancelled one; only exceptions
        // are shown.
        auto saving = files_.save(fileName + QStringLiteral(".png"), png, QStringLiteral("image/png"));
        co_await saving;
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (failure && self) page_->message(*failure);
}

QCoro::Task<void> EditorPageTransfer::copyImage(QByteArray png) {
    const MethodChannel channel = page_->context().channel(QString::fromLatin1(kFilesChannelName));
    ChannelValue arguments = ChannelValue::object();
    arguments["bytes"] = channelBytes(png);
    auto asking = channel.call(QStringLiteral("copyImage"), std::move(arguments));
    const ChannelReply reply = co_await asking;
    const ChannelValue answer = hostReplyValue(reply);
    // The type is tested before the value is read, so an answer that is not a boolean ends in this
    // error just as false does.
    if (!answer.is_boolean() || !answer.get<bool>()) {
        throw FileSystemError(QStringLiteral("当前平台不支持复制图片"), QString());
    }
}

QCoro::Task<void> EditorPageTransfer::copyGeneratedImage(QByteArray png) {
    QPointer<EditorPageTransfer> self(this);
    std::optional<QString> failure;
    try {
        auto copying = copyImage(png);
        co_await copying;
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (!self) co_return;
    // copyImage() reports a refusal by throwing, so no failure here means the host answered true.
    page_->message(failure ? QStringLiteral("复制图片失败：") + *failure : QStringLiteral("图片已复制"));
}

QCoro::Task<void> EditorPageTransfer::exportMapPicture() {
    QPointer<EditorPageTransfer> self(this);
    std::optional<QString> failure;
    try {
        // The picture comes from the asset folder, not from a rendering: the file is saved byte
        // for byte as it is stored.
        const QString file = page_->session()->document().map().background;
        const QString path = QStringLiteral("assets/original/image/") + file;
        auto reading =
            offGuiThread([file = page_->context().assetPath(path)] { return readFormationFile(file); });
        const QByteArray bytes = (co_await reading).take();
        // Subfolders in the background's name are dropped for the suggested file name:
        // "maps/a.png" gives "a.png". Names without the ".png" ending are saved as JPEG.
        const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        auto saving = files_.save(name, bytes,
                                  name.endsWith(QLatin1String(".png")) ? QStringLiteral("image/png")
                                                                       : QStringLiteral("image/jpeg"));
        co_await saving;
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (failure && self) page_->message(QStringLiteral("导出地图失败：") + *failure);
}

void EditorPageTransfer::takeSnapshot() {
    // Through the JSON form, so that later edits share nothing with it.
    const Formation copy = Formation::fromJson(page_->session()->document().toJson());
    // There is one snapshot per page state; taking another replaces it.
    page_->rebuild([copy](EditorPageState& s) { s.comparisonSnapshot = copy; });
    page_->message(QStringLiteral("已创建独立只读快照，后续编辑不会改变它"));
}

void EditorPageTransfer::showComparison() {
    const std::optional<Formation>& snapshot = page_->state().comparisonSnapshot;
    if (!snapshot) {
        page_->message(QStringLiteral("先创建对比快照"));
        return;
    }
    // The comparison view is optional, and without it the request has no effect. The current
    // document is copied through JSON like the snapshot, so the view compares two fixed states.
    if (dialogs_.comparison) {
        dialogs_.comparison(*snapshot, Formation::fromJson(page_->session()->document().toJson()));
    }
}

}  // namespace nuv
