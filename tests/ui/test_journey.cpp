/*
 * Drives the real main window through one whole trip: a trip, two stations and three receipts are
 * entered by clicks and typing, and each step checks the defaults, the cursor states and the
 * automatic saves. The stored records are then read through the second cursors of the data module,
 * and the calculated totals are compared with the labels of the window. At the end velunda-cli
 * builds the same trip in the same database, and the helper differences compares the two trips
 * field by field, leaving out the record keys. The helper cli_trip returns the new trip's id, or 0
 * when its last command fails.
 */
#include "ui_fixture.h"

using namespace velunda;
using namespace velunda::test;
using N = Navigator::Btn;

class Journey : public QObject {
    Q_OBJECT
private slots:
    void trip_with_two_stations_and_receipts();
};

namespace {
// The same trip as the journey below, entered with velunda-cli into the window's database.
int cli_trip(UiFixture& f) {
    // Every command runs against the window's database and program folder, with a fixed time so
    // the dates it fills in can match those the window set.
    const QStringList base{QStringLiteral("--db"),          f.db.db_dir(),
                           QStringLiteral("--program-dir"), f.db.dir(),
                           QStringLiteral("--now"),         QStringLiteral("02.03.2026 10:00")};
    // Reads a new record id from the command's output, e.g. the line "STATUS: Reise_ID=7" gives
    // "7"; without such a line it returns an empty string.
    auto number = [](const CliResult& r, const char* column) {
        const QString tag = QStringLiteral("STATUS: %1=").arg(QString::fromLatin1(column));
        for (const QString& line : r.out.split(u'\n'))
            if (line.startsWith(tag))
                return line.mid(tag.size()).trimmed();
        return QString();
    };
    auto run = [&](const QStringList& args) {
        // A failing command only logs its output and error text; the result is still returned, so
        // the next commands run with whatever id was read.
        const CliResult r = run_cli(base + args);
        if (r.code != 0)
            qWarning("%s\n%s", qPrintable(r.out), qPrintable(r.err));
        return r;
    };
    const QString trip =
        number(run({QStringLiteral("trip-add"), QStringLiteral("Datum_bis=04.03.2026"),
                    QStringLiteral("Firmen_PKW=true")}),
               "Reise_ID");
    const QString st1 =
        number(run({QStringLiteral("station-add"), trip, QStringLiteral("Datum_bis=03.03.2026"),
                    QStringLiteral("Kunde=Müller GmbH"), QStringLiteral("Reiseziel=München"),
                    QStringLiteral("Reiseanlass=Kundenbesuch"), QStringLiteral("km-Stand=10000"),
                    QStringLiteral("Entfernung=120")}),
               "ReiseStation_ID");
    run({QStringLiteral("receipt-add"), trip, st1, QStringLiteral("Typ=10"),
         QStringLiteral("BelegNr=1"), QStringLiteral("Betrag_bar=59,50")});
    run({QStringLiteral("receipt-add"), trip, st1, QStringLiteral("Typ=20"),
         QStringLiteral("BelegNr=2"), QStringLiteral("Datum=02.03.2026"),
         QStringLiteral("Betrag_bar=89,00")});
    // Neither a date nor a km-Stand is given here; the later field comparison needs the CLI to
    // reach the same values the window filled in for the second station.
    const QString st2 =
        number(run({QStringLiteral("station-add"), trip, QStringLiteral("Kunde=Huber AG"),
                    QStringLiteral("Reiseziel=Augsburg"), QStringLiteral("Reiseanlass=Messe"),
                    QStringLiteral("Entfernung=70")}),
               "ReiseStation_ID");
    const CliResult last = run({QStringLiteral("receipt-add"), trip, st2, QStringLiteral("Typ=30"),
                                QStringLiteral("BelegNr=3"), QStringLiteral("Betrag_bar=12,00")});
    // Only the last command's exit code decides success; the caller needs a positive id.
    return last.code == 0 ? trip.toInt() : 0;
}

// Every column of two records of a table, the record keys aside; the differing ones.
QStringList differences(DataModule& dm, Table t, const QString& a, const QString& b,
                        const QStringList& keys) {
    // Two cursors on the same table, each filtered to one record, so the fields can be read side
    // by side.
    Cursor x(dm.engine), y(dm.engine);
    for (auto [c, f] : {std::pair{&x, a}, std::pair{&y, b}}) {
        c->set_path(dm.table_path(t));
        c->set_filter(f);
        c->open();
    }
    QStringList out;
    if (x.record_count() != 1 || y.record_count() != 1)
        return {QStringLiteral("records: %1, %2").arg(x.record_count()).arg(y.record_count())};
    // The fields come from the first cursor's definition; both cursors are on the same table. A
    // differing field gives "name: first / second".
    for (const auto& field : x.def().fields)
        if (!keys.contains(field.name) && x.value(field.name) != y.value(field.name))
            out << field.name + QStringLiteral(": ") + x.value(field.name).toString() +
                       QStringLiteral(" / ") + y.value(field.name).toString();
    return out;
}
} // namespace

