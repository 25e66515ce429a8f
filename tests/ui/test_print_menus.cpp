// The selection panel, the trip filter (F3/F6) and the print, export and logo commands of the
// main window, driven by keys and clicks.

#include "filter_panel.h"
#include "print_menus.h"
#include "ui_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QRadioButton>

using namespace velunda;
using namespace velunda::test;
using reports::PanelUse;

namespace {
// Parses a dd.MM.yyyy date; text that does not parse gives an invalid QDate.
QDate d(const char* text) {
    return QDate::fromString(QString::fromLatin1(text), QStringLiteral("dd.MM.yyyy"));
}

// Finds a named child widget of type W. A missing one ends the whole test run with qFatal rather
// than failing one check, since callers use the pointer without testing it.
template <class W> W* in(QWidget* panel, const char* name) {
    auto* w = panel->findChild<W*>(QString::fromLatin1(name));
    if (!w)
        qFatal("no widget %s", name);
    return w;
}

QString pdf_text(const QString& pdf) {
    QProcess p;
    // Extracts the PDF's text with the external pdftotext tool, keeping the page layout and
    // writing to standard output; if the tool cannot start, the result is empty and the content
    // checks fail.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The days on which the printed trips were marked.
QList<QDate> printed_on(DataModule& dm) {
    // A separate cursor on the trip table, so the window's own cursor and its position are not
    // moved.
    Cursor c(dm.engine);
    c.set_path(dm.table_path(Table::Reise));
    c.set_filter(QStringLiteral("gedruckt = 'True'"));
    c.open();
    QList<QDate> days;
    // Dates come in the cursor's order, one per marked trip, so the compared list must follow that
    // order.
    for (c.first(); !c.eof(); c.next())
        days << c.as_datetime(u"gedruckt_am").date();
    return days;
}

// Answers the next modal window by `act` once it is shown.
void when_modal(const std::function<void(QWidget*)>& act) {
    // Created on the heap so it outlives this call; it polls every 20 ms from within the event
    // loop of whatever modal window opens next.
    auto* t = new QTimer;
    t->setInterval(20);
    QObject::connect(t, &QTimer::timeout, [t, act] {
        if (QWidget* m = QApplication::activeModalWidget()) {
            // Stops and schedules its own deletion before acting, so act runs once even if it
            // opens another modal window.
            t->stop();
            t->deleteLater();
            act(m);
        }
    });
    t->start();
}

// The panel's answer to a use: `drive` works its widgets like a user (its checks may fail the
// test), and the result is what the panel finished with.
std::function<int(ModePanel*, QWidget*)> drive(std::function<void(ModePanel*)> act) {
    // Has the shape of PrintMenus::show_panel and replaces the dialog around the panel; the second
    // argument is ignored.
    return [act](ModePanel* panel, QWidget*) {
        // The spy is set up before act, so a finished signal emitted by the weiter click is
        // recorded.
        QSignalSpy done(panel, &ModePanel::finished);
        panel->show();
        panel->adjustSize(); // as the dialog around it does
        // Activates the layout so the widgets have their final geometry before act clicks on them.
        panel->layout()->activate();
        act(panel);
        panel->hide();
        // The first argument of the first emission is the result code; if nothing was emitted, for
        // example when act never clicks weiter, the panel counts as rejected.
        return done.isEmpty() ? int(QDialog::Rejected) : done.first().first().toInt();
    };
}

// A click on the box or its text, where a person clicks.
void tick(QAbstractButton* b) {
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
}

void click_weiter(ModePanel* panel) {
    QTest::mouseClick(in<QPushButton>(panel, "weiter"), Qt::LeftButton);
}

// Three trips of user 1: March for Müller, April for Schmidt, April for Müller.
struct Trips {
    // Reise_ID values returned by add_trip, used to check which trip is current or marked.
    int march, april_schmidt, april_mueller;
};
Trips add_three_trips(UiFixture& fx) {
    // The customers are added first because the trips' stations name them.
    fx.add_customer(QStringLiteral("Müller"), QStringLiteral("Köln"), QStringLiteral("D"), 50);
    fx.add_customer(QStringLiteral("Schmidt"), QStringLiteral("Bonn"), QStringLiteral("D"), 30);
    Trips t;
    t.march = fx.add_trip(d("10.03.2026"), d("10.03.2026"),
                          {{d("10.03.2026"), d("10.03.2026"), QStringLiteral("Müller"), 0, {}}});
    t.april_schmidt =
        fx.add_trip(d("07.04.2026"), d("07.04.2026"),
                    {{d("07.04.2026"), d("07.04.2026"), QStringLiteral("Schmidt"), 0, {}}});
    // The only trip that spans two days; it is the last one in date order.
    t.april_mueller =
        fx.add_trip(d("21.04.2026"), d("22.04.2026"),
                    {{d("21.04.2026"), d("22.04.2026"), QStringLiteral("Müller"), 0, {10, 50}}});
    return t;
}
} // namespace

class TestPrintMenus : public QObject {
    Q_OBJECT

private slots:
    // The period steps by keys and wheel in the date fields, and the step buttons.
    void period_keys_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("input"); // key, ctrl+key, wheel or a button
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QDate>("new_from");
        QTest::addColumn<QDate>("new_to");
        // PgUp in the start date moves to the whole next month: 15.05–20.05.2026 becomes
        // 01.06–30.06.2026.
        QTest::newRow("Bild nach oben: next month")
            << "vonDatum"
            << "PgUp" << d("15.05.2026") << d("20.05.2026") << d("01.06.2026") << d("30.06.2026");
        QTest::newRow("Bild nach unten in the end date: month before")
            << "bisDatum"
            << "PgDown" << d("15.03.2026") << d("20.03.2026") << d("01.02.2026") << d("28.02.2026");
        // Ctrl steps a year and keeps a month end as month end: 28.02.2003 becomes 29.02.2004, and
        // the next row steps back to 28.02.2003.
        QTest::newRow("Strg + Bild nach oben: 28 February into a leap year")
            << "bisDatum"
            << "Ctrl+PgUp" << d("01.02.2003") << d("28.02.2003") << d("01.02.2004")
            << d("29.02.2004");
        QTest::newRow("Strg + Bild nach unten: 29 February into a common year")
            << "vonDatum"
            << "Ctrl+PgDown" << d("01.02.2004") << d("29.02.2004") << d("01.02.2003")
            << d("28.02.2003");
        // Wheel steps cross the year boundary: 10.12–31.12.2026 becomes the whole of January 2027.
        QTest::newRow("wheel up") << "vonDatum"
                                  << "wheel+" << d("10.12.2026") << d("31.12.2026")
                                  << d("01.01.2027") << d("31.01.2027");
        QTest::newRow("wheel down")
            << "bisDatum"
            << "wheel-" << d("01.01.2026") << d("31.01.2026") << d("01.12.2025") << d("31.12.2025");
        QTest::newRow("button M -") << "vonDatum"
                                    << "monatZurueck" << d("15.05.2026") << d("20.05.2026")
                                    << d("01.04.2026") << d("30.04.2026");
        // The year button keeps the day numbers: 15.03–20.04.2026 becomes 15.03–20.04.2027, unlike
        // the key steps, which jump to whole months.
        QTest::newRow("button J +") << "vonDatum"
                                    << "jahrVor" << d("15.03.2026") << d("20.04.2026")
                                    << d("15.03.2027") << d("20.04.2027");
    }
    void period_keys() {
        QFETCH(QString, field);
        QFETCH(QString, input);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        ScriptedPort port;
        FilterPanel p(port);
        // Trip filter use with no user record or lists; set_period then replaces the default
        // period.
        p.show_for(PanelUse::TripFilter, false, {}, {});
        p.set_period(from, to);
        p.show();
        // Key events reach the focused field only in the active window, so the test waits for
        // activation first.
        QApplication::setActiveWindow(&p);
        QVERIFY(QTest::qWaitForWindowActive(&p));
        auto* f = in<DateField>(&p, field.toLatin1().constData());
        f->setFocus();
        if (input == QLatin1String("PgUp"))
            QTest::keyClick(f, Qt::Key_PageUp);
        else if (input == QLatin1String("PgDown"))
            QTest::keyClick(f, Qt::Key_PageDown);
        else if (input == QLatin1String("Ctrl+PgUp"))
            QTest::keyClick(f, Qt::Key_PageUp, Qt::ControlModifier);
        else if (input == QLatin1String("Ctrl+PgDown"))
            QTest::keyClick(f, Qt::Key_PageDown, Qt::ControlModifier);
        else if (input.startsWith(QLatin1String("wheel"))) {
            // One notch of a standard wheel is 120 eighths of a degree; the sign chooses the
            // direction.
            const int dy = input.endsWith(u'+') ? 120 : -120;
            QWheelEvent e(QPointF(5, 5), f->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, dy),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(f, &e);
        } else
            QTest::mouseClick(in<QPushButton>(&p, input.toLatin1().constData()), Qt::LeftButton);
        QTEST(in<DateField>(&p, "vonDatum")->value(), "new_from");
        QTEST(in<DateField>(&p, "bisDatum")->value(), "new_to");
    }

