/*
 * Drives a complete in-process run of the program for the tests. SetUp points HOME at a temporary
 * folder and starts a ProgramRun, which hands fake system services to the host before launching
 * it; TearDown ends the run before that folder goes. The accessors look up windows, pages and
 * controllers afresh on each call, because the program may rebuild them while events are pumped.
 * Input helpers post mouse and key events to those widgets, and nearly everything that follows
 * from input is awaited through waitFor, which keeps the event loop turning. The archive readers
 * go past the user interface and open the database file themselves.
 */
#include "e2e/e2e_fixture.h"

#include "app/editor_page/editor_page.h"
#include "app/editor_page/editor_page_board.h"
#include "app/editor_page/window_exchange/editor_page_exchange.h"
#include "app/editor_page/editor_workspace.h"
#include "app/startup/entry_points.h"
#include "app/toolbox/toolbox_root.h"
#include "app/toolbox/toolbox_view.h"
#include "editor/asset_bundle.h"
#include "editor/board_geometry.h"
#include "host/editor_window.h"
#include "host/host_windows.h"
#include "library/library_browser.h"
#include "library/library_results.h"
#include <QMenu>
#include <QToolButton>
#include "widgets/message_toast.h"
#include "widgets/sidebar_tabs.h"
#include "editor/await.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QAbstractItemView>
#include <cmath>
#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroTask>
#include <QDir>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTimer>
#include <QThreadPool>

namespace nuv::e2e {

// --- fakes ---------------------------------------------------------------------------------------

void FakeFilePanels::answer(Request request, Done done) {
    // The request is recorded and its answer taken at the moment of the call; only the delivery is
    // delayed. With one path queued, a first request gets the path and a second, made before the
    // first is delivered, gets nullopt. Answers must therefore be queued before the click that
    // opens the panel.
    requests.push_back(std::move(request));
    std::optional<QString> chosen;
    if (!answers.empty()) {
        chosen = answers.front();
        answers.pop_front();
    }
    // A real panel answers from the event loop, never inside the call that opened it.
    QTimer::singleShot(0, [done = std::move(done), chosen]() { done(chosen); });
}

void FakeFilePanels::chooseSavePath(QWidget*, const QString& startFolder, const QString& name, Done done) {
    answer({QStringLiteral("save"), startFolder, name}, std::move(done));
}

void FakeFilePanels::chooseFile(QWidget*, Done done) {
    answer({QStringLiteral("file"), QString(), QString()}, std::move(done));
}

void FakeFilePanels::chooseFolder(QWidget*, const QString& startFolder, Done done) {
    answer({QStringLiteral("folder"), startFolder, QString()}, std::move(done));
}

// Only the PNG is kept; the second representation is dropped. The result is true each time, so
// callers follow their success path.
bool FakeClipboard::putImage(const QByteArray& png, const QByteArray&) {
    images.push_back(png);
    return true;
}

namespace {

// Holds just the state that callers can read back. Nothing ends playback by itself: once play is
// called, isPlaying stays true until pause or stop.
class FakePlayer final : public AudioPlayer {
  public:
    void setVolume(float volume) override { volume_ = volume; }
    float volume() const override { return volume_; }
    void setLoopForever() override { loops_ = -1; }
    int loops() const override { return loops_; }
    // The assignment both records the state and yields the true that reports success.
    bool play() override { return playing_ = true; }
    void pause() override { playing_ = false; }
    void stop() override { playing_ = false; }
    void rewind() override {}
    bool isPlaying() const override { return playing_; }

