/*
 * Checks how a FormationRepository stores, versions, names, lists, restores and deletes archives,
 * running against a real SQLite file that is made fresh for each test. The Archives fixture ties
 * together the file, a clock set by hand and a repository on both; tests drive the repository
 * through futures that await() turns into results or exceptions, and read or plant rows directly
 * over a second connection to the same file. Expected times, version identifiers and list orders
 * follow from the clock, so a test has to set it before the call whose time it expects. The last
 * tests leave the fixture's waiting helpers aside to look at queue order and threads.
 */
#include "storage_test_support.h"

#include <QDeadlineTimer>
#include <QSemaphore>
#include <QThreadPool>

namespace nuv {
namespace {

using testing::await;
using testing::docText;
using testing::errorOf;
using testing::FakeClock;
using testing::formation;
using testing::openRepository;
using testing::TempDatabase;

// Members are built in the order they are declared and destroyed in reverse: the repository needs
// the path and the clock when it is opened, and it is gone before either of them. Moving repo
// above them would open it on members not yet constructed.
class Archives : public ::testing::Test {
  protected:
    TempDatabase file;
    // Milliseconds since the epoch. The clock stands still until a test moves it, so a first save
    // reads 1'000'000 exactly.
    FakeClock clock{1'000'000};
    std::shared_ptr<FormationRepository> repo = openRepository(file.path, clock);

    // Waits for the job to end, so a refusal by the repository is thrown out of this call, where
    // errorOf() can catch its text.
    ArchiveRecord save(const Formation& f, const QString& id, const QString& name,
                       SaveArchiveOptions options = {}) {
        return await(repo->saveArchive(f, id, name, std::move(options)));
    }
    // The options' updateId selects the row to change. The identifier passed on to save() plays no
    // part then, so "unused" must not turn up as an archive.
    ArchiveRecord update(const Formation& f, const QString& id, const QString& name,
                         SaveArchiveOptions options = {}) {
        options.updateId = id;
        return save(f, QStringLiteral("unused"), name, std::move(options));
    }
    std::vector<ArchiveVersion> versions(const QString& id) { return await(repo->listVersions(id)); }
    // Raw access to the same file for fixtures the program itself would never write.
    void raw(SqlText sql, std::vector<SqlValue> values = {}) {
        // The connection lives only for this call, and the statement is not part of a repository
        // transaction: the row is in the file before the next repository call begins.
        NativeSqlite db(file.path);
        db.query(sql, values);
    }
};

TEST_F(Archives, NewArchiveIsStoredWithTheClocksTime) {
    const auto record =
        save(formation(1, QStringLiteral("p")), QStringLiteral("a"), QStringLiteral("阵型"),
             {.note = QStringLiteral("备注"), .tags = {QStringLiteral("甲"), QStringLiteral("乙")}});
    EXPECT_EQ(record.id(), QStringLiteral("a"));
    EXPECT_EQ(record.note(), QStringLiteral("备注"));
    EXPECT_EQ(record.tags(), (QStringList{QStringLiteral("甲"), QStringLiteral("乙")}));
    EXPECT_FALSE(record.favorite());
    EXPECT_EQ(record.document(), formation(1, QStringLiteral("p")));
    EXPECT_EQ(record.updatedAt().toMSecsSinceEpoch(), 1'000'000);
    // A new archive gets one time for both fields; only later updates move updatedAt away from
    // createdAt.
    EXPECT_EQ(record.createdAt(), record.updatedAt());
    // A version holds a state that was replaced, and a first save replaces none.
    EXPECT_TRUE(versions(QStringLiteral("a")).empty());
    EXPECT_EQ(await(repo->archiveById(QStringLiteral("a")))->name(), QStringLiteral("阵型"));
    EXPECT_FALSE(await(repo->archiveById(QStringLiteral("b"))).has_value());
}

TEST_F(Archives, IdentifierConflictsAreRefusedWithoutWriting) {
    save(formation(1), QStringLiteral("a"), QStringLiteral("阵型"));
    EXPECT_EQ(errorOf([&] { save(formation(2), QStringLiteral("a"), QStringLiteral("别的")); }),
              QStringLiteral("存档 ID 已存在"));
    // An update of an identifier that does not exist is an error and does not fall back to
    // creating the archive, which the listing of size 1 below confirms.
    EXPECT_EQ(errorOf([&] { update(formation(2), QStringLiteral("gone"), QStringLiteral("别的")); }),
              QStringLiteral("来源存档已不存在"));
    const auto listing = await(repo->listArchives());
    ASSERT_EQ(listing.archives.size(), 1u);
    EXPECT_EQ(listing.archives[0].document(), formation(1));
    EXPECT_TRUE(versions(QStringLiteral("a")).empty());
}

TEST_F(Archives, AnUnchangedSaveWritesNothing) {
    save(formation(1), QStringLiteral("a"), QStringLiteral("阵型"), {.tags = {QStringLiteral("t")}});
    // The clock moves on so that a write would show: had the second save touched the row, its time
    // would be 2'000'000 and not the first save's 1'000'000.
    clock.setMs(2'000'000);
    const auto again =
        update(formation(1), QStringLiteral("a"), QStringLiteral("阵型"), {.tags = {QStringLiteral("t")}});
    EXPECT_EQ(again.updatedAt().toMSecsSinceEpoch(), 1'000'000);
    EXPECT_TRUE(versions(QStringLiteral("a")).empty());
}

TEST_F(Archives, AnUpdateKeepsThePreviousStateAsAVersion) {
    save(formation(1), QStringLiteral("a"), QStringLiteral("旧名"), {.note = QStringLiteral("旧注")});
    clock.setMs(2'000'000);
    // The extra 123 microseconds are too fine for updatedAt, which stays at 2'000'000 ms, but they
    // appear in the version's identifier.
    clock.advanceMicros(123);
    const auto updated =
        update(formation(2), QStringLiteral("a"), QStringLiteral("新名"), {.note = QStringLiteral("新注")});
    EXPECT_EQ(updated.name(), QStringLiteral("新名"));
    EXPECT_EQ(updated.updatedAt().toMSecsSinceEpoch(), 2'000'000);
    EXPECT_EQ(updated.createdAt().toMSecsSinceEpoch(), 1'000'000);
    const auto kept = versions(QStringLiteral("a"));
    ASSERT_EQ(kept.size(), 1u);
    // The identifier is made of the archive's, the time in milliseconds and the time in
    // microseconds: 2'000'000 ms is 2'000'000'000 µs, plus 123 gives 2000000123.
    EXPECT_EQ(kept[0].id(), QStringLiteral("a-2000000-2000000123"));
    EXPECT_EQ(kept[0].archiveId(), QStringLiteral("a"));
    EXPECT_EQ(kept[0].name(), QStringLiteral("旧名"));
    EXPECT_EQ(kept[0].note(), QStringLiteral("旧注"));
    EXPECT_EQ(kept[0].document(), formation(1));
    // A version's createdAt is the moment its state was replaced, not the moment that state was
    // first saved (1'000'000 here).
    EXPECT_EQ(kept[0].createdAt(), updated.updatedAt());
}

TEST_F(Archives, TimesOfOneArchiveStrictlyIncreaseWhateverTheClockDoes) {
    save(formation(1), QStringLiteral("a"), QStringLiteral("阵型"));
    // The clock went back far behind the last update, then stands still for two more updates.
    clock.setMs(5);
    // With the clock at 5 and the last update at 1'000'000, the new time is one millisecond past
    // the stored one, 1'000'001. The next update meets the same clock and gets 1'000'002. Listings
    // order by this time, so it must not go back or repeat within an archive.
    const auto first = update(formation(2), QStringLiteral("a"), QStringLiteral("阵型"));
    const auto second = update(formation(3), QStringLiteral("a"), QStringLiteral("阵型"));
    EXPECT_EQ(first.updatedAt().toMSecsSinceEpoch(), 1'000'001);
    EXPECT_EQ(second.updatedAt().toMSecsSinceEpoch(), 1'000'002);
    const auto kept = versions(QStringLiteral("a"));
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].createdAt().toMSecsSinceEpoch(), 1'000'002);  // newest first
    EXPECT_EQ(kept[1].createdAt().toMSecsSinceEpoch(), 1'000'001);
    EXPECT_NE(kept[0].id(), kept[1].id());
    // The newest version is the state the second update replaced, so it holds formation(2) and not
    // the current formation(3).
    EXPECT_EQ(kept[0].document(), formation(2));
}