void Journey::trip_with_two_stations_and_receipts() {
    UiFixture f;
    f.start();
    const FormWidgets t = f.form();
    // The fixture starts with an empty trip table.
    QCOMPARE(t.trip_count->text(), QStringLiteral("0 Datensätze"));
    QCOMPARE(f.w->windowTitle(), QStringLiteral("Velunda Reisekosten - Erika Muster"));

    // Insert fills the new trip and its first station with defaults: the dates, the times 08:00 to
    // 16:30, the vehicle, 100 percent for the allowance and the country.
    f.click(t.trip_nav, N::Insert);
    QCOMPARE(t.datum_von->value(), QDate(2026, 3, 2));
    QCOMPARE(t.datum_bis->value(), QDate(2026, 3, 2));
    QCOMPARE(t.zeit_von->text(), QStringLiteral("08:00"));
    QCOMPARE(t.zeit_bis->text(), QStringLiteral("16:30"));
    QCOMPARE(t.pkw->currentText(), QStringLiteral("Golf M-EM 42"));
    QCOMPARE(f.cost().findChild<QLineEdit*>(QStringLiteral("spesenProzent"))->text(),
             QStringLiteral("100"));
    QCOMPARE(t.st_datum_von->value(), QDate(2026, 3, 2));
    QCOMPARE(t.land->currentText(), QStringLiteral("Deutschland"));

    f.pick_date(t.datum_bis, QDate(2026, 3, 4));
    f.leave(t.datum_bis);
    // The click lands 5 pixels from the left edge, at the height's middle.
    QTest::mouseClick(t.firmen_pkw, Qt::LeftButton, {}, QPoint(5, t.firmen_pkw->height() / 2));
    QVERIFY(f.dm().T_Reise1.as_bool(u"Firmen_PKW"));      // fuel is paid with a company car
    QCOMPARE(t.st_datum_bis->value(), QDate(2026, 3, 4)); // the first station follows the trip
    f.pick_date(t.st_datum_bis, QDate(2026, 3, 3));
    f.leave(t.st_datum_bis);
    f.type(t.kunde, QStringLiteral("Müller GmbH"));
    f.leave(t.kunde);
    f.type(t.reiseziel, QStringLiteral("München"));
    f.leave(t.reiseziel);
    f.type(t.anlass, QStringLiteral("Kundenbesuch"));
    f.leave(t.anlass);
    f.type(t.km_stand, QStringLiteral("10000"));
    f.leave(t.km_stand);
    // Still null: nothing has been saved before the distance is entered.
    QVERIFY(f.dm().T_Reise1.is_null(u"auton"));
    f.type(t.entfernung, QStringLiteral("120"));
    f.leave(t.entfernung);
    // The end reading is the start reading plus the distance: 10000 + 120 = 10120.
    QCOMPARE(t.km_stand_ende->text(), QStringLiteral("10120"));
    // the automatic first save stored the trip; the station waits for its own save
    QVERIFY(f.dm().T_Reise1.as_int(u"auton") > 0);
    QCOMPARE(f.dm().T_Reise1.state(), Cursor::State::Edit);
    QCOMPARE(f.dm().T_ReiseStation1.state(), Cursor::State::Insert);
    // The receipt grid stays disabled while the station is still being inserted.
    QVERIFY(!f.grid()->isEnabled());

    f.click(t.station_nav, N::Post);
    QCOMPARE(f.dm().T_ReiseStation1.state(), Cursor::State::Browse);
    // Only after the station is posted and put back into edit does the grid become enabled.
    f.click(t.station_nav, N::Edit);
    f.tab(QStringLiteral("&Tanken"));
    QVERIFY(f.grid()->isEnabled());
    f.grid_type(0, ExpenseArea::BelegNr, QStringLiteral("1"));
    // The name column is taken from the chosen tab, not typed.
    QCOMPARE(f.receipts()->index(0, ExpenseArea::Name).data().toString(), QStringLiteral("Tanken"));
    f.grid_type(0, ExpenseArea::Bar, QStringLiteral("59,50"));
    f.click(f.receipt_nav(), N::Post);
    // After a receipt is posted, trip and station stay in edit, and Post is the only button either
    // navigator shows.
    QCOMPARE(t.trip_nav->shown(), QList<N>{N::Post});
    QCOMPARE(t.station_nav->shown(), QList<N>{N::Post});

    f.tab(QStringLiteral("&Hotel"));
    f.grid_type(0, ExpenseArea::BelegNr, QStringLiteral("2"));
    QCOMPARE(f.receipts()->index(0, ExpenseArea::Name).data().toString(), QStringLiteral("Hotel"));
    // Typing "+" in the date column becomes a date, here 02.03.2026.
    f.grid_type(0, ExpenseArea::Datum, QStringLiteral("+"));
    QCOMPARE(f.receipts()->index(0, ExpenseArea::Datum).data().toString(),
             QStringLiteral("02.03.2026"));
    f.grid_type(0, ExpenseArea::Bar, QStringLiteral("89,00"));
    f.click(f.receipt_nav(), N::Post);
    f.click(t.trip_nav, N::Post);
    QCOMPARE(f.dm().T_Reise1.state(), Cursor::State::Browse);
    QCOMPARE(t.trip_count->text(), QStringLiteral("1 Datensätze"));

    // the second station
    f.click(t.trip_nav, N::Edit);
    f.click(t.station_nav, N::Insert);
    // The new station begins on 04.03.2026, the day after the first one ends, and takes over its
    // end reading 10120 as its start.
    QCOMPARE(t.st_datum_von->value(), QDate(2026, 3, 4));
    QCOMPARE(t.st_datum_bis->value(), QDate(2026, 3, 4));
    QCOMPARE(t.km_stand->text(), QStringLiteral("10120"));
    f.enter_station(QStringLiteral("Huber AG"), QStringLiteral("Augsburg"), QStringLiteral("Messe"),
                    QStringLiteral("70"));
    // a new station of a stored trip is stored at once and stays open
    QVERIFY(f.dm().T_ReiseStation1.as_int(u"auton") > 0);
    QCOMPARE(f.dm().T_ReiseStation1.state(), Cursor::State::Edit);
    f.tab(QStringLiteral("&Parken"));
    f.grid_type(0, ExpenseArea::BelegNr, QStringLiteral("3"));
    f.grid_type(0, ExpenseArea::Bar, QStringLiteral("12,00"));
    // Posting the trip also closes the open station: both cursors are in Browse afterwards.
    f.click(t.trip_nav, N::Post);
    QCOMPARE(f.dm().T_Reise1.state(), Cursor::State::Browse);
    QCOMPARE(f.dm().T_ReiseStation1.state(), Cursor::State::Browse);

    // what is stored
    Cursor& r2 = f.dm().T_Reise2;
    // The second cursor reads the table apart from the window's cursor, so what is checked is what
    // was stored.
    r2.set_filter(QStringLiteral("Mandant = 1"));
    QCOMPARE(r2.record_count(), 1);
    const int trip = r2.as_int(u"Reise_ID");
    QCOMPARE(r2.as_date(u"Datum_bis"), QDate(2026, 3, 4));
    Cursor& s2 = f.dm().T_ReiseStation2;
    s2.set_filter(QStringLiteral("Reise_ID = %1").arg(trip));
    // Ordering by start date makes first() the Müller GmbH station.
    s2.set_index_name(QStringLiteral("Datum_von"));
    QCOMPARE(s2.record_count(), 2);
    s2.first();
    QCOMPARE(s2.as_string(u"Kunde"), QStringLiteral("Müller GmbH"));
    QCOMPARE(s2.as_date(u"Datum_bis"), QDate(2026, 3, 3));
    QCOMPARE(s2.as_int(u"km-Stand_Ende"), 10120);
    const int st1 = s2.as_int(u"ReiseStation_ID");
    s2.next();
    QCOMPARE(s2.as_string(u"Kunde"), QStringLiteral("Huber AG"));
    QCOMPARE(s2.as_int(u"Entfernung"), 70);
    const int st2 = s2.as_int(u"ReiseStation_ID");
    Cursor& a2 = f.dm().T_Ausgaben2;
    a2.set_filter(QStringLiteral("Reise_ID = %1 and Typ <= 60").arg(trip));
    // Sorted by receipt number 1, 2, 3, so the types read 10, 20, 30 in turn.
    a2.set_index_fields(QStringLiteral("BelegNr"));
    QCOMPARE(a2.record_count(), 3);
    a2.first();
    QCOMPARE(a2.as_int(u"Typ"), 10);
    QCOMPARE(a2.as_int(u"ReiseStation_ID"), st1);
    QCOMPARE(a2.as_float(u"Betrag_bar"), 59.5);
    a2.next();
    QCOMPARE(a2.as_int(u"Typ"), 20);
    QCOMPARE(a2.as_date(u"Datum"), QDate(2026, 3, 2));
    a2.next();
    QCOMPARE(a2.as_int(u"Typ"), 30);
    QCOMPARE(a2.as_int(u"ReiseStation_ID"), st2);
    // The first save came before the second station: the station check names the open day.
    QCOMPARE(f.messages(), QStringList{QStringLiteral("Achtung: Für den 04.03.2026 existiert keine "
                                                      "Reise-Station.\r\nBerechnung wurde "
                                                      "abgebrochen.")});
    // the totals the calculation stored are what the window shows
    r2.refresh();
    // The three cash amounts: 59.50 + 89.00 + 12.00 = 160.50.
    QCOMPARE(r2.as_float(u"Ausgaben_EU"), 160.5);
    // Only the receipt entered on the first tab counts here: 59.50.
    QCOMPARE(r2.as_float(u"Summe_EU_Tanken_bar"), 59.5);
    QCOMPARE(f.cost().findChild<QLabel*>(QStringLiteral("ausgaben"))->text(),
             QStringLiteral("160,50 €"));
    QCOMPARE(f.area().findChild<QLabel*>(QStringLiteral("sum_Tanken_bar"))->text(),
             QStringLiteral("59,50 €"));
    QCOMPARE(f.area().findChild<QLabel*>(QStringLiteral("sum_Hotel_bar"))->text(),
             QStringLiteral("89,00 €"));
    QCOMPARE(f.cost().findChild<QLabel*>(QStringLiteral("auszahlbar"))->text(),
             money_text(r2.value(u"Auszahlungssumme_EU")) + QStringLiteral(" €"));
    QCOMPARE(f.cost().findChild<QLabel*>(QStringLiteral("spesen"))->text(),
             money_text(r2.value(u"Spesen_EU")) + QStringLiteral(" €"));
    // From 02.03.2026 08:00 to 04.03.2026 16:30 is 48 + 8.5 = 56.5 hours.
    QCOMPARE(f.cost().findChild<QLabel*>(QStringLiteral("reisedauer"))->text(),
             QStringLiteral("56,50"));
    QVERIFY(r2.as_float(u"Spesen_EU") > 0);
    // The payout adds the allowance and the mileage money to the expenses.
    QCOMPARE(r2.as_float(u"Auszahlungssumme_EU"),
             160.5 + r2.as_float(u"Spesen_EU") + r2.as_float(u"km-Geld_EU"));

    // velunda-cli builds the same trip through the same service and stores the same totals
    const int cli = cli_trip(f);
    QVERIFY(cli > 0);
    const QString a = QStringLiteral("Reise_ID = %1").arg(trip),
                  b = QStringLiteral("Reise_ID = %1").arg(cli);
    // The auton and Reise_ID keys differ between the two trips and are left out of the comparison.
    QCOMPARE(differences(f.dm(), Table::Reise, a, b,
                         {QStringLiteral("auton"), QStringLiteral("Reise_ID")}),
             QStringList());
    // The CLI stations have other ids, so each window station is paired by its start date: y
    // selects 02.03.2026 for st1 and 04.03.2026 for st2.
    for (const auto& [x, y] : {std::pair{st1, 0}, std::pair{st2, 1}}) {
        const QString order = y == 0 ? QStringLiteral("Datum_von = '02.03.2026'")
                                     : QStringLiteral("Datum_von = '04.03.2026'");
        QCOMPARE(differences(f.dm(), Table::ReiseStation,
                             QStringLiteral("ReiseStation_ID = %1").arg(x),
                             b + QStringLiteral(" and ") + order,
                             {QStringLiteral("auton"), QStringLiteral("Reise_ID"),
                              QStringLiteral("ReiseStation_ID")}),
                 QStringList());
    }
    // The CLI trip must hold the same three receipts of the same filter.
    QCOMPARE(f.count(Table::Ausgaben, b + QStringLiteral(" and Typ <= 60")), 3);
}

QTEST_MAIN(Journey)
#include "test_journey.moc"
