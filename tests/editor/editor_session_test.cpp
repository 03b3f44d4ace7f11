/*
 * Drives an EditorSession through edits, undo, redo, reloads and resuming, and checks what each
 * leaves in the repository. An edit changes the session in memory at once and its write follows
 * later, so a test edits, awaits flush() and then reads the stored archive. archive() gives the
 * current content, while versionSuns() lists the sun values of contents that a later save
 * displaced. The sun value thus serves as a marker that tells one snapshot from another.
 */
#include "editor/editor_session.h"

#include <QSignalSpy>

#include "session_fixture.h"
#include "storage/native_sqlite.h"

namespace nuv {
namespace {

using testing::await;
using testing::awaitFuture;
using testing::failureOf;
using testing::sunFormation;

class EditorSessionTest : public testing::SessionFixture {};

const QString kSaved = QString::fromUtf16(kSessionSaved);
const QString kSaving = QString::fromUtf16(kSessionSaving);
const QString kFailed = QString::fromUtf16(kSessionSaveFailed);

TEST_F(EditorSessionTest, EveryChangeIsOneUndoStepAndOneSave) {
    auto s = named(QStringLiteral("阵型"), 1);
    await(s->flush());
    EXPECT_EQ(s->archiveId(), s->id());
    EXPECT_EQ(s->status(), kSaved);

    QSignalSpy spy(s.get(), &EditorSession::changed);
    EXPECT_TRUE(s->execute(sunFormation(2)));
    // Document and name given in one call form a single step, so the undo below takes back both.
    // The name is kept without its surrounding spaces.
    EXPECT_TRUE(s->execute(sunFormation(3), QStringLiteral("  新名  ")));
    // The same document and a blank name change nothing.
    EXPECT_FALSE(s->execute(sunFormation(3), QStringLiteral("   ")));
    EXPECT_EQ(s->name(), QStringLiteral("新名"));
    s->undo();
    EXPECT_EQ(s->document().sunValue(), 2);
    EXPECT_EQ(s->name(), QStringLiteral("阵型"));
    s->redo();
    s->undo();
    // The revision rises on undo and redo too: two edits, undo, redo and undo make 5. editCount
    // stays at 2 because moving through the history is not an edit.
    EXPECT_EQ(s->revision(), 5);
    EXPECT_EQ(s->editCount(), 2);
    EXPECT_EQ(s->undoStack().size(), 1u);
    EXPECT_EQ(s->redoStack().size(), 1u);
    EXPECT_TRUE(s->execute(sunFormation(4)));
    // An edit made after an undo drops the redo branch.
    EXPECT_FALSE(s->canRedo());
    await(s->flush());

    // Six changes were made without waiting: each was written once, in order, and the status
    // settles only after the last.
    EXPECT_EQ(versionSuns(s->id()), (std::vector<int>{1, 2, 3, 2, 3, 2}));
    // The writes after the first save are 2, 3, 2, 3, 2, 4, and each displaces the content before
    // it. The version list therefore starts at 1, and 4 is found only in the archive itself.
    EXPECT_EQ(archive(s->id())->document().sunValue(), 4);
    EXPECT_EQ(s->status(), kSaved);
    EXPECT_EQ(s->savedRevision(), s->revision());
    EXPECT_EQ(s->savedFingerprint(), s->documentText());
    EXPECT_GE(spy.count(), 6);
}

TEST_F(EditorSessionTest, StatusStaysSavingUntilTheLastQueuedSnapshotIsWritten) {
    auto s = named(QStringLiteral("快"), 1);
    await(s->flush());
    std::vector<QString> statuses;
    // The slot reads the status while the signal is being delivered, so the vector holds what a
    // listener would see at each change, not just the final state.
    QObject::connect(s.get(), &EditorSession::changed, [&] { statuses.push_back(s->status()); });
    s->execute(sunFormation(2));
    s->execute(sunFormation(3));
    await(s->flush());
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back(), kSaved);
    // A single kSaved for two edits shows that writing 2 did not report success while 3 was still
    // queued.
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), kSaved), 1);
    EXPECT_EQ(versionSuns(s->id()), (std::vector<int>{1, 2}));
}