TEST_F(Archives, MetadataModesOfUpdates) {
    save(formation(1), QStringLiteral("a"), QStringLiteral("阵型"),
         {.note = QStringLiteral("保留"), .tags = {QStringLiteral("标签")}});
    save(formation(1), QStringLiteral("b"), QStringLiteral("其他"));
    // preserveMetadata keeps the stored note and tags; uniqueName does nothing to an update.
    const auto kept =
        update(formation(2), QStringLiteral("a"), QStringLiteral("其他"),
               {.note = QStringLiteral("丢弃"), .preserveMetadata = true, .tags = {}, .uniqueName = true});
    EXPECT_EQ(kept.name(), QStringLiteral("其他"));
    EXPECT_EQ(kept.note(), QStringLiteral("保留"));
    EXPECT_EQ(kept.tags(), QStringList{QStringLiteral("标签")});
    // Without preserveMetadata the options replace what is stored, also where they are left out:
    // tags is not named here, so the stored tag is cleared.
    const auto replaced =
        update(formation(2), QStringLiteral("a"), QStringLiteral("其他"), {.note = QStringLiteral("新")});
    EXPECT_EQ(replaced.note(), QStringLiteral("新"));
    EXPECT_TRUE(replaced.tags().isEmpty());
}

TEST_F(Archives, TextsWithQuotesNulAndEmojiRoundTrip) {
    const QString name = QStringLiteral("O'Brien's \"阵\" '); DROP TABLE archives; --");
    // The length is given because the text has a NUL inside and would otherwise end there. It
    // counts UTF-8 bytes: 3 for 前, 1 for the NUL, 3 for 后 and 4 for the flower make 11.
    const QString note = QString::fromUtf8("前\0后🌻", 11);
    // The second tag is one visible sign built from several code points, and the third has a NUL
    // inside. Tags are stored together as one JSON text, so these have to survive its escaping as
    // well as the SQL binding.
    const QStringList tags{QStringLiteral("it's"), QStringLiteral("🧟‍♂️"),
                           QString::fromUtf8("a\0b", 3)};
    save(formation(), QStringLiteral("id'1"), name, {.note = note, .tags = tags});
    const auto back = await(repo->archiveById(QStringLiteral("id'1")));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name(), name);
    EXPECT_EQ(back->note(), note);
    EXPECT_EQ(back->tags(), tags);
    // The name contains a DROP TABLE statement; the listing still works and has its one row
    // because texts reach SQLite as values and not as part of the statement.
    EXPECT_EQ(await(repo->listArchives()).archives.size(), 1u);
}

TEST_F(Archives, FreeNamesContinueTheNumberInFullWidthBrackets) {
    // A wished name is trimmed, and a blank one becomes "新建阵型". If it is taken, counting goes on
    // from its own number: 9 gives 10 although 2 is free, and 007 gives 8. A number in plain
    // brackets counts only after a space, so "阵型 (2)" leads to 3 while "阵型(2)" is a whole name
    // that gets "（2）" appended. The twenty-digit case exceeds 64 bits, so the increment cannot go
    // through an ordinary integer.
    const struct {
        QString wished;
        QSet<QString> reserved;
        QString expected;
    } cases[] = {
        {QStringLiteral("阵型"),
         {QStringLiteral("阵型"), QStringLiteral("阵型（2）")},
         QStringLiteral("阵型（3）")},
        {QStringLiteral("阵型 (2)"), {QStringLiteral("阵型 (2)")}, QStringLiteral("阵型（3）")},
        {QStringLiteral("  阵型\t"), {}, QStringLiteral("阵型")},
        {QStringLiteral(" "), {}, QStringLiteral("新建阵型")},
        {QString(), {QStringLiteral("新建阵型")}, QStringLiteral("新建阵型（2）")},
        {QStringLiteral("阵型（9）"), {QStringLiteral("阵型（9）")}, QStringLiteral("阵型（10）")},
        {QStringLiteral("阵型（007）"), {QStringLiteral("阵型（007）")}, QStringLiteral("阵型（8）")},
        {QStringLiteral("阵型（99999999999999999999）"),
         {QStringLiteral("阵型（99999999999999999999）")},
         QStringLiteral("阵型（100000000000000000000）")},
        {QStringLiteral("阵型(2)"), {QStringLiteral("阵型(2)")}, QStringLiteral("阵型(2)（2）")},
        // Names of archives and of legacy drafts count as taken too.
        {QStringLiteral("已存"), {}, QStringLiteral("已存（2）")},
        {QStringLiteral("草稿"), {}, QStringLiteral("草稿（2）")},
    };
    // The last two cases reserve nothing themselves; they rely on this archive and the draft below
    // to make their names taken.
    save(formation(), QStringLiteral("x"), QStringLiteral("已存"));
    raw("INSERT INTO drafts VALUES('d','草稿','pool','{}',1,1,1,NULL,NULL,NULL)");
    for (const auto& c : cases)
        EXPECT_EQ(await(repo->uniqueDocumentName(c.wished, c.reserved)), c.expected)
            << c.wished.toStdString();
    // The same rule names new archives saved with uniqueName.
    save(formation(), QStringLiteral("y"), QStringLiteral("已存"));
    EXPECT_EQ(save(formation(), QStringLiteral("z"), QStringLiteral("已存"), {.uniqueName = true}).name(),
              QStringLiteral("已存（2）"));
}

