/*
 * Drives the trip form through UiFixture: each test seeds trips, stations and receipts, calls
 * start(), then presses navigator buttons, types into fields and answers questions that the
 * fixture's port has queued in advance. Results are read back in three ways: from the cursors in
 * dm() (their state and field values), from row counts that count() takes with a filter
 * expression, and from the texts collected in messages(). Order matters throughout: answer_next()
 * must come before the click that asks, and port().clear() empties the message list between steps
 * so that each comparison sees only the newest messages. The shared days d3 to d6 fall in one
 * week, so the expected proposals never depend on the real calendar.
 */
#include "ui_fixture.h"

using namespace velunda;
using namespace velunda::test;
using N = Navigator::Btn;
using St = UiFixture::Station;

// Trips and stations: insert proposals, cancel and delete cascades, copies, saving checks and
// the reactions of single fields.
class Editing : public QObject {
    Q_OBJECT
private slots:
    void free_day_scan_data();
    void free_day_scan();
    void every_day_taken_asks();
    void cancel_new_trip_returns_to_previous();
    void delete_trip_cascades();
    void delete_answered_no_keeps_everything();
    void copy_to_next_working_day_data();
    void copy_to_next_working_day();
    void station_save_checks();
    void odometer_completion_and_warnings();
    void percentages_and_dates();
    void keys_in_fields();
    void dates_by_keyboard();
    void customer_defaults();
    void refused_save_restores_grid();
    void whole_date_typed_data();
    void whole_date_typed();
    void refused_field_input_data();
    void refused_field_input();
    void text_no_longer_than_its_column();
    void leaving_a_field_keeps_the_focus();
    void receipt_tab_stores_the_new_station();
    void status_line_hints();
};

namespace {
// Fixed days in one week: the 3rd is a Tuesday (the 2nd is a Monday in the copy data), the 5th a
// Thursday and the 6th a Friday.
const QDate d3(2026, 3, 3), d4(2026, 3, 4), d5(2026, 3, 5), d6(2026, 3, 6);
}

// Each row gives the trip's end date, its stations, and the dates and odometer text that Insert is
// expected to propose for a new station.
void Editing::free_day_scan_data() {
    QTest::addColumn<QDate>("trip_to");
    QTest::addColumn<QList<St>>("stations");
    QTest::addColumn<QDate>("von");
    QTest::addColumn<QDate>("bis");
    QTest::addColumn<QString>("km");
    // The trip runs to the 5th and its only station covers the 3rd, so the first free day is the
    // 4th and the proposal runs to the trip's end. The station's number 1234 comes back as the
    // proposed odometer text, while 0 in the other row gives an empty field.
    QTest::newRow("one station on the 3rd")
        << d5 << QList<St>{{d3, d3, QStringLiteral("A"), 1234, {}}} << d4 << d5
        << QStringLiteral("1234");
    // Stations on the 3rd and the 5th leave only the 4th free. The scan starts at the first
    // uncovered day and stops before the next covered one, so both proposed dates are the 4th,
    // although the trip runs to the 6th.
    QTest::newRow("the scan stops at the next covered day")
        << d6
        << QList<St>{{d3, d3, QStringLiteral("A"), 0, {}}, {d5, d5, QStringLiteral("B"), 0, {}}}
        << d4 << d4 << QString();
}

void Editing::free_day_scan() {
    QFETCH(QDate, trip_to);
    QFETCH(QList<St>, stations);
    UiFixture f;
    f.add_trip(d3, trip_to, stations);
    f.start();
    const FormWidgets t = f.form();
    f.click(t.trip_nav, N::Edit);
    // The station can only be inserted while the trip is in Edit. Because a free day exists, no
    // question is asked, and the country defaults to Deutschland.
    f.click(t.station_nav, N::Insert);
    QTEST(t.st_datum_von->value(), "von");
    QTEST(t.st_datum_bis->value(), "bis");
    QTEST(t.km_stand->text(), "km");
    QCOMPARE(t.land->currentText(), QStringLiteral("Deutschland"));
    QVERIFY(f.messages().isEmpty());
}

void Editing::every_day_taken_asks() {
    UiFixture f;
    // One station spans the whole trip, so no day is free and Insert asks before it goes on.
    f.add_trip(d3, d4, {{d3, d4, QStringLiteral("A"), 0, {}}});
    f.start();
    f.click(f.form().trip_nav, N::Edit);
    // The answer has to be queued before the click that asks. With No, the insert is abandoned and
    // the station cursor stays in Browse.
    f.port().answer_next(Answer::No);
    f.click(f.form().station_nav, N::Insert);
    QCOMPARE(f.messages(),
             QStringList{QStringLiteral("Achtung: Für diese Reise ist bereits für jeden Tag eine "
                                        "Reisestation eingegeben.\r\nFortfahren?")});
    QCOMPARE(f.dm().T_ReiseStation1.state(), Cursor::State::Browse);
}

