// The editing service without a window: initial values, free days, copies, checks, the odometer
// arithmetic, customer defaults, the mode machine and the faults found entering trips by hand.
#include "fixture.h"
#include "reisetage.h"
#include "trip_service.h"
#include "type_ahead.h"

using namespace velunda;
using namespace velunda::test;

// Registers Nav as a Qt metatype so that QList<Nav> can serve as a QTest data column in
// availability_data and be compared with QTEST in availability.
Q_DECLARE_METATYPE(Nav)

namespace {
// Five consecutive days, used as d2 to d6 throughout. A new trip starts on d2, and the '#' key and
// a current copy also give d2, so the tests treat d2 as today; the copy rows say d3 is a Tuesday.
const QDate d2(2026, 3, 2), d3(2026, 3, 3), d4(2026, 3, 4), d5(2026, 3, 5), d6(2026, 3, 6);

// A fresh database with a rate set for Germany, a complete user and the service over it.
struct Fx {
    // Declared before svc because members are built in declaration order, and svc's initializer
    // calls db.dm() and db.port(), which must already exist.
    TestDb db;
    // The service works on the data module and talks through the port; the tests read the port's
    // collected texts and queue its answers (answer_next, set_yes_to_all) before the call that
    // asks.
    TripService svc{db.dm(), db.port()};

    // Builds the rules, the rate and the user before svc.install_rules and read_working_days run.
    // copy_dates changes the user's days afterwards and calls read_working_days again before
    // copying.
    Fx() {
        install_calc_rules(dm());
        // The rate's km_Pauschalex1_Limit of 20 reappears on stations: copy_dates and
        // customer_defaults both expect 20.0 there. reversed_trip_asks_to_exchange expects a
        // positive Spesen_EU, which needs some rate for "D".
        add_rate(dm(), QStringLiteral("D"), QStringLiteral("Deutschland"), QDate(2020, 1, 1), {},
                 {{"MwSt", 19.0},
                  {"MwStHotel", 7.0},
                  {"bis_24", 14.0},
                  {"ab_24", 28.0},
                  {"km_Pauschale1", 0.30},
                  {"km_Pauschalex1_Limit", 20.0}});
        // insert_initial_values expects the trip's PKW field to be "Golf M-EM 42", the car and its
        // plate joined by a space.
        set_user(dm(), {{"Name", QStringLiteral("Muster")},
                        {"Vorname", QStringLiteral("Erika")},
                        {"PKW", QStringLiteral("Golf")},
                        {"PKW_KZ", QStringLiteral("M-EM 42")}});
        // Runs only after the rules and rates are in the data module, so the service can install
        // its rules against them.
        svc.install_rules();
        svc.read_working_days();
        // Trips are browsed in start-date order and only those of Mandant 1, the user whose
        // customer record wins in customer_defaults.
        dm().T_Reise1.set_index_name(QStringLiteral("Datum_von"));
        dm().T_Reise1.set_filter(QStringLiteral("Mandant = 1"));
        // Stations are ordered by start date, so station_lines and open_station_at(1) follow the
        // stations' dates.
        dm().T_ReiseStation1.set_index_name(QStringLiteral("Datum_von"));
    }
    DataModule& dm() { return db.dm(); }
    Cursor& r() { return dm().T_Reise1; }
    Cursor& s() { return dm().T_ReiseStation1; }
    // Returns every text the port has shown since its last clear. Tests that expect nothing from
    // one step call db.port().clear() just before that step.
    QStringList messages() { return db.port().texts(); }
    Cursor& a() { return dm().T_Ausgaben1; }

    // A new trip 03.–05.03. whose station (04.–05.03., "Ziel K") is stored and open for receipts
    // of the given type, as the receipt grid shows them.
    void open_receipts(int type) {
        // QVERIFY leaves its function with a plain return on failure; the lambda gives it a void
        // function to leave, so a failure is recorded and the helper still goes on.
        [&] { QVERIFY(svc.insert_trip()); }();
        // The trip runs d3 to d5 and the station d4 to d5. These are the dates the '+' and '-'
        // keys later give in receipt_date_keys.
        r().set_value(u"Datum_von", d3);
        r().set_value(u"Datum_bis", d5);
        s().set_value(u"Datum_von", d4);
        s().set_value(u"Datum_bis", d5);
        // Customer "K" makes the destination "Ziel K", the place hospitality_details expects as
        // the default.
        fill_station(QStringLiteral("K"));
        // prepare_receipts stores the new trip and station before receipts can be added. It
        // returns false while the station is incomplete, as receipts_store_the_new_station_first
        // shows.
        [&] { QVERIFY(svc.prepare_receipts()); }();
        // The type set here decides which receipts add_receipt creates; the filter below limits
        // the receipt cursor to that same type, as the grid shows it.
        svc.set_expense_type(type);
        a().set_filter(svc.receipt_filter(type));
    }

    // Fills the fields a station needs to be stored. The default distance of 50 is what copy_dates
    // expects on the copied station, and the destination is always "Ziel " followed by the
    // customer.
    void fill_station(const QString& kunde, int entfernung = 50) {
        s().set_value(u"Kunde", kunde);
        s().set_value(u"Reiseziel", QStringLiteral("Ziel ") + kunde);
        s().set_value(u"Reiseanlass", QStringLiteral("Besuch"));
        s().set_value(u"Entfernung", entfernung);
    }
    // A stored trip with one station per range, entered through the service.
    int enter_trip(const QDate& von, const QDate& bis, const QList<std::pair<QDate, QDate>>& st) {
        // Same lambda as in open_receipts. Here it is required, because enter_trip returns an int
        // and a bare QVERIFY return would not compile.
        [&] { QVERIFY(svc.insert_trip()); }();
        r().set_value(u"Datum_von", von);
        r().set_value(u"Datum_bis", bis);
        // Read right after insert_trip and returned unchanged, so callers rely on the number given
        // at insert being the one the stored trip keeps.
        const int trip = r().as_int(u"Reise_ID");
        // insert_trip already opens the first station, so only the second and later ranges need
        // insert_station. Customers are named K1, K2, … in range order. Return values are not
        // checked, so a refused save goes unnoticed here.
        for (int i = 0; i < st.size(); ++i) {
            if (i > 0)
                svc.insert_station();
            s().set_value(u"Datum_von", st[i].first);
            s().set_value(u"Datum_bis", st[i].second);
            fill_station(QStringLiteral("K%1").arg(i + 1));
            svc.prepare_receipts();
            svc.save_station();
        }
        // With no ranges, the station that insert_trip opened is dropped so the trip is stored
        // without one.
        if (st.isEmpty())
            svc.cancel_station();
        svc.save_trip();
        return trip;
    }
};
} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data supplies the rows that
// the slot of the same name reads with QFETCH and QTEST.
class TripServiceTest : public QObject {
    Q_OBJECT
private slots:
    void insert_initial_values();
    void free_day_scan_data();
    void free_day_scan();
    void copy_dates_data();
    void copy_dates();
    void station_checks_data();
    void station_checks();
    void odometer_data();
    void odometer();
    void customer_defaults();
    void availability_data();
    void availability();
    void delete_cascades_in_one_step();
    // faults found entering trips by hand
    void refused_save_keeps_must_save();
    void cancelled_new_trip_leaves_no_station();
    void counter_repair_skips_left_over_stations();
    void reversed_trip_asks_to_exchange_data();
    void reversed_trip_asks_to_exchange();
    void problem_line_belongs_to_its_trip();
    void empty_database_says_how_to_begin();
    void receipts_store_the_new_station_first();
    // receipt grid and type-ahead
    void receipt_first_key_data();
    void receipt_first_key();
    void receipt_date_keys_data();
    void receipt_date_keys();
    void clear_receipt_amounts();
    void hospitality_details_data();
    void hospitality_details();
    void type_ahead_data();
    void type_ahead();
    void country_by_code_then_name_data();
    void country_by_code_then_name();
    void station_overview();
};