TEST_F(Archives, FreeNamesCountEveryStoredNameThatCouldCollide) {
    // Only the names that begin like the wished one are read; these must still all count.
    const QString nul = QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b");
    int n = 0;
    // Names read through the range of the name index: the highest characters of both planes, and
    // names that are only a number (their stem is empty, so every name counts).
    const QString high = QStringLiteral("队") + QChar(0xFFFF);
    const QString astral = QStringLiteral("队\U0010FFFF");
    for (const QString& name : {QStringLiteral("队"), QStringLiteral("队（2）"), QStringLiteral("队（3）"),
                                QStringLiteral("队伍"), nul, nul + QStringLiteral("（2）"), high, astral,
                                QStringLiteral("（2）")})
        save(formation(), QStringLiteral("s%1").arg(n++), name);
    // Together with the archives this takes 队, 队（2）, 队（3） and 队（4）, the last one through a draft
    // only. Leaving out drafts would make the answer 4 instead of 5.
    raw("INSERT INTO drafts VALUES('d','队（4）','pool','{}',1,1,1,NULL,NULL,NULL)");
    // A name changes only if it is taken exactly as written after trimming: "队 (2)" differs from
    // the stored "队（2）" and stays. Sharing a beginning is not enough either: "队列" is free next to
    // 队, and "a" is free next to the name with a NUL after its a. For the bare "（2）" the stem is
    // empty, and the next number gives "（3）".
    const struct {
        QString wished;
        QString expected;
    } cases[] = {
        {QStringLiteral("队"), QStringLiteral("队（5）")},
        {QStringLiteral(" 队 (2) "), QStringLiteral("队 (2)")},
        {QStringLiteral("队（2）"), QStringLiteral("队（5）")},
        {QStringLiteral("队（3）"), QStringLiteral("队（5）")},
        {QStringLiteral("队伍"), QStringLiteral("队伍（2）")},
        {QStringLiteral("队列"), QStringLiteral("队列")},
        {nul, nul + QStringLiteral("（3）")},
        {QStringLiteral("a"), QStringLiteral("a")},
        {high, high + QStringLiteral("（2）")},
        {astral, astral + QStringLiteral("（2）")},
        {QStringLiteral("（2）"), QStringLiteral("（3）")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(await(repo->uniqueDocumentName(c.wished)), c.expected) << c.wished.toStdString();
    EXPECT_EQ(save(formation(), QStringLiteral("new"), QStringLiteral("队"), {.uniqueName = true}).name(),
              QStringLiteral("队（5）"));
}

TEST_F(Archives, TheLatestArchiveIsLookedUpWithoutListing) {
    auto notBlank = [](const ArchiveRecord& a) { return a.name() != QStringLiteral("空"); };
    // With no archives there is nothing to prefer or to fall back on, so the result is empty and
    // not an error.
    EXPECT_FALSE(await(repo->latestArchive(notBlank)));
    clock.setMs(2'000'000);
    save(formation(1), QStringLiteral("older"), QStringLiteral("旧"));
    clock.setMs(3'000'000);
    save(formation(2), QStringLiteral("blank"), QStringLiteral("空"));
    // Its time, 4'000'000, is the newest of the three, so the lookup meets this row first and has
    // to go on past it.
    raw("INSERT INTO archives VALUES('broken','坏','','[]',0,'not json',4000000,4000000)");
    // The newest readable archive that is preferred; rows that cannot be read are passed over.
    auto found = await(repo->latestArchive(notBlank));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id(), QStringLiteral("older"));
    // None preferred: the newest readable one.
    found = await(repo->latestArchive([](const ArchiveRecord&) { return false; }));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id(), QStringLiteral("blank"));
}

TEST_F(Archives, DeletingRemovesVersionsAndClearsDraftReferences) {
    save(formation(1), QStringLiteral("a"), QStringLiteral("甲"));
    update(formation(2), QStringLiteral("a"), QStringLiteral("甲"));
    save(formation(3), QStringLiteral("b"), QStringLiteral("乙"));
    // The draft points to archive a and carries a saved fingerprint. Both have to be emptied when
    // a goes, while the draft itself stays.
    raw("INSERT INTO drafts VALUES('d','草稿','pool','{}',1,1,1,'a',NULL,'fp')");
    // The future is looked at without waiting: for an empty list it is already finished when the
    // call returns.
    auto none = repo->deleteArchives({});
    EXPECT_TRUE(none.isFinished());  // nothing queued
    await(repo->deleteArchive(QStringLiteral("a")));
    EXPECT_FALSE(await(repo->archiveById(QStringLiteral("a"))));
    EXPECT_TRUE(versions(QStringLiteral("a")).empty());
    EXPECT_TRUE(await(repo->archiveById(QStringLiteral("b"))));
    NativeSqlite db(file.path);
    // Read over a separate connection, so this is the state in the file and not something the
    // repository remembers.
    const auto draft = db.query("SELECT source_archive_id,saved_fingerprint FROM drafts");
    EXPECT_EQ(draft[0].at("source_archive_id"), SqlValue(nullptr));
    EXPECT_EQ(draft[0].at("saved_fingerprint"), SqlValue(nullptr));
}

TEST_F(Archives, DeletingRemovesExactlyTheNamedArchives) {
    // Identifiers that a JSON id list would cut or merge: one with NUL inside, which SQLite's JSON
    // functions read only up to the NUL, so that "a" would go instead.
    const QString withNul = QString::fromUtf8("a\0b", 3);
    for (const QString& id :
         {QStringLiteral("a"), withNul, QStringLiteral("a'b"), QStringLiteral("[\"a\"]")}) {
        // Identifier and name are the same text, and the update gives every one of the four
        // archives a version, so a wrong match would show in the versions as well as in the
        // archives.
        save(formation(1), id, id);
        update(formation(2), id, id);
    }
    await(repo->deleteArchives({withNul, QStringLiteral("a'b")}));
    QStringList left;
    for (const auto& record : await(repo->listArchives()).archives) left << record.id();
    // The four archives were saved with the clock standing still, so the listing's order says
    // nothing here. Sorted by code unit, "[" comes before "a".
    left.sort();
    EXPECT_EQ(left, (QStringList{QStringLiteral("[\"a\"]"), QStringLiteral("a")}));
    // This archive is the one that would be lost if the NUL cut the other identifier short, so its
    // version must still be there.
    EXPECT_EQ(versions(QStringLiteral("a")).size(), 1u);
    EXPECT_TRUE(versions(withNul).empty());
}

