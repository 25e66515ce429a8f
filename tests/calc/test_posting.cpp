/*
 * Tests how receipts are posted: each case stores a receipt through the fixture's add_receipt,
 * then checks the stored row field by field against the expected values with fields_match. One
 * CalcDb serves the whole program. initTestCase seeds rate sets for D, F, CH and X, one single-day
 * trip and one station per country. Because init opens a transaction and cleanup rolls it back,
 * every case starts from that seed, and user settings changed in one case never reach the next.
 * The `_data` slots feed rows to their same-named test through QFETCH. The other cases check
 * refusal messages, the page-lock hooks and how user settings are read.
 */
#include "calc_state.h"
#include "fixture.h"
#include "posting.h"

#include <QtTest>

using namespace velunda;
using namespace velunda::test;

// Fixture object for QtTest: the private slots run in declaration order, with init and cleanup
// around each case and around each data row.
class TestPosting : public QObject {
    Q_OBJECT
    std::unique_ptr<CalcDb> db_;
    // Reise_ID of the one trip seeded in initTestCase, shared by every case.
    int trip_ = 0;
    QMap<QString, int> station_; // by country code

    DataModule& dm() { return db_->dm(); }
    // Positions T_Temp1 on the stored receipt with this auton, so the checks read what was written
    // rather than the T_Ausgaben1 buffer.
    Cursor& receipt(int auton) {
        return row(dm(), Table::Ausgaben, QStringLiteral("auton = %1").arg(auton));
    }
    void store_and_resave(QVariantMap typed, const QVariantMap& stored);

private slots:
    // Runs once, before any transaction is open, so the seed it writes survives every rollback.
    void initTestCase();
    // Each case and each data row runs inside its own transaction.
    void init() { db_->begin(); }
    void cleanup() { db_->rollback(); }
    // Destroys the TestDb while the QtTest runner is still active.
    void cleanupTestCase() { db_.reset(); }

    // QtTest calls posting() once for each row added here; the same pairing holds for every
    // `_data` slot below.
    void posting_data();
    void posting();
    void unusable_rate_refuses_the_receipt_data();
    void unusable_rate_refuses_the_receipt();
    void edits_recompute_what_was_changed_data();
    void edits_recompute_what_was_changed();
    void unchanged_amounts_survive_a_second_save_data();
    void unchanged_amounts_survive_a_second_save();
    void an_amount_counts_as_changed_at_two_decimals_data();
    void an_amount_counts_as_changed_at_two_decimals();
    void self_share_is_taken_once();
    void self_share_of_converted_amounts_is_taken_once_data();
    void self_share_of_converted_amounts_is_taken_once();
    void keys_come_from_the_main_window();
    void page_lock_follows_the_receipt();
    void a_receipt_follows_its_stations_new_country();
    void user_settings_follow_every_change_of_the_user_record();
};

void TestPosting::initTestCase() {
    db_ = std::make_unique<CalcDb>();
    DataModule& m = dm();
    // The rate sets have no end date, so they cover the trip date 02.03.2026.
    const QDate from = d("01.01.2020");
    // Germany gives fixed meal values, separate in-country and abroad breakfast, lunch and dinner
    // values, and a 30 % hospitality self-share.
    add_rate(m, "D", "Deutschland", from, {},
             {{"MwSt", 19.0},
              {"MwStHotel", 7.0},
              {"ab_24", 28.0},
              {"Frueh_Pausch", 2.0},
              {"Mittag_Pausch", 4.0},
              {"Abend_Pausch", 4.0},
              {"Ue_Frueh_Pausch_In", 4.5},
              {"Ue_Mittag_Pausch_In", 9.0},
              {"Ue_Abend_Pausch_In", 9.0},
              {"Ue_Frueh_Pausch_Aus", 20.0},
              {"Ue_Mittag_Pausch_Aus", 40.0},
              {"Ue_Abend_Pausch_Aus", 40.0},
              {"Bewirtung_SB_Proz", 30.0}});
    // France sets Bewirtung_SB_Neu, so its hospitality deduction differs from Germany's fixed 4
    // for dinner: the "share of the daily rate" row expects 12.
    add_rate(m, "F", "Frankreich", from, {},
             {{"MwSt", 20.0},
              {"MwStHotel", 10.0},
              {"ab_24", 30.0},
              {"Ue_Frueh_Pausch_Aus", 20.0},
              {"Ue_Mittag_Pausch_Aus", 40.0},
              {"Ue_Abend_Pausch_Aus", 40.0},
              {"Bewirtung_SB_Neu", true},
              {"Bewirtung_SB_Proz", 30.0}});
    // Switzerland at 1,5 CHF per EUR: 150 CHF is stored as 100 EUR.
    add_rate(m, "CH", "Schweiz", from, {},
             {{"Waehrung", "CHF"}, {"MwSt", 8.1}, {"Umrech_kurs", 1.5}, {"Umrech_kurs_EU", 1.5}});
    // As a merge could have written it: no usable rates.
    add_rate(m, "X", "Xland", from, {},
             {{"Waehrung", "XXX"}, {"Umrech_kurs", 0.0}, {"Umrech_kurs_EU", 0.0}});
    // A one-day trip; every receipt below is dated on it or left undated.
    trip_ = add_trip(m, {{"Datum_von", d("02.03.2026")}, {"Datum_bis", d("02.03.2026")}});
    // One station per country, keyed by its code, so a data row picks the country through its
    // station.
    for (const char* land : {"D", "F", "CH", "X"})
        station_[QString::fromLatin1(land)] = add_station(m, trip_,
                                                          {{"Land", QString::fromLatin1(land)},
                                                           {"Datum_von", d("02.03.2026")},
                                                           {"Datum_bis", d("02.03.2026")}});
}

