/*
 * Checks the rules of the rate table. These cover finding a country's rate set for a day, the
 * question before an insert or an edit, the defaults of a new set, the closing of older open sets
 * on save, the derivation of each value's Euro or national twin, and refusing a second set with
 * the same start. One TestDb with install_rate_rules serves every case. init gives each case a
 * fresh message port, empty hooks and a new Transaction, and cleanup drops that transaction, so
 * sets added in one case never reach the next. Background sets go in through add_set with events
 * off, while the behaviour under test goes through append, edit and post so that the installed
 * rules run. The scripted port records every message shown and answers questions as each case
 * tells it.
 */
#include "rates.h"
#include "testdb.h"

#include <QtTest>

using namespace velunda;
using velunda::test::TestDb;

namespace {

// Parses a test date written as day.month.year.
QDate d(const char* text) {
    return parse_date(QString::fromLatin1(text));
}

// A complete rate set, written past the save rules.
void add_set(DataModule& dm, const QString& code, const QString& name, const QDate& von,
             const QDate& bis, double ab_24 = 24) {
    // Every amount and its _EU twin get 1, the conversion rates 1 and the limit 0, so the set is
    // complete. An invalid bis leaves Gueltig_bis null, which makes the set open-ended.
    Cursor& c = dm.T_Spesen1;
    EventsOff off(c);
    c.append();
    c.set_value(u"Land_kurz", code);
    c.set_value(u"Land", name);
    c.set_value(u"Gueltig_von", von);
    c.set_value(u"Gueltig_bis", bis.isValid() ? QVariant(bis) : QVariant());
    c.set_value(u"Aktiv", true);
    for (const char* f :
         {"bis_10", "bis_12", "bis_14", "bis_24", "Ue_Pauschale", "km_Pauschale1", "km_Pauschale2",
          "km_Pauschale11", "km_Pauschale21", "Mitfahrer_Pauschale1", "Mitfahrer_Pauschale2"}) {
        c.set_value(QString::fromLatin1(f), 1.0);
        c.set_value(QString::fromLatin1(f) + QStringLiteral("_EU"), 1.0);
    }
    c.set_value(u"ab_24", ab_24);
    c.set_value(u"ab_24_EU", ab_24);
    c.set_value(u"Umrech_kurs", 1.0);
    c.set_value(u"Umrech_kurs_EU", 1.0);
    c.set_value(u"km_Pauschalex1_Limit", 0.0);
    QVERIFY(c.post());
}

// Fills what a new set still lacks after its defaults.
void complete_new_set(Cursor& c, const QString& code, const QDate& von) {
    // These fields are still null after the insert defaults, as inserting_asks_and_sets_defaults
    // shows for km_Pauschale11, so they must be filled before a post. An invalid von leaves
    // Gueltig_von null, and the save rules then fill it with today.
    c.set_value(u"Land_kurz", code);
    c.set_value(u"Land", QStringLiteral("Frankreich"));
    c.set_value(u"Gueltig_von", von.isValid() ? QVariant(von) : QVariant());
    for (const char* f : {"km_Pauschale11", "km_Pauschale21", "km_Pauschale11_EU",
                          "km_Pauschale21_EU", "km_Pauschalex1_Limit"})
        c.set_value(QString::fromLatin1(f), 0.30);
}

// Sets the user's Euro mode and Eurokurs in T_Stamm1. The insert defaults and the twin derivation
// read these values.
void set_user(DataModule& dm, bool euro, double kurs) {
    dm.T_Stamm1.edit();
    dm.T_Stamm1.set_value(u"Euro", euro);
    dm.T_Stamm1.set_value(u"Eurokurs", kurs);
    QVERIFY(dm.T_Stamm1.post());
}

// This is the question append asks. The port shows it with the prefix "Achtung: ", and it keeps
// its CRLF line breaks.
const QString kInsertQuestion =
    QStringLiteral("Möchten Sie wirklich einen neuen Spesensatz anlegen? Es befinden sich alle\r\n"
                   "derzeit gültigen Spesensätze in der Datenbank, durch Aktivieren der "
                   "Checkbox\r\nunter dem Ländernamen wird der Satz auch in der Reiseeingabe "
                   "sichtbar.\r\n\r\n                                             Fortfahren?");

} // namespace