void Editing::cancel_new_trip_returns_to_previous() {
    UiFixture f;
    const int first = f.add_trip(d3, d3, {{d3, d3, QStringLiteral("A"), 0, {}}});
    f.start();
    const FormWidgets t = f.form();
    f.click(t.trip_nav, N::Insert);
    // Insert issues a Reise_ID at once, one above the last stored trip, before anything is posted.
    const int issued = f.dm().T_Reise1.as_int(u"Reise_ID");
    QCOMPARE(issued, first + 1);
    // Cancel drops the new trip and returns to the record shown before. Both cursors browse again,
    // the form shows that trip's station customer, and the count is unchanged.
    f.click(t.trip_nav, N::Cancel);
    QCOMPARE(f.dm().T_Reise1.state(), Cursor::State::Browse);
    QCOMPARE(f.dm().T_ReiseStation1.state(), Cursor::State::Browse);
    QCOMPARE(f.dm().T_Reise1.as_int(u"Reise_ID"), first);
    QCOMPARE(t.kunde->currentText(), QStringLiteral("A"));
    QCOMPARE(t.trip_count->text(), QStringLiteral("1 Datensätze"));
    // the number is not issued again
    f.click(t.trip_nav, N::Insert);
    // The seeded trip is first, the cancelled one was given first + 1, and this one gets first +
    // 2.
    QCOMPARE(f.dm().T_Reise1.as_int(u"Reise_ID"), issued + 1);
    f.click(t.trip_nav, N::Cancel);
}

void Editing::delete_trip_cascades() {
    UiFixture f;
    // An earlier trip with one receipt of its own shows that the cascade stays within the deleted
    // trip's Reise_ID.
    const int keep =
        f.add_trip(QDate(2026, 2, 2), QDate(2026, 2, 2),
                   {{QDate(2026, 2, 2), QDate(2026, 2, 2), QStringLiteral("K"), 0, {10}}});
    // Two stations with two receipts and one receipt give three receipts in all for the counts
    // after each delete.
    const int trip = f.add_trip(
        d3, d5,
        {{d3, d4, QStringLiteral("A"), 0, {10, 20}}, {d5, d5, QStringLiteral("B"), 0, {30}}});
    f.start();
    const FormWidgets t = f.form();
    // start() shows the trip added last, so the navigator acts on the trip with three receipts.
    QCOMPARE(f.dm().T_Reise1.as_int(u"Reise_ID"), trip); // the last trip is shown
    // a station deleted earlier leaves its receipts behind, until the trip goes
    f.click(t.trip_nav, N::Edit);
    f.click(t.station_nav, N::Last);
    QCOMPARE(t.kunde->currentText(), QStringLiteral("B"));
    f.port().answer_next(Answer::Yes);
    f.click(t.station_nav, N::Delete);
    QCOMPARE(f.count(Table::ReiseStation, QStringLiteral("Reise_ID = %1").arg(trip)), 1);
    QCOMPARE(f.count(Table::Ausgaben, QStringLiteral("Reise_ID = %1").arg(trip)), 3);
    // The trip leaves Edit by Post before it is deleted, and a second Yes is queued for the new
    // question.
    f.click(t.trip_nav, N::Post);
    f.port().answer_next(Answer::Yes);
    f.click(t.trip_nav, N::Delete);
    QCOMPARE(f.messages().last(), QStringLiteral("Achtung: Datensatz löschen?"));
    // The trip, its remaining station and all three receipts are gone, including the one the
    // station delete left behind, while the other trip and its single receipt remain.
    QCOMPARE(f.count(Table::Reise, QStringLiteral("Reise_ID = %1").arg(trip)), 0);
    QCOMPARE(f.count(Table::ReiseStation, QStringLiteral("Reise_ID = %1").arg(trip)), 0);
    QCOMPARE(f.count(Table::Ausgaben, QStringLiteral("Reise_ID = %1").arg(trip)), 0);
    QCOMPARE(f.count(Table::Ausgaben, QStringLiteral("Reise_ID = %1").arg(keep)), 1);
    // The form then moves to the remaining trip and shows its station's customer.
    QCOMPARE(t.trip_count->text(), QStringLiteral("1 Datensätze"));
    QCOMPARE(f.dm().T_Reise1.as_int(u"Reise_ID"), keep);
    QCOMPARE(t.kunde->currentText(), QStringLiteral("K"));
}

void Editing::delete_answered_no_keeps_everything() {
    UiFixture f;
    const int trip = f.add_trip(d3, d3, {{d3, d3, QStringLiteral("A"), 0, {10}}});
    f.start();
    f.port().answer_next(Answer::No);
    // loeschen() is called on the controller directly rather than through a navigator button, so
    // the question and its buttons can be checked from the port's record of shown questions.
    f.c().loeschen();
    // Enter on the question keeps the data
    QCOMPARE(f.port().shown.back().text, QStringLiteral("Datensatz löschen?"));
    QCOMPARE(f.port().shown.back().buttons, Buttons::YesNoDefaultNo);
    // With No answered, the trip, its station and its receipt are all still counted.
    QCOMPARE(f.count(Table::Reise, QString()), 1);
    QCOMPARE(f.count(Table::ReiseStation, QStringLiteral("Reise_ID = %1").arg(trip)), 1);
    QCOMPARE(f.count(Table::Ausgaben, QString()), 1);
}

