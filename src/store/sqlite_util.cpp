/*
 * Connects the table engine's typed fields to SQLite. A value is first brought to its column's
 * canonical Qt type by coerce(), bound into a prepared statement as SQLite integer, real or text,
 * and read back by column() as the same QVariant type. Dates, times and date-times are written as
 * fixed text by hand, and Qt's formatter and parser take whatever the hand path refuses. Every
 * SQLite result code goes through check(), which turns a failure into a DbError with a German user
 * text where one exists. declared_type and field_from_declared map FieldDefs to and from SQL
 * column type names.
 */
#include "sqlite_util.h"

#include "base.h"

#include <QRegularExpression>
#include <cmath>

namespace velunda::detail {

// The static local is initialised exactly once, even when the first calls run concurrently, so
// sqlite3_config runs at most once per process; each later call only reads the flag.
void configure_sqlite() {
    static const bool done = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); // refused once SQLite is in use: harmless
        return true;
    }();
    (void)done;
}

// Doubles every embedded double quote and wraps the result in double quotes, so a name a"b becomes
// "a""b". Column names such as km-Geld, which contain a hyphen, only work as SQL identifiers in
// this quoted form.
QString quote_ident(const QString& name) {
    QString n = name;
    n.replace(u'"', QStringLiteral("\"\""));
    return u'"' + n + u'"';
}

// %1 is the file name exactly as passed in; check() passes its context or the path of the main
// database.
QString damaged_text(const QString& file) {
    return QStringLiteral("Die Tabelle '%1' ist beschädigt. Bitte stellen Sie die Datenbank aus "
                          "einer Datensicherung wieder her.")
        .arg(file);
}

namespace {

// SQLite's own texts are English and speak of its internals; these say what the user can do.
QString german_text(int primary, const QString& where) {
    // Maps a primary result code to a message, and only the damaged and cannot-open texts name
    // `where`. Any other code gives an empty string, which makes check() fall back to SQLite's own
    // text.
    switch (primary) {
    // Both codes mean another connection holds the database, so both get the same wait-and-retry
    // text.
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("Die Datenbank wird gerade von einem anderen Programm oder Fenster "
                              "benutzt. Bitte warten Sie, bis es fertig ist, und versuchen Sie es "
                              "dann erneut.");
    case SQLITE_READONLY:
        return QStringLiteral("Die Datenbank ist schreibgeschützt; es wurde nichts gespeichert. "
                              "Bitte geben Sie dem Datenbankordner und seinen Dateien "
                              "Schreibrechte und versuchen Sie es dann erneut.");
    case SQLITE_FULL:
        return QStringLiteral("Der Datenträger ist voll; es wurde nichts gespeichert. Bitte "
                              "schaffen Sie Platz und versuchen Sie es dann erneut.");
    case SQLITE_IOERR:
        return QStringLiteral("Beim Lesen oder Schreiben der Datenbank ist ein Fehler des "
                              "Datenträgers aufgetreten; es wurde nichts gespeichert. Bitte prüfen "
                              "Sie den Datenträger und versuchen Sie es dann erneut.");
    // A damaged page and a file that is not a database at all both get the damaged-table text
    // naming `where`.
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return damaged_text(where);
    case SQLITE_CANTOPEN:
        return QStringLiteral("Die Datei '%1' kann nicht geöffnet werden. Bitte prüfen Sie, ob "
                              "der Datenbankordner erreichbar ist und Sie darin schreiben dürfen.")
            .arg(where);
    default:
        return {};
    }
}

} // namespace

// Every code other than SQLITE_OK throws, SQLITE_ROW and SQLITE_DONE included, so a caller passes
// only codes where anything but OK is an error; step() sorts those two out first.
void check(sqlite3* db, int rc, const QString& context) {
    if (rc == SQLITE_OK)
        return;
    // Without a connection only rc is known. With one, the extended code gives more detail, such
    // as an SQLITE_IOERR_* variant instead of plain SQLITE_IOERR.
    int ext = db ? sqlite3_extended_errcode(db) : rc;
    // The connection's extended code belongs to its latest failed call, which need not be this
    // one. Extended codes keep the primary code in their low 8 bits, so OK or a low byte that
    // differs from rc's marks it as stale, and rc is used instead.
    if (ext == SQLITE_OK || (ext & 0xff) != (rc & 0xff))
        ext = rc;
    // With no context given, the path of the "main" database names the place; a null or empty path
    // leaves `where` empty.
    QString where = context;
    if (where.isEmpty() && db)
        if (const char* main = sqlite3_db_filename(db, "main"); main && *main)
            where = QString::fromUtf8(main);
    // & 0xff reduces any extended code to its primary code, which is what german_text switches on.
    QString msg = german_text(ext & 0xff, where);
    if (msg.isEmpty()) {
        // Codes without a German text show SQLite's message: the connection's last message when
        // there is a connection, otherwise the generic text for rc. Only here is the context put
        // in front, because the German texts that need a place embed `where` themselves.
        msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        if (!context.isEmpty())
            msg = context + QStringLiteral(": ") + msg;
    }
    // The error keeps the extended code, so callers can still tell error kinds apart after the
    // text has been localised.
    throw DbError(msg, ext);
}