// One database for all cases; every case runs in a transaction that is rolled back.
class TestRates : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db_;
    // cleanup resets it, which ends the case's transaction without a commit. It is declared after
    // db_, so in reverse destruction it never outlives the database.
    std::unique_ptr<Transaction> tx_;

private slots:
    void initTestCase() {
        db_ = std::make_unique<TestDb>();
        // The rules are installed once, and every append, edit and post of the cases runs through
        // them.
        install_rate_rules(db_->dm());
    }
    void init() {
        // Clears the recorded messages and answers, turns yes-to-all off and empties the hooks, so
        // nothing carries over from the previous case.
        db_->port().clear();
        db_->port().set_yes_to_all(false);
        rate_hooks(db_->dm()) = {};
        // The transaction begins after the resets, so every write of the case lands inside it.
        tx_ = std::make_unique<Transaction>(db_->dm().engine);
    }
    void cleanup() {
        // A case that fails midway can leave a cursor editing. It is cancelled with events off so
        // that no rule asks a question, and this happens before the transaction is dropped.
        for (Cursor* c : {&db_->dm().T_Spesen1, &db_->dm().T_Stamm1})
            if (c->editing()) {
                EventsOff off(*c);
                c->cancel();
            }
        tx_.reset();
    }
    void cleanupTestCase() { db_.reset(); }
    void lookup_data();
    void lookup();
    void dash_lists_every_set_valid_today();
    void repeated_lookup_follows_changes();
    void inserting_asks_and_sets_defaults();
    void saving_closes_older_open_sets();
    void twins_data();
    void twins();
    void expired_set_asks_before_edit();
    void duplicate_start_is_refused();
};

// Each row asks for a country and a date text and gives the period of the set that must be found.
// An empty von means no set is found.
void TestRates::lookup_data() {
    QTest::addColumn<QString>("land");
    QTest::addColumn<QString>("datum");
    QTest::addColumn<QString>("von"); // empty: nothing found
    QTest::addColumn<QString>("bis");
    QTest::newRow("closed period") << "F"
                                   << "15.06.2009"
                                   << "01.01.2008"
                                   << "31.12.2009";
    QTest::newRow("last day of closed") << "F"
                                        << "31.12.2009"
                                        << "01.01.2008"
                                        << "31.12.2009";
    QTest::newRow("open-ended") << "F"
                                << "15.06.2011"
                                << "01.01.2010"
                                << "";
    QTest::newRow("before all") << "F"
                                << "15.06.2007"
                                << ""
                                << "";
    // An empty date text finds only open-ended sets, and a text that is no date also takes an open
    // set.
    QTest::newRow("empty date: open sets only") << "F"
                                                << ""
                                                << "01.01.2010"
                                                << "";
    QTest::newRow("no date text: any open set") << "F"
                                                << "irgendwann"
                                                << "01.01.2010"
                                                << "";
    QTest::newRow("other country") << "B"
                                   << "15.06.2009"
                                   << "01.01.2009"
                                   << "";
    QTest::newRow("unknown country") << "XY"
                                     << "15.06.2009"
                                     << ""
                                     << "";
    // The code is trimmed before the search, so " F " finds the closed F set.
    QTest::newRow("code with blanks") << " F "
                                      << "15.06.2009"
                                      << "01.01.2008"
                                      << "31.12.2009";
    // This code contains quotes and a comparison, and it must find nothing, since no set carries
    // it.
    QTest::newRow("quote in code") << "F' or Land_kurz <> '"
                                   << "15.06.2009"
                                   << ""
                                   << "";
}

