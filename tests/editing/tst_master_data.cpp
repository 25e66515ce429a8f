// The rules behind the master-data dialog: the user's vehicle carried into the vehicle table,
// the customer search, and what closing the dialog stores.
#include "fixture.h"
#include "master_data.h"

using namespace velunda;
using namespace velunda::test;

namespace {

// Each test builds its own Fx. The constructor installs the calculation rules and sets
// startup_finished on the fresh database before the test body touches any table.
struct Fx {
    TestDb db;
    Fx() {
        install_calc_rules(dm());
        dm().startup_finished = true;
    }
    DataModule& dm() { return db.dm(); }
    // Stores a vehicle row for the given user. The same flag fills both Public and Firmen_PKW, and
    // the type is always 1.
    void vehicle(const QString& pkw, const QString& kz, int user, bool pub) {
        Cursor& f = dm().T_Fahrzeug1;
        f.set_filter({});
        f.append();
        f.set_value(u"PKW", pkw);
        f.set_value(u"PKW_KZ", kz);
        f.set_value(u"Mandant", user);
        f.set_value(u"Public", pub);
        f.set_value(u"Firmen_PKW", pub);
        f.set_value(u"Fahrzeug_Typ", 1);
        QVERIFY(f.post());
    }
    void customer(const QString& kunde, const QString& ziel) {
        Cursor& k = dm().T_Kunde1;
        k.append();
        k.set_value(u"Kunde", kunde);
        k.set_value(u"Reiseziel", ziel);
        QVERIFY(k.post());
    }
};

} // namespace

class TestMasterData : public QObject {
    Q_OBJECT
private slots:
    // The vehicle of the user's record after it is stored; a company vehicle is public.
    void carries_the_user_vehicle_data() {
        // existing picks a vehicle stored before the user record. "own" is user 1 with other
        // letter case and padding blanks. "public" is user 2 and visible to all. "foreign" is user
        // 2 and private.
        QTest::addColumn<QString>("existing"); // "": none; "own", "public", "foreign"
        QTest::addColumn<QVariant>("firmen");
        QTest::addColumn<int>("typ");
        // This is 1 in every row. In the "public" and "own" cases the existing row is reused, not
        // duplicated. In the "foreign" case only the other user's row is there.
        QTest::addColumn<int>("vehicles"); // rows of fahrzeug.db afterwards
        QTest::addColumn<bool>("is_public");
        QTest::newRow("new company car") << "" << QVariant(true) << 1 << 1 << true;
        QTest::newRow("new private car") << "" << QVariant(false) << 1 << 1 << false;
        QTest::newRow("company flag empty: not public") << "" << QVariant() << 1 << 1 << false;
        QTest::newRow("new motorbike keeps its type") << "" << QVariant(false) << 2 << 1 << false;
        QTest::newRow("own vehicle, other case and blanks")
            << "own" << QVariant(false) << 1 << 1 << false;
        QTest::newRow("public vehicle of another user is taken over")
            << "public" << QVariant(true) << 1 << 1 << true;
        // is_public is never compared for this row, because the foreign branch returns before the
        // field checks.
        QTest::newRow("private vehicle of another user is left alone")
            << "foreign" << QVariant(true) << 1 << 1 << true;
    }
    void carries_the_user_vehicle() {
        QFETCH(QString, existing);
        QFETCH(QVariant, firmen);
        QFETCH(int, typ);
        QFETCH(int, vehicles);
        QFETCH(bool, is_public);
        Fx fx;
        DataModule& dm = fx.dm();
        if (existing == u"own")
            fx.vehicle(QStringLiteral("golf "), QStringLiteral(" m-em 42"), 1, false);
        else if (existing == u"public")
            fx.vehicle(QStringLiteral("Golf"), QStringLiteral("M-EM 42"), 2, true);
        else if (existing == u"foreign")
            fx.vehicle(QStringLiteral("Golf"), QStringLiteral("M-EM 42"), 2, false);
        set_user(dm, {{"PKW", QStringLiteral("Golf")},
                      {"PKW_KZ", QStringLiteral("M-EM 42")},
                      {"Firmen_PKW", firmen},
                      {"Fahrzeug_Typ", typ}});
        carry_user_vehicle(dm);
        QCOMPARE(count(dm, Table::Fahrzeug), vehicles);
        // The expected filter is the same in every case: the user's own vehicles plus all public
        // ones.
        QCOMPARE(dm.T_Fahrzeug1.filter(), QStringLiteral("((Mandant = 1) or (public = 'True'))"));
        if (existing == u"foreign") {
            // The other user's private vehicle gives exactly one warning through the port, and
            // their row stays under Mandant 2.
            QCOMPARE(fx.db.port().texts(),
                     QStringList{"Achtung: Das Fahrzeug \"Golf M-EM 42\" ist bereits für einen "
                                 "anderen Benutzer eingetragen und nicht für alle sichtbar.\r\nEs "
                                 "wurde nicht in die Fahrzeugliste übernommen."});
            QCOMPARE(count(dm, Table::Fahrzeug, QStringLiteral("Mandant = 2")), 1);
            return;
        }
        QVERIFY(fx.db.port().texts().isEmpty());
        // The row found under Mandant 1 holds the user's spelling. In the "own" case the stored
        // "golf " and " m-em 42" come back as "Golf" and "M-EM 42". In the "public" case the row
        // moved from user 2 to user 1.
        Cursor& f = row(dm, Table::Fahrzeug, QStringLiteral("Mandant = 1"));
        QCOMPARE(f.as_string(u"PKW"), QStringLiteral("Golf"));
        QCOMPARE(f.as_string(u"PKW_KZ"), QStringLiteral("M-EM 42"));
        QCOMPARE(f.as_bool(u"Public"), is_public);
        QCOMPARE(f.as_int(u"Fahrzeug_Typ"), typ);
        QCOMPARE(f.value(u"Firmen_PKW").isValid(), firmen.isValid());
    }