void Editing::copy_to_next_working_day_data() {
    QTest::addColumn<QDate>("von");
    QTest::addColumn<QDate>("bis");
    QTest::addColumn<bool>("no_working_day");
    QTest::addColumn<QDate>("new_von");
    QTest::addColumn<QDate>("new_bis");
    // Thursday to Friday: the next working day after the end is Monday the 9th, and the copy keeps
    // the span of two days, so it ends on Tuesday the 10th.
    QTest::newRow("Thursday to Friday gives Monday to Tuesday")
        << QDate(2026, 3, 5) << QDate(2026, 3, 6) << false << QDate(2026, 3, 9)
        << QDate(2026, 3, 10);
    // A one-day trip on Monday moves to the next working day, Tuesday, and stays one day long.
    QTest::newRow("one day, Monday") << QDate(2026, 3, 2) << QDate(2026, 3, 2) << false
                                     << QDate(2026, 3, 3) << QDate(2026, 3, 3);
    // With every weekday unset, there is no working day to find, so the copy starts on the day
    // after the end, Saturday the 7th, and still spans two days.
    QTest::newRow("no working day at all: the next day")
        << QDate(2026, 3, 5) << QDate(2026, 3, 6) << true << QDate(2026, 3, 7) << QDate(2026, 3, 8);
}