  private:
    float volume_ = 0;
    int loops_ = 0;
    bool playing_ = false;
};

}  // namespace

// The count rises at the request, before the player is delivered, so a test can see that a player
// was asked for even when no event has run yet. The sound bytes are not looked at.
void FakeAudioBackend::makePlayer(const QByteArray&, Done done) {
    ++made;
    QTimer::singleShot(0, [done = std::move(done)]() {
        done(Made{std::make_unique<FakePlayer>(), {}, false});
    });
}

// --- one run -------------------------------------------------------------------------------------

ProgramRun::ProgramRun(const QString& assetDirectory) {
    // The callback captures this, which is one reason a ProgramRun must not be copied or moved. It
    // only counts; quit() compares the count before and after a request.
    host_ =
        std::make_unique<HostApplication>(assetDirectory, [this]() { ++terminations_; });
    HostBackends backends;
    auto madePanels = std::make_unique<FakeFilePanels>();
    auto madeUrls = std::make_unique<FakeUrlOpener>();
    auto madeClipboard = std::make_unique<FakeClipboard>();
    auto madeAudio = std::make_unique<FakeAudioBackend>();
    // The plain pointers are taken before the moves below, since a moved-from unique_ptr is null.
    // They let the tests reach the fakes after ownership has passed on.
    panels = madePanels.get();
    urls = madeUrls.get();
    clipboard = madeClipboard.get();
    audio = madeAudio.get();
    backends.panels = std::move(madePanels);
    backends.urls = std::move(madeUrls);
    backends.clipboard = std::move(madeClipboard);
    backends.audio = std::move(madeAudio);
    // The fakes go in before launch, so the program starts with them in place and not with the
    // real services.
    host_->useBackends(std::move(backends));
    host_->launch();
}

ProgramRun::~ProgramRun() {
    // Reset here and not left to member destruction: terminations_ is declared after host_ and
    // would be gone first, while the host's callback may still count into it. The fakes' pointers
    // must not be used from this point on.
    host_.reset();
    // Engines and windows delete parts of themselves later; let that happen before the next run.
    for (int round = 0; round < 10; ++round) {
        QCoreApplication::sendPostedEvents();
        // Deferred deletes are asked for by type, because outside a running event loop ordinary
        // event processing can leave them queued. The rounds repeat since one deletion may post
        // further events or deletions.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// --- the fixture ---------------------------------------------------------------------------------

void EndToEndTest::SetUp() {
    ASSERT_TRUE(home_.isValid());
    // The old value is saved before it is overwritten, and TearDown puts it back for whatever runs
    // next in this process.
    previousHome_ = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home_.path()));
    // Stops before the program starts if the support folder does not follow HOME. Without this
    // check a run could write into the real user's data.
    ASSERT_TRUE(supportFolder().startsWith(home_.path())) << supportFolder().toStdString();
    start();
}

void EndToEndTest::TearDown() {
    // The run ends first: the steps below wait for work it left behind, and they would not finish
    // cleanly if it could still start more.
    run_.reset();
    // Work that the run started on the shared pool (preference writes, picture encoding) ends
    // before its home folder goes, so that nothing of it lands in the next test's run.
    QThreadPool::globalInstance()->waitForDone();
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    // No window of the run outlives it. (What stays in the process on purpose: the application
    // object, its style and the font database, which holds the program's one font once per engine
    // started.)
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // EXPECT and not ASSERT, so that each leftover window is reported and the clean-up below
        // still happens.
        EXPECT_FALSE(window->isVisible()) << "a window outlived the run: " << window->objectName().toStdString()
                                          << " (" << window->metaObject()->className() << ")";
    }
    // HOME is restored only after the run and its pool work are over, so that no late path lookup
    // of theirs lands in the real home folder.
    qputenv("HOME", previousHome_);
    // The database's worker closes its connection (and removes the journal files) on its own thread
    // a moment after the run went: the folder is taken away once that is over.
    EXPECT_TRUE(waitFor([&] { return home_.remove(); }, 5000))
        << "the run left its home folder in use: " << home_.path().toStdString();
}

// Expects run_ to be empty. It waits in two stages, main page and then toolbox, so that a failed
// start says which half did not come up.
void EndToEndTest::start() {
    run_ = std::make_unique<ProgramRun>(AssetBundle::buildRoot());
    // mainPage() is tested first because mainController() dereferences it; the order of the two
    // conditions matters.
    ASSERT_TRUE(waitFor([this]() { return mainPage() && mainController().mounted(); }, kStartTimeout))
        << "the editor page did not start";
    ASSERT_TRUE(waitFor(
        [this]() {
            QWidget* view = toolboxView();
            return view && view->findChild<ToolboxView*>() && toolboxInStep();
        },
        kStartTimeout))
        << "the toolbox did not take over the main state";
}

bool EndToEndTest::quit() {
    // Read before the request, so that a termination reported from inside requestQuit() counts
    // too. If the count goes from 0 to 1 the result is true; on a refusal it stays 0 and the wait
    // runs to its timeout. The ProgramRun itself is kept either way.
    const int before = run_->terminations();
    host().requestQuit();
    return waitFor([&]() { return run_->terminations() > before; });
}

void EndToEndTest::restart() {
    ASSERT_TRUE(quit()) << "the main engine refused to quit";
    // The old run is destroyed before start(). The assignment there would otherwise build the new
    // host while the old one was still alive on the same home folder.
    run_.reset();
    start();
}

