#pragma once

// The mirror windows over the editor's stage: one floating window per mirror of the page state,
// each with its scale menu, background switch and PNG export. The view covers the stage but
// takes pointer input only inside the windows.

#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

namespace nuv {

class ClassicWindow;
class EditorPageController;
class FileBackups;
class ProjectFiles;

class MirrorWindowsView : public QWidget {
    Q_OBJECT
  public:
    MirrorWindowsView(EditorPageController& page, QWidget* parent = nullptr);
    ~MirrorWindowsView() override;

    // Follows the page state: rebuilds the windows when the mirrors changed, else only moves them.
    void refresh();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* buildWindow(int index);
    void exportMirror(int index);
    // Gives the open windows' controls the texts of the language now in force.
    void retranslate();
    void updateMask();

    QPointer<EditorPageController> page_;
    std::vector<QPointer<ClassicWindow>> windows_;
    QString shown_;  // what the windows were built from, apart from their positions
    // Shared with a running export, which may outlive the view.
    std::shared_ptr<FileBackups> backups_;
    std::shared_ptr<ProjectFiles> files_;
};

}  // namespace nuv
