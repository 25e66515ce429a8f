/*
 * Writes the current user's trip bookings as DATEV booking batch files. exportiere_datev checks
 * the settings and the file name, and reads the selected trips in one uncommitted transaction
 * through DatevBookings. It then asks before exporting trips again and rejects the export if any
 * trip's payout balance disagrees with the trip. The bookings are rounded to cents and split into
 * batches that never cross 1 January or the start of a fiscal year. All files are written to
 * QSaveFile before any is committed, and only then are the trips marked in the DatevExport side
 * table, which ask_again reads on the next export.
 */
#include "datev_export.h"

#include "base.h"
#include "cp1252.h"
#include "datamodule.h"
#include "datev_bookings.h"
#include "datev_format.h"
#include "datev_settings.h"
#include "trip_export.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <map>
#include <memory>
#include <set>

namespace velunda {

namespace {

const QString kFehler = QStringLiteral("Fehler");
constexpr size_t kMaxBookings = 99999; // per batch, as DATEV reads them

// A batch: the bookings of one calendar year and one fiscal year.
struct Batch {
    QDate von, bis;
    std::vector<std::pair<const DatevTrip*, const DatevBooking*>> rows;
    QString file;
};

// With a fiscal year starting on 1 July, 16.03.2026 lies before 01.07.2026, so its fiscal year
// began on 01.07.2025.
QDate fiscal_year_start(const DatevSettings& s, const QDate& day) {
    const QDate start(day.year(), s.wj_monat, s.wj_tag);
    return start <= day ? start : QDate(day.year() - 1, s.wj_monat, s.wj_tag);
}

// The last day of the batch that starts on `von`: before the next 1 January or the next start
// of a fiscal year, whichever comes first, and not after `hi`.
QDate batch_end(const DatevSettings& s, const QDate& von, const QDate& hi) {
    // With a fiscal year starting on 1 July, a batch from 16.03.2026 ends on 30.06.2026 and one
    // from 01.07.2026 ends on 31.12.2026. A fiscal year starting on 1 January makes next_wj the
    // next 1 January, the same as new_year.
    const QDate new_year(von.year() + 1, 1, 1);
    QDate next_wj(von.year(), s.wj_monat, s.wj_tag);
    if (next_wj <= von)
        next_wj = QDate(von.year() + 1, s.wj_monat, s.wj_tag);
    return std::min({new_year.addDays(-1), next_wj.addDays(-1), hi});
}

QString month_text(const QDate& d, bool short_year) {
    return d.toString(short_year ? QStringLiteral("MM/yy") : QStringLiteral("MM/yyyy"));
}

// "Reisekosten 03/2026" or "Reisekosten Unternehmer 03/26"; at most 30 characters.
QString label(const DatevSettings& s, const QDate& von, const QDate& bis) {
    // Entrepreneur labels use two-digit years, and "UN" when they span several months, to stay
    // within 30 characters, e.g. "Reisekosten UN 03/26-05/26".
    const bool one_month = von.year() == bis.year() && von.month() == bis.month();
    if (!s.unternehmer)
        return QStringLiteral("Reisekosten ") + month_text(von, false) +
               (one_month ? QString() : u'-' + month_text(bis, false));
    if (one_month)
        return QStringLiteral("Reisekosten Unternehmer ") + month_text(von, true);
    return QStringLiteral("Reisekosten UN ") + month_text(von, true) + u'-' + month_text(bis, true);
}

// Trips handed to DATEV before, with the day of their last export.
std::map<int, QDate> exported_before(DataModule& dm, int user) {
    std::map<int, QDate> marks;
    const QString path = dm.side_table_path(SideTable::DatevExport);
    // Without a side table nothing was exported before.
    if (!dm.engine.exists(path))
        return marks;
    Cursor c(dm.engine);
    c.set_path(path);
    c.set_filter(QStringLiteral("Mandant = %1").arg(user));
    c.open();
    // When a trip has several rows, the date of the last one read is kept.
    for (c.first(); !c.eof(); c.next())
        marks[c.as_int(u"Reise_ID")] = c.as_datetime(u"Exportiert_am").date();
    return marks;
}

void mark_exported(DataModule& dm, int user, const std::vector<DatevTrip>& trips) {
    Cursor c(dm.engine);
    // ensure_side_table creates the table on first use. The Reise_ID index lets find_key update a
    // trip's existing mark instead of adding a second one.
    c.set_path(dm.ensure_side_table(SideTable::DatevExport));
    c.set_index_name(QStringLiteral("Reise_ID"));
    c.open();
    // A failed post throws before the commit, so the marks of one export are written together or
    // not at all.
    Transaction tx(dm.engine);
    for (const DatevTrip& t : trips) {
        if (c.find_key({t.reise_id}))
            c.edit();
        else
            c.append();
        c.set_value(u"Mandant", user);
        c.set_value(u"Reise_ID", t.reise_id);
        // Every mark is stamped with the current time, also when the trip was exported before.
        c.set_value(u"Exportiert_am", Clock::now());
        if (!c.post())
            throw DbError(
                QStringLiteral("Die Reise %1 wurde nicht als übergeben vermerkt.").arg(t.reise_id));
    }
    tx.commit();
}

// The selected trips with their bookings, in the order of their start.
std::vector<DatevTrip> read_trips(DataModule& dm, const DatevSettings& s, const DatevExport& what) {
    Cursor trips(dm.engine);
    trips.set_path(dm.table_path(Table::Reise));
    // The index on start date and time yields the trips in the order of their start.
    trips.set_index_fields(QStringLiteral("Datum_von;Zeit_von"));
    trips.set_filter(what.filter);
    trips.open();
    DatevBookings bookings(dm, s, what.include_invoices);
    std::vector<DatevTrip> out;
    const int total = trips.record_count();
    int done = 0;
    // Trips without an id are skipped. Progress is reported and events are processed every 100
    // trips, and 0 of 0 is reported at the end.
    for (trips.first(); !trips.eof(); trips.next()) {
        if (!trips.is_null(u"Reise_ID"))
            out.push_back(bookings.of_trip(trips));
        if (++done % 100 == 0) {
            dm.port().progress(done, total);
            dm.port().process_events();
        }
    }
    dm.port().progress(0, 0);
    return out;
}

// Asks before trips go to DATEV a second time; removes them when the answer is No.
void ask_again(DataModule& dm, std::vector<DatevTrip>& trips) {
    const std::map<int, QDate> marks = exported_before(dm, dm.current_user);
    QStringList lines;
    for (const DatevTrip& t : trips)
        if (const auto m = marks.find(t.reise_id); m != marks.end())
            lines << QStringLiteral("Reise %1 am %2").arg(t.reise_id).arg(format_date(m->second));
    if (lines.isEmpty())
        return;
    const Answer a =
        dm.port().message(QStringLiteral("Achtung"),
                          QStringLiteral("Diese Reisen wurden bereits an DATEV übergeben:\r\n") +
                              lines.join(QStringLiteral("\r\n")) +
                              QStringLiteral("\r\nSollen sie noch einmal übergeben werden?"),
                          Buttons::YesNo);
    // Yes keeps every trip. No removes the trips exported before, so they are neither written nor
    // marked again.
    if (a == Answer::Yes)
        return;
    std::erase_if(trips, [&](const DatevTrip& t) { return marks.count(t.reise_id) > 0; });
}

std::vector<Batch> make_batches(const DatevSettings& s, const DatevExport& what,
                                const std::vector<DatevTrip>& trips) {
    // The range is widened to every booking date, so bookings outside the chosen period still land
    // in a batch. An unset bound is taken from the bookings.
    QDate lo = what.from, hi = what.to;
    for (const DatevTrip& t : trips)
        for (const DatevBooking& b : t.bookings) {
            if (!lo.isValid() || b.datum < lo)
                lo = b.datum;
            if (!hi.isValid() || b.datum > hi)
                hi = b.datum;
        }
    std::vector<Batch> batches;
    // The loop walks consecutive periods from lo to hi, so each booking falls into exactly one
    // period. Periods without bookings give no batch.
    for (QDate von = lo; von.isValid() && von <= hi;) {
        Batch b;
        b.von = von;
        b.bis = batch_end(s, von, hi);
        // Rows are kept in trip order and, within a trip, in booking order.
        for (const DatevTrip& t : trips)
            for (const DatevBooking& row : t.bookings)
                if (row.datum >= b.von && row.datum <= b.bis)
                    b.rows.push_back({&t, &row});
        von = b.bis.addDays(1);
        if (!b.rows.empty())
            batches.push_back(std::move(b));
    }
    return batches;
}

bool write_batch(const DatevSettings& s, const Batch& b, QSaveFile& out) {
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // Each line is encoded as cp1252 and ends with CRLF. ok short-circuits, so nothing more is
    // written after a failed line.
    auto line = [&](const QString& text) {
        const QByteArray bytes = cp1252::encode(text) + "\r\n";
        return out.write(bytes) == bytes.size();
    };
    datev::Header h;
    h.created = Clock::now();
    h.berater = s.berater;
    h.mandant = s.mandant;
    // The fiscal year start is that of the batch start; batch_end keeps the whole batch within it.
    h.wj_beginn = fiscal_year_start(s, b.von);
    h.sachkontenlaenge = s.sachkontenlaenge;
    h.von = b.von;
    h.bis = b.bis;
    h.bezeichnung = label(s, b.von, b.bis);
    h.skr04 = s.skr04;
    bool ok = line(datev::header_line(h)) && line(datev::headings_line());
    for (const auto& [trip, booking] : b.rows) {
        datev::Row r;
        // Amounts are written as positive values, with the haben flag set for negative ones.
        r.betrag = booking->betrag < Money() ? -booking->betrag : booking->betrag;
        r.haben = booking->betrag < Money();
        r.konto = booking->konto;
        r.gegenkonto = booking->gegenkonto;
        r.bu = booking->bu;
        r.belegdatum = booking->datum;
        r.belegfeld1 = booking->beleg;
        r.buchungstext = booking->text;
        r.kost1 = booking->kost;
        r.beleginfo = booking->info;
        ok = ok && line(datev::row_line(r));
    }
    return ok;
}

// Batch files: the first as chosen, the others beside it under their suggested names (all of
// them when a folder was chosen), never over a file that exists.
void name_files(const DatevSettings& s, const QString& target, std::vector<Batch>& batches) {
    // A folder target gives every batch a generated name, while a file target is used for the
    // first batch only.
    const bool folder = QFileInfo(target).isDir();
    const QDir dir = folder ? QDir(target) : QFileInfo(target).absoluteDir();
    std::set<QString> taken;
    for (size_t i = 0; i < batches.size(); ++i) {
        if (i == 0 && !folder) {
            batches[i].file = target;
            taken.insert(target);
            continue;
        }
        // The counter n starts at 1 and goes up until the name is neither taken by an earlier
        // batch nor present on disk, e.g. if …_202603_1.csv exists, …_202603_2.csv is used.
        for (int n = 1;; ++n) {
            const QString f = dir.filePath(datev_file_name(s, batches[i].von, n));
            if (!taken.count(f) && !QFileInfo::exists(f)) {
                batches[i].file = f;
                taken.insert(f);
                break;
            }
        }
    }
}

} // namespace

// For example, Berater 1234, Mandant 56, a start in March 2026 and n = 1 give
// EXTF_Buchungsstapel_1234_56_202603_1.csv.
QString datev_file_name(const DatevSettings& s, const QDate& von, int n) {
    return QStringLiteral("EXTF_Buchungsstapel_%1_%2_%3_%4.csv")
        .arg(s.berater)
        .arg(s.mandant)
        .arg(von.toString(QStringLiteral("yyyyMM")))
        .arg(n);
}

DatevExportResult exportiere_datev(DataModule& dm, const DatevExport& what) {
    DatevExportResult result;
    UserPort& port = dm.port();
    const DatevSettings s = load_datev_settings(dm, dm.current_user);
    // A Berater or Mandant number of 0 means it has not been entered.
    if (s.berater == 0 || s.mandant == 0) {
        port.message(kFehler, QStringLiteral("Für den DATEV-Export fehlen die Beraternummer und "
                                             "die Mandantennummer in den Stammdaten."));
        return result;
    }
    if (const QString p = check_datev_settings(s); !p.isEmpty()) {
        port.message(kFehler, p);
        return result;
    }
    if (what.include_invoices && s.konto_rechnung.isEmpty()) {
        port.message(kFehler, QStringLiteral("Für auf Rechnung bezahlte Belege ist in den "
                                             "DATEV-Einstellungen kein Gegenkonto eingetragen."));
        return result;
    }
    // A folder stays as chosen, while a file name is given the .csv extension through
    // with_extension.
    const QString first = QFileInfo(what.file).isDir()
                              ? what.file
                              : with_extension(what.file, QStringLiteral(".csv"));
    // A chosen file name must start with EXTF_; the names built by datev_file_name already do.
    if (!QFileInfo(first).isDir() &&
        !QFileInfo(first).fileName().startsWith(QLatin1String("EXTF_"))) {
        port.message(kFehler, QStringLiteral("Der Dateiname muss mit EXTF_ beginnen, sonst liest "
                                             "DATEV die Datei nicht ein."));
        return result;
    }

    std::vector<DatevTrip> trips;
    // The transaction is never committed, so all reads see one state. A read error is reported and
    // nothing is written.
    try {
        // One snapshot of the tables; nothing is written, so it is rolled back.
        Transaction snapshot(dm.engine);
        trips = read_trips(dm, s, what);
    } catch (const DbError& e) {
        port.message(kFehler, e.text());
        return result;
    }
    // ask_again is skipped when the caller has already allowed a second export.
    if (!what.again)
        ask_again(dm, trips);
    const QString payout = datev::account(payout_account(s), s.sachkontenlaenge);
    // The balance is checked on the four-decimal amounts before rounding, with each side rounded
    // to cents. One unbalanced trip stops the whole export.
    for (const DatevTrip& t : trips)
        if (!t.balances()) {
            port.message(kFehler,
                         QStringLiteral("Die Reise %1 kann nicht an DATEV übergeben werden: Auf "
                                        "dem Auszahlungskonto %2 ergeben die Buchungen %3 EUR, "
                                        "die Reise weist %4 EUR aus. Bitte die Reise neu "
                                        "berechnen.")
                             .arg(t.reise_id)
                             .arg(payout, t.balance.text(2), t.expected.text(2)));
            return result;
        }
    for (DatevTrip& t : trips)
        round_to_cents(t, payout);
    // Trips left without bookings after rounding are dropped, so they are neither written nor
    // marked.
    std::erase_if(trips, [](const DatevTrip& t) { return t.bookings.empty(); });
    std::vector<Batch> batches = make_batches(s, what, trips);
    if (batches.empty()) {
        port.message(QStringLiteral("Info"),
                     QStringLiteral("Im gewählten Zeitraum gibt es nichts an DATEV zu übergeben."));
        return result;
    }
    // Each batch must stay within kMaxBookings; if one does not, the export stops before any file
    // is opened.
    for (const Batch& b : batches)
        if (b.rows.size() > kMaxBookings) {
            port.message(kFehler, QStringLiteral("Ein DATEV-Buchungsstapel darf höchstens 99999 "
                                                 "Buchungen enthalten. Bitte einen kürzeren "
                                                 "Zeitraum wählen."));
            return result;
        }
    name_files(s, first, batches);

    // Every file appears only when all of them are written.
    std::vector<std::unique_ptr<QSaveFile>> files;
    // Every file is written before any is committed. A write failure cancels all open files, so no
    // batch file appears.
    for (const Batch& b : batches) {
        files.push_back(std::make_unique<QSaveFile>(b.file));
        if (!write_batch(s, b, *files.back())) {
            for (auto& f : files)
                f->cancelWriting();
            port.message(kFehler, QStringLiteral("Die Datei '%1' konnte nicht geschrieben werden.")
                                      .arg(QDir::toNativeSeparators(b.file)));
            return result;
        }
    }
    // Files are committed in batch order, and result lists each committed file together with its
    // bookings.
    for (size_t i = 0; i < files.size(); ++i) {
        if (!files[i]->commit()) {
            port.message(kFehler, QStringLiteral("Die Datei '%1' konnte nicht geschrieben werden.")
                                      .arg(QDir::toNativeSeparators(batches[i].file)));
            return result;
        }
        result.files << batches[i].file;
        result.bookings += int(batches[i].rows.size());
    }
    // Trips are marked only after their files exist. A marking failure returns with the files
    // listed and ok still false.
    try {
        mark_exported(dm, dm.current_user, trips);
    } catch (const DbError& e) {
        port.message(kFehler, e.text());
        return result;
    }
    // Notes collected while reading go to the status list only when the files were written and the
    // trips marked.
    for (const DatevTrip& t : trips)
        for (const QString& n : t.notes)
            port.status(n);
    for (const QString& f : result.files)
        port.status(QStringLiteral("DATEV-Datei: ") + QDir::toNativeSeparators(f));
    port.message(QStringLiteral("Info"),
                 result.files.size() == 1
                     ? QStringLiteral("Der DATEV-Buchungsstapel wurde erstellt (%1 Buchungen).")
                           .arg(result.bookings)
                     : QStringLiteral("%1 DATEV-Buchungsstapel wurden erstellt (%2 Buchungen).")
                           .arg(result.files.size())
                           .arg(result.bookings));
    result.ok = true;
    return result;
}

} // namespace velunda
