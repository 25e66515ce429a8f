/*
 * Merges a rate-update text file into the rate table through the cursor T_Spesen1, or replaces the
 * rate table file as a whole. Merge::run reads the whole file inside one transaction with the
 * cursor's events off, then reports the counts and the collected problems, and renames the file
 * only when everything was read. read_file checks the marker line and the header, then hands each
 * data line to row. row chooses the rate set by country and period: it edits a set in place,
 * closes the open set and appends a successor, or appends a new set. fill_and_save writes the
 * values and posts the row. Spesen_ersetzen copies a delivered table under a temporary name,
 * checks its columns and integrity, and then swaps it in.
 */
#include "rate_update.h"

#include "base.h"
#include "cp1252.h"
#include "datamodule.h"
#include "rates.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <optional>
#include <sqlite3.h>

namespace velunda {

namespace {

const QString kFehler = QStringLiteral("Fehler");
const QString kDefect = QStringLiteral("Die Updatedatei scheint defekt zu sein.");

// Far beyond any row of rate sets; a longer line is damage.
constexpr qint64 kMaxLineBytes = 1 << 20;

// The next line; false at the end or at a line that cannot be read.
bool read_line(QFile& f, QString& line) {
    // Every result other than a complete line counts as false: the end of the file, a line that is
    // too long, or a line that cannot be read.
    return cp1252::read_line(f, line, kMaxLineBytes) == cp1252::LineResult::Line;
}

// A field ends at the next separator; text after the last one is a last field.
QStringList split_fields(const QString& line, QChar sep) {
    // A line without any separator yields no fields, so read_file skips it. Only one trailing
    // empty field is dropped: "DE;X;" split at ';' gives ["DE", "X"].
    if (!line.contains(sep))
        return {};
    QStringList f = line.split(sep);
    if (f.last().isEmpty())
        f.removeLast();
    return f;
}

// A value as the user's locale shows it; false when the field does not take the text.
bool parse_value(FieldType type, const QString& text, QVariant& out) {
    // Text is parsed with de(). An auto-increment field never takes a file value. Float and
    // currency fields also reject infinities and NaN. A date-time field tries "dd.MM.yyyy hh:mm"
    // first and then a date alone. String and blob fields keep the untrimmed text.
    const QString t = text.trimmed();
    bool ok = true;
    switch (type) {
    case FieldType::AutoInc:
        return false;
    case FieldType::Integer:
        out = de().toInt(t, &ok);
        return ok;
    case FieldType::Float:
    case FieldType::Currency: {
        const double d = de().toDouble(t, &ok);
        out = d;
        return ok && std::isfinite(d);
    }
    case FieldType::Logical:
        if (t.compare(u"WAHR", Qt::CaseInsensitive) == 0 ||
            t.compare(u"True", Qt::CaseInsensitive) == 0)
            out = true;
        else if (t.compare(u"FALSCH", Qt::CaseInsensitive) == 0 ||
                 t.compare(u"False", Qt::CaseInsensitive) == 0)
            out = false;
        else
            return false;
        return true;
    case FieldType::Date:
        out = parse_date(t);
        return out.toDate().isValid();
    case FieldType::Time:
        out = parse_time(t);
        return out.toTime().isValid();
    case FieldType::DateTime: {
        const QDateTime dt = QDateTime::fromString(t, QStringLiteral("dd.MM.yyyy hh:mm"));
        out = dt.isValid() ? QVariant(dt) : QVariant(parse_date(t));
        return dt.isValid() || parse_date(t).isValid();
    }
    case FieldType::String:
    case FieldType::Blob:
        out = text;
        return true;
    }
    return false;
}

// One header column: its name, the index of its field in the rate table, and whether it is
// skipped.
struct Column {
    QString name;
    int field = -1; // -1: no field of the rate table
    bool ignored = false;
};

class Merge {
public:
    Merge(DataModule& dm, const RateUpdateOptions& o) : dm_(dm), o_(o), c_(dm.T_Spesen1) {}
    RateUpdateResult run(const QString& file);

private:
    bool read_file(QFile& f);
    void row(const QStringList& values, int line_no);
    bool find(const QString& filter);
    bool fill_and_save(const QStringList& values, int line_no);
    // Keeps at most ten messages plus one "…" line; for example, 15 problems show 10 lines and
    // "…".
    void problem(const QString& text) {
        if (problems_.size() < 10)
            problems_ << text;
        else if (problems_.size() == 10)
            problems_ << QStringLiteral("…");
    }

