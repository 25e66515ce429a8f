// The delivered rate sets as the calculation sees them: a new database looks up the official
// amounts of Germany and abroad for the day asked.
#include "install.h"
#include "rate_update.h"
#include "rates.h"
#include "testdb.h"

#include <QtTest>

using namespace velunda;
using velunda::test::Install;

// Test fixture whose one Install, `in`, is shared by all its tests: initTestCase fills it with the
// build's delivered table, and the lookup tests read from it, while the update and replace tests
// build their own Install in a temporary folder of their own.
class TestDeliveredRates : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Fixing the clock to 2 March 2026, 10:00 keeps every step that reads the current time the
        // same on each run.
        Clock::set_fixed(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
        in.deliver();
        in.open(0);
        // 939 is the size of the whole delivered table; the yearly update test later rebuilds
        // exactly this count.
        QCOMPARE(in.rate_sets(), 939);
    }
    void cleanupTestCase() {
        // The data module is released while the fixed clock is still in place; only then does
        // set_fixed get an empty date-time.
        in.dm.reset();
        Clock::set_fixed({});
    }

    void lookup_data();
    void lookup();
    void nothing_before_the_first_period();
    void yearly_update_reaches_last_years_database();
    void replace_takes_the_delivered_table();

private:
    Install in;
};

// One row per code and day with every amount the matching set must carry; an empty "bis" stands
// for the newest set, which has no end date, and is compared through the same parse_date call as
// the result.
void TestDeliveredRates::lookup_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("day");
    QTest::addColumn<QString>("land");
    QTest::addColumn<QString>("von");
    QTest::addColumn<QString>("bis");
    QTest::addColumn<double>("bis_24");
    QTest::addColumn<double>("ab_24");
    QTest::addColumn<double>("ue");
    QTest::addColumn<QString>("waehrung");
    QTest::addColumn<double>("kurs");
    QTest::addColumn<double>("frueh");
    QTest::addColumn<double>("mwst_hotel");

    // Germany: 12/24 until 2019, 14/28 from 2020; the meal values change every year.
    QTest::newRow("Germany 2019") << "D"
                                  << "15.06.2019"
                                  << "Deutschland"
                                  << "01.01.2019"
                                  << "31.12.2019" << 12.0 << 24.0 << 20.0 << "EUR" << 1.0 << 1.77
                                  << 7.0;
    // 2025 and 2026 differ only in the breakfast value (2.30 against 2.37), so a lookup that
    // picked the wrong year's set fails on that column.
    QTest::newRow("Germany 2025") << "D"
                                  << "15.06.2025"
                                  << "Deutschland"
                                  << "01.01.2025"
                                  << "31.12.2025" << 14.0 << 28.0 << 20.0 << "EUR" << 1.0 << 2.30
                                  << 7.0;
    QTest::newRow("Germany 2026") << "D"
                                  << "02.01.2026"
                                  << "Deutschland"
                                  << "01.01.2026"
                                  << "" << 14.0 << 28.0 << 20.0 << "EUR" << 1.0 << 2.37 << 7.0;
    // Paris has its own code FR1 beside France's F, with higher amounts; the lookup must not fall
    // back from one to the other.
    QTest::newRow("France") << "F"
                            << "15.06.2025"
                            << "Frankreich"
                            << "01.01.2025"
                            << "31.12.2025" << 36.0 << 53.0 << 105.0 << "EUR" << 1.0 << 2.30
                            << 10.0;
    QTest::newRow("Paris") << "FR1"
                           << "15.06.2025"
                           << "Frankreich - Paris"
                           << "01.01.2025"
                           << "31.12.2025" << 39.0 << 58.0 << 159.0 << "EUR" << 1.0 << 2.30 << 10.0;
    // Foreign currencies carry their own rate: 1.0321 for USD here and 162.04 for JPY below, and a
    // hotel VAT of 0.
    QTest::newRow("USA") << "USA"
                         << "15.06.2025"
                         << "Vereinigte Staaten (USA)"
                         << "01.01.2025"
                         << "31.12.2025" << 40.0 << 59.0 << 182.0 << "USD" << 1.0321 << 2.30 << 0.0;
    QTest::newRow("New York") << "US7"
                              << "02.01.2026"
                              << "USA - New York City"
                              << "01.01.2026"
                              << "" << 44.0 << 66.0 << 308.0 << "USD" << 1.1252 << 2.37 << 0.0;
    QTest::newRow("Japan") << "J"
                           << "15.06.2025"
                           << "Japan"
                           << "01.01.2025"
                           << "31.12.2025" << 22.0 << 33.0 << 141.0 << "JPY" << 162.04 << 2.30
                           << 0.0;
    // A change inside the year: Belgian hotels at 12 % from March 2026.
    QTest::newRow("Belgium February")
        << "B"
        << "28.02.2026"
        << "Belgien"
        << "01.01.2026"
        << "28.02.2026" << 40.0 << 59.0 << 141.0 << "EUR" << 1.0 << 2.37 << 6.0;
    // 28.02.2026 and 01.03.2026 lie on either side of the boundary, so each day must pick a
    // different Belgian set: 6 % until February, 12 % from March.
    QTest::newRow("Belgium March") << "B"
                                   << "01.03.2026"
                                   << "Belgien"
                                   << "01.03.2026"
                                   << "" << 40.0 << 59.0 << 141.0 << "EUR" << 1.0 << 2.37 << 12.0;
}