    // What the panel offers and hands back; Enter walks its fields; a wrong date is refused.
    void panel_fields() {
        // A fixed clock makes the default period and the print date predictable.
        Clock::set_fixed(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
        ScriptedPort port;
        FilterPanel p(port);
        reports::Rec user;
        // With these user settings the checks below expect landscape chosen, the bank details
        // ticked and the listing off.
        user.v = {{"Einzeldruck", false}, {"BV_aktiv", true}, {"Querdruck", true}};
        // Customer, customer group and vehicle lists; the customer combo gets an empty first entry
        // before its names.
        reports::PanelLists lists{{QStringLiteral("Müller"), QStringLiteral("Schmidt")},
                                  {QStringLiteral("Partner")},
                                  {QStringLiteral("Golf M-EM 42")}};
        p.show_for(PanelUse::Accounting, true, user, lists);
        p.show();
        QApplication::setActiveWindow(&p);
        QVERIFY(QTest::qWaitForWindowActive(&p));
        QCOMPARE(p.windowTitle(), QStringLiteral("Drucken"));
        QCOMPARE(in<QLabel>(&p, "heading")->text(), QStringLiteral("Zeitraum festlegen"));
        // first day of the month and today (the fixed clock of the test is 02.03.2026)
        QCOMPARE(in<DateField>(&p, "vonDatum")->text(), QStringLiteral("01.03.2026"));
        QCOMPARE(in<DateField>(&p, "bisDatum")->text(), QStringLiteral("02.03.2026"));
        QCOMPARE(in<DateField>(&p, "druckdatum")->text(), QStringLiteral("02.03.2026"));
        QVERIFY(in<QRadioButton>(&p, "quer")->isChecked());
        QVERIFY(!in<QCheckBox>(&p, "einzelaufstellung")->isChecked());
        QVERIFY(!in<QCheckBox>(&p, "barposten")->isEnabled()); // only with the listing
        QVERIFY(in<QCheckBox>(&p, "bankverbindung")->isChecked());
        QVERIFY(in<QWidget>(&p, "seitenformat")->isVisible());
        QVERIFY(!in<QWidget>(&p, "exportformat")->isVisible());
        QVERIFY(!in<QWidget>(&p, "fahrzeug")->isVisible());
        QCOMPARE(in<QComboBox>(&p, "kunde")->itemText(0), QString()); // first entry empty

        // Enter: from date, to date, customer, group, "Weiter"
        auto* von = in<DateField>(&p, "vonDatum");
        von->setFocus();
        // Each Return moves the focus to the next field in this order, ending on the weiter
        // button.
        const char* const order[] = {"bisDatum", "kunde", "kundengruppe", "weiter"};
        for (const char* next : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget()->objectName(), QString::fromLatin1(next));
        }

        // "noch nicht gedruckte Reisen" selects trips of any date and customer
        tick(in<QCheckBox>(&p, "nichtGedruckt"));
        for (const char* f : {"vonDatum", "bisDatum", "kunde", "kundengruppe"})
            QVERIFY2(!in<QWidget>(&p, f)->isEnabled(), f);
        tick(in<QCheckBox>(&p, "nichtGedruckt"));
        QVERIFY(von->isEnabled());

        tick(in<QCheckBox>(&p, "einzelaufstellung"));
        QVERIFY(in<QCheckBox>(&p, "barposten")->isEnabled());
        // Portrait, listing and marking are chosen here so that the returned options below show
        // listing and mark_printed set and landscape cleared.
        tick(in<QRadioButton>(&p, "hoch"));
        tick(in<QCheckBox>(&p, "alsGedruckt"));

        QSignalSpy done(&p, &ModePanel::finished);
        von->setFocus();
        von->selectAll();
        // An impossible date is refused with a message on the port, and the panel does not finish.
        QTest::keyClicks(von, QStringLiteral("31.02.2026"));
        QTest::mouseClick(in<QPushButton>(&p, "weiter"), Qt::LeftButton);
        QCOMPARE(port.texts(), QStringList{QStringLiteral("Fehler: '31.02.2026' ist kein "
                                                          "gültiges Datum.")});
        QCOMPARE(done.count(), 0);
        QTest::keyClicks(von, QStringLiteral("15.02.2026"));
        QTest::mouseClick(in<QPushButton>(&p, "weiter"), Qt::LeftButton);
        // The corrected start date is accepted; the end date keeps the default 02.03.2026.
        QCOMPARE(done.count(), 1);
        QCOMPARE(done.first().first().toInt(), int(QDialog::Accepted));
        const reports::PrintOptions& o = p.choice().options;
        QCOMPARE(o.selection.from, d("15.02.2026"));
        QCOMPARE(o.selection.to, d("02.03.2026"));
        QVERIFY(o.listing && o.mark_printed && o.bank && !o.landscape);

        // the logbook waits for a vehicle
        p.show_for(PanelUse::Logbook, true, user, lists);
        QVERIFY(in<QWidget>(&p, "fahrzeug")->isVisible());
        QVERIFY(!in<QPushButton>(&p, "weiter")->isEnabled());
        in<QComboBox>(&p, "fahrzeug")->setCurrentIndex(1);
        QVERIFY(in<QPushButton>(&p, "weiter")->isEnabled());
    }

