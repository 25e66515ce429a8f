/*
 * Exercises the trip form on its own, with no main window around it. Before each test a fresh test
 * database, bindings and form are built, and they are torn down after it in reverse order. Each
 * test drives keys, clicks or focus changes and then checks three things: what the form emitted,
 * caught with QSignalSpy, which widget holds the focus, and what the form's own getters return.
 * Child widgets are looked up by object name, so renaming one in the form breaks these lookups.
 * The keys test is table-driven, one row per case.
 */
#include "testdb.h"
#include "trip_form.h"
#include "window_look.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

using namespace velunda;
using namespace velunda::test;
using F = TripForm::Field;

// The trip form alone: what its keys, clicks and focus changes tell through its signals, and
// what its functions show. The reactions of the window to those signals are the journeys' part.
class TripFormTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void keys_data();
    void keys();
    void leaving_a_field();
    void pick_buttons();
    void choices_keep_typed_text();
    void field_to_return_to();

private:
    // Created anew in init and released in cleanup, so no test sees another test's data.
    std::unique_ptr<TestDb> db;
    std::unique_ptr<Bindings> bindings;
    // Handed to the form by pointer in init, so it has to outlive the form; as a plain member it
    // does, because cleanup resets the form first.
    WindowLook look;
    std::unique_ptr<TripForm> form;
    // Returns null when no child has that object name, and callers use the result without checking
    // it.
    QWidget* child(const char* name) { return form->findChild<QWidget*>(QLatin1String(name)); }
};

void TripFormTest::init() {
    db = std::make_unique<TestDb>();
    bindings = std::make_unique<Bindings>();
    form = std::make_unique<TripForm>(db->dm(), *bindings);
    form->set_look(&look);
    // Both field groups start enabled so that every field can take the focus; leaving_a_field and
    // pick_buttons switch the station group off themselves.
    form->set_trip_fields_enabled(true, look.edit_colour);
    form->set_station_fields_enabled(true, look.edit_colour);
    form->show();
    // Without an active window, setFocus does not give the focus, and the hasFocus checks in the
    // tests fail.
    QApplication::setActiveWindow(form.get());
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
}

void TripFormTest::cleanup() {
    // The form was built on the database's data module and on the bindings, so it is released
    // before either of them.
    form.reset();
    bindings.reset();
    db.reset();
}

void TripFormTest::keys_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("cancels");   // cancel_requested
    QTest::addColumn<int>("leaves");    // leave_last_field
    QTest::addColumn<QString>("focus"); // where the focus is afterwards
    QTest::addColumn<QString>("typed"); // the field's text afterwards
    // Each row gives the field's object name, the key, the number of cancel_requested and
    // leave_last_field emissions, the focused widget's object name afterwards and the field's text
    // afterwards.
    QTest::newRow("Escape in a station field cancels")
        << "reiseziel" << int(Qt::Key_Escape) << 1 << 0 << "reiseziel" << QString();
    QTest::newRow("Escape in a list without its popup cancels")
        << "kunde" << int(Qt::Key_Escape) << 1 << 0 << "kunde" << QString();
    QTest::newRow("Enter in the start time goes to the end date")
        << "zeitVon" << int(Qt::Key_Return) << 0 << 0 << "datumBis" << QString();
    QTest::newRow("Enter in the last meal field leaves the form")
        << "anzAbend" << int(Qt::Key_Enter) << 0 << 1 << "anzAbend" << QString();
    QTest::newRow("Enter elsewhere does nothing")
        << "reiseziel" << int(Qt::Key_Return) << 0 << 0 << "reiseziel" << QString();
    // The only row that types anything: it sends a period and expects the time field to hold a
    // colon.
    QTest::newRow("a point in a time is its colon")
        << "zeitBis" << int(Qt::Key_Period) << 0 << 0 << "zeitBis"
        << ":";
}

void TripFormTest::keys() {
    QFETCH(QString, field);
    QFETCH(int, key);
    QSignalSpy cancels(form.get(), &TripForm::cancel_requested);
    QSignalSpy leaves(form.get(), &TripForm::leave_last_field);
    QWidget* w = form->findChild<QWidget*>(field);
    QVERIFY(w);
    w->setFocus();
    QVERIFY(w->hasFocus());
    // Only the period carries event text; the other keys are judged by key code alone, so an empty
    // text keeps them from typing.
    const QString text = key == Qt::Key_Period ? QStringLiteral(".") : QString();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    // The press goes straight to the field, so the outcome depends only on the form's handling of
    // that field's keys.
    QApplication::sendEvent(w, &press);
    QTEST(int(cancels.count()), "cancels");
    QTEST(int(leaves.count()), "leaves");
    QTEST(QApplication::focusWidget()->objectName(), "focus");
    // Only line edits have their text checked; kunde is a combo box, so the typed column is not
    // read for its row.
    if (auto* e = qobject_cast<QLineEdit*>(w))
        QTEST(e->text(), "typed");
}