namespace {

// Qt's formatter goes through printf for every value; the import binds two dates a receipt.
// These write the same characters by hand and give 0 where Qt's own form must decide: an
// invalid value or a year without four digits.
constexpr int kStorageChars = 19;

// Writes the date as "yyyy-MM-dd" into out and returns how many characters were written. A return
// of 0 means nothing usable was written and the caller falls back to Qt. The year is written in
// two halves, y / 100 and then y % 100, each through two_digits.
int storage_chars(const QDate& d, char* out) {
    int y = 0, m = 0, day = 0;
    d.getDate(&y, &m, &day);
    // Only years 1 to 9999 fit four digits. Year 0, negative years and five-digit years take Qt's
    // ISO form instead.
    if (!d.isValid() || y < 1 || y > 9999)
        return 0;
    char* p = two_digits(two_digits(out, y / 100), y % 100);
    *p++ = '-';
    p = two_digits(p, m);
    *p++ = '-';
    return int(two_digits(p, day) - out);
}

int storage_chars(const QTime& t, char* out) {
    // An invalid time writes nothing and returns 0; otherwise the length is whatever put_hms
    // wrote.
    return t.isValid() ? int(put_hms(out, t) - out) : 0;
}

// Writes the date, one space, then the time. The result must fit kStorageChars, the 19 characters
// of "yyyy-MM-dd HH:mm:ss".
int storage_chars(const QDateTime& dt, char* out) {
    if (!dt.isValid())
        return 0;
    const int n = storage_chars(dt.date(), out);
    // A date the short path refuses makes the whole date-time fall back to Qt, so no half-written
    // text is ever used.
    if (!n)
        return 0;
    out[n] = ' ';
    return n + 1 + storage_chars(dt.time(), out + n + 1);
}

// Qt's own forms, for what the short way leaves.
QString qt_storage_text(const QDate& d) {
    return d.toString(Qt::ISODate);
}
QString qt_storage_text(const QTime& t) {
    return t.toString(QStringLiteral("HH:mm:ss"));
}
QString qt_storage_text(const QDateTime& dt) {
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// buf holds kStorageChars characters, the length of the longest form, the date-time. Only ASCII is
// written, so fromLatin1 takes the bytes as they are.
template <class T> QString stored_text(const T& v) {
    char buf[kStorageChars];
    const int n = storage_chars(v, buf);
    // n == 0 is the fallback signal, so a value whose hand-written text would be empty never takes
    // the short path.
    return n ? QString::fromLatin1(buf, n) : qt_storage_text(v);
}

// Makes the same choice as stored_text, but the hand-written bytes go straight to SQLite without
// building a QString first.
template <class T> void bind_stored(Stmt& s, int i, const T& v) {
    char buf[kStorageChars];
    if (const int n = storage_chars(v, buf))
        s.bind_chars(i, buf, n);
    else
        s.bind_text(i, qt_storage_text(v));
}

} // namespace

// SQLITE_TRANSIENT makes SQLite copy the n bytes before the call returns, so s may be a stack
// buffer that dies right afterwards.
void Stmt::bind_chars(int i, const char* s, int n) {
    check(sqlite3_bind_text(s_, i, s, n, SQLITE_TRANSIENT));
}

void Stmt::bind_text(int i, const QString& s) {
    // A short text is converted on the stack (SQLite copies it anyway): every stored row has
    // some. Surrogate pairs and long texts take Qt's conversion.
    constexpr qsizetype kShort = 256;
    // Each UTF-16 unit outside the surrogate range becomes at most three UTF-8 bytes, so 3 *
    // kShort bytes hold any text of up to kShort units. For example, ä (U+00E4) becomes the two
    // bytes C3 A4.
    if (s.size() <= kShort) {
        char buf[3 * kShort];
        char* out = buf;
        bool plain = true;
        for (const QChar ch : s) {
            const char16_t c = ch.unicode();
            // The three branches are the UTF-8 one-, two- and three-byte forms, for code points
            // below 0x80, below 0x800 and the rest of the basic plane.
            if (c < 0x80) {
                *out++ = char(c);
            } else if (c < 0x800) {
                *out++ = char(0xC0 | (c >> 6));
                *out++ = char(0x80 | (c & 0x3F));
            } else if (c < 0xD800 || c > 0xDFFF) {
                *out++ = char(0xE0 | (c >> 12));
                *out++ = char(0x80 | ((c >> 6) & 0x3F));
                *out++ = char(0x80 | (c & 0x3F));
            } else {
                // A surrogate has to be combined with its pair into a four-byte sequence, which
                // this loop does not do, so the whole text is redone by toUtf8 below.
                plain = false;
                break;
            }
        }
        if (plain) {
            // An empty text binds a zero-length text, not NULL.
            check(sqlite3_bind_text(s_, i, buf, int(out - buf), SQLITE_TRANSIENT));
            return;
        }
    }
    // Reached for texts longer than kShort units and for texts containing any surrogate.
    QByteArray u = s.toUtf8();
    check(sqlite3_bind_text(s_, i, u.constData(), int(u.size()), SQLITE_TRANSIENT));
}

// Expects values as coerce() returns them. A null or invalid QVariant binds SQL NULL whatever the
// field type.
void Stmt::bind(int i, FieldType type, const QVariant& v) {
    if (!v.isValid() || v.isNull()) {
        check(sqlite3_bind_null(s_, i));
        return;
    }
    // Values mostly come in the field's own type: read directly, without QVariant's conversion.
    const int held = v.typeId();
    switch (type) {
    case FieldType::AutoInc:
    case FieldType::Integer:
        // Binds as 64-bit, so a qlonglong held in the QVariant reaches SQLite without narrowing
        // here.
        check(sqlite3_bind_int64(s_, i,
                                 held == QMetaType::Int ? *static_cast<const int*>(v.constData())
                                                        : v.toLongLong()));
        break;
    case FieldType::Float:
    case FieldType::Currency:
        check(sqlite3_bind_double(
            s_, i,
            held == QMetaType::Double ? *static_cast<const double*>(v.constData()) : v.toDouble()));
        break;
    case FieldType::Logical:
        // Booleans are stored as the integers 1 and 0.
        check(sqlite3_bind_int(
            s_, i,
            (held == QMetaType::Bool ? *static_cast<const bool*>(v.constData()) : v.toBool()) ? 1
                                                                                              : 0));
        break;
    // Dates and times go through bind_stored, so they are stored in the same text that
    // date_to_storage and time_to_storage return.
    case FieldType::Date:
        bind_stored(*this, i,
                    held == QMetaType::QDate ? *static_cast<const QDate*>(v.constData())
                                             : v.toDate());
        break;
    case FieldType::Time:
        bind_stored(*this, i,
                    held == QMetaType::QTime ? *static_cast<const QTime*>(v.constData())
                                             : v.toTime());
        break;
    case FieldType::DateTime:
        // Date-times always go through QVariant's toDateTime, with no direct read.
        bind_stored(*this, i, v.toDateTime());
        break;
    // Blob fields are stored as text as well; coerce has already turned a QByteArray into a
    // QString by UTF-8.
    case FieldType::String:
    case FieldType::Blob:
        bind_text(i, v.toString());
        break;
    }
}

// Returns true when a row is ready for column() and false once the statement is done. Any other
// result throws inside check, so the final return never runs.
bool Stmt::step() {
    int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    check(rc);
    return false; // not reached: rc is an error
}

namespace {

// The number of `n` ASCII digits at p; -1 when one is not a digit.
int digits(const char* p, int n) {
    // Adds up decimal digits from left to right, so "0987" with n = 4 gives 987. Callers test each
    // result for -1 before using it.
    int v = 0;
    for (int k = 0; k < n; ++k) {
        if (p[k] < '0' || p[k] > '9')
            return -1;
        v = v * 10 + (p[k] - '0');
    }
    return v;
}

} // namespace

// Reads column i of the current row as the QVariant type that coerce() produces for the field
// type, so reads_same can compare a value read here with a coerced one. SQL NULL gives an invalid
// QVariant for every type.
QVariant Stmt::column(int i, FieldType type) const {
    int st = sqlite3_column_type(s_, i);
    if (st == SQLITE_NULL)
        return {};
    // sqlite3_column_text is called before sqlite3_column_bytes, so the byte count is the length
    // of the UTF-8 text.
    auto text = [&] {
        const char* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, i));
        return QString::fromUtf8(p, sqlite3_column_bytes(s_, i));
    };
    switch (type) {
    case FieldType::AutoInc:
    case FieldType::Integer:
        // The 64-bit value is narrowed to int, the type coerce gives for these fields.
        return int(sqlite3_column_int64(s_, i));
    case FieldType::Float:
    case FieldType::Currency:
        return sqlite3_column_double(s_, i);
    case FieldType::Logical:
        // Any nonzero integer reads as true.
        return sqlite3_column_int(s_, i) != 0;
    case FieldType::String:
    case FieldType::Blob:
        return text();
    case FieldType::Date: {
        // The stored form read straight from its bytes; anything else by the general parser.
        const char* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, i));
        // Only exactly 10 bytes with dashes at positions 4 and 7 take the hand path.
        // QDate::isValid rejects impossible values, such as a 13th month, which are then left to
        // the ISO parser below.
        if (sqlite3_column_bytes(s_, i) == 10 && p[4] == '-' && p[7] == '-') {
            const int y = digits(p, 4), m = digits(p + 5, 2), d = digits(p + 8, 2);
            if (y >= 0 && m >= 0 && d >= 0 && QDate::isValid(y, m, d))
                return QDate(y, m, d);
        }
        QDate d = QDate::fromString(text(), Qt::ISODate);
        // An unreadable date gives an empty value, not an invalid QDate.
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case FieldType::Time: {
        const char* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, i));
        const int n = sqlite3_column_bytes(s_, i);
        // Accepts "HH:mm:ss" (8 bytes) or "HH:mm" (5 bytes, seconds 0). For 5 bytes the n == 5
        // test short-circuits, so p[5], which lies past the text, is never read.
        if ((n == 8 || n == 5) && p[2] == ':' && (n == 5 || p[5] == ':')) {
            const int h = digits(p, 2), m = digits(p + 3, 2), sec = n == 8 ? digits(p + 6, 2) : 0;
            if (h >= 0 && m >= 0 && sec >= 0 && QTime::isValid(h, m, sec))
                return QTime(h, m, sec);
        }
        QTime t = QTime::fromString(text(), Qt::ISODate);
        return t.isValid() ? QVariant(t) : QVariant();
    }
    case FieldType::DateTime: {
        // The text is converted to QString first, so the positions below count UTF-16 units.
        QString s = text();
        // The form every date-time is stored in, read without the general parser (slow enough
        // to dominate reading a record that carries two of them).
        if (s.size() == 19 && s[4] == u'-' && s[7] == u'-' && s[10] == u' ' && s[13] == u':' &&
            s[16] == u':') {
            // Returns -1 on a non-digit, which makes the QDate or QTime below invalid and sends
            // the text on to the parsers.
            auto num = [&](int at, int n) {
                int v = 0;
                for (int k = at; k < at + n; ++k) {
                    if (!s[k].isDigit())
                        return -1;
                    v = v * 10 + s[k].digitValue();
                }
                return v;
            };
            const QDate d(num(0, 4), num(5, 2), num(8, 2));
            const QTime t(num(11, 2), num(14, 2), num(17, 2));
            if (d.isValid() && t.isValid())
                return QDateTime(d, t);
        }
        // Tries the exact storage format first, then Qt's ISO form, which also takes a T between
        // date and time. If both fail, the result is empty.
        QDateTime dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!dt.isValid())
            dt = QDateTime::fromString(s, Qt::ISODate);
        return dt.isValid() ? QVariant(dt) : QVariant();
    }
    }
    // Reached only for a FieldType value that none of the switch's cases covers.
    return {};
}