// Builds its tables by hand before a repository opens the file, which the Archives fixture cannot
// do because it opens its own at once.
TEST(ArchivesOldLayout, DeletingWorksWithoutCascadingForeignKeys) {
    TempDatabase file;
    {
        // The block ends this connection before the repository opens the same file.
        NativeSqlite db(file.path);
        db.query(
            "CREATE TABLE archives(id TEXT PRIMARY KEY,name TEXT NOT NULL,note TEXT NOT NULL,tags TEXT NOT "
            "NULL,"
            "favorite INTEGER NOT NULL,document TEXT NOT NULL,created_at INTEGER NOT NULL,updated_at INTEGER "
            "NOT NULL)");
        // The reference to archives has no ON DELETE CASCADE, so SQLite does not remove the
        // versions along with their archive. The delete has to take them out itself, or it would
        // leave orphans or fail on the foreign key.
        db.query(
            "CREATE TABLE archive_versions(id TEXT PRIMARY KEY,archive_id TEXT NOT NULL REFERENCES "
            "archives(id),"
            "name TEXT NOT NULL,note TEXT NOT NULL,tags TEXT NOT NULL,document TEXT NOT NULL,created_at "
            "INTEGER NOT "
            "NULL)");
        db.query("PRAGMA user_version=3");
    }
    FakeClock clock;
    auto repo = openRepository(file.path, clock);
    await(repo->saveArchive(formation(1), QStringLiteral("a"), QStringLiteral("甲")));
    // Saves as an update of a, which creates the version row that stands in the way of a plain
    // delete. The identifier x is not used.
    await(repo->saveArchive(formation(2), QStringLiteral("x"), QStringLiteral("甲"),
                            {.updateId = QStringLiteral("a")}));
    // Naming an archive twice is allowed and has the same result as naming it once.
    await(repo->deleteArchives({QStringLiteral("a"), QStringLiteral("a")}));
    EXPECT_TRUE(await(repo->listArchives()).archives.empty());
    EXPECT_TRUE(await(repo->listVersions(QStringLiteral("a"))).empty());
}

TEST_F(Archives, RestoreKeepsMetadataAndTheStateItReplaces) {
    save(formation(1), QStringLiteral("a"), QStringLiteral("初版"),
         {.note = QStringLiteral("注"), .tags = {QStringLiteral("t")}});
    // The favourite flag is set on the archive before the version is made, so the restore below
    // can show that it stays as it is.
    await(repo->updateArchiveMetadata(QStringLiteral("a"), true));
    update(formation(2), QStringLiteral("a"), QStringLiteral("二版"), {.preserveMetadata = true});
    // Takes the name that the version of a had, so the restore cannot simply give it back.
    save(formation(9), QStringLiteral("b"), QStringLiteral("初版"));
    const QString versionId = versions(QStringLiteral("a")).at(0).id();
    clock.setMs(3'000'000);
    // Besides the two identifiers, the caller passes the document and name it believes to be
    // current. The restore goes ahead only if they agree with the stored row, so that a change
    // made elsewhere is not overwritten unnoticed.
    const auto restored = await(repo->restoreArchiveVersion(QStringLiteral("a"), docText(formation(2)),
                                                            QStringLiteral("二版"), versionId));
    EXPECT_EQ(restored.document(), formation(1));
    EXPECT_EQ(restored.name(), QStringLiteral("初版（2）"));  // "初版" is taken by b
    EXPECT_EQ(restored.note(), QStringLiteral("注"));
    EXPECT_EQ(restored.tags(), QStringList{QStringLiteral("t")});
    EXPECT_TRUE(restored.favorite());
    EXPECT_EQ(restored.updatedAt().toMSecsSinceEpoch(), 3'000'000);
    // Restoring does not use up the version: it remains, and the replaced state joins it as the
    // newest, which makes two.
    const auto kept = versions(QStringLiteral("a"));
    ASSERT_EQ(kept.size(), 2u);
    // Versions made by a restore are marked as such in their identifier, followed by the time in
    // milliseconds only.
    EXPECT_EQ(kept[0].id(), QStringLiteral("a-restore-3000000"));
    EXPECT_EQ(kept[0].name(), QStringLiteral("二版"));
    EXPECT_EQ(kept[0].document(), formation(2));
}