void TripServiceTest::insert_initial_values() {
    Fx f;
    // A new trip starts on d2 from 8:00 to 16:30, at 100 percent, not private, with vehicle type
    // 1. Its first station starts in Insert state with the same Reise_ID and country "D".
    QVERIFY(f.svc.insert_trip());
    QCOMPARE(f.r().state(), Cursor::State::Insert);
    QCOMPARE(f.r().as_date(u"Datum_von"), d2);
    QCOMPARE(f.r().as_date(u"Datum_bis"), d2);
    QCOMPARE(f.r().as_time(u"Zeit_von"), QTime(8, 0));
    QCOMPARE(f.r().as_time(u"Zeit_bis"), QTime(16, 30));
    QCOMPARE(f.r().as_string(u"PKW"), QStringLiteral("Golf M-EM 42"));
    QCOMPARE(f.r().as_int(u"Spesen_Prozent"), 100);
    QCOMPARE(f.r().as_float(u"km_Prozent"), 100.0);
    QCOMPARE(f.r().as_bool(u"Privat"), false);
    QCOMPARE(f.r().as_int(u"Fahrzeug_Typ"), 1);
    QCOMPARE(f.s().state(), Cursor::State::Insert);
    QCOMPARE(f.s().as_int(u"Reise_ID"), f.r().as_int(u"Reise_ID"));
    QCOMPARE(f.s().as_date(u"Datum_von"), d2);
    QCOMPARE(f.s().as_string(u"Land"), QStringLiteral("D"));
    QCOMPARE(f.s().as_bool(u"Ue_Pauschale"), false);
    QVERIFY(!f.svc.insert_trip()); // one new trip at a time
    QVERIFY(f.messages().isEmpty());
}

void TripServiceTest::free_day_scan_data() {
    QTest::addColumn<QDate>("trip_to");
    QTest::addColumn<QList<QDate>>("covered"); // one-day stations
    QTest::addColumn<QDate>("von");
    QTest::addColumn<QDate>("bis");
    // A trip d3–d5 with a one-day station on d3 leaves d4 and d5 free, so the scan returns d4 to
    // d5.
    QTest::newRow("one station on the 3rd") << d5 << QList<QDate>{d3} << d4 << d5;
    // For a trip d3–d6 with stations on d3 and d5, the first free day is d4 and the covered d5
    // ends the run, giving d4 to d4.
    QTest::newRow("the scan stops at the next covered day")
        << d6 << QList<QDate>{d3, d5} << d4 << d4;
    QTest::newRow("a gap at the start") << d5 << QList<QDate>{d4} << d3 << d3;
    // Trip d3–d4 with both days covered: no free day, so both ends come back as invalid dates.
    QTest::newRow("every day taken") << d4 << QList<QDate>{d3, d4} << QDate() << QDate();
}

// Each covered day becomes a one-day station of a trip from d3 to trip_to. The stored trip is
// reopened and put into edit before the scan, and only the first free run is compared.
void TripServiceTest::free_day_scan() {
    QFETCH(QDate, trip_to);
    QFETCH(QList<QDate>, covered);
    Fx f;
    QList<std::pair<QDate, QDate>> st;
    for (const QDate& d : covered)
        st.append({d, d});
    const int trip = f.enter_trip(d3, trip_to, st);
    QVERIFY(f.svc.open_trip(trip));
    QVERIFY(f.svc.edit_trip());
    const TripService::FreeDays free = f.svc.scan_free_days();
    QTEST(free.first, "von");
    QTEST(free.last, "bis");
}

// The trip d3–d4 lasts two days, and each copy keeps that length. Mo–Fr: the first working day
// after Wednesday is Thursday d5, so d5–d6. Only Mo and Di: the next Monday, 9th to 10th. No
// working days: simply the next day. A current copy starts today, d2–d3.
void TripServiceTest::copy_dates_data() {
    QTest::addColumn<QString>("working"); // the user's working days
    QTest::addColumn<bool>("today");
    QTest::addColumn<QDate>("von");
    QTest::addColumn<QDate>("bis");
    // the trip runs Tuesday 03.03. to Wednesday 04.03.2026
    QTest::newRow("next working day") << QStringLiteral("Mo Di Mi Do Fr") << false << d5 << d6;
    QTest::newRow("over the weekend")
        << QStringLiteral("Mo Di") << false << QDate(2026, 3, 9) << QDate(2026, 3, 10);
    QTest::newRow("no working day: the next day") << QString() << false << d5 << d6;
    QTest::newRow("current copy: today") << QStringLiteral("Mo Di Mi Do Fr") << true << d2 << d3;
}