// Columns: user settings to apply (empty keeps the defaults), station country, fields as typed,
// and expected stored fields. Only the listed fields are checked.
void TestPosting::posting_data() {
    QTest::addColumn<QVariantMap>("user");
    QTest::addColumn<QString>("station");
    QTest::addColumn<QVariantMap>("typed");
    QTest::addColumn<QVariantMap>("stored");
    // An invalid QVariant in `stored` expects the field to be empty.
    const QVariant empty;
    // The empty map leaves the user in the default mode, which these rows treat as Euro mode.
    const QVariantMap euro;
    // 59,5 with 19 % contains 59,5 · 19 / 119 = 9,5 VAT. With no currency typed, the receipt is
    // stored in EUR at rate 1.
    QTest::newRow("fuel with VAT rate")
        << euro << "D" << QVariantMap{{"Typ", 10}, {"Betrag_bar", 59.5}, {"MwSt", 19.0}}
        << QVariantMap{{"BetragEU_bar", 59.5}, {"BetragDM_bar", 59.5}, {"MwStEU", 9.5},
                       {"MwStDM", 9.5},        {"Umrech_kurs", 1},     {"Umrech_kurs_EU", 1},
                       {"Waehrung", "EUR"},    {"EssenBetrag", 0},     {"BewirtungBetrag", 0}};
    // The rate is derived from the amounts: 9,5 / (59,5 − 9,5) = 0,19, giving 19 %.
    QTest::newRow("VAT rate from the VAT amount")
        << euro << "D" << QVariantMap{{"Typ", 10}, {"Betrag_bar", 59.5}, {"MwStEU", 9.5}}
        << QVariantMap{{"MwSt", 19.0}, {"MwStDM", 9.5}, {"BetragEU_bar", 59.5}};
    // No rate typed, so D's MwSt of 19 applies: 11,9 · 19 / 119 = 1,9.
    QTest::newRow("the country's VAT rate")
        << euro << "D" << QVariantMap{{"Typ", 10}, {"Betrag_bar", 11.9}}
        << QVariantMap{{"MwSt", 19}, {"MwStEU", 1.9}, {"MwStDM", 1.9}};
    // Typ 20 takes the hotel rate of 7 %: 107 · 7 / 107 = 7. Land is filled from the station.
    QTest::newRow("the country's hotel VAT rate")
        << euro << "D" << QVariantMap{{"Typ", 20}, {"Betrag_bar", 107.0}}
        << QVariantMap{{"MwSt", 7}, {"MwStEU", 7}, {"Land", "D"}};
    // 0,27 · 20 / 120 = 0,045 sits on the tie, and the even cent 0,04 is kept.
    QTest::newRow("VAT tie to even")
        << euro << "D" << QVariantMap{{"Typ", 60}, {"Betrag_bar", 0.27}, {"MwSt", 20.0}}
        << QVariantMap{{"MwStEU", 0.04}, {"MwStDM", 0.04}};
    // An invoice amount alone is converted and its VAT is taken (119 → 19). The cash amount stays
    // empty.
    QTest::newRow("invoice only") << euro << "D" << QVariantMap{{"Typ", 40}, {"Betrag_Rech", 119.0}}
                                  << QVariantMap{{"BetragEU_Rech", 119},
                                                 {"BetragDM_Rech", 119},
                                                 {"MwStEU", 19},
                                                 {"BetragEU_bar", empty}};
    // Both amounts are given, so the rate is 150 / 100 = 1,5. VAT comes from the home amount: 100
    // · 19 / 119 = 15,97.
    QTest::newRow("other currency, both amounts")
        << euro << "D"
        << QVariantMap{{"Typ", 60},
                       {"Waehrung", "USD"},
                       {"Betrag_bar", 150.0},
                       {"BetragEU_bar", 100.0}}
        << QVariantMap{{"Umrech_kurs_EU", 1.5}, {"Umrech_kurs", 1.5}, {"BetragDM_bar", 100},
                       {"BetragEU_bar", 100},   {"Betrag_bar", 150},  {"MwSt", 19},
                       {"MwStEU", 15.97},       {"MwStDM", 15.97}};
    // No rate can be derived from one foreign amount, so 80 is taken as the Euro amount; the
    // receipt amount and both rates are cleared. VAT is 80 · 19 / 119 = 12,77.
    QTest::newRow("other currency, receipt amount only")
        << euro << "D" << QVariantMap{{"Typ", 60}, {"Waehrung", "USD"}, {"Betrag_bar", 80.0}}
        << QVariantMap{{"BetragEU_bar", 80},   {"BetragDM_bar", 80},      {"Betrag_bar", empty},
                       {"Umrech_kurs", empty}, {"Umrech_kurs_EU", empty}, {"MwStEU", 12.77}};
    // Currency and rate come from the station's country: 150 / 1,5 = 100, and VAT is 100 · 8,1 /
    // 108,1 = 7,49.
    QTest::newRow("the country's currency")
        << euro << "CH" << QVariantMap{{"Typ", 60}, {"Betrag_bar", 150.0}}
        << QVariantMap{{"Waehrung", "CHF"},
                       {"BetragEU_bar", 100},
                       {"BetragDM_bar", 100},
                       {"MwSt", 8.1},
                       {"MwStEU", 7.49}};
    // 40,10 CHF / 1,5 = 26,7333: stored to the cent, so that lines and totals agree.
    QTest::newRow("the country's currency, to the cent")
        << euro << "CH" << QVariantMap{{"Typ", 60}, {"Betrag_bar", 40.10}}
        << QVariantMap{{"BetragEU_bar", 26.73}, {"BetragDM_bar", 26.73}};
    // National mode: 150 / 100 gives Umrech_kurs 1,5, and 1,5 · 1,95583 rounds to 2,93. The Euro
    // amount uses the rounded rate, 150 / 2,93 = 51,19, so its VAT is 51,19 · 19 / 119 = 8,17.
    QTest::newRow("national mode, both amounts")
        << QVariantMap{{"Euro", false}, {"Eurokurs", 1.95583}} << "D"
        << QVariantMap{{"Typ", 60},
                       {"Waehrung", "USD"},
                       {"Betrag_bar", 150.0},
                       {"BetragDM_bar", 100.0}}
        << QVariantMap{{"Umrech_kurs", 1.5},
                       {"Umrech_kurs_EU", 2.93},
                       {"BetragEU_bar", 51.19},
                       {"MwStDM", 15.97},
                       {"MwStEU", 8.17}};
    // The lone receipt amount becomes the national amount, and 50 / 2 = 25 EUR.
    QTest::newRow("national mode, receipt amount only")
        << QVariantMap{{"Euro", false}, {"Eurokurs", 2.0}} << "D"
        << QVariantMap{{"Typ", 60}, {"Waehrung", "USD"}, {"Betrag_bar", 50.0}}
        << QVariantMap{{"BetragDM_bar", 50},
                       {"Betrag_bar", empty},
                       {"Umrech_kurs", empty},
                       {"BetragEU_bar", 25}};
    // Only a home amount is given: the currency and the country's rate are filled, but no VAT
    // amount is computed.
    QTest::newRow("home amount only")
        << euro << "D" << QVariantMap{{"Typ", 60}, {"BetragEU_bar", 40.0}}
        << QVariantMap{{"Waehrung", "EUR"}, {"BetragDM_bar", 40}, {"MwSt", 19}, {"MwStEU", empty}};
    // Two in-country breakfasts at 4,5 each deduct 9.
    QTest::newRow("hotel with 2 breakfasts")
        << euro << "D" << QVariantMap{{"Typ", 20}, {"Betrag_bar", 80.0}, {"Anz_Ue_Frueh_Pausch", 2}}
        << QVariantMap{{"EssenBetrag", 9}, {"EssenBetrag_EU", 9}};
    // 20 · 4,5 = 90 is capped at the receipt's 80.
    QTest::newRow("20 breakfasts, limited")
        << euro << "D"
        << QVariantMap{{"Typ", 20}, {"Betrag_bar", 80.0}, {"Anz_Ue_Frueh_Pausch", 20}}
        << QVariantMap{{"EssenBetrag", 80}, {"EssenBetrag_EU", 80}};
    // With volle_Frstpausch the Euro field keeps the full 90, while EssenBetrag is still capped at
    // 80.
    QTest::newRow("20 breakfasts, full deduction")
        << QVariantMap{{"volle_Frstpausch", true}} << "D"
        << QVariantMap{{"Typ", 20}, {"Betrag_bar", 80.0}, {"Anz_Ue_Frueh_Pausch", 20}}
        << QVariantMap{{"EssenBetrag", 80}, {"EssenBetrag_EU", 90}};
    // The lower-case "f" is stored as "F", and the breakfast is valued for France. The VAT rate is
    // still the hotel rate of the station's country D, 7.
    QTest::newRow("foreign hotel with breakfast")
        << euro << "D"
        << QVariantMap{{"Typ", 20},
                       {"Land", "f"},
                       {"Betrag_bar", 100.0},
                       {"Anz_Ue_Frueh_Pausch", 1}}
        << QVariantMap{{"Land", "F"}, {"EssenBetrag", 6}, {"EssenBetrag_EU", 6}, {"MwSt", 7}};
    // ZZ has no rate set, so Land falls back to the station's CH; 15 CHF / 1,5 = 10.
    QTest::newRow("hotel in a country without rates")
        << euro << "CH" << QVariantMap{{"Typ", 20}, {"Land", "ZZ"}, {"Betrag_bar", 15.0}}
        << QVariantMap{{"Land", "CH"}, {"BetragEU_bar", 10}};
    // Proz_Bew_SB reduces 100 to 70 and writes the self-share note into Zuordnung. VAT is still
    // 15,97 from the unreduced 100.
    QTest::newRow("hospitality, self-share 30 %")
        << QVariantMap{{"Proz_Bew_SB", true}} << "D"
        << QVariantMap{{"Typ", 50}, {"Betrag_bar", 100.0}, {"Bewirtung_SB", "mittag"}}
        << QVariantMap{{"BetragEU_bar", 70},
                       {"BetragDM_bar", 70},
                       {"Zuordnung", "Selbstbeteilig.: 30 %"},
                       {"BewirtungBetrag", 0},
                       {"BewirtungBetrag_EU", 0},
                       {"MwStEU", 15.97}};
    // The invoice amount is reduced the same way, but a Zuordnung the user already typed is kept.
    QTest::newRow("hospitality, self-share by invoice")
        << QVariantMap{{"Proz_Bew_SB", true}} << "D"
        << QVariantMap{{"Typ", 50},
                       {"Betrag_Rech", 100.0},
                       {"Bewirtung_SB", "frueh"},
                       {"Zuordnung", "Projekt A"}}
        << QVariantMap{{"BetragEU_Rech", 70}, {"BetragDM_Rech", 70}, {"Zuordnung", "Projekt A"}};
    // Without Proz_Bew_SB the amount stays at 100, and D's dinner value Abend_Pausch, 4, is
    // recorded.
    QTest::newRow("hospitality, fixed meal value")
        << euro << "D" << QVariantMap{{"Typ", 50}, {"Betrag_bar", 100.0}, {"Bewirtung_SB", "abend"}}
        << QVariantMap{{"BewirtungBetrag", 4}, {"BewirtungBetrag_EU", 4}, {"BetragEU_bar", 100}};
    QTest::newRow("hospitality, share of the daily rate")
        << euro << "F"
        << QVariantMap{{"Typ", 50}, {"Betrag_bar", 100.0}, {"Bewirtung_SB", "mittag"}}
        << QVariantMap{{"BewirtungBetrag", 12}, {"BewirtungBetrag_EU", 12}, {"MwSt", 20}};
    // A meal name the posting does not know is cleared, and nothing is deducted.
    QTest::newRow("hospitality, unknown meal")
        << euro << "D" << QVariantMap{{"Typ", 50}, {"Betrag_bar", 100.0}, {"Bewirtung_SB", "lunch"}}
        << QVariantMap{{"Bewirtung_SB", empty}, {"BewirtungBetrag", 0}, {"BetragEU_bar", 100}};
}