void Editing::copy_to_next_working_day() {
    QFETCH(QDate, von);
    QFETCH(QDate, bis);
    QFETCH(bool, no_working_day);
    UiFixture f;
    if (no_working_day) {
        Cursor& u = f.dm().T_Stamm1;
        u.edit();
        // All seven day flags of the T_Stamm1 record are set to false and posted before the trip
        // is seeded, so the copy command sees no working day at all.
        for (const char* d : {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"})
            u.set_value(QString::fromLatin1(d), false);
        u.post();
    }
    const int trip = f.add_trip(von, bis, {{von, bis, QStringLiteral("Kunde X"), 0, {}}});
    f.start();
    QVERIFY(f.cmd().kopie->isEnabled());
    // The copy action is enabled on a browsed trip. It opens a new trip in Insert with a Reise_ID
    // above the original and moves the dates of both the trip and its station.
    f.cmd().kopie->trigger();
    Cursor& r = f.dm().T_Reise1;
    QCOMPARE(r.state(), Cursor::State::Insert);
    QVERIFY(r.as_int(u"Reise_ID") > trip);
    QTEST(f.form().datum_von->value(), "new_von");
    QTEST(f.form().datum_bis->value(), "new_bis");
    QTEST(f.form().st_datum_von->value(), "new_von");
    QTEST(f.form().st_datum_bis->value(), "new_bis");
    // The end time, customer, destination and the station's km_Pauschalex1_Limit are carried into
    // the new records as well.
    QCOMPARE(f.form().zeit_bis->text(), QStringLiteral("17:00"));
    QCOMPARE(f.form().kunde->currentText(), QStringLiteral("Kunde X"));
    QCOMPARE(f.form().reiseziel->text(), QStringLiteral("Ziel Kunde X"));
    QCOMPARE(f.dm().T_ReiseStation1.as_float(u"km_Pauschalex1_Limit"), 20.0);
    // stored as copied
    f.click(f.form().station_nav, N::Post);
    f.click(f.form().trip_nav, N::Post);
    QCOMPARE(f.count(Table::Reise, QString()), 2);
    QCOMPARE(f.count(Table::ReiseStation, QStringLiteral("Kunde = 'Kunde X'")), 2);
}

void Editing::station_save_checks() {
    UiFixture f;
    f.add_trip(d3, d3, {{d3, d3, QStringLiteral("A"), 0, {}}});
    f.start();
    const FormWidgets t = f.form();
    f.click(t.trip_nav, N::Edit);
    f.click(t.station_nav, N::Edit);
    f.type(t.mitfahrer_zahl, QStringLiteral("-1"));
    f.type(t.anz_abend, QStringLiteral("-2"));
    // Both fields are negative, but only the evening meals are reported, so the check names one
    // field per attempt, and the station stays in Edit.
    f.click(t.station_nav, N::Post);
    QCOMPARE(f.messages(), QStringList{QStringLiteral(
                               "Fehler: Bitte prüfen Sie Ihre Eingabe im Feld 'Abendessenpauschale'"
                               "\r\nNegative Werte sind als Eingabe nicht zulässig.")});
    QCOMPARE(f.dm().T_ReiseStation1.state(), Cursor::State::Edit);
    f.port().clear();
    // Five passengers is only a warning: the message is shown, yet the post goes through, the
    // station browses again and is stored with Mitfahrer_Zahl 5.
    f.type(t.anz_abend, QStringLiteral("1"));
    f.type(t.mitfahrer_zahl, QStringLiteral("5"));
    f.click(t.station_nav, N::Post);
    QCOMPARE(f.messages(), QStringList{QStringLiteral(
                               "Fehler: Bitte prüfen Sie Ihre Eingabe im Feld 'Anzahl Mitfahrer'"
                               "\r\nDer eingegebene Wert scheint unplausibel.")});
    QCOMPARE(f.dm().T_ReiseStation1.state(), Cursor::State::Browse);
    QCOMPARE(f.count(Table::ReiseStation, QStringLiteral("Mitfahrer_Zahl = 5")), 1);
    // an empty required field
    f.port().clear();
    f.click(t.station_nav, N::Edit);
    // The destination is emptied in the widget and in the cursor field alike, so the
    // required-field check sees a null value when the station is posted.
    f.type(t.reiseziel, QString());
    t.reiseziel->clear();
    f.dm().T_ReiseStation1.clear(u"Reiseziel");
    f.click(t.station_nav, N::Post);
    QCOMPARE(f.messages(), QStringList{QStringLiteral(
                               "Achtung: Bitte geben Sie vor dem Abspeichern der Reisestation die "
                               "Daten vollständig ein.")});
    // Cancel leaves the Edit that the refused post kept open.
    f.click(t.station_nav, N::Cancel);
}

void Editing::odometer_completion_and_warnings() {
    UiFixture f;
    f.start();
    const FormWidgets t = f.form();
    f.click(t.trip_nav, N::Insert);
    f.type(t.km_stand, QStringLiteral("1000"));
    f.leave(t.km_stand);
    f.type(t.entfernung, QStringLiteral("120"));
    f.leave(t.entfernung);
    // With a starting reading of 1000 and a distance of 120, the end reading is completed to 1120
    // when the distance field is left.
    QCOMPARE(t.km_stand_ende->text(), QStringLiteral("1120"));
    f.type(t.km_stand_ende, QStringLiteral("1150"));
    f.leave(t.km_stand_ende);
    // An end reading of 1150 against 1000 + 120 leaves 30 km private, and no warning is shown.
    QCOMPARE(t.entf_privat->text(), QStringLiteral("30"));
    QVERIFY(f.messages().isEmpty());
    const QString smaller =
        QStringLiteral("Velunda Reisekosten: Kilometerstand ist am Ende der Reise "
                       "kleiner als am Anfang? Bitte überprüfen.");
    // An end of 900 lies below the start of 1000, so leaving the field warns.
    f.type(t.km_stand_ende, QStringLiteral("900"));
    f.leave(t.km_stand_ende);
    QCOMPARE(f.messages(), QStringList{smaller});
    // leaving again without a change does not repeat the warning
    f.leave(t.km_stand_ende);
    QCOMPARE(f.messages().size(), 1);
    // a changed reading warns again
    f.type(t.km_stand_ende, QStringLiteral("950"));
    f.leave(t.km_stand_ende);
    QCOMPARE(f.messages(), (QStringList{smaller, smaller}));
}

void Editing::percentages_and_dates() {
    UiFixture f;
    f.start();
    const FormWidgets t = f.form();
    f.click(t.trip_nav, N::Insert);
    f.type(f.cost().findChild<QLineEdit*>(QStringLiteral("spesenProzent")), QStringLiteral("-10"));
    f.leave(f.cost().findChild<QLineEdit*>(QStringLiteral("spesenProzent")));
    // A negative percentage is replaced by 0 when the field is left, rather than refused with a
    // message.
    QCOMPARE(f.cost().findChild<QLineEdit*>(QStringLiteral("spesenProzent"))->text(),
             QStringLiteral("0"));
    f.type(f.cost().findChild<QLineEdit*>(QStringLiteral("kmProzent")), QStringLiteral("-5"));
    f.leave(f.cost().findChild<QLineEdit*>(QStringLiteral("kmProzent")));
    QCOMPARE(f.cost().findChild<QLineEdit*>(QStringLiteral("kmProzent"))->text(),
             QStringLiteral("0"));
    // The new trip starts on the 2nd, as the copy button below shows, so an end on the 1st is
    // refused with the date message.
    f.pick_date(t.datum_bis, QDate(2026, 3, 1));
    f.leave(t.datum_bis);
    QCOMPARE(f.messages(), QStringList{QStringLiteral(
                               "Fehler: Bitte prüfen Sie Ihre Eingabe der Reisedaten.\r\nDas "
                               "Reiseende kann nicht vor dem Beginn liegen.")});
    f.port().clear();
    f.pick_date(t.datum_bis, QDate(2026, 3, 4));
    f.leave(t.datum_bis);
    // The trip now ends on the 4th, so a station ending on the 5th lies outside the trip and is
    // refused.
    f.pick_date(t.st_datum_bis, QDate(2026, 3, 5));
    f.leave(t.st_datum_bis);
    QCOMPARE(f.messages(), QStringList{QStringLiteral(
                               "Fehler: Bitte prüfen Sie Ihre Eingabe im Feld 'Reisestation Ende'"
                               "\r\nDas Datum liegt außerhalb des Reisezeitraums.")});
    // the date button copies the start into the end
    f.port().clear();
    // The copy button sets the end date to the start date and moves the focus on to the end time.
    QTest::mouseClick(t.trip_date_copy, Qt::LeftButton);
    QCOMPARE(t.datum_bis->value(), QDate(2026, 3, 2));
    QVERIFY(t.zeit_bis->hasFocus());
}

void Editing::dates_by_keyboard() {
    UiFixture f;
    f.add_trip(d3, d4, {{d3, d4, QStringLiteral("A"), 0, {}}});
    f.start();
    const FormWidgets t = f.form();
    f.click(t.trip_nav, N::Edit);
    // Edit puts the focus on the trip's start date, so the Tab below starts from there.
    QVERIFY(t.datum_von->hasFocus());
    // one Tab leaves a date, whichever part of it is selected
    QTest::keyClick(t.datum_von, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), t.zeit_von);
    QTest::keyClick(t.zeit_von, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), t.datum_von);
    // every day has its station: the new one starts with empty dates, which are typed in
    f.port().answer_next(Answer::Yes);
    f.click(t.station_nav, N::Insert);
    QVERIFY(t.st_datum_von->hasFocus());
    QVERIFY(t.st_datum_von->is_blank());
    // The first date is typed with points, the second as eight digits without them; both forms are
    // accepted.
    QTest::keyClicks(t.st_datum_von, QStringLiteral("03.03.2026"));
    QTest::keyClick(t.st_datum_von, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), t.st_datum_bis);
    QVERIFY(t.st_datum_bis->is_blank());
    QTest::keyClicks(t.st_datum_bis, QStringLiteral("04032026"));
    QTest::keyClick(t.st_datum_bis, Qt::Key_Tab);
    // Tab from the station's end goes on to the customer, and both typed dates have reached the
    // station cursor.
    QCOMPARE(QApplication::focusWidget(), t.kunde);
    QCOMPARE(f.dm().T_ReiseStation1.as_date(u"Datum_von"), d3);
    QCOMPARE(f.dm().T_ReiseStation1.as_date(u"Datum_bis"), d4);
    QCOMPARE(f.messages().size(), 1); // the question only: both dates lie within the trip
}

