/*
 * Drives EditorPageArchives over a fake page, scripted dialog answers and a repository, and checks
 * saving, renaming, version history, library requests and de-duplication. A test prepares the page
 * and the dialog answers first, awaits one operation to its end, and then compares the page's
 * messages and flags with what the repository holds. Library requests are maps whose "kind"
 * selects the operation, and a request that cannot be carried out ends in a NuvError whose text is
 * compared. The page's open function is replaced where a test wants to inspect the sessions a
 * request would show.
 */
#include "app/editor_page/archives/editor_page_archives.h"

#include "app/page_feature_fixture.h"
#include "domain/errors.h"

#include <QCoro/QCoroFuture>
#include <QDeadlineTimer>
#include <QPushButton>
#include <QTest>

#include "app/editor_page/transfer/editor_page_transfer.h"

namespace nuv {
namespace {

using nuv::testing::await;
using test::formation;
using test::piece;

class ArchivesTest : public test::PageFeatureTest {
  protected:
    // The page goes into the object under test, but the tests keep changing and reading the same
    // page through the page member.
    ArchivesTest() {
        archives = std::make_unique<EditorPageArchives>(takePage(), test::fakeDialogs(answers));
    }

    ArchiveRecord saved(const QString& name, const Formation& document) {
        // The coroutine takes what it needs as by-value parameters, which are copied into its
        // frame. Captures would stay in the temporary lambda object and depend on its lifetime.
        return await([](std::shared_ptr<FormationRepository> repository, QString name,
                        Formation document) -> QCoro::Task<ArchiveRecord> {
            auto saving = repository->saveArchive(document, newId(), name);
            co_return co_await saving;
        }(repository, name, document));
    }
    // Reads the list from the repository again at each call, so a check sees what is stored and
    // not what the page's session believes.
    std::vector<ArchiveRecord> listed() {
        return await(
            [](std::shared_ptr<FormationRepository> repository) -> QCoro::Task<std::vector<ArchiveRecord>> {
                auto listing = repository->listArchives();
                const ArchiveListing archives = co_await listing;
                co_return archives.archives;
            }(repository));
    }
    // The session of the page over the stored archive, editable and linked.
    EditorSessionPtr linkedTo(const ArchiveRecord& record, std::optional<QString> id = std::nullopt) {
        // The same canonical text serves as the session's saved fingerprint and as the text marked
        // as archived, so the session starts out level with the stored archive. The id defaults to
        // the record's own; a second session over the same archive passes another one, as the twin
        // tab in the rename test does.
        const QString text = canonicalText(record.document());
        auto session = EditorSession::create(repository, {.document = record.document(),
                                                          .name = record.name(),
                                                          .id = id.value_or(record.id()),
                                                          .sourceArchiveId = record.id(),
                                                          .savedFingerprint = text});
        await(session->markArchived(record.id(), text, record.name()));
        return session;
    }
    static QString messageOf(const std::function<void()>& run) {
        try {
            run();
        } catch (const NuvError& error) {
            return error.message();
        }
        return QStringLiteral("<none>");
    }