void TripServiceTest::copy_dates() {
    QFETCH(QString, working);
    QFETCH(bool, today);
    Fx f;
    QVariantMap days;
    // A day counts as working when its two-letter name occurs in the string. An empty string
    // therefore marks all seven days as not working.
    for (const char* d : {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"})
        days.insert(QString::fromLatin1(d), working.contains(QString::fromLatin1(d)));
    set_user(f.dm(), days);
    // Must follow set_user. The service read the old days in the fixture's constructor, and only
    // this call makes the new ones count for the copy.
    f.svc.read_working_days();
    const int trip = f.enter_trip(d3, d4, {{d3, d4}});
    QVERIFY(f.svc.open_trip(trip));
    // The copy is compared on both the trip and its first station. It keeps customer, distance and
    // km limit, but it gets a new Reise_ID.
    QVERIFY(f.svc.copy_trip(today));
    QTEST(f.r().as_date(u"Datum_von"), "von");
    QTEST(f.r().as_date(u"Datum_bis"), "bis");
    QTEST(f.s().as_date(u"Datum_von"), "von");
    QTEST(f.s().as_date(u"Datum_bis"), "bis");
    QCOMPARE(f.s().as_string(u"Kunde"), QStringLiteral("K1"));
    QCOMPARE(f.s().as_int(u"Entfernung"), 50);
    QCOMPARE(f.s().as_float(u"km_Pauschalex1_Limit"), 20.0);
    QVERIFY(f.r().as_int(u"Reise_ID") != trip);
}

// Each row changes one field of a stored station before saving. Negative numbers are refused with
// a message naming the field's label, an empty destination is refused, five passengers are stored
// with a warning, and four are stored silently.
void TripServiceTest::station_checks_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("stored");
    // %1 takes the label as shown to the user, such as 'km-Stand Beginn', not the column name.
    const QString neg = QStringLiteral("Fehler: Bitte prüfen Sie Ihre Eingabe im Feld '%1'\r\n"
                                       "Negative Werte sind als Eingabe nicht zulässig.");
    QTest::newRow("empty destination")
        << QStringLiteral("Reiseziel") << QVariant()
        << QStringLiteral("Achtung: Bitte geben Sie vor dem Abspeichern der Reisestation die "
                          "Daten vollständig ein.")
        << false;
    QTest::newRow("negative start odometer") << QStringLiteral("km-Stand") << QVariant(-1)
                                             << neg.arg(QStringLiteral("km-Stand Beginn")) << false;
    QTest::newRow("negative private distance")
        << QStringLiteral("Entfernung_Privat") << QVariant(-5)
        << neg.arg(QStringLiteral("Entfernung privat")) << false;
    QTest::newRow("negative dinners") << QStringLiteral("Anz_Abend_Pausch") << QVariant(-2)
                                      << neg.arg(QStringLiteral("Abendessenpauschale")) << false;
    QTest::newRow("five passengers are stored with a warning")
        << QStringLiteral("Mitfahrer_Zahl") << QVariant(5)
        << QStringLiteral("Fehler: Bitte prüfen Sie Ihre Eingabe im Feld 'Anzahl Mitfahrer'\r\n"
                          "Der eingegebene Wert scheint unplausibel.")
        << true;
    QTest::newRow("four passengers")
        << QStringLiteral("Mitfahrer_Zahl") << QVariant(4) << QString() << true;
}

void TripServiceTest::station_checks() {
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(QString, message);
    QFETCH(bool, stored);
    Fx f;
    const int trip = f.enter_trip(d3, d3, {{d3, d3}});
    QVERIFY(f.svc.open_trip(trip));
    QVERIFY(f.svc.edit_trip());
    QVERIFY(f.svc.edit_station());
    // Cleared after enter_trip, so only the messages of this save_station are compared.
    f.db.port().clear();
    f.s().set_value(field, value);
    QCOMPARE(f.svc.save_station(), stored);
    QCOMPARE(f.messages(), message.isEmpty() ? QStringList() : QStringList{message});
    // A refused save leaves the station in editing; a stored one leaves it browsing, so the two
    // states must mirror the stored flag.
    QCOMPARE(f.s().editing(), !stored);
    // The filter is built from the column name and the value's text, such as "Mitfahrer_Zahl = 5",
    // and exactly one stored station must match it.
    if (stored)
        QCOMPARE(count(f.dm(), Table::ReiseStation,
                       QStringLiteral("%1 = %2").arg(field, value.toString())),
                 1);
}

// Each row fills the four odometer fields, leaves one of them and expects all four afterwards. An
// empty QVariant means the field is null before or after.
void TripServiceTest::odometer_data() {
    QTest::addColumn<QVariant>("start");
    QTest::addColumn<QVariant>("end");
    QTest::addColumn<QVariant>("business");
    QTest::addColumn<QVariant>("priv");
    QTest::addColumn<int>("left"); // the field left: 0 start, 1 end, 2 business, 3 private
    QTest::addColumn<QVariantList>("expected"); // start, end, business, private
    QTest::addColumn<QString>("message");
    const QVariant none;
    const QString smaller = QStringLiteral("Velunda Reisekosten: Kilometerstand ist am Ende der "
                                           "Reise kleiner als am Anfang? Bitte überprüfen.");
    // Leaving business with start 1000, business 120 and private 30 gives the end: 1000 + 120 + 30
    // = 1150.
    QTest::newRow("end from start and distances")
        << QVariant(1000) << none << QVariant(120) << QVariant(30) << 2
        << QVariantList{1000, 1150, 120, 30} << QString();
    // Only end 1150 and business 120 are known, so the start becomes 1150 − 120 = 1030 and private
    // stays empty.
    QTest::newRow("start from end and distance")
        << none << QVariant(1150) << QVariant(120) << none << 2
        << QVariantList{1030, 1150, 120, none} << QString();
    // Leaving the end with both readings gives the business distance: 1080 − 1000 = 80.
    QTest::newRow("business distance from both readings")
        << QVariant(1000) << QVariant(1080) << none << none << 1
        << QVariantList{1000, 1080, 80, none} << QString();
    // With start 1000, end 1150 and business 120, the rest goes to private: 1150 − 1000 − 120 =
    // 30.
    QTest::newRow("the rest is private")
        << QVariant(1000) << QVariant(1150) << QVariant(120) << none << 1
        << QVariantList{1000, 1150, 120, 30} << QString();
    // An end below the start only warns; none of the four values is changed.
    QTest::newRow("end before start") << QVariant(1000) << QVariant(900) << QVariant(10) << none
                                      << 1 << QVariantList{1000, 900, 10, none} << smaller;
    // The readings span 1100 − 1000 = 100, but 120 km were entered, so the service warns and
    // leaves all values as typed.
    QTest::newRow("distances do not match the readings")
        << QVariant(1000) << QVariant(1100) << QVariant(120) << none << 2
        << QVariantList{1000, 1100, 120, none}
        << QStringLiteral("Velunda Reisekosten: Der Kilometerstand am Anfang und am Ende stimmt "
                          "nicht\r\nmit den angegebenen Entfernungen überein. Bitte überprüfen.");
}

// Works on the station of a new, unsaved trip. A second odometer_left without typing must not add
// a message, so the count stays at 0 or 1.
void TripServiceTest::odometer() {
    QFETCH(QVariant, start);
    QFETCH(QVariant, end);
    QFETCH(QVariant, business);
    QFETCH(QVariant, priv);
    QFETCH(int, left);
    QFETCH(QVariantList, expected);
    QFETCH(QString, message);
    Fx f;
    QVERIFY(f.svc.insert_trip());
    // The order start, end, business, private matches both the left column's 0–3 and the expected
    // list.
    const char* cols[] = {"km-Stand", "km-Stand_Ende", "Entfernung", "Entfernung_Privat"};
    const QVariant given[] = {start, end, business, priv};
    for (int i = 0; i < 4; ++i)
        f.s().set_value(QString::fromLatin1(cols[i]), given[i]);
    // Odometer(left) casts the row's number to the field being left, in the order given in
    // odometer_data.
    f.svc.odometer_left(Odometer(left));
    for (int i = 0; i < 4; ++i)
        QCOMPARE(f.s().value(QString::fromLatin1(cols[i])),
                 expected[i].isValid() ? QVariant(expected[i].toInt()) : QVariant());
    QCOMPARE(f.messages(), message.isEmpty() ? QStringList() : QStringList{message});
    // leaving again without typing does not repeat a warning
    f.svc.odometer_left(Odometer(left));
    QCOMPARE(f.messages().size(), message.isEmpty() ? 0 : 1);
}

// Two customer records share the name "Firma": a public one of user 2 (Wien, 400 km) and a private
// one of user 1 (Linz, 300 km). The name is listed once, and choosing it fills the station from
// the Linz record.
void TripServiceTest::customer_defaults() {
    Fx f;
    // Appends and posts one Kunde row directly on the cursor, outside the service.
    auto customer = [&](const QString& ziel, int entf, int user, bool pub) {
        Cursor& k = f.dm().T_Kunde1;
        k.append();
        k.set_value(u"Kunde", QStringLiteral("Firma"));
        k.set_value(u"Mandant", user);
        k.set_value(u"Reiseziel", ziel);
        k.set_value(u"Land", QStringLiteral("D"));
        k.set_value(u"Entfernung", entf);
        k.set_value(u"Reiseanlass", QStringLiteral("Kundenbesuch"));
        k.set_value(u"Public", pub);
        k.post();
    };
    customer(QStringLiteral("Wien"), 400, 2, true);
    customer(QStringLiteral("Linz"), 300, 1, false);
    // Two records with the same name still give a single entry in the customer list.
    QCOMPARE(f.svc.customers(), QStringList{QStringLiteral("Firma")});
    QVERIFY(f.svc.insert_trip());
    // Fills destination, distance and occasion of the station that insert_trip opened. The km
    // limit of 20 comes from the rate, not from the customer.
    f.svc.customer_chosen(QStringLiteral("Firma"));
    QCOMPARE(f.s().as_string(u"Reiseziel"), QStringLiteral("Linz"));
    QCOMPARE(f.s().as_int(u"Entfernung"), 300);
    QCOMPARE(f.s().as_string(u"Reiseanlass"), QStringLiteral("Kundenbesuch"));
    QCOMPARE(f.s().as_float(u"km_Pauschalex1_Limit"), 20.0);
    // all fields there: the automatic first save stores the trip
    QVERIFY(f.svc.auto_save());
    QVERIFY(f.r().as_int(u"auton") > 0);
    QCOMPARE(f.r().state(), Cursor::State::Edit);
}

// Steps build on each other. Each row lists the trip and station navigator buttons that are
// enabled and the command letters, always in the order z k a s b l x p.
void TripServiceTest::availability_data() {
    QTest::addColumn<int>("step"); // 0 none, 1 new trip, 2 stored trip browsed, 3 trip edited,
                                   // 4 station edited, 5 must-save
    QTest::addColumn<QList<Nav>>("trip");
    QTest::addColumn<QList<Nav>>("station");
    QTest::addColumn<QString>("commands"); // letters of the commands available
    using enum Nav;
    // all holds all nine Nav buttons; moves holds only the four that change position.
    const QList<Nav> all{First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel};
    const QList<Nav> moves{First, Prior, Next, Last};
    // z zufuegen, k copies, a aendern, s speichern, b abbrechen, l loeschen, x ausgaben, p paging
    QTest::newRow("no trip") << 0 << QList<Nav>{First, Prior, Next, Last, Insert, Post, Cancel}
                             << moves << QStringLiteral("zp");
    QTest::newRow("new trip") << 1 << QList<Nav>{Post, Cancel} << QList<Nav>{Post, Cancel}
                              << QStringLiteral("sb");
    QTest::newRow("browsing") << 2 << all << moves << QStringLiteral("zkalp");
    QTest::newRow("trip edited") << 3 << QList<Nav>{Post, Cancel} << all
                                 << QStringLiteral("zkasblp");
    QTest::newRow("station edited")
        << 4 << QList<Nav>{Post, Cancel} << QList<Nav>{Post, Cancel} << QStringLiteral("sbx");
    QTest::newRow("must save") << 5 << QList<Nav>{Post} << QList<Nav>{Post} << QStringLiteral("sx");
}

// Each step adds to the one before it: step 3 reopens a stored trip and edits it, step 4 also
// edits its station, and step 5 then enters must-save. The flag passed to availability is true for
// a new trip and from step 4 on.
void TripServiceTest::availability() {
    QFETCH(int, step);
    Fx f;
    bool on = false;
    if (step == 1) {
        f.svc.insert_trip();
        on = true;
    } else if (step >= 2) {
        const int trip = f.enter_trip(d3, d3, {{d3, d3}});
        f.svc.open_trip(trip);
        if (step >= 3)
            f.svc.edit_trip();
        if (step >= 4) {
            f.svc.edit_station();
            on = true;
        }
        if (step == 5)
            f.svc.enter_must_save();
    }
    const Availability a = f.svc.availability(on);
    QTEST(a.trip_buttons, "trip");
    QTEST(a.station_buttons, "station");
    QString letters;
    // Kept in the fixed letter order, so the expected strings must follow it too. 'k' is set only
    // when both kopie and akt_kopie are.
    const std::pair<char, bool> flags[] = {{'z', a.zufuegen},  {'k', a.kopie && a.akt_kopie},
                                           {'a', a.aendern},   {'s', a.speichern},
                                           {'b', a.abbrechen}, {'l', a.loeschen},
                                           {'x', a.ausgaben},  {'p', a.paging}};
    for (const auto& [c, set] : flags)
        if (set)
            letters += QLatin1Char(c);
    QTEST(letters, "commands");
}

// Deleting one of two trips must remove its stations, receipts, meal days and overnight choice
// after a single confirmation, and must leave the other trip's rows untouched.
void TripServiceTest::delete_cascades_in_one_step() {
    Fx f;
    const int keep = f.enter_trip(d2, d2, {{d2, d2}});
    const int trip = f.enter_trip(d3, d4, {{d3, d3}, {d4, d4}});
    QVERIFY(f.svc.open_trip(trip));
    QVERIFY(f.svc.edit_trip());
    QVERIFY(f.svc.edit_station());
    // Adds one receipt of type 30 with 12 in cash, so the trip has an Ausgaben row that the delete
    // must remove.
    f.svc.set_expense_type(30);
    QVERIFY(f.svc.add_receipt([](Cursor& a) { a.set_value(u"Betrag_bar", 12.0); }) > 0);
    QVERIFY(f.svc.save_trip());
    const QString mine = QStringLiteral("Reise_ID = %1").arg(trip);
    QCOMPARE(count(f.dm(), Table::Ausgaben, mine + QStringLiteral(" and Typ = 30")), 1);
    // what the side tables keep of each trip
    for (int t : {keep, trip}) {
        Tagesmahlzeiten day;
        day.Datum = t == keep ? d2 : d3;
        day.Abend = true;
        set_mahlzeiten(f.dm(), t, day);
        set_uebernachtung(f.dm(), t, Uebernachtung::Ja);
    }
    // Answering No makes delete_trip return false; both stations still exist afterwards.
    f.db.port().answer_next(Answer::No);
    QVERIFY(!f.svc.delete_trip());
    QCOMPARE(count(f.dm(), Table::ReiseStation, mine), 2);
    f.db.port().answer_next(Answer::Yes);
    QVERIFY(f.svc.delete_trip());
    // One question per delete_trip call: the refused one and the confirmed one, each with the same
    // text.
    QCOMPARE(f.messages(), (QStringList{QStringLiteral("Achtung: Datensatz löschen?"),
                                        QStringLiteral("Achtung: Datensatz löschen?")}));
    QCOMPARE(count(f.dm(), Table::Reise, mine), 0);
    QCOMPARE(count(f.dm(), Table::ReiseStation, mine), 0);
    QCOMPARE(count(f.dm(), Table::Ausgaben, mine), 0);
    QVERIFY(mahlzeiten(f.dm(), trip).empty());
    // Without a stored choice, the trip's overnight setting reads back as Automatisch.
    QCOMPARE(uebernachtung(f.dm(), trip), Uebernachtung::Automatisch);
    QCOMPARE(count(f.dm(), Table::ReiseStation, QStringLiteral("Reise_ID = %1").arg(keep)), 1);
    QCOMPARE(mahlzeiten(f.dm(), keep).size(), size_t(1));
    QCOMPARE(uebernachtung(f.dm(), keep), Uebernachtung::Ja);
}

// A trip more than seven days ahead asks on every save. After a receipt is added, must_save holds:
// a No refuses the save, keeps the trip in Edit and leaves only Post enabled, and cancelling is
// refused too, until a Yes stores the total.
void TripServiceTest::refused_save_keeps_must_save() {
    Fx f;
    // more than seven days ahead: every save asks, and No refuses it
    const QDate later(2026, 3, 20);
    // Yes-to-all answers the future-date question while enter_trip saves, then is switched off so
    // this test answers each question itself.
    f.db.port().set_yes_to_all(true);
    const int trip = f.enter_trip(later, later, {{later, later}});
    f.db.port().set_yes_to_all(false);
    QVERIFY(f.svc.open_trip(trip));
    QVERIFY(f.svc.edit_trip());
    QVERIFY(f.svc.edit_station());
    f.svc.set_expense_type(30);
    QVERIFY(f.svc.add_receipt([](Cursor& a) { a.set_value(u"Betrag_bar", 12.0); }) > 0);
    QVERIFY(f.svc.must_save());
    // Cleared so that messages().value(0) is the question asked by this save.
    f.db.port().clear();
    f.db.port().answer_next(Answer::No);
    QVERIFY(!f.svc.save_trip());
    QVERIFY(f.messages().value(0).contains(QStringLiteral("in der Zukunft")));
    QCOMPARE(f.r().state(), Cursor::State::Edit);
    QVERIFY(f.svc.must_save());
    // In must-save, the trip navigator offers nothing but Post.
    QCOMPARE(f.svc.availability(true).trip_buttons, QList<Nav>{Nav::Post});
    // cancelling is refused: the receipt cannot stay outside the stored totals
    QVERIFY(!f.svc.cancel_trip());
    QCOMPARE(f.r().state(), Cursor::State::Edit);
    f.db.port().answer_next(Answer::Yes);
    QVERIFY(f.svc.save_trip());
    QVERIFY(!f.svc.must_save());
    // The type 30 receipt of 12 is stored in the trip's Summe_EU_Parken_bar.
    QCOMPARE(count(f.dm(), Table::Reise,
                   QStringLiteral("Reise_ID = %1 and Summe_EU_Parken_bar = 12").arg(trip)),
             1);
}

// The station is posted on the cursor, outside the service, while its trip is still new.
// Cancelling the trip must remove that stored station as well, without asking.
void TripServiceTest::cancelled_new_trip_leaves_no_station() {
    Fx f;
    QVERIFY(f.svc.insert_trip());
    const int trip = f.r().as_int(u"Reise_ID");
    f.fill_station(QStringLiteral("A"));
    // a station stored while its trip is still new
    QVERIFY(f.s().post());
    QCOMPARE(count(f.dm(), Table::ReiseStation, QStringLiteral("Reise_ID = %1").arg(trip)), 1);
    QVERIFY(f.svc.cancel_trip());
    QCOMPARE(count(f.dm(), Table::Reise), 0);
    QCOMPARE(count(f.dm(), Table::ReiseStation, QStringLiteral("Reise_ID = %1").arg(trip)), 0);
    QVERIFY(f.messages().isEmpty());
}

void TripServiceTest::counter_repair_skips_left_over_stations() {
    Fx f;
    // a station whose trip is gone, with a number above every trip's
    add_station(f.dm(), 50, {});
    // After repair, the next Reise_ID is one above the highest number found, 50, even though that
    // number belongs only to a station.
    f.dm().repair_counters();
    QCOMPARE(f.dm().new_Reise_ID(), 51);
}

// Two answers to the exchange question: Ok swaps the dates and saves, Cancel refuses the save.
void TripServiceTest::reversed_trip_asks_to_exchange_data() {
    QTest::addColumn<Answer>("answer");
    QTest::newRow("OK exchanges the dates") << Answer::Ok;
    QTest::newRow("Cancel refuses the save") << Answer::Cancel;
}

void TripServiceTest::reversed_trip_asks_to_exchange() {
    QFETCH(Answer, answer);
    Fx f;
    // the end typed before the start; the first station follows the trip
    QVERIFY(f.svc.insert_trip());
    const int trip = f.r().as_int(u"Reise_ID");
    // Trip and station get the same reversed range d5 to d3.
    for (Cursor* c : {&f.r(), &f.s()}) {
        c->set_value(u"Datum_von", d5);
        c->set_value(u"Datum_bis", d3);
    }
    f.fill_station(QStringLiteral("A"));
    QVERIFY(f.svc.prepare_receipts());
    // The answer is queued before save_trip, since the question is asked inside that call.
    f.db.port().answer_next(answer);
    const bool saved = f.svc.save_trip();
    QCOMPARE(f.messages().value(0),
             QStringLiteral("Achtung: Reisebeginn muß vor Reiseende liegen! Datum tauschen?"));
    // Stored dates are matched as text in dd.MM.yyyy form.
    const QString turned = QStringLiteral("Reise_ID = %1 and Datum_von = '03.03.2026' and "
                                          "Datum_bis = '05.03.2026'")
                               .arg(trip);
    if (answer == Answer::Ok) {
        QVERIFY(saved);
        QCOMPARE(f.messages().size(), 1);
        QCOMPARE(count(f.dm(), Table::Reise, turned), 1);
        QCOMPARE(count(f.dm(), Table::ReiseStation, turned), 1);
        // computed for the exchanged dates and times: 03.03. 16:30 to 05.03. 08:00
        QCOMPARE(f.r().as_float(u"Reisedauer_num"), 39.5);
        QVERIFY(f.r().as_float(u"Spesen_EU") > 0);
    } else {
        QVERIFY(!saved);
        QCOMPARE(f.messages().size(), 1);
        // A refused exchange leaves the trip in Edit, so the user can correct the dates.
        QCOMPARE(f.r().state(), Cursor::State::Edit);
        QCOMPARE(count(f.dm(), Table::Reise, turned), 0);
    }
}

// A problem line belongs to the trip that was open when it was set. It survives trip_changed for
// that same trip and is cleared once another trip is open.
void TripServiceTest::problem_line_belongs_to_its_trip() {
    Fx f;
    const int first = f.enter_trip(d2, d2, {{d2, d2}});
    const int second = f.enter_trip(d3, d4, {{d3, d3}});
    QVERIFY(f.svc.open_trip(second));
    f.svc.set_problem(QStringLiteral("Für den 04.03.2026 existiert keine Reise-Station.\r\n"
                                     "Berechnung wurde abgebrochen."));
    // The hint line shows the problem's CR LF as a single space, keeping it on one line.
    QCOMPARE(f.svc.hint_line(), QStringLiteral("Für den 04.03.2026 existiert keine "
                                               "Reise-Station. Berechnung wurde abgebrochen."));
    QVERIFY(f.svc.hint_is_problem());
    f.svc.trip_changed(); // still the same trip
    QVERIFY(f.svc.hint_is_problem());
    // Opening the first trip alone is not enough; the hint is only re-checked when trip_changed
    // runs.
    QVERIFY(f.svc.open_trip(first));
    f.svc.trip_changed();
    QCOMPARE(f.svc.hint_line(), QString());
    QVERIFY(!f.svc.hint_is_problem());
}

// With no trip stored and none being entered, the hint tells how to begin a new trip.
void TripServiceTest::empty_database_says_how_to_begin() {
    Fx f;
    QCOMPARE(f.svc.hint_line(), QStringLiteral("Neue Reise: F5"));
    QVERIFY(f.svc.insert_trip());
    QCOMPARE(f.svc.hint_line(), QString());
    // The cancel result is not checked; what matters is that the empty-database hint returns
    // afterwards.
    f.svc.cancel_trip();
    QCOMPARE(f.svc.hint_line(), QStringLiteral("Neue Reise: F5"));
    f.enter_trip(d2, d2, {{d2, d2}});
    QCOMPARE(f.svc.hint_line(), QString());
}

// prepare_receipts refuses an incomplete station with the same message save_station gives. Once
// the station is complete, it stores trip and station, both keep Edit state, and a fuel receipt
// then adds its amount to the trip's total and takes the name Tanken.
void TripServiceTest::receipts_store_the_new_station_first() {
    Fx f;
    QVERIFY(f.svc.insert_trip());
    // not yet complete: the receipts wait, with a hint
    QVERIFY(!f.svc.prepare_receipts());
    QCOMPARE(f.messages(), QStringList{QStringLiteral(
                               "Achtung: Bitte geben Sie vor dem Abspeichern der Reisestation "
                               "die Daten vollständig ein.")});
    f.fill_station(QStringLiteral("A"));
    f.r().set_value(u"Firmen_PKW", true); // fuel is paid for a company car
    QVERIFY(f.svc.prepare_receipts());
    QVERIFY(f.r().as_int(u"auton") > 0);
    QVERIFY(f.s().as_int(u"auton") > 0);
    QCOMPARE(f.r().state(), Cursor::State::Edit);
    QCOMPARE(f.s().state(), Cursor::State::Edit);
    f.svc.set_expense_type(10);
    QVERIFY(f.svc.add_receipt([](Cursor& a) { a.set_value(u"Betrag_bar", 59.5); }) > 0);
    QVERIFY(f.svc.save_trip());
    // The fuel receipt of 59.5 (type 10) is summed into the trip's Summe_EU_Tanken_bar when the
    // trip is saved.
    QCOMPARE(count(f.dm(), Table::Reise, QStringLiteral("Summe_EU_Tanken_bar = 59.5")), 1);
    QCOMPARE(count(f.dm(), Table::Ausgaben, QStringLiteral("Name = 'Tanken'")), 1);
}

// ---------------------------------------------------------------- receipt grid

void TripServiceTest::receipt_first_key_data() {
    // Columns: the expense type, an optional receipt stored before the key, whether the key opened
    // a new receipt, the name it ends up with, and the type's text that a receipt added in one go
    // receives.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("stored_name"); // a receipt shown before the key; empty: none
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type_text");
    const QString tanken = QStringLiteral("Tanken"), essen = QStringLiteral("Geschäftsessen");
    QTest::newRow("no receipt: one is opened with the text of Tanken")
        << 10 << QString() << true << tanken << tanken;
    QTest::newRow("no receipt: the text of Bewirtung") << 50 << QString() << true << essen << essen;
    QTest::newRow("a type without a text leaves the name empty")
        << 60 << QString() << true << QString() << QString();
    QTest::newRow("a stored receipt keeps its own name")
        << 20 << QStringLiteral("Pension") << false << QStringLiteral("Pension")
        << QStringLiteral("Hotel");
}

// With no receipt shown, the first key opens an insert row and puts the type's text into Name;
// named is true only when such a text exists. A shown receipt stays in Browse with its own name,
// and a second key does nothing.
void TripServiceTest::receipt_first_key() {
    QFETCH(int, type);
    QFETCH(QString, stored_name);
    QFETCH(bool, opened);
    QFETCH(QString, name);
    QFETCH(QString, type_text);
    Fx f;
    f.open_receipts(type);
    // Type 20 with a stored "Pension": the key leaves it as is, while a receipt added later still
    // gets the type's text "Hotel".
    if (!stored_name.isEmpty())
        QVERIFY(f.svc.add_receipt([&](Cursor& a) { a.set_value(u"Name", stored_name); }) > 0);
    // The result reports two separate things: whether a new receipt was opened, and whether it was
    // given a name.
    const TripService::KeyTyped k = f.svc.receipt_key_typed();
    QCOMPARE(k.opened, opened);
    QCOMPARE(k.named, opened && !name.isEmpty());
    QCOMPARE(f.a().state(), opened ? Cursor::State::Insert : Cursor::State::Browse);
    QCOMPARE(f.a().as_string(u"Name"), name);
    // a second key changes nothing more
    const TripService::KeyTyped again = f.svc.receipt_key_typed();
    QVERIFY(!again.opened && !again.named);
    // a receipt added in one go takes the text of its type as well
    if (f.a().editing())
        f.a().cancel();
    // An insert still open from the key is cancelled first, so add_receipt starts its own row.
    const int id = f.svc.add_receipt([](Cursor& a) { a.set_value(u"Betrag_bar", 5.0); });
    QVERIFY(id > 0);
    QCOMPARE(f.a().value(u"Name"), type_text.isEmpty() ? QVariant() : QVariant(type_text));
    QVERIFY(f.messages().isEmpty());
}

// Rows: '#' gives today (d2), '+' the station's start (d4), '-' its end (d5), and any other key
// gives no date.
void TripServiceTest::receipt_date_keys_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QDate>("date"); // invalid: the key is not a date key
    QTest::newRow("# today") << QStringLiteral("#") << d2;
    QTest::newRow("+ start of the station") << QStringLiteral("+") << d4;
    QTest::newRow("- end of the station") << QStringLiteral("-") << d5;
    QTest::newRow("another key") << QStringLiteral("3") << QDate();
}