void TestRates::lookup() {
    QFETCH(QString, land);
    QFETCH(QString, datum);
    QFETCH(QString, von);
    QFETCH(QString, bis);
    TestDb& db = *db_;
    DataModule& dm = db.dm();
    // Each data row adds these three sets, and init's transaction removes them again afterwards.
    add_set(dm, "F", "Frankreich", d("01.01.2010"), {});
    add_set(dm, "F", "Frankreich", d("01.01.2008"), d("31.12.2009"));
    add_set(dm, "B", "Belgien", d("01.01.2009"), {});
    // get_Spesensatz positions T_Spesen1 on the set and returns whether one was found. rate_period
    // reports that set's period; when nothing is found its von is invalid, which format_date
    // writes as empty text.
    const bool found = get_Spesensatz(dm, land, datum);
    QCOMPARE(found, !von.isEmpty());
    const RatePeriod p = rate_period(dm);
    QCOMPARE(format_date(p.von), von);
    QCOMPARE(p.bis.isValid() ? format_date(p.bis) : QString(), bis);
    if (found)
        QCOMPARE(format_date(dm.T_Spesen1.as_date(u"Gueltig_von")), von);
}

void TestRates::dash_lists_every_set_valid_today() {
    TestDb& db = *db_; // today 02.03.2026
    DataModule& dm = db.dm();
    add_set(dm, "F", "Frankreich", d("01.01.2024"), d("31.12.2025"));
    add_set(dm, "F", "Frankreich", d("01.01.2026"), {});
    add_set(dm, "B", "Belgien", d("01.01.2020"), d("31.12.2026"));
    add_set(dm, "D", "Deutschland", d("01.04.2026"), {});
    // An empty code with "-" filters every set valid today, bounded or open. Of the four sets, the
    // F set that has already ended and the D set that has not yet begun drop out.
    QVERIFY(get_Spesensatz(dm, QString(), QStringLiteral("-")));
    QCOMPARE(dm.T_Spesen1.record_count(), 2);
    QCOMPARE(dm.T_Spesen1.as_string(u"Land"), QStringLiteral("Belgien")); // by name, then start
    // Nothing valid today: "-" is no date, so any open-ended set of the country is taken.
    QVERIFY(get_Spesensatz(dm, QStringLiteral("D"), QStringLiteral("-")));
    QCOMPARE(format_date(rate_period(dm).von), QStringLiteral("01.04.2026"));
}

// A lookup asked again answers as the first one did, also after the cursor moved or took
// another filter, and follows every change of the rate table.
void TestRates::repeated_lookup_follows_changes() {
    DataModule& dm = db_->dm();
    Cursor& c = dm.T_Spesen1;
    add_set(dm, "F", "Frankreich", d("01.01.2008"), d("31.12.2009"), 30);
    add_set(dm, "F", "Frankreich", d("01.01.2010"), {}, 40);
    const QDate day = d("15.06.2009");
    QVERIFY(get_Spesensatz(dm, QStringLiteral("F"), day));
    // The first lookup leaves a filter on T_Spesen1. It is kept here to check that the repeated
    // lookup sets the same one.
    const QString filter = c.filter();
    QCOMPARE(c.as_float(u"ab_24"), 30.0);
    // Clearing the filter and moving to the last record must not change what the same question
    // answers next.
    c.set_filter({});
    c.last();
    QVERIFY(get_Spesensatz(dm, QStringLiteral("F"), day));
    QCOMPARE(c.filter(), filter);
    QCOMPARE(c.as_float(u"ab_24"), 30.0);
    QCOMPARE(format_date(rate_period(dm).von), QStringLiteral("01.01.2008"));
    // Not found, then the open-ended set is found by the same question after a change.
    QVERIFY(!get_Spesensatz(dm, QStringLiteral("F"), d("15.06.2007")));
    QVERIFY(!rate_period(dm).von.isValid());
    QVERIFY(get_Spesensatz(dm, QStringLiteral("F"), day));
    {
        EventsOff off(c); // past the save rules
        // The found closed set is changed directly, and the next lookup must show the new amount,
        // so nothing of the earlier answer is kept.
        c.edit();
        c.set_value(u"ab_24", 31.0);
        QVERIFY(c.post());
    }
    QVERIFY(get_Spesensatz(dm, QStringLiteral("F"), day));
    QCOMPARE(c.as_float(u"ab_24"), 31.0);
    {
        EventsOff off(c); // past the save rules
        c.edit();
        // Moving the closed set's start before the earlier day makes the question that failed
        // above succeed.
        c.set_value(u"Gueltig_von", d("01.01.2006"));
        QVERIFY(c.post());
    }
    QVERIFY(get_Spesensatz(dm, QStringLiteral("F"), d("15.06.2007")));
    QCOMPARE(format_date(rate_period(dm).von), QStringLiteral("01.01.2006"));
}

