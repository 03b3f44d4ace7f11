#pragma once

#include <QAnyStringView>
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "domain/errors.h"

struct sqlite3;
struct sqlite3_stmt;

namespace nuv {

// SQL text that is a compile-time constant. Values never become part of the text: they are bound
// to `?` placeholders, so nothing a user typed can change what a statement does.
class SqlText {
  public:
    template <std::size_t N>
    consteval SqlText(const char (&text)[N]) : text_(text, N - 1) {}  // NOLINT: implicit on purpose
    std::string_view text() const noexcept { return text_; }

  private:
    std::string_view text_;
};

// A failure reported by SQLite, with its primary result code (SQLITE_BUSY, SQLITE_CORRUPT, …).
class SqliteError : public StateError {
  public:
    SqliteError(int code, const QString& message) : StateError(message), code_(code) {}
    int code() const noexcept { return code_; }

  private:
    int code_;
};

// A value bound to a placeholder or read from a column. Columns yield null, an exact 64-bit
// integer, or text: a REAL column arrives as SQLite's own text of the number and a BLOB as its
// bytes read as UTF-8. A double is only ever bound, never read.
using SqlValue = std::variant<std::nullptr_t, std::int64_t, double, QString>;

// One result row: column name to value, in column order. A later column of the same name replaces
// an earlier one, as with a map.
class SqlRow {
  public:
    void set(QString column, SqlValue value);
    // The value of the column; nullptr when the row has no such column.
    const SqlValue* find(QAnyStringView column) const;
    bool contains(QAnyStringView column) const { return find(column) != nullptr; }
    // The value of the column; StateError when the row has no such column.
    const SqlValue& at(QAnyStringView column) const;
    const std::vector<std::pair<QString, SqlValue>>& columns() const noexcept { return columns_; }

  private:
    std::vector<std::pair<QString, SqlValue>> columns_;
};

// A column value whose text stays as SQLite's UTF-8 bytes, unchecked; for reads of many rows where
// only a few values are ever turned into text.
using SqlRawValue = std::variant<std::nullptr_t, std::int64_t, QByteArray>;
// One result row of raw values, by column position.
using SqlRawRow = std::vector<SqlRawValue>;

// One SQLite connection. Not thread-safe: its owner runs one statement at a time (the archive
// repository runs every statement on its own worker thread).
class NativeSqlite {
  public:
    enum class Access { ReadWrite, ReadOnly };

    // Opens (and creates) the database file, or a private in-memory database for ":memory:".
    // StateError "SQLite open (<code>): <message>" on failure; nothing stays open then. Only an
    // absolute path without NUL is taken as a file (never a relative path or a "file:" URI).
    // ReadOnly opens the connection as SQLite does by itself for a file this process may not
    // write (a file of mode 0444 for anyone but root).
    explicit NativeSqlite(const QString& path, Access access = Access::ReadWrite);
    NativeSqlite(const NativeSqlite&) = delete;
    NativeSqlite& operator=(const NativeSqlite&) = delete;
    ~NativeSqlite();

    // Runs exactly one statement with its `?` placeholders bound to `values` (as many values as
    // placeholders) and returns every row. Text holding a second statement, or a count of values
    // that differs from the placeholders, is refused before anything runs. Errors are StateErrors
    // "SQLite prepare (<code>): …" and "SQLite step (<code>): …"; the connection stays usable.
    std::vector<SqlRow> query(SqlText sql, const std::vector<SqlValue>& values = {});
    std::vector<SqlRow> query(SqlText sql, std::initializer_list<SqlValue> values) {
        return query(sql, std::vector<SqlValue>(values));
    }

    // As query(), but hands each row to `row` as it is read, without keeping it, until `row`
    // answers false (the rest is not read). An error raised by `row` ends the statement and
    // propagates.
    void each(SqlText sql, const std::vector<SqlValue>& values, const std::function<bool(SqlRow&)>& row);

    // How long a statement waits for another connection's lock before it fails with SQLITE_BUSY
    // (5,000 ms unless set).
    void setBusyTimeout(int ms);

    // True when SQLite opened the connection without write access.
    bool readOnly() const noexcept;

    // query() without decoding: the values of each row by column position, text as bytes.
    std::vector<SqlRawRow> queryRaw(SqlText sql, const std::vector<SqlValue>& values = {});
    // queryRaw() handing the rows over `batch` at a time as they are read, so that a large result
    // never has to be held whole.
    void queryRawBatches(SqlText sql, const std::vector<SqlValue>& values, std::size_t batch,
                         const std::function<void(std::vector<SqlRawRow>&)>& take);

    // Closes the connection; StateError "SQLite close: <code>" when SQLite refuses.
    void close();
    bool isOpen() const noexcept { return db_ != nullptr; }

  private:
    struct Cache;
    // Runs one statement from the cache (or a fresh one while the cached one steps), handing each
    // row to `row` until it answers false; the statement is reset on every way out.
    void run(SqlText sql, const std::vector<SqlValue>& values, const std::function<bool(sqlite3_stmt*)>& row);

    sqlite3* db_ = nullptr;
    // Statements stay compiled between calls, keyed by their constant text.
    std::unique_ptr<Cache> cache_;
};

// The row that query() would have made of a raw row whose columns bear `names`, in order (so raw
// rows read on one thread can be turned into rows on others); FormatError for text that is not
// UTF-8, as query() raises it.
SqlRow sqlRowOf(const SqlRawRow& raw, const std::vector<QString>& names);

// Typed reads of a column value; TypeError naming the column when the value has another type.
QString sqlTextValue(const SqlValue& value, const char* column);
std::int64_t sqlIntValue(const SqlValue& value, const char* column);
bool sqlIsNull(const SqlValue& value) noexcept;

}  // namespace nuv