// receipt_date_for_key only reports the date. receipt_date_key writes it into the shown receipt
// and puts the grid into edit, which is posted here so the stored Datum can be counted.
void TripServiceTest::receipt_date_keys() {
    QFETCH(QString, key);
    QFETCH(QDate, date);
    Fx f;
    f.open_receipts(40);
    // The receipt is type 40 with BelegNr 1 and no date, so a null Datum after a non-date key
    // shows that nothing was written.
    const int id = f.svc.add_receipt([](Cursor& a) { a.set_value(u"BelegNr", 1); });
    QVERIFY(id > 0);
    // key[0] passes the first character, the key as typed.
    const std::optional<QDate> d = f.svc.receipt_date_for_key(key[0]);
    QCOMPARE(d.has_value(), date.isValid());
    if (d)
        QCOMPARE(*d, date);
    QCOMPARE(f.svc.receipt_date_key(key[0]), date.isValid());
    QCOMPARE(f.a().editing(), date.isValid());
    if (f.a().editing())
        QVERIFY(f.a().post());
    // format_date gives the same text form used for stored dates, or "is null" when the key gives
    // no date.
    const QString filter = QStringLiteral("auton = %1 and Datum %2")
                               .arg(id)
                               .arg(date.isValid() ? QStringLiteral("= '%1'").arg(format_date(date))
                                                   : QStringLiteral("is null"));
    QCOMPARE(count(f.dm(), Table::Ausgaben, filter), 1);
}

