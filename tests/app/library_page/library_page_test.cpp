/*
 * Drives a real LibraryPage with the event loop running, in three setups: as a separate library
 * window, embedded in an editor through callbacks, and in main mode with its own workspace. A fake
 * host on the library channel answers the page's calls and records them, while archives live in an
 * SQLite file in a temporary folder. Tests usually start a page action as a coroutine, wait for
 * its dialog, click in it, and then await the action. Results are checked on both sides: what the
 * page shows, and what reached the host, the callbacks or the repository.
 */
#include "app/library_page/library_page.h"

#include "app/app_fixture.h"
#include "app/editor_page/editor_workspace.h"
#include "app/editor_page/window_exchange/library_requests.h"
#include "domain/errors.h"
#include "editor/asset_bundle.h"
#include "editor/await.h"
#include "library/library_browser.h"
#include "library/library_browser_model.h"
#include "library/library_presets.h"
#include "storage/formation_repository.h"
#include "storage/native_sqlite.h"
#include "widgets/message_toast.h"
#include "widgets/sidebar_tabs.h"

#include <gtest/gtest.h>
#include <QCoro/QCoroFuture>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <map>
#include <tuple>

namespace nuv {
namespace {

using nuv::test::drainEvents;
using nuv::testing::await;

// An engine with the built assets and a fake host answering the library channel.
struct LibraryEngine {
    // Declared first and so destroyed last: the engine and the channel are gone before the folder
    // with the preferences and the database is removed.
    QTemporaryDir folder;
    std::unique_ptr<Engine> engine;
    // Set inside the entry point that the constructor runs. Tests dereference it right after
    // construction, so the entry point has to have run by then.
    EngineContext* context = nullptr;
    std::unique_ptr<MethodChannel> host;
    // Method name and arguments of each call from the page, in order of arrival and whatever the
    // method. Tests count them or look at the last one.
    QList<std::pair<QString, Json>> calls;
    // Answer to "ready". The default empty object carries no dataPath, which is how a test gets
    // the page's missing-location error; tests that want a list set it before they build the page.
    Json readyReply = Json::object();
    // Answer to "openEditor". False plays an editor that refuses the request.
    bool editorAnswer = true;

    // Runs an engine whose entry point builds the context with the given role, then puts the
    // host's end of the channel on the same messenger. The host must exist before a page does,
    // because a library window asks "ready" as soon as it is built.
    explicit LibraryEngine(EngineRole role = EngineRole::Library) {
        engine = std::make_unique<Engine>(QStringLiteral("library"), EngineOptions{AssetBundle::buildRoot()});
        EntryPointRegistry entries;
        entries.add("entry", [this, role](const EngineStart& start) {
            context = new EngineContext(start, role, folder.filePath("prefs"));
        });
        engine->run("entry", entries);
        host = std::make_unique<MethodChannel>(QString::fromLatin1(LibraryPage::kLibraryChannel),
                                               engine->messenger());
        // The handler reads readyReply and editorAnswer when a call arrives, so a test can change
        // them between two calls on the same page. Other methods, such as "selectSidebarMode",
        // succeed with null and are still recorded.
        host->setMethodCallHandler([this](const MethodCall& call, const MethodResult& result) {
            calls.append({call.method, call.arguments});
            if (call.method == QLatin1String("ready"))
                result.success(readyReply);
            else if (call.method == QLatin1String("openEditor"))
                result.success(editorAnswer);
            else
                result.success(nullptr);
        });
    }
    // Gives a path only. The file appears when a repository opens it, or when a test writes a
    // damaged one there first.
    QString dataPath() const { return folder.filePath("formations.sqlite"); }
    // Picks the arguments of the "openEditor" calls out of the record, in order, so "ready" and
    // tab calls do not disturb the counts. It builds a new list on each call, so a condition
    // polled by waitFor sees late arrivals.
    QList<Json> requests() const {
        QList<Json> out;
        for (const auto& [method, arguments] : calls)
            if (method == QLatin1String("openEditor")) out.append(arguments);
        return out;
    }
};

// Turns a QFuture into a coroutine task so that the test's await can block on it. The future is
// passed as a parameter, not captured: parameters are kept in the coroutine's frame, whereas
// captures would vanish with the temporary lambda while the coroutine is still suspended.
template <typename T>
T awaitFuture(QFuture<T> future) {
    auto task = [](QFuture<T> f) -> QCoro::Task<T> { co_return co_await f; }(std::move(future));
    return await(std::move(task));
}

// Runs the event loop until the condition holds, for at most 10 seconds, and returns false on
// timeout. The condition is evaluated many times, so it must be cheap and repeatable.
bool waitFor(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, 10000);
}

// Finds a widget by object name in a visible dialog of the page's window. Hidden dialogs are
// skipped because a closed one can stay in the object tree for a while, and its fields bear the
// same names as those of the next dialog. Null means the dialog is not up yet, which lets callers
// poll this through waitFor.
template <typename W>
W* dialogChild(QWidget* page, const char* key) {
    for (QDialog* dialog : page->window()->findChildren<QDialog*>()) {
        if (!dialog->isVisible()) continue;
        if (W* child = dialog->findChild<W*>(QString::fromLatin1(key))) return child;
    }
    return nullptr;
}

// Saves a new archive straight into the repository, behind the page's back, so the page lists it
// only after a reload or refresh. The sun value follows the length of the name: "甲" has one
// character and gives 151, and so does "乙", so names of equal length share the same document
// content.
ArchiveRecord store(const std::shared_ptr<FormationRepository>& repository, const QString& name,
                    SaveArchiveOptions options = {}) {
    return awaitFuture(
        repository->saveArchive(Formation().copy({.sunValue = 150 + static_cast<int>(name.size())}), newId(),
                                name, std::move(options)));
}

// Reads the names from the repository, not from the page. Sorting makes the result independent of
// the listing order; QString compares code units, so "乙" (U+4E59) comes before "甲" (U+7532) in the
// expected lists.
QStringList archiveNames(const std::shared_ptr<FormationRepository>& repository) {
    QStringList names;
    for (const ArchiveRecord& record : awaitFuture(repository->listArchives()).archives)
        names.append(record.name());
    names.sort();
    return names;
}

// The first "ready" is answered with an empty object, so the page has no path to open and shows
// its error in place of a list. The retry button must ask the host again, not reuse the old
// answer, and must clear the error once the database opens.
TEST(LibraryPageTest, LibraryWindowAsksForItsDataPathAndRetries) {
    LibraryEngine engine;
    auto page = std::make_unique<LibraryPage>(*engine.context, LibraryPageOptions{.libraryWindow = true});
    ASSERT_TRUE(waitFor([&] { return page->error().has_value(); }));
    EXPECT_EQ(*page->error(), QStringLiteral("存档库缺少数据位置"));
    auto* error = page->findChild<QLabel*>(QStringLiteral("library-error"));
    EXPECT_EQ(error->text(), QStringLiteral("无法打开存档库：存档库缺少数据位置"));
    // No browser is built until a repository is open, so a null browser together with an error
    // marks the failed opening.
    EXPECT_EQ(page->browser(), nullptr);

    engine.readyReply = Json{{"dataPath", toUtf8(engine.dataPath())}, {"activeDraftId", "d1"}};
    page->findChild<QPushButton*>(QStringLiteral("重试"))->click();
    ASSERT_TRUE(waitFor([&] { return page->browser() != nullptr; }));
    EXPECT_FALSE(page->error());
    EXPECT_EQ(page->dataPath(), engine.dataPath());
    // Adds a bool per recorded call, giving the number of "ready" calls: one from building the
    // page and one from the retry press.
    int readies = 0;
    for (const auto& call : engine.calls) readies += call.first == QLatin1String("ready");
    EXPECT_EQ(readies, 2);
}

TEST(LibraryPageTest, ADamagedDatabaseSaysSoAndKeepsTheLibrarysWordsOnALineOfTheirOwn) {
    LibraryEngine engine;
    {
        // The inner block matters: the file is flushed and closed when it ends, before the page
        // opens the same path. 4096 bytes of 'x' lack the header SQLite looks for at the start of
        // a database, hence "file is not a database".
        QFile damaged(engine.dataPath());
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray(4096, 'x'));
    }
    engine.readyReply = Json{{"dataPath", toUtf8(engine.dataPath())}};
    auto page = std::make_unique<LibraryPage>(*engine.context, LibraryPageOptions{.libraryWindow = true});
    ASSERT_TRUE(waitFor([&] { return page->error().has_value(); }));
    auto* error = page->findChild<QLabel*>(QStringLiteral("library-error"));
    // The translated message and SQLite's own English words are on separate labels here. Only the
    // start and one phrase of the detail are checked, as the rest of its text is not fixed by this
    // test.
    auto* detail = page->findChild<QLabel*>(QStringLiteral("library-error-detail"));
    ASSERT_TRUE(detail);
    EXPECT_EQ(error->text(), QStringLiteral("无法打开存档库：存档库文件已损坏或不是存档库"));
    EXPECT_TRUE(detail->text().startsWith(QStringLiteral("SQLite "))) << detail->text().toStdString();
    EXPECT_TRUE(detail->text().contains(QStringLiteral("file is not a database")));
    EXPECT_FALSE(detail->isHidden());
    // Selectable, so that the technical text can be copied out of the window.
    EXPECT_TRUE(detail->textInteractionFlags() & Qt::TextSelectableByMouse);