TEST_F(Archives, RestoreRefusesStaleOrMissingStates) {
    save(formation(1), QStringLiteral("a"), QStringLiteral("甲"));
    update(formation(2), QStringLiteral("a"), QStringLiteral("甲"));
    const QString versionId = versions(QStringLiteral("a")).at(0).id();
    const QString stale = QStringLiteral("存档版本与编辑基准不一致，当前修改已保留，请另存为副本或重新载入");
    // The current state is formation(2) named 甲, and each case gets one argument wrong: the
    // archive, the document, the name or the version. A mismatch in document or name gives the
    // same message.
    const struct {
        QString archive, fingerprint, name, version, error;
    } cases[] = {
        {QStringLiteral("gone"), docText(formation(2)), QStringLiteral("甲"), versionId,
         QStringLiteral("来源存档已不存在")},
        {QStringLiteral("a"), docText(formation(1)), QStringLiteral("甲"), versionId, stale},
        {QStringLiteral("a"), docText(formation(2)), QStringLiteral("乙"), versionId, stale},
        {QStringLiteral("a"), docText(formation(2)), QStringLiteral("甲"), QStringLiteral("nope"),
         QStringLiteral("历史版本已不存在")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            errorOf([&] { await(repo->restoreArchiveVersion(c.archive, c.fingerprint, c.name, c.version)); }),
            c.error);
    // A refused restore must not have stored the current state as a version on the way, so the
    // count is still the one from the update.
    EXPECT_EQ(versions(QStringLiteral("a")).size(), 1u);
    EXPECT_EQ(await(repo->archiveById(QStringLiteral("a")))->document(), formation(2));
}

TEST_F(Archives, RestoreMatchesAStoredTextWrittenDifferently) {
    save(formation(1), QStringLiteral("a"), QStringLiteral("甲"));
    update(formation(2, QStringLiteral("p")), QStringLiteral("a"), QStringLiteral("甲"));
    // Another writer stored the same formation with other spacing and key order.
    Json reordered = Json::object();
    const Json original = formation(2, QStringLiteral("p")).toJson();
    // Walks the members from last to first, so they are inserted in the opposite order; the
    // indentation of 4 then changes the spacing too.
    for (auto it = original.rbegin(); it != original.rend(); ++it) reordered[it.key()] = it.value();
    raw("UPDATE archives SET document=? WHERE id='a'",
        {QString::fromStdString(writeJsonPretty(reordered, 4))});
    const QString versionId = versions(QStringLiteral("a")).at(0).id();
    // The text passed here is not byte for byte the one now in the row. Comparing the raw texts
    // would refuse the restore as stale, so the match has to go by what they contain.
    const auto restored = await(repo->restoreArchiveVersion(
        QStringLiteral("a"), docText(formation(2, QStringLiteral("p"))), QStringLiteral("甲"), versionId));
    EXPECT_EQ(restored.document(), formation(1));
}

TEST_F(Archives, AFailingTransactionLeavesNoPartialChange) {
    save(formation(1), QStringLiteral("a"), QStringLiteral("甲"));
    update(formation(2), QStringLiteral("a"), QStringLiteral("甲"));
    const QString versionId = versions(QStringLiteral("a")).at(0).id();
    // The version cannot be read as a formation: the restore fails after it has written.
    raw("UPDATE archive_versions SET document='{\"schemaVersion\":1}'");
    EXPECT_THROW(await(repo->restoreArchiveVersion(QStringLiteral("a"), docText(formation(2)),
                                                   QStringLiteral("甲"), versionId)),
                 NuvError);
    NativeSqlite db(file.path);
    // A second row would be the replaced state, written by the failed restore and not rolled back.
    EXPECT_EQ(db.query("SELECT count(*) AS n FROM archive_versions")[0].at("n"), SqlValue(std::int64_t{1}));
    EXPECT_EQ(await(repo->archiveById(QStringLiteral("a")))->document(), formation(2));
    // The repository stays usable.
    EXPECT_EQ(save(formation(3), QStringLiteral("b"), QStringLiteral("乙")).id(), QStringLiteral("b"));
}

TEST_F(Archives, TheFavouriteFlagMovesTheTimeOnlyWhenItChanges) {
    save(formation(1), QStringLiteral("a"), QStringLiteral("甲"));
    clock.setMs(2'000'000);
    // The flag is false already. Although the clock has moved to 2'000'000 the archive keeps its
    // old time and so its place in the listing.
    await(repo->updateArchiveMetadata(QStringLiteral("a"), false));
    EXPECT_EQ(await(repo->archiveById(QStringLiteral("a")))->updatedAt().toMSecsSinceEpoch(), 1'000'000);
    await(repo->updateArchiveMetadata(QStringLiteral("a"), true));
    const auto marked = await(repo->archiveById(QStringLiteral("a")));
    EXPECT_TRUE(marked->favorite());
    EXPECT_EQ(marked->updatedAt().toMSecsSinceEpoch(), 2'000'000);
    // Changing the flag keeps no version, unlike a change of document or name.
    EXPECT_TRUE(versions(QStringLiteral("a")).empty());
    // A missing archive is passed over silently here, whereas saving over it or restoring it is an
    // error; an exception from await() would fail the test.
    await(repo->updateArchiveMetadata(QStringLiteral("gone"), true));  // nothing to do
}

TEST_F(Archives, UnreadableRowsAreSkippedAndCounted) {
    save(formation(1), QStringLiteral("good"), QStringLiteral("好"));
    // The values are the identifier, name, note, tags, favourite flag, document, creation time and
    // update time, in that order. The rows below damage one of them at a time.
    raw("INSERT INTO archives VALUES('bad-json','坏','','[]',0,'not json',5,5)");
    // The same damaged text in two rows: each of them is left out.
    raw("INSERT INTO archives VALUES('bad-tags','坏','','{}',0,?,5,5)", {docText(formation())});
    raw("INSERT INTO archives VALUES('bad-tags-2','坏','','{}',0,?,5,5)", {docText(formation())});
    // Document and tags are good; only the update time, the largest 64-bit value, makes the row
    // unreadable.
    raw("INSERT INTO archives VALUES('bad-time','坏','','[]',0,?,5,?)",
        {docText(formation()), std::numeric_limits<std::int64_t>::max()});
    const auto listing = await(repo->listArchives());
    ASSERT_EQ(listing.archives.size(), 1u);
    EXPECT_EQ(listing.archives[0].id(), QStringLiteral("good"));
    // One row with a bad document, two with bad tags and one with a bad time make 4. Rows are
    // counted one by one, even where their contents are equal.
    EXPECT_EQ(listing.skipped, 4);
    // Reading one archive by identifier reports the damage as an error, so the caller can tell a
    // broken archive from one that does not exist.
    EXPECT_EQ(errorOf([&] { await(repo->archiveById(QStringLiteral("bad-json"))); }),
              QStringLiteral("存储的文档已损坏"));
    // A failed job does not hold up the next one.
    EXPECT_TRUE(await(repo->archiveById(QStringLiteral("good"))));
}

TEST_F(Archives, ListingSummarisesStoredDocumentsAndDecodesThemOnlyWhenAsked) {
    struct Case {
        const char* id;
        const char* document;
        QString map;
        int cannons;
    };
    const Case cases[] = {
        {"plain",
         R"({"schemaVersion":1,"map":"roof","objects":[{"type":"cob"},{"type":"pea"},{"type":"cob"}]})",
         QStringLiteral("roof"), 2},
        // Written by hand: spacing, key order, escapes and cob entries that are not objects.
        {"hand",
         " { \"objects\" : [ \"cob\", {\"row\":1,\"type\":\"c\\u006fb\"}, [{\"type\":\"cob\"}] ],"
         " \"map\" : \"fo\\u0067\", \"schemaVersion\" : 2 } ",
         QStringLiteral("fog"), 1},
        {"no-map", R"({"schemaVersion":1,"objects":{"type":"cob"}})", QString(), 0},
    };
    for (const Case& c : cases)
        raw("INSERT INTO archives VALUES(?,'n','','[]',0,?,5,5)",
            {QString::fromLatin1(c.id), QString::fromUtf8(c.document)});
    // The only complete formation in the table. Its time of 4 is below the others' 5, so it comes
    // last in the listing and back() finds it.
    raw("INSERT INTO archives VALUES('real','n','','[]',0,?,4,4)", {docText(formation(3))});
    // Skipped as before: not JSON, no integer schemaVersion, trailing text.
    raw(R"(INSERT INTO archives VALUES('x1','n','','[]',0,'{"schemaVersion":1,',5,5))");
    raw(R"(INSERT INTO archives VALUES('x2','n','','[]',0,'{"schemaVersion":1.0}',5,5))");
    raw(R"(INSERT INTO archives VALUES('x3','n','','[]',0,'{"schemaVersion":1} {}',5,5))");
    const auto listing = await(repo->listArchives());
    EXPECT_EQ(listing.skipped, 3);
    ASSERT_EQ(listing.archives.size(), 4u);
    for (const Case& c : cases) {
        // The three cases share the same time, so they are looked up by identifier instead of by
        // position.
        const auto found =
            std::find_if(listing.archives.begin(), listing.archives.end(),
                         [&](const ArchiveRecord& r) { return r.id() == QLatin1String(c.id); });
        ASSERT_NE(found, listing.archives.end()) << c.id;
        EXPECT_EQ(found->summary().mapId, c.map) << c.id;
        EXPECT_EQ(found->summary().cannonCount, c.cannons) << c.id;
        // Listed, but these are not formations: asking for the document fails, peeking gives none.
        EXPECT_FALSE(found->peekDocument().has_value()) << c.id;
        EXPECT_THROW(found->document(), NuvError) << c.id;
    }
    const ArchiveRecord& real = listing.archives.back();
    EXPECT_EQ(real.id(), QStringLiteral("real"));
    EXPECT_EQ(real.document(), formation(3));
    EXPECT_EQ(real.peekDocument(), formation(3));
    // A copy with another name still leads to the same document.
    EXPECT_EQ(real.copy({.name = QStringLiteral("m")}).document(), formation(3));
}

// Rows read by identifier are the rows the listing gives (or none where it leaves one out), and
// the stamp moves with every change of the archives.
TEST_F(Archives, RowsByIdentifierAreTheListedRowsAndTheStampFollowsChanges) {
    EXPECT_EQ(await(repo->listingStamp()), (ArchiveListingStamp{.count = 0, .updatedSum = 0}));
    save(formation(1), QStringLiteral("a"), QStringLiteral("甲"),
         {.note = QStringLiteral("注"), .tags = {"t"}});
    clock.setMs(1'000'005);
    save(formation(2), QStringLiteral("b"), QStringLiteral("乙"));
    raw("INSERT INTO archives VALUES('bad','坏','','[]',0,'not json',5,5)");
    // The stamp is the number of rows and the sum of their update times: 1'000'000 + 1'000'005 + 5
    // = 2'000'010. The unreadable row counts too, since the stamp does not look into documents.
    EXPECT_EQ(await(repo->listingStamp()), (ArchiveListingStamp{.count = 3, .updatedSum = 2'000'010}));

    // The result has one place for each identifier asked for, in the order asked, with an empty
    // place where there is no row to give. Callers can therefore match results by index.
    const auto rows = await(repo->listArchivesById({"b", "gone", "bad", "a"}));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_FALSE(rows[1]) << "no such archive";
    EXPECT_FALSE(rows[2]) << "the listing leaves it out";
    const auto listing = await(repo->listArchives());
    ASSERT_EQ(listing.archives.size(), 2u);
    // The listing is newest first, so b at 1'000'005 comes before a at 1'000'000; b was asked for
    // first and a fourth, hence the indexes 0 and 3.
    for (const auto& [row, listed] :
         {std::pair(rows[0], listing.archives[0]), std::pair(rows[3], listing.archives[1])}) {
        ASSERT_TRUE(row);
        EXPECT_EQ(row->id(), listed.id());
        EXPECT_EQ(row->name(), listed.name());
        EXPECT_EQ(row->note(), listed.note());
        EXPECT_EQ(row->tags(), listed.tags());
        EXPECT_EQ(row->updatedMs(), listed.updatedMs());
        EXPECT_EQ(row->summary(), listed.summary());
        EXPECT_EQ(row->document(), listed.document());
    }

    clock.setMs(1'000'100);
    update(formation(1), QStringLiteral("a"), QStringLiteral("丙"));
    // The update moves a from 1'000'000 to 1'000'100, so the sum grows by 100 while the count
    // stays the same. A count alone would miss this change.
    EXPECT_EQ(await(repo->listingStamp()), (ArchiveListingStamp{.count = 3, .updatedSum = 2'000'110}));
    // An archive that cannot be read can still be deleted by its identifier.
    await(repo->deleteArchive(QStringLiteral("bad")));
    EXPECT_EQ(await(repo->listingStamp()).count, 2);
}

TEST_F(Archives, ListingIsNewestFirst) {
    for (int i = 0; i < 3; ++i) {
        clock.setMs(1'000'000 + i * 10);
        save(formation(i), QStringLiteral("a%1").arg(i), QStringLiteral("n%1").arg(i));
    }
    clock.setMs(2'000'000);
    // The archive saved first becomes the first in the list, because the order goes by the last
    // update and not by creation.
    update(formation(7), QStringLiteral("a0"), QStringLiteral("n0"));
    const auto listing = await(repo->listArchives()).archives;
    ASSERT_EQ(listing.size(), 3u);
    EXPECT_EQ(listing[0].id(), QStringLiteral("a0"));
    EXPECT_EQ(listing[1].id(), QStringLiteral("a2"));
    EXPECT_EQ(listing[2].id(), QStringLiteral("a1"));
}

// Rows with the same tags or map share one copy in a listing; each row still reads as stored.
TEST_F(Archives, ListedRowsKeepTheirOwnTagsAndMapsWhenOthersHoldTheSame) {
    struct Row {
        const char* id;
        const char* tags;
        const char* map;
        QStringList expectedTags;
    };
    // The rows differ in ways that sharing by a careless key would mix up: r3 has the tags of r1
    // in another order, r4 only the first of them, r6 the same list with other spacing, r7 the
    // same tags without a map, and r8 a map without tags.
    const Row rows[] = {
        {"r1", R"(["甲","乙"])", "roof", {QStringLiteral("甲"), QStringLiteral("乙")}},
        {"r2", R"(["甲","乙"])", "roof", {QStringLiteral("甲"), QStringLiteral("乙")}},
        {"r3", R"(["乙","甲"])", "pool", {QStringLiteral("乙"), QStringLiteral("甲")}},
        {"r4", R"(["甲"])", "roof", {QStringLiteral("甲")}},
        {"r5", "[]", "", {}},
        {"r6", R"([ "甲", "乙" ])", "roof", {QStringLiteral("甲"), QStringLiteral("乙")}},  // r1's list, written apart
        {"r7", R"(["甲","乙"])", "", {QStringLiteral("甲"), QStringLiteral("乙")}},
        {"r8", "[]", "roof", {}},
    };
    constexpr int kRows = static_cast<int>(std::size(rows));
    for (int i = 0; i < kRows; ++i) {
        const Row& r = rows[i];
        // An empty map in the table means that the document has no map member at all, not one with
        // an empty text.
        const QString map = *r.map ? QStringLiteral(R"("map":"%1",)").arg(QLatin1String(r.map)) : QString();
        // Times fall from 10 for r1 to 3 for r8, so the newest-first listing returns the rows in
        // the order of the array and both can be walked with one index.
        raw("INSERT INTO archives VALUES(?,'n','',?,0,?,?,?)",
            {QString::fromLatin1(r.id), QString::fromUtf8(r.tags),
             QStringLiteral(R"({%1"schemaVersion":1,"objects":[]})").arg(map), std::int64_t{10 - i}, std::int64_t{10 - i}});
    }
    // Both kinds of listing must give the tags. The map is compared for the full one only, as
    // heads do not read documents and so cannot know it.
    for (const bool heads : {false, true}) {
        const auto listing = await(heads ? repo->listArchiveHeads() : repo->listArchives()).archives;
        ASSERT_EQ(listing.size(), std::size(rows));
        for (int i = 0; i < kRows; ++i) {
            EXPECT_EQ(listing[i].id(), QLatin1String(rows[i].id));
            EXPECT_EQ(listing[i].tags(), rows[i].expectedTags) << rows[i].id << heads;
            if (!heads) {
                EXPECT_EQ(listing[i].summary().mapId, QLatin1String(rows[i].map)) << rows[i].id;
            }
        }
    }
}

// Listed records leave their documents in the file and read them back when asked: the document
// as it was listed, or a plain failure once the archive changed or went, and the next listing
// reads the new state.
TEST_F(Archives, ListedDocumentsAreReadBackAsListed) {
    save(formation(1), QStringLiteral("kept"), QStringLiteral("甲"));
    save(formation(2), QStringLiteral("changed"), QStringLiteral("乙"));
    save(formation(3), QStringLiteral("gone"), QStringLiteral("丙"));
    save(formation(4), QStringLiteral("renamed"), QStringLiteral("丁"));
    const auto listing = await(repo->listArchives()).archives;
    ASSERT_EQ(listing.size(), 4u);
    // Gives a copy of the listed record, so later reads also go through copies and not just the
    // record held in the listing.
    const auto listed = [&](const char* id) {
        return *std::find_if(listing.begin(), listing.end(),
                             [&](const ArchiveRecord& r) { return r.id() == QLatin1String(id); });
    };
    clock.setMs(2'000'000);
    update(formation(9), QStringLiteral("changed"), QStringLiteral("乙"));
    clock.setMs(2'000'010);
    update(formation(4), QStringLiteral("renamed"), QStringLiteral("戊"));
    await(repo->deleteArchives({QStringLiteral("gone")}));

    EXPECT_EQ(listed("kept").peekDocument(), formation(1));
    EXPECT_EQ(listed("kept").document(), formation(1));
    EXPECT_EQ(listed("renamed").document(), formation(4));  // same document, other name
    // The same change shows in two ways: peekDocument() gives nothing, while document() throws
    // with a message for the user.
    EXPECT_FALSE(listed("changed").peekDocument().has_value());
    EXPECT_EQ(errorOf([&] { listed("changed").document(); }), QStringLiteral("存档已在别处更改，请刷新存档库"));
    EXPECT_EQ(errorOf([&] { listed("gone").document(); }), QStringLiteral("存档已被删除，请刷新存档库"));
    EXPECT_FALSE(listed("gone").peekDocument().has_value());
    // A failed read back is not remembered as a broken document: once the row is back as listed,
    // it reads. Copies share the read.
    save(formation(3), QStringLiteral("gone"), QStringLiteral("丙"));
    EXPECT_EQ(listed("gone").document(), formation(3));
    // Removed again so that the next listing has three archives.
    await(repo->deleteArchives({QStringLiteral("gone")}));
    const ArchiveRecord copy = listed("kept").copy({.name = QStringLiteral("己")});
    EXPECT_EQ(copy.document(), formation(1));

    const auto again = await(repo->listArchives()).archives;
    // The order is renamed at 2'000'010, changed at 2'000'000 and kept at 1'000'000.
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[0].document(), formation(4));
    EXPECT_EQ(again[1].document(), formation(9));
    // The repository may go first: the records still read their documents.
    repo.reset();
    // This record's document has not been asked for since the second listing, so it has to come
    // from the file now that the repository is released.
    EXPECT_EQ(again[2].document(), formation(1));
}