// Looks up the set for the row's code and parsed day, then checks each field; the eu and dm halves
// of each amount, and both exchange rates, must match the same expected value.
void TestDeliveredRates::lookup() {
    QFETCH(QString, code);
    QFETCH(QString, day);
    QFETCH(QString, land);
    QFETCH(QString, von);
    QFETCH(QString, bis);
    QFETCH(double, bis_24);
    QFETCH(double, ab_24);
    QFETCH(double, ue);
    QFETCH(QString, waehrung);
    QFETCH(double, kurs);
    QFETCH(double, frueh);
    QFETCH(double, mwst_hotel);

    const Spesensatz s = lookup_Spesensatz(*in.dm, code, parse_date(day));
    QVERIFY(s.found);
    QCOMPARE(s.Land_kurz, code);
    QCOMPARE(s.Land, land);
    QCOMPARE(s.Gueltig_von, parse_date(von));
    QCOMPARE(s.Gueltig_bis, parse_date(bis));
    // The four tiers below 24 hours carry the one amount for more than 8 hours.
    for (const Twin* t : {&s.bis_10, &s.bis_12, &s.bis_14, &s.bis_24}) {
        QCOMPARE(t->eu, Money::of(bis_24));
        QCOMPARE(t->dm, Money::of(bis_24));
    }
    QCOMPARE(s.ab_24.eu, Money::of(ab_24));
    QCOMPARE(s.ab_24.dm, Money::of(ab_24));
    QCOMPARE(s.Ue_Pauschale.eu, Money::of(ue));
    QCOMPARE(s.Waehrung, waehrung);
    QCOMPARE(s.Umrech_kurs_EU, kurs);
    QCOMPARE(s.Umrech_kurs, kurs);
    QCOMPARE(s.Frueh_Pausch.eu, Money::of(frueh));
    QCOMPARE(s.MwStHotel, mwst_hotel);
    // The kilometre and passenger allowances, the 20 %/40 % deductions abroad and the two-day trip
    // times of 16:00 and 8:00 are the same in every row, so they are checked as constants.
    QCOMPARE(s.km_Pauschale1.eu, Money::of(0.30));
    QCOMPARE(s.km_Pauschale11.eu, Money::of(0.30));
    QCOMPARE(s.km_Pauschale2.eu, Money::of(0.20));
    QCOMPARE(s.km_Pauschalex1_Limit, 0.0);
    QCOMPARE(s.Mitfahrer_Pauschale1.eu, Money());
    QCOMPARE(s.Ue_Frueh_Pausch_Aus, 20.0);
    QCOMPARE(s.Ue_Mittag_Pausch_Aus, 40.0);
    QVERIFY(s.Spesen_AnAbreise_Neu);
    QCOMPARE(s.ZweiTagesReise_ZeitBeginn, QTime(16, 0));
    QCOMPARE(s.ZweiTagesReise_ZeitEnde, QTime(8, 0));
}