// Clearing a receipt empties its amounts, the values derived from them and the hospitality fields,
// but keeps the receipt number and name. With no receipt shown, it is refused.
void TripServiceTest::clear_receipt_amounts() {
    Fx f;
    f.open_receipts(50);
    QVERIFY(!f.svc.clear_receipt_amounts()); // no receipt shown
    // Type 50 receipts are named Geschäftsessen; cash 80 and invoice 20 are entered along with
    // hospitality fields.
    const int id = f.svc.add_receipt([](Cursor& a) {
        a.set_value(u"BelegNr", 7);
        a.set_value(u"Betrag_bar", 80.0);
        a.set_value(u"Betrag_Rech", 20.0);
        a.set_value(u"Bewirtungs_Ort", QStringLiteral("Ulm"));
        a.set_value(u"Bewirtungs_Anzeige", QStringLiteral("..."));
    });
    QVERIFY(id > 0);
    // Posting already derived BetragEU_bar = 80 from the cash amount, so the clear below has a
    // derived value to remove.
    QVERIFY(count(f.dm(), Table::Ausgaben, QStringLiteral("BetragEU_bar = 80")) == 1);
    // The cleared values are only in the edit buffer, so the grid stays in Edit until it is
    // posted.
    QVERIFY(f.svc.clear_receipt_amounts());
    QCOMPARE(f.a().state(), Cursor::State::Edit);
    QVERIFY(f.a().post());
    QCOMPARE(count(f.dm(), Table::Ausgaben,
                   QStringLiteral("auton = %1 and BelegNr = 7 and Name = 'Geschäftsessen' and "
                                  "Betrag_bar is null and Betrag_Rech is null and BetragEU_bar "
                                  "is null and MwStEU is null and "
                                  "Bewirtungs_Ort is null and Bewirtungs_Anzeige is null")
                       .arg(id)),
             1);
}