// The quick listing reads no document: same rows, order and fields as the full listing, with the
// summary not known; documents come back as long as the archive was not changed since, and a
// damaged document is listed (the full listing skips it).
TEST_F(Archives, HeadsListTheRowsWithoutTheirDocuments) {
    save(formation(1), QStringLiteral("kept"), QStringLiteral("甲"),
         {.note = QStringLiteral("注"), .tags = {QStringLiteral("t")}});
    clock.setMs(1'000'010);
    save(formation(2), QStringLiteral("changed"), QStringLiteral("乙"));
    // The document breaks off in the middle. With time 5 the row sorts last, so the first two
    // heads stand at the same indexes as the two rows of the full listing.
    raw("INSERT INTO archives VALUES('broken','丙','','[]',1,'{\"schemaVersion\":',5,5)");
    const auto full = await(repo->listArchives());
    const auto heads = await(repo->listArchiveHeads());
    ASSERT_EQ(full.archives.size(), 2u);
    ASSERT_EQ(heads.archives.size(), 3u);
    // Nothing is skipped because the damage lies in the document, which this listing does not look
    // at.
    EXPECT_EQ(heads.skipped, 0);
    for (std::size_t i = 0; i < full.archives.size(); ++i) {
        const ArchiveRecord& a = full.archives[i];
        const ArchiveRecord& h = heads.archives[i];
        EXPECT_EQ(h.id(), a.id());
        EXPECT_EQ(h.name(), a.name());
        EXPECT_EQ(h.note(), a.note());
        EXPECT_EQ(h.tags(), a.tags());
        EXPECT_EQ(h.updatedAt(), a.updatedAt());
        EXPECT_EQ(h.updatedAt().timeSpec(), Qt::LocalTime);
        EXPECT_EQ(h.createdAt(), a.createdAt());
        EXPECT_TRUE(a.summary().known);
        // The known flag separates a summary that was not worked out from one that found no map
        // and no cannons.
        EXPECT_FALSE(h.summary().known);
    }
    EXPECT_EQ(heads.archives[2].id(), QStringLiteral("broken"));
    EXPECT_TRUE(heads.archives[2].favorite());
    EXPECT_FALSE(heads.archives[2].peekDocument().has_value());

    clock.setMs(2'000'000);
    update(formation(9), QStringLiteral("changed"), QStringLiteral("乙"));
    EXPECT_EQ(heads.archives[1].document(), formation(1));
    // Records from the quick listing also refuse to hand out formation(9) in place of the
    // formation(2) that was there when they were listed.
    EXPECT_EQ(errorOf([&] { heads.archives[0].document(); }), QStringLiteral("存档已在别处更改，请刷新存档库"));
}

}  // namespace
}  // namespace nuv

