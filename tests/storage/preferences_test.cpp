/*
 * Checks the settings kept beside the archives: the editor workspace, the last opened archive,
 * favourite presets and legacy drafts. Rows are written through the repository or, where a test
 * needs a particular stored value, straight into the tables over a second SQLite connection to the
 * same file, and are then read back through the repository. The repository stays open meanwhile,
 * so its reads must see what the other connection has just written.
 */
#include "storage_test_support.h"

namespace nuv {
namespace {

using testing::await;
using testing::docText;
using testing::FakeClock;
using testing::formation;
using testing::openRepository;
using testing::TempDatabase;

class StoredPreferences : public ::testing::Test {
  protected:
    TempDatabase file;
    FakeClock clock;
    // Members are built in the order declared, so file and clock must stay above repo, whose
    // initialiser uses both.
    std::shared_ptr<FormationRepository> repo = openRepository(file.path, clock);
    void raw(SqlText sql, std::vector<SqlValue> values = {}) {
        NativeSqlite db(file.path);
        db.query(sql, values);
    }
};

TEST_F(StoredPreferences, WorkspaceReadsBackOnlyAsAVersion1Object) {
    EXPECT_FALSE(await(repo->editorWorkspace()));
    await(repo->rememberEditorWorkspace(Json::parse(R"({"version":1,"active":0,"tabs":["a"]})")));
    await(repo->rememberEditorWorkspace(Json::parse(R"({"version":1,"active":1,"tabs":["a","b"]})")));
    const auto stored = await(repo->editorWorkspace());
    ASSERT_TRUE(stored);
    EXPECT_EQ(writeJson(*stored), R"({"version":1,"active":1,"tabs":["a","b"]})");
    // Another version, an array, text that does not parse, and an object without a version: each
    // must read as nothing stored, not raise an error.
    for (const char* text : {R"({"version":2})", "[1]", "not json", R"({"tabs":[]})"}) {
        raw("UPDATE editor_preferences SET value=? WHERE key='open_workspace'", {QString::fromUtf8(text)});
        EXPECT_FALSE(await(repo->editorWorkspace())) << text;
    }
}

TEST_F(StoredPreferences, LastOpenedArchiveNamesOnlyArchivesThatExist) {
    EXPECT_FALSE(await(repo->lastOpenedArchive()));
    await(repo->saveArchive(formation(1), QStringLiteral("a"), QStringLiteral("甲")));
    await(repo->rememberOpenedArchive(QStringLiteral("a")));
    await(repo->rememberOpenedArchive(QStringLiteral("nothing")));
    // Remembering the unknown id "nothing" neither fails nor displaces "a".
    EXPECT_EQ(await(repo->lastOpenedArchive())->id(), QStringLiteral("a"));
    await(repo->deleteArchive(QStringLiteral("a")));
    EXPECT_FALSE(await(repo->lastOpenedArchive()));
}

TEST_F(StoredPreferences, FavouritePresetsAreReadSorted) {
    EXPECT_TRUE(await(repo->listFavoritePresets()).isEmpty());
    // 'zeta' goes in before 'alpha', so insertion order would fail the check; 'off' has favorite 0
    // and must not be listed.
    raw("INSERT INTO preset_preferences VALUES('zeta',1),('alpha',1),('off',0)");
    EXPECT_EQ(await(repo->listFavoritePresets()),
              (QStringList{QStringLiteral("alpha"), QStringLiteral("zeta")}));
}

TEST_F(StoredPreferences, LegacyDraftsAreListedCheckedAndDiscarded) {
    const QString doc = docText(formation(3));
    raw("INSERT INTO drafts VALUES('old','旧','pool',?,4,10,10,NULL,NULL,NULL)", {doc});
    raw("INSERT INTO drafts VALUES('new','新','pool',?,2,20,30,'src','thumb','fp')", {doc});
    auto drafts = await(repo->listDrafts());
    ASSERT_EQ(drafts.size(), 2u);
    // The later draft comes first although it was inserted second: its times are 20 and 30 against
    // 10 and 10.
    EXPECT_EQ(drafts[0].id(), QStringLiteral("new"));
    EXPECT_EQ(drafts[0].revision(), 2);
    EXPECT_EQ(drafts[0].createdAt().toMSecsSinceEpoch(), 20);
    EXPECT_EQ(drafts[0].sourceArchiveId(), QStringLiteral("src"));
    EXPECT_EQ(drafts[1].document(), formation(3));
    EXPECT_FALSE(drafts[1].sourceArchiveId());
    await(repo->discardSavedDraft(QStringLiteral("new")));
    EXPECT_EQ(await(repo->listDrafts()).size(), 1u);
    // A malformed row is an error, not a silently shorter list.
    raw("INSERT INTO drafts VALUES('bad','坏','pool',?,'x',1,1,NULL,NULL,NULL)", {doc});
    // SQLite stores the text 'x' even in an INTEGER column, so the insert succeeds and the wrong
    // type shows up when the row is read.
    EXPECT_THROW(await(repo->listDrafts()), TypeError);
    // The drafts were inserted after the repository was opened, and listing them does not turn
    // them into archives, so none is recorded for 'old'.
    EXPECT_FALSE(await(repo->archiveForLegacyDraft(QStringLiteral("old"))));
}

}  // namespace
}  // namespace nuv