void TestPosting::posting() {
    QFETCH(QVariantMap, user);
    QFETCH(QString, station);
    QFETCH(QVariantMap, typed);
    QFETCH(QVariantMap, stored);
    // Settings are written only when a row gives them; cleanup's rollback restores them.
    if (!user.isEmpty())
        set_user(dm(), user);
    // Dated inside the trip, so the station's rate set applies.
    typed.insert(QStringLiteral("Datum"), d("02.03.2026"));
    const int id = add_receipt(dm(), trip_, station_[station], typed);
    // An id of 0 means the store was refused; the port's messages become the failure text.
    QVERIFY2(id, qPrintable(db_->port().texts().join(u'\n')));
    QString why;
    QVERIFY2(fields_match(receipt(id), stored, &why), qPrintable(why));
    // A stored receipt must not have shown anything through the port.
    QVERIFY(db_->port().shown.empty());
}

void TestPosting::unusable_rate_refuses_the_receipt_data() {
    QTest::addColumn<QString>("station");
    QTest::addColumn<QVariantMap>("typed");
    QTest::addColumn<QString>("message");
    // X's zero rates make the receipt unusable before any amount is converted.
    QTest::newRow("rate of the country") << "X" << QVariantMap{{"Typ", 60}, {"Betrag_bar", 10.0}}
                                         << "Fehler: Der Umrechnungskurs 'Umrech_kurs' des "
                                            "Spesensatzes für Xland (X) ist leer oder nicht "
                                            "größer als 0.\r\nBitte korrigieren Sie den "
                                            "Spesensatz; die Ausgabe wurde nicht gespeichert.";
    // 0,01 / 100 = 0,0001 is not above 0 once rounded to the two decimals the rates are stored
    // with.
    QTest::newRow("rate from the amounts")
        << "D"
        << QVariantMap{{"Typ", 60},
                       {"Waehrung", "USD"},
                       {"Betrag_bar", 0.01},
                       {"BetragEU_bar", 100.0}}
        << "Fehler: Der aus den Beträgen berechnete Umrechnungskurs 'Umrech_kurs_EU' ist nicht "
           "größer als 0.\r\nBitte prüfen Sie die Beträge; die Ausgabe wurde nicht gespeichert.";
}