    // F3 with a period stepped by a key and a customer, then F6.
    void filter_journey() {
        // The clock stands at 20.03.2026, so the filter's default period is March, and PgUp in the
        // start date makes it April.
        UiFixture fx(QDateTime(QDate(2026, 3, 20), QTime(9, 0)));
        const Trips t = add_three_trips(fx);
        fx.start();
        auto* menus = fx.w->findChild<PrintMenus*>();
        QVERIFY(menus);
        QCOMPARE(fx.form().trip_count->text(), QStringLiteral("3 Datensätze"));
        QVERIFY(fx.cmd().filter_ein->isEnabled());
        // Replaces the dialog around the panel with drive, so the panel is worked without a modal
        // loop.
        menus->show_panel = drive([&](ModePanel* panel) {
            QCOMPARE(panel->windowTitle(), QStringLiteral("Filter einschalten"));
            QCOMPARE(in<QLabel>(panel, "heading")->text(), QStringLiteral("Filterkriterien"));
            QVERIFY(!in<QWidget>(panel, "zusatzBox")->isVisibleTo(panel));
            auto* von = in<DateField>(panel, "vonDatum");
            von->setFocus();
            QTest::keyClick(von, Qt::Key_PageUp); // March → April
            QCOMPARE(in<DateField>(panel, "bisDatum")->text(), QStringLiteral("30.04.2026"));
            fx.choose(in<QComboBox>(panel, "kunde"), QStringLiteral("Müller"));
            click_weiter(panel);
        });
        QTest::keyClick(fx.w.get(), Qt::Key_F3);
        // Of the three trips, only the April trip for Müller matches April and Müller, so it alone
        // remains and becomes current.
        QCOMPARE(fx.form().trip_count->text(), QStringLiteral("1 Datensätze"));
        QCOMPARE(fx.dm().T_Reise1.as_int(u"Reise_ID"), t.april_mueller);
        QCOMPARE(fx.dm().T_ReiseStation1.as_string(u"Kunde"), QStringLiteral("Müller"));

        // cancelled in the panel's own dialog: the filter stays as it was
        menus->show_panel = run_panel;
        QString caption;
        when_modal([&](QWidget* m) {
            caption = m->windowTitle();
            QTest::mouseClick(in<QPushButton>(m, "abbrechen"), Qt::LeftButton);
        });
        QTest::keyClick(fx.w.get(), Qt::Key_F3);
        QCOMPARE(caption, QStringLiteral("Filter einschalten"));
        QCOMPARE(fx.form().trip_count->text(), QStringLiteral("1 Datensätze"));
        // The main window is made active again after the dialog, because F6 must reach it.
        QApplication::setActiveWindow(fx.w.get());
        QVERIFY(QTest::qWaitForWindowActive(fx.w.get()));

        // F6 clears the filter; all three trips are back and the current trip is still the one
        // shown under the filter.
        QTest::keyClick(fx.w.get(), Qt::Key_F6);
        QCOMPARE(fx.form().trip_count->text(), QStringLiteral("3 Datensätze"));
        QCOMPARE(fx.dm().T_Reise1.as_int(u"Reise_ID"), t.april_mueller); // the last trip
        fx.dm().T_Reise1.first();
        QCOMPARE(fx.dm().T_Reise1.as_int(u"Reise_ID"), t.march);

        // while a trip is edited there is no filter
        fx.click(fx.form().trip_nav, Navigator::Edit);
        QVERIFY(!fx.cmd().filter_ein->isEnabled());
        QVERIFY(!fx.cmd().filter_aus->isEnabled());
    }