namespace nuv {
namespace {

TEST_F(Archives, JobsQueuedBackToBackRunInOrderAndFailuresDoNotStopTheQueue) {
    // Nothing is awaited until all four are queued.
    auto created =
        repo->saveArchive(formation(1, QStringLiteral("p")), QStringLiteral("a"), QStringLiteral("甲"));
    // This job fails in the middle of the queue, since the one before it has already taken the
    // identifier.
    auto refused = repo->saveArchive(formation(2), QStringLiteral("a"), QStringLiteral("乙"));
    auto updated =
        repo->saveArchive(formation(3), QString(), QStringLiteral("丙"), {.updateId = QStringLiteral("a")});
    auto read = repo->archiveById(QStringLiteral("a"));
    // The last job queued is awaited first. It sees 丙, so the update ran before it, and the
    // results of the earlier jobs must still be there to collect afterwards.
    EXPECT_EQ(await(std::move(read))->name(), QStringLiteral("丙"));
    EXPECT_EQ(await(std::move(created)).name(), QStringLiteral("甲"));
    EXPECT_EQ(errorOf([&] { await(std::move(refused)); }), QStringLiteral("存档 ID 已存在"));
    EXPECT_EQ(await(std::move(updated)).document(), formation(3));
}

}  // namespace
}  // namespace nuv