void TestPosting::unusable_rate_refuses_the_receipt() {
    QFETCH(QString, station);
    QFETCH(QVariantMap, typed);
    QFETCH(QString, message);
    // A refused store yields 0 and exactly one message, the expected text.
    QCOMPARE(add_receipt(dm(), trip_, station_[station], typed), 0);
    QCOMPARE(db_->port().texts(), QStringList{message});
    Cursor& a = dm().T_Ausgaben1;
    // The cursor is left in insert mode with the typed buffer, so the user can correct it.
    QCOMPARE(a.state(), Cursor::State::Insert);
    QString why;
    // The buffer is as typed: nothing half-computed.
    QVERIFY2(fields_match(a, typed, &why), qPrintable(why));
    // Fields the posting would compute stay empty, which shows nothing was written before the
    // refusal.
    QVERIFY2(fields_match(
                 a,
                 {{"Umrech_kurs", QVariant()}, {"BetragDM_bar", QVariant()}, {"MwSt", QVariant()}},
                 &why),
             qPrintable(why));
}

void TestPosting::edits_recompute_what_was_changed_data() {
    QTest::addColumn<QVariantMap>("changed");
    QTest::addColumn<QVariantMap>("stored");
    // First stored: 150 CHF at 1,5 and 8,1 % VAT: 100 EUR, VAT 7,49.
    QTest::newRow("Euro amount") << QVariantMap{{"BetragEU_bar", 110.0}}
                                 << QVariantMap{{"Betrag_bar", 165},
                                                {"BetragEU_bar", 110},
                                                {"BetragDM_bar", 110},
                                                {"MwStEU", 8.24}};
    // 30 / 1,5 = 20, and VAT is 20 · 8,1 / 108,1 = 1,4986, stored as 1,5.
    QTest::newRow("receipt amount")
        << QVariantMap{{"Betrag_bar", 30.0}} << QVariantMap{{"BetragEU_bar", 20}, {"MwStEU", 1.5}};
    // Only the rate changed: VAT is recomputed as 100 · 19 / 119 = 15,97, and the amount stays
    // 100.
    QTest::newRow("VAT rate") << QVariantMap{{"MwSt", 19.0}}
                              << QVariantMap{{"BetragEU_bar", 100}, {"MwStEU", 15.97}};
    // The rate is derived back: 10 / (100 − 10) = 11,1 %.
    QTest::newRow("VAT amount") << QVariantMap{{"MwStEU", 10.0}}
                                << QVariantMap{{"MwSt", 11.1}, {"MwStDM", 10}};
    // An edit that touches no amount leaves the computed fields as first stored.
    QTest::newRow("description only")
        << QVariantMap{{"Name", "Bahn"}} << QVariantMap{{"BetragEU_bar", 100}, {"MwStEU", 7.49}};
}