void TripFormTest::leaving_a_field() {
    child("reiseziel")->setFocus();
    QSignalSpy left(form.get(), &TripForm::field_left);
    // Moving the focus on makes the form emit field_left once, with the field that lost the focus.
    child("entfernung")->setFocus();
    QCOMPARE(left.count(), 1);
    QCOMPARE(left.takeFirst().at(0).value<F>(), F::Reiseziel);
    // a field switched off while it has the focus tells nothing when it loses it
    form->set_station_fields_enabled(false, look.edit_colour);
    // takeFirst has already emptied the spy, so any emission caused by disabling the group would
    // show as a count above zero.
    QVERIFY(!child("entfernung")->hasFocus());
    QCOMPARE(left.count(), 0);
    QVERIFY(!form->station_fields_enabled());
}

void TripFormTest::pick_buttons() {
    QSignalSpy picks(form.get(), &TripForm::pick_requested);
    // Each pick button's object name with the field that its click has to report through
    // pick_requested.
    const std::pair<const char*, F> buttons[] = {{"kundePick", F::Kunde},
                                                 {"landPick", F::Land},
                                                 {"anlassPick", F::Anlass},
                                                 {"pkwPick", F::Pkw},
                                                 {"startortPick", F::Startort}};
    for (auto [name, field] : buttons) {
        auto* b = form->findChild<QToolButton*>(QLatin1String(name));
        QVERIFY(b && b->isEnabled());
        QTest::mouseClick(b, Qt::LeftButton);
        // takeFirst empties the spy, so each pass of the loop expects exactly one new emission.
        QCOMPARE(picks.count(), 1);
        QCOMPARE(picks.takeFirst().at(0).value<F>(), field);
    }
    // the station's pick buttons rest with its fields
    form->set_station_fields_enabled(false, look.edit_colour);
    // Land is switched off with the station fields, while Pkw is not part of that group and stays
    // enabled.
    QVERIFY(!form->findChild<QToolButton*>(QStringLiteral("landPick"))->isEnabled());
    QVERIFY(form->findChild<QToolButton*>(QStringLiteral("pkwPick"))->isEnabled());
}

void TripFormTest::choices_keep_typed_text() {
    // The text is set before the choices arrive, and set_choices must keep it rather than take the
    // first entry.
    form->set_field_text(F::Kunde, QStringLiteral("Mül"));
    form->set_choices(F::Kunde, {QStringLiteral("Müller"), QStringLiteral("Meier")});
    QCOMPARE(form->field_text(F::Kunde), QStringLiteral("Mül"));
    auto* kunde = form->findChild<QComboBox*>(QStringLiteral("kunde"));
    QCOMPARE(kunde->count(), 2);
    // a country shows its name and stores its code
    form->set_choices(F::Land, {QStringLiteral("Deutschland"), QStringLiteral("Dänemark")},
                      {QStringLiteral("D"), QStringLiteral("DK")});
    auto* land = form->findChild<QComboBox*>(QStringLiteral("land"));
    QCOMPARE(land->itemText(1), QStringLiteral("Dänemark"));
    QCOMPARE(land->itemData(1).toString(), QStringLiteral("DK"));
}

void TripFormTest::field_to_return_to() {
    child("kmStand")->setFocus();
    // Returns the focused field when the form comes back to it; otherwise, as the next check
    // shows, it returns DatumVon.
    QCOMPARE(form->field_to_return_to(), F::KmStand);
    // a field the receipts' round trip does not come back to gives the trip's start date
    child("kostenstelle")->setFocus();
    QCOMPARE(form->field_to_return_to(), F::DatumVon);
    // focus_field moves the focus to the widget that belongs to the given field.
    form->focus_field(F::AnzMittag);
    QCOMPARE(QApplication::focusWidget(), child("anzMittag"));
}

QTEST_MAIN(TripFormTest)
#include "test_trip_form.moc"