    // "Druck / Abrechnung" without a printer: the message, then the report as a PDF file; the
    // trips are marked once the file is written, and the window shows the trip it showed.
    void print_to_pdf() {
        UiFixture fx(QDateTime(QDate(2026, 4, 30), QTime(9, 0)));
        const Trips t = add_three_trips(fx);
        fx.start();
        // Takes the path without a printer: a message first, then output to a PDF file.
        fx.w->no_printer = true; // as on a machine without printers
        auto* menus = fx.w->findChild<PrintMenus*>();
        fx.dm().T_Reise1.first();
        QCOMPARE(fx.dm().T_Reise1.as_int(u"Reise_ID"), t.march);
        menus->show_panel = drive([&](ModePanel* panel) {
            QVERIFY(!in<QWidget>(panel, "seitenformat")->isVisibleTo(panel)); // print item
            in<QCheckBox>(panel, "alsGedruckt")->setChecked(true);
            in<DateField>(panel, "druckdatum")->setDate(d("05.05.2026"));
            click_weiter(panel);
        });
        // the file dialog cancelled: nothing written, nothing marked
        menus->ask_save_file = [](const QString&, const QString&) { return QString(); };
        QTest::keyClick(fx.w.get(), Qt::Key_P, Qt::ControlModifier);
        QVERIFY(fx.messages().join(u'|').contains(QStringLiteral("Ihr Standarddrucker ist nicht "
                                                                 "erreichbar")));
        QCOMPARE(fx.count(Table::Reise, QStringLiteral("gedruckt = 'True'")), 0);

        const QString pdf = fx.db.dir() + QStringLiteral("/abrechnung"); // ".pdf" is added
        menus->ask_save_file = [&](const QString& caption, const QString&) {
            // Only the PDF save dialog gets a name; any other caption is answered as cancelled.
            return caption == QStringLiteral("Als PDF speichern") ? pdf : QString();
        };
        QTest::keyClick(fx.w.get(), Qt::Key_P, Qt::ControlModifier);
        QVERIFY(QFile::exists(pdf + QStringLiteral(".pdf")));
        const QString text = pdf_text(pdf + QStringLiteral(".pdf"));
        // The default period runs from the first of the month to today, 30.04.2026, so April is
        // printed.
        QVERIFY2(text.simplified().contains(
                     QStringLiteral("Abrechnungszeitraum: 01.04.2026 bis 30.04.2026")),
                 qPrintable(text));
        // Both April trips get the chosen print date; the March trip lies outside the period and
        // stays unmarked.
        QCOMPARE(printed_on(fx.dm()), (QList<QDate>{d("05.05.2026"), d("05.05.2026")}));
        QCOMPARE(fx.count(Table::Reise,
                          QStringLiteral("Reise_ID = %1 and gedruckt = 'True'").arg(t.march)),
                 0);
        // The window still shows the March trip it showed before printing, and its own flag reads
        // false.
        QCOMPARE(fx.dm().T_Reise1.as_int(u"Reise_ID"), t.march);
        QVERIFY(fx.dm().T_Reise1.as_bool(u"gedruckt") == false);
    }