void TestPosting::edits_recompute_what_was_changed() {
    QFETCH(QVariantMap, changed);
    QFETCH(QVariantMap, stored);
    // Undated 150 CHF receipt, which gives the state described above the rows.
    const int id = add_receipt(dm(), trip_, station_["CH"], {{"Typ", 60}, {"Betrag_bar", 150.0}});
    Cursor& a = dm().T_Ausgaben1;
    QVERIFY(a.locate(QStringLiteral("auton"), {id}));
    // The edit goes through T_Ausgaben1, so post runs the posting rules on it.
    QVERIFY(a.edit());
    for (auto it = changed.begin(); it != changed.end(); ++it)
        a.set_value(it.key(), it.value());
    QVERIFY(a.post());
    QString why;
    QVERIFY2(fields_match(receipt(id), stored, &why), qPrintable(why));
}

void TestPosting::unchanged_amounts_survive_a_second_save_data() {
    QTest::addColumn<QVariantMap>("user");
    QTest::addColumn<QVariantMap>("typed");
    QTest::addColumn<QVariantMap>("stored"); // after the first and after a second save
    // A receipt amount of three decimals (dinar) lies on a tie at two decimals.
    QTest::newRow("Euro mode, both amounts")
        << QVariantMap{} << QVariantMap{{"Betrag_bar", 12.345}, {"BetragEU_bar", 10.0}}
        << QVariantMap{{"Betrag_bar", 12.345},
                       {"BetragEU_bar", 10},
                       {"Umrech_kurs_EU", 1.23},
                       {"BetragDM_bar", 10.04}};
    // National mode: 12,345 / 10 rounds to 1,23, the Euro rate is 1,23 · 2 = 2,46, and 12,345 /
    // 2,46 = 5,02.
    QTest::newRow("national mode, both amounts")
        << QVariantMap{{"Euro", false}, {"Eurokurs", 2.0}}
        << QVariantMap{{"Betrag_bar", 12.345}, {"BetragDM_bar", 10.0}}
        << QVariantMap{{"Betrag_bar", 12.345},
                       {"BetragDM_bar", 10},
                       {"Umrech_kurs", 1.23},
                       {"BetragEU_bar", 5.02}};
}

