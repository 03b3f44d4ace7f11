/*
 * Exercises NativeSqlite directly against real SQLite, mostly on private in-memory databases and,
 * for the path checks, in temporary folders. Values go in through bound placeholders and come back
 * from query as rows keyed by column name, so the tests compare what was bound with what is read.
 * Failures are compared as text that names the step (open, prepare, bind or step) and SQLite's
 * result code. After a refused statement the same connection is queried again, which shows both
 * that nothing was stored and that it still works. Each test builds its own database, so their
 * order does not matter.
 */
#include <QDir>
#include <limits>

#include "storage_test_support.h"

namespace nuv {
namespace {

using testing::errorOf;

TEST(NativeSqlite, BoundValuesRoundTripExactly) {
    NativeSqlite db(QStringLiteral(":memory:"));
    EXPECT_TRUE(db.query("CREATE TABLE t(v)").empty());
    // The explicit length of 3 keeps the NUL and the "b" after it; without it the text would end
    // at "a".
    const QString withNul = QString::fromUtf8("a\0b", 3);
    const struct {
        SqlValue in;
        SqlValue out;
    } cases[] = {
        {nullptr, nullptr},
        {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max()},
        {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::min()},
        {1.5, QStringLiteral("1.5")},  // REAL arrives as SQLite's text of it
        {QStringLiteral("it's \"quoted\"'); DROP TABLE t; --"),
         QStringLiteral("it's \"quoted\"'); DROP TABLE t; --")},
        {withNul, withNul},
        {QStringLiteral("向日葵🌻"), QStringLiteral("向日葵🌻")},
        {QString(), QString()},
    };
    // The table is emptied first in each round, so the single row read back is the one just bound.
    for (const auto& c : cases) {
        EXPECT_TRUE(db.query("DELETE FROM t").empty());
        EXPECT_TRUE(db.query("INSERT INTO t VALUES(?)", {c.in}).empty());
        const auto rows = db.query("SELECT v FROM t");
        ASSERT_EQ(rows.size(), 1u);
        ASSERT_TRUE(rows[0].contains("v"));  // a NULL column keeps its key
        EXPECT_EQ(rows[0].at("v"), c.out);
    }
    EXPECT_EQ(std::get<QString>(
                  db.query("SELECT length(CAST(? AS BLOB)) AS n, ? AS s", {withNul, withNul})[0].at("s")),
              withNul);
}

TEST(NativeSqlite, RowsAreMapsInStepOrder) {
    NativeSqlite db(QStringLiteral(":memory:"));
    const auto version = db.query("PRAGMA user_version");
    ASSERT_EQ(version.size(), 1u);
    // Equality of the variant covers the type held as well as the number, hence the explicit
    // std::int64_t.
    EXPECT_EQ(version[0].at("user_version"), SqlValue(std::int64_t{0}));
    // A later column of the same name replaces the earlier one.
    EXPECT_EQ(db.query("SELECT 1 AS a, 2 AS a")[0].at("a"), SqlValue(std::int64_t{2}));
    db.query("CREATE TABLE t(n INTEGER)");
    // Inserted in neither ascending nor descending order, so 3, 2, 1 below can only come from the
    // ORDER BY being kept.
    for (std::int64_t n : {3, 1, 2}) db.query("INSERT INTO t VALUES(?)", {n});
    const auto rows = db.query("SELECT n FROM t ORDER BY n DESC");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].at("n"), SqlValue(std::int64_t{3}));
    EXPECT_EQ(rows[2].at("n"), SqlValue(std::int64_t{1}));
    EXPECT_TRUE(db.query("PRAGMA user_version=3").empty());
    EXPECT_TRUE(db.query("UPDATE t SET n=n+1").empty());
}