// These return the same text that bind writes, so a string built here compares equal to a stored
// value. Fixed-width forms also sort as text in time order for years 1 to 9999.
QString date_to_storage(const QDate& d) {
    return stored_text(d);
}
QString time_to_storage(const QTime& t) {
    return stored_text(t);
}
QString datetime_to_storage(const QDateTime& dt) {
    return stored_text(dt);
}

namespace {

// Never returns, so a case in coerce can end in a call to it with no return after it.
[[noreturn]] void bad_value(const FieldDef& f, const QVariant& v) {
    throw DbError(
        QStringLiteral("'%1' ist kein gültiger Wert für das Feld '%2'.").arg(v.toString(), f.name));
}

// Fills `out` and returns true only for a finite number. A string is trimmed and tried with the C
// locale first, where the dot is the decimal sign, and then with de().
bool to_double(const QVariant& v, double& out) {
    bool ok = false;
    if (v.typeId() == QMetaType::QString) {
        QString s = v.toString().trimmed();
        // "1,234" is the German 1.234, never the C locale's grouped 1234.
        static const QLocale c = [] {
            QLocale l = QLocale::c();
            // With group separators refused, a comma makes the C-locale parse fail, and only then
            // is the text handed to de().
            l.setNumberOptions(QLocale::RejectGroupSeparator);
            return l;
        }();
        out = c.toDouble(s, &ok);
        if (!ok)
            out = de().toDouble(s, &ok);
    } else {
        out = v.toDouble(&ok);
    }
    // A parse that gives infinity or NaN counts as a failure.
    return ok && std::isfinite(out);
}

} // namespace