void Editing::keys_in_fields() {
    UiFixture f;
    f.start();
    const FormWidgets t = f.form();
    f.click(t.trip_nav, N::Insert);
    // A point typed in a time becomes a colon, and the cursor receives the parsed time at once.
    f.type(t.zeit_von, QStringLiteral("7.45"));
    QCOMPARE(t.zeit_von->text(), QStringLiteral("7:45"));
    QCOMPARE(f.dm().T_Reise1.as_time(u"Zeit_von"), QTime(7, 45));
    // Return moves on like Tab: from the start time to the end date, and from the evening meals to
    // the advance field on the cost page.
    QTest::keyClick(t.zeit_von, Qt::Key_Return);
    QVERIFY(t.datum_bis->hasFocus());
    f.type(t.anz_abend, QStringLiteral("1"));
    QTest::keyClick(t.anz_abend, Qt::Key_Return);
    QVERIFY(f.cost().findChild<QLineEdit*>(QStringLiteral("vorschuss"))->hasFocus());
    // type-ahead in the customer field
    f.add_customer(QStringLiteral("Müller GmbH"), QStringLiteral("München"), QStringLiteral("D"),
                   80);
    // The new customer is offered only after the customer list is marked stale and the dropdowns
    // are rebuilt.
    f.c().service().mark_stale(List::Customers);
    f.c().rebuild_dropdowns(QDate(2026, 3, 2));
    // Typing "mü" completes to "Müller GmbH" regardless of case and selects the completed rest, so
    // further keys act on that selection.
    f.type(t.kunde, QStringLiteral("mü"));
    QCOMPARE(t.kunde->currentText(), QStringLiteral("Müller GmbH"));
    QCOMPARE(t.kunde->lineEdit()->selectedText(), QStringLiteral("ller GmbH"));
    // Backspace takes the completed part away, then the typed letters
    QTest::keyClick(t.kunde, Qt::Key_Backspace);
    QCOMPARE(t.kunde->currentText(), QStringLiteral("Mü"));
    QCOMPARE(f.dm().T_ReiseStation1.as_string(u"Kunde"), QStringLiteral("Mü"));
    QTest::keyClick(t.kunde, Qt::Key_Backspace);
    QCOMPARE(t.kunde->currentText(), QStringLiteral("M"));
    QTest::keyClick(t.kunde, Qt::Key_Backspace);
    QCOMPARE(t.kunde->currentText(), QString());
    // Once the text is empty, Kunde is stored as null, not as an empty string.
    QVERIFY(f.dm().T_ReiseStation1.is_null(u"Kunde"));
}

