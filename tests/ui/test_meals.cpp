#include "reisetage.h"
#include "ui_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QTableWidget>

using namespace velunda;
using namespace velunda::test;
using N = Navigator::Btn;

// The per-day meals beside the booked allowances: read-only while browsing, edited with the
// trip, stored and recalculated when it is saved, dropped when the edit is cancelled.
class Meals : public QObject {
    Q_OBJECT
private slots:
    void meals_are_edited_with_the_trip();
};

namespace {

QTableWidget* table(UiFixture& f) {
    return f.w->findChild<QTableWidget*>(QStringLiteral("mealsTable"));
}

// Types into a cell of the meals table as a user does: select it, type, Return.
void type_cell(QTableWidget* t, int row, int col, const QString& text) {
    t->setFocus(Qt::OtherFocusReason);
    t->setCurrentCell(row, col);
    QTest::keyClicks(t, text.left(1));
    QWidget* ed = QApplication::focusWidget();
    QVERIFY(ed && ed != t);
    QTest::keyClicks(ed, text.mid(1));
    QTest::keyClick(ed, Qt::Key_Return);
    QApplication::processEvents();
}

void toggle(QTableWidget* t, int row, int col) {
    t->setFocus(Qt::OtherFocusReason);
    t->setCurrentCell(row, col);
    QTest::keyClick(t, Qt::Key_Space);
}

QString stored(UiFixture& f, int trip) {
    QStringList out;
    for (const Tagesmahlzeiten& d : mahlzeiten(f.dm(), trip))
        out << format_date(d.Datum) + u' ' + (d.Frueh ? u'F' : u'-') + (d.Mittag ? u'M' : u'-') +
                   (d.Abend ? u'A' : u'-') + u' ' + d.Mittag_bezahlt.text();
    out << uebernachtung_text(uebernachtung(f.dm(), trip));
    return out.join(u'|');
}

} // namespace

void Meals::meals_are_edited_with_the_trip() {
    UiFixture f;
    const QDate d3(2026, 3, 3), d4(2026, 3, 4);
    const int trip = f.add_trip(d3, d4, {{d3, d4, QStringLiteral("A"), 0, {}}});
    f.start();
    f.tab(QStringLiteral("Spesen"));
    QTableWidget* t = table(f);
    QVERIFY(t && t->isVisible());
    QCOMPARE(t->rowCount(), 2);
    QCOMPARE(t->item(0, 0)->text(), QStringLiteral("03.03.2026"));
    QCOMPARE(t->item(1, 1)->text(), QStringLiteral("D"));
    auto* stay = f.w->findChild<QComboBox*>(QStringLiteral("uebernachtungAuswaerts"));
    QVERIFY(!stay->isEnabled());
    QVERIFY(!(t->item(0, 3)->flags() & Qt::ItemIsUserCheckable)); // browsing shows only
    f.tab(QStringLiteral("&Tanken"));
    QVERIFY(!t->isVisible()); // beside the allowances only

    f.click(f.form().trip_nav, N::Edit);
    f.tab(QStringLiteral("Spesen"));
    // a payment for a meal that was not provided is refused and not kept
    type_cell(t, 1, 5, QStringLiteral("3,00"));
    QCOMPARE(f.messages(), QStringList{QStringLiteral(
                               "Fehler: Ein Entgelt gehört zu einer gestellten Mahlzeit.")});
    QCOMPARE(t->item(1, 5)->text(), QString());
    toggle(t, 1, 3); // lunch on the 4th
    QCOMPARE(t->item(1, 3)->checkState(), Qt::Checked);
    type_cell(t, 1, 6, QStringLiteral("3,00"));
    QCOMPARE(t->item(1, 6)->text(), QStringLiteral("3,00"));
    f.choose(stay, QStringLiteral("nein"));
    QCOMPARE(stored(f, trip), QStringLiteral("auto")); // nothing stored before the save
    f.click(f.form().trip_nav, N::Post);
    QCOMPARE(f.dm().T_Reise1.state(), Cursor::State::Browse);
    QCOMPARE(stored(f, trip), QStringLiteral("04.03.2026 -M- 3,00|nein"));
    QVERIFY(!(t->item(1, 3)->flags() & Qt::ItemIsUserCheckable));
    QCOMPARE(t->item(1, 3)->checkState(), Qt::Checked);
    QCOMPARE(stay->currentText(), QStringLiteral("nein"));

    // a cancelled edit leaves what is stored, and the view shows it again
    f.click(f.form().trip_nav, N::Edit);
    toggle(t, 0, 4);
    toggle(t, 1, 3); // lunch taken back: its payment goes with it
    QCOMPARE(t->item(1, 6)->text(), QString());
    f.click(f.form().trip_nav, N::Cancel);
    QCOMPARE(stored(f, trip), QStringLiteral("04.03.2026 -M- 3,00|nein"));
    QCOMPARE(t->item(0, 4)->checkState(), Qt::Unchecked);
    QCOMPARE(t->item(1, 6)->text(), QStringLiteral("3,00"));
}

QTEST_MAIN(Meals)
#include "test_meals.moc"