// Every non-empty result has the field's canonical type, so bind reads it without conversion. Text
// is parsed, and anything unreadable throws DbError through bad_value.
QVariant coerce(const FieldDef& f, const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return {};
    const bool is_text = v.typeId() == QMetaType::QString;
    switch (f.type) {
    case FieldType::AutoInc:
    case FieldType::Integer: {
        double d = 0;
        // The range test runs on the double before rounding: 2147483647.4 passes and rounds to
        // 2147483647, while 2147483647.6 is refused. "2.5" becomes 3, because llround rounds
        // halves away from zero.
        if (!to_double(v, d) || d < -2147483648.0 || d > 2147483647.0)
            bad_value(f, v);
        return int(std::llround(d));
    }
    case FieldType::Float:
    case FieldType::Currency: {
        double d = 0;
        if (!to_double(v, d))
            bad_value(f, v);
        return d;
    }
    case FieldType::Logical: {
        // Text is trimmed and compared case-insensitively with the English and German words and
        // the digits 1 and 0. Any other text, an empty one included, throws instead of becoming
        // false.
        if (is_text) {
            QString s = v.toString().trimmed().toLower();
            if (s == u"true" || s == u"1" || s == u"wahr")
                return true;
            if (s == u"false" || s == u"0" || s == u"falsch")
                return false;
            bad_value(f, v);
        }
        // Non-text values use QVariant's own conversion to bool.
        return v.toBool();
    }
    case FieldType::String: {
        QString s = v.toString();
        // A size of 0 or less leaves the text uncut; otherwise, for example, a 25-character Anrede
        // is cut to its first 20 characters.
        return f.size > 0 && s.size() > f.size ? s.left(f.size) : s;
    }
    case FieldType::Blob:
        // A byte array is decoded as UTF-8, so a Blob field always holds a QString.
        if (v.typeId() == QMetaType::QByteArray)
            return QString::fromUtf8(v.toByteArray());
        return v.toString();
    case FieldType::Date: {
        if (v.typeId() == QMetaType::QDate)
            return v.toDate().isValid() ? v : QVariant();
        if (v.typeId() == QMetaType::QDateTime)
            return v.toDateTime().date();
        // Blank text is the empty value. parse_date is tried first, and the ISO form only when it
        // fails.
        QString s = v.toString().trimmed();
        if (s.isEmpty())
            return {};
        QDate d = parse_date(s);
        if (!d.isValid())
            d = QDate::fromString(s, Qt::ISODate);
        if (!d.isValid())
            bad_value(f, v);
        return d;
    }
    case FieldType::Time: {
        if (v.typeId() == QMetaType::QTime) {
            QTime t = v.toTime();
            // Rebuilding the time from hour, minute and second drops the milliseconds. The stored
            // form has whole seconds, so a kept fraction would never read back equal in
            // reads_same.
            return t.isValid() ? QVariant(QTime(t.hour(), t.minute(), t.second())) : QVariant();
        }
        if (v.typeId() == QMetaType::QDateTime)
            return v.toDateTime().time();
        QString s = v.toString().trimmed();
        if (s.isEmpty())
            return {};
        QTime t = parse_time(s);
        if (!t.isValid())
            bad_value(f, v);
        return t;
    }
    case FieldType::DateTime: {
        if (v.typeId() == QMetaType::QDateTime) {
            QDateTime dt = v.toDateTime();
            if (!dt.isValid())
                return {};
            // Subtracts the millisecond part for the same reason as for times.
            return dt.addMSecs(-dt.time().msec());
        }
        if (v.typeId() == QMetaType::QDate)
            return QDateTime(v.toDate(), QTime(0, 0));
        QString s = v.toString().trimmed();
        if (s.isEmpty())
            return {};
        // The formats are tried in this order and the first valid parse wins, so the dotted
        // day-first forms come before the ISO ones.
        for (const char* fmt : {"dd.MM.yyyy HH:mm:ss", "dd.MM.yyyy HH:mm", "dd.MM.yyyy",
                                "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss"}) {
            QDateTime dt = QDateTime::fromString(s, QString::fromLatin1(fmt));
            if (dt.isValid())
                return dt;
        }
        // None of the formats fitted the text.
        bad_value(f, v);
    }
    }
    return {};
}