void Editing::customer_defaults() {
    UiFixture f;
    // the user's own customer wins over a public one of the same name
    f.add_customer(QStringLiteral("Firma"), QStringLiteral("Wien"), QStringLiteral("A"), 400, 2,
                   true);
    f.add_customer(QStringLiteral("Firma"), QStringLiteral("Linz"), QStringLiteral("A"), 300, 1,
                   false);
    f.start();
    const FormWidgets t = f.form();
    f.click(t.trip_nav, N::Insert);
    // Both records named Firma share a single entry in the dropdown.
    QCOMPARE(t.kunde->count(), 1);
    f.choose(t.kunde, QStringLiteral("Firma"));
    // Choosing the name fills the destination, the distance, the country (shown by its name, not
    // by code A) and the default occasion from one of the two records.
    QCOMPARE(t.reiseziel->text(), QStringLiteral("Linz"));
    QCOMPARE(t.entfernung->text(), QStringLiteral("300"));
    QCOMPARE(t.land->currentText(), QStringLiteral("Österreich"));
    QCOMPARE(t.anlass->currentText(), QStringLiteral("Kundenbesuch"));
    // all fields there: the new trip was stored by the automatic first save
    QVERIFY(f.dm().T_Reise1.as_int(u"auton") > 0);
}

void Editing::refused_save_restores_grid() {
    UiFixture f;
    // more than seven days ahead: the calculation asks, and No keeps the trip in edit
    const QDate d(2026, 3, 20);
    f.add_trip(d, d, {{d, d, QStringLiteral("A"), 0, {30}}});
    f.start();
    const FormWidgets t = f.form();
    f.click(t.trip_nav, N::Edit);
    f.tab(QStringLiteral("&Parken"));
    // The receipt filter is kept so the test can compare it after the refused post.
    const QString filter = f.dm().T_Ausgaben1.filter();
    f.port().answer_next(Answer::No);
    f.click(t.trip_nav, N::Post);
    QCOMPARE(f.dm().T_Reise1.state(), Cursor::State::Edit);
    QVERIFY(f.messages().value(0).contains(QStringLiteral("in der Zukunft")));
    // After No, the receipt filter, the grid's painting, its single row and the enabled tabs are
    // as they were before the post.
    QCOMPARE(f.dm().T_Ausgaben1.filter(), filter);
    QVERIFY(f.grid()->updatesEnabled());
    QCOMPARE(f.receipts()->rowCount(), 1);
    QVERIFY(f.tabs()->isEnabled());
    f.click(t.trip_nav, N::Cancel);
}

void Editing::whole_date_typed_data() {
    // Each row gives the cursor position before typing, the text typed and the date the field must
    // hold afterwards.
    QTest::addColumn<int>("cursor"); // where the cursor stands in "03.03.2026"; -1: all selected
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("date");
    const QDate nov30(2026, 11, 30), nov3(2026, 11, 3);
    // Each form is tried with the whole text selected and with the cursor at the start, at
    // position 4 and at the end of the ten characters, so a whole date replaces the old one
    // wherever typing begins.
    for (int at : {-1, 0, 4, 10}) {
        const QByteArray where = at < 0 ? "selected" : "at " + QByteArray::number(at);
        QTest::newRow("30.11.2026 " + where) << at << QStringLiteral("30.11.2026") << nov30;
        QTest::newRow("3.11.2026 " + where) << at << QStringLiteral("3.11.2026") << nov3;
        QTest::newRow("30112026 " + where) << at << QStringLiteral("30112026") << nov30;
    }
    // A comma is accepted in place of the point.
    QTest::newRow("comma for the point") << 4 << QStringLiteral("30,11,2026") << nov30;
}

void Editing::whole_date_typed() {
    QFETCH(int, cursor);
    QFETCH(QString, typed);
    QFETCH(QDate, date);
    UiFixture f;
    f.add_trip(d3, d3, {{d3, d3, QStringLiteral("A"), 0, {}}});
    f.start();
    const FormWidgets t = f.form();
    f.click(t.trip_nav, N::Edit);
    DateField* field = t.datum_bis;
    // The focus, cursor position and selection are set by hand, so each data row starts from a
    // known state.
    field->setFocus(Qt::MouseFocusReason);
    if (cursor < 0)
        field->selectAll();
    else
        field->setCursorPosition(cursor);
    QTest::keyClicks(field, typed);
    QCOMPARE(field->value(), date);
    // Tab writes the value to the trip cursor, and the field then shows it again in the form given
    // by format_date.
    QTest::keyClick(field, Qt::Key_Tab);
    QApplication::processEvents();
    QCOMPARE(f.dm().T_Reise1.as_date(u"Datum_bis"), date);
    QCOMPARE(field->text(), format_date(date));
}