// Stores a receipt of 02.03.2026 at the home station, then edits only its description and
// stores it again: both times the stored amounts must be `stored`.
void TestPosting::store_and_resave(QVariantMap typed, const QVariantMap& stored) {
    // The date places the receipt inside the trip at the D station.
    typed.insert(QStringLiteral("Datum"), d("02.03.2026"));
    const int id = add_receipt(dm(), trip_, station_["D"], typed);
    QVERIFY2(id, qPrintable(db_->port().texts().join(u'\n')));
    QString why;
    QVERIFY2(fields_match(receipt(id), stored, &why), qPrintable(why));
    Cursor& a = dm().T_Ausgaben1;
    QVERIFY(a.locate(QStringLiteral("auton"), {id}));
    QVERIFY(a.edit());
    // Only the description changes. If the second save re-derived amounts from the rounded rate,
    // the stored values would drift from `stored`.
    a.set_value(u"Name", QStringLiteral("geändert"));
    QVERIFY(a.post());
    QVERIFY2(fields_match(receipt(id), stored, &why), qPrintable(why));
}

void TestPosting::unchanged_amounts_survive_a_second_save() {
    QFETCH(QVariantMap, user);
    QFETCH(QVariantMap, typed);
    QFETCH(QVariantMap, stored);
    if (!user.isEmpty())
        set_user(dm(), user);
    // Every row is a Typ 60 receipt in KWD, a three-decimal currency.
    typed.insert(QStringLiteral("Typ"), 60);
    typed.insert(QStringLiteral("Waehrung"), QStringLiteral("KWD"));
    store_and_resave(typed, stored);
}

void TestPosting::an_amount_counts_as_changed_at_two_decimals_data() {
    QTest::addColumn<double>("typed");
    QTest::addColumn<QVariantMap>("stored");
    // Stored first: 12,345 KWD and 10 EUR, at two decimals 12,34 (the tie goes to even). A
    // changed amount is taken as a Euro amount; an unchanged one keeps the Euro amount.
    const QVariantMap kept{{"BetragEU_bar", 10}, {"Umrech_kurs_EU", 1.23}};
    // 12,3449 rounds to the stored 12,34, so it counts as unchanged, and the rate and Euro amount
    // stay.
    QTest::newRow("below the tie") << 12.3449 << kept;
    QTest::newRow("the same cent, half a cent less") << 12.34 << kept;
    // 12,3451 rounds to 12,35, so it counts as changed: the typed value becomes the Euro amount
    // and the receipt amount is cleared.
    QTest::newRow("just above the tie")
        << 12.3451 << QVariantMap{{"Betrag_bar", QVariant()}, {"BetragEU_bar", 12.3451}};
    // 12,30 differs from 12,34 by four cents, so the amount counts as changed.
    QTest::newRow("four cents less")
        << 12.305 << QVariantMap{{"Betrag_bar", QVariant()}, {"BetragEU_bar", 12.305}};
}

void TestPosting::an_amount_counts_as_changed_at_two_decimals() {
    QFETCH(double, typed);
    QFETCH(QVariantMap, stored);
    const int id = add_receipt(dm(), trip_, station_["D"],
                               {{"Typ", 60},
                                {"Waehrung", "KWD"},
                                {"Datum", d("02.03.2026")},
                                {"Betrag_bar", 12.345},
                                {"BetragEU_bar", 10.0}});
    QVERIFY2(id, qPrintable(db_->port().texts().join(u'\n')));
    Cursor& a = dm().T_Ausgaben1;
    QVERIFY(a.locate(QStringLiteral("auton"), {id}));
    QVERIFY(a.edit());
    // Only the receipt amount is edited; the stored row shows how the change was judged.
    a.set_value(u"Betrag_bar", typed);
    QVERIFY(a.post());
    QString why;
    QVERIFY2(fields_match(receipt(id), stored, &why), qPrintable(why));
}

