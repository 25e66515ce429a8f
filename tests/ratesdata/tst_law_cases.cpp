// The allowances of § 9 Abs. 4a EStG through velunda-cli with the delivered rate sets: trips
// stored as the main window does, then the commands recalc, overnight and meals, then the
// stored amounts and the booked day rows.
#include "fixture.h"
#include "install.h"

#include <QtTest>

using namespace velunda;
using velunda::test::Install;
using velunda::test::run_cli;

namespace {

// One trip with one station over all its days.
QVariantMap trip(const char* von, const char* zvon, const char* bis, const char* zbis,
                 const char* land = "D", const char* kunde = nullptr) {
    QVariantMap m{{"von", QString::fromLatin1(von)},
                  {"zvon", QString::fromLatin1(zvon)},
                  {"bis", QString::fromLatin1(bis)},
                  {"zbis", QString::fromLatin1(zbis)},
                  {"land", QString::fromLatin1(land)}};
    // The customer key is only set when a name is given, so cases() can use contains("kunde") to
    // decide whether the station gets a Kunde at all; the name is read as UTF-8, the other fields
    // as Latin-1.
    if (kunde)
        m.insert(QStringLiteral("kunde"), QString::fromUtf8(kunde));
    return m;
}

} // namespace

// Holds no state of its own: each row of cases() builds its own Install, so no rate set, trip or
// user carries over from one row to the next.
class TestLawCases : public QObject {
    Q_OBJECT
private slots:
    // The fixed time matches the "--now 01.05.2026 10:00" passed to every velunda-cli run, so the
    // in-process setup and the command line see the same day.
    void initTestCase() { Clock::set_fixed(QDateTime(QDate(2026, 5, 1), QTime(10, 0))); }
    void cleanupTestCase() { Clock::set_fixed({}); }
    void cases_data();
    void cases();
};

void TestLawCases::cases_data() {
    QTest::addColumn<QVariantList>("trips");
    QTest::addColumn<QStringList>("commands"); // %1, %2: the trips' numbers
    QTest::addColumn<QStringList>("amounts");  // per trip: Spesen_EU;Essen_Pausch_EU
    QTest::addColumn<QStringList>("booked");   // names of the first trip's booked day rows
                                               // (full days are booked first)

    const QStringList none;
    // Each row is: the trips, the extra commands, the expected "Spesen_EU;Essen_Pausch_EU" per
    // trip, and the booked names; an empty command list (none) runs only the first recalc of every
    // trip, and an empty booked list skips the check of booked rows rather than demanding that
    // there are none.
    QTest::newRow("§ 9 Abs. 4a Satz 3 Nr. 3 Hs. 2 EStG: 14:00-03:00 without a stay, 13 h")
        << QVariantList{trip("16.02.2026", "14:00", "17.02.2026", "03:00")} << none
        << QStringList{"14;0"} << QStringList{"Spesen Deutschland: 8 - 24 h (ohne Übernachtung)"};
    QTest::newRow("§ 9 Abs. 4a Satz 3 Nr. 3 Hs. 2 EStG: 15:00-10:00 without a stay, 19 h")
        << QVariantList{trip("16.02.2026", "15:00", "17.02.2026", "10:00")} << none
        << QStringList{"14;0"} << QStringList{"Spesen Deutschland: 8 - 24 h (ohne Übernachtung)"};
    QTest::newRow("§ 9 Abs. 4a Satz 3 Nr. 2 EStG: same trip, stay chosen")
        << QVariantList{trip("16.02.2026", "15:00", "17.02.2026", "10:00")}
        << QStringList{"overnight %1 yes"} << QStringList{"28;0"}
        << QStringList{"Spesen Deutschland: 8 - 24 h", "Spesen Deutschland: 8 - 24 h"};
    QTest::newRow("§ 9 Abs. 4a Satz 3 Nr. 1, 2 EStG: Mon 08:00 - Wed 00:00")
        << QVariantList{trip("16.02.2026", "08:00", "18.02.2026", "00:00")} << none
        << QStringList{"42;0"}
        << QStringList{"Spesen Deutschland ab 24 h ", "Spesen Deutschland: 8 - 24 h"};
    QTest::newRow("§ 9 Abs. 4a Satz 8 Hs. 2 EStG: cut capped at the arrival day's 14")
        << QVariantList{trip("16.02.2026", "10:00", "17.02.2026", "16:00")}
        << QStringList{"meals %1 16.02.2026 M A"} << QStringList{"28;14"} << none;
    QTest::newRow("§ 9 Abs. 4a Satz 5, 8 EStG: NL over the turn of the year, each day's rate")
        << QVariantList{trip("30.12.2025", "08:00", "02.01.2026", "18:00", "NL")}
        << QStringList{"meals %1 31.12.2025 A", "meals %1 01.01.2026 A"} << QStringList{"176;42"}
        << none;
    // The amount is written "8.2" with a point: the dump's commas become semicolons in cases(), so
    // a decimal comma there would have split the value into two cells.
    QTest::newRow("§ 9 Abs. 4a Satz 8, 10 EStG: lunch, 3,00 paid by the employee")
        << QVariantList{trip("16.02.2026", "08:00", "16.02.2026", "18:00")}
        << QStringList{"meals %1 16.02.2026 M --paid-m 3,00"} << QStringList{"14;8.2"} << none;
    // Both trips are stored, then the first is recalculated again once the second exists; the 5
    // and 5,5 hours on one day are expected to pay 14 once, on the second trip, while the first
    // trip books a row naming it by %2.
    QTest::newRow("BMF 25.11.2020: two trips on one day, hours added, paid once")
        << QVariantList{trip("16.02.2026", "07:00", "16.02.2026", "12:00"),
                        trip("16.02.2026", "13:00", "16.02.2026", "18:30")}
        << QStringList{"recalc --trip %1"} << QStringList{"0;0", "14;0"}
        << QStringList{"Spesen Deutschland bei Reise %2 "};
    QTest::newRow("BMF 25.11.2020: back from Strasbourg, off to Copenhagen, the higher")
        << QVariantList{trip("16.02.2026", "08:00", "18.02.2026", "12:00", "F"),
                        trip("18.02.2026", "15:00", "20.02.2026", "18:00", "DK")}
        << QStringList{"recalc --trip %1"} << QStringList{"89;0", "175;0"}
        << QStringList{"Spesen Frankreich ab 24 h ", "Spesen Frankreich: 8 - 24 h",
                       "Spesen Frankreich bei Reise %2 "};
    // From 05.01.2026 to 15.04.2026 are 27 + 28 + 31 + 15 = 101 days, all with the same customer
    // set on the station.
    QTest::newRow("§ 9 Abs. 4a Satz 6 EStG: 101 days at one customer")
        << QVariantList{trip("05.01.2026", "08:00", "15.04.2026", "18:00", "D", "Werk Nord")}
        << none << QStringList{"2506;0"} << QStringList();
    // On the wall clock 20:00 to 05:00 spans 9 hours; the row expects no allowance, which holds
    // only if the hour skipped that night is counted out.
    QTest::newRow("§ 9 Abs. 4a Satz 3 Nr. 3 EStG: elapsed hours the night clocks change")
        << QVariantList{trip("28.03.2026", "20:00", "29.03.2026", "05:00")} << none
        << QStringList{"0;0"} << QStringList();
}