    // A failure of our own has no detail line.
    engine.readyReply = Json::object();
    page->findChild<QPushButton*>(QStringLiteral("重试"))->click();
    // Waits for the new text, not for error() to have a value: an error from the first attempt is
    // already there, and such a wait could end before the retry has finished.
    ASSERT_TRUE(waitFor([&] { return error->text() == QStringLiteral("无法打开存档库：存档库缺少数据位置"); }));
    EXPECT_TRUE(detail->isHidden());
}

// Here the database opens properly and is ruined afterwards. The list already shown has to survive
// the failed reload, with the error placed inside the browser and not in its stead.
TEST(LibraryPageTest, AReloadThatFailsUnderTheShownListSaysWhyAndKeepsTheLibrarysWordsOnTheirOwnLine) {
    LibraryEngine engine;
    engine.readyReply = Json{{"dataPath", toUtf8(engine.dataPath())}};
    auto page = std::make_unique<LibraryPage>(*engine.context, LibraryPageOptions{.libraryWindow = true});
    ASSERT_TRUE(waitFor([&] { return page->browser() != nullptr; }));
    {
        QFile damaged(engine.dataPath());
        // Overwrites the file under the repository that the page still has open, so it is the next
        // read that fails, not an opening.
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write(QByteArray(8192, 'x'));
    }
    // A failed reload does not throw out of the task; the failure is left in error(), which is why
    // the checks start there.
    await(page->reload());
    ASSERT_TRUE(page->error().has_value());
    ASSERT_NE(page->browser(), nullptr) << "the list stays shown";
    // Looked up below the browser on purpose: the page's opening error uses the same object name.
    // This label holds both parts itself, message on the first line and SQLite's words on the
    // second, and has no "无法打开存档库：" prefix because the library is open.
    auto* error = page->browser()->findChild<QLabel*>(QStringLiteral("library-error"));
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->isHidden());
    const QStringList lines = error->text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2) << error->text().toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("存档库文件已损坏或不是存档库"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("SQLite "))) << lines[1].toStdString();
    EXPECT_TRUE(error->textInteractionFlags() & Qt::TextSelectableByMouse);
}

TEST(LibraryPageTest, LibraryWindowAnswersRefreshAndSendsToolboxTabs) {
    LibraryEngine engine;
    engine.readyReply = Json{{"dataPath", toUtf8(engine.dataPath())}};
    auto page = std::make_unique<LibraryPage>(*engine.context, LibraryPageOptions{.libraryWindow = true});
    ASSERT_TRUE(waitFor([&] { return page->browser() != nullptr; }));
    EXPECT_TRUE(page->archives().isEmpty());

    // Another engine (the main one) stores an archive; "refresh" from the host shows it.
    auto other = await(FormationRepository::open(engine.dataPath()));
    store(other, QStringLiteral("甲"));
    // The reply callback writes to this local by reference, so the test has to wait for the answer
    // before going on. The row is checked right after it: "refresh" is answered once the new list
    // is in place.
    std::optional<ChannelReply> answer;
    engine.host->invokeMethod(QStringLiteral("refresh"), Json::object(),
                              [&](const ChannelReply& reply) { answer = reply; });
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    EXPECT_TRUE(answer->isTrue());
    EXPECT_EQ(page->archives().size(), 1);
    std::optional<ChannelReply> unknown;
    // An unknown method must come back as not implemented. A plain success would hide a misspelt
    // method name from the caller.
    engine.host->invokeMethod(QStringLiteral("other"), nullptr,
                              [&](const ChannelReply& reply) { unknown = reply; });
    ASSERT_TRUE(waitFor([&] { return unknown.has_value(); }));
    EXPECT_TRUE(unknown->isNotImplemented());

    ASSERT_NE(page->tabBar(), nullptr);
    // Counts from here, since "ready" has already been recorded. Tab 0 is the library itself and
    // must stay silent; tab 3 must send one call, and draining the events gives an unwanted second
    // call time to arrive before the count is compared.
    const qsizetype before = engine.calls.size();
    page->tabBar()->tab(0)->click();
    page->tabBar()->tab(3)->click();
    ASSERT_TRUE(waitFor([&] { return engine.calls.size() > before; }));
    drainEvents();
    ASSERT_EQ(engine.calls.size(), before + 1) << "the library tab sends nothing";
    EXPECT_EQ(engine.calls.last().first, QStringLiteral("selectSidebarMode"));
    EXPECT_EQ(engine.calls.last().second, (Json{{"mode", "toolbox"}, {"toolboxTab", 3}}));
}

