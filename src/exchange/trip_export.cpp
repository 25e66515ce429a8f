/*
 * Writes the trip export file. The file holds a fixed header block, the current user's line, and
 * the field-name lists of the trip, station and receipt tables. Then come each selected trip with
 * its stations and each station's receipts, and finally "[ENDE]". write_export_file owns the file
 * and the result: it opens a QSaveFile, runs the body inside one transaction, keeps the file only
 * if the body finished, and shows one message. ExportLines encodes each line as Windows-1252, can
 * append a checksum, and throws WriteError on a short write, which ends the body. CursorScope
 * restores the three second cursors afterwards.
 */
#include "trip_export.h"

#include "base.h"
#include "cp1252.h"
#include "datamodule.h"
#include "rdt_format.h"

#include <QSaveFile>

namespace velunda {

const QString kNoticeLine =
    QStringLiteral("Velunda Reisekosten - Reisekostenabrechnung nach deutschem Steuerrecht");

QString with_extension(const QString& file, const QString& extension) {
    // The test is "contains", ignoring case, so "reise.RDT" is kept as it is, and so is
    // "a.rdt.bak".
    if (file.contains(extension, Qt::CaseInsensitive))
        return file;
    return file + extension;
}

namespace {

struct WriteError {};

// The fields a record of the table carries in the file: all but the record key.
QVector<int> file_fields(const TableDef& def) {
    // The record key is left out. The importer skips "auton" and gives every record a new key.
    QVector<int> idx;
    for (int i = 0; i < def.fields.size(); ++i)
        if (def.fields[i].name.compare(u"auton", Qt::CaseInsensitive) != 0)
            idx << i;
    return idx;
}

QString names_line(const TableDef& def, const QVector<int>& fields) {
    QString s;
    // Each name ends with "|", because split_values reads the texts before each "|".
    for (int i : fields)
        s += def.fields[i].name + u'|';
    return s;
}

QString values_line(const Cursor& c, const QVector<int>& fields) {
    const TableDef& def = c.def();
    QString s;
    for (int i : fields)
        s += rdt::escape_value(rdt::field_text(def.fields[i].type, c.value(i))) + u'|';
    return rdt::escape_breaks(s);
}

// Puts a cursor back the way the export found it.
class CursorScope {
public:
    explicit CursorScope(Cursor& c)
        : c_(c), filter_(c.filter()), index_name_(c.index_name()),
          index_fields_(c.index_name().isEmpty() ? c.index_fields() : QString()), row_(c.row_id()) {
    }
    ~CursorScope() {
        try {
            // A closed cursor has nothing to restore.
            if (!c_.is_open())
                return;
            if (!index_name_.isEmpty())
                c_.set_index_name(index_name_);
            else
                c_.set_index_fields(index_fields_);
            c_.set_filter(filter_);
            if (row_ != 0)
                c_.goto_row(row_);
        } catch (...) {
            // a destructor must not throw; the export's outcome is reported by its caller
        }
    }
    CursorScope(const CursorScope&) = delete;
    CursorScope& operator=(const CursorScope&) = delete;

private:
    Cursor& c_;
    QString filter_, index_name_, index_fields_;
    qint64 row_;
};

void write_file(DataModule& dm, ExportLines& w, const ExportSelection& sel) {
    w.line(rdt::header_line());
    w.line(rdt::kWarningLine);
    w.line(kNoticeLine);
    w.line(rdt::kVersion);
    w.line(version_text());
    w.line(rdt::kInit);
    w.line(rdt::kSeparatorLine);
    w.line(rdt::kBeginData);
    w.line(rdt::kPeriod);
    w.line(sel.from_text + u'|' + sel.to_text + u'|', true);
    w.line(rdt::kUser);
    {
        // The user line comes from T_Stamm1's current record. The import compares its fifth and
        // sixth values (Vorname, Name) with stored users.
        Cursor& u = dm.T_Stamm1;
        QString s;
        for (const char* name : {"Mandant", "Firma", "Abteilung", "Anrede", "Vorname", "Name"}) {
            const int i = u.field_index(QString::fromLatin1(name));
            s += rdt::escape_value(rdt::field_text(u.def().fields[i].type, u.value(i))) + u'|';
        }
        w.line(rdt::escape_breaks(s), true);
    }

    Cursor& trips = dm.T_Reise2;
    Cursor& stations = dm.T_ReiseStation2;
    Cursor& receipts = dm.T_Ausgaben2;
    // The scopes are created before the filters and indexes change. They are destroyed in reverse
    // order when the function returns or throws, and each one restores its cursor.
    CursorScope keep_trips(trips), keep_stations(stations), keep_receipts(receipts);
    const QVector<int> trip_fields = file_fields(trips.def());
    const QVector<int> station_fields = file_fields(stations.def());
    const QVector<int> receipt_fields = file_fields(receipts.def());
    w.line(rdt::kTripInit);
    w.line(names_line(trips.def(), trip_fields), true);
    w.line(rdt::kStationInit);
    w.line(names_line(stations.def(), station_fields), true);
    w.line(rdt::kReceiptInit);
    w.line(names_line(receipts.def(), receipt_fields), true);

    // Stations and receipts in the order of entry.
    stations.set_index_fields(QStringLiteral("auton"));
    receipts.set_index_fields(QStringLiteral("auton"));
    // Trips are read in order of start date, then start time.
    trips.set_index_fields(QStringLiteral("Datum_von;Zeit_von"));
    trips.set_filter(sel.filter);
    // The total is counted under the selection filter, for the progress display.
    const int total = trips.record_count();
    int done = 0;
    for (trips.first(); !trips.eof(); trips.next()) {
        w.line(rdt::kTrip);
        w.line(values_line(trips, trip_fields), true);
        const QString trip_id = trips.as_string(u"Reise_ID");
        if (!trip_id.isEmpty()) {
            stations.set_filter(QStringLiteral("Reise_ID = ") + trip_id);
            for (stations.first(); !stations.eof(); stations.next()) {
                w.line(rdt::kStation);
                w.line(values_line(stations, station_fields), true);
                const QString station_id = stations.as_string(u"ReiseStation_ID");
                if (station_id.isEmpty())
                    continue;
                receipts.set_filter(QStringLiteral("Reise_ID = ") + trip_id +
                                    QStringLiteral(" and ReiseStation_ID = ") + station_id);
                // A station without receipts gets no "[AUSGABEN]" marker. When receipts exist,
                // their values lines follow the single marker directly.
                if (receipts.is_empty())
                    continue;
                w.line(rdt::kReceipts);
                for (receipts.first(); !receipts.eof(); receipts.next())
                    w.line(values_line(receipts, receipt_fields), true);
            }
        }
        w.line(rdt::kTripEnd);
        // Progress is reported, and events are processed, on every 100th trip. For example, 250
        // trips report at 100 and at 200.
        if (++done % 100 == 0) {
            dm.port().progress(done, total);
            dm.port().process_events();
        }
    }
    w.line(rdt::kEnd);
}

} // namespace

void ExportLines::line(const QString& text, bool with_checksum) {
    QByteArray bytes = cp1252::encode(text);
    // The checksum is taken over the encoded bytes, before CR LF is added.
    if (with_checksum)
        rdt::get_checksum(bytes);
    bytes += "\r\n";
    // A short write throws WriteError, which write_export_file catches, so the export ends.
    if (f_.write(bytes) != bytes.size())
        throw WriteError{};
}

bool write_export_file(DataModule& dm, const QString& file, const QString& success_caption,
                       const std::function<void(ExportLines&)>& body) {
    bool ok = false;
    {
        QSaveFile out(file);
        try {
            if (out.open(QIODevice::WriteOnly)) {
                ExportLines lines(out);
                // One snapshot of the tables, and one lock instead of one per statement;
                // nothing is written, so it is rolled back.
                Transaction snapshot(dm.engine);
                body(lines);
                ok = out.commit();
            }
        } catch (const WriteError&) {
            // every failure leaves ok false: the one export error message follows below
        } catch (const std::exception&) { // the engine's errors and any other
        } catch (const Abort&) {          // a refusal has shown its message; ok stays false
        }
        if (!ok)
            out.cancelWriting();
    }
    // The progress display is cleared after every outcome, before the message appears.
    dm.port().progress(0, 0);
    if (!ok) {
        dm.port().message(QStringLiteral("Fehler"),
                          QStringLiteral("Fehler beim Exportieren der Reisedaten aufgetreten."),
                          Buttons::Ok);
        return false;
    }
    dm.port().message(success_caption, QStringLiteral("Reisedaten erfolgreich exportiert."),
                      Buttons::Ok);
    return true;
}

bool exportiere_reisen(DataModule& dm, const QString& file, const ExportSelection& selection) {
    return write_export_file(dm, file, QStringLiteral("Info"),
                             [&](ExportLines& w) { write_file(dm, w, selection); });
}

} // namespace velunda