void TestLawCases::cases() {
    QFETCH(QVariantList, trips);
    QFETCH(QStringList, commands);
    QFETCH(QStringList, amounts);
    QFETCH(QStringList, booked);
    // A new Install per row: deliver, open and the calc rules give each case a fresh database
    // holding the delivered rate sets.
    Install in;
    in.deliver();
    in.open(0);
    in.dm->choose_last_user();
    install_calc_rules(*in.dm);
    QStringList ids;
    for (const QVariant& v : trips) {
        const QVariantMap t = v.toMap();
        const QDate von = parse_date(t["von"].toString()), bis = parse_date(t["bis"].toString());
        const int id = test::add_trip(*in.dm, {{"Datum_von", von},
                                               {"Zeit_von", parse_time(t["zvon"].toString())},
                                               {"Datum_bis", bis},
                                               {"Zeit_bis", parse_time(t["zbis"].toString())}});
        QVariantMap st{{"Land", t["land"]}, {"Datum_von", von}, {"Datum_bis", bis}};
        if (t.contains("kunde"))
            st.insert(QStringLiteral("Kunde"), t["kunde"]);
        test::add_station(*in.dm, id, st);
        ids << QString::number(id);
    }
    // The data module is released before any velunda-cli process runs, so the command line opens
    // the database folder itself and what it reads and writes is what the test checks.
    in.dm.reset();
    const QStringList base{"--db",  in.db_dir(),        "--program-dir", in.program(),
                           "--now", "01.05.2026 10:00", "--yes"};
    // Turns "%1", "%2" into the stored trips' ids in order; QString::arg on "%%1" yields the
    // literal "%1" for the first trip.
    auto fill = [&](QString s) {
        for (int i = 0; i < ids.size(); ++i)
            s.replace(QStringLiteral("%%1").arg(i + 1), ids[i]);
        return s;
    };
    // Every trip stored once, then the case's commands.
    for (const QString& id : ids) {
        const auto r = run_cli(base + QStringList{"recalc", "--trip", id});
        QVERIFY2(r.code == 0, qPrintable(r.err));
    }
    for (const QString& c : commands) {
        // Commands are split on single spaces, so no argument in a row may contain a space.
        const auto r = run_cli(base + fill(c).split(u' '));
        QVERIFY2(r.code == 0, qPrintable(r.err));
    }
    QStringList got;
    for (const QString& id : ids) {
        // The dump's first output line is the column header, so value(1) is the only data row;
        // value returns an empty string if the row is missing, which then fails the comparison.
        const auto r = run_cli(base + QStringList{"dump", "reise", "--filter", "Reise_ID = " + id,
                                                  "--columns", "Spesen_EU,Essen_Pausch_EU"});
        got << r.out.split(u'\n').value(1).replace(u',', u';');
    }
    QCOMPARE(got, amounts);
    if (!booked.isEmpty()) {
        // Only the first trip's rows of type 70 are listed; their order is compared as it comes
        // out of the dump.
        const auto r = run_cli(base + QStringList{"dump", "ausgaben", "--filter",
                                                  "Reise_ID = " + ids[0] + " and Typ = 70",
                                                  "--columns", "Name"});
        // SkipEmptyParts drops the empty piece after the final newline, mid(1) the header line.
        QStringList names = r.out.split(u'\n', Qt::SkipEmptyParts).mid(1);
        // Names the dump writes in quotes, such as the ones ending in a space, lose their first
        // and last character.
        for (QString& n : names)
            if (n.startsWith(u'"'))
                n = n.mid(1, n.size() - 2);
        QStringList want;
        for (const QString& b : booked)
            want << fill(b);
        QCOMPARE(names, want);
    }
}

QTEST_GUILESS_MAIN(TestLawCases)
#include "tst_law_cases.moc"