// In a library window the page has no editor of its own, so each session it would open becomes one
// "openEditor" call. The kind depends on the session: a blank one, an archive's, or a read-only
// preset preview.
TEST(LibraryPageTest, LibraryWindowHandsSessionsToTheEditorAsRequests) {
    LibraryEngine engine;
    engine.readyReply = Json{{"dataPath", toUtf8(engine.dataPath())}};
    auto page = std::make_unique<LibraryPage>(*engine.context, LibraryPageOptions{.libraryWindow = true});
    ASSERT_TRUE(waitFor([&] { return page->browser() != nullptr; }));
    const auto repository = page->repository();

    // A blank new formation goes as "new" with its document.
    auto blank =
        EditorSession::create(repository, {.name = QStringLiteral("新建阵型"), .deferInitialSave = true});
    await(page->edit(blank));
    ASSERT_EQ(engine.requests().size(), 1);
    Json request = engine.requests().last();
    EXPECT_EQ(request["kind"], "new");
    EXPECT_EQ(request["name"], "新建阵型");
    EXPECT_EQ(request["id"], toUtf8(blank->id()));
    EXPECT_EQ(fromUtf8(request["documentJson"].get<std::string>()), writeJsonText(Formation().toJson()));
    // Once handed over, the session belongs to nobody in this window, so edit() disposes it. The
    // refusal further down checks the same for the failing path.
    EXPECT_TRUE(blank->isDisposed());

    // An archive opened for editing goes as "archive-edit" with the archive's identifier.
    const ArchiveRecord record = store(repository, QStringLiteral("乙"));
    // The second argument asks for a new tab and returns as "newTab" in the request. No document
    // is sent along, because the stored archive is named by its id.
    await(page->continueArchive(record, true));
    ASSERT_EQ(engine.requests().size(), 2);
    request = engine.requests().last();
    EXPECT_EQ(request["kind"], "archive-edit");
    EXPECT_EQ(request["newTab"], true);
    EXPECT_EQ(request["id"], toUtf8(record.id()));
    EXPECT_FALSE(request.contains("documentJson"));

    // A read-only preview of a preset goes as "preset-preview" with the preset's identifier.
    auto preview =
        EditorSession::create(repository, {.id = QStringLiteral("preview-original-12"), .readOnly = true});
    await(page->edit(preview));
    request = engine.requests().last();
    EXPECT_EQ(request["kind"], "preset-preview");
    EXPECT_EQ(request["id"], "original-12");

    // A refusal fails with the editor's unavailability and still disposes the session.
    engine.editorAnswer = false;
    auto refused = EditorSession::create(repository, {.id = QStringLiteral("x"), .readOnly = true});
    // The refusal surfaces as an exception thrown by await. ADD_FAILURE marks the test failed if
    // none comes, and still lets the disposal check below run.
    try {
        await(page->edit(refused));
        ADD_FAILURE() << "a refusal must fail";
    } catch (const NuvError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("主编辑器暂时无法打开，请稍后重试"));
    }
    EXPECT_TRUE(refused->isDisposed());
}

// The version list of the library window: a picked version goes to the editor as a rollback and
// the list, which deletes itself on close, does not stall the action.
TEST(LibraryPageTest, LibraryWindowSendsAPickedVersionAsARollback) {
    LibraryEngine engine;
    engine.readyReply = Json{{"dataPath", toUtf8(engine.dataPath())}};
    auto page = std::make_unique<LibraryPage>(*engine.context, LibraryPageOptions{.libraryWindow = true});
    // The page is sized and shown because dialogChild accepts only visible dialogs and the version
    // is picked with a real mouse click.
    page->resize(400, 600);
    page->show();
    ASSERT_TRUE(waitFor([&] { return page->browser() != nullptr; }));
    const auto repository = page->repository();
    const ArchiveRecord record = store(repository, QStringLiteral("甲"));
    // Saving with updateId changes the existing archive and keeps its former state as a version.
    // After this one update there is one version to pick, the state named "甲".
    awaitFuture(repository->saveArchive(record.document(), newId(), QStringLiteral("甲2"),
                                        SaveArchiveOptions{.updateId = record.id()}));
    const std::vector<ArchiveVersion> versions = awaitFuture(repository->listVersions(record.id()));
    ASSERT_EQ(versions.size(), 1u);

    // A QCoro task starts running at once, so this opens the dialog and then suspends. Keep the
    // task in a variable: the test still has to click in the dialog and await the end of the
    // action afterwards.
    QCoro::Task<void> choosing = page->archiveAction(QStringLiteral("versions"), record);
    const QString key = QStringLiteral("archive-version-") + versions[0].id();
    ASSERT_TRUE(
        waitFor([&] { return dialogChild<QPushButton>(page.get(), key.toUtf8().constData()) != nullptr; }));
    QTest::mouseClick(dialogChild<QPushButton>(page.get(), key.toUtf8().constData()), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !engine.requests().isEmpty(); }));
    await(std::move(choosing));
    // The whole object is compared, so a rollback carries just the two ids and no document.
    EXPECT_EQ(engine.requests().last(), (Json{{"kind", "archive-rollback"},
                                              {"id", toUtf8(record.id())},
                                              {"versionId", toUtf8(versions[0].id())}}));
}