    DataModule& dm_;
    // Held by reference, so the options must outlive the Merge; Spesen_importieren keeps both on
    // its stack for the whole run.
    const RateUpdateOptions& o_;
    Cursor& c_;
    RateUpdateResult r_;
    QChar sep_;
    QDate update_date_;
    QVector<Column> columns_;
    // Positions of the key columns in the header; -1 when a column is not there.
    int land_kurz_ = -1, von_ = -1, bis_ = -1;
    QStringList problems_;
    // Added to the problems after the cap, so it is always shown.
    QString unread_; // where reading stopped before the end
};

RateUpdateResult Merge::run(const QString& file) {
    if (o_.label)
        o_.label(QStringLiteral("Lese Daten ein..."));
    // Set only after the commit. The cursor is reopened either for this reason or because it was
    // already open, which also clears the filter left behind by find.
    bool changed_table = false;
    {
        // The rate rules (insert question, defaults, twin derivation, closing of older sets)
        // stay off: the file carries every value.
        EventsOff off(c_);
        QFile f(file);
        // A missing or unreadable file gives no message; the counts stay 0, so the label says that
        // nothing was changed.
        if (!file.isEmpty() && f.exists() && f.open(QIODevice::ReadOnly)) {
            // Held in an optional so that the catch can end the transaction before the cursor's
            // pending edit is cancelled.
            std::optional<Transaction> tx;
            try {
                tx.emplace(dm_.engine);
                r_.read = read_file(f);
                tx->commit();
                changed_table = true;
            } catch (const std::exception& e) {
                // The merge is one transaction: nothing of it stays.
                tx.reset();
                if (c_.editing())
                    c_.cancel();
                // Counts are zeroed so that the label and the result report no changes after a
                // failed merge.
                r_.updated = r_.inserted = 0;
                // A DbError supplies its own text; any other exception shows what().
                const auto* db = dynamic_cast<const DbError*>(&e);
                dm_.port().message(kFehler, db ? db->text() : QString::fromLocal8Bit(e.what()),
                                   Buttons::Ok);
                r_.read = false;
                r_.complete = false;
                unread_.clear();
            }
            f.close();
            // The file is renamed only after a full read with no skipped short lines. The new name
            // is the base name with the current time as yyyyMMddhhmmss, and the extension becomes
            // ".up_".
            if (r_.read && r_.complete && o_.retire) {
                const QFileInfo fi(file);
                const QString to = fi.absolutePath() + u'/' + fi.completeBaseName() +
                                   Clock::now().toString(QStringLiteral("yyyyMMddhhmmss")) +
                                   QStringLiteral(".up_");
                if (QFile::rename(file, to)) {
                    r_.retired_as = to;
                    r_.action_enabled = false;
                } else {
                    dm_.port().message(
                        kFehler,
                        QStringLiteral("Die Updatedatei konnte nicht in '%1' umbenannt werden.")
                            .arg(QFileInfo(to).fileName()),
                        Buttons::Ok);
                }
            }
        }
        if (changed_table || c_.is_open()) {
            c_.close();
            c_.open();
            c_.set_filter({});
        }
        // The two count lines are joined with CRLF. With no change at all the label is replaced;
        // any change disables the action.
        QString label;
        if (r_.inserted > 0)
            label = QStringLiteral("Es wurden %1 Datensätze eingefügt\r\n").arg(r_.inserted);
        if (r_.updated > 0)
            label += QStringLiteral("Es wurden %1 Datensätze aktualisiert").arg(r_.updated);
        if (r_.inserted == 0 && r_.updated == 0)
            label = QStringLiteral("Es wurden keine Änderungen vorgenommen.");
        else
            r_.action_enabled = false;
        r_.label = label;
        if (o_.label)
            o_.label(label);
        if (!unread_.isEmpty())
            problems_ << unread_;
        if (!problems_.isEmpty())
            dm_.port().message(QStringLiteral("Achtung"),
                               QStringLiteral("Einige Angaben der Updatedatei wurden nicht "
                                              "übernommen:\r\n") +
                                   problems_.join(QStringLiteral("\r\n")),
                               Buttons::Ok);
        if (const RateHooks& h = rate_hooks(dm_); h.rate_set_saved)
            h.rate_set_saved(); // lists that depend on rate sets: stale, rebuilt for today
    }
    return r_;
}

bool Merge::read_file(QFile& f) {
    QString line;
    // The first line must carry the marker; otherwise the file is refused as defective.
    if (!read_line(f, line) || !line.contains(QStringLiteral("spesen-update"))) {
        dm_.port().message(kFehler, kDefect, Buttons::Ok);
        return false;
    }
    // The separator is the first character of the marker line; the update date is the second field
    // after it.
    sep_ = line.at(0);
    update_date_ = parse_date(split_fields(line.mid(1), sep_).value(1));
    QString names;
    if (!update_date_.isValid() || !read_line(f, names)) {
        dm_.port().message(kFehler, kDefect, Buttons::Ok);
        return false;
    }
    if (!c_.is_open())
        c_.open();
    const TableDef& def = c_.def();
    const QStringList header = split_fields(names, sep_);
    for (int i = 0; i < header.size(); ++i) {
        Column col;
        col.name = header[i].trimmed();
        // Unknown names are reported, but they are still kept as columns so that positions stay
        // aligned with the values.
        col.ignored = col.name.compare(u"auton", Qt::CaseInsensitive) == 0 || col.name.isEmpty();
        col.field = def.field_index(col.name);
        if (!col.ignored && col.field < 0)
            problem(
                QStringLiteral("Die Spalte '%1' ist kein Feld der Spesentabelle.").arg(col.name));
        // Only the first column of each key name is taken.
        if (col.name.compare(u"Land_kurz", Qt::CaseInsensitive) == 0 && land_kurz_ < 0)
            land_kurz_ = i;
        else if (col.name.compare(u"Gueltig_von", Qt::CaseInsensitive) == 0 && von_ < 0)
            von_ = i;
        else if (col.name.compare(u"Gueltig_bis", Qt::CaseInsensitive) == 0 && bis_ < 0)
            bis_ = i;
        columns_ << col;
    }
    if (land_kurz_ < 0) {
        // No partial warnings are shown, because the whole file is refused anyway.
        problems_.clear(); // the file as a whole is refused
        dm_.port().message(kFehler, kDefect, Buttons::Ok);
        return false;
    }
    // Every line of the file ends with a line break, the last one too; without it the file was
    // cut off (a copy or download that stopped).
    bool ends_with_break = false;
    // Peeks at the last byte and restores the position afterwards; an empty file leaves
    // ends_with_break false.
    if (const qint64 at = f.pos(); f.size() > 0 && f.seek(f.size() - 1)) {
        char last = 0;
        ends_with_break = f.getChar(&last) && last == '\n';
        f.seek(at);
    }
    // For example, the header "a;b;c;" counts 4, so every data line needs at least 3 separators.
    const int header_values = int(names.count(sep_)) + 1;
    bool cut = false;
    // The two header lines are already read, so the first data line is numbered 3.
    int line_no = 2;
    for (;;) {
        const cp1252::LineResult got = cp1252::read_line(f, line, kMaxLineBytes);
        if (got == cp1252::LineResult::End)
            break;
        ++line_no;
        // Returning true keeps the rows merged so far in the transaction; complete is not set, so
        // the file is not renamed.
        if (got != cp1252::LineResult::Line) {
            // The rows before stay merged; the file is kept so that the rest is not lost
            // unnoticed.
            unread_ = QStringLiteral("Zeile %1 ist zu lang oder nicht lesbar; die Datei wurde "
                                     "nur bis dahin eingelesen und bleibt erhalten.")
                          .arg(line_no);
            return true;
        }
        if (f.atEnd() && !ends_with_break) {
            problem(QStringLiteral("Zeile %1 ist unvollständig, die Datei endet mitten in der "
                                   "Zeile; die Zeile wurde übergangen und die Datei bleibt "
                                   "erhalten.")
                        .arg(line_no));
            return true;
        }
        // Blank lines pass this check; a short line is skipped, and cut keeps the file from being
        // renamed.
        if (!line.trimmed().isEmpty() && int(line.count(sep_)) + 1 < header_values) {
            problem(QStringLiteral("Zeile %1 hat weniger Werte als die Kopfzeile; die Zeile wurde "
                                   "übergangen und die Datei bleibt erhalten.")
                        .arg(line_no));
            cut = true;
            continue;
        }
        const QStringList values = split_fields(line, sep_);
        if (!values.isEmpty())
            row(values, line_no);
        // Lets the interface process events between rows of a long file.
        dm_.port().process_events();
    }
    r_.complete = !cut;
    return true;
}

// The cursor stays filtered, so after a true result the calls that follow act on its current
// matching row.
bool Merge::find(const QString& filter) {
    c_.set_filter(filter);
    return !c_.is_empty();
}

void Merge::row(const QStringList& values, int line_no) {
    // A row without a country key is skipped.
    const QString lk = values.value(land_kurz_).trimmed();
    if (lk.isEmpty()) {
        problem(QStringLiteral("Zeile %1: kein Länderkürzel, die Zeile wurde übergangen.")
                    .arg(line_no));
        return;
    }
    QDate von, bis;
    // Both dates are optional; a date that is present but cannot be parsed skips the whole row.
    for (auto [pos, date] : {std::pair{von_, &von}, std::pair{bis_, &bis}}) {
        const QString t = pos >= 0 ? values.value(pos).trimmed() : QString();
        if (t.isEmpty())
            continue;
        *date = parse_date(t);
        if (!date->isValid()) {
            problem(QStringLiteral("Zeile %1: '%2' ist kein gültiges Datum für '%3', die Zeile "
                                   "wurde übergangen.")
                        .arg(line_no)
                        .arg(t, columns_[pos].name));
            return;
        }
    }
    const QString country = QStringLiteral("Land_kurz = ") + filter_quote(lk);
    // The set of exactly this period is changed in place.
    if (von.isValid()) {
        QString exact = country + QStringLiteral(" and Gueltig_von = '%1'").arg(format_date(von));
        exact += bis.isValid() ? QStringLiteral(" and Gueltig_bis = '%1'").arg(format_date(bis))
                               : QStringLiteral(" and Gueltig_bis is null");
        if (find(exact)) {
            c_.edit();
            if (fill_and_save(values, line_no))
                ++r_.updated;
            return;
        }
    }
    // A row that begins no later than the open set is an earlier period: added when it ends
    // before the open set and touches no other period, refused otherwise. The open set is never
    // moved back in time.
    if (von.isValid() && find(country + QStringLiteral(" and Gueltig_bis is null")) &&
        von <= c_.as_date(u"Gueltig_von")) {
        const QDate open_from = c_.as_date(u"Gueltig_von");
        const bool aktiv = c_.as_bool(u"Aktiv");
        auto refuse = [&](const Cursor& other) {
            problem(QStringLiteral("Zeile %1: Der Zeitraum %2 - %3 überschneidet den Spesensatz "
                                   "%4 vom %5 - %6, die Zeile wurde übergangen.")
                        .arg(line_no)
                        .arg(format_date(von),
                             bis.isValid() ? format_date(bis) : QStringLiteral("offen"), lk,
                             format_date(other.as_date(u"Gueltig_von")),
                             other.is_null(u"Gueltig_bis")
                                 ? QStringLiteral("offen")
                                 : format_date(other.as_date(u"Gueltig_bis"))));
        };
        if (!bis.isValid() || bis >= open_from) {
            refuse(c_);
            return;
        }
        // Overlap test: an existing set that starts no later than the row's end and ends no
        // earlier than the row's start.
        if (find(country + QStringLiteral(" and Gueltig_von <= '%1' and Gueltig_bis >= '%2'")
                               .arg(format_date(bis), format_date(von)))) {
            // The first overlapping set is the one named in the message.
            c_.first();
            refuse(c_);
            return;
        }
        if (o_.add_new) {
            c_.append();
            c_.set_value(u"Aktiv", aktiv);
            if (fill_and_save(values, line_no))
                ++r_.inserted;
        }
        return;
    }
    // When a set of this country already ends on the update date, the open set is neither closed
    // nor edited again.
    const bool ended =
        find(country + QStringLiteral(" and Gueltig_bis = '%1'").arg(format_date(update_date_)));
    const bool open = find(country + QStringLiteral(" and Gueltig_bis is null"));
    if (open && !ended && o_.update_existing) {
        const bool aktiv = c_.as_bool(u"Aktiv");
        const QDate open_from = c_.as_date(u"Gueltig_von");
        // If the open set starts before the update date, it is closed and a successor is appended;
        // otherwise the open set is edited in place.
        if (update_date_ > open_from) {
            // The open period ends on the update date and its successor follows; both or
            // neither are stored.
            Transaction tx(dm_.engine);
            c_.edit();
            c_.set_value(u"Gueltig_bis", update_date_);
            // A post that returns false or throws leaves the open set unchanged, and the row is
            // skipped.
            bool closed = false;
            try {
                closed = c_.post();
            } catch (const DbError& e) {
                problem(QStringLiteral("Zeile %1: %2").arg(line_no).arg(e.text()));
            }
            if (!closed) {
                c_.cancel();
                return;
            }
            c_.append();
            c_.set_value(u"Aktiv", aktiv);
            if (fill_and_save(values, line_no)) {
                // The commit happens only after the successor has been posted too.
                tx.commit();
                ++r_.inserted;
            }
        } else {
            c_.edit();
            if (fill_and_save(values, line_no))
                ++r_.updated;
        }
    } else if (!open && o_.add_new) {
        c_.append();
        c_.set_value(u"Aktiv", false);
        if (fill_and_save(values, line_no))
            ++r_.inserted;
    }
}

// Every named column but the activity gets the row's value; an empty value leaves the field as
// it is. Stored when country name and first allowance are there.
bool Merge::fill_and_save(const QStringList& values, int line_no) {
    // Iterates only while both a column and a value exist, so missing trailing values leave their
    // fields as they are.
    const TableDef& def = c_.def();
    for (int i = 0; i < columns_.size() && i < values.size(); ++i) {
        const Column& col = columns_[i];
        if (col.ignored || col.field < 0 || values[i].trimmed().isEmpty())
            continue;
        const FieldDef& fd = def.fields[col.field];
        // The activity is never taken from the file, so a set keeps its own or its inherited
        // activity.
        if (fd.name.compare(u"Aktiv", Qt::CaseInsensitive) == 0)
            continue;
        QVariant v;
        // A DbError from set_value counts the same as text that the field does not take.
        bool ok = parse_value(fd.type, values[i], v);
        if (ok) {
            try {
                c_.set_value(col.field, v);
            } catch (const DbError&) {
                ok = false;
            }
        }
        if (!ok)
            problem(QStringLiteral("Zeile %1: '%2' ist kein gültiger Wert für '%3'.")
                        .arg(line_no)
                        .arg(values[i].trimmed(), fd.name));
    }
    // Checked after filling, so an edited set can rely on values it already has; cancel discards
    // the partial edit.
    if (c_.is_null(u"Land") || c_.as_string(u"Land").isEmpty() || c_.is_null(u"bis_10")) {
        problem(QStringLiteral("Zeile %1: ohne 'Land' oder 'bis_10', der Satz wurde nicht "
                               "gespeichert.")
                    .arg(line_no));
        c_.cancel();
        return false;
    }
    // A post that returns false or throws cancels the row and reports failure.
    try {
        if (c_.post())
            return true;
    } catch (const DbError& e) {
        problem(QStringLiteral("Zeile %1: %2").arg(line_no).arg(e.text()));
    }
    c_.cancel();
    return false;
}

} // namespace

RateUpdateResult Spesen_importieren(DataModule& dm, const QString& file,
                                    const RateUpdateOptions& options) {
    // A fresh Merge per call, so column positions and problems never carry over from an earlier
    // file.
    Merge m(dm, options);
    return m.run(file);
}

RateReplaceResult Spesen_ersetzen(DataModule& dm, const QString& source, bool consume) {
    RateReplaceResult r;
    const QString current = dm.table_path(Table::Spesen);
    // The temporary copy lives in the database folder, next to the current table.
    const QString incoming = dm.folders.database + QStringLiteral("/~spesen_neu.db");
    // Shows the reason and returns r as it was, which marks failure to the caller.
    auto fail = [&](const QString& why) {
        dm.port().message(kFehler,
                          QStringLiteral("Die Spesentabelle wurde nicht ersetzt.\r\n") + why,
                          Buttons::Ok);
        return r;
    };
    if (!QFileInfo(source).isFile())
        return fail(QStringLiteral("Die Datei '%1' wurde nicht gefunden.").arg(source));
    // Left over from an earlier attempt that was stopped: our own temporary copy only.
    if (QFileInfo::exists(incoming) && !dm.engine.is_in_use(incoming))
        dm.engine.delete_table(incoming);
    // QFile::copy does not overwrite an existing file, which is why the leftover copy is removed
    // first.
    if (!QFile::copy(source, incoming))
        return fail(QStringLiteral("Die Datei '%1' konnte nicht kopiert werden.").arg(source));
    // Makes the copy writable for its owner, whatever mode the source file has.
    QFile::setPermissions(incoming, QFile::permissions(incoming) | QFile::WriteOwner);
    // Removes the copy before reporting; a failed removal is ignored.
    auto refuse = [&](const QString& why) {
        try {
            dm.engine.delete_table(incoming);
        } catch (const DbError&) {
            // The copy under our temporary name is removed by the next attempt.
        }
        return fail(why);
    };
    try {
        // Each field of the expected definition must exist; extra columns are allowed.
        const TableDef have = dm.engine.read_definition(incoming);
        for (const FieldDef& f : table_def(Table::Spesen).fields)
            if (!have.has_field(f.name))
                return refuse(
                    QStringLiteral("Der neuen Tabelle fehlt die Spalte '%1'.").arg(f.name));
        if (!dm.engine.check_table(incoming).isEmpty())
            return refuse(QStringLiteral("Die Datei '%1' ist beschädigt.").arg(source));
    } catch (const DbError& e) {
        // The low byte of an SQLite extended result code is its primary code, so every kind of
        // corruption is caught here.
        if ((e.code() & 0xff) == SQLITE_CORRUPT)
            return refuse(QStringLiteral("Die Datei '%1' ist beschädigt.").arg(source));
        return refuse(
            QStringLiteral("Die Datei '%1' ist keine Spesentabelle: %2").arg(source, e.text()));
    }
    // A pending edit is cancelled with events off, and the cursor is closed so the table file is
    // free for the swap.
    Cursor& c = dm.T_Spesen1;
    if (c.editing()) {
        EventsOff off(c);
        c.cancel();
    }
    c.close();
    try {
        // One atomic step: a kill before it keeps the old table, after it the new one.
        dm.engine.replace_table(incoming, current);
    } catch (const DbError& e) {
        // Reopens the table even on failure, so the old rates stay usable.
        dm.open_table(Table::Spesen, 1);
        return refuse(e.text());
    }
    dm.open_table(Table::Spesen, 1);
    // A delivered table that stays would be offered again and replace the rates once more.
    if (consume && !QFile::remove(source))
        dm.port().message(QStringLiteral("Achtung"),
                          QStringLiteral("Die neuen Spesen wurden übernommen, aber die Datei '%1' "
                                         "konnte nicht entfernt werden. Bitte löschen Sie sie, "
                                         "sonst wird sie erneut zum Ersetzen angeboten.")
                              .arg(QDir::toNativeSeparators(source)),
                          Buttons::Ok);
    // Clears any filter so the reopened table shows every rate set.
    c.set_filter({});
    r.ok = true;
    r.label = QStringLiteral("Die neuen Spesen wurden übernommen");
    return r;
}

} // namespace velunda