// Each row: a place stored before the panel opens, the place the panel shows, what is typed
// (persons, occasion, place), and the stored fields it must produce.
void TripServiceTest::hospitality_details_data() {
    QTest::addColumn<QString>("ort_stored"); // before the panel opens
    QTest::addColumn<QString>("ort_shown");
    QTest::addColumn<QStringList>("typed"); // persons, occasion, place
    QTest::addColumn<QString>("filter");
    // With no stored place, the panel offers the station's destination. Typing anything sets the
    // '...' mark in Bewirtungs_Anzeige.
    QTest::newRow("the place defaults to the station's destination")
        << QString() << QStringLiteral("Ziel K")
        << QStringList{QStringLiteral("Herr Huber"), QString(), QStringLiteral("Ziel K")}
        << QStringLiteral("Bewirtungs_Anzeige = '...' and Bewirtungs_Ort = 'Ziel K' and "
                          "Bewirtungs_Anlass is null");
    QTest::newRow("a stored place is shown")
        << QStringLiteral("Ulm") << QStringLiteral("Ulm")
        << QStringList{QString(), QStringLiteral("Vertrag"), QStringLiteral("Ulm")}
        << QStringLiteral("Bewirtungs_Anzeige = '...' and Bewirtungs_Ort = 'Ulm' and "
                          "Bewirtete_Personen is null");
    // Three empty texts clear the mark and the stored place together.
    QTest::newRow("all three empty clear the mark")
        << QStringLiteral("Ulm") << QStringLiteral("Ulm")
        << QStringList{QString(), QString(), QString()}
        << QStringLiteral("Bewirtungs_Anzeige is null and Bewirtungs_Ort is null and "
                          "Bewirtete_Personen is null and Bewirtungs_Anlass is null");
}