// Embedded in the editor: changes go to the editor as library requests.
class EmbeddedLibraryTest : public ::testing::Test {
  protected:
    // Opens the repository itself and hands it to the page together with the callbacks. Both
    // callbacks only record what they get: an accepted library request changes nothing in the
    // repository, so tests can tell what the page asked for from what it wrote itself.
    void SetUp() override {
        repository = await(FormationRepository::open(folder.filePath("library.sqlite")));
        LibraryPageOptions options;
        options.repository = repository;
        options.onEdit = [this](EditorSessionPtr session) -> QCoro::Task<void> {
            edited.append(session);
            co_return;
        };
        // Reads accept when a request arrives, so a test can switch to refusing halfway through.
        options.onLibraryItem = [this](Json request) -> QCoro::Task<bool> {
            items.append(request);
            co_return accept;
        };
        page = std::make_unique<LibraryPage>(*engine.context, std::move(options));
        page->resize(400, 600);
        page->show();
        ASSERT_TRUE(waitFor([&] { return page->browser() != nullptr; }));
    }
    // Sessions passed to onEdit are the receiver's to dispose. This happens while the page and the
    // repository are still alive, since members are destroyed after TearDown.
    void TearDown() override {
        for (const EditorSessionPtr& session : edited) session->dispose();
    }

    // Members are destroyed in reverse order, so the page goes before the repository, the folder
    // and the engine whose context it uses. Keep it declared after them.
    LibraryEngine engine{EngineRole::Main};
    QTemporaryDir folder;
    std::shared_ptr<FormationRepository> repository;
    std::unique_ptr<LibraryPage> page;
    QList<EditorSessionPtr> edited;
    QList<Json> items;
    bool accept = true;
};

TEST_F(EmbeddedLibraryTest, RenameDeleteAndTagsGoToTheEditorAndRefusalsShowNothingChanged) {
    EXPECT_EQ(page->mode(), LibraryPage::Mode::Embedded);
    EXPECT_NE(page->tabBar(), nullptr);
    // The returned record is kept because the actions below take it as their subject; its old tag
    // is needed in the tags step.
    const ArchiveRecord first = store(repository, QStringLiteral("甲"), {.tags = {QStringLiteral("旧")}});
    store(repository, QStringLiteral("乙"));
    await(page->reload());
    ASSERT_EQ(page->archives().size(), 2);

    // Rename to the same name with spaces: nothing dispatched.
    QCoro::Task<void> same = page->archiveAction(QStringLiteral("rename"), first);
    ASSERT_TRUE(waitFor([&] { return dialogChild<QLineEdit>(page.get(), "text-prompt-field") != nullptr; }));
    // Surrounding spaces are trimmed before the comparison, so "  甲 " counts as the present name
    // and the action ends without a request.
    dialogChild<QLineEdit>(page.get(), "text-prompt-field")->setText(QStringLiteral("  甲 "));
    QTest::mouseClick(dialogChild<QPushButton>(page.get(), "text-prompt-ok"), Qt::LeftButton);
    await(std::move(same));
    EXPECT_TRUE(items.isEmpty());
    // Lets events left over from the closed dialog run before the next prompt opens with the same
    // object names.
    drainEvents();

    // Rename onto the other archive's name: made unique, then sent.
    QCoro::Task<void> clash = page->archiveAction(QStringLiteral("rename"), first);
    ASSERT_TRUE(waitFor([&] { return dialogChild<QLineEdit>(page.get(), "text-prompt-field") != nullptr; }));
    dialogChild<QLineEdit>(page.get(), "text-prompt-field")->setText(QStringLiteral("乙"));
    QTest::mouseClick(dialogChild<QPushButton>(page.get(), "text-prompt-ok"), Qt::LeftButton);
    await(std::move(clash));
    ASSERT_EQ(items.size(), 1);
    // "乙" is taken by the other archive, so the request says "乙（2）". Exact equality also shows
    // that a plain rename sends neither note nor tags.
    EXPECT_EQ(items[0], (Json{{"kind", "archive-rename"}, {"id", toUtf8(first.id())}, {"name", "乙（2）"}}));
    drainEvents();

    // Tags: the dialog's choice with the name and note kept.
    QCoro::Task<void> tagging = page->archiveAction(QStringLiteral("tags"), first);
    ASSERT_TRUE(waitFor([&] { return dialogChild<QLineEdit>(page.get(), "archive-tag-input") != nullptr; }));
    auto* input = dialogChild<QLineEdit>(page.get(), "archive-tag-input");
    input->setText(QStringLiteral("新"));
    // Return in the input adds the typed tag to the dialog's choice; nothing is sent until the
    // save button is pressed.
    QTest::keyClick(input, Qt::Key_Return);
    auto* tagsDialog = page->window()->findChild<QDialog*>(QStringLiteral("archive-tags-dialog"));
    ASSERT_NE(tagsDialog, nullptr);
    QPushButton* save = nullptr;
    // The save button is found by its label within this dialog.
    for (QPushButton* button : tagsDialog->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("保存")) save = button;
    ASSERT_NE(save, nullptr);
    QTest::mouseClick(save, Qt::LeftButton);
    await(std::move(tagging));
    ASSERT_EQ(items.size(), 2);
    // A change of tags travels as "archive-rename" with the name unchanged, and its "tags" is the
    // complete new list, not just the added one: "新" joined with the stored "旧".
    EXPECT_EQ(items[1]["kind"], "archive-rename");
    EXPECT_EQ(items[1]["name"], "甲");
    EXPECT_EQ(items[1]["tags"], Json::array({"新", "旧"}));
    drainEvents();

    // Delete, refused by the editor: nothing is deleted.
    accept = false;
    QCoro::Task<void> deleting = page->archiveAction(QStringLiteral("delete"), first);
    ASSERT_TRUE(waitFor([&] { return dialogChild<QPushButton>(page.get(), "confirm-ok") != nullptr; }));
    QTest::mouseClick(dialogChild<QPushButton>(page.get(), "confirm-ok"), Qt::LeftButton);
    await(std::move(deleting));
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[2], (Json{{"kind", "archive-delete"}, {"id", toUtf8(first.id())}}));
    // Both archives are still there under their first names, since the requests accepted earlier
    // were recorded but not carried out.
    EXPECT_EQ(archiveNames(repository), (QStringList{QStringLiteral("乙"), QStringLiteral("甲")}));
}