TEST_F(EditorSessionTest, AFailedSaveIsRecordedAndRetriedFirstByTheNextFlush) {
    // An archive already holds the session's identifier, so the session's first save fails.
    awaitFuture(repo->saveArchive(sunFormation(9), QStringLiteral("dup"), QStringLiteral("别人")));
    EditorSessionOptions options;
    options.id = QStringLiteral("dup");
    options.name = QStringLiteral("我的");
    options.document = sunFormation(1);
    auto s = session(options);
    // The options name no source archive, so this save tries to create "dup" and finds it taken.
    // The flush still completes; the failure is read from status() and saveError().
    await(s->flush());
    EXPECT_EQ(s->status(), kFailed);
    EXPECT_EQ(s->saveError(), QStringLiteral("存档 ID 已存在"));

    awaitFuture(repo->deleteArchive(QStringLiteral("dup")));
    s->execute(sunFormation(2));
    // The new edit clears the old error at once, before anything is written again.
    EXPECT_FALSE(s->saveError());
    EXPECT_EQ(s->status(), kSaving);
    await(s->flush());
    EXPECT_EQ(s->status(), kSaved);
    // The failed snapshot was written first, then the newer one over it.
    EXPECT_EQ(versionSuns(QStringLiteral("dup")), (std::vector<int>{1}));
    // Had the failed snapshot been dropped, 2 would have created the archive and the version list
    // would be empty.
    EXPECT_EQ(archive(QStringLiteral("dup"))->document().sunValue(), 2);
}

TEST_F(EditorSessionTest, ReadOnlyAndNonPersistingSessionsNeverSave) {
    EditorSessionOptions viewing;
    viewing.document = sunFormation(1);
    viewing.name = QStringLiteral("只读");
    viewing.readOnly = true;
    auto view = session(viewing);
    // On a read-only session each change is a no-op: the revision stays 0, and even a forced flush
    // has nothing to wait for.
    EXPECT_FALSE(view->execute(sunFormation(2)));
    view->rename(QStringLiteral("新"));
    view->undo();
    EXPECT_FALSE(view->canUndo());
    EXPECT_FALSE(view->canRedo());
    EXPECT_TRUE(view->flush(true).isFinished());
    EXPECT_EQ(view->revision(), 0);

    EditorSessionOptions toolbox;
    toolbox.persistDraft = false;
    auto box = session(toolbox);
    // Without draft persistence, edits and undo still work but no archive is made, so the status
    // remains kSaving even after a forced flush.
    EXPECT_TRUE(box->execute(sunFormation(3)));
    EXPECT_TRUE(box->canUndo());
    await(box->flush(true));
    EXPECT_EQ(box->status(), kSaving);
    EXPECT_TRUE(archives().empty());
}

TEST_F(EditorSessionTest, AnUntouchedBlankWaitsForItsFirstChangeAndTakesAFreeName) {
    awaitFuture(repo->saveArchive(sunFormation(9), QStringLiteral("other"),
                                  QString::fromUtf16(kDefaultDocumentName)));
    auto blank = session();
    // Without force, the flush leaves the untouched blank unsaved, and the one archive counted
    // below is "other".
    await(blank->flush());
    EXPECT_EQ(archives().size(), 1u);
    EXPECT_EQ(blank->status(), QString::fromUtf16(kSessionUnchanged));

    blank->execute(sunFormation(5));
    await(blank->flush());
    ASSERT_TRUE(archive(blank->id()));
    // The free name is settled at the first save. "other" holds the default name, so archive and
    // session both take number 2, and the forced blank below then gets 3.
    EXPECT_EQ(archive(blank->id())->name(), QStringLiteral("新建阵型（2）"));
    EXPECT_EQ(blank->name(), QStringLiteral("新建阵型（2）"));

    // A forced flush writes a deferred blank at once.
    EditorSessionOptions deferred;
    deferred.deferInitialSave = true;
    auto forced = session(deferred);
    await(forced->flush(true));
    EXPECT_EQ(archive(forced->id())->name(), QStringLiteral("新建阵型（3）"));
}

TEST_F(EditorSessionTest, ALinkedSessionSavesOnlyWhenItDiffersFromItsArchive) {
    const ArchiveRecord stored =
        awaitFuture(repo->saveArchive(sunFormation(1), QStringLiteral("a"), QStringLiteral("甲")));
    // Sun 1 matches the stored fingerprint, so that session opens as saved and its flush writes
    // nothing. Sun 2 differs, so the second opens as saving and its flush displaces the 1.
    for (int sun : {1, 2}) {
        EditorSessionOptions options;
        options.document = sunFormation(sun);
        options.name = stored.name();
        options.id = stored.id();
        options.sourceArchiveId = stored.id();
        options.savedFingerprint = FormationRepository::documentFingerprint(stored.document());
        auto s = session(options);
        EXPECT_EQ(s->status(), sun == 1 ? kSaved : kSaving) << sun;
        await(s->flush());
        s->dispose();
    }
    EXPECT_EQ(versionSuns(QStringLiteral("a")), (std::vector<int>{1}));
    EXPECT_EQ(archive(QStringLiteral("a"))->document().sunValue(), 2);
}

