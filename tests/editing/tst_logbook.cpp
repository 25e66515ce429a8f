// The vehicle logbook without a window: entries from stations, the record guards of both logbook
// cursors, and the hash chain against changes made with plain SQLite on the table files.
#include "fixture.h"
#include "logbook_service.h"
#include "trip_service.h"

using namespace velunda;
using namespace velunda::test;

namespace {

// The trip's PKW value. Entries and the new Fahrzeug row take this text.
const QString kGolf = QStringLiteral("Golf M-EM 42");

// A database with one user, one trip in the Golf with three stations, and the service.
struct Fx {
    // db is declared before svc, so it is built first and svc can take its DataModule and port.
    TestDb db;
    TripService svc{db.dm(), db.port()};
    int trip = 0;
    QList<int> stations;

    // The three stations fall on 2, 3 and 4 March with Entfernung 30, 40 and 50 and private km 0,
    // 1 and 2. km-Stand runs 1000→1030, 1100→1141 and 1200→1252, so station 1 gives 40 + 1 = 41,
    // which equals 1141 − 1100.
    Fx() {
        install_calc_rules(dm());
        set_user(dm(), {{"Name", QStringLiteral("Muster")},
                        {"Vorname", QStringLiteral("Erika")},
                        {"PKW", QStringLiteral("Golf")},
                        {"PKW_KZ", QStringLiteral("M-EM 42")}});
        svc.install_rules();
        trip = add_trip(dm(), {{"Datum_von", d("02.03.2026")},
                               {"Datum_bis", d("04.03.2026")},
                               {"PKW", kGolf},
                               {"Startort", QStringLiteral("München")},
                               {"Privat", false}});
        for (int i = 0; i < 3; ++i)
            stations << add_station(dm(), trip,
                                    {{"Datum_von", QDate(2026, 3, 2 + i)},
                                     {"Datum_bis", QDate(2026, 3, 2 + i)},
                                     {"Kunde", QStringLiteral("K%1").arg(i + 1)},
                                     {"Reiseziel", QStringLiteral("Ziel %1").arg(i + 1)},
                                     {"Reiseanlass", QStringLiteral("Besuch")},
                                     {"Entfernung", 30 + 10 * i},
                                     {"Entfernung_Privat", i},
                                     {"km-Stand", 1000 + 100 * i},
                                     {"km-Stand_Ende", 1030 + 111 * i}});
        // Before anything is entered, the trip cursor is limited to the current user's trips and
        // the station cursor is ordered by Datum_von.
        dm().T_Reise1.set_filter(QStringLiteral("Mandant = %1").arg(dm().current_user));
        dm().T_ReiseStation1.set_index_name(QStringLiteral("Datum_von"));
        // The messages from setup are cleared, so each test sees only the texts its own steps
        // raise.
        db.port().clear();
    }
    DataModule& dm() { return db.dm(); }
    Cursor& fb() { return dm().T_Fahrtenbuch1; }

    // Enters a station as the button does and leaves the entry as it was stored.
    Entered enter(int i) {
        // The QVERIFY calls sit inside a lambda because QVERIFY returns from the enclosing
        // function, and enter has to return a value. A failure is still recorded, but enter
        // carries on.
        [&] {
            QVERIFY(svc.open_trip(trip));
            QVERIFY(svc.open_station(stations[i]));
        }();
        const Entered e = enter_station(dm());
        // A new entry is opened for completion at once. Cancelling that edit keeps the version
        // that was stored.
        if (fb().editing())
            fb().cancel();
        return e;
    }
    // Every entry in key order as "auton:ReiseStation_ID:Geloescht".
    QStringList entries() {
        // A fresh cursor on the table file, outside the DataModule cursors and their filters, so
        // it sees every row, including the marked ones.
        Cursor c(dm().engine);
        c.set_path(dm().table_path(Table::Fahrtenbuch));
        c.open();
        QStringList out;
        for (c.first(); !c.eof(); c.next())
            out << QStringLiteral("%1:%2:%3")
                       .arg(c.as_int(u"auton"))
                       .arg(c.as_int(u"ReiseStation_ID"))
                       .arg(c.as_bool(u"Geloescht"));
        return out;
    }
    // An empty vehicle checks every vehicle. chain_detects expects the same breaks as when the
    // Golf is named.
    QStringList check_texts(const QString& vehicle = QString()) {
        QStringList out;
        for (const ChainBreak& b : check_logbook(dm(), vehicle).breaks)
            out << b.text;
        return out;
    }
};

// Runs SQL on the logbook file, with the trip file that holds the chain attached, past the
// program.
void raw_sql(const QString& folder, const QString& sql) {
    // The trip file is attached as k, so the SQL can reach the chain table fbkette as well as
    // fahrtenbuch. An empty result means the statements ran.
    QCOMPARE(plain_sql(folder + QStringLiteral("/fahrtenbuch.db"),
                       QStringLiteral("ATTACH DATABASE '%1/reise.db' AS k; ").arg(folder) + sql),
             QString());
}

} // namespace