void TestRates::inserting_asks_and_sets_defaults() {
    TestDb& db = *db_;
    DataModule& dm = db.dm();
    set_user(dm, true, 1.5);
    Cursor& c = dm.T_Spesen1;
    // With the next answer No, append is refused and the cursor stays in Browse. Exactly one
    // question was shown, with Yes and No buttons.
    db.port().answer_next(Answer::No);
    QVERIFY(!c.append());
    QCOMPARE(c.state(), Cursor::State::Browse);
    QCOMPARE(db.port().texts(), QStringList{QStringLiteral("Achtung: ") + kInsertQuestion});
    QCOMPARE(db.port().shown.back().buttons, Buttons::YesNo);

    db.port().answer_next(Answer::Yes);
    QVERIFY(c.append());
    // The defaults with Eurokurs 1.5: amounts start at 0, and the km_ and Mitfahrer_ rates get
    // fixed values whose twins differ only for km_Pauschale2. Umrech_kurs starts at 1 and
    // Umrech_kurs_EU at the user's Eurokurs.
    const QList<QPair<const char*, double>> defaults{{"bis_10", 0},
                                                     {"bis_12_EU", 0},
                                                     {"ab_24", 0},
                                                     {"Ue_Pauschale_EU", 0},
                                                     {"km_Pauschale1", 0.30},
                                                     {"km_Pauschale1_EU", 0.30},
                                                     {"km_Pauschale2", 0.13},
                                                     {"km_Pauschale2_EU", 0.10},
                                                     {"Mitfahrer_Pauschale1", 0.02},
                                                     {"Mitfahrer_Pauschale1_EU", 0.02},
                                                     {"Mitfahrer_Pauschale2", 0.01},
                                                     {"Mitfahrer_Pauschale2_EU", 0.01},
                                                     {"Umrech_kurs", 1},
                                                     {"Umrech_kurs_EU", 1.5}};
    for (const auto& [f, v] : defaults)
        QCOMPARE(c.as_float(QString::fromLatin1(f)), v);
    QVERIFY(c.as_bool(u"Aktiv"));
    // km_Pauschale11 gets no default, which is why complete_new_set fills it.
    QVERIFY(c.is_null(u"km_Pauschale11"));
    c.cancel();
}

void TestRates::saving_closes_older_open_sets() {
    TestDb& db = *db_;
    DataModule& dm = db.dm();
    int saved = 0;
    // The hook counts saves made through the rules. The add_set calls below run with events off
    // and add nothing to it.
    rate_hooks(dm).rate_set_saved = [&] { ++saved; };
    add_set(dm, "F", "Frankreich", d("01.01.2008"), d("31.12.2009"));
    add_set(dm, "F", "Frankreich", d("01.01.2010"), {});
    add_set(dm, "B", "Belgien", d("01.01.2009"), {});
    // Yes to every question, so the insert question does not stop the append.
    db.port().set_yes_to_all(true);
    Cursor& c = dm.T_Spesen1;
    QVERIFY(c.append());
    complete_new_set(c, "F", d("01.01.2012"));
    // Posting the new F set closes the open F set on the day before the new start. The closed F
    // set and the open B set keep their periods, as the lookups below show.
    QVERIFY(c.post());
    // One post gives one hook call, although that post also changed the older F set.
    QCOMPARE(saved, 1);

    QVERIFY(get_Spesensatz(dm, "F", "15.06.2011"));
    QCOMPARE(format_date(rate_period(dm).bis), QStringLiteral("31.12.2011"));
    QVERIFY(get_Spesensatz(dm, "F", "15.06.2012"));
    QCOMPARE(format_date(rate_period(dm).von), QStringLiteral("01.01.2012"));
    QVERIFY(!rate_period(dm).bis.isValid());
    QVERIFY(get_Spesensatz(dm, "F", "15.06.2009"));
    QCOMPARE(format_date(rate_period(dm).bis), QStringLiteral("31.12.2009"));
    QVERIFY(get_Spesensatz(dm, "B", "15.06.2012"));
    QVERIFY(!rate_period(dm).bis.isValid());
}