// Copying and adding presets create archives and change no existing one; the embedded page writes
// them to the repository itself. The empty items list at the end confirms that no library request
// went out.
TEST_F(EmbeddedLibraryTest, CopyDuplicatesUnderAUniqueNameAndPresetsAreAddedOncePerPress) {
    const ArchiveRecord first = store(repository, QStringLiteral("甲"),
                                      {.note = QStringLiteral("笔记"), .tags = {QStringLiteral("标")}});
    await(page->archiveAction(QStringLiteral("copy"), first));
    EXPECT_EQ(archiveNames(repository), (QStringList{QStringLiteral("甲"), QStringLiteral("甲（2）")}));
    EXPECT_EQ(page->archives().size(), 2) << "the list is reloaded";
    // Both rows are checked, so the copy must have taken over the note and tags along with the
    // document.
    for (const ArchiveRecord& record : page->archives()) {
        EXPECT_EQ(record.note(), QStringLiteral("笔记"));
        EXPECT_EQ(record.tags(), QStringList{QStringLiteral("标")});
    }

    const auto preset = engine.context->libraryPresets().all().first();
    // Two quick presses store one copy; a later one stores another under a free name.
    QCoro::Task<void> one = page->addPreset(preset);
    QCoro::Task<void> two = page->addPreset(preset);
    await(std::move(one));
    await(std::move(two));
    await(page->addPreset(preset));
    QStringList names = archiveNames(repository);
    // Two from the copy step ("甲" and "甲（2）") plus two presets. Without the guard against double
    // presses there would be five.
    EXPECT_EQ(names.size(), 4);
    EXPECT_TRUE(names.contains(preset->name()));
    EXPECT_TRUE(names.contains(preset->name() + QStringLiteral("（2）")));
    for (const ArchiveRecord& record : page->archives()) {
        if (record.name() == preset->name()) {
            // value(0) yields an empty string for a record without tags, so a missing tag fails
            // the check and does not read past the end of the list.
            EXPECT_EQ(record.tags().value(0), QStringLiteral("预制名阵"));
        }
    }

    // Opening the preset as a template opens the archive that holds its content.
    await(page->presetAction(QStringLiteral("open-current"), preset));
    ASSERT_EQ(edited.size(), 1);
    EXPECT_TRUE(edited[0]->archiveId().has_value());
    EXPECT_EQ(archiveNames(repository).size(), 4) << "no new archive";
    // Opening an archive hands it to the editor's callback.
    await(page->archiveAction(QStringLiteral("open-current"), first));
    ASSERT_EQ(edited.size(), 2);
    EXPECT_EQ(edited[1]->archiveId(), first.id());
    EXPECT_TRUE(items.isEmpty());
}

// An editor without workspace tabs gives no onEditInNewTab, and then no archive offers a new tab.
TEST_F(EmbeddedLibraryTest, ArchivesOfferANewTabOnlyWhenTheEditorHasTabs) {
    // The callbacks are std::function members, tested here as bools: an empty one is how the
    // browser knows not to offer the entry.
    EXPECT_FALSE(page->browser()->controller().callbacks().onOpenArchiveInNewTab);
    LibraryPageOptions options;
    options.repository = repository;
    options.onEdit = [](EditorSessionPtr) -> QCoro::Task<void> { co_return; };
    options.onEditInNewTab = [](EditorSessionPtr) -> QCoro::Task<void> { co_return; };
    options.onLibraryItem = [](Json) -> QCoro::Task<bool> { co_return true; };
    // A second page on the same repository, this time with the new-tab callback. It lives on the
    // stack and so is destroyed before the fixture's repository and engine.
    LibraryPage withTabs(*engine.context, std::move(options));
    withTabs.show();
    ASSERT_TRUE(waitFor([&] { return withTabs.browser() != nullptr; }));
    EXPECT_TRUE(withTabs.browser()->controller().callbacks().onOpenArchiveInNewTab);
}

TEST_F(EmbeddedLibraryTest, TheSettingsDialogsAboutButtonOpensTheAboutDialog) {
    auto* settings = page->findChild<QPushButton*>(QStringLiteral("library-settings"));
    ASSERT_NE(settings, nullptr);
    QTest::mouseClick(settings, Qt::LeftButton);
    // Two dialogs follow one another: the settings dialog must be visible before its button can be
    // found, and pressing that button brings up the about dialog.
    ASSERT_TRUE(waitFor([&] { return dialogChild<QPushButton>(page.get(), "export-settings-about") != nullptr; }));
    QTest::mouseClick(dialogChild<QPushButton>(page.get(), "export-settings-about"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] {
        // Searched from the window, because the dialog need not be a child of the page's own
        // widgets; the visibility check makes sure it was really shown.
        auto* about = page->window()->findChild<QDialog*>(QStringLiteral("app-about"));
        return about != nullptr && about->isVisible();
    }));
}