TEST(NativeSqlite, RefusesSecondStatementsAndWrongValueCountsBeforeRunning) {
    NativeSqlite db(QStringLiteral(":memory:"));
    db.query("CREATE TABLE t(v)");
    EXPECT_TRUE(
        errorOf([&] { db.query("INSERT INTO t VALUES(1); DROP TABLE t"); }).startsWith("SQLite prepare ("));
    EXPECT_TRUE(errorOf([&] { db.query("INSERT INTO t VALUES(?)"); }).startsWith("SQLite bind ("));
    EXPECT_TRUE(errorOf([&] {
                    db.query("INSERT INTO t VALUES(?)", {std::int64_t{1}, std::int64_t{2}});
                }).startsWith("SQLite bind ("));
    EXPECT_TRUE(errorOf([&] { db.query("  "); }).startsWith("SQLite prepare ("));
    // Zero rows shows that the first INSERT of the two-statement text did not run either, nor the
    // ones with one value too few or too many.
    EXPECT_EQ(db.query("SELECT count(*) AS n FROM t")[0].at("n"), SqlValue(std::int64_t{0}));
    // A trailing semicolon or comment is not a second statement.
    db.query("INSERT INTO t VALUES(1); -- done\n");
    db.query("INSERT INTO t VALUES(2) /* done */ ;");
    EXPECT_EQ(db.query("SELECT count(*) AS n FROM t")[0].at("n"), SqlValue(std::int64_t{2}));
}

TEST(NativeSqlite, FailuresNameTheStepAndLeaveTheConnectionUsable) {
    NativeSqlite db(QStringLiteral(":memory:"));
    db.query("CREATE TABLE t(id TEXT PRIMARY KEY)");
    db.query("INSERT INTO t VALUES('a')");
    EXPECT_EQ(errorOf([&] { db.query("SELEC 1"); }),
              QStringLiteral("SQLite prepare (1): near \"SELEC\": syntax error"));
    // 19 is SQLite's constraint code; the statement prepares and binds well and fails only when
    // stepped.
    EXPECT_EQ(errorOf([&] { db.query("INSERT INTO t VALUES('a')"); }),
              QStringLiteral("SQLite step (19): UNIQUE constraint failed: t.id"));
    EXPECT_EQ(db.query("SELECT count(*) AS n FROM t")[0].at("n"), SqlValue(std::int64_t{1}));
    // Bytes that are not UTF-8 are refused rather than silently replaced.
    EXPECT_THROW(db.query("SELECT CAST(X'FF' AS TEXT) AS s"), FormatError);
    db.close();
    EXPECT_FALSE(db.isOpen());
}

// SQLite creates a missing database file but not its missing parent folder.
TEST(NativeSqlite, OpenInAMissingFolderFailsWithSqlitesCode) {
    QTemporaryDir dir;
    EXPECT_EQ(errorOf([&] { NativeSqlite db(dir.filePath(QStringLiteral("missing/db.sqlite"))); }),
              QStringLiteral("SQLite open (14): unable to open database file"));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing"))));
}

// A path text that is relative, a URI or cut short by a NUL would make SQLite create a database
// somewhere else (a file named "\001" in the current folder, for "file:%01" or "\001\0…").
TEST(NativeSqlite, OnlyAbsolutePathsAndMemoryAreOpened) {
    // Names resolved against the current folder would leave a file in cwd; the URI and the cut
    // path would leave one in dir.
    QTemporaryDir cwd;
    QTemporaryDir dir;
    // The current folder belongs to the whole process, so it is put back before cwd is deleted and
    // other tests run.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(cwd.path()));
    const QString paths[] = {
        QString(),
        QStringLiteral("formations.sqlite"),
        QString(QChar(1)),
        QString::fromUtf16(u"\u0001\u0000garbage", 9),
        QStringLiteral("file:%01"),
        QStringLiteral("file:") + dir.filePath(QStringLiteral("uri.sqlite")),
        dir.filePath(QStringLiteral("cut")) + QChar(u'\0') + QStringLiteral("rest.sqlite"),
        QStringLiteral(":memory:x"),
    };
    for (const QString& path : paths)
        EXPECT_TRUE(errorOf([&] { NativeSqlite db(path); }).startsWith(QStringLiteral("SQLite open (14): ")))
            << path.toStdString();
    QDir::setCurrent(previous);
    // Hidden and system entries are listed too, so a stray file with an odd name still shows;
    // without NoDotAndDotDot the lists would never be empty.
    const auto everything = QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    EXPECT_TRUE(QDir(cwd.path()).entryList(everything).isEmpty());
    EXPECT_TRUE(QDir(dir.path()).entryList(everything).isEmpty());
    // Opened only after the emptiness checks, because it creates a file in dir.
    NativeSqlite file(dir.filePath(QStringLiteral("ok.sqlite")));
    EXPECT_TRUE(file.isOpen());
}

}  // namespace
}  // namespace nuv