// AutoInc and Integer both declare INTEGER, and field_from_declared tells them apart again through
// its pk flag. A String field of size 40 declares VARCHAR(40).
QString declared_type(const FieldDef& f) {
    switch (f.type) {
    case FieldType::AutoInc:
    case FieldType::Integer:
        return QStringLiteral("INTEGER");
    case FieldType::String:
        return QStringLiteral("VARCHAR(%1)").arg(f.size);
    case FieldType::Float:
        return QStringLiteral("FLOAT");
    case FieldType::Currency:
        return QStringLiteral("CURRENCY");
    case FieldType::Date:
        return QStringLiteral("DATE");
    case FieldType::Time:
        return QStringLiteral("TIME");
    case FieldType::DateTime:
        return QStringLiteral("DATETIME");
    case FieldType::Logical:
        return QStringLiteral("BOOLEAN");
    case FieldType::Blob:
        return QStringLiteral("BLOB");
    }
    return {};
}

// Rebuilds a FieldDef from a column's declared type, not-null flag and primary-key flag. Exact
// names are tested before the substring tests. So NVARCHAR(10) misses the anchored sized pattern
// and INT, then matches CHAR and becomes a String of size 255, while BIGINT becomes Integer. A
// type that matches no test becomes Blob.
FieldDef field_from_declared(const QString& name, const QString& decl, bool notnull, bool pk) {
    FieldDef f;
    f.name = name;
    f.required = notnull;
    const QString d = decl.trimmed().toUpper();
    // \s* allows a space before the parenthesis, as in VARCHAR (40), and capture 2 is the size.
    static const QRegularExpression sized(QStringLiteral("^(VAR)?CHAR\\s*\\((\\d+)\\)$"));
    auto m = sized.match(d);
    // An INTEGER primary key is read as the AutoInc column and is always required, whatever its
    // not-null flag says.
    if (pk && d == u"INTEGER")
        f.type = FieldType::AutoInc, f.required = true;
    else if (m.hasMatch())
        f.type = FieldType::String, f.size = m.captured(2).toInt();
    else if (d == u"FLOAT" || d == u"REAL" || d == u"DOUBLE")
        f.type = FieldType::Float;
    else if (d == u"CURRENCY")
        f.type = FieldType::Currency;
    else if (d == u"DATE")
        f.type = FieldType::Date;
    else if (d == u"TIME")
        f.type = FieldType::Time;
    else if (d == u"DATETIME" || d == u"TIMESTAMP")
        f.type = FieldType::DateTime;
    else if (d == u"BOOLEAN" || d == u"LOGICAL")
        f.type = FieldType::Logical;
    else if (d == u"BLOB" || d == u"MEMO")
        f.type = FieldType::Blob;
    else if (d.contains(QStringLiteral("INT")))
        f.type = FieldType::Integer;
    else if (d.contains(QStringLiteral("CHAR")) || d.contains(QStringLiteral("TEXT")))
        f.type = FieldType::String, f.size = 255;
    else
        f.type = FieldType::Blob;
    return f;
}

} // namespace velunda::detail