// Each slot builds its own Fx, so every test function starts from the same three stations.
class LogbookTest : public QObject {
    Q_OBJECT
private slots:
    void entry_from_station();
    void station_once_per_vehicle();
    void no_vehicle_refused();
    void guards_data();
    void guards();
    void completion_then_fixed();
    void vehicle_added();
    void chain_detects_data();
    void chain_detects();
    void sealing_once();
    void hint_and_owner();
};

// Station 1 is entered. Insert_am takes the fixed today, 02.03, while Datum_von takes the
// station's 03.03, and no message is raised.
void LogbookTest::entry_from_station() {
    Fx f;
    const Entered e = f.enter(1);
    QVERIFY(e.added);
    Cursor& c = row(f.dm(), Table::Fahrtenbuch, QStringLiteral("auton = %1").arg(e.entry));
    QCOMPARE(c.as_int(u"Mandant"), 1);
    QCOMPARE(c.as_int(u"Reise_ID"), f.trip);
    QCOMPARE(c.as_int(u"ReiseStation_ID"), f.stations[1]);
    QCOMPARE(c.as_date(u"Insert_am"), QDate(2026, 3, 2));
    QCOMPARE(c.as_string(u"Fahrzeugbenutzer"), QStringLiteral("Erika Muster"));
    QCOMPARE(c.as_string(u"Fahrzeug"), kGolf);
    QCOMPARE(c.as_string(u"Kunde"), QStringLiteral("K2"));
    QCOMPARE(c.as_string(u"Startort"), QStringLiteral("München"));
    QCOMPARE(c.as_string(u"Reiseziel"), QStringLiteral("Ziel 2"));
    QCOMPARE(c.as_string(u"Reiseanlass"), QStringLiteral("Besuch"));
    QCOMPARE(c.as_int(u"Entfernung"), 41); // business 40 + private 1
    QCOMPARE(c.as_date(u"Datum_von"), QDate(2026, 3, 3));
    QCOMPARE(c.as_int(u"km-Stand"), 1100);
    QCOMPARE(c.as_int(u"km-Stand_Ende"), 1141);
    QCOMPARE(c.as_bool(u"Privat"), false);
    QCOMPARE(c.as_bool(u"Geloescht"), false);
    QVERIFY(f.db.port().texts().isEmpty());
    QVERIFY(check_logbook(f.dm()).ok());
}

void LogbookTest::station_once_per_vehicle() {
    Fx f;
    const int first = f.enter(0).entry;
    // Entering the same station again adds nothing. It returns the first entry and moves the view
    // to it.
    const Entered again = f.enter(0);
    QVERIFY(!again.added);
    QCOMPARE(again.entry, first);
    QCOMPARE(f.fb().as_int(u"auton"), first); // the view moves to the station's entry
    QCOMPARE(f.entries(), QStringList{QStringLiteral("1:%1:0").arg(f.stations[0])});
    // With the question answered Yes, the entry is marked Geloescht. That frees the station for a
    // new entry 2, and the chain stays valid.
    f.db.port().answer_next(Answer::Yes);
    QVERIFY(delete_entry(f.dm()));
    const Entered third = f.enter(0);
    QVERIFY(third.added);
    QCOMPARE(f.entries(), (QStringList{QStringLiteral("1:%1:1").arg(f.stations[0]),
                                       QStringLiteral("2:%1:0").arg(f.stations[0])}));
    QVERIFY(check_logbook(f.dm()).ok());
}

