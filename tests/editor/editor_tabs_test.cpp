/*
 * Checks how EditorTabsController keeps tabs, their histories of sessions, the archives and the
 * stored workspace in step. Opening a session adds an entry to the active tab or, with the third
 * argument set, a new tab, unless its archive is already shown. Going back, undo and redo then
 * move along those entries. Operations are queued and run one at a time, so tests await them
 * before checking the result. The last tests rebuild a controller from the workspace JSON held in
 * the repository.
 */
#include "editor/editor_tabs.h"

#include <QPromise>

#include "session_fixture.h"

namespace nuv {
namespace {

using testing::await;
using testing::awaitFuture;
using testing::failureOf;
using testing::sunFormation;

class EditorTabsTest : public testing::SessionFixture {
  protected:
    // Stores an archive and returns a session linked to it whose fingerprint matches, so it starts
    // as saved. The name is built from the identifier, which lets the failure messages below tell
    // "档a" from "档b".
    EditorSessionPtr linked(const QString& id, int sun) {
        const ArchiveRecord stored =
            awaitFuture(repo->saveArchive(sunFormation(sun), id, QStringLiteral("档") + id));
        EditorSessionOptions options;
        options.document = stored.document();
        options.name = stored.name();
        options.id = id;
        options.sourceArchiveId = id;
        options.savedFingerprint = FormationRepository::documentFingerprint(stored.document());
        return session(options);
    }
    // Waits for flushAll() so that a test starts with the first session's pending saves done. A
    // caller that passes a copy of its pointer can go on using that session.
    EditorTabsPtr tabs(EditorSessionPtr first) {
        auto controller = EditorTabsController::create(repo, std::move(first));
        await(controller->flushAll());
        return controller;
    }
    // Lists one name per tab, in tab order; the other history entries of a tab do not appear.
    static std::vector<QString> names(const EditorTabsController& c) {
        std::vector<QString> result;
        for (const auto& s : c.sessions()) result.push_back(s->name());
        return result;
    }
};

TEST_F(EditorTabsTest, HistoryUndoAndRedoCrossSessionBoundaries) {
    auto a = named(QStringLiteral("甲"), 1);
    a->execute(sunFormation(2));
    a->execute(sunFormation(3));
    auto c = tabs(a);
    auto b = named(QStringLiteral("乙"), 10);
    await(c->open(b));
    EXPECT_EQ(c->historyLength(), 2);
    EXPECT_FALSE(c->canGoForward());
    b->execute(sunFormation(11));
    b->execute(sunFormation(12));

    // Undo runs B down to its floor, then steps back to A unchanged, then down A's own steps.
    await(c->undo());
    await(c->undo());
    EXPECT_EQ(c->activeSession(), b);
    await(c->undo());
    EXPECT_EQ(c->activeSession(), a);
    EXPECT_EQ(a->document().sunValue(), 3);
    EXPECT_EQ(b->document().sunValue(), 10);
    await(c->undo());
    await(c->undo());
    EXPECT_EQ(a->document().sunValue(), 1);
    EXPECT_FALSE(c->canUndo());

    // Five redos mirror the five undos: A goes to 2 and 3, the third step crosses to B at 10, and
    // the last two bring B to 11 and 12.
    for (int i = 0; i < 5; ++i) await(c->redo());
    EXPECT_EQ(c->activeSession(), b);
    EXPECT_EQ(a->document().sunValue(), 3);
    EXPECT_EQ(b->document().sunValue(), 12);
    EXPECT_FALSE(c->canRedo());

    // An edit in an entry reached by going back cuts the forward history; B goes for good.
    await(c->goBack());
    EXPECT_TRUE(c->canGoForward());
    a->execute(sunFormation(4));
    // The forward history is closed as soon as the edit is made, while B's disposal is checked
    // only after flushAll(). B's archive outlives the session and keeps its last value, 12.
    EXPECT_FALSE(c->canGoForward());
    await(c->flushAll());
    EXPECT_TRUE(b->isDisposed());
    EXPECT_EQ(archive(b->id())->document().sunValue(), 12);
}

TEST_F(EditorTabsTest, OpeningAnArchiveAlreadyShownSwitchesToIt) {
    auto a = linked(QStringLiteral("a"), 1);
    auto c = tabs(a);
    auto b = linked(QStringLiteral("b"), 2);
    await(c->open(b, false, true));
    EXPECT_EQ(c->active(), 1);

    // The same archive (same flag) switches back to tab 0 and the given session is disposed.
    EditorSessionOptions same;
    same.sourceArchiveId = QStringLiteral("a");
    same.document = sunFormation(1);
    // The identifier differs from that of A on purpose: the match must come from the source
    // archive, not from the session's own id.
    same.id = QStringLiteral("other-id");
    same.savedFingerprint = a->documentText();
    auto duplicate = session(same);
    await(c->open(duplicate));
    EXPECT_EQ(c->active(), 0);
    EXPECT_TRUE(duplicate->isDisposed());
    EXPECT_EQ(c->sessions().size(), 2u);

    // A read-only view of it is a different entry.
    EditorSessionOptions view = same;
    view.readOnly = true;
    auto preview = session(view);
    await(c->open(preview));
    EXPECT_EQ(c->activeSession(), preview);
    // The read-only flag is part of the match, so the preview becomes entry 2 of tab 0 instead of
    // leading back to A.
    EXPECT_EQ(c->historyLength(), 2);

    // The archive of an earlier entry of the active tab: the same session again as a new entry.
    auto third = session(same);
    // The history is now A, preview, A, so one session can stand at several entries, and going
    // back from the last one reaches the preview.
    await(c->open(third));
    EXPECT_EQ(c->activeSession(), a);
    EXPECT_EQ(c->historyLength(), 3);
    EXPECT_TRUE(third->isDisposed());
    await(c->goBack());
    EXPECT_EQ(c->activeSession(), preview);
}

TEST_F(EditorTabsTest, TheOriginalOfACopyOpensApartFromTheCopy) {
    // "Save as" relinks the tab to the copy; the session keeps the id it had as the original.
    auto a = linked(QStringLiteral("a"), 1);
    auto c = tabs(a);
    a->execute(sunFormation(5));
    await(a->flush());
    const ArchiveRecord copy =
        awaitFuture(repo->saveArchive(a->document(), QStringLiteral("copy"), QStringLiteral("副本")));
    // From here on A is linked to "copy" while its session id is still "a", so matching by session
    // id would mistake A for the original.
    await(a->markArchived(copy.id(), a->documentText(), copy.name()));

    for (bool force : {false, true}) {
        EditorSessionOptions original;
        original.document = sunFormation(1);
        original.id = QStringLiteral("a");
        original.sourceArchiveId = QStringLiteral("a");
        auto opened = session(original);
        await(c->open(opened, force));
        EXPECT_EQ(c->activeSession()->archiveId(), QStringLiteral("a")) << force;
        // A stands at sun 5 and the session being opened at 1, so the value shows which of them
        // became active.
        EXPECT_EQ(c->activeSession()->document().sunValue(), 1) << force;
        EXPECT_EQ(a->archiveId(), QStringLiteral("copy"));
    }
}

TEST_F(EditorTabsTest, ClosingAndRemovingLeaveABlankTab) {
    auto c = tabs(linked(QStringLiteral("a"), 1));
    await(c->newBlank());
    EXPECT_EQ(names(*c), (std::vector<QString>{QStringLiteral("档a"), QStringLiteral("新建阵型")}));
    await(c->newBlank());
    // The second blank is numbered because an open tab already uses the plain name, even though
    // that blank has not been saved.
    EXPECT_EQ(c->sessions().back()->name(), QStringLiteral("新建阵型（2）"));
    EXPECT_EQ(c->active(), 2);
    // Closing from the end keeps index 1 pointing at the first blank.
    await(c->close(2));
    await(c->close(1));
    EXPECT_EQ(c->active(), 0);

    // Removing the archive of every tab leaves one blank, which is not saved until edited.
    await(c->removeArchive(QStringLiteral("a")));
    ASSERT_EQ(c->sessions().size(), 1u);
    auto blank = c->activeSession();
    EXPECT_EQ(blank->name(), QStringLiteral("新建阵型"));
    // Closing the last tab puts a new blank in its place. The closed blank no longer holds the
    // plain name, so the new one needs no number.
    await(c->close(0));
    EXPECT_TRUE(blank->isDisposed());
    EXPECT_EQ(c->activeSession()->name(), QStringLiteral("新建阵型"));
    EXPECT_EQ(archives().size(), 1u);  // only "a" itself
    EXPECT_EQ(failureOf(c->activate(3)), QStringLiteral("标签页序号超出范围"));
}

TEST_F(EditorTabsTest, RemovingTheCurrentEntryMovesToTheNearestEarlierOne) {
    auto a = linked(QStringLiteral("a"), 1);
    auto c = tabs(a);
    auto b = linked(QStringLiteral("b"), 2);
    await(c->open(b));
    await(c->open(linked(QStringLiteral("x"), 3), false, true));
    // Tab 0 now has the history A, B with B current, and tab 1 holds just "x". Removing both
    // archives takes tab 0 back to A and leaves tab 1 without an entry, so that tab goes.
    await(c->activate(0));
    await(c->removeArchives({QStringLiteral("b"), QStringLiteral("x")}));
    ASSERT_EQ(c->sessions().size(), 1u);
    EXPECT_EQ(c->activeSession(), a);
    EXPECT_EQ(c->historyLength(), 1);
    EXPECT_TRUE(b->isDisposed());
}

// A guard that answers only when the test says so.
struct HeldGuard {
    // Started right away, so a guard that asks before the reply finds a running promise and waits
    // for it.
    std::shared_ptr<QPromise<bool>> answer = started();
    int asked = 0;
    static std::shared_ptr<QPromise<bool>> started() {
        auto promise = std::make_shared<QPromise<bool>>();
        promise->start();
        return promise;
    }
    EditorTabsController::SwitchGuard guard() {
        // The lambda keeps a pointer to this object, so the object must stay in place for as long
        // as the controller may call the guard.
        return [this]() -> QCoro::Task<bool> {
            ++asked;
            // The future is fetched at each call. Once the answer has been given it is already
            // finished, so later questions get the same reply without waiting.
            auto future = answer->future();
            co_return co_await future;
        };
    }
    // Works once per object, since a finished promise accepts no second result.
    void reply(bool value) {
        answer->addResult(value);
        answer->finish();
    }
};

TEST_F(EditorTabsTest, TabOperationsRunOneAtATimeBehindTheGuard) {
    auto c = tabs(named(QStringLiteral("甲"), 1));
    HeldGuard held;
    c->setTabSwitchGuard(held.guard());
    auto first = c->newBlank();
    auto second = c->newBlank();
    // Earlier bookkeeping jobs may still be queued ahead of them.
    for (int i = 0; i < 200 && held.asked == 0; ++i) QCoreApplication::processEvents();
    // These extra rounds give the second job every chance to start too early; the count of 1 below
    // shows that it did not.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(c->busy());
    EXPECT_EQ(held.asked, 1);  // the second job waits for the first
    EXPECT_EQ(c->sessions().size(), 1u);
    held.reply(false);
    // The refused job fails with the guard's message; the next one still runs (and is refused
    // by the same, already answered guard).
    EXPECT_EQ(failureOf(std::move(first)), QStringLiteral("请先完成当前操作"));
    EXPECT_EQ(failureOf(std::move(second)), QStringLiteral("请先完成当前操作"));
    // The second job put its own question to the guard instead of taking over the first one's
    // refusal.
    EXPECT_EQ(held.asked, 2);
    EXPECT_EQ(c->lastError(), QStringLiteral("请先完成当前操作"));
    EXPECT_FALSE(c->busy());
    EXPECT_EQ(c->sessions().size(), 1u);

    c->clearTabSwitchGuard();
    await(c->newBlank());
    // A successful operation clears the error left by the refused ones.
    EXPECT_FALSE(c->lastError());
    EXPECT_EQ(c->sessions().size(), 2u);
    // Activating the active tab asks nothing.
    c->setTabSwitchGuard(held.guard());
    // Tab 1 is already active after newBlank(), so the guard's counter stays at 2.
    await(c->activate(1));
    EXPECT_EQ(held.asked, 2);
    c->dispose();
    // After dispose() a new operation fails with its own message instead of being queued.
    EXPECT_EQ(failureOf(c->newBlank()), QStringLiteral("标签页已关闭"));
}

TEST_F(EditorTabsTest, FlushAllTriesEverySessionAndReportsEachFailure) {
    auto a = linked(QStringLiteral("a"), 1);
    auto c = tabs(a);
    await(c->open(linked(QStringLiteral("b"), 2), false, true));
    EXPECT_TRUE(await(c->flushAll()));
    awaitFuture(repo->deleteArchive(QStringLiteral("a")));
    awaitFuture(repo->deleteArchive(QStringLiteral("b")));
    // Both sessions are edited after their archives are deleted, so each has something to save and
    // nothing to save it to.
    for (const auto& s : c->sessions()) s->execute(sunFormation(50));
    EXPECT_FALSE(await(c->flushAll()));
    // The message has one line per failed session, in tab order. The line for B shows that A's
    // failure did not end the round early.
    EXPECT_EQ(c->lastError(),
              QStringLiteral("“档a”保存失败：来源存档已不存在\n“档b”保存失败：来源存档已不存在"));
    // A failed save before a switch keeps the tabs as they were.
    EXPECT_EQ(failureOf(c->activate(0)), QStringLiteral("“档b”保存失败：来源存档已不存在"));
    // Leaving tab 1 saves its session first. That save fails, so tab 1 stays active and the
    // message names "档b" alone.
    EXPECT_EQ(c->active(), 1);
}

TEST_F(EditorTabsTest, TheWorkspaceRoundTrips) {
    auto c = tabs(linked(QStringLiteral("a"), 1));
    EditorSessionOptions view;
    view.document = sunFormation(7);
    view.name = QStringLiteral("预设");
    view.id = QStringLiteral("preset-1");
    view.readOnly = true;
    auto preview = session(view);
    preview->setFilePath(QStringLiteral("/tmp/x.json"));
    preview->setFileFormat(QStringLiteral("project"));
    await(c->open(preview, false, true));
    await(c->newBlank());
    await(c->activate(1));
    // Reads what the controller stored by itself, without an explicit save of the workspace, and
    // compares it with the live state.
    const QString stored = writeJsonText(*awaitFuture(repo->editorWorkspace()));
    EXPECT_EQ(stored, writeJsonText(c->workspaceJson()));
    // Disposed before restoring, so the second controller works from the repository alone.
    c->dispose();

    auto restored = await(EditorTabsController::restore(repo));
    ASSERT_EQ(restored->sessions().size(), 3u);
    EXPECT_EQ(restored->active(), 1);
    const auto s = restored->sessions();
    EXPECT_EQ(s[0]->archiveId(), QStringLiteral("a"));
    EXPECT_EQ(s[0]->status(), QString::fromUtf16(kSessionSaved));
    EXPECT_TRUE(s[1]->readOnly());
    EXPECT_EQ(s[1]->id(), QStringLiteral("preset-1"));
    // The preview has no archive, so its document has to come from the workspace entry itself.
    EXPECT_EQ(s[1]->document().sunValue(), 7);
    EXPECT_EQ(s[1]->filePath(), QStringLiteral("/tmp/x.json"));
    EXPECT_EQ(s[1]->fileFormat(), QStringLiteral("project"));
    EXPECT_FALSE(s[1]->lastFileBackup());
    EXPECT_EQ(s[2]->name(), QStringLiteral("新建阵型"));
    EXPECT_EQ(writeJsonText(restored->workspaceJson()), stored);
    // The untouched blank and the read-only preview were not written.
    EXPECT_EQ(archives().size(), 1u);
}

TEST_F(EditorTabsTest, DamagedWorkspaceEntriesAreSkipped) {
    awaitFuture(repo->saveArchive(sunFormation(1), QStringLiteral("a"), QStringLiteral("甲")));
    const Json doc = sunFormation(5).toJson();
    // Six entries follow, at indexes 0 to 5, and only the last two can be used. The stored active
    // index 2 points at "bad".
    Json workspace = {{"version", 1}, {"active", 2}, {"tabs", Json::array()}};
    workspace["tabs"].push_back("not an object");
    workspace["tabs"].push_back(
        {{"id", "gone"}, {"name", "x"}, {"readOnly", false}, {"archiveId", "missing"}});
    workspace["tabs"].push_back(
        {{"id", "bad"}, {"name", "x"}, {"readOnly", false}, {"document", {{"mapId", 3}}}});
    // The document in this entry is valid, so the text "yes" in place of a boolean is what rules
    // it out.
    workspace["tabs"].push_back({{"id", "kind"}, {"name", "x"}, {"readOnly", "yes"}, {"document", doc}});
    workspace["tabs"].push_back({{"id", "a"}, {"name", "甲"}, {"readOnly", false}, {"archiveId", "a"}});
    workspace["tabs"].push_back(
        {{"id", "d"}, {"name", "新建阵型（2）"}, {"readOnly", false}, {"document", Formation().toJson()}});
    awaitFuture(repo->rememberEditorWorkspace(workspace));
    auto c = await(EditorTabsController::restore(repo));
    ASSERT_EQ(c->sessions().size(), 2u);
    EXPECT_EQ(c->active(), 0);  // "active" named a skipped entry
    EXPECT_EQ(c->sessions()[0]->archiveId(), QStringLiteral("a"));
    // A blank with a bracketed number is saved at once on restore.
    EXPECT_EQ(archive(QStringLiteral("d"))->name(), QStringLiteral("新建阵型（2）"));
    c->dispose();

    // A list without usable entries gives one blank tab.
    awaitFuture(
        repo->rememberEditorWorkspace(Json{{"version", 1}, {"active", 0}, {"tabs", Json::array({1, 2})}}));
    auto blank = await(EditorTabsController::restore(repo));
    ASSERT_EQ(blank->sessions().size(), 1u);
    EXPECT_EQ(blank->activeSession()->name(), QStringLiteral("新建阵型"));
    // Unlike the numbered blank above, this one is not linked to an archive after the restore.
    EXPECT_FALSE(blank->activeSession()->archiveId());
}

}  // namespace
}  // namespace nuv