void TestDeliveredRates::nothing_before_the_first_period() {
    // The first period starts on 01.01.2014 for Germany, and France has no set as late as
    // 31.12.2022; a day just before the start finds nothing.
    QVERIFY(!get_Spesensatz(*in.dm, QStringLiteral("F"), QStringLiteral("31.12.2022")));
    QVERIFY(!get_Spesensatz(*in.dm, QStringLiteral("D"), QStringLiteral("31.12.2013")));
    QVERIFY(get_Spesensatz(*in.dm, QStringLiteral("D"), QStringLiteral("01.01.2014")));
}

namespace {

// Every column but the key, as text, for comparing rate sets of two tables.
QStringList rows_of(Cursor& c) {
    QStringList out;
    for (c.first(); !c.eof(); c.next()) {
        QStringList cells;
        for (const FieldDef& f : c.def().fields)
            if (f.type != FieldType::AutoInc)
                cells << c.as_string(f.name);
        out << cells.join(u'|');
    }
    // Sorting, together with skipping the AutoInc key, makes the comparison independent of record
    // order and of the keys each table handed out.
    out.sort();
    return out;
}

QString write_update(const QStringList& args, const QString& out) {
    // Runs the make-rate-update tool with BUILD_DIR set to the build folder and "-o out" appended
    // to the given arguments.
    QProcess p;
    p.setProcessEnvironment([] {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("BUILD_DIR"), QStringLiteral(VELUNDA_BUILD_DIR));
        return env;
    }());
    p.start(QStringLiteral(VELUNDA_SOURCE_DIR "/tools/make-rate-update"),
            args + QStringList{QStringLiteral("-o"), out});
    p.waitForFinished(60000);
    // A nonzero exit gives back the tool's stderr, so a failing call shows its message in the
    // QCOMPARE against an empty string.
    if (p.exitCode() != 0)
        return QString::fromUtf8(p.readAllStandardError());
    return {};
}

} // namespace

// Turns a fresh copy back into last year's table, then checks that the 2026 update files bring it
// up to exactly the delivered table.
void TestDeliveredRates::yearly_update_reaches_last_years_database() {
    // An installation of last year: the sets up to 2025, the newest of each code still open.
    Install last;
    last.deliver();
    last.open(0);
    Cursor& c = last.dm->T_Spesen1;
    {
        EventsOff off(c);
        c.set_filter(QStringLiteral("Gueltig_von >= '01.01.2026'"));
        // Each removal changes the filtered set, so the loop takes first() again until nothing
        // from 2026 is left.
        while (!c.is_empty()) {
            c.first();
            QVERIFY(c.remove());
        }
        c.set_filter(QStringLiteral("Gueltig_bis = '31.12.2025'"));
        QCOMPARE(c.record_count(), 230);
        // Clearing Gueltig_bis moves the posted record out of the filter, so the loop ends after
        // the 230 sets that closed at the end of 2025.
        while (!c.is_empty()) {
            c.first();
            c.edit();
            c.clear(u"Gueltig_bis");
            QVERIFY(c.post());
        }
        c.set_filter({});
        // 939 - 708 = 231 sets were removed: 230 for the year 2026 and Belgium's March set.
        QCOMPARE(c.record_count(), 708);
    }

    const QString upd = last.dir.path() + QStringLiteral("/spesen.upd");
    QCOMPARE(write_update({QStringLiteral("--year"), QStringLiteral("2026")}, upd), QString());
    // The same options, with retire set to false, serve all three imports below.
    RateUpdateOptions keep;
    keep.retire = false;
    RateUpdateResult r = Spesen_importieren(*last.dm, upd, keep);
    QVERIFY(r.read);
    // 708 + 230 from the yearly file + 1 from the March file gives the 939 checked below.
    QCOMPARE(r.inserted, 230);
    QCOMPARE(r.updated, 0);
    QCOMPARE(r.label, QStringLiteral("Es wurden 230 Datensätze eingefügt\r\n"));

    // The change in March comes with a file of its own.
    const QString march = last.dir.path() + QStringLiteral("/maerz.upd");
    QCOMPARE(write_update({QStringLiteral("--date"), QStringLiteral("01.03.2026")}, march),
             QString());
    r = Spesen_importieren(*last.dm, march, keep);
    QCOMPARE(r.inserted, 1);
    QCOMPARE(r.updated, 0);

    // Now the table holds exactly the delivered sets: old periods closed, new ones added.
    Engine engine;
    Cursor delivered(engine);
    delivered.set_path(velunda::test::kDelivered);
    delivered.open();
    c.set_filter({});
    QCOMPARE(c.record_count(), 939);
    QCOMPARE(rows_of(c), rows_of(delivered));
    // The reopened German 2025 set is closed again at 31.12.2025 by the import, and 2026 finds the
    // new breakfast value.
    const Spesensatz d25 = lookup_Spesensatz(*last.dm, QStringLiteral("D"), QDate(2025, 6, 15));
    QCOMPARE(d25.Gueltig_bis, QDate(2025, 12, 31));
    QCOMPARE(d25.Frueh_Pausch.eu, Money::of(2.30));
    const Spesensatz d26 = lookup_Spesensatz(*last.dm, QStringLiteral("D"), QDate(2026, 1, 2));
    QCOMPARE(d26.Frueh_Pausch.eu, Money::of(2.37));

    // The same yearly file again finds its sets and updates them in place; Belgium's January
    // set is no longer open, so its line is left alone.
    r = Spesen_importieren(*last.dm, upd, keep);
    QCOMPARE(r.inserted, 0);
    // 230 sets minus Belgium's January set, which the March file ended on 28.02.2026, gives 229.
    QCOMPARE(r.updated, 229);
    QCOMPARE(r.label, QStringLiteral("Es wurden 229 Datensätze aktualisiert"));
    c.set_filter({});
    QCOMPARE(rows_of(c), rows_of(delivered));
}