void LogbookTest::no_vehicle_refused() {
    Fx f;
    QVERIFY(f.svc.open_trip(f.trip));
    {
        // A PKW of spaces only is posted with EventsOff held. enter_station then treats it as no
        // vehicle, returns entry 0 and stores nothing.
        Cursor& r = f.dm().T_Reise1;
        EventsOff off(r);
        r.edit();
        r.set_value(u"PKW", QStringLiteral("  "));
        r.post();
    }
    QCOMPARE(enter_station(f.dm()).entry, 0);
    QCOMPARE(f.db.port().texts(),
             QStringList{QStringLiteral("Achtung: Bitte geben Sie für einen Eintrag in das "
                                        "Fahrtenbuch das für die Reise benutzte Fahrzeug an.")});
    QVERIFY(f.entries().isEmpty());
}

// Each cursor of the logbook obeys the same guards.
void LogbookTest::guards_data() {
    QTest::addColumn<bool>("second_cursor");
    QTest::addColumn<bool>("others");
    QTest::addColumn<bool>("deleting");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("marked");
    const QString changed = QStringLiteral("Achtung: Einträge können nicht nachträglich geändert "
                                           "werden.");
    const QString others_changed =
        QStringLiteral("Achtung: Einträge von anderen Benutzern können nicht geändert werden.");
    const QString others_deleted =
        QStringLiteral("Achtung: Einträge von anderen Benutzern können nicht gelöscht werden.");
    // There are two cursors times four cases. Only deleting one's own entry passes without a
    // message, and that marks the entry.
    for (bool second : {false, true}) {
        const char* cur = second ? "T_Fahrtenbuch2" : "T_Fahrtenbuch1";
        QTest::addRow("%s own entry edited", cur) << second << false << false << changed << false;
        QTest::addRow("%s other's entry edited", cur)
            << second << true << false << others_changed << false;
        QTest::addRow("%s own entry deleted: marked", cur)
            << second << false << true << QString() << true;
        QTest::addRow("%s other's entry deleted", cur)
            << second << true << true << others_deleted << false;
    }
}