void Editing::refused_field_input_data() {
    QTest::addColumn<QString>("name"); // objectName of the field
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    // The placeholder %1 is the field's caption, %2 the typed text and %3 the expected form.
    const QString expect = QStringLiteral("Fehler: Im Feld \"%1\" ist \"%2\" nicht zulässig.\r\n"
                                          "Erwartet wird %3.");
    const QString whole = QStringLiteral("eine ganze Zahl, z. B. 120");
    QTest::newRow("distance in letters")
        << QStringLiteral("entfernung") << QStringLiteral("abc")
        << expect.arg(QStringLiteral("Entfern. dienstl."), QStringLiteral("abc"), whole);
    QTest::newRow("meals in words")
        << QStringLiteral("anzFrueh") << QStringLiteral("zwölf")
        << expect.arg(QStringLiteral("Frühstück"), QStringLiteral("zwölf"), whole);
    // Four digits are refused in a time here, although a point in place of the colon is accepted
    // elsewhere.
    QTest::newRow("time without colon")
        << QStringLiteral("zeitVon") << QStringLiteral("1730")
        << expect.arg(QStringLiteral("Beginn Uhrzeit"), QStringLiteral("1730"),
                      QStringLiteral("eine Uhrzeit in der Form hh:mm, z. B. 17:30"));
    QTest::newRow("percentage with its sign")
        << QStringLiteral("kmProzent") << QStringLiteral("50 %")
        << expect.arg(QStringLiteral("anteiliges Kilometergeld (%)"), QStringLiteral("50 %"),
                      QStringLiteral("eine Zahl, z. B. 12,5"));
    QTest::newRow("amount with the euro sign")
        << QStringLiteral("vorschuss") << QStringLiteral("12,50 €")
        << expect.arg(QStringLiteral("abzüglich Vorschuss"), QStringLiteral("12,50 €"),
                      QStringLiteral("ein Betrag ohne Währungszeichen, z. B. 12,50"));
    QTest::newRow("half a date")
        << QStringLiteral("stDatumVon") << QStringLiteral("3.3.")
        << expect.arg(QStringLiteral("Station von"), QStringLiteral("3.3."),
                      QStringLiteral("ein Datum in der Form TT.MM.JJJJ, z. B. 30.11.2026"));
    // The right form, but no such day exists, so it is refused just like a half date.
    QTest::newRow("impossible date")
        << QStringLiteral("datumBis") << QStringLiteral("31.02.2026")
        << expect.arg(QStringLiteral("Ende"), QStringLiteral("31.02.2026"),
                      QStringLiteral("ein Datum in der Form TT.MM.JJJJ, z. B. 30.11.2026"));
}

void Editing::refused_field_input() {
    QFETCH(QString, name);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    UiFixture f;
    f.add_trip(d3, d3, {{d3, d3, QStringLiteral("A"), 0, {}}});
    f.start();
    f.click(f.form().trip_nav, N::Edit);
    f.click(f.form().station_nav, N::Edit);
    auto* field = f.w->findChild<QLineEdit*>(name);
    QVERIFY(field);
    // The binding links the widget to its cursor and field, so the stored value can be read before
    // and after typing.
    Binding* b = f.c().bindings().find(field);
    QVERIFY(b);
    const QVariant before = b->cursor().value(b->field());
    f.type(field, typed);
    // Tab starts the check, and processEvents runs the queued handling before the message, the
    // value and the focus are compared.
    QTest::keyClick(field, Qt::Key_Tab);
    QApplication::processEvents();
    QCOMPARE(f.messages(), QStringList{message});
    // nothing was replaced, and the text waits in its field to be corrected
    QCOMPARE(b->cursor().value(b->field()), before);
    QCOMPARE(QApplication::focusWidget(), field);
    QCOMPARE(field->text(), typed);
    QCOMPARE(field->selectedText(), typed);
}

void Editing::text_no_longer_than_its_column() {
    UiFixture f;
    f.start();
    const FormWidgets t = f.form();
    f.click(t.trip_nav, N::Insert);
    f.type(t.reiseziel, QStringLiteral("x").repeated(300));
    const Cursor& s = f.dm().T_ReiseStation1;
    // The size is read from the station table's definition; the test only needs it to lie between
    // 0 and 300 so that cutting the text can be seen.
    const int size = s.def().fields[s.def().field_index(QStringLiteral("Reiseziel"))].size;
    QVERIFY(size > 0 && size < 300);
    QCOMPARE(t.reiseziel->text().size(), size);
    // The customer combo is cut to the size of the Kunde column in the same way.
    f.type(t.kunde, QStringLiteral("y").repeated(300));
    QCOMPARE(t.kunde->currentText().size(),
             s.def().fields[s.def().field_index(QStringLiteral("Kunde"))].size);
}

void Editing::leaving_a_field_keeps_the_focus() {
    UiFixture f;
    f.start();
    const FormWidgets t = f.form();
    f.click(t.trip_nav, N::Insert);
    // "Kunde" left by a click into another field
    f.type(t.kunde, QStringLiteral("Kunde A"));
    // Clicking into another field does not pull the focus back to the customer.
    t.km_stand->setFocus(Qt::MouseFocusReason);
    QCOMPARE(QApplication::focusWidget(), t.km_stand);
    f.type(t.reiseziel, QStringLiteral("Köln"));
    f.type(t.entfernung, QStringLiteral("50"));
    f.leave(t.entfernung);
    // the last required field left by a click: the automatic first save stores the trip and the
    // focus stays where the click put it
    f.type(t.anlass, QStringLiteral("Besuch"));
    // Before the last required field is left the trip has no auton, so it has not been stored yet.
    QVERIFY(f.dm().T_Reise1.is_null(u"auton"));
    t.mitfahrer_namen->setFocus(Qt::MouseFocusReason);
    // Moving the focus away with a click runs the automatic first save, which gives the trip its
    // auton, and the focus stays on the clicked widget.
    QVERIFY(f.dm().T_Reise1.as_int(u"auton") > 0);
    QCOMPARE(QApplication::focusWidget(), t.mitfahrer_namen);
    // and by Tab: the focus goes on to the next field
    f.click(t.station_nav, N::Post);
    f.click(t.trip_nav, N::Post);
    f.click(t.trip_nav, N::Edit);
    f.port().answer_next(Answer::Yes);
    f.click(t.station_nav, N::Insert);
    f.type(t.kunde, QStringLiteral("Kunde B"));
    f.type(t.reiseziel, QStringLiteral("Bonn"));
    f.type(t.entfernung, QStringLiteral("20"));
    f.type(t.anlass, QStringLiteral("Besuch"));
    // The expected target is found by walking the focus chain past widgets inside the occasion
    // field and any that cannot take Tab focus, are disabled or are hidden.
    QWidget* next = t.anlass->nextInFocusChain();
    while (next && (t.anlass->isAncestorOf(next) || !(next->focusPolicy() & Qt::TabFocus) ||
                    !next->isEnabled() || !next->isVisible()))
        next = next->nextInFocusChain();
    // Leaving by Tab stores the new station and moves the focus to the widget found above, not
    // back to the occasion field.
    f.leave(t.anlass);
    QVERIFY(f.dm().T_ReiseStation1.as_int(u"auton") > 0); // the new station was stored
    QCOMPARE(QApplication::focusWidget(), next);
}