void TestDeliveredRates::replace_takes_the_delivered_table() {
    // A database whose rate table was filled by hand before the program delivered one.
    Install old;
    // The database is opened before any table is delivered, so the rate table starts without the
    // delivered sets.
    old.open(0);
    {
        Cursor& c = old.dm->T_Spesen1;
        EventsOff off(c);
        c.append();
        c.set_value(u"Land_kurz", QStringLiteral("X"));
        c.set_value(u"Land", QStringLiteral("Xanadu"));
        c.set_value(u"Gueltig_von", QDate(2020, 1, 1));
        // Every required field still null, apart from the key, gets 1.0 so that post() accepts the
        // hand-made set.
        for (const FieldDef& f : c.def().fields)
            if (f.required && f.type != FieldType::AutoInc && c.is_null(f.name))
                c.set_value(f.name, 1.0);
        QVERIFY(c.post());
    }
    // The data module is released before the command-line runs on the same folders, and the table
    // is delivered only then.
    old.dm.reset();
    old.deliver();

    const QStringList base{QStringLiteral("--db"),          old.db_dir(),
                           QStringLiteral("--program-dir"), old.program(),
                           QStringLiteral("--now"),         QStringLiteral("02.03.2026 10:00")};
    // "--now" gives the command-line the same moment as the clock fixed in initTestCase.
    velunda::test::CliResult r = velunda::test::run_cli(base + QStringList{"rates-replace"});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.out, QStringLiteral("STATUS: Die neuen Spesen wurden übernommen\n"));
    QCOMPARE(r.code, 0);
    // The delivered table is used once.
    QVERIFY(!QFile::exists(old.program() + QStringLiteral("/ini/spesen.db")));

    r = velunda::test::run_cli(base + QStringList{"rate-get", "US7", "15.06.2025"});
    QCOMPARE(r.code, 0);
    // The New York set for 2025 is found with its amount of 44, and the hand-made code X is gone,
    // so its lookup exits with code 1.
    QVERIFY2(r.out.contains(
                 QStringLiteral(",2025-01-01,2025-12-31,US7,USA - New York City,true,USD,,,44,")),
             qPrintable(r.out));
    r = velunda::test::run_cli(base + QStringList{"rate-get", "X", "15.06.2025"});
    QCOMPARE(r.code, 1);

    Engine engine;
    Cursor now(engine), delivered(engine);
    // The database's own spesen.db file is compared row by row with the delivered table, without
    // using the data module.
    now.set_path(old.db_dir() + QStringLiteral("/spesen.db"));
    now.open();
    delivered.set_path(velunda::test::kDelivered);
    delivered.open();
    QCOMPARE(rows_of(now), rows_of(delivered));
}

// The tests run without a GUI application; the moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(TestDeliveredRates)
#include "tst_delivered_rates.moc"