void LogbookTest::guards() {
    QFETCH(bool, second_cursor);
    QFETCH(bool, others);
    QFETCH(bool, deleting);
    QFETCH(QString, message);
    QFETCH(bool, marked);
    Fx f;
    f.enter(0);
    // Entry 1 is no longer open when entry 2 is entered.
    f.enter(1); // the first entry is left: it can no longer be completed
    const int id = 1;
    // A new current user makes entry 1 belong to someone else.
    if (others) {
        const int other = f.dm().append_new_user();
        f.dm().current_user = other;
    }
    Cursor& c = second_cursor ? f.dm().T_Fahrtenbuch2 : f.dm().T_Fahrtenbuch1;
    // The filter is cleared so locate can reach entry 1 whoever the current user is.
    c.set_filter({});
    QVERIFY(c.locate(QStringLiteral("auton"), {id}));
    f.db.port().clear();
    if (deleting) {
        // remove returns false even for an own entry, because that entry is marked instead, as the
        // expected row shows.
        QVERIFY(!c.remove());
    } else {
        QVERIFY(!c.edit());
        QVERIFY(!c.editing());
    }
    QCOMPARE(f.db.port().texts(), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(f.entries(), (QStringList{QStringLiteral("1:%1:%2").arg(f.stations[0]).arg(marked),
                                       QStringLiteral("2:%1:0").arg(f.stations[1])}));
    QVERIFY(check_logbook(f.dm()).ok());
}

void LogbookTest::completion_then_fixed() {
    Fx f;
    QVERIFY(f.svc.open_trip(f.trip));
    QVERIFY(f.svc.open_station(f.stations[0]));
    // The new entry stays in edit mode, so it can be completed once and then stored with
    // post_entry.
    const Entered e = enter_station(f.dm());
    QVERIFY(f.fb().editing()); // open for completion at once
    f.fb().set_value(u"Reiseanlass", QStringLiteral("Besuch und Abholung"));
    f.fb().set_value(u"Entfernung", 45);
    QVERIFY(post_entry(f.dm()));
    f.db.port().clear();
    // After its one completion, the entry refuses any further edit.
    QVERIFY(!f.fb().edit()); // completed once: stored for good
    QCOMPARE(f.db.port().texts(),
             QStringList{QStringLiteral("Achtung: Einträge können nicht nachträglich geändert "
                                        "werden.")});
    // Left without completing it: no change either.
    const Entered second = f.enter(1);
    QVERIFY(f.fb().locate(QStringLiteral("auton"), {second.entry}));
    QVERIFY(!f.fb().edit());
    Cursor& c = row(f.dm(), Table::Fahrtenbuch, QStringLiteral("auton = %1").arg(e.entry));
    QCOMPARE(c.as_string(u"Reiseanlass"), QStringLiteral("Besuch und Abholung"));
    QCOMPARE(c.as_int(u"Entfernung"), 45);
    QVERIFY(check_logbook(f.dm()).ok());
}

void LogbookTest::vehicle_added() {
    Fx f;
    f.enter(0);
    // Entering added a Fahrzeug row for the trip's vehicle: user 1, no plate, active, public and
    // Fahrzeug_Typ 1.
    Cursor& v = row(f.dm(), Table::Fahrzeug, QStringLiteral("PKW = 'Golf M-EM 42'"));
    QCOMPARE(v.as_int(u"Mandant"), 1);
    QVERIFY(v.is_null(u"PKW_KZ"));
    QCOMPARE(v.as_bool(u"Aktiv"), true);
    QCOMPARE(v.as_bool(u"Public"), true);
    QCOMPARE(v.as_int(u"Fahrzeug_Typ"), 1);
    // A vehicle known by description and plate, in any letter case, is not added again.
    Fx g;
    {
        Cursor& k = g.dm().T_Fahrzeug1;
        k.set_filter({});
        k.append();
        k.set_value(u"PKW", QStringLiteral("GOLF"));
        k.set_value(u"PKW_KZ", QStringLiteral("m-em 42"));
        QVERIFY(k.post());
    }
    g.enter(0);
    // The vehicle posted beforehand counts as the same one, so entering leaves a single row.
    QCOMPARE(count(g.dm(), Table::Fahrzeug), 1);
}

// Changes made with plain SQLite on the files, and what the check reports.
void LogbookTest::chain_detects_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("changed distance")
        << QStringLiteral("UPDATE fahrtenbuch SET Entfernung = 300 WHERE auton = 2")
        << QStringList{QStringLiteral("Eintrag 2 wurde geändert: Entfernung 300 statt 41.")};
    QTest::newRow("removed entry")
        << QStringLiteral("DELETE FROM fahrtenbuch WHERE auton = 2")
        << QStringList{QStringLiteral("Eintrag 2 fehlt (außerhalb des Programms entfernt).")};
    QTest::newRow("inserted entry")
        << QStringLiteral("INSERT INTO fahrtenbuch (Mandant, Fahrzeug, Entfernung, Datum_von) "
                          "VALUES (1, 'Golf M-EM 42', 12, '2026-03-03')")
        << QStringList{QStringLiteral("Eintrag 4 steht nicht in der Prüfkette (außerhalb des "
                                      "Programms eingefügt).")};
    // Swapping the dates of entries 1 and 2 is reported as a change to each entry, with the stored
    // and the chained value.
    QTest::newRow("reordered pair of entries")
        << QStringLiteral("UPDATE fahrtenbuch SET Datum_von = CASE auton WHEN 1 THEN "
                          "'2026-03-03' ELSE '2026-03-02' END WHERE auton IN (1, 2)")
        << QStringList{QStringLiteral("Eintrag 1 wurde geändert: Datum_von 03.03.2026 statt "
                                      "02.03.2026."),
                       QStringLiteral("Eintrag 2 wurde geändert: Datum_von 02.03.2026 statt "
                                      "03.03.2026.")};
    // Negating and then adding 3 moves link 1 to Folge 2 and link 2 to Folge 1. The check reports
    // the break at all three entries, including entry 3, whose link was not touched.
    QTest::newRow("reordered pair of links")
        << QStringLiteral("UPDATE fbkette SET Folge = -Folge WHERE Folge IN (1, 2); "
                          "UPDATE fbkette SET Folge = 3 + Folge WHERE Folge IN (-1, -2)")
        << QStringList{QStringLiteral("Eintrag 2: die Prüfkette ist hier unterbrochen (Glied 1)."),
                       QStringLiteral("Eintrag 1: die Prüfkette ist hier unterbrochen (Glied 2)."),
                       QStringLiteral("Eintrag 3: die Prüfkette ist hier unterbrochen (Glied 3).")};
    // Content and table are both changed to 300, and the hash is replaced by 64 'a' characters.
    // The check still finds the break at link 2 and at the link after it.
    QTest::newRow("link content rewritten with its hash")
        << QStringLiteral("UPDATE fbkette SET Inhalt = replace(Inhalt, '\"Entfernung\":41', "
                          "'\"Entfernung\":300'), Hash = '%1' WHERE Folge = 2; "
                          "UPDATE fahrtenbuch SET Entfernung = 300 WHERE auton = 2")
               .arg(QString(64, u'a'))
        << QStringList{QStringLiteral("Eintrag 2: die Prüfkette ist hier unterbrochen (Glied 2)."),
                       QStringLiteral("Eintrag 3: die Prüfkette ist hier unterbrochen (Glied 3).")};
}

