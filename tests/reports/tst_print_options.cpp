// What the selection panel shows for each use and what it proposes from the user's settings.

#include "print_options.h"

#include <QtTest>

using namespace velunda;
using namespace velunda::reports;

namespace {
// Builds a user record whose values are just the given settings map.
Rec user_with(const QVariantMap& v) {
    Rec r;
    r.v = v;
    return r;
}
// Parses dd.MM.yyyy; text that does not match yields a null QDate.
QDate d(const char* text) {
    return QDate::fromString(QString::fromLatin1(text), QStringLiteral("dd.MM.yyyy"));
}
} // namespace

// Registers PanelUse as a metatype, which QTest needs to use it as a data column type.
Q_DECLARE_METATYPE(velunda::reports::PanelUse)

class TestPrintOptions : public QObject {
    Q_OBJECT

private slots:
    // The groups column encodes the five optional panel groups as one letter each, in the order of
    // the comment above it, with a dot for a hidden group.
    void forms_data() {
        QTest::addColumn<PanelUse>("use");
        QTest::addColumn<bool>("preview");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("heading");
        // criteria, print options, page format, export format, vehicle
        QTest::addColumn<QString>("groups");
        QTest::addColumn<QString>("help");
        QTest::newRow("trip filter") << PanelUse::TripFilter << false << "Filter einschalten"
                                     << "Filterkriterien"
                                     << "C...."
                                     << "FilternvonReisen.html";
        // Accounting preview and print differ only in the page format group, which appears just
        // for the preview.
        QTest::newRow("accounting preview offers the page format")
            << PanelUse::Accounting << true << "Drucken"
            << "Zeitraum festlegen"
            << "CPF.."
            << "DruckenderAbrechnung.html";
        QTest::newRow("accounting print uses the format chosen before")
            << PanelUse::Accounting << false << "Drucken"
            << "Zeitraum festlegen"
            << "CP..."
            << "DruckenderAbrechnung.html";
        QTest::newRow("current trip preview") << PanelUse::CurrentTrip << true << "Drucken"
                                              << "Zeitraum festlegen"
                                              << "CPF.."
                                              << "DruckenderAbrechnung.html";
        QTest::newRow("overview") << PanelUse::Overview << true << "Drucken"
                                  << "Aufstellungszeitraum"
                                  << "C...."
                                  << "DruckenderReiseubersicht.html";
        QTest::newRow("hospitality without page format")
            << PanelUse::Hospitality << true << "Drucken"
            << "Zeitraum festlegen"
            << "CP..."
            << "DruckenderBewirtungsbelege.html";
        // The export panel shows only the export format group, no criteria and no print options.
        QTest::newRow("export: format only, no criteria")
            << PanelUse::Export << false << "Datenexport"
            << "Zeitraum festlegen"
            << "...E."
            << "ExportvonReisedaten.html";
        // Only the logbook shows the vehicle group.
        QTest::newRow("logbook with vehicle") << PanelUse::Logbook << true << "Drucken"
                                              << "Zeitraum festlegen"
                                              << "C...V"
                                              << "FahrtenbuchDruck.html";
    }
    // Builds the groups string in the same letter order as the data column, so one comparison
    // checks all five flags and names the first difference.
    void forms() {
        QFETCH(PanelUse, use);
        QFETCH(bool, preview);
        const PanelForm f = panel_form(use, preview);
        QTEST(f.caption, "caption");
        QTEST(f.heading, "heading");
        QString groups;
        groups += f.criteria ? u'C' : u'.';
        groups += f.print_options ? u'P' : u'.';
        groups += f.page_format ? u'F' : u'.';
        groups += f.export_format ? u'E' : u'.';
        groups += f.vehicle ? u'V' : u'.';
        QTEST(groups, "groups");
        QTEST(f.help_page, "help");
    }

    // Each row gives the user settings and the seven print options expected from them, one letter
    // each in the column comment's order.
    void proposals_data() {
        QTest::addColumn<QVariantMap>("settings");
        // listing, invoice, cash, allowances, vehicle, bank, landscape
        QTest::addColumn<QString>("proposed");
        // An empty map proposes listing, invoice, cash and allowances, and leaves vehicle, bank
        // and landscape off.
        QTest::newRow("empty settings propose what a new user holds") << QVariantMap{} << "LICA...";
        QTest::newRow("all off")
            << QVariantMap{{"Einzeldruck", false}, {"Rechnungsdruck", false},   {"Bardruck", false},
                           {"Spesendruck", false}, {"PKW_ImmerDrucken", false}, {"BV_aktiv", false},
                           {"Querdruck", false}}
            << ".......";
        // On and off alternate between neighbouring settings, so an option that read the wrong
        // setting would show in the result.
        QTest::newRow("each setting its own option")
            << QVariantMap{{"Einzeldruck", true},  {"Rechnungsdruck", false},  {"Bardruck", true},
                           {"Spesendruck", false}, {"PKW_ImmerDrucken", true}, {"BV_aktiv", true},
                           {"Querdruck", true}}
            << "L.C.VBQ";
    }
    // A fresh PanelChoice for each row, so every proposal comes from the settings alone; the day
    // is fixed.
    void proposals() {
        QFETCH(QVariantMap, settings);
        PanelChoice c;
        prepare_choice(c, user_with(settings), d("02.03.2026"));
        const PrintOptions& o = c.options;
        QString got;
        got += o.listing ? u'L' : u'.';
        got += o.invoice ? u'I' : u'.';
        got += o.cash ? u'C' : u'.';
        got += o.allowances ? u'A' : u'.';
        got += o.vehicle_always ? u'V' : u'.';
        got += o.bank ? u'B' : u'.';
        got += o.landscape ? u'Q' : u'.';
        QTEST(got, "proposed");
    }

    // The panel keeps its period between uses; what was never set comes from the day.
    void presets() {
        // Both criteria are set beforehand to show that prepare_choice clears them.
        PanelChoice c;
        c.options.selection.not_printed = true;
        c.options.selection.not_received = true;
        const Rec portrait = user_with({{"Querdruck", false}});
        // First use: 17.03.2026 gives a period from the first of that month to the day itself,
        // with the day as print date.
        prepare_choice(c, portrait, d("17.03.2026"));
        QCOMPARE(c.options.selection.from, d("01.03.2026"));
        QCOMPARE(c.options.selection.to, d("17.03.2026"));
        QCOMPARE(c.options.print_date, d("17.03.2026"));
        QVERIFY(!c.options.selection.not_printed);
        QVERIFY(!c.options.selection.not_received);
        // The landscape option follows Querdruck, which is false here.
        QVERIFY(!c.options.landscape);

        // Next use: the dates and the print date of the last use stay, so does the page format
        // the user chose, even against the setting.
        c.options.selection.from = d("01.01.2026");
        c.options.selection.to = d("31.01.2026");
        c.options.print_date = d("05.02.2026");
        c.options.landscape = true;
        // Second use with a later day and the same portrait setting: the kept values must win over
        // both.
        prepare_choice(c, portrait, d("20.03.2026"));
        QCOMPARE(c.options.selection.from, d("01.01.2026"));
        QCOMPARE(c.options.selection.to, d("31.01.2026"));
        QCOMPARE(c.options.print_date, d("05.02.2026"));
        QVERIFY(c.options.landscape);
        // The export format is never set in this test, so this is what a new PanelChoice holds.
        QCOMPARE(c.export_format, ExportFormat::Excel); // the initial export format
    }
};

QTEST_GUILESS_MAIN(TestPrintOptions)
#include "tst_print_options.moc"