    // Name or destination contains the text, in any letter case; "continue" starts after the
    // current customer; nothing more found leaves the cursor where it was.
    void customer_search_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("steps"); // "first" or "next"
        QTest::addColumn<QStringList>("found"); // customer after each step, "-" for none
        QTest::newRow("name in lower case")
            << "müller" << QStringList{"first"} << QStringList{"Müller GmbH"};
        QTest::newRow("destination in upper case")
            << "HAMBURG" << QStringList{"first"} << QStringList{"Bauer"};
        // With the index on Kunde the order is Bauer, Müller GmbH, Schmidt AG, Werner KG. "er"
        // matches Bauer, then Müller, skips Schmidt AG and Köln, then Werner KG. The fourth step
        // finds nothing and leaves the cursor on Werner KG.
        QTest::newRow("continue finds the next, then none")
            << "er" << QStringList{"first", "next", "next", "next"}
            << QStringList{"Bauer", "Müller GmbH", "Werner KG", "-"};
        QTest::newRow("nothing matches") << "xyz" << QStringList{"first"} << QStringList{"-"};
    }
    void customer_search() {
        QFETCH(QString, text);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, found);
        Fx fx;
        for (auto [k, z] : {std::pair{"Bauer", "Hamburg"}, std::pair{"Müller GmbH", "München"},
                            std::pair{"Schmidt AG", "Köln"}, std::pair{"Werner KG", "Essen"}})
            fx.customer(QString::fromUtf8(k), QString::fromUtf8(z));
        Cursor& k = fx.dm().T_Kunde1;
        // Indexing on Kunde fixes the alphabetical order the steps rely on. first() puts the
        // cursor on Bauer, so last starts as Bauer.
        k.set_index_fields(QStringLiteral("Kunde"));
        k.set_filter(QStringLiteral("Mandant = 1"));
        k.first();
        QString last = k.as_string(u"Kunde");
        for (int i = 0; i < steps.size(); ++i) {
            // Only a "first" step searches from the start; "next" begins after the current
            // customer.
            const bool hit = find_customer(k, text, steps[i] == u"first");
            QCOMPARE(hit, found[i] != u"-");
            if (hit)
                last = k.as_string(u"Kunde");
            // After a miss, last still holds the previous customer, so this checks that the cursor
            // did not move. In the "nothing matches" row it stays on Bauer.
            QCOMPARE(k.as_string(u"Kunde"), last);
        }
    }

    // Closing stores the colours only when one of them changed.
    void colours_are_stored_only_when_changed() {
        Fx fx;
        DataModule& dm = fx.dm();
        set_user(dm, {{"Reg_Farbe", 0x990000}, {"Grid_Farbe", 0xC0FFC0}});
        // A snapshot of Geaendert_am, used to show that passing unchanged colours writes nothing.
        const QVariant changed = dm.T_Stamm1.value(u"Geaendert_am");
        QVERIFY(!store_colours(dm, 0x990000, 0xC0FFC0));
        QCOMPARE(dm.T_Stamm1.value(u"Geaendert_am"), changed);
        // Only Reg_Farbe differs. The result is true, and the stored row keeps the unchanged
        // Grid_Farbe next to the new value.
        QVERIFY(store_colours(dm, 0x0000FF, 0xC0FFC0));
        Cursor& u = row(dm, Table::Stamm, QStringLiteral("Mandant = 1"));
        QCOMPARE(u.as_int(u"Reg_Farbe"), 0x0000FF);
        QCOMPARE(u.as_int(u"Grid_Farbe"), 0xC0FFC0);
    }

    // The user's factor follows the domestic rate set valid today.
    void eurokurs_follows_the_domestic_rate_set_data() {
        QTest::addColumn<QVariant>("rate"); // Umrech_kurs_EU of the domestic set
        QTest::addColumn<double>("before");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<double>("after");
        QTest::newRow("differs") << QVariant(1.95583) << 1.0 << true << 1.95583;
        QTest::newRow("equal") << QVariant(1.95583) << 1.95583 << false << 1.95583;
        // A rate of 0.0 counts as no rate, so the Eurokurs of 1.5 stays and nothing is reported as
        // changed.
        QTest::newRow("set without a rate leaves it") << QVariant(0.0) << 1.5 << false << 1.5;
    }
    void eurokurs_follows_the_domestic_rate_set() {
        QFETCH(QVariant, rate);
        QFETCH(double, before);
        QFETCH(bool, changed);
        QFETCH(double, after);
        Fx fx;
        DataModule& dm = fx.dm();
        // The current domestic set starts in 2020 and has no end date.
        add_rate(dm, QStringLiteral("D"), QStringLiteral("Deutschland"), QDate(2020, 1, 1), {},
                 {{"Umrech_kurs_EU", rate}});
        // an expired set of the same country does not count
        add_rate(dm, QStringLiteral("D"), QStringLiteral("Deutschland"), QDate(2010, 1, 1),
                 QDate(2019, 12, 31), {{"Umrech_kurs_EU", 3.0}});
        // Inland ties the user to the "D" sets. The expired set's 3.0 must not become the Eurokurs
        // in any row.
        set_user(dm, {{"Inland", QStringLiteral("D")}, {"Eurokurs", before}});
        QCOMPARE(align_eurokurs(dm), changed);
        QCOMPARE(row(dm, Table::Stamm, QStringLiteral("Mandant = 1")).as_float(u"Eurokurs"), after);
    }

    void pages_and_help_topics() {
        // The '&' in a caption marks its keyboard mnemonic in Qt. The Einstellungen page has none.
        QCOMPARE(master_page_caption(PageBenutzer), QStringLiteral("&Benutzer"));
        QCOMPARE(master_page_caption(PageSpesen), QStringLiteral("&Spesensätze"));
        QCOMPARE(master_page_caption(PageEinstellungen), QStringLiteral("Einstellungen"));
        QCOMPARE(master_page_help(PageKunden),
                 QStringLiteral("EingabeundPflegevonKundendaten.html"));
        QCOMPARE(master_page_help(PageEinstellungen), QStringLiteral("Programmkonfiguration.html"));
    }
};

// Runs the slots with a QCoreApplication and no GUI. The moc include below is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestMasterData)
#include "tst_master_data.moc"
