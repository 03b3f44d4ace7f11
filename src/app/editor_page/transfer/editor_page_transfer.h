#pragma once

// Formations in and out of the editor page: formation files in the three exchange formats (with a
// backup of every file overwritten and the way back to it), codes through the clipboard and text
// prompts, the one door through which a new formation becomes the tab's document
// (navigateFormation), and the board's pictures (generated preview, PNG export, map picture,
// comparison snapshot).

#include "app/editor_page/editor_page_access.h"
#include "platform/project_files.h"
#include "storage/file_backups.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointF>
#include <memory>
#include <optional>

namespace nuv {

// The file link that a formation brings along into the tab.
struct FormationFileLink {
    std::optional<QString> name;
    std::optional<QString> filePath;
    std::optional<QString> fileFormat;
    std::optional<QString> lastFileBackup;
};

class EditorPageTransfer : public QObject {
    Q_OBJECT
  public:
    EditorPageTransfer(std::unique_ptr<EditorPageAccess> page, EditorPageDialogs dialogs,
                       QObject* parent = nullptr);
    ~EditorPageTransfer() override;

    EditorPageAccess& page() const noexcept { return *page_; }
    void setDialogs(EditorPageDialogs dialogs) { dialogs_ = std::move(dialogs); }
    const ProjectFiles& files() const noexcept { return files_; }

    // One action by name; other names do nothing.
    QCoro::Task<void> transfer(QString name);
    QCoro::Task<void> exportFormationFile(bool chooseFormat);
    QCoro::Task<std::optional<FormationFormat>> chooseExportFormat();
    QCoro::Task<void> navigateFormation(Formation formation, FormationFileLink link = {});

    // --- pictures
    QCoro::Task<void> generateExportPreview();
    void setPreviewAnchor(QPointF anchor);
    QCoro::Task<void> exportMapPicture();
    void showComparison();
    // The PNG on the pasteboard through the host.
    QCoro::Task<void> copyImage(QByteArray png);
    QCoro::Task<void> saveGeneratedImage(QByteArray png, QString fileName);
    QCoro::Task<void> copyGeneratedImage(QByteArray png);

    // "<safe name>" + ".nuvf.json" for the project format, ".txt" otherwise.
    static QString formationFileName(const QString& documentName, FormationFormat format);
    // The document name of an imported file: the last path segment up to its first ".".
    static QString importedName(const std::optional<QString>& path);

  private:
    QCoro::Task<void> runFileAction(QString name);
    QCoro::Task<void> restoreFile();
    QCoro::Task<void> importFile();
    QCoro::Task<void> copyToolkit(bool check);
    QCoro::Task<void> importCode(QString title);
    QCoro::Task<void> exportBoardPng();
    void takeSnapshot();
    void afterImport();

    std::unique_ptr<EditorPageAccess> page_;
    EditorPageDialogs dialogs_;
    FileBackups backups_;
    ProjectFiles files_;
};

}  // namespace nuv