    // The preview: looked at and closed marks nothing; saved as PDF from it marks the trips.
    void preview_marks_only_after_output() {
        UiFixture fx(QDateTime(QDate(2026, 4, 30), QTime(9, 0)));
        const Trips t = add_three_trips(fx);
        fx.start();
        auto* menus = fx.w->findChild<PrintMenus*>();
        // The trip shown before the preview, which must be current again afterwards.
        const int shown = fx.dm().T_Reise1.as_int(u"Reise_ID");
        menus->show_panel = drive([&](ModePanel* panel) {
            QVERIFY(in<QWidget>(panel, "seitenformat")->isVisibleTo(panel)); // preview item
            in<QCheckBox>(panel, "alsGedruckt")->setChecked(true);
            click_weiter(panel);
        });
        bool seen = false;
        when_modal([&](QWidget* m) {
            // A preview closed without output must leave every trip unmarked.
            seen = qobject_cast<QPrintPreviewDialog*>(m) != nullptr;
            m->close();
        });
        QTest::keyClick(fx.w.get(), Qt::Key_E, Qt::ControlModifier);
        QVERIFY(seen);
        QCOMPARE(fx.count(Table::Reise, QStringLiteral("gedruckt = 'True'")), 0);

        const QString pdf = fx.db.dir() + QStringLiteral("/vorschau.pdf");
        menus->ask_save_file = [&](const QString&, const QString&) { return pdf; };
        // The second preview is answered by triggering its save-as-PDF action, with the file name
        // taken from ask_save_file.
        when_modal([](QWidget* m) {
            auto* save = m->findChild<QAction*>(QStringLiteral("savePdf"));
            QVERIFY(save);
            save->trigger();
        });
        QApplication::setActiveWindow(fx.w.get()); // the preview has gone
        QVERIFY(QTest::qWaitForWindowActive(fx.w.get()));
        QTest::keyClick(fx.w.get(), Qt::Key_E, Qt::ControlModifier);
        QVERIFY(QFile::exists(pdf));
        // Two trips are marked, the two April ones in the default period, including Schmidt's.
        QCOMPARE(fx.count(Table::Reise, QStringLiteral("gedruckt = 'True'")), 2);
        QCOMPARE(
            fx.count(Table::Reise,
                     QStringLiteral("Reise_ID = %1 and gedruckt = 'True'").arg(t.april_schmidt)),
            1);
        QCOMPARE(fx.dm().T_Reise1.as_int(u"Reise_ID"), shown);
    }