void TestPosting::self_share_is_taken_once() {
    // The self-share applies to hospitality receipts from here on in this case.
    set_user(dm(), {{"Proz_Bew_SB", true}});
    // Home amount only: nothing to compute it from again.
    const int id = add_receipt(dm(), trip_, station_["D"],
                               {{"Typ", 50}, {"BetragEU_bar", 100.0}, {"Bewirtung_SB", "abend"}});
    QString why;
    QVERIFY2(fields_match(receipt(id), {{"BetragEU_bar", 70}, {"BetragDM_bar", 70}}, &why),
             qPrintable(why));
    // Re-saving with only a new name must not reduce 70 again to 49.
    Cursor& a = dm().T_Ausgaben1;
    QVERIFY(a.locate(QStringLiteral("auton"), {id}));
    QVERIFY(a.edit());
    a.set_value(u"Name", QStringLiteral("Essen"));
    QVERIFY(a.post());
    QVERIFY2(fields_match(receipt(id), {{"BetragEU_bar", 70}, {"BetragDM_bar", 70}}, &why),
             qPrintable(why));
    // A new amount is the user's: its share is taken.
    QVERIFY(a.edit());
    // 200 is a newly typed amount, so it is reduced: 200 · 0,7 = 140.
    a.set_value(u"BetragEU_bar", 200.0);
    QVERIFY(a.post());
    QVERIFY2(fields_match(receipt(id), {{"BetragEU_bar", 140}, {"BetragDM_bar", 140}}, &why),
             qPrintable(why));

    // An importer stores a receipt that was posted before, through another cursor.
    Cursor& other = dm().T_Ausgaben2;
    // A second cursor on the same table, holding a record that already carries the self-share
    // note.
    other.append();
    const QVariantMap imported{{"Reise_ID", trip_},
                               {"ReiseStation_ID", station_["D"]},
                               {"Typ", 50},
                               {"BetragEU_bar", 70.0},
                               {"BetragDM_bar", 70.0},
                               {"Bewirtung_SB", "abend"},
                               {"Zuordnung", "Selbstbeteilig.: 30 %"}};
    for (auto it = imported.begin(); it != imported.end(); ++it)
        other.set_value(it.key(), it.value());
    // merke_Ausgabe is called before poste_Ausgabe, the order an importer uses. The check then
    // reads T_Ausgaben2's own buffer, and the amount must stay 70.
    merke_Ausgabe(dm(), other);
    QVERIFY(poste_Ausgabe(dm(), other));
    QVERIFY2(fields_match(other, {{"BetragEU_bar", 70}, {"BetragDM_bar", 70}}, &why),
             qPrintable(why));
    other.cancel();

    // The self-share chosen on a later save of an amount that was never reduced is taken.
    const int later =
        add_receipt(dm(), trip_, station_["D"], {{"Typ", 50}, {"BetragEU_bar", 100.0}});
    QVERIFY(a.locate(QStringLiteral("auton"), {later}));
    QVERIFY(a.edit());
    // Choosing a meal on a later save reduces the never-reduced 100 to 70 and writes the note.
    a.set_value(u"Bewirtung_SB", QStringLiteral("mittag"));
    QVERIFY(a.post());
    QVERIFY2(
        fields_match(
            receipt(later),
            {{"BetragEU_bar", 70}, {"BetragDM_bar", 70}, {"Zuordnung", "Selbstbeteilig.: 30 %"}},
            &why),
        qPrintable(why));
    // Another meal of the same receipt is no new reduction.
    QVERIFY(a.edit());
    // Switching the meal on a receipt whose note is already set leaves 70, not 49.
    a.set_value(u"Bewirtung_SB", QStringLiteral("abend"));
    QVERIFY(a.post());
    QVERIFY2(fields_match(receipt(later), {{"BetragEU_bar", 70}}, &why), qPrintable(why));
}

void TestPosting::self_share_of_converted_amounts_is_taken_once_data() {
    QTest::addColumn<QVariantMap>("user");
    QTest::addColumn<QVariantMap>("typed");
    QTest::addColumn<QVariantMap>("stored"); // after the first and after a second save
    // Receipt amount and home amount given: the rate comes from the reduced home amount on the
    // next save, so the amount converted with it is reduced already.
    QTest::newRow("Euro mode") << QVariantMap{{"Proz_Bew_SB", true}}
                               << QVariantMap{{"Betrag_bar", 140.0}, {"BetragEU_bar", 100.0}}
                               << QVariantMap{{"BetragEU_bar", 70}, {"BetragDM_bar", 70}};
    // National mode: 100 DM is reduced to 70, and at Eurokurs 2 that is 35 EUR. The second save
    // must not reduce either amount again.
    QTest::newRow("national mode")
        << QVariantMap{{"Proz_Bew_SB", true}, {"Euro", false}, {"Eurokurs", 2.0}}
        << QVariantMap{{"Betrag_bar", 140.0}, {"BetragDM_bar", 100.0}}
        << QVariantMap{{"BetragDM_bar", 70}, {"BetragEU_bar", 35}};
}

void TestPosting::self_share_of_converted_amounts_is_taken_once() {
    QFETCH(QVariantMap, user);
    QFETCH(QVariantMap, typed);
    QFETCH(QVariantMap, stored);
    // Applied unconditionally, since both rows set Proz_Bew_SB.
    set_user(dm(), user);
    // Every row is a USD hospitality lunch, so both a rate and a self-share come into play.
    typed.insert(QStringLiteral("Typ"), 50);
    typed.insert(QStringLiteral("Waehrung"), QStringLiteral("USD"));
    typed.insert(QStringLiteral("Bewirtung_SB"), QStringLiteral("mittag"));
    store_and_resave(typed, stored);
}