// The editor as the embedded page reaches it: it carries out each change on the repository and,
// as the real one does, asks the library to refresh before it answers. With `alsoElsewhere` it
// renames another archive too, which the library learns of only through that refresh.
class ChangedRowsTest : public ::testing::Test {
  protected:
    // Stores five archives that differ in scene and tags, so each filter used in the cases matches
    // some rows and leaves out others, then builds a page whose callback really writes. The wait
    // for five rows ensures that the first case starts from a complete list.
    void SetUp() override {
        repository = await(FormationRepository::open(folder.filePath("library.sqlite")));
        // Scenes come from mapId alone; the rest is a default Formation.
        const auto map = [](const char* id) { return Formation().copy({.mapId = QString::fromLatin1(id)}); };
        for (const auto& [name, mapId, tags] :
             std::vector<std::tuple<const char*, const char*, QStringList>>{{"b1", "night", {"old"}},
                                                                            {"c1", "night", {}},
                                                                            {"d1", "pool", {"old", "x"}},
                                                                            {"e1", "day", {"x"}},
                                                                            {"f1", "night", {}}}) {
            // Keyed by the first name for good. Later renames change the archive's name but not
            // its key here, so ids["b1"] still finds it when it is called "z9" or "y8".
            ids[name] = awaitFuture(repository->saveArchive(map(mapId), newId(), QString::fromLatin1(name),
                                                            SaveArchiveOptions{.tags = tags}))
                            .id();
        }
        // b1 was on the night lawn before: its one version.
        awaitFuture(repository->saveArchive(map("day").copy({.sunValue = 300}), newId(), QStringLiteral("b1"),
                                            SaveArchiveOptions{.tags = {"old"}, .updateId = ids["b1"]}));
        LibraryPageOptions options;
        options.repository = repository;
        // Decodes the request with the editor's own decoder, starts the matching write, and
        // answers true only after the write and the refresh have finished. The lambda uses page,
        // which is assigned below but before a request can come.
        options.onLibraryItem = [this](Json request) -> QCoro::Task<bool> {
            const LibraryRequest decoded = decodeLibraryRequest(request);
            QFuture<void> writing;
            // Name, document, note and tags are all written again by the update, so an absent note
            // or tag list is filled from the stored archive. Without that a plain rename would not
            // state what to keep.
            if (const auto* rename = std::get_if<RenameArchiveRequest>(&decoded)) {
                const ArchiveRecord archive = *awaitFuture(repository->archiveById(rename->id));
                writing = repository
                              ->saveArchive(archive.document(), newId(), rename->name,
                                            SaveArchiveOptions{.note = rename->note.value_or(archive.note()),
                                                               .tags = rename->tags.value_or(archive.tags()),
                                                               .updateId = rename->id})
                              .then([](const ArchiveRecord&) {});
            } else if (const auto* rollback = std::get_if<RollbackArchiveRequest>(&decoded)) {
                // A roll back saves the chosen version's content over the archive under the same
                // id. The state it replaces becomes a version in turn, so nothing is lost by it.
                for (const ArchiveVersion& version : awaitFuture(repository->listVersions(rollback->id))) {
                    if (version.id() != rollback->versionId) continue;
                    writing = repository
                                  ->saveArchive(version.document(), newId(), version.name(),
                                                SaveArchiveOptions{.note = version.note(),
                                                                   .tags = version.tags(),
                                                                   .updateId = rollback->id})
                                  .then([](const ArchiveRecord&) {});
                }
            } else if (const auto* one = std::get_if<DeleteArchiveRequest>(&decoded)) {
                writing = repository->deleteArchive(one->id);
            } else if (const auto* many = std::get_if<DeleteArchivesRequest>(&decoded)) {
                writing = repository->deleteArchives(many->ids);
            }
            // The write must be finished before the refresh below, or the library would read the
            // old rows.
            co_await writing;
            // Changes e1 after the requested write and before the refresh. The page asked for
            // nothing concerning e1, so putting its own row in place would leave the list out of
            // date.
            if (alsoElsewhere) {
                const ArchiveRecord other = *awaitFuture(repository->archiveById(ids["e1"]));
                QFuture<ArchiveRecord> renaming =
                    repository->saveArchive(other.document(), newId(), QStringLiteral("a0"),
                                            SaveArchiveOptions{.updateId = other.id()});
                co_await renaming;
            }
            QCoro::Task<void> refreshing = page->refreshFromOutside();
            co_await refreshing;
            co_return true;
        };
        page = std::make_unique<LibraryPage>(*engine.context, std::move(options));
        page->resize(400, 600);
        page->show();
        ASSERT_TRUE(waitFor([&] { return page->browser() != nullptr && page->archives().size() == 5; }));
    }

    // Looks the record up in the page's present list each time, because earlier cases have changed
    // rows and a copy kept from SetUp would be stale. An archive that is not listed throws, which
    // ends the test with a clear reason.
    ArchiveRecord record(const char* name) const {
        for (const ArchiveRecord& r : page->archives())
            if (r.id() == ids.at(name)) return r;
        throw StateError(QStringLiteral("not listed"));
    }
    // Until the page's own checks and reloads have come back.
    void settle() {
        for (int round = 0; round < 4; ++round) {
            awaitFuture(repository->listingStamp());
            QThreadPool::globalInstance()->waitForDone();
            drainEvents();
        }
    }

    LibraryEngine engine{EngineRole::Main};
    QTemporaryDir folder;
    std::shared_ptr<FormationRepository> repository;
    std::unique_ptr<LibraryPage> page;
    std::map<std::string, QString> ids;
    bool alsoElsewhere = false;
};

