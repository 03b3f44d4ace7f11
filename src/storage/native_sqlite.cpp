/*
 * Wraps one SQLite connection and runs single, parameterised statements on it. The row readers go
 * through run(), which finds or compiles the statement, binds the values, steps it and hands each
 * row to a callback; each() decodes rows into named values there, while queryRawBatches() copies
 * out bytes that sqlRowOf() can decode later. Compiled statements stay in a cache tied to the
 * connection, so they have to be finalized before it closes. SQLite failures are thrown as
 * SqliteError with the step, the code and the message.
 */
#include "storage/native_sqlite.h"

#include <sqlite3.h>

#include <iterator>
#include <limits>
#include <map>

#include "domain/errors.h"
#include "domain/text.h"

namespace nuv {
namespace {

// The wait every new connection starts with; setBusyTimeout() replaces it.
constexpr int kBusyTimeoutMs = 5000;

// SQLite keeps only the message of the latest call on the connection, so read it before making
// another one.
QString errorText(sqlite3* db) {
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// All three arguments are substituted in one pass, so a "%1" inside SQLite's own message is left
// as it is. A count mismatch, for example, reads "SQLite bind (25): 2 placeholders, 1 values".
[[noreturn]] void raise(const char* step, int code, const QString& message) {
    throw SqliteError(
        code, QStringLiteral("SQLite %1 (%2): %3").arg(QLatin1String(step), QString::number(code), message));
}

// Finalizes on every way out, so no statement outlives a failure.
class Statement {
  public:
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() {
        if (stmt_) sqlite3_finalize(stmt_);
    }
    // For the prepare calls to write into. Writing nullptr through it gives up ownership, which is
    // how compile() hands its statement out.
    sqlite3_stmt** slot() noexcept { return &stmt_; }
    sqlite3_stmt* get() const noexcept { return stmt_; }

  private:
    sqlite3_stmt* stmt_ = nullptr;
};

// Absent and zero-length data both give a null QString; invalid UTF-8 throws instead of being
// replaced by substitute characters.
QString decodeColumnText(const unsigned char* data, int bytes) {
    if (!data || bytes <= 0) return QString();
    auto text = decodeUtf8Strict(QByteArrayView(reinterpret_cast<const char*>(data), bytes));
    if (!text) throw FormatError(QStringLiteral("数据库中的文本不是有效的 UTF-8"));
    return *text;
}

QString decodeColumnText(const QByteArray& bytes) {
    return decodeColumnText(reinterpret_cast<const unsigned char*>(bytes.constData()),
                            static_cast<int>(bytes.size()));
}

// `index` counts from 1, as SQLite does. A null QString is bound as empty text; only nullptr
// becomes SQL NULL.
void bindValue(sqlite3* db, sqlite3_stmt* stmt, int index, const SqlValue& value) {
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::nullptr_t>(value)) {
        rc = sqlite3_bind_null(stmt, index);
    } else if (const auto* i = std::get_if<std::int64_t>(&value)) {
        rc = sqlite3_bind_int64(stmt, index, *i);
    } else if (const auto* d = std::get_if<double>(&value)) {
        rc = sqlite3_bind_double(stmt, index, *d);
    } else {
        // An explicit length, so text holding NUL is bound whole.
        const QByteArray utf8 = std::get<QString>(value).toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes during the call; `utf8` is destroyed at the
        // end of this branch, before the statement is stepped.
        rc = sqlite3_bind_text64(stmt, index, utf8.constData(), static_cast<sqlite3_uint64>(utf8.size()),
                                 SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    if (rc != SQLITE_OK) raise("bind", rc, errorText(db));
}

bool onlyTrivia(sqlite3* db, const char* tail, const char* end) {
    // What follows the first statement may be white space, semicolons and comments only; SQLite
    // itself is the judge of that (an empty statement compiles to no statement at all).
    while (tail < end) {
        // Compiled only to see whether anything is there, never stepped. After "SELECT 1; -- x"
        // the rest yields no statement and passes; a second SELECT or a syntax error makes the
        // answer false.
        Statement next;
        const char* rest = nullptr;
        const int rc = sqlite3_prepare_v2(db, tail, static_cast<int>(end - tail), next.slot(), &rest);
        if (rc != SQLITE_OK) return false;
        if (next.get()) return false;
        // Without progress the loop would compile the same tail forever.
        if (!rest || rest <= tail) break;
        tail = rest;
    }
    return true;
}

}  // namespace

// A repeated name overwrites the earlier value in its place: a result with two columns called "id"
// keeps one entry, holding the later value.
void SqlRow::set(QString column, SqlValue value) {
    for (auto& entry : columns_) {
        if (entry.first == column) {
            entry.second = std::move(value);
            return;
        }
    }
    columns_.emplace_back(std::move(column), std::move(value));
}

// The match is case-sensitive. nullptr means the column is absent; a column that holds NULL gives
// a pointer to a value.
const SqlValue* SqlRow::find(QAnyStringView column) const {
    for (const auto& entry : columns_)
        if (QAnyStringView::equal(entry.first, column)) return &entry.second;
    return nullptr;
}

const SqlValue& SqlRow::at(QAnyStringView column) const {
    if (const SqlValue* value = find(column)) return *value;
    throw StateError(QStringLiteral("SQLite 结果缺少列 ") + column.toString());
}

namespace {

// ":memory:", or an absolute path without NUL. SQLite reads the path only up to its first NUL
// and, as the system library is built, takes a path beginning with "file:" as a URI (so
// "file:%01" names the file "\001"); a relative path lands in whatever the current folder is.
// A damaged or dangling path text therefore creates a stray database wherever the process runs
// instead of failing: such paths are refused before SQLite sees them.
bool acceptablePath(const QString& path) {
    if (path == QLatin1String(":memory:")) return true;
    return path.startsWith(u'/') && !path.contains(QChar(u'\0'));
}

}  // namespace

// One compiled statement per constant text. A statement that is stepping (a row callback of
// each() running another query of the same text) is not handed out twice: the second use gets a
// statement of its own, finalized after it.
struct NativeSqlite::Cache {
    struct Entry {
        sqlite3_stmt* stmt = nullptr;
        bool busy = false;
    };
    // Keyed by the address and length of the text, not its characters, so the text must stay in
    // place as long as the cache does. A std::map also keeps entry addresses stable, which run()
    // needs: a nested query may insert while an outer one still holds its Entry pointer.
    std::map<std::pair<const char*, std::size_t>, Entry> entries;

    void finalizeAll() {
        for (auto& [key, entry] : entries) sqlite3_finalize(entry.stmt);
        entries.clear();
    }
};

NativeSqlite::NativeSqlite(const QString& path, Access access) : cache_(std::make_unique<Cache>()) {
    if (!acceptablePath(path))
        raise("open", SQLITE_CANTOPEN,
              QStringLiteral("unable to open database file: the path must be absolute"));
    sqlite3* handle = nullptr;
    const QByteArray native = path.toUtf8();
    const int flags =
        access == Access::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    const int rc = sqlite3_open_v2(native.constData(), &handle, flags, nullptr);
    // The destructor does not run for a constructor that throws, so the handle is closed here. Its
    // message is copied first because it belongs to the handle, which is null only when SQLite
    // could not allocate one.
    if (rc != SQLITE_OK) {
        const QString message = handle ? errorText(handle) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(handle);
        raise("open", rc, message);
    }
    db_ = handle;
    // Keeps reported codes to the primary ones: a read error arrives as 10 (SQLITE_IOERR), not 266
    // (SQLITE_IOERR_READ), so callers can compare with the plain constants.
    sqlite3_extended_result_codes(db_, 0);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
}

void NativeSqlite::setBusyTimeout(int ms) {
    if (db_) sqlite3_busy_timeout(db_, ms);
}

NativeSqlite::~NativeSqlite() {
    cache_->finalizeAll();
    // Unlike sqlite3_close(), the v2 call does not refuse when statements are left, and a
    // destructor could not report a refusal by throwing.
    if (db_) sqlite3_close_v2(db_);
}

void NativeSqlite::close() {
    if (!db_) return;
    // sqlite3_close() answers SQLITE_BUSY while a statement exists. If it fails all the same,
    // `db_` stays set and the connection remains usable, with an empty cache.
    cache_->finalizeAll();
    const int rc = sqlite3_close(db_);
    if (rc != SQLITE_OK) throw SqliteError(rc, QStringLiteral("SQLite close: ") + QString::number(rc));
    db_ = nullptr;
}

// Also true when write access was asked for but SQLite fell back to read-only because the file is
// write-protected. False once closed.
bool NativeSqlite::readOnly() const noexcept {
    return db_ && sqlite3_db_readonly(db_, "main") == 1;
}

std::vector<SqlRow> NativeSqlite::query(SqlText sql, const std::vector<SqlValue>& values) {
    std::vector<SqlRow> rows;
    each(sql, values, [&rows](SqlRow& row) {
        rows.push_back(std::move(row));
        return true;
    });
    return rows;
}

namespace {

// The caller owns the result. `persistent` tells SQLite that the statement will be kept for long,
// which suits cached ones but not one-off ones.
sqlite3_stmt* compile(sqlite3* db, SqlText sql, bool persistent) {
    Statement stmt;
    const std::string_view text = sql.text();
    const char* end = text.data() + text.size();
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v3(db, text.data(), static_cast<int>(text.size()),
                                      persistent ? SQLITE_PREPARE_PERSISTENT : 0, stmt.slot(), &tail);
    if (rc != SQLITE_OK) raise("prepare", rc, errorText(db));
    // Empty or comment-only text compiles without an error but gives no statement.
    if (!stmt.get()) raise("prepare", SQLITE_MISUSE, QStringLiteral("no statement in the SQL text"));
    if (tail && !onlyTrivia(db, tail, end))
        raise("prepare", SQLITE_MISUSE, QStringLiteral("more than one statement in the SQL text"));
    sqlite3_stmt* compiled = stmt.get();
    *stmt.slot() = nullptr;
    return compiled;
}

}  // namespace

// Unseen text is compiled and cached, an idle cached statement is reused, and a busy one is left
// alone in favour of a private copy. `rowRead` returns false to stop early; statements without
// result rows never call it.
void NativeSqlite::run(SqlText sql, const std::vector<SqlValue>& values,
                       const std::function<bool(sqlite3_stmt*)>& rowRead) {
    if (!db_) throw StateError(QStringLiteral("SQLite prepare (21): connection closed"));
    const std::pair<const char*, std::size_t> key(sql.text().data(), sql.text().size());
    Cache::Entry* entry = nullptr;
    // Declared before `inUse` so that it is destroyed after it: the statement is reset first and
    // finalized second.
    Statement own;
    auto found = cache_->entries.find(key);
    if (found == cache_->entries.end()) {
        sqlite3_stmt* compiled = compile(db_, sql, true);
        entry = &cache_->entries.emplace(key, Cache::Entry{compiled, false}).first->second;
    } else if (!found->second.busy) {
        entry = &found->second;
    }
    if (!entry) *own.slot() = compile(db_, sql, false);
    sqlite3_stmt* stmt = entry ? entry->stmt : own.get();
    // Reset on every way out, so a cached statement holds no lock and no bound text between uses.
    struct InUse {
        Cache::Entry* entry;
        sqlite3_stmt* stmt;
        ~InUse() {
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
            if (entry) entry->busy = false;
        }
    } inUse{entry, stmt};
    if (entry) entry->busy = true;

    const int parameters = sqlite3_bind_parameter_count(stmt);
    // SQLite would treat an unbound placeholder as NULL without complaint. The count is the
    // highest parameter index, so "a = ?1 OR b = ?1" takes one value.
    if (parameters != static_cast<int>(values.size()))
        raise("bind", SQLITE_RANGE,
              QStringLiteral("%1 placeholders, %2 values").arg(parameters).arg(values.size()));
    for (int i = 0; i < parameters; ++i) bindValue(db_, stmt, i + 1, values[static_cast<std::size_t>(i)]);

    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (!rowRead(stmt)) return;
    }
    // The message is read before `inUse` resets the statement.
    if (rc != SQLITE_DONE) raise("step", rc, errorText(db_));
}

void NativeSqlite::each(SqlText sql, const std::vector<SqlValue>& values,
                        const std::function<bool(SqlRow&)>& rowRead) {
    run(sql, values, [&rowRead](sqlite3_stmt* stmt) {
        SqlRow row;
        const int count = sqlite3_column_count(stmt);
        for (int i = 0; i < count; ++i) {
            // Taken before any text access, since the type is undefined after SQLite converts a
            // value. Whatever is neither integer nor NULL is read as text, so a REAL 1.5 arrives
            // as "1.5".
            const int type = sqlite3_column_type(stmt, i);
            SqlValue value = nullptr;
            if (type == SQLITE_INTEGER) {
                value = static_cast<std::int64_t>(sqlite3_column_int64(stmt, i));
            } else if (type != SQLITE_NULL) {
                // Text with its byte length: a NUL inside does not cut it.
                const unsigned char* data = sqlite3_column_text(stmt, i);
                // The length is asked for after the text, because the conversion to text can
                // change it.
                value = decodeColumnText(data, sqlite3_column_bytes(stmt, i));
            }
            const char* name = sqlite3_column_name(stmt, i);
            row.set(decodeColumnText(reinterpret_cast<const unsigned char*>(name),
                                     name ? static_cast<int>(std::char_traits<char>::length(name)) : 0),
                    std::move(value));
        }
        return rowRead(row);
    });
}

std::vector<SqlRawRow> NativeSqlite::queryRaw(SqlText sql, const std::vector<SqlValue>& values) {
    std::vector<SqlRawRow> rows;
    // This size is never reached, so the callback runs once after the last row, or not at all for
    // an empty result.
    queryRawBatches(sql, values, std::numeric_limits<std::size_t>::max(), [&](std::vector<SqlRawRow>& batch) {
        if (rows.empty()) {
            rows = std::move(batch);
        } else {
            std::move(batch.begin(), batch.end(), std::back_inserter(rows));
        }
    });
    return rows;
}

// With a batch of 2, five rows arrive as 2, 2 and 1. Full batches are handed over while the
// statement is still stepping, the remainder after its reset; if a step fails, batches already
// taken stand and the remainder is dropped. Bytes are not checked as UTF-8 here.
void NativeSqlite::queryRawBatches(SqlText sql, const std::vector<SqlValue>& values, std::size_t batch,
                                   const std::function<void(std::vector<SqlRawRow>&)>& take) {
    std::vector<SqlRawRow> rows;
    run(sql, values, [&](sqlite3_stmt* stmt) {
        const int count = sqlite3_column_count(stmt);
        SqlRawRow row(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            const int type = sqlite3_column_type(stmt, i);
            if (type == SQLITE_INTEGER) {
                row[static_cast<std::size_t>(i)] = static_cast<std::int64_t>(sqlite3_column_int64(stmt, i));
            } else if (type != SQLITE_NULL) {
                const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                const int bytes = sqlite3_column_bytes(stmt, i);
                // Copied because SQLite's buffer lasts only until the next step. Empty text is
                // stored as an empty byte array, which keeps it apart from NULL.
                row[static_cast<std::size_t>(i)] = data && bytes > 0 ? QByteArray(data, bytes) : QByteArray("");
            }
        }
        rows.push_back(std::move(row));
        if (rows.size() >= batch) {
            take(rows);
            // `take` may have moved the rows away; clearing brings the vector back to a known
            // empty state.
            rows.clear();
        }
        return true;
    });
    if (!rows.empty()) take(rows);
}

// Pairs values with names by position and stops at the shorter list, so a third value with two
// names is dropped. Invalid UTF-8 throws here, not when the row was read.
SqlRow sqlRowOf(const SqlRawRow& raw, const std::vector<QString>& names) {
    SqlRow row;
    for (std::size_t i = 0; i < raw.size() && i < names.size(); ++i) {
        SqlValue value = nullptr;
        if (const auto* integer = std::get_if<std::int64_t>(&raw[i])) {
            value = *integer;
        } else if (const auto* bytes = std::get_if<QByteArray>(&raw[i])) {
            value = decodeColumnText(*bytes);
        }
        row.set(names[i], std::move(value));
    }
    return row;
}

QString sqlTextValue(const SqlValue& value, const char* column) {
    if (const auto* text = std::get_if<QString>(&value)) return *text;
    throw TypeError(QStringLiteral("存储的值类型无效：") + QLatin1String(column));
}

// Nothing is converted: the text "12" throws, and so does a REAL column, which each() delivers as
// text.
std::int64_t sqlIntValue(const SqlValue& value, const char* column) {
    if (const auto* i = std::get_if<std::int64_t>(&value)) return *i;
    throw TypeError(QStringLiteral("存储的值类型无效：") + QLatin1String(column));
}

bool sqlIsNull(const SqlValue& value) noexcept {
    return std::holds_alternative<std::nullptr_t>(value);
}

}  // namespace nuv