// Each row types one value in Euro or national mode with the given Eurokurs and names the twin the
// post must derive. For amounts, Euro mode gives national = Euro × Eurokurs and national mode
// gives Euro = national / Eurokurs. For Umrech_kurs it is the other way round, Euro = national ×
// Eurokurs. Results are rounded to cents, ties to even.
void TestRates::twins_data() {
    QTest::addColumn<bool>("euro");
    QTest::addColumn<double>("kurs");
    QTest::addColumn<QString>("field"); // the field typed, its twin is derived
    QTest::addColumn<double>("typed");
    QTest::addColumn<QString>("twin");
    QTest::addColumn<double>("derived");
    // 9,99 × 1,5 = 14,985, a tie that goes to the even 14,98. In the next row 15 / 1,5 = 10.
    QTest::newRow("ab_24 tie to even") << true << 1.5 << "ab_24_EU" << 9.99 << "ab_24" << 14.98;
    QTest::newRow("national mode") << false << 1.5 << "ab_24" << 15.0 << "ab_24_EU" << 10.0;
    QTest::newRow("second car rate")
        << true << 1.5 << "km_Pauschale11_EU" << 0.30 << "km_Pauschale11" << 0.45;
    QTest::newRow("second motorbike rate")
        << true << 1.5 << "km_Pauschale21_EU" << 0.20 << "km_Pauschale21" << 0.30;
    // 9,60 × 2 = 19,20, and in national mode 9,60 / 2 = 4,80.
    QTest::newRow("hotel lunch") << true << 2.0 << "Ue_Mittag_Pausch_In_EU" << 9.60
                                 << "Ue_Mittag_Pausch_In" << 19.20;
    QTest::newRow("hotel dinner") << false << 2.0 << "Ue_Abend_Pausch_In" << 9.60
                                  << "Ue_Abend_Pausch_In_EU" << 4.80;
    // A conversion rate typed as 0 in national mode becomes 1,1, and its Euro twin is 1,1 × 1,5 =
    // 1,65.
    QTest::newRow("zero national rate")
        << false << 1.5 << "Umrech_kurs" << 0.0 << "Umrech_kurs" << 1.1;
    QTest::newRow("derived euro rate")
        << false << 1.5 << "Umrech_kurs" << 0.0 << "Umrech_kurs_EU" << 1.65;
    // In Euro mode a zero Umrech_kurs_EU becomes the Eurokurs 1,5, and the national rate is 1,5 /
    // 1,5 = 1. In the domestic row, 1 × 1,95583 rounds to 1,96.
    QTest::newRow("zero euro rate, euro mode")
        << true << 1.5 << "Umrech_kurs_EU" << 0.0 << "Umrech_kurs_EU" << 1.5;
    QTest::newRow("national rate from it")
        << true << 1.5 << "Umrech_kurs_EU" << 0.0 << "Umrech_kurs" << 1.0;
    // The domestic set's Euro rate is the user's Eurokurs.
    QTest::newRow("domestic set, national mode")
        << false << 1.95583 << "Umrech_kurs" << 1.0 << "Umrech_kurs_EU" << 1.96;
    // 1,6 / 1,5 = 1,0666..., which rounds to 1,07.
    QTest::newRow("Swiss rate per Euro to per national unit")
        << true << 1.5 << "Umrech_kurs_EU" << 1.6 << "Umrech_kurs" << 1.07;
}