// open_hospitality returns nothing while no receipt is shown. Otherwise it puts the receipt into
// Edit and returns its texts, and store_hospitality posts them and returns the grid to Browse. A
// second store checks that umlauts read back unchanged.
void TripServiceTest::hospitality_details() {
    QFETCH(QString, ort_stored);
    QFETCH(QString, ort_shown);
    QFETCH(QStringList, typed);
    QFETCH(QString, filter);
    Fx f;
    f.open_receipts(50);
    QVERIFY(!f.svc.open_hospitality()); // no receipt shown
    const int id = f.svc.add_receipt([&](Cursor& a) {
        a.set_value(u"Betrag_bar", 80.0);
        if (!ort_stored.isEmpty())
            a.set_value(u"Bewirtungs_Ort", ort_stored);
    });
    QVERIFY(id > 0);
    // The panel offers the stored place, or the station's destination when none is stored; persons
    // always start empty here.
    const std::optional<TripService::Hospitality> h = f.svc.open_hospitality();
    QVERIFY(h);
    QCOMPARE(h->ort, ort_shown);
    QCOMPARE(h->personen, QString());
    QCOMPARE(f.a().state(), Cursor::State::Edit);
    f.svc.store_hospitality({typed[0], typed[1], typed[2]});
    QCOMPARE(f.a().state(), Cursor::State::Browse);
    QCOMPARE(count(f.dm(), Table::Ausgaben, QStringLiteral("auton = %1 and ").arg(id) + filter), 1);
    // the texts come back as they were typed, umlauts included
    f.svc.store_hospitality({QStringLiteral("Frau Müller"), QStringLiteral("Übergabe"), {}});
    // Reading the panel again returns the texts stored just before.
    const std::optional<TripService::Hospitality> back = f.svc.open_hospitality();
    QVERIFY(back);
    QCOMPARE(back->personen, QStringLiteral("Frau Müller"));
    QCOMPARE(back->anlass, QStringLiteral("Übergabe"));
}

// ---------------------------------------------------------------- type-ahead