TEST_F(EditorSessionTest, FromDraftSavesIntoTheMigratedArchiveAndDropsTheDraft) {
    awaitFuture(repo->saveArchive(sunFormation(1), QStringLiteral("migrated"), QStringLiteral("旧草稿")));
    {
        // The first row ties draft d1 to the archive "migrated"; the second puts the draft in the
        // table so that its removal can be checked. The inner scope ends this direct connection
        // before the session starts.
        NativeSqlite db(path);
        db.query("INSERT INTO legacy_draft_archives VALUES('d1','migrated')");
        db.query("INSERT INTO drafts VALUES('d1','草稿','pool','{}',1,1,1,NULL,NULL,NULL)");
    }
    const DraftRecord draft(QStringLiteral("d1"), QStringLiteral("草稿"), sunFormation(2), 7, QDateTime(),
                            std::nullopt);
    auto s = EditorSession::fromDraft(repo, draft);
    EXPECT_EQ(s->revision(), 7);
    await(s->flush());
    EXPECT_EQ(s->status(), kSaved);
    EXPECT_EQ(s->archiveId(), QStringLiteral("migrated"));
    // The archive's name wins over the draft's, while the draft's document, sun 2, replaces the
    // archived sun 1.
    EXPECT_EQ(s->name(), QStringLiteral("旧草稿"));
    EXPECT_EQ(archive(QStringLiteral("migrated"))->document().sunValue(), 2);
    EXPECT_FALSE(archive(QStringLiteral("d1")));
    EXPECT_TRUE(awaitFuture(repo->listDrafts()).empty());

    // Without a migrated archive the draft becomes a new archive under its own identifier.
    const DraftRecord fresh(QStringLiteral("d2"), QStringLiteral("新草稿"), sunFormation(3), 1, QDateTime(),
                            std::nullopt);
    auto other = EditorSession::fromDraft(repo, fresh);
    await(other->flush());
    EXPECT_EQ(archive(QStringLiteral("d2"))->name(), QStringLiteral("新草稿"));
}

TEST_F(EditorSessionTest, ReloadIsOneUndoStepThatSavesNothingUntilUndone) {
    auto s = named(QStringLiteral("甲"), 1);
    await(s->flush());
    // updateId makes this an update of the session's own archive, made without the session, and it
    // moves sun 1 into the versions.
    const ArchiveRecord changed = awaitFuture(
        repo->saveArchive(sunFormation(5), QString(), QStringLiteral("乙"), {.updateId = s->id()}));
    await(s->reloadSavedArchive(changed));
    EXPECT_EQ(s->document().sunValue(), 5);
    EXPECT_EQ(s->name(), QStringLiteral("乙"));
    EXPECT_EQ(s->status(), kSaved);
    EXPECT_EQ(s->editCount(), 1);
    await(s->flush());
    // The list still holds just that 1, so neither the reload nor the flush wrote anything.
    EXPECT_EQ(versionSuns(s->id()), (std::vector<int>{1}));

    s->undo();
    // Undo brings back the name and document from before the reload. They now differ from the
    // archive, so this flush does write.
    await(s->flush());
    EXPECT_EQ(archive(s->id())->name(), QStringLiteral("甲"));
    EXPECT_EQ(archive(s->id())->document().sunValue(), 1);

    const ArchiveRecord foreign =
        awaitFuture(repo->saveArchive(sunFormation(7), QStringLiteral("b"), QStringLiteral("丙")));
    EXPECT_EQ(failureOf(s->reloadSavedArchive(foreign)), QStringLiteral("只能重新加载当前关联的存档"));
}

TEST_F(EditorSessionTest, ResumeSkipsUntouchedBlanks) {
    auto empty = await(EditorSession::resume(repo));
    EXPECT_FALSE(empty->archiveId());
    EXPECT_EQ(empty->name(), QString::fromUtf16(kDefaultDocumentName));

    awaitFuture(repo->saveArchive(Formation(), QStringLiteral("b1"), QStringLiteral("新建阵型")));
    awaitFuture(repo->saveArchive(Formation(), QStringLiteral("b2"), QStringLiteral("新建阵型 (2)")));
    // b2 is resumed although its document is empty; its name has a space and ASCII brackets,
    // unlike the full-width form of b3 below.
    EXPECT_EQ(await(EditorSession::resume(repo))->archiveId(), QStringLiteral("b2"));

    awaitFuture(repo->saveArchive(sunFormation(3), QStringLiteral("real"), QStringLiteral("阵")));
    awaitFuture(repo->saveArchive(Formation(), QStringLiteral("b3"), QStringLiteral("新建阵型（3）")));
    auto resumed = await(EditorSession::resume(repo));
    // b3 was saved after "real" but is passed over as an untouched blank.
    EXPECT_EQ(resumed->archiveId(), QStringLiteral("real"));
    EXPECT_EQ(resumed->status(), kSaved);

    awaitFuture(repo->rememberOpenedArchive(QStringLiteral("b1")));
    // An archive remembered as opened is resumed even if it is an untouched blank.
    EXPECT_EQ(await(EditorSession::resume(repo))->id(), QStringLiteral("b1"));
}

}  // namespace
}  // namespace nuv