void TestRates::twins() {
    QFETCH(bool, euro);
    QFETCH(double, kurs);
    QFETCH(QString, field);
    QFETCH(double, typed);
    QFETCH(QString, twin);
    QFETCH(double, derived);
    TestDb& db = *db_;
    DataModule& dm = db.dm();
    set_user(dm, euro, kurs);
    db.port().set_yes_to_all(true);
    Cursor& c = dm.T_Spesen1;
    QVERIFY(c.append());
    // The start is left null, so the post must fill it with today.
    complete_new_set(c, "F", {});
    // MwSt is set so that the post can be seen copying it into MwStHotel.
    c.set_value(u"MwSt", 19.0);
    c.set_value(field, typed);
    QVERIFY(c.post());
    // Besides deriving the twin, the post sets the start to today, copies MwSt into MwStHotel and
    // leaves both Frueh_Pausch fields null.
    QCOMPARE(c.as_float(twin), derived);
    QCOMPARE(c.as_date(u"Gueltig_von"), Clock::today());
    QCOMPARE(c.as_float(u"MwStHotel"), 19.0);
    QVERIFY(c.is_null(u"Frueh_Pausch") && c.is_null(u"Frueh_Pausch_EU"));
}

void TestRates::expired_set_asks_before_edit() {
    TestDb& db = *db_; // today 02.03.2026
    DataModule& dm = db.dm();
    add_set(dm, "F", "Frankreich", d("01.01.2025"), d("31.12.2025"));
    add_set(dm, "B", "Belgien", d("01.01.2025"), d("02.03.2026"));
    Cursor& c = dm.T_Spesen1;
    // The found F set ended before today, so edit asks first. Answering No refuses the edit, and
    // the message names the day after the end as the day the set stopped being valid.
    QVERIFY(get_Spesensatz(dm, "F", "01.06.2025"));
    db.port().answer_next(Answer::No);
    QVERIFY(!c.edit());
    QCOMPARE(c.state(), Cursor::State::Browse);
    QCOMPARE(db.port().texts(),
             QStringList{QStringLiteral(
                 "Achtung: Dieser Spesensatz ist seit 01.01.2026 nicht mehr gültig. Änderungen "
                 "haben auf aktuelle\r\nReisen keine Auswirkungen. Möchten Sie wirklich "
                 "Änderungen an diesem Eintrag vornehmen?")});
    // Answering Yes to the same question lets the edit through.
    db.port().answer_next(Answer::Yes);
    QVERIFY(c.edit());
    c.cancel();

    // The port is cleared so that the check below sees only messages from the B edit.
    db.port().clear();
    QVERIFY(get_Spesensatz(dm, "B", "01.06.2025"));
    QVERIFY(c.edit()); // valid through today: no question
    QVERIFY(db.port().shown.empty());
    c.cancel();
}

void TestRates::duplicate_start_is_refused() {
    TestDb& db = *db_;
    DataModule& dm = db.dm();
    add_set(dm, "F", "Frankreich", d("01.01.2010"), {});
    db.port().set_yes_to_all(true);
    Cursor& c = dm.T_Spesen1;
    QVERIFY(c.append());
    complete_new_set(c, "F", d("01.01.2010"));
    // The port is cleared so that only the post's own message is counted.
    db.port().clear();
    // The new F set starts on the same day as the stored one, so the post is refused. The cursor
    // stays in Insert and Land_kurz is left null, matching the message that asks for another code.
    QVERIFY(!c.post());
    QCOMPARE(db.port().texts(),
             QStringList{QStringLiteral(
                 "Fehler: Länderkürzel existiert schon !\r\nBitte ändern Sie die Kennung.")});
    QCOMPARE(c.state(), Cursor::State::Insert);
    QVERIFY(c.is_null(u"Land_kurz"));
    c.cancel();
}

QTEST_GUILESS_MAIN(TestRates)
#include "test_rates.moc"