    std::unique_ptr<EditorPageArchives> archives;
};

TEST_F(ArchivesTest, PlainSaveWritesEvenAnUntouchedDocument) {
    // No edit comes before this call. A plain save must still create exactly one archive, link the
    // session to it, clear the saving flag and refresh the library once.
    await(archives->saveArchive());
    EXPECT_EQ(page->messages, QStringList{QStringLiteral("已保存")});
    EXPECT_TRUE(page->current->isLinked());
    EXPECT_EQ(listed().size(), 1u);
    EXPECT_FALSE(page->pageState.saving);
    EXPECT_EQ(page->libraryRefreshes, 1);
}

TEST_F(ArchivesTest, ReadOnlyDocumentsSaveOnlyAsACopy) {
    page->current = EditorSession::create(
        repository,
        {.document = formation(QStringLiteral("day"), {}), .name = QStringLiteral("预览"), .readOnly = true});
    // A plain save of a read-only document does nothing and says nothing; only the calls with
    // true, which save as a copy, go on to the dialog.
    await(archives->saveArchive());
    EXPECT_TRUE(page->messages.isEmpty());

    // Cancelling leaves no archive and no message.
    await(archives->saveArchive(true));
    EXPECT_TRUE(page->messages.isEmpty());
    EXPECT_TRUE(listed().empty());

    answers.saveAs = {ArchiveDetails{QStringLiteral("副本"), QStringLiteral("n"), {QStringLiteral("t")}}};
    await(archives->saveArchive(true));
    EXPECT_EQ(page->messages, QStringList{QStringLiteral("已另存为：副本")});
    ASSERT_EQ(listed().size(), 1u);
    EXPECT_EQ(listed()[0].tags(), QStringList{QStringLiteral("t")});
    // The copy is stored, but the page stays with the read-only, unlinked document. An editable
    // document behaves differently and moves over to its copy, as the next test shows.
    EXPECT_FALSE(page->current->isLinked());
    EXPECT_TRUE(page->current->readOnly());
}

TEST_F(ArchivesTest, SaveAsOffersTheArchiveDetailsAndRelinksToTheCopy) {
    const ArchiveRecord original =
        saved(QStringLiteral("甲"), formation(QStringLiteral("day"), {piece("pea", 0, 0)}));
    // Saving with updateId writes the note and tags into the existing archive instead of adding
    // one. The later count of two archives, the original and its copy, relies on that.
    test::awaitFuture(repository->saveArchive(
        original.document(), original.id(), original.name(),
        {.note = QStringLiteral("备注"), .tags = {QStringLiteral("x")}, .updateId = original.id()}));
    page->current = linkedTo(original);
    // The answer repeats the name 甲, which the original still holds, so the copy has to end up
    // under another name even though the dialog returned this one.
    answers.saveAs = {ArchiveDetails{QStringLiteral("甲"), QStringLiteral("备注2"), {}}};
    await(archives->saveArchive(true));
    ASSERT_TRUE(answers.lastSaveAsOffer);
    EXPECT_NE(answers.lastSaveAsOffer->name, QStringLiteral("甲"));  // the name is taken by the archive
    EXPECT_EQ(answers.lastSaveAsOffer->note, QStringLiteral("备注"));
    EXPECT_EQ(answers.lastSaveAsOffer->tags, QStringList{QStringLiteral("x")});
    ASSERT_EQ(listed().size(), 2u);
    EXPECT_NE(page->current->archiveId(), original.id());
    EXPECT_NE(page->current->name(), QStringLiteral("甲"));

    // Later edits go to the copy.
    page->current->execute(formation(QStringLiteral("day"), {}));
    // Waits until the edit is stored; without it the listing could still show the copy with its
    // piece. Afterwards the original has its one piece and the copy has none.
    test::awaitFuture(page->current->flush());
    for (const ArchiveRecord& record : listed()) {
        EXPECT_EQ(record.document().objects().size(), record.id() == original.id() ? 1 : 0);
    }
}

TEST_F(ArchivesTest, SaveFailuresAreShownAndClearTheFlag) {
    auto dialogs = test::fakeDialogs(answers);
    dialogs.archiveSaveAs = [](QString, QString, QStringList) -> QCoro::Task<std::optional<ArchiveDetails>> {
        // The co_return below is not reached, but it makes the lambda a coroutine. The error is
        // therefore kept in the task and comes out where the task is awaited, not from the call
        // that creates it.
        throw StateError(QStringLiteral("坏了"));
        co_return std::nullopt;
    };
    archives->setDialogs(dialogs);
    await(archives->saveArchive(true));
    // The shown message is the fixed prefix 保存失败： followed by the error's own text, 坏了.
    EXPECT_EQ(page->messages, QStringList{QStringLiteral("保存失败：坏了")});
    EXPECT_FALSE(page->pageState.saving);
}

TEST_F(ArchivesTest, InlineRenameStoresOnlyRealChanges) {
    // Saving first gives the document a stored archive, so the last check can read the new name
    // from the repository as well as from the session.
    await(archives->saveArchive());
    const QString name = page->current->name();
    // Three ways to end a rename without a change: the same name again, nothing but blanks, and a
    // real new name that is cancelled. Each must still close the inline editor.
    for (const auto& [text, cancel] : std::vector<std::pair<QString, bool>>{
             {name, false}, {QStringLiteral("   "), false}, {QStringLiteral("新名"), true}}) {
        archives->renameDocument();
        ASSERT_TRUE(page->pageState.renamingInline);
        page->pageState.nameController->setText(text);
        await(archives->finishDocumentRename(cancel));
        EXPECT_FALSE(page->pageState.renamingInline);
        EXPECT_EQ(page->current->name(), name);
    }
    archives->renameDocument();
    // Blanks around the name are dropped: "  新名 " is stored as "新名".
    page->pageState.nameController->setText(QStringLiteral("  新名 "));
    await(archives->finishDocumentRename());
    EXPECT_EQ(page->current->name(), QStringLiteral("新名"));
    EXPECT_FALSE(page->pageState.pendingRename);
    EXPECT_EQ(listed()[0].name(), QStringLiteral("新名"));
}

TEST_F(ArchivesTest, RenameInAWorkspaceAvoidsOtherTabsNamesAndRenamesTwins) {
    const ArchiveRecord record = saved(QStringLiteral("甲"), formation(QStringLiteral("day"), {}));
    page->current = linkedTo(record);
    // The twin is a second session with its own id, linked to the same archive as the page's
    // session.
    const EditorSessionPtr twin = linkedTo(record, QStringLiteral("twin"));
    auto other = EditorSession::create(repository, {.name = QStringLiteral("乙")});
    page->tabs = EditorTabsController::create(repository, page->current);
    await(page->tabs->open(twin, true, true));  // forced: the same archive would match the first tab
    await(page->tabs->open(other, false, true));
    // Tab 0 holds the page's session. It is made the active tab before the rename, so the active
    // tab and page->current are the same session.
    await(page->tabs->activate(0));

    // The requested name belongs to the third tab, so the result must begin with 乙 without being
    // equal to it. The exact ending is left open. The twin has to receive the same final name,
    // since both sessions stand for one archive.
    answers.renames = {QStringLiteral("乙")};
    await(archives->renameFromMenu());
    EXPECT_TRUE(page->messages.isEmpty());
    EXPECT_NE(page->current->name(), QStringLiteral("乙"));
    EXPECT_TRUE(page->current->name().startsWith(QStringLiteral("乙")));
    EXPECT_EQ(twin->name(), page->current->name());
    EXPECT_FALSE(page->pageState.renameDialogOpen);
    page->tabs->dispose();
}

TEST_F(ArchivesTest, HistoryOfAnUnsavedDocumentHasNothingToShow) {
    // The page's session has no archive yet, so the request ends in a message and historyOpen
    // stays false.
    await(archives->showCurrentArchiveHistory());
    EXPECT_EQ(page->messages, QStringList{QStringLiteral("当前存档还没有历史版本")});
    EXPECT_FALSE(page->pageState.historyOpen);
}

TEST_F(ArchivesTest, RestoresVersionsTwiceFromTheSameDialog) {
    const ArchiveRecord record = saved(QStringLiteral("甲"), formation(QStringLiteral("day"), {}));
    page->current = linkedTo(record);
    page->current->execute(formation(QStringLiteral("day"), {piece("pea", 0, 0)}));
    // The stored archive was empty and now gets one piece. The flush puts that state into the
    // repository before the history is read, which leaves the empty document as the oldest
    // version.
    test::awaitFuture(page->current->flush());
    std::vector<ArchiveHistory> results;
    // This coroutine plays the open dialog. Both restores run while showCurrentArchiveHistory() is
    // still being awaited, so the second has to work from the history the first one returned and
    // not from the list the dialog was opened with.
    answers.history = [&](ArchiveHistoryDialog::RestoreOperation restore,
                          ArchiveHistory history) -> QCoro::Task<void> {
        EXPECT_TRUE(restore);
        const ArchiveVersion oldest = history.versions.back();
        auto first = restore(oldest);
        results.push_back(co_await first);
        // After the first restore the newest version is the state it replaced, the document with
        // one piece. Restoring it undoes the first restore, so the object counts go from 1 to 0
        // and back to 1.
        auto second = restore(results.back().versions.front());
        results.push_back(co_await second);
    };
    await(archives->showCurrentArchiveHistory());
    ASSERT_EQ(results.size(), 2u) << page->messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(results[0].current.document().objects().size(), 0);
    EXPECT_EQ(results[1].current.document().objects().size(), 1);
    EXPECT_EQ(page->current->document().objects().size(), 1);
    EXPECT_FALSE(page->pageState.restoringVersion);
    // One fit of the view for each of the two restores.
    EXPECT_EQ(page->fits, 2);

    // A restore for a page that shows another document now is refused.
    ArchiveHistoryDialog::RestoreOperation kept;
    answers.history = [&](ArchiveHistoryDialog::RestoreOperation restore,
                          ArchiveHistory) -> QCoro::Task<void> {
        kept = restore;
        co_return;
    };
    await(archives->showCurrentArchiveHistory());
    // The raised generation plays a switch to another document. The restore operation kept from
    // before the switch must then fail with a message, even though the version it is given exists.
    ++page->generation;
    EXPECT_EQ(messageOf([&] { await(kept(results[0].versions.front())); }),
              QStringLiteral("当前存档已切换，请重新打开历史版本"));
}

TEST_F(ArchivesTest, TabSwitchWaitsForSavesAndTransfers) {
    page->pageState.saving = true;
    EXPECT_FALSE(await(archives->prepareForTabSwitch()));
    page->pageState.saving = false;
    page->pageState.transferBusy = true;
    EXPECT_FALSE(await(archives->prepareForTabSwitch()));
    // transferBusy is still true here, yet the switch is allowed: navigating takes precedence over
    // the busy flags that refused it above.
    page->pageState.navigating = true;
    EXPECT_TRUE(await(archives->prepareForTabSwitch()));
}

// --- library requests

TEST_F(ArchivesTest, OpeningRequestsMakeTheRightSessions) {
    const ArchiveRecord record =
        saved(QStringLiteral("甲"), formation(QStringLiteral("pool"), {piece("pea", 0, 0)}));
    std::vector<std::pair<EditorSessionPtr, bool>> opened;
    // Records the session and the new-tab flag instead of showing anything, so each request can be
    // judged by the session it built.
    page->open = [&](EditorSessionPtr session, bool newTab) -> QCoro::Task<void> {
        opened.emplace_back(session, newTab);
        co_return;
    };
    const std::string id = record.id().toStdString();
    EXPECT_TRUE(await(archives->openLibraryItem({{"kind", "archive"}, {"id", id}, {"filePath", "/a.txt"}})));
    EXPECT_TRUE(await(archives->openLibraryItem({{"kind", "archive-edit"},
                                                 {"id", id},
                                                 {"newTab", true},
                                                 {"filePath", "/a.txt"},
                                                 {"fileFormat", "toolkit"}})));
    EXPECT_TRUE(await(archives->openLibraryItem(
        {{"kind", "new"}, {"documentJson", canonicalText(record.document()).toStdString()}})));
    EXPECT_TRUE(await(archives->openLibraryItem({{"kind", "preset-preview"}, {"id", "original-0"}})));
    ASSERT_EQ(opened.size(), 4u);
    EXPECT_TRUE(opened[0].first->readOnly());
    EXPECT_EQ(opened[0].first->archiveId(), record.id());
    EXPECT_EQ(opened[0].first->filePath(), std::nullopt);  // a preview ignores the file
    // A request without "newTab" opens in the current tab; the second request sets it and gets
    // true.
    EXPECT_FALSE(opened[0].second);
    EXPECT_FALSE(opened[1].first->readOnly());
    EXPECT_TRUE(opened[1].first->isLinked());
    EXPECT_EQ(opened[1].first->filePath(), QStringLiteral("/a.txt"));
    EXPECT_EQ(opened[1].first->fileFormat(), QStringLiteral("toolkit"));
    EXPECT_TRUE(opened[1].second);
    // The "new" request carries a document but no name, so the session gets the default name and
    // no link to an archive.
    EXPECT_EQ(opened[2].first->name(), QStringLiteral("未命名阵型"));
    EXPECT_FALSE(opened[2].first->isLinked());
    EXPECT_TRUE(opened[3].first->readOnly());
    // A preset's preview gets the preset's id behind "preview-": original-0 becomes
    // preview-original-0.
    EXPECT_EQ(opened[3].first->id(), QStringLiteral("preview-original-0"));
    EXPECT_FALSE(page->pageState.openingLibraryItem);
    // The replaced open function gave these sessions to no page, so the test disposes of them
    // itself.
    for (auto& [session, newTab] : opened) session->dispose();
}

TEST_F(ArchivesTest, RequestsThatCannotBeCarriedOutFail) {
    page->open = [](EditorSessionPtr, bool) -> QCoro::Task<void> { co_return; };
    struct Case {
        ChannelValue request;
        QString failure;
    };
    const std::vector<Case> cases = {
        {{{"kind", "archive"}, {"id", "gone"}}, QStringLiteral("存档已不存在，请刷新存档库")},
        {{{"kind", "archive-rename"}, {"id", "gone"}, {"name", "x"}}, QStringLiteral("存档已不存在")},
        {{{"kind", "draft"}, {"id", "gone"}}, QStringLiteral("旧工作记录已不存在，请刷新存档库")},
        {{{"kind", "preset-preview"}, {"id", "original-99999"}}, QStringLiteral("预制名阵已不存在")},
        {{{"kind", "what"}}, QStringLiteral("未知存档类型")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(messageOf([&] { await(archives->openLibraryItem(c.request)); }), c.failure)
            << c.request.dump();
        // The flag has to be cleared after a failure too. If it stayed set, the next request would
        // be refused as a switch still in progress instead of failing for its own reason.
        EXPECT_FALSE(page->pageState.openingLibraryItem);
    }
    // messageOf() compares only the text, so the exception's type is checked separately.
    EXPECT_THROW(await(archives->openLibraryItem({{"kind", "what"}})), FormatError);

    page->pageState.openingLibraryItem = true;
    EXPECT_EQ(messageOf([&] {
                  await(archives->openLibraryItem({{"kind", "new"}}));
              }),
              QStringLiteral("正在切换阵型，请稍后重试"));
    // Cleared before the next check, because otherwise the refusal for a running switch could hide
    // the one for a page that is covered by a dialog.
    page->pageState.openingLibraryItem = false;
    page->routeCurrent = false;
    EXPECT_EQ(messageOf([&] {
                  await(archives->openLibraryItem({{"kind", "new"}}));
              }),
              QStringLiteral("请先完成或关闭主窗口中的对话框"));
}

TEST_F(ArchivesTest, DeletingRenamingAndRollingBack) {
    const ArchiveRecord own = saved(QStringLiteral("甲"), formation(QStringLiteral("day"), {}));
    const ArchiveRecord other =
        saved(QStringLiteral("乙"), formation(QStringLiteral("day"), {piece("pea", 1, 1)}));
    page->current = linkedTo(own);

    // An empty list of ids is a valid request: it succeeds and leaves both archives in place.
    EXPECT_TRUE(
        await(archives->openLibraryItem({{"kind", "archives-delete"}, {"ids", ChannelValue::array()}})));
    EXPECT_EQ(listed().size(), 2u);
    // The page is linked to this archive, so deleting it is refused. The other archive, which no
    // session here has open, can be deleted at the end of the test.
    EXPECT_EQ(
        messageOf([&] {
            await(archives->openLibraryItem({{"kind", "archive-delete"}, {"id", own.id().toStdString()}}));
        }),
        QStringLiteral("请先关闭此存档的编辑窗口再删除"));

    // Renaming the page's own archive renames the page's unchanged session too.
    EXPECT_TRUE(await(archives->openLibraryItem({{"kind", "archive-rename"},
                                                 {"id", own.id().toStdString()},
                                                 {"name", "丙"},
                                                 {"note", "备注"},
                                                 {"tags", {"a", "b"}}})));
    EXPECT_EQ(page->current->name(), QStringLiteral("丙"));

    // Rolling back to the version before the rename, whose name is free again.
    std::vector<EditorSessionPtr> opened;
    page->open = [&](EditorSessionPtr session, bool) -> QCoro::Task<void> {
        opened.push_back(session);
        co_return;
    };
    // The versions are read only now, after the rename, so that the newest one is the state from
    // before it, still under the name 甲.
    const auto versions = await([](std::shared_ptr<FormationRepository> repository,
                                   QString id) -> QCoro::Task<std::vector<ArchiveVersion>> {
        auto loading = repository->listVersions(id);
        co_return co_await loading;
    }(repository, own.id()));
    ASSERT_FALSE(versions.empty());
    EXPECT_TRUE(await(archives->openLibraryItem({{"kind", "archive-rollback"},
                                                 {"id", own.id().toStdString()},
                                                 {"versionId", versions.front().id().toStdString()}})));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]->name(), QStringLiteral("甲"));
    EXPECT_TRUE(opened[0]->isLinked());
    // The archive exists but the version does not, which has its own message, different from the
    // one for a missing archive.
    EXPECT_EQ(messageOf([&] {
                  await(archives->openLibraryItem(
                      {{"kind", "archive-rollback"}, {"id", own.id().toStdString()}, {"versionId", "gone"}}));
              }),
              QStringLiteral("历史版本已不存在"));