    // A paper print goes through the printer choice; a cancelled choice prints and marks nothing.
    void printer_choice() {
        UiFixture fx(QDateTime(QDate(2026, 4, 30), QTime(9, 0)));
        add_three_trips(fx);
        fx.start();
        // Printers count as present, so the printer choice is offered instead of the PDF path.
        fx.w->no_printer = false;
        auto* menus = fx.w->findChild<PrintMenus*>();
        menus->show_panel = drive([&](ModePanel* panel) {
            in<QCheckBox>(panel, "alsGedruckt")->setChecked(true);
            click_weiter(panel);
        });
        int asked = 0;
        // Counts the call and answers it as cancelled.
        menus->choose_printer = [&](QPrinter&) { return ++asked, false; };
        QTest::keyClick(fx.w.get(), Qt::Key_K, Qt::ControlModifier); // Druck Bewirtungsbelege
        QCOMPARE(asked, 1);
        QCOMPARE(fx.count(Table::Reise, QStringLiteral("gedruckt = 'True'")), 0);

        // the printer writes to a file as "Print to File (PDF)" does
        const QString pdf = fx.db.dir() + QStringLiteral("/bewirtung.pdf");
        // Accepting the choice with a PDF printer writes the print to a file that can be read
        // back.
        menus->choose_printer = [&](QPrinter& p) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(pdf);
            return true;
        };
        QTest::keyClick(fx.w.get(), Qt::Key_K, Qt::ControlModifier);
        QVERIFY(pdf_text(pdf).contains(QStringLiteral("Angaben zu Bewirtungsaufwendungen")));
        // every trip of the selection, as the accounting marks them
        QCOMPARE(fx.count(Table::Reise, QStringLiteral("gedruckt = 'True'")), 2);
    }

    // "Exportiere Reisen": the export form of the panel, then the file of the chosen format.
    void export_journey() {
        UiFixture fx(QDateTime(QDate(2026, 4, 30), QTime(9, 0)));
        add_three_trips(fx);
        fx.start();
        auto* menus = fx.w->findChild<PrintMenus*>();
        // Object name of the format radio button; the lambda reads it on each trigger, so changing
        // it below selects the other format.
        const char* format = "intern";
        menus->show_panel = drive([&](ModePanel* panel) {
            QCOMPARE(panel->windowTitle(), QStringLiteral("Datenexport"));
            QVERIFY(in<QWidget>(panel, "exportformat")->isVisibleTo(panel));
            QVERIFY(!in<QWidget>(panel, "nichtGedruckt")->isVisibleTo(panel));
            QVERIFY(!in<QWidget>(panel, "zusatzBox")->isVisibleTo(panel));
            tick(in<QRadioButton>(panel, format));
            click_weiter(panel);
        });
        QString asked;
        menus->ask_save_file = [&](const QString& caption, const QString& filter) {
            asked = caption + u'|' + filter;
            return fx.db.dir() + QStringLiteral("/reisen"); // the extension is added
        };
        fx.w->findChild<QAction*>(QStringLiteral("exportiere"))->trigger();
        // The save dialog's caption and filter depend on the chosen format.
        QCOMPARE(asked, QStringLiteral("Reisedaten exportieren|Reisekosten-Export (*.rdt)"));
        QVERIFY(QFile::exists(fx.db.dir() + QStringLiteral("/reisen.rdt")));
        QVERIFY(
            fx.messages().last().endsWith(QStringLiteral("Reisedaten erfolgreich exportiert.")));

        format = "excel";
        fx.w->findChild<QAction*>(QStringLiteral("exportiere"))->trigger();
        QCOMPARE(asked, QStringLiteral("Projektkosten exportieren|Excel-Export (*.csv)"));
        QFile csv(fx.db.dir() + QStringLiteral("/reisen.csv"));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QVERIFY(csv.readAll().contains(";Ziel Schmidt;")); // the April trip for Schmidt
    }

    // "Abrechnung aktuelle Reise" offers the trip's own dates as the period.
    void current_trip_period() {
        UiFixture fx(QDateTime(QDate(2026, 4, 30), QTime(9, 0)));
        add_three_trips(fx);
        fx.start();
        auto* menus = fx.w->findChild<PrintMenus*>();
        // The last trip is the April trip for Müller, 21.04–22.04.2026, whose own dates the panel
        // must offer.
        fx.dm().T_Reise1.last();
        QString period;
        // The lambda only reads the dates; since weiter is never clicked, the panel counts as
        // rejected.
        menus->show_panel = drive([&](ModePanel* panel) {
            period = in<DateField>(panel, "vonDatum")->text() + QStringLiteral(" - ") +
                     in<DateField>(panel, "bisDatum")->text();
        });
        QTest::keyClick(fx.w.get(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(period, QStringLiteral("21.04.2026 - 22.04.2026"));
    }

    // Incomplete user data: the user is asked to complete them on the user page; no panel.
    void user_data_first() {
        UiFixture fx(QDateTime(QDate(2026, 4, 30), QTime(9, 0)), false);
        int panels = 0, pages = 0;
        // the start's own check opens the page too: counted, not shown
        fx.before_pass = [&](MainWindow& w) { w.open_user_data_page = [&] { ++pages; }; };
        fx.start();
        // Resets the count after start, so only the page opened by the print command is counted.
        pages = 0;
        auto* menus = fx.w->findChild<PrintMenus*>();
        // Counts any panel call; none is expected, because the user data check comes first.
        menus->show_panel = [&](ModePanel*, QWidget*) { return ++panels, int(QDialog::Accepted); };
        fx.port().clear();
        QTest::keyClick(fx.w.get(), Qt::Key_E, Qt::ControlModifier);
        QCOMPARE(pages, 1);
        QCOMPARE(panels, 0);
        QCOMPARE(
            fx.messages(),
            (QStringList{
                QStringLiteral("Achtung: Bitte tragen Sie Ihre Benutzerdaten vollständig ein."),
                QStringLiteral("Fehler: Ohne Benutzerdaten kann keine Abrechnung gedruckt "
                               "werden.")}));
    }

    // "Logo-Import / Ausdruck": images/logo2.bmp, replaced only when the user agrees; a file that
    // is no picture changes nothing.
    void logo_import() {
        UiFixture fx;
        fx.start();
        auto* menus = fx.w->findChild<PrintMenus*>();
        // Two images of different widths, so the stored logo can be identified by its size.
        QImage first(240, 64, QImage::Format_RGB32);
        first.fill(Qt::red);
        QImage second(480, 64, QImage::Format_RGB32);
        second.fill(Qt::blue);
        const QString a = fx.db.dir() + QStringLiteral("/a.bmp");
        const QString b = fx.db.dir() + QStringLiteral("/b.bmp");
        const QString junk = fx.db.dir() + QStringLiteral("/junk.bmp");
        QVERIFY(first.save(a) && second.save(b));
        QFile j(junk);
        // A file with a .bmp name but no image data.
        QVERIFY(j.open(QIODevice::WriteOnly) && j.write("kein Bild") > 0);
        j.close();
        QString chosen;
        // Only the bitmap filter gets the chosen file; any other open dialog is answered as
        // cancelled.
        menus->ask_open_file = [&](const QString&, const QString& filter) {
            return filter == QStringLiteral("Bitmaps (*.bmp)") ? chosen : QString();
        };
        QAction* import = fx.w->findChild<QAction*>(QStringLiteral("logoAusdruck"));
        QVERIFY(import->isEnabled());
        const QString target = fx.dm().folders.images + QStringLiteral("logo2.bmp");

        fx.port().clear();
        chosen = a;
        import->trigger();
        // The first import, with no logo yet, shows only the info message and stores the 240 x 64
        // image.
        QCOMPARE(QImage(target).size(), QSize(240, 64));
        QCOMPARE(fx.messages(),
                 QStringList{QStringLiteral("Velunda Reisekosten - Info: Wählen Sie eine "
                                            "Bitmap-Grafik der Größe 240 x 64 zum Ausdruck auf "
                                            "der Abrechnung.\r\nDas Logo wird, wenn nötig, "
                                            "skaliert.")});

        fx.port().clear();
        chosen = b; // asked, answered No
        import->trigger();
        QCOMPARE(fx.messages().last(), QStringLiteral("Achtung: Logo schon vorhanden. Ersetzen?"));
        QCOMPARE(QImage(target).size(), QSize(240, 64));
        // Queued answers: Ok for the info box, then Yes to replacing, so the 480 x 64 image
        // replaces the logo.
        fx.port().answer_next(Answer::Ok);
        fx.port().answer_next(Answer::Yes);
        import->trigger();
        QCOMPARE(QImage(target).size(), QSize(480, 64));

        fx.port().clear();
        // A file that is not a picture gives the error and leaves the 480 x 64 logo in place.
        chosen = junk;
        import->trigger();
        QCOMPARE(
            fx.messages().last(),
            QStringLiteral("Fehler: Die Datei '%1' ist keine lesbare Bitmap-Grafik.").arg(junk));
        QCOMPARE(QImage(target).size(), QSize(480, 64));
    }
};

QTEST_MAIN(TestPrintMenus)
#include "test_print_menus.moc"