void TestPosting::keys_come_from_the_main_window() {
    // get_ausgaben_typ maps the main window's page index to a Typ: page 1 gives 20, and page 4
    // gives 50.
    QCOMPARE(get_ausgaben_typ(dm(), 1), 20);
    QCOMPARE(get_ausgaben_typ(dm(), 8), 20); // the overview page keeps the last type
    QCOMPARE(get_ausgaben_typ(dm(), 4), 50);
    // With trip and station positioned in the main tables, add_receipt gets keys 0 and 0 and no
    // Typ.
    QVERIFY(dm().T_Reise1.locate(QStringLiteral("Reise_ID"), {trip_}));
    QVERIFY(dm().T_ReiseStation1.locate(QStringLiteral("ReiseStation_ID"), {station_["F"]}));
    // The stored Typ 50 is the one for page 4, the last page asked for above.
    const int id = add_receipt(dm(), 0, 0, {{"Betrag_bar", 10.0}});
    QString why;
    QVERIFY2(fields_match(receipt(id),
                          {{"Reise_ID", trip_},
                           {"ReiseStation_ID", station_["F"]},
                           {"Typ", 50},
                           {"MwSt", 20}}, // France's rate: the station's country
                          &why),
             qPrintable(why));
}

void TestPosting::page_lock_follows_the_receipt() {
    QStringList calls;
    CalcHooks& h = calc_hooks(dm());
    // The hooks record the calls in order so that the whole sequence can be compared at once.
    h.receipt_pages_enabled = [&](bool on) { calls << (on ? "pages on" : "pages off"); };
    h.receipt_finished = [&] { calls << "must save"; };
    const int id = add_receipt(dm(), trip_, station_["D"], {{"Typ", 10}, {"Betrag_bar", 5.0}});
    Cursor& a = dm().T_Ausgaben1;
    QVERIFY(a.locate(QStringLiteral("auton"), {id}));
    QVERIFY(a.edit());
    QVERIFY(a.cancel());
    QVERIFY(a.remove());
    // Expected sequence: storing gives off, on and "must save"; edit gives off; cancel gives on
    // and "must save"; remove gives on and "must save".
    QCOMPARE(calls, (QStringList{"pages off", "pages on", "must save", "pages off", "pages on",
                                 "must save", "pages on", "must save"}));
}

// The moc include is needed because the Q_OBJECT class is declared in this .cpp. The slots defined
// below are still part of the class.
QTEST_GUILESS_MAIN(TestPosting)
#include "test_posting.moc"

// The station of the last receipt is remembered; a change of the station is seen.
void TestPosting::a_receipt_follows_its_stations_new_country() {
    const QVariantMap fuel{{"Typ", 10}, {"Betrag_bar", 10.0}, {"Datum", d("02.03.2026")}};
    const int first = add_receipt(dm(), trip_, station_["D"], fuel);
    // The D station's first fuel receipt takes Germany's 19 %.
    QCOMPARE(receipt(first).as_float(u"MwSt"), 19.0);
    Cursor& st =
        row(dm(), Table::ReiseStation, QStringLiteral("ReiseStation_ID = %1").arg(station_["D"]));
    // The station is edited through the table, not through the receipt code.
    QVERIFY(st.edit());
    st.set_value(u"Land", QStringLiteral("F"));
    QVERIFY(st.post());
    const int second = add_receipt(dm(), trip_, station_["D"], fuel);
    // The same station now gives France's 20 %, so the station seen for the previous receipt is
    // not reused with its old country.
    QCOMPARE(receipt(second).as_float(u"MwSt"), 20.0);
}

// The settings are kept between receipts; a change stored by another cursor, a change being
// typed and a rollback must each be seen at the next read.
void TestPosting::user_settings_follow_every_change_of_the_user_record() {
    DataModule& m = dm();
    // The setting as seeded, which must return after the inner rollback.
    const QString before = read_Benutzer(m).Inland;
    {
        // A nested transaction, so that its end undoes only the changes made inside this block.
        Transaction tx(m.engine);
        // A separate cursor on the user table, filtered to the current user, stands in for a
        // change stored elsewhere.
        Cursor other(m.engine);
        other.set_path(m.table_path(Table::Stamm));
        other.set_filter(QStringLiteral("Mandant = %1").arg(m.current_user));
        other.open();
        QVERIFY(other.edit());
        other.set_value(u"Inland", QStringLiteral("F"));
        QVERIFY(other.post());
        // A change posted by another cursor is seen at the next read.
        QCOMPARE(read_Benutzer(m).Inland, QStringLiteral("F"));
        QVERIFY(m.T_Stamm1.edit());
        m.T_Stamm1.set_value(u"Inland", QStringLiteral("CH"));
        // A value still being typed into T_Stamm1 is already seen.
        QCOMPARE(read_Benutzer(m).Inland, QStringLiteral("CH"));
        m.T_Stamm1.cancel();
        // Cancelling brings back the value posted by the other cursor.
        QCOMPARE(read_Benutzer(m).Inland, QStringLiteral("F"));
    } // rolled back
    // After the rollback, the next read returns the seeded value again.
    QCOMPARE(read_Benutzer(m).Inland, before);
}