    EXPECT_TRUE(
        await(archives->openLibraryItem({{"kind", "archive-delete"}, {"id", other.id().toStdString()}})));
    EXPECT_EQ(listed().size(), 1u);
    EXPECT_GE(page->libraryRefreshes, 2);
    opened[0]->dispose();
}

TEST_F(ArchivesTest, DeduplicationReportsTheRemovedCount) {
    auto dialogs = test::fakeDialogs(answers);
    QSet<QString> protectedIds;
    // Plays the dialog: it runs the preparation to its end and only then asks which archives must
    // be kept. The archive linked to the page's session has to be among them.
    dialogs.dedup = [&](std::function<QCoro::Task<void>()> prepare,
                        std::function<QSet<QString>()> ids) -> QCoro::Task<std::optional<int>> {
        auto preparing = prepare();
        co_await preparing;
        protectedIds = ids();
        // The number is unrelated to the single stored archive. It shows that the message repeats
        // the count the dialog returns.
        co_return 3;
    };
    archives->setDialogs(dialogs);
    const ArchiveRecord own = saved(QStringLiteral("甲"), formation(QStringLiteral("day"), {}));
    page->current = linkedTo(own);
    EXPECT_TRUE(await(archives->openLibraryItem({{"kind", "archive-dedup"}})));
    EXPECT_EQ(protectedIds, QSet<QString>{own.id()});
    EXPECT_EQ(page->messages, QStringList{QStringLiteral("已清理 3 个重复存档，历史版本已保留。")});
}

// The page's own dialogs de-duplicate for real: the library's confirmation, then the removal.
TEST_F(ArchivesTest, TheStandardDialogsDeduplicateThroughTheConfirmation) {
    // The dialog is looked up among this window's children and must be visible, so its host has to
    // be shown first.
    QWidget window;
    window.resize(810, 695);
    window.show();
    page->dialogHost = &window;
    // EditorPageTransfer takes ownership of a page, so it gets a fake one of its own that shares
    // the engine context.
    auto transferPage = std::make_unique<test::FakePage>();
    transferPage->engine = context;
    EditorPageTransfer transfer(std::move(transferPage), {});
    archives->setDialogs(standardPageDialogs(*page, transfer));
    // Two pairs of equal documents, 甲 with 甲2 and 乙 with 乙2. One of each pair goes, which makes
    // two removals, and 甲 has to be the survivor of its pair because the page is linked to it.
    const ArchiveRecord own = saved(QStringLiteral("甲"), formation(QStringLiteral("day"), {}));
    saved(QStringLiteral("甲2"), formation(QStringLiteral("day"), {}));
    saved(QStringLiteral("乙"), formation(QStringLiteral("night"), {}));
    saved(QStringLiteral("乙2"), formation(QStringLiteral("night"), {}));
    page->current = linkedTo(own);

    // Not awaited yet: the request finishes only after the dialog has been answered, and the test
    // must first find the dialog and click its button.
    auto running = archives->openLibraryItem({{"kind", "archive-dedup"}});
    QDialog* dialog = nullptr;
    // Turns the event loop in short steps until a visible dialog with this name appears, for at
    // most five seconds. Hidden ones are passed over, since a click on them would not answer the
    // request.
    for (QDeadlineTimer deadline(5000); !dialog && !deadline.hasExpired();) {
        for (QDialog* each : window.findChildren<QDialog*>(QStringLiteral("archive-dedup-dialog")))
            if (each->isVisible()) dialog = each;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("archive-dedup-confirm")),
                      Qt::LeftButton);
    EXPECT_TRUE(await(std::move(running)));
    QStringList left;
    for (const ArchiveRecord& record : listed()) left << record.name();
    // Sorted because the order of the listing is not what is tested. By code point 乙 comes before
    // 甲.
    left.sort();
    EXPECT_EQ(left, (QStringList{QStringLiteral("乙"), QStringLiteral("甲")}));
    EXPECT_EQ(page->messages, QStringList{QStringLiteral("已清理 2 个重复存档，历史版本已保留。")});
}

}  // namespace
}  // namespace nuv
