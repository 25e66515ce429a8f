/*
 * Writes a project cost list with one line per travel station of the selected trips. Each line
 * carries the summed cash, invoice and VAT amounts of that station's receipts. write_list borrows
 * the data module's shared trip, station and receipt cursors and changes their filters and order.
 * A Restore object puts the saved filters and index fields back on any exit.
 * exportiere_projektkosten passes write_list to write_export_file as the body that fills the
 * lines.
 */
#include "project_costs.h"

#include "base.h"
#include "cp1252.h"
#include "datamodule.h"
#include "money.h"
#include "trip_export.h"

#include <functional>

namespace velunda {

namespace {

// Texts stay as they are unless a spreadsheet would split them: then quoted (RFC 4180).
QString csv_text(const QString& s) {
    // Quoting is applied only when a separator, quote or line break is present: "a;b" becomes
    // "\"a;b\"", while "ab" stays bare.
    if (!s.contains(u';') && !s.contains(u'"') && !s.contains(u'\r') && !s.contains(u'\n'))
        return s;
    QString q = s;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

// Amounts as the export file writes them: shortest form, decimal comma, no grouping ("12,5").
QString amount_text(Money m) {
    // The magnitude is formatted without its sign, and the sign is added back at the end.
    // Otherwise a negative amount below one unit would have an integer part of 0 and lose its
    // minus.
    const long long a = m.raw() < 0 ? -m.raw() : m.raw();
    QString s = QString::number(a / Money::kScale);
    // The remainder is zero-padded to four digits and trailing zeros are then dropped: 5000
    // becomes "5", giving ",5". A zero remainder becomes empty, so no comma is written.
    QString frac = QStringLiteral("%1").arg(a % Money::kScale, 4, 10, QLatin1Char('0'));
    while (frac.endsWith(u'0'))
        frac.chop(1);
    if (!frac.isEmpty())
        s += u',' + frac;
    return m.raw() < 0 ? u'-' + s : s;
}

QString euro(Money sum) {
    return amount_text(sum) + QStringLiteral(" €");
}

void write_list(DataModule& dm, ExportLines& f, const ExportSelection& sel) {
    f.line(QStringLiteral("Projektkostenaufstellung;"));
    f.line(QStringLiteral("Benutzer: ") + dm.T_Stamm1.as_string(u"Vorname") + u' ' +
           dm.T_Stamm1.as_string(u"Name") + u';');
    f.line(QStringLiteral("Reisestation_von;Reisestation_bis;Tage;Reiseanlass;Reisestation;"
                          "Reisekosten_bar;Reisekosten_Rechnung;MwSt;Kunde;Kostenstelle;"));
    Cursor& trips = dm.T_Reise2;
    Cursor& stations = dm.T_ReiseStation2;
    Cursor& receipts = dm.T_Ausgaben2;
    // Filters and index fields are saved before being changed. The receipts' index is never
    // changed, so only its filter is saved.
    const QString trip_filter = trips.filter(), station_filter = stations.filter(),
                  receipt_filter = receipts.filter();
    const QString trip_index = trips.index_fields(), station_index = stations.index_fields();
    // The destructor runs both on normal return and when an exception leaves the loops, so the
    // shared cursors never stay on this export's filters.
    struct Restore {
        std::function<void()> f;
        ~Restore() {
            try {
                f();
            } catch (...) {
                // a destructor must not throw; the cursors are set again before their next use
            }
        }
    } restore{[&] {
        trips.set_index_fields(trip_index);
        trips.set_filter(trip_filter);
        stations.set_index_fields(station_index);
        stations.set_filter(station_filter);
        receipts.set_filter(receipt_filter);
    }};
    // Stations are listed in auton order within a trip, and trips by start date and time.
    stations.set_index_fields(QStringLiteral("auton"));
    trips.set_index_fields(QStringLiteral("Datum_von;Zeit_von"));
    trips.set_filter(sel.filter);
    // The column indexes are looked up once and reused for every receipt.
    const int cash = receipts.field_index(u"BetragEU_bar");
    const int invoice = receipts.field_index(u"BetragEU_Rech");
    const int vat = receipts.field_index(u"MwStEU");
    int done = 0;
    const int total = trips.record_count();
    for (trips.first(); !trips.eof(); trips.next()) {
        const QString trip_id = trips.as_string(u"Reise_ID");
        // A trip without an id is skipped, because its id would be spliced into the station
        // filter. Such trips are also not counted for progress.
        if (trip_id.isEmpty())
            continue;
        stations.set_filter(QStringLiteral("Reise_ID = ") + trip_id);
        for (stations.first(); !stations.eof(); stations.next()) {
            // The sums restart for each station. A station without an id still gets a line, with
            // zero amounts.
            Money bar, rech, mwst;
            const QString station_id = stations.as_string(u"ReiseStation_ID");
            if (!station_id.isEmpty()) {
                receipts.set_filter(QStringLiteral("Reise_ID = ") + trip_id +
                                    QStringLiteral(" and ReiseStation_ID = ") + station_id);
                for (receipts.first(); !receipts.eof(); receipts.next()) {
                    bar += Money::of(receipts.value(cash));
                    rech += Money::of(receipts.value(invoice));
                    mwst += Money::of(receipts.value(vat));
                }
            }
            const QDate von = stations.as_date(u"Datum_von"), bis = stations.as_date(u"Datum_bis");
            // The day count is inclusive: a station from the 3rd to the 5th gives 3. It is empty
            // if either date is invalid.
            const QString days =
                von.isValid() && bis.isValid() ? QString::number(von.daysTo(bis) + 1) : QString();
            QStringList cols{format_date(von),
                             format_date(bis),
                             days,
                             csv_text(stations.as_string(u"Reiseanlass")),
                             csv_text(stations.as_string(u"Reiseziel")),
                             euro(bar),
                             euro(rech),
                             euro(mwst),
                             csv_text(stations.as_string(u"Kunde")),
                             csv_text(stations.as_string(u"Kostenstelle"))};
            f.line(cols.join(u';') + u';');
        }
        // Every 100 trips, progress is reported against the filtered trip count and pending events
        // are processed.
        if (++done % 100 == 0) {
            dm.port().progress(done, total);
            dm.port().process_events();
        }
    }
}

} // namespace

bool exportiere_projektkosten(DataModule& dm, const QString& file, const ExportSelection& sel) {
    return write_export_file(dm, file, QStringLiteral("Information"),
                             [&](ExportLines& f) { write_list(dm, f, sel); });
}

} // namespace velunda
