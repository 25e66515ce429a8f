#pragma once

// SQLite helpers private to the table engine.

#include "tabledef.h"

#include <QString>
#include <QVariant>
#include <sqlite3.h>
#include <string>
#include <unordered_map>

namespace velunda::detail {

QString quote_ident(const QString& name);
// The process's SQLite settings, before its first use: no memory statistics (they take a global
// lock on every allocation, and nothing reads them). Later calls change nothing.
void configure_sqlite();
// Installs the engine's busy handler: waits up to five seconds for another program's lock.
void wait_when_busy(sqlite3* db);
// The one place where a SQLite result code becomes a DbError: returns for SQLITE_OK, else
// throws with a German text that says what happened and what to do (busy, read-only, full,
// damaged), naming `context` (usually a file) when given.
void check(sqlite3* db, int rc, const QString& context = {});
// What the user is told about a damaged table file.
QString damaged_text(const QString& file);

// A prepared statement borrowed from a connection's cache; reset when it goes out of scope.
class Stmt {
public:
    Stmt(sqlite3* db, sqlite3_stmt* s) : db_(db), s_(s) {}
    Stmt(Stmt&& o) noexcept : db_(o.db_), s_(o.s_) { o.s_ = nullptr; }
    Stmt(const Stmt&) = delete;
    ~Stmt() {
        if (s_) {
            sqlite3_reset(s_);
            sqlite3_clear_bindings(s_);
        }
    }
    sqlite3_stmt* get() const { return s_; }
    void bind(int i, FieldType type, const QVariant& canonical);
    void bind_text(int i, const QString& s);
    void bind_chars(int i, const char* s, int n); // ASCII or UTF-8
    void bind_int(int i, qint64 v) { check(sqlite3_bind_int64(s_, i, v)); }
    bool step(); // true while a row is there
    void run() {
        while (step()) {
        }
    }
    QVariant column(int i, FieldType type) const;

private:
    void check(int rc) { detail::check(db_, rc); }
    sqlite3* db_;
    sqlite3_stmt* s_;
};

// Storage forms of the column types.
QString date_to_storage(const QDate& d);
QString time_to_storage(const QTime& t);
QString datetime_to_storage(const QDateTime& dt);

// Converts a value to the canonical type of a column (int, double, QString cut to size, QDate,
// QTime, QDateTime, bool); a null or invalid QVariant gives the empty value. Throws DbError on a
// value that is not of the column's kind.
QVariant coerce(const FieldDef& f, const QVariant& v);
// Whether a field that holds `now` (as Stmt::column reads it) reads the same once `want` (a value
// coerce() gave) is written: bind() writes an empty value as null, anything else reads back equal.
inline bool reads_same(const QVariant& now, const QVariant& want) {
    const bool none = !now.isValid() || now.isNull();
    if (none != (!want.isValid() || want.isNull()))
        return false;
    return none || now == want;
}

QString declared_type(const FieldDef& f);
FieldDef field_from_declared(const QString& name, const QString& decl, bool notnull, bool pk);

} // namespace velunda::detail