// Each case sets the browser's state, performs one change through the page, and compares the list
// and the model's derived data with a model built afresh from the repository. The same page serves
// all cases, so an error left by one would also show in the next.
TEST_F(ChangedRowsTest, EachChangePutsItsRowsInPlaceAndTheListEqualsAFreshListing) {
    // gtest's ASSERT macros return from the enclosing function, which has to return void. Here
    // that is the lambda, so a timeout leaves the lambda and not the whole test.
    const auto answerPrompt = [&](const QString& text) {
        ASSERT_TRUE(
            waitFor([&] { return dialogChild<QLineEdit>(page.get(), "text-prompt-field") != nullptr; }));
        dialogChild<QLineEdit>(page.get(), "text-prompt-field")->setText(text);
        QTest::mouseClick(dialogChild<QPushButton>(page.get(), "text-prompt-ok"), Qt::LeftButton);
    };
    const auto confirm = [&] {
        ASSERT_TRUE(waitFor([&] { return dialogChild<QPushButton>(page.get(), "confirm-ok") != nullptr; }));
        QTest::mouseClick(dialogChild<QPushButton>(page.get(), "confirm-ok"), Qt::LeftButton);
    };
    // One change with the state it starts from. state is applied to a freshly reset browser state;
    // elsewhere turns on the editor's additional rename of e1.
    struct Case {
        const char* what;
        std::function<void(LibraryBrowserState&)> state;  // sort, filters, shown entry before it
        std::function<void()> act;
        bool elsewhere = false;
    };
    // The order counts, as the cases build on each other's archives: the roll back needs the
    // version left by the rename, the batch delete needs c1 and f1 still present, and the last
    // case works on the two that remain, b1 and e1.
    const std::vector<Case> cases = {
        {"a rename moves the row to the end of the name order",
         [](LibraryBrowserState& s) { s.sortKey = LibrarySortKey::Name; },
         [&] {
             // Under the name order "b1" is the first of the five and "z9" the last, so the
             // changed row has to move and not merely be redrawn.
             QCoro::Task<void> acting = page->archiveAction(QStringLiteral("rename"), record("b1"));
             answerPrompt(QStringLiteral("z9"));
             await(std::move(acting));
         }},
        {"a tag makes a row pass the tag filter",
         [](LibraryBrowserState& s) { s.tagFilter = QStringLiteral("old"); },
         [&] {
             // c1 starts without tags and is hidden by the filter "old", which shows b1 and d1.
             // After the save it must appear as a third row.
             QCoro::Task<void> acting = page->archiveAction(QStringLiteral("tags"), record("c1"));
             ASSERT_TRUE(
                 waitFor([&] { return dialogChild<QLineEdit>(page.get(), "archive-tag-input") != nullptr; }));
             auto* input = dialogChild<QLineEdit>(page.get(), "archive-tag-input");
             input->setText(QStringLiteral("old"));
             QTest::keyClick(input, Qt::Key_Return);
             auto* dialog = page->window()->findChild<QDialog*>(QStringLiteral("archive-tags-dialog"));
             ASSERT_NE(dialog, nullptr);
             for (QPushButton* button : dialog->findChildren<QPushButton*>())
                 if (button->text() == QStringLiteral("保存")) QTest::mouseClick(button, Qt::LeftButton);
             await(std::move(acting));
         }},
        {"a roll back takes the row to the scene filter it now matches",
         [](LibraryBrowserState& s) { s.mapFilter = QStringLiteral("night"); },
         [&] {
             const std::vector<ArchiveVersion> versions = awaitFuture(repository->listVersions(ids["b1"]));
             ASSERT_EQ(versions.size(), 2u);  // the first state and the rename's
             QCoro::Task<void> acting = page->archiveAction(QStringLiteral("versions"), record("b1"));
             // The last entry is the oldest version, the night state. The filter "night" shows c1
             // and f1 beforehand; the roll back brings b1 in, along with its old name.
             const QByteArray key = (QStringLiteral("archive-version-") + versions.back().id()).toUtf8();
             ASSERT_TRUE(
                 waitFor([&] { return dialogChild<QPushButton>(page.get(), key.constData()) != nullptr; }));
             QTest::mouseClick(dialogChild<QPushButton>(page.get(), key.constData()), Qt::LeftButton);
             await(std::move(acting));
         }},
        {"a delete drops the row and the detail it showed",
         [&](LibraryBrowserState& s) { s.selectedKey = QStringLiteral("archive:") + ids["d1"]; },
         [&] {
             QCoro::Task<void> acting = page->archiveAction(QStringLiteral("delete"), record("d1"));
             confirm();
             await(std::move(acting));
             EXPECT_FALSE(page->browser()->model().state().selectedKey);
         }},
        {"a batch delete drops its rows", [](LibraryBrowserState& s) { s.query = QStringLiteral("1"); },
         [&] {
             // Both records go in one request after a single confirmation, and the task yields
             // true once they are deleted. The query "1" matches the rows concerned, so their
             // going is visible in the filtered list.
             QCoro::Task<bool> acting = page->deleteArchives({record("c1"), record("f1")});
             confirm();
             EXPECT_TRUE(await(std::move(acting)));
         }},
        {"a change the editor made elsewhere meanwhile reloads the list", [](LibraryBrowserState&) {},
         [&] {
             // Two rows change at once: b1 becomes "y8" by request and e1 becomes "a0" in the
             // callback. The page must notice that more has changed than it asked for.
             QCoro::Task<void> acting = page->archiveAction(QStringLiteral("rename"), record("b1"));
             answerPrompt(QStringLiteral("y8"));
             await(std::move(acting));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LibraryBrowserModel& model = page->browser()->model();
        // Back to default sort, filters and selection, so that a case does not inherit the view of
        // the one before.
        model.update([](LibraryBrowserState& s) { s = LibraryBrowserState{}; });
        model.update(c.state);
        // A copy, needed because the page's own list is replaced by the action; it is the basis
        // for counting the rows that were kept.
        const QList<ArchiveRecord> before = page->archives();
        alsoElsewhere = c.elsewhere;
        c.act();
        settle();

        // The repository's own listing is the yardstick, for the order as well as the contents.
        // The sizes are asserted first, since the loop indexes both lists.
        const std::vector<ArchiveRecord> fresh = awaitFuture(repository->listArchives()).archives;
        const QList<ArchiveRecord>& listed = page->archives();
        ASSERT_EQ(listed.size(), static_cast<qsizetype>(fresh.size()));
        int kept = 0;
        for (qsizetype i = 0; i < listed.size(); ++i) {
            const ArchiveRecord& a = listed[i];
            const ArchiveRecord& b = fresh[static_cast<std::size_t>(i)];
            EXPECT_EQ(a.id(), b.id());
            EXPECT_EQ(a.name(), b.name());
            EXPECT_EQ(a.tags(), b.tags());
            EXPECT_EQ(a.updatedMs(), b.updatedMs());
            EXPECT_EQ(a.summary(), b.summary());
            // Counts the rows whose body equals one from before the change. A rename in a list of
            // five gives 4, as the changed row has a new record. Deleting d1 leaves four rows, all
            // of them old, so 4 again; the batch delete goes from four to two and gives 2.
            for (const ArchiveRecord& old : before) kept += old.body() == a.body();
        }
        // Put in place, every other row is the record listed before; a reload lists them anew.
        EXPECT_EQ(kept, c.elsewhere ? 0 : listed.size() - (listed.size() < before.size() ? 0 : 1));

        // Builds a second model from the fresh listing with the same presets and the same state.
        // Whatever the page's model worked out step by step must equal what this one works out
        // from scratch.
        LibraryBrowserInputs inputs;
        inputs.archives = QList<ArchiveRecord>(fresh.begin(), fresh.end());
        inputs.presets = model.inputs().presets;
        LibraryBrowserModel expected(std::move(inputs));
        expected.update([&](LibraryBrowserState& s) { s = model.state(); });
        QStringList shown, wanted;
        // Joins id and name, so a row that is in the right place but still shows its old name is
        // caught too.
        for (const LibraryEntry& entry : model.filtered()) shown << entry.id() + u'=' + entry.name();
        for (const LibraryEntry& entry : expected.filtered()) wanted << entry.id() + u'=' + entry.name();
        EXPECT_EQ(shown, wanted);
        // Guards against a filter that matches nothing, for which two empty lists would compare
        // equal.
        EXPECT_FALSE(shown.isEmpty());
        // Tag counts and filter groups are derived from the archives, so they would go stale if a
        // changed row were swapped without working them out again.
        EXPECT_EQ(model.tagCounts(), expected.tagCounts());
        EXPECT_EQ(model.filterGroups(), expected.filterGroups());
        EXPECT_EQ(model.state().selectedKey, expected.state().selectedKey);
    }
    // What each case left: b1 renamed and rolled back, c1 tagged and then deleted with f1, d1
    // deleted, and the editor's own rename of e1.
    EXPECT_EQ(archiveNames(repository), (QStringList{QStringLiteral("a0"), QStringLiteral("y8")}));
}

TEST(MainLibraryPageTest, WritesTheRepositoryItselfAndReopensTheWorkspace) {
    LibraryEngine engine(EngineRole::Main);
    // mainMode returns a plain pointer; the unique_ptr takes ownership, and as it is declared
    // after the engine the page is destroyed first.
    auto page = std::unique_ptr<LibraryPage>(LibraryPage::mainMode(*engine.context));
    page->resize(1000, 700);
    page->show();
    ASSERT_TRUE(waitFor([&] { return page->workspace() != nullptr; }));
    EXPECT_EQ(page->browser(), nullptr) << "no list while the workspace is open";
    page->workspace()->close();
    // Closing does not finish within the call. The list is back only when the browser exists and
    // the tabs are gone, so both are awaited.
    ASSERT_TRUE(waitFor([&] { return page->browser() != nullptr && page->tabs() == nullptr; }));

    const auto repository = page->repository();
    const ArchiveRecord first = store(repository, QStringLiteral("甲"));
    // Unlike the embedded page, this one has no callback to ask: after the confirmation it deletes
    // from the repository itself and updates its own list.
    QCoro::Task<void> deleting = page->archiveAction(QStringLiteral("delete"), first);
    ASSERT_TRUE(waitFor([&] { return dialogChild<QPushButton>(page.get(), "confirm-ok") != nullptr; }));
    QTest::mouseClick(dialogChild<QPushButton>(page.get(), "confirm-ok"), Qt::LeftButton);
    await(std::move(deleting));
    EXPECT_TRUE(archiveNames(repository).isEmpty());
    EXPECT_TRUE(page->archives().isEmpty());
    EXPECT_FALSE(await(page->deleteArchives({}))) << "an empty selection asks nothing";

    // The version list counts down from the newest; choosing one rolls back to it.
    const ArchiveRecord versioned = store(repository, QStringLiteral("丙"));
    // Three updates leave three versions, "丙", "丙1" and "丙2", while "丙3" is the present state and
    // so is not offered.
    for (const QString& name : {QStringLiteral("丙1"), QStringLiteral("丙2"), QStringLiteral("丙3")}) {
        awaitFuture(repository->saveArchive(versioned.document(), newId(), name,
                                            SaveArchiveOptions{.updateId = versioned.id()}));
    }
    QCoro::Task<void> versions = page->archiveAction(QStringLiteral("versions"), versioned);
    QList<QPushButton*> options;
    ASSERT_TRUE(waitFor([&] {
        // Cleared on each poll, since the condition runs repeatedly and would otherwise collect
        // the same buttons twice.
        options.clear();
        for (QPushButton* button : page->window()->findChildren<QPushButton*>())
            if (button->objectName().startsWith(QStringLiteral("archive-version-")) && button->isVisible())
                options.append(button);
        return options.size() == 3;
    }));
    QStringList firstLines;
    // A button's text has several lines; the first holds the version's number and name. Numbers
    // count from the oldest, so the top entry is version 3, "丙2".
    for (QPushButton* option : options) firstLines.append(option->text().section(QLatin1Char('\n'), 0, 0));
    EXPECT_EQ(firstLines,
              (QStringList{QStringLiteral("回退到第 3 版 · 丙2"), QStringLiteral("回退到第 2 版 · 丙1"),
                           QStringLiteral("回退到第 1 版 · 丙")}));
    // The last button is version 1, so the archive must get its very first name back under an
    // unchanged id.
    options.last()->click();
    await(std::move(versions));
    const auto restored = awaitFuture(repository->archiveById(versioned.id()));
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->name(), QStringLiteral("丙"));
    drainEvents();

    // Opening an archive makes new tabs and lays the workspace over the page again.
    const ArchiveRecord second = store(repository, QStringLiteral("乙"));
    await(page->continueArchive(second));
    ASSERT_NE(page->workspace(), nullptr);
    ASSERT_NE(page->tabs(), nullptr);
    // The active tab must belong to the archive just opened, not to one from the workspace closed
    // earlier.
    EXPECT_EQ(page->tabs()->activeSession()->archiveId(), second.id());
}

TEST(MainLibraryPageTest, AWorkspaceWhoseTabsCannotBeSavedStaysOpenWithThem) {
    LibraryEngine engine(EngineRole::Main);
    auto page = std::unique_ptr<LibraryPage>(LibraryPage::mainMode(*engine.context));
    page->resize(1000, 700);
    page->show();
    ASSERT_TRUE(waitFor([&] { return page->workspace() != nullptr && page->tabs() != nullptr; }));
    // Held so that the test can check below that the very same session is still active, not one
    // loaded again.
    const EditorSessionPtr session = page->tabs()->activeSession();
    ASSERT_NE(session, nullptr);
    const Formation edited = session->document().copy({.sunValue = 4321});
    // Makes the document differ from what is stored, so closing has something to save and
    // something to lose.
    session->execute(edited);
    // Every save fails from now on.
    NativeSqlite(page->dataPath()).query("DROP TABLE archives");

    page->workspace()->close();
    QLabel* toast = nullptr;
    // The assignment inside the condition is intended: it polls for the toast and keeps the
    // pointer for the checks below.
    ASSERT_TRUE(waitFor([&] { return (toast = page->window()->findChild<QLabel*>(kMessageToastName)); }));
    EXPECT_TRUE(toast->text().contains("无法保存标签页")) << toast->text().toStdString();
    ASSERT_NE(page->workspace(), nullptr) << "the workspace stays open";
    ASSERT_NE(page->tabs(), nullptr);
    // The tabs may be disposed only after they have been saved. If they were disposed first, the
    // failed save would take the unsaved edit with it.
    EXPECT_FALSE(page->tabs()->isDisposed());
    EXPECT_EQ(page->tabs()->activeSession(), session);
    EXPECT_EQ(session->document(), edited) << "the unsaved edit is still there";
    EXPECT_EQ(page->browser(), nullptr);

    // A later close asks again (and fails again here).
    toast->setObjectName(QString());
    page->workspace()->close();
    ASSERT_TRUE(waitFor([&] { return page->window()->findChild<QLabel*>(kMessageToastName) != nullptr; }));
    EXPECT_NE(page->workspace(), nullptr);
}

}  // namespace
}  // namespace nuv
