/*
 * Tests how a formation repository finds archives with equal content and folds them into one.
 * Tests fill a temporary SQLite file through the repository, or by raw SQL where a row needs a
 * special form, and then ask for a plan. The plan holds groups, each with a keeper and its
 * duplicates, and fingerprints of the rows and versions behind them. removeDuplicateArchives
 * refuses a plan if an archive in it has changed since, so nothing may touch these archives
 * between the two calls. The fake clock steers the choice of keeper: the earliest archive stays,
 * and the smaller id breaks a tie.
 */
#include "domain/text.h"
#include "storage_test_support.h"

namespace nuv {
namespace {

using testing::await;
using testing::errorOf;
using testing::FakeClock;
using testing::formation;
using testing::openRepository;
using testing::TempDatabase;

// The file and the clock are declared before repo because members are initialised in that order
// and openRepository takes both.
class Dedup : public ::testing::Test {
  protected:
    TempDatabase file;
    FakeClock clock{1'000'000};
    std::shared_ptr<FormationRepository> repo = openRepository(file.path, clock);

    // Sets the clock first and waits for the save, so ms is the time the save sees and a later
    // call cannot shift it. Names are built from the id and therefore differ between archives.
    // Calls may go back in time, which lets a test save the future keeper last.
    void saveAt(std::int64_t ms, const Formation& f, const QString& id, SaveArchiveOptions options = {}) {
        clock.setMs(ms);
        await(repo->saveArchive(f, id, QStringLiteral("名") + id, std::move(options)));
    }
    ArchiveDedupPlan plan(QSet<QString> protectedIds = {}) {
        return await(repo->planDuplicateArchives(std::move(protectedIds)));
    }
    // Lists the keeper first and then the duplicates in the plan's order, so one comparison checks
    // who stays and how the rest are sorted.
    QStringList ids(const ArchiveDuplicateGroup& group) {
        QStringList out{group.keeper().id()};
        for (const auto& d : group.duplicates()) out << d.id();
        return out;
    }
};

TEST_F(Dedup, GroupsIgnoreNamesAndPieceIdentifiersButNotFlagsOrTagOrder) {
    const QStringList tags{QStringLiteral("x"), QStringLiteral("y")};
    saveAt(30, formation(1, QStringLiteral("p1")), QStringLiteral("late"), {.tags = tags});
    saveAt(10, formation(1, QStringLiteral("p2")), QStringLiteral("early"), {.tags = tags});
    saveAt(20, formation(1, QStringLiteral("p3")), QStringLiteral("fav"), {.tags = tags});
    // The flag is the one difference between fav and the two archives it would otherwise join.
    await(repo->updateArchiveMetadata(QStringLiteral("fav"), true));
    // This archive and the next are saved at 5, before early at 10. If tag order or the note were
    // ignored, one of them would become the keeper of the first group and the check on its ids
    // would fail.
    saveAt(5, formation(1, QStringLiteral("p4")), QStringLiteral("order"),
           {.tags = {QStringLiteral("y"), QStringLiteral("x")}});
    saveAt(5, formation(1, QStringLiteral("p5")), QStringLiteral("note"),
           {.note = QStringLiteral("n"), .tags = tags});
    // Both get time 7 and tie-b is saved first, so tie-a as keeper shows that the id decides, not
    // the order of saving.
    saveAt(7, formation(2), QStringLiteral("tie-b"));
    saveAt(7, formation(2), QStringLiteral("tie-a"));
    const auto result = plan();
    ASSERT_EQ(result.groups().size(), 2u);
    EXPECT_EQ(ids(result.groups()[0]), (QStringList{QStringLiteral("early"), QStringLiteral("late")}));
    EXPECT_EQ(ids(result.groups()[1]), (QStringList{QStringLiteral("tie-a"), QStringLiteral("tie-b")}));
    EXPECT_EQ(result.removableCount(), 2);
    // Two groups of two members give four fingerprints of each kind. The ungrouped fav, order and
    // note add none.
    EXPECT_EQ(result.rowFingerprints().size(), 4u);
    EXPECT_EQ(result.versionFingerprints().size(), 4u);
}

TEST_F(Dedup, StoredTextsThatDifferOnlyInFormAreDuplicates) {
    // Written by other tools: keys in another order, spaces, an integer written as 1.0 is another
    // value. Only the content counts, however the text is laid out.
    saveAt(10, formation(1, QStringLiteral("p1")), QStringLiteral("ours"));
    const QString ours = testing::docText(formation(1, QStringLiteral("p1")));
    Json reordered = Json::object();
    const Json parsed = readJson(ours, QStringLiteral("x"));
    // Rebuilds the object with its top-level keys in reverse. The assertion below makes sure the
    // text really differs; otherwise the test would prove nothing.
    for (auto it = parsed.crbegin(); it != parsed.crend(); ++it) reordered[it.key()] = it.value();
    ASSERT_NE(fromUtf8(writeJson(reordered)), ours);
    QString spaced = fromUtf8(writeJson(reordered));
    // This touches every colon in the text, so it keeps the content equal only while no key or
    // string value of the formation contains one.
    spaced.replace(QStringLiteral(":"), QStringLiteral(" : "));
    const Json withReal = [&] {
        Json changed = parsed;
        changed["sunValue"] = 1.0;
        return changed;
    }();
    NativeSqlite db(file.path);
    // Raw rows keep their text exactly as given. Times 20, 30, 40 and 50 follow the 10 of ours, so
    // ours is the keeper and the expected order is by time.
    db.query("INSERT INTO archives VALUES('theirs','他','','[]',0,?,20,20)", {spaced});
    db.query("INSERT INTO archives VALUES('real','实','','[]',0,?,30,30)", {fromUtf8(writeJson(withReal))});
    db.query("INSERT INTO archives VALUES('spaced-tags','签','',' [ ] ',0,?,40,40)", {ours});
    // A row whose text is not UTF-8 is nobody's duplicate; the plan passes over it.
    db.query("INSERT INTO archives VALUES('bad-text','坏',CAST(X'FF' AS TEXT),'[]',0,?,50,50)", {ours});
    const auto result = plan();
    ASSERT_EQ(result.groups().size(), 1u);
    EXPECT_EQ(ids(result.groups()[0]),
              (QStringList{QStringLiteral("ours"), QStringLiteral("theirs"), QStringLiteral("spaced-tags")}));
}

TEST_F(Dedup, ProtectedArchivesAreNeverRemoved) {
    saveAt(10, formation(1), QStringLiteral("a"));
    saveAt(20, formation(1), QStringLiteral("b"));
    saveAt(10, formation(2), QStringLiteral("c"));
    saveAt(20, formation(2), QStringLiteral("d"));
    // Protection bars removal, not keeping. In the first pair a would be the keeper and b cannot
    // go, so nothing is left to remove; in the second c is the keeper anyway and d can go.
    const auto result = plan({QStringLiteral("b"), QStringLiteral("c")});
    // a's only other member is protected: no group. A protected keeper stays the keeper.
    ASSERT_EQ(result.groups().size(), 1u);
    EXPECT_EQ(ids(result.groups()[0]), (QStringList{QStringLiteral("c"), QStringLiteral("d")}));
    EXPECT_EQ(result.removableCount(), 1);
}

TEST_F(Dedup, RemovalFoldsEverythingIntoTheKeeper) {
    saveAt(10, formation(1), QStringLiteral("keep"));
    saveAt(20, formation(5), QStringLiteral("dup"));
    // Overwrites dup with the content of keep. Its earlier content, formation(5), becomes a
    // version, which gives the removal some history to carry over.
    saveAt(30, formation(1), QStringLiteral("dup"),
           {.updateId = QStringLiteral("dup")});  // dup gains a version
    await(repo->rememberOpenedArchive(QStringLiteral("dup")));
    {
        // These rows refer to dup from two other tables. Both references have to point to keep
        // after the removal.
        NativeSqlite db(file.path);
        db.query("INSERT INTO legacy_draft_archives VALUES('old','dup')");
        db.query("INSERT INTO drafts VALUES('d','草稿','pool','{}',1,1,1,'dup',NULL,NULL)");
    }
    const auto before = await(repo->archiveById(QStringLiteral("keep")));
    // 99 ms and 7 µs make 99007 µs, the number at the end of the version id expected below.
    clock.setMs(99);
    clock.advanceMicros(7);
    const auto result = await(repo->removeDuplicateArchives(plan(), {}));
    EXPECT_EQ(result.removed, 1);
    EXPECT_FALSE(await(repo->archiveById(QStringLiteral("dup"))));
    const auto keeper = await(repo->archiveById(QStringLiteral("keep")));
    EXPECT_EQ(keeper->name(), before->name());
    EXPECT_EQ(keeper->updatedAt(), before->updatedAt());
    const auto versions = await(repo->listVersions(QStringLiteral("keep")));
    ASSERT_EQ(versions.size(), 2u);
    // The last state of dup becomes a version of the keeper, with dup's name and the time of its
    // last save, 30, not the time of the removal. The id joins keeper, duplicate and clock, here
    // keep, dup and 99007.
    EXPECT_EQ(versions[0].id(), QStringLiteral("keep-dedup-dup-99007"));
    EXPECT_EQ(versions[0].name(), QStringLiteral("名dup"));
    EXPECT_EQ(versions[0].createdAt().toMSecsSinceEpoch(), 30);
    EXPECT_EQ(versions[1].document(), formation(5));  // dup's own history moved over
    EXPECT_EQ(await(repo->lastOpenedArchive())->id(), QStringLiteral("keep"));
    EXPECT_EQ(await(repo->archiveForLegacyDraft(QStringLiteral("old"))), QStringLiteral("keep"));
    NativeSqlite db(file.path);
    EXPECT_EQ(db.query("SELECT source_archive_id FROM drafts")[0].at("source_archive_id"),
              SqlValue(QStringLiteral("keep")));
}

TEST_F(Dedup, AnEmptyPlanRemovesNothing) {
    saveAt(10, formation(1), QStringLiteral("a"));
    saveAt(10, formation(2), QStringLiteral("b"));
    const auto result = plan();
    EXPECT_EQ(result.removableCount(), 0);
    EXPECT_EQ(await(repo->removeDuplicateArchives(result, {})).removed, 0);
    EXPECT_EQ(await(repo->listArchives()).archives.size(), 2u);
}

// Each case works on a fresh database, makes a plan, applies one change and expects a refusal that
// removes nothing.
TEST_F(Dedup, AnyChangeSincePlanningRefusesTheWholePlan) {
    const QString changed = QStringLiteral("存档或历史版本已更新，请重新检查重复存档");
    const struct {
        const char* what;
        std::function<void(FormationRepository&, const QString& path)> change;
        QString error;
    } cases[] = {
        {"keeper saved",
         [](FormationRepository& r, const QString&) {
             // The content stays formation(1), so a would still match the others; the new save
             // alone is enough to refuse.
             await(r.saveArchive(formation(1), QString(), QStringLiteral("改名"),
                                 {.updateId = QStringLiteral("a")}));
         },
         changed},
        {"duplicate's flag",
         [](FormationRepository& r, const QString&) {
             await(r.updateArchiveMetadata(QStringLiteral("c"), true));
         },
         changed},
        {"duplicate deleted",
         [](FormationRepository& r, const QString&) { await(r.deleteArchive(QStringLiteral("b"))); },
         changed},
        {"a duplicate's version changed",
         [](FormationRepository&, const QString& path) {
             NativeSqlite db(path);
             // Changes the history of b but not its row in archives, so comparing the archive rows
             // alone would miss it.
             db.query("UPDATE archive_versions SET note='改' WHERE archive_id='b'");
         },
         changed},
        {"a version added to the keeper",
         [](FormationRepository&, const QString& path) {
             NativeSqlite db(path);
             db.query("INSERT INTO archive_versions VALUES('a-x','a','n','','[]',?,1)",
                      {testing::docText(formation(5))});
         },
         changed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDatabase other;
        auto r = openRepository(other.path, clock);
        for (const char* id : {"a", "b", "c"}) {
            // Saving formation(2) and then formation(1) under one id gives each archive a version.
            // The three end with equal content, so a stays and b and c are removable.
            await(r->saveArchive(formation(2), QString::fromLatin1(id), QStringLiteral("n")));
            await(r->saveArchive(formation(1), QString(), QStringLiteral("n"),
                                 {.updateId = QString::fromLatin1(id)}));
        }
        const auto p = await(r->planDuplicateArchives({}));
        ASSERT_EQ(p.removableCount(), 2);
        c.change(*r, other.path);
        // Counted after the change, because the case that deletes b has already lowered the
        // number.
        const auto before = await(r->listArchives()).archives.size();
        EXPECT_EQ(errorOf([&] { await(r->removeDuplicateArchives(p, {})); }), c.error);
        EXPECT_EQ(await(r->listArchives()).archives.size(), before);
    }
}

TEST_F(Dedup, PlansOfOtherRepositoriesAndOpenDuplicatesAreRefused) {
    saveAt(10, formation(1), QStringLiteral("a"));
    saveAt(20, formation(1), QStringLiteral("b"));
    const auto p = plan();
    // Opened on the same file, so the refusal shows that a plan belongs to the repository object
    // that made it, not to the database.
    auto second = openRepository(file.path, clock);
    EXPECT_EQ(errorOf([&] { await(second->removeDuplicateArchives(p, {})); }),
              QStringLiteral("去重计划属于其他存档库，请重新检查"));
    EXPECT_EQ(errorOf([&] { await(repo->removeDuplicateArchives(p, {QStringLiteral("b")})); }),
              QStringLiteral("待去重存档已打开编辑，请重新检查"));
    EXPECT_EQ(await(repo->listArchives()).archives.size(), 2u);
    // An open keeper does not block the removal, unlike an open duplicate. The two refusals above
    // have not used up the plan either.
    EXPECT_EQ(await(repo->removeDuplicateArchives(p, {QStringLiteral("a")})).removed, 1);
}

}  // namespace
}  // namespace nuv