// Dereferences without a check, so it is for use while the window exists. workspace() and
// toolboxView() test for the window first and answer null, which makes them usable in polling
// conditions.
EditorWindow& EndToEndTest::editorWindow() const {
    return *host().editorWindow();
}

HostWindows& EndToEndTest::hostWindows() const {
    return editorWindow().hostWindows();
}

EditorWorkspace* EndToEndTest::workspace() const {
    if (!run_ || !host().editorWindow()) return nullptr;
    return editorWindow().mainEngine()->view()->findChild<EditorWorkspace*>();
}

EditorPage* EndToEndTest::mainPage() const {
    EditorWorkspace* area = workspace();
    return area ? area->page() : nullptr;
}

// Needs a main page. Conditions that may run during start or a rebuild test mainPage() before
// calling this.
EditorPageController& EndToEndTest::mainController() const {
    return mainPage()->controller();
}

Formation EndToEndTest::mainDocument() const {
    const EditorSessionPtr& session = mainController().session();
    // Without a session an empty Formation is returned, so a polling condition sees a document
    // with no objects instead of a null dereference.
    return session ? session->document() : Formation();
}

BoardCanvas* EndToEndTest::board() const {
    EditorPage* page = mainPage();
    return page ? page->board() : nullptr;
}

QWidget* EndToEndTest::toolboxView() const {
    if (!run_ || !host().editorWindow()) return nullptr;
    return hostWindows().toolboxView();
}

ToolboxView* EndToEndTest::toolbox() const {
    QWidget* view = toolboxView();
    return view ? view->findChild<ToolboxView*>() : nullptr;
}

// Needs the toolbox view and its SidebarHost to exist; toolboxInStep() checks both before it calls
// this.
EditorPageController& EndToEndTest::toolboxController() const {
    return toolboxView()->findChild<SidebarHost*>()->page()->controller();
}

QWidget* EndToEndTest::toolboxWidget(const QString& objectName) const {
    QWidget* found = nullptr;
    // The condition stores what it finds, so the widget from the successful poll is the one
    // returned. Existence is enough here: unlike toolboxButton(), a hidden widget is accepted.
    waitFor([&]() { return (found = toolboxChild(objectName)) != nullptr; });
    EXPECT_NE(found, nullptr) << "no toolbox widget " << objectName.toStdString();
    return found;
}

void EndToEndTest::showToolboxTab(int tab) {
    ToolboxView* view = toolbox();
    ASSERT_NE(view, nullptr);
    click(view->tabs()->tab(tab));
    // Waits for the toolbox controller's state to take the tab, so that lookups made by the caller
    // run after the switch and not against the previous tab.
    ASSERT_TRUE(waitFor([&]() { return toolboxController().state().toolboxTab == tab; }));
}

LibraryBrowser* EndToEndTest::openPresetPicker() {
    showToolboxTab(1);
    click(toolboxWidget(QStringLiteral("preset-selector-阵型")));
    // A QPointer, because the list may be rebuilt while events are pumped. It then turns null
    // instead of dangling, and the next poll looks the list up again.
    QPointer<LibraryBrowser> picker;
    const bool shown = waitFor([&] {
        picker = toolboxChild<LibraryBrowser>(QStringLiteral("toolbox-preset-list-阵型-0"));
        // Visible is not enough: the presets may arrive after the list shows, so the wait also
        // asks for at least one entry after filtering.
        return picker && picker->isVisible() && !picker->model().filtered().isEmpty();
    });
    EXPECT_TRUE(shown) << "no preset picker with presets in the toolbox";
    return shown ? picker.data() : nullptr;
}

QPushButton* EndToEndTest::toolboxButton(const QString& text) const {
    QPushButton* found = nullptr;
    waitFor([&]() {
        QWidget* view = toolboxView();
        if (!view) return false;
        for (QPushButton* button : view->findChildren<QPushButton*>()) {
            // The text must match exactly and the button must be visible; the first such button in
            // child order wins when several share a text.
            if (button->text() == text && button->isVisible()) {
                found = button;
                return true;
            }
        }
        return false;
    });
    EXPECT_NE(found, nullptr) << "no toolbox button " << text.toStdString();
    return found;
}

// Reports no failure itself: null comes back on a timeout and the caller has to check it.
QWidget* EndToEndTest::waitForWindow(const QString& objectName, int timeout) {
    QWidget* found = nullptr;
    waitFor(
        [&]() {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (window->objectName() == objectName && window->isVisible()) {
                    found = window;
                    return true;
                }
            }
            return false;
        },
        timeout);
    return found;
}

