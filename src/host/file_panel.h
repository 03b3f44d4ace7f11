#pragma once

#include "host/folder_listing.h"

#include <QDialog>
#include <QStringList>
#include <atomic>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QThreadPool;
class QToolButton;
class QTreeView;

namespace nuv {

class FolderEntriesModel;
class PanelFileKinds;

// The host's file panel: one file to open, a name to save under, or a folder. Folders are read,
// sorted and filtered on `pool`, so that a folder of any size never holds the GUI thread; the view
// formats only the rows on screen. The texts are Qt's own file dialog texts, in the language in
// force. Open it with open() and read chosenPath() once it is accepted.
//
// A name typed into the name field is taken as the folder shown's, unless absolute ("~/" is the
// home folder). A folder's name goes to that folder (in the folder panel it is the choice), ".."
// to the one above, and a name with wildcards ("*.json *.txt") filters the list.
class FilePanel final : public QDialog {
    Q_OBJECT
  public:
    enum class Mode { OpenFile, SaveFile, ChooseFolder };

    FilePanel(Mode mode, const QString& folder, std::shared_ptr<QThreadPool> pool,
              std::shared_ptr<const PanelFileKinds> kinds, QWidget* parent = nullptr);
    ~FilePanel() override;

    Mode mode() const noexcept { return mode_; }
    void setFileName(const QString& name);
    // The folder shown (absolute and clean), also while its listing is still being read.
    const QString& folder() const noexcept { return folder_; }
    // The chosen path, absolute and clean; empty until the panel is accepted.
    const QString& chosenPath() const noexcept { return chosen_; }
    // Shows `folder`: absolute, or relative to the folder shown.
    void goToFolder(const QString& folder);
    // The rows the list shows now, and whether a listing or arrangement is still under way.
    int shownRows() const;
    bool isReading() const noexcept { return reading_ > 0; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void retranslate();
    void showFolder(const QString& folder, bool remember);
    void listFolder();
    void arrange();
    void takeTyped();
    void activate(int row);
    void takeSelection();
    void showMenu(const QPoint& at);
    void makeFolder();
    void finish(const QString& path);
    void refuse(const QString& text);
    QString resolve(const QString& typed) const;

    Mode mode_;
    std::shared_ptr<QThreadPool> pool_;
    std::shared_ptr<const PanelFileKinds> kinds_;
    QString folder_;
    QString chosen_;
    QStringList back_;
    QStringList forward_;
    FolderArrangement arrangement_;
    bool showHidden_ = false;
    // The newest read or arrangement wins; shared with the workers, which stop a read passed over.
    std::shared_ptr<std::atomic<quint64>> listingGeneration_;
    quint64 typedGeneration_ = 0;  // the newest typed name wins
    int reading_ = 0;

    FolderEntriesModel* entries_ = nullptr;
    QLabel* lookInLabel_ = nullptr;
    QComboBox* lookIn_ = nullptr;
    QToolButton* backButton_ = nullptr;
    QToolButton* forwardButton_ = nullptr;
    QToolButton* upButton_ = nullptr;
    QToolButton* newFolderButton_ = nullptr;
    QListWidget* places_ = nullptr;
    QTreeView* list_ = nullptr;
    QLabel* nameLabel_ = nullptr;
    QLineEdit* name_ = nullptr;
    QPushButton* acceptButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QLabel* status_ = nullptr;
};

}  // namespace nuv