void TripServiceTest::type_ahead_data() {
    // For example, "M[üller]" is text "Müller" with "üller" selected, while "Ma|" is "Ma" with the
    // cursor after the a.
    QTest::addColumn<QString>("before"); // '|' the cursor, [..] the selection
    QTest::addColumn<QString>("key");    // empty: Backspace
    QTest::addColumn<bool>("taken");     // false: the field takes the key as it is
    QTest::addColumn<QString>("after");  // '|' the cursor, [..] the completed part
    // The entries are Müller, Maier, Meier, Mahler, in that order. 'm' matches several of them,
    // and the first, Müller, wins with its capital M.
    QTest::newRow("completes with the first entry that starts so")
        << QStringLiteral("|") << QStringLiteral("m") << true << QStringLiteral("M|[üller]");
    // Matching ignores case: "mü" plus 'L' becomes "Mül", spelled as in the list.
    QTest::newRow("in any case, the list's spelling wins")
        << QStringLiteral("mü|") << QStringLiteral("L") << true << QStringLiteral("Mül|[ler]");
    // 'a' replaces the selection "üller", leaving "Ma". Maier comes before Mahler in the list, so
    // it supplies the completion "ier".
    QTest::newRow("typing over the completion narrows it")
        << QStringLiteral("M[üller]") << QStringLiteral("a") << true << QStringLiteral("Ma|[ier]");
    // "Meier" typed in full matches an entry exactly, so there is nothing left to select.
    QTest::newRow("a whole entry typed is complete")
        << QStringLiteral("Meie|") << QStringLiteral("r") << true << QStringLiteral("Meier|");
    // When nothing starts with "Xy", type_ahead returns nothing and the field handles the key
    // itself.
    QTest::newRow("no entry: the key is left to the field")
        << QStringLiteral("X|") << QStringLiteral("y") << false << QString();
    // Backspace with a completion selected removes only the selection.
    QTest::newRow("Backspace deletes the completed part")
        << QStringLiteral("Ma[ier]") << QString() << true << QStringLiteral("Ma|");
    // A Backspace with no selection removes one character, and no completion is offered
    // afterwards.
    QTest::newRow("Backspace then deletes and does not complete again")
        << QStringLiteral("Ma|") << QString() << true << QStringLiteral("M|");
    QTest::newRow("Backspace at the start changes nothing")
        << QStringLiteral("|Maier") << QString() << true << QStringLiteral("|Maier");
    // A tab is a control character, so it is left to the field.
    QTest::newRow("a control character is left to the field")
        << QStringLiteral("M|") << QStringLiteral("\t") << false << QString();
}

namespace {
// "Ma|[ier]" → text "Maier", cursor 2, selection 2..5
struct Marked {
    // The text with all marks removed.
    QString text;
    // cursor is an index into text; sel_start is −1 when there is no selection, and sel_len is
    // then 0.
    int cursor = 0, sel_start = -1, sel_len = 0;
};
// For "Ma|[ier]": '[' is at 3 and ']' at 7, so sel_len = 3. Removing both gives "Ma|ier" with the
// cursor at 6, the end of the selection. Then '|' at 2 moves the cursor to 2, and since 3 > 2 the
// selection start drops to 2. The text is "Maier".
Marked unmark(QString m) {
    Marked r;
    const int open = int(m.indexOf(u'['));
    if (open >= 0) {
        const int close = int(m.indexOf(u']'));
        r.sel_start = open;
        r.sel_len = close - open - 1;
        // ']' is removed before '[' so that the index of '[' stays valid.
        m.remove(close, 1);
        m.remove(open, 1);
        // Without a bar, the cursor stands at the end of the selection, as in "M[üller]" with the
        // cursor at 6.
        r.cursor = open + r.sel_len;
    }
    const int bar = int(m.indexOf(u'|'));
    if (bar >= 0) {
        r.cursor = bar;
        // A bar in front of '[' shifts the selection one place left once the bar is removed; a bar
        // after it changes nothing.
        if (r.sel_start > bar)
            --r.sel_start;
        m.remove(bar, 1);
    }
    r.text = m;
    return r;
}
} // namespace

// The type-ahead function is called directly, without the service. No result means the key was not
// taken; otherwise text, cursor and the completed flag must match the marked "after" string.
void TripServiceTest::type_ahead() {
    QFETCH(QString, before);
    QFETCH(QString, key);
    QFETCH(bool, taken);
    QFETCH(QString, after);
    const QStringList entries{QStringLiteral("Müller"), QStringLiteral("Maier"),
                              QStringLiteral("Meier"), QStringLiteral("Mahler")};
    const Marked b = unmark(before);
    // The empty key string of the Backspace rows is passed through unchanged.
    const std::optional<TypedText> t =
        velunda::type_ahead(entries, b.text, b.cursor, b.sel_start, b.sel_len, key);
    QCOMPARE(t.has_value(), taken);
    if (!t)
        return;
    const Marked a = unmark(after);
    QCOMPARE(t->text, a.text);
    QCOMPARE(t->cursor, a.cursor);
    QCOMPARE(t->completed, a.sel_len > 0);
    // A completion always runs to the end of the text, so the selection must end there.
    if (t->completed)
        QCOMPARE(a.sel_start + a.sel_len, int(t->text.size())); // to the end
}

// found is the index into the parallel name and code lists, or −1 when nothing matches.
void TripServiceTest::country_by_code_then_name_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("found");
    // "D" equals the code of index 1 exactly, which is checked before names like Deutschland and
    // Dänemark that also start with D.
    QTest::newRow("a code exactly, before a name that starts so") << QStringLiteral("D") << 1;
    QTest::newRow("a code in small letters") << QStringLiteral("dz") << 0;
    // "Dä" matches no code, so the names are searched and Dänemark, index 2, is found.
    QTest::newRow("the start of a name") << QStringLiteral("Dä") << 2;
    QTest::newRow("the start of a name in small letters") << QStringLiteral("deu") << 1;
    QTest::newRow("nothing matches") << QStringLiteral("Q") << -1;
}

void TripServiceTest::country_by_code_then_name() {
    QFETCH(QString, typed);
    QFETCH(int, found);
    // in the order of the station's list (German collation)
    const QStringList names{QStringLiteral("Algerien"), QStringLiteral("Deutschland"),
                            QStringLiteral("Dänemark")};
    // codes[i] belongs to names[i]; the function returns that shared index.
    const QStringList codes{QStringLiteral("DZ"), QStringLiteral("D"), QStringLiteral("DK")};
    QCOMPARE(find_country(names, codes, typed), found);
}

// The overview lists the trip and each station as "dd.MM.yyyy - dd.MM.yyyy - customer" without
// moving the station cursor. open_station_at moves only to an existing index, and both refuse to
// work while a station is being edited.
void TripServiceTest::station_overview() {
    Fx f;
    const int trip = f.enter_trip(d3, d5, {{d3, d3}, {d4, d5}});
    QVERIFY(f.svc.open_trip(trip));
    QCOMPARE(f.svc.trip_line(), QStringLiteral("03.03.2026 - 05.03.2026"));
    QCOMPARE(f.svc.station_lines(), (QStringList{QStringLiteral("03.03.2026 - 03.03.2026 - K1"),
                                                 QStringLiteral("04.03.2026 - 05.03.2026 - K2")}));
    QCOMPARE(f.s().as_string(u"Kunde"), QStringLiteral("K1")); // listing moves nothing
    // Index 1 is the second station in start-date order, K2.
    QVERIFY(f.svc.open_station_at(1));
    QCOMPARE(f.s().as_string(u"Kunde"), QStringLiteral("K2"));
    // Index 2 is past the last station, so the call is refused and the cursor stays on K2.
    QVERIFY(!f.svc.open_station_at(2));
    QCOMPARE(f.s().as_string(u"Kunde"), QStringLiteral("K2"));
    // while a station is edited the overview is empty and nothing moves
    QVERIFY(f.svc.edit_trip());
    QVERIFY(f.svc.edit_station());
    // With a station in edit, the overview lists nothing.
    QVERIFY(f.svc.station_lines().isEmpty());
    QVERIFY(!f.svc.open_station_at(0));
    QCOMPARE(f.s().as_string(u"Kunde"), QStringLiteral("K2"));
}

// QTEST_MAIN provides main and runs every private slot. The included .moc file is needed because
// the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TripServiceTest)
#include "tst_trip_service.moc"
