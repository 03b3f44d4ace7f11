#pragma once

// The whole program in one test process: the real host with its editor and sidebar windows, the
// main, toolbox and library engines started at their real entry points, the real channels and the
// archive database in a temporary home folder. Only the operating-system services (file panels,
// clipboard, browser, sound output) are fakes, so that the tests can answer panels and read what
// was copied.

#include "app/editor_page/editor_page_controller.h"
#include "domain/formation.h"
#include "host/host_application.h"
#include "host/platform_backends.h"
#include "storage/formation_repository.h"

#include <gtest/gtest.h>
#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace nuv {

class LibraryBrowser;

class BoardCanvas;
class EditorPage;
class EditorWorkspace;
class HostWindows;
class ToolboxView;
class WindowExchange;

namespace e2e {

// Bounded waits: long enough for a cold start of three engines under the sanitizers.
inline constexpr int kStartTimeout = 60000;
inline constexpr int kStepTimeout = 20000;

// File panels that answer from a queue the test fills: each request takes the next answer (a
// path, or nullopt for a cancelled panel); with none queued the panel is cancelled.
class FakeFilePanels final : public FilePanels {
  public:
    struct Request {
        QString kind;  // "save", "file" or "folder"
        QString startFolder;
        QString name;
    };
    void chooseSavePath(QWidget* parent, const QString& startFolder, const QString& name, Done done) override;
    void chooseFile(QWidget* parent, Done done) override;
    void chooseFolder(QWidget* parent, const QString& startFolder, Done done) override;

    std::deque<std::optional<QString>> answers;
    std::vector<Request> requests;

  private:
    void answer(Request request, Done done);
};

class FakeUrlOpener final : public UrlOpener {
  public:
    bool open(const QUrl& url) override {
        opened.push_back(url);
        return true;
    }
    std::vector<QUrl> opened;
};

class FakeClipboard final : public ImageClipboard {
  public:
    bool putImage(const QByteArray& png, const QByteArray& tiff) override;
    std::vector<QByteArray> images;  // the PNG of every copy, oldest first
};

// Players that prepare at once and only keep their state: no sound card is needed.
class FakeAudioBackend final : public AudioBackend {
  public:
    void makePlayer(const QByteArray& bytes, Done done) override;
    int made = 0;
};

// One run of the program over a home folder. The fakes stay owned by the editor window; the
// pointers here are valid while the host runs.
class ProgramRun {
  public:
    explicit ProgramRun(const QString& assetDirectory);
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    HostApplication& host() const { return *host_; }
    int terminations() const { return terminations_; }

    FakeFilePanels* panels = nullptr;
    FakeUrlOpener* urls = nullptr;
    FakeClipboard* clipboard = nullptr;
    FakeAudioBackend* audio = nullptr;

  private:
    std::unique_ptr<HostApplication> host_;
    int terminations_ = 0;
};

// The fixture: a temporary HOME (so the application-support folder, the database, the preference
// files and the documents folder are all under it) and one program run at a time on it.
// Mean difference of two pictures' colour channels over the pixels of `box` (not empty), 0 to 255.
double meanDifference(const QImage& a, const QImage& b, const QRect& box);

class EndToEndTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the program on the home folder and waits until the editor page is set up and the
    // toolbox has taken over the main state. Fails the test when it does not get there.
    void start();
    // Quits through the handshake (the exit guards flush the drafts), ends the run, then starts
    // again on the same folder.
    void restart();
    // Asks the host to quit and waits until the main engine allowed it. False on a refusal.
    bool quit();

    ProgramRun& run() const { return *run_; }
    HostApplication& host() const { return run_->host(); }
    EditorWindow& editorWindow() const;
    HostWindows& hostWindows() const;

    // --- the main engine
    EditorWorkspace* workspace() const;
    EditorPage* mainPage() const;
    EditorPageController& mainController() const;
    Formation mainDocument() const;
    BoardCanvas* board() const;

    // --- the toolbox engine
    QWidget* toolboxView() const;
    ToolboxView* toolbox() const;
    EditorPageController& toolboxController() const;
    template <class T = QWidget>
    T* toolboxChild(const QString& objectName) const {
        QWidget* view = toolboxView();
        return view ? view->findChild<T*>(objectName) : nullptr;
    }
    // The named toolbox widget, failing the test (and answering null) when there is none.
    QWidget* toolboxWidget(const QString& objectName) const;
    // The toolbox's push button showing `text` (a Chinese source text), failing the test when none.
    QPushButton* toolboxButton(const QString& text) const;
    // Selects a toolbox tab (1 quick layouts, 2 cards, 3 mirrors, 4 codes and export, 5 settings)
    // by clicking its tab in the strip.
    void showToolboxTab(int tab);
    // Opens the quick layouts tab's formation preset list, failing the test (and answering null)
    // when no picker with presets shows.
    LibraryBrowser* openPresetPicker();

    // --- windows and messages
    // A shown top-level window (dialogs included) of that object name, waited for.
    static QWidget* waitForWindow(const QString& objectName, int timeout = kStepTimeout);
    // The text of the passing message on the toolbox's (sidebar) window or the editor window; empty
    // when none shows.
    QString toolboxMessage() const;
    QString editorMessage() const;

    // --- waiting and input
    // Pumps events until `done` holds or the step timeout passes.
    static bool waitFor(const std::function<bool()>& done, int timeout = kStepTimeout);
    // True once the toolbox holds the main page's current document token and an equal document.
    bool toolboxInStep() const;
    bool waitInStep(int timeout = kStepTimeout);
    // In step, and neither page has a publish queued or in flight: a state that the other side
    // still has to answer would be taken over on top of a change made now.
    bool waitSettled(int timeout = kStepTimeout);
    // Waits until the main document satisfies `done`.
    bool waitForDocument(const std::function<bool(const Formation&)>& done, int timeout = kStepTimeout);
    static void click(QWidget* widget, QPoint at = QPoint());
    static void doubleClick(QWidget* widget, QPoint at = QPoint());
    static void type(QWidget* widget, const QString& text);
    static void key(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Clicks a browser's control of that name as a user reaches it: a shown widget, or else the
    // painted hit area of a row (its tile "library-item-<entry>", its menu sign "library-menu-<entry>",
    // its box "library-select-<archive>"), scrolled into view first. Fails the test when neither shows.
    static void clickBrowserControl(LibraryBrowser* browser, const QString& name);
    // Chooses the item of that key in the editor window's ⋮ menu, by clicks.
    void chooseInEditorMenu(const QString& key);
    // What the main board shows now, as drawn on screen.
    QImage boardPicture() const;  // with the pointer moved to the bottom-right cell first
    // Mean difference per colour channel of two board pictures around the centre of a cell.
    double cellDifference(const QImage& a, const QImage& b, int row, int col) const;
    // Chooses the entry with that label in a dropdown, by clicks: the dropdown, then the entry.
    static void chooseInDropdown(QWidget* dropdown, const QString& label);
    // Clicks the cell of the main board (the main engine's board canvas).
    void clickCell(int row, int col);

    // --- the archive
    QString supportFolder() const;
    QString databasePath() const;
    // Opens its own repository over the database file and lists the archives.
    std::vector<ArchiveRecord> storedArchives() const;
    std::optional<ArchiveRecord> storedArchive(const QString& id) const;

    QTemporaryDir home_;
    QByteArray previousHome_;
    std::unique_ptr<ProgramRun> run_;
};

}  // namespace e2e
}  // namespace nuv