void LogbookTest::chain_detects() {
    QFETCH(QString, sql);
    QFETCH(QStringList, found);
    Fx f;
    // All three stations are entered, and the chain is valid before the change.
    for (int i = 0; i < 3; ++i)
        f.enter(i);
    QVERIFY(check_logbook(f.dm()).ok());
    // The tables are closed before the outside change and reopened after it, so the program reads
    // the altered files.
    f.dm().close_all();
    raw_sql(f.db.db_dir(), sql);
    f.db.reopen();
    QCOMPARE(f.check_texts(), found);
    QCOMPARE(f.check_texts(kGolf), found);
    QVERIFY(check_logbook(f.db.dm(), QStringLiteral("Polo")).ok());
}

void LogbookTest::sealing_once() {
    Fx f;
    // Entries of a program without the chain: stored past the rules.
    {
        // Two entries are posted on T_Fahrtenbuch2 with EventsOff held. Dropping fbkette then
        // leaves them without a chain.
        Cursor& c = f.dm().T_Fahrtenbuch2;
        EventsOff off(c);
        for (int km : {100, 200}) {
            c.append();
            c.set_value(u"Mandant", 1);
            c.set_value(u"Fahrzeug", kGolf);
            c.set_value(u"km-Stand", km);
            QVERIFY(c.post());
        }
    }
    f.dm().close_all();
    raw_sql(f.db.db_dir(), QStringLiteral("DROP TABLE k.fbkette"));
    f.db.reopen();
    // After reopening, the entries found without a chain are sealed into one chain, dated with the
    // fixed today.
    const ChainReport sealed = check_logbook(f.db.dm());
    QVERIFY(sealed.ok());
    QCOMPARE(sealed.starts.size(), size_t(1));
    QCOMPARE(chain_start_text(sealed.starts[0]),
             QStringLiteral("Prüfkette ab Eintrag 1 (versiegelt am 02.03.2026)"));
    // Once: an entry slipped in later is not sealed by the next opening.
    f.db.dm().close_all();
    raw_sql(
        f.db.db_dir(),
        QStringLiteral("INSERT INTO fahrtenbuch (Mandant, Fahrzeug) VALUES (1, 'Golf M-EM 42')"));
    f.db.reopen();
    // An entry inserted after the sealing is reported as inserted outside the program; it is not
    // sealed.
    QCOMPARE(f.check_texts(),
             QStringList{QStringLiteral("Eintrag 3 steht nicht in der Prüfkette (außerhalb des "
                                        "Programms eingefügt).")});
}

void LogbookTest::hint_and_owner() {
    Fx f;
    f.enter(0);
    // The hint joins Insert_am and the driver's name with "\r\n".
    QCOMPARE(entry_hint(f.fb()),
             QStringLiteral("Eingetragen am: 02.03.2026\r\nFahrer: Erika Muster"));
    QCOMPARE(entry_owner(f.dm(), f.fb()), EntryOwner::Own);
    f.dm().current_user = f.dm().append_new_user();
    // The same entry counts as Other once another user is current.
    QCOMPARE(entry_owner(f.dm(), f.fb()), EntryOwner::Other);
    // The Polo has no entries, so the cursor is left on no entry: the owner is None and the hint
    // is empty.
    show_logbook(f.dm(), QStringLiteral("Polo"));
    QCOMPARE(entry_owner(f.dm(), f.fb()), EntryOwner::None);
    QCOMPARE(entry_hint(f.fb()), QString());
}

QTEST_GUILESS_MAIN(LogbookTest)
#include "tst_logbook.moc"