namespace {

QString toastOn(QWidget* window) {
    if (!window) return {};
    for (QLabel* toast : window->findChildren<QLabel*>(QString::fromLatin1(kMessageToastName))) {
        // Hidden labels are passed over, since findChildren returns them as well and their text
        // may belong to an earlier message.
        if (toast->isVisible()) return toast->text();
    }
    return {};
}

}  // namespace

QString EndToEndTest::toolboxMessage() const {
    QWidget* view = toolboxView();
    return view ? toastOn(view->window()) : QString();
}

QString EndToEndTest::editorMessage() const {
    return toastOn(host().editorWindow());
}

bool EndToEndTest::waitFor(const std::function<bool()>& done, int timeout) {
    // The condition is tried at once and then repeatedly between rounds of events, so it must bear
    // being run many times. One that holds at the start returns without waiting. One that never
    // holds makes a plain pause that keeps painting and timers going, as the drag test does with
    // 30 ms.
    return QTest::qWaitFor(done, timeout);
}

bool EndToEndTest::toolboxInStep() const {
    // These guards cover the dereferences in mainController() and toolboxController() below, so
    // this can be polled from the first moment of a start.
    if (!mainPage() || !toolboxView() || !toolboxView()->findChild<SidebarHost*>()) return false;
    WindowExchange* main = windowExchange(mainController());
    WindowExchange* side = windowExchange(toolboxController());
    // The tokens are compared before the documents, which spares building two canonical texts
    // while the tokens still differ. Equal tokens alone do not suffice: the contents must match
    // too.
    if (!main || !side || main->documentToken() != side->documentToken()) return false;
    const EditorSessionPtr& sideSession = toolboxController().session();
    return sideSession &&
           canonicalDocumentText(sideSession->document()) == canonicalDocumentText(mainDocument());
}

bool EndToEndTest::waitInStep(int timeout) {
    return waitFor([this]() { return toolboxInStep(); }, timeout);
}

bool EndToEndTest::waitSettled(int timeout) {
    return waitFor(
        [this]() {
            // Comes first because it also proves that both pages exist before their controllers
            // are used. Both pages must then have all three flags clear in the same poll; one side
            // being idle is not enough.
            if (!toolboxInStep()) return false;
            for (const EditorPageController* page : {&mainController(), &toolboxController()}) {
                const EditorPageState& s = page->state();
                if (s.publishQueued || s.publishing || s.republishPending) return false;
            }
            return true;
        },
        timeout);
}

bool EndToEndTest::waitForDocument(const std::function<bool(const Formation&)>& done, int timeout) {
    return waitFor([&]() { return mainPage() && done(mainDocument()); }, timeout);
}

namespace {

// Input goes through the window, which hands it to the widget under the point: a control scrolled
// out of view must be scrolled into it first, as a user would.
void scrollIntoView(QWidget* widget) {
    // Goes on to the top and does not stop at the first scroll area, because areas can be nested;
    // the innermost is scrolled first, then those around it.
    for (QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(parent)) area->ensureWidgetVisible(widget);
    }
}

}  // namespace

void EndToEndTest::click(QWidget* widget, QPoint at) {
    // An ASSERT in a helper returns from the helper only. The test is marked failed, but its body
    // goes on unless it checks for the failure itself.
    ASSERT_NE(widget, nullptr);
    scrollIntoView(widget);
    // A null point is (0, 0), which is also the default argument, so asking for the exact top-left
    // corner gives the default spot instead.
    if (at.isNull()) {
        // A radio button or check box takes a click on its indicator and label, which may end well
        // before its right edge.
        const bool indicator = qobject_cast<QRadioButton*>(widget) || qobject_cast<QCheckBox*>(widget);
        // For a check box 300 wide and 20 high this gives (8, 10), where the centre would be (149,
        // 9), possibly in the empty space after a short label.
        at = indicator ? QPoint(8, widget->height() / 2) : widget->rect().center();
    }
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
}

void EndToEndTest::doubleClick(QWidget* widget, QPoint at) {
    ASSERT_NE(widget, nullptr);
    scrollIntoView(widget);
    const QPoint point = at.isNull() ? widget->rect().center() : at;
    // A real double click: press, release, then the double-click event and its release.
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, point);
    QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, point);
}