#include <QMutex>
#include <QThread>

namespace nuv {
namespace {

// Waiting on a repository's future from another thread (QFuture::result, waitForFinished) must
// not pull a queued job off the worker and run it on the waiting thread: it would use the one
// connection from two threads at once, inside another job's transaction, out of queue order.
TEST(RepositoryThreads, WaitingOnAFutureNeverRunsItsJobOnTheWaitingThread) {
    TempDatabase file;
    // The clock function below may run on another thread than the test, so the set it fills is
    // guarded. Both are captured by reference and are declared before the repository, so they
    // outlive it.
    QMutex mutex;
    QSet<QThread*> clockThreads;
    // Records which thread asks for the time. A save needs the time, so this shows where the jobs
    // really ran.
    RepositoryOptions options{[&] {
        QMutexLocker lock(&mutex);
        clockThreads.insert(QThread::currentThread());
        return std::int64_t{1'000'000'000};
    }};
    auto repo = await(FormationRepository::open(file.path, std::move(options)));
    std::vector<QFuture<ArchiveRecord>> saves;
    // Queues thirty saves without waiting, so that jobs are likely to be still pending when the
    // test thread starts to wait.
    for (int i = 0; i < 30; ++i)
        saves.push_back(
            repo->saveArchive(formation(i), QStringLiteral("a%1").arg(i), QStringLiteral("阵型")));
    EXPECT_EQ(saves.back().result().id(), QStringLiteral("a29"));  // blocks the test thread until done
    // waitForFinished() throws again what its job threw, so this also makes sure that every save
    // succeeded.
    for (auto& save : saves) EXPECT_NO_THROW(save.waitForFinished());
    EXPECT_EQ(await(repo->listArchives()).archives.size(), 30u);
    QMutexLocker lock(&mutex);
    // One thread for all saves means that the connection was not shared, and the next line makes
    // sure that it was not the waiting thread.
    EXPECT_EQ(clockThreads.size(), 1);
    EXPECT_FALSE(clockThreads.contains(QThread::currentThread()));
}

// Qt paints large images with threads of the shared pool, the GUI thread waiting for them: the
// passes over every row never keep those threads, so they end while every one of them is taken.
TEST(RepositoryThreads, PassesOverEveryRowNeedNoThreadOfTheSharedPool) {
    TempDatabase file;
    FakeClock clock{1'000'000};
    auto repo = openRepository(file.path, clock);
    // Forty archives with only four different documents, ten of each, which gives the duplicate
    // plan at the end its four groups.
    for (int i = 0; i < 40; ++i)
        await(repo->saveArchive(formation(i % 4), QStringLiteral("a%1").arg(i), QStringLiteral("阵型")));

    QThreadPool* shared = QThreadPool::globalInstance();
    QSemaphore started;
    QSemaphore release;
    const int threads = shared->maxThreadCount();
    for (int i = 0; i < threads; ++i) {
        // Each task reports that it runs and then blocks, which keeps one thread of the pool busy
        // until the end of the test.
        shared->start([&] {
            started.release();
            release.acquire();
        });
    }
    // Returns only once every task is running. Without this wait a pool thread might still be free
    // when the passes begin, and the test would prove nothing.
    started.acquire(threads);
    // The taken threads are let go and awaited before the semaphores they wait on go.
    struct Release {
        QSemaphore& release;
        int threads;
        // Runs when the test ends, also when an ASSERT leaves it early. Declared after the
        // semaphores, the object is destroyed before them, and waitForDone() holds on until the
        // tasks have stopped using them.
        ~Release() {
            release.release(threads);
            QThreadPool::globalInstance()->waitForDone();
        }
    } releaseAtEnd{release, threads};

    QFuture<ArchiveListing> listing = repo->listArchives();
    QFuture<ArchiveListing> heads = repo->listArchiveHeads();
    QFuture<ArchiveDedupPlan> plan = repo->planDuplicateArchives({});
    // Long enough for any machine; a pass that needed the shared pool would never end meanwhile.
    QDeadlineTimer deadline(30'000);
    while (!plan.isFinished() && !deadline.hasExpired()) QThread::msleep(2);
    // Has to be an ASSERT: result() below would block without limit on a future that is not
    // finished.
    ASSERT_TRUE(listing.isFinished() && heads.isFinished() && plan.isFinished());
    EXPECT_EQ(listing.result().archives.size(), 40u);
    EXPECT_EQ(heads.result().archives.size(), 40u);
    EXPECT_EQ(plan.result().groups().size(), 4u);
}

}  // namespace
}  // namespace nuv