void Editing::receipt_tab_stores_the_new_station() {
    UiFixture f;
    f.start();
    const FormWidgets t = f.form();
    f.click(t.trip_nav, N::Insert);
    f.enter_station(QStringLiteral("Kunde A"), QStringLiteral("Köln"), QStringLiteral("Besuch"),
                    QStringLiteral("50"));
    // enter_station fills the required fields, so the first save has stored the trip while the
    // station is still in Insert and the grid is disabled.
    QVERIFY(f.dm().T_Reise1.as_int(u"auton") > 0);
    QCOMPARE(f.dm().T_ReiseStation1.state(), Cursor::State::Insert);
    QVERIFY(!f.grid()->isEnabled());
    // choosing a receipt page stores the station, and receipts can be typed at once
    f.tab(QStringLiteral("&Parken"));
    QVERIFY(f.dm().T_ReiseStation1.as_int(u"auton") > 0);
    QCOMPARE(f.dm().T_ReiseStation1.state(), Cursor::State::Edit);
    QVERIFY(f.grid()->isEnabled());
    // Receipt number and cash are typed into row 0 of the Parken grid, then the receipt and the
    // trip are posted.
    f.grid_type(0, ExpenseArea::BelegNr, QStringLiteral("1"));
    f.grid_type(0, ExpenseArea::Bar, QStringLiteral("5,00"));
    f.click(f.receipt_nav(), N::Post);
    f.click(t.trip_nav, N::Post);
    QCOMPARE(f.messages(), QStringList());
    QCOMPARE(f.dm().T_Reise1.state(), Cursor::State::Browse);
    // One receipt with 5 in cash is stored, and neither post raised a message.
    QCOMPARE(f.count(Table::Ausgaben, QStringLiteral("Typ = 30 and Betrag_bar = 5")), 1);
    QVERIFY(f.messages().isEmpty());
}

void Editing::status_line_hints() {
    {
        // a new database says how to begin
        UiFixture f;
        f.start();
        // With no trips the status line suggests F5. Insert clears the hint, and Cancel brings it
        // back.
        QCOMPARE(f.w->status_line(), QStringLiteral("Neue Reise: F5"));
        f.click(f.form().trip_nav, N::Insert);
        QCOMPARE(f.w->status_line(), QString());
        f.click(f.form().trip_nav, N::Cancel);
        QCOMPARE(f.w->status_line(), QStringLiteral("Neue Reise: F5"));
    }
    // the station check's complaint belongs to its trip
    UiFixture f;
    f.add_trip(d5, d5, {{d5, d5, QStringLiteral("B"), 0, {}}});
    // The trip runs from the 3rd to the 4th but has a station only on the 3rd, so the calculation
    // run by the post finds the 4th uncovered.
    f.add_trip(d3, d4, {{d3, d3, QStringLiteral("A"), 0, {}}});
    f.start();
    const FormWidgets t = f.form();
    // The trips are added out of order; First moves to the one starting on the 3rd.
    f.click(t.trip_nav, N::First);
    QCOMPARE(f.dm().T_Reise1.as_date(u"Datum_von"), d3);
    f.click(t.trip_nav, N::Edit);
    f.click(t.trip_nav, N::Post);
    const QString problem =
        QStringLiteral("Für den 04.03.2026 existiert keine Reise-Station. Berechnung wurde "
                       "abgebrochen.");
    // The complaint stays in the status line after the post.
    QCOMPARE(f.w->status_line(), problem);
    f.click(t.trip_nav, N::Next);
    QCOMPARE(f.dm().T_Reise1.as_date(u"Datum_von"), d5);
    // Moving to the other trip clears the complaint, so it is shown only with the trip it belongs
    // to.
    QCOMPARE(f.w->status_line(), QString());
}

QTEST_MAIN(Editing)
#include "test_editing.moc"