void EndToEndTest::type(QWidget* widget, const QString& text) {
    ASSERT_NE(widget, nullptr);
    // With this reason a line edit does not select its content, as it does on Tab focus, so the
    // text is added at the cursor and does not replace what is there.
    widget->setFocus(Qt::OtherFocusReason);
    bool ascii = true;
    // One character outside ASCII sends the whole text down the input-method path: "a" goes as a
    // key press, "a阵" as a single commit.
    for (QChar c : text) ascii = ascii && c.unicode() < 0x80;
    if (ascii) {
        QTest::keyClicks(widget, text);
        return;
    }
    // Chinese text arrives from an input method as one committed string.
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QCoreApplication::sendEvent(widget, &commit);
}

void EndToEndTest::key(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    ASSERT_NE(widget, nullptr);
    QTest::keyClick(widget, key, modifiers);
}

void EndToEndTest::clickCell(int row, int col) {
    BoardCanvas* canvas = board();
    ASSERT_NE(canvas, nullptr);
    const QPointF centre = BoardGeometry(mainDocument()).cellCenter(row, col);
    // toLocal maps rectangles, so the point is wrapped in one of zero size and taken out again as
    // its centre. The caller waits for the effect, for example with waitForDocument().
    const QPoint local = canvas->toLocal(QRectF(centre, QSizeF(0, 0))).center().toPoint();
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, local);
}

// The library's control of that name, as a user reaches it: a shown widget, or else the
// painted hit area of a row (its tile "library-item-<entry>", its menu sign "library-menu-<entry>",
// its box "library-select-<archive>"), scrolled into view first. Fails the test when neither shows.
void EndToEndTest::clickBrowserControl(LibraryBrowser* shownBrowser, const QString& name) {
    // Guards against the browser being deleted while waitFor pumps events; the condition then
    // fails quietly until the timeout.
    QPointer<LibraryBrowser> held(shownBrowser);
    QRect area;
    QWidget* target = nullptr;
    const bool found = waitFor([&] {
        LibraryBrowser* shown = held.data();
        if (!shown) return false;
        for (QWidget* widget : shown->findChildren<QWidget*>(name)) {
            if (widget->isVisible() && widget->isEnabled()) {
                target = widget;
                return true;
            }
        }
        LibraryResults* list = shown->results();
        if (!list || !list->isVisible()) return false;
        // Revealed before its rectangle is asked for, because scrolling moves the row within the
        // viewport.
        list->revealControl(name);
        area = list->controlRect(name);
        target = list->viewport();
        return !area.isEmpty();
    });
    ASSERT_TRUE(found) << "the library shows no control " << name.toStdString();
    // An empty area means that a real widget was found: the painted path succeeds only with a
    // non-empty rectangle.
    if (area.isEmpty()) {
        click(target);
    } else {
        // The row is painted and has no widget of its own, so the viewport takes the click at the
        // rectangle's centre.
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, area.center());
    }
}
// Chooses the item of that key in the editor window's ⋮ menu, by clicks: the button, then the item
// of the menu that opens (it stays open when the top bar is rebuilt meanwhile).
void EndToEndTest::chooseInEditorMenu(const QString& key) {
    QPointer<QToolButton> more;
    ASSERT_TRUE(waitFor([&] {
        // Looked up again at each poll, since a rebuilt top bar brings a new button.
        more = mainPage() ? mainPage()->findChild<QToolButton*>(QStringLiteral("workspace-more")) : nullptr;
        return more && more->isVisible() && more->isEnabled();
    })) << "the editor shows no usable ⋮ button";
    click(more);
    QMenu* menu = nullptr;
    QAction* item = nullptr;
    ASSERT_TRUE(waitFor([&] {
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // Cleared at each poll so that an action found in a menu that has since closed is never
        // used.
        item = nullptr;
        if (!menu || !menu->isVisible()) return false;
        for (QAction* action : menu->actions()) {
            if (action->objectName() == key) item = action;
        }
        return item != nullptr;
    })) << "the editor's menu did not offer " << key.toStdString();
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
}

QImage EndToEndTest::boardPicture() const {
    BoardCanvas* canvas = board();
    if (!canvas) return QImage();
    // The pointer rests on the last cell of the bottom row, so that its hover mark shows there only.
    const BoardGeometry geometry(mainDocument());
    const QPointF corner = geometry.cellCenter(geometry.rows() - 1, BoardGeometry::kColumns - 1);
    QTest::mouseMove(canvas, canvas->toLocal(QRectF(corner, QSizeF(0, 0))).center().toPoint());
    // Lets the hover change take effect before the picture is taken.
    QCoreApplication::processEvents();
    return canvas->grab().toImage();
}

double EndToEndTest::cellDifference(const QImage& a, const QImage& b, int row, int col) const {
    BoardCanvas* canvas = board();
    // A result of -1 means that the pictures cannot be compared. It lies below every real
    // difference, so a test for "less than" must rule it out first.
    if (!canvas || a.size() != b.size() || a.isNull()) return -1;
    const BoardGeometry geometry(mainDocument());
    const QPointF centre = geometry.cellCenter(row, col);
    // A box of a fifth of a cell around the centre, in the canvas's device pixels.
    const QRectF cell(centre - QPointF(8, 8), QSizeF(16, 16));
    // Picture pixels are device pixels while toLocal gives widget units. With a ratio of 2, a 16
    // by 16 box in widget units covers 32 by 32 pixels. Clipping to the picture keeps the pixel
    // reads in range.
    const qreal ratio = a.devicePixelRatio();
    const QRect box = QRectF(canvas->toLocal(cell).topLeft() * ratio, canvas->toLocal(cell).size() * ratio)
                          .toRect()
                          .intersected(a.rect());
    return box.isEmpty() ? -1 : meanDifference(a, b, box);
}

double meanDifference(const QImage& a, const QImage& b, const QRect& box) {
    double sum = 0;
    // QRect's bottom and right are the last rows and columns inside it, hence the inclusive
    // comparisons.
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            sum += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue());
        }
    }
    // Averages over pixels and three channels: in a box of two pixels where one differs by 30 in
    // red alone, the result is 30 / (3 * 2) = 5. An empty box would divide by zero, so
    // cellDifference() rules it out.
    return sum / (3.0 * box.width() * box.height());
}

void EndToEndTest::chooseInDropdown(QWidget* dropdown, const QString& label) {
    auto* box = qobject_cast<QComboBox*>(dropdown);
    ASSERT_NE(box, nullptr) << "no dropdown";
    // findText matches the full label, case included, and gives the first entry when labels
    // repeat, or -1 when none fits.
    const int index = box->findText(label);
    ASSERT_GE(index, 0) << "the dropdown has no " << label.toStdString();
    click(box);
    QAbstractItemView* list = box->view();
    ASSERT_TRUE(waitFor([&] { return list->isVisible(); })) << "the dropdown did not open";
    // The open list lets a click go only after a double click's time; the keys pick the entry at once.
    while (list->currentIndex().row() < index) QTest::keyClick(list, Qt::Key_Down);
    while (list->currentIndex().row() > index) QTest::keyClick(list, Qt::Key_Up);
    // The arrow keys only move the highlight; Return makes the choice. From row 1 to row 3 takes
    // two Downs, and an entry that is already current needs only the Return.
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return box->currentIndex() == index; })) << "the dropdown did not take " << label.toStdString();
}

QString EndToEndTest::supportFolder() const {
    // Worked out at each call from the HOME of that moment, so the result is meant for use between
    // SetUp and TearDown.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString EndToEndTest::databasePath() const {
    return QDir(supportFolder()).filePath(QStringLiteral("formations.sqlite"));
}

std::vector<ArchiveRecord> EndToEndTest::storedArchives() const {
    // The path is taken by value, so the coroutine holds its own copy while it is suspended.
    auto reading = [](QString path) -> QCoro::Task<std::vector<ArchiveRecord>> {
        auto opening = FormationRepository::open(std::move(path));
        const std::shared_ptr<FormationRepository> repository = co_await opening;
        ArchiveListing listing = co_await repository->listArchives();
        co_return std::move(listing.archives);
    };
    // Runs the coroutine to its end and hands back a plain value. It shows what has reached the
    // database, so an edit still waiting to be saved does not appear.
    return testing::await(reading(databasePath()), "reading the archives");
}

std::optional<ArchiveRecord> EndToEndTest::storedArchive(const QString& id) const {
    auto reading = [](QString path, QString wanted) -> QCoro::Task<std::optional<ArchiveRecord>> {
        auto opening = FormationRepository::open(std::move(path));
        const std::shared_ptr<FormationRepository> repository = co_await opening;
        std::optional<ArchiveRecord> record = co_await repository->archiveById(std::move(wanted));
        co_return record;
    };
    // Path and id are both copied into the coroutine, so nothing in it refers to the caller's
    // string.
    return testing::await(reading(databasePath(), id), "reading an archive");
}

}  // namespace nuv::e2e
