// The texts the reports compute before drawing: number texts, header and period texts, the
// accounting's summary rows, the logo box and the page breaks of the renderer.

#include "accounting.h"
#include "format.h"
#include "print_run.h"
#include "renderer.h"

#include <QtTest>

using namespace velunda;
using namespace velunda::reports;

// Each data-driven slot pairs with a _data slot that supplies its rows.
class TestReportTexts : public QObject {
    Q_OBJECT
private slots:
    void zahl_format_data();
    void zahl_format();
    void fixed_data();
    void fixed();
    void cell_data();
    void cell();
    void recipient_data();
    void recipient();
    void company_and_department_left_out_when_empty();
    void period_data();
    void period();
    void summary_data();
    void summary();
    void remark_lines_data();
    void remark_lines();
    void logo_keeps_proportions_and_right_edge();
    void bands_break_to_the_next_page_and_column();
    void footer_items_follow_page_marks();
};

// Amount texts in German notation: two decimals at least, surrounding blanks trimmed, and a
// leading thousands point removed with a blank put in front.
void TestReportTexts::zahl_format_data() {
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("one decimal gets its second") << "12,5"
                                                 << "12,50";
    QTest::newRow("whole number gets two") << "7"
                                           << "7,00";
    QTest::newRow("blanks around") << "  7 "
                                   << "7,00";
    QTest::newRow("thousands point dropped, blank in front") << "1.234,5"
                                                             << " 1234,50";
    QTest::newRow("three decimals kept") << "1,235"
                                         << "1,235";
    // Only the first thousands point is removed; the second stays in the text.
    QTest::newRow("only the first thousands point") << "1.234.567,89"
                                                    << " 1234.567,89";
}

void TestReportTexts::zahl_format() {
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(reports::zahl_format(in), out);
}

// Each value is an exact decimal text with a dot, so ties such as 0.125 can be tested without the
// error of a double.
void TestReportTexts::fixed_data() {
    QTest::addColumn<QString>("value"); // exact decimal
    QTest::addColumn<int>("decimals");
    QTest::addColumn<bool>("grouped");
    QTest::addColumn<QString>("out");
    // Halves round away from zero: 0.125 to 0,13, and -0.125 to -0,13 in the next row.
    QTest::newRow("half up away from zero") << "0.125" << 2 << false << "0,13";
    QTest::newRow("half down away from zero") << "-0.125" << 2 << false << "-0,13";
    // 2.3449 rounds to 2,34: it is looked at as a whole, not rounded digit by digit.
    QTest::newRow("below half") << "2.3449" << 2 << false << "2,34";
    QTest::newRow("grouped") << "1234567.5" << 2 << true << "1.234.567,50";
    QTest::newRow("one decimal") << "75" << 1 << false << "75,0";
    QTest::newRow("zero") << "0" << 2 << true << "0,00";
}

void TestReportTexts::fixed() {
    QFETCH(QString, value);
    QFETCH(int, decimals);
    QFETCH(bool, grouped);
    QFETCH(QString, out);
    // Exact decimals, not the nearest double: 0,125 is a true tie.
    const qsizetype dot = value.indexOf(u'.');
    long long scale = 1;
    QString digits = value;
    if (dot >= 0) {
        for (qsizetype i = dot + 1; i < value.size(); ++i)
            scale *= 10;
        digits.remove(dot, 1);
    }
    QCOMPARE(reports::fixed(Num::ratio(digits.toLongLong(), scale), decimals, grouped), out);
}

// cell prints the table form: empty for zero and a blank instead of a thousands point.
void TestReportTexts::cell_data() {
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("out");
    QTest::newRow("zero prints nothing") << 0.0 << "";
    QTest::newRow("thousands: leading blank, no point") << 1234.5 << " 1234,50";
    QTest::newRow("small amount") << 12.3 << "12,30";
    QTest::newRow("negative") << -45.0 << "-45,00";
}

void TestReportTexts::cell() {
    QFETCH(double, amount);
    QFETCH(QString, out);
    QCOMPARE(reports::cell(Money::of(amount)), out);
    // display, unlike cell, writes out a zero amount.
    QCOMPARE(reports::display(Money()), QStringLiteral("0,00")); // the payout prints its zero
}

// Only "Herr" is changed, to its dative "Herrn"; every other salutation is used as it stands. Each
// header text starts with ":  ".
void TestReportTexts::recipient_data() {
    QTest::addColumn<QString>("anrede");
    QTest::addColumn<QString>("out");
    QTest::newRow("Herr becomes Herrn") << "Herr"
                                        << ":  Herrn Max Muster ";
    QTest::newRow("Frau unchanged") << "Frau"
                                    << ":  Frau Max Muster ";
    QTest::newRow("Dr. unchanged") << "Dr."
                                   << ":  Dr. Max Muster ";
}

void TestReportTexts::recipient() {
    QFETCH(QString, anrede);
    QFETCH(QString, out);
    Rec u;
    u.v = {{"Anrede", anrede}, {"Vorname", "Max"}, {"Name", "Muster"},
           {"Firma", "ACME"},  {"PKW", "Golf"},    {"PKW_KZ", "B-X 1"}};
    const ReportHeaderTexts h = header_texts(u);
    QCOMPARE(h.recipient, out);
    QCOMPARE(h.company, QStringLiteral(":  ACME"));
    // The vehicle text joins the car and its plate with ";  ".
    QCOMPARE(h.vehicle, QStringLiteral(":  Golf;  B-X 1"));
}

// Only the department is set: the empty company stays empty instead of getting the ":  " prefix.
void TestReportTexts::company_and_department_left_out_when_empty() {
    Rec u;
    u.v = {{"Abteilung", "Vertrieb"}};
    const ReportHeaderTexts h = header_texts(u);
    QCOMPARE(h.company, QString());
    QCOMPARE(h.department, QStringLiteral(":  Vertrieb"));
}

// Without criteria the period is the dialog's dates; with either criterion it runs from the
// earliest start to the latest end passed in, and the criteria texts are joined with ";  ".
void TestReportTexts::period_data() {
    QTest::addColumn<bool>("not_printed");
    QTest::addColumn<bool>("not_received");
    QTest::addColumn<QString>("period");
    QTest::addColumn<QString>("criteria");
    QTest::newRow("no criteria: the dialog's dates")
        << false << false << "Abrechnungszeitraum:   01.03.2026   bis   31.03.2026"
        << "";
    QTest::newRow("not printed: earliest start to latest end")
        << true << false << "Abrechnungszeitraum:   15.02.2026   bis   10.03.2026"
        << "Auswahlkriterien:   noch nicht gedruckt";
    QTest::newRow("both boxes")
        << true << true << "Abrechnungszeitraum:   15.02.2026   bis   10.03.2026"
        << "Auswahlkriterien:   noch nicht gedruckt;  Betrag noch nicht erhalten";
    QTest::newRow("not received") << false << true
                                  << "Abrechnungszeitraum:   15.02.2026   bis   10.03.2026"
                                  << "Auswahlkriterien:   Betrag noch nicht erhalten";
}

void TestReportTexts::period() {
    QFETCH(bool, not_printed);
    QFETCH(bool, not_received);
    QFETCH(QString, period);
    QFETCH(QString, criteria);
    Selection s;
    s.from = QDate(2026, 3, 1);
    s.to = QDate(2026, 3, 31);
    s.not_printed = not_printed;
    s.not_received = not_received;
    ReportHeaderTexts h;
    // Start and end are the earliest and latest trip times; the end's 09:00 time does not appear
    // in the period text.
    period_texts(h, s, QDateTime(QDate(2026, 2, 15), QTime()),
                 QDateTime(QDate(2026, 3, 10), QTime(9, 0)),
                 QStringLiteral("  noch nicht gedruckt"));
    QCOMPARE(h.period, period);
    QCOMPARE(h.criteria, criteria);
}

// With fuel 75, hotel 100, parking 2.5 and allowances 28 the gross is 205.50; lump 5.6 plus
// overnight meal 12.2 give the -17.80 deduction; the payable amount is 205.50 - 17.80 = 187.70.
void TestReportTexts::summary_data() {
    QTest::addColumn<bool>("euro");
    QTest::addColumn<double>("advance");
    QTest::addColumn<double>("open");
    QTest::addColumn<QStringList>("expected"); // payable caption, payable, euro value, open caption
    QTest::newRow("payable in Euro mode: no Euro row")
        << true << 0.0 << 0.0 << QStringList{"Auszahlbarer Betrag", "187,70  €", "", ""};
    // An advance of 200 exceeds 187.70 by 12.30, printed without sign under the overpaid caption.
    QTest::newRow("overpaid: caption and absolute amount")
        << true << 200.0 << 0.0 << QStringList{"Zuviel ausgezahlter Betrag", "12,30  €", "", ""};
    // In DM mode the payable 187.70 DM divided by the rate 1.95583 gives 95.97 Euro; a negative
    // open amount picks the taxable caption.
    QTest::newRow("DM mode: the sum in Euro")
        << false << 0.0 << -5.0
        << QStringList{"Auszahlbarer Betrag", "187,70  DM", "95,97 Euro",
                       "Im Abrechnungszeitraum zu versteuernde Spesen"};
    // A positive open amount picks the caption for allowances not yet accounted for; zero leaves
    // the caption empty.
    QTest::newRow("open allowances")
        << true << 0.0 << 14.0
        << QStringList{"Auszahlbarer Betrag", "187,70  €", "",
                       "Im Abrechnungszeitraum nicht abgerechnete Spesen"};
}

void TestReportTexts::summary() {
    QFETCH(bool, euro);
    QFETCH(double, advance);
    QFETCH(double, open);
    QFETCH(QStringList, expected);
    AccountingTotals t;
    t.km = 250;
    t.allowances = Money::of(28.0);
    t.fuel = Money::of(75.0);
    t.hotel = Money::of(100.0);
    t.parking = Money::of(2.5);
    t.tickets = Money::of(0.0);
    t.hospitality = Money::of(0.0);
    t.other = Money::of(0.0);
    t.lump = Money::of(5.6);
    t.overnight_meal = Money::of(12.2);
    t.advance = Money::of(advance);
    t.open_allowances = Money::of(open);
    Currency c;
    c.euro = euro;
    c.waehrung = QStringLiteral("DM");
    c.eurokurs = 1.95583;
    const AccountingSummary s = accounting_summary(t, c);
    QCOMPARE(s.payable_caption, expected[0]);
    QCOMPARE(s.payable, expected[1]);
    QCOMPARE(s.euro_value, expected[2]);
    QCOMPARE(s.euro_caption.isEmpty(), expected[2].isEmpty());
    QCOMPARE(s.open_allowances_caption, expected[3]);
    QCOMPARE(s.km_caption, QStringLiteral("Gesamtaufwendungen für   250   gefahrene km"));
    QCOMPARE(s.gross, QStringLiteral("205,50  ") + c.symbol());
    QCOMPARE(s.lump, QStringLiteral("-17,80  ") + c.symbol());
    // 22.40 is allowances 28 less lump 5.6, and 87.80 below is hotel 100 less overnight meal 12.2.
    QCOMPARE(s.spesen, QStringLiteral("22,40"));
    QCOMPARE(s.hotel, QStringLiteral("87,80"));
    // The summary is negative only when the advance exceeds the payable 187.70.
    QCOMPARE(s.negative, advance > 187.7);
}

// 45 characters fit on one line and 46 need two; an explicit line break also starts a new line.
void TestReportTexts::remark_lines_data() {
    QTest::addColumn<QString>("remark");
    QTest::addColumn<int>("lines");
    QTest::newRow("45 characters") << QString(45, u'x') << 1;
    QTest::newRow("line break") << "a\nb" << 2;
    QTest::newRow("46 characters") << QString(46, u'x') << 2;
    QTest::newRow("91 characters") << QString(91, u'x') << 3;
    QTest::newRow("200 characters") << QString(200, u'x') << 4;
    QTest::newRow("250 characters") << QString(250, u'x') << 5;
    QTest::newRow("251 characters") << QString(251, u'x') << 6;
}

void TestReportTexts::remark_lines() {
    QFETCH(QString, remark);
    QFETCH(int, lines);
    QCOMPARE(reports::remark_lines(remark), lines);
}

// An image of 480 × 64 has a ratio of 7.5, so at a height of 12.2 the box is 91.5 wide and ends at
// x = 180, its left edge at 88.5.
void TestReportTexts::logo_keeps_proportions_and_right_edge() {
    const QRectF b = logo_box(180, 0, 12.2, QSize(480, 64));
    QCOMPARE(b.right(), 180.0);
    QCOMPARE(b.height(), 12.2);
    QVERIFY(qAbs(b.width() - 7.5 * 12.2) < 1e-9);
    // An empty image size gives a null rectangle, so no logo is placed.
    QVERIFY(logo_box(180, 0, 12.2, QSize()).isNull());
}

// Five bands of 50 mm fill the body of one page; the sixth goes to page two, where it starts at y
// = 30, the top margin 10 plus the header 20.
void TestReportTexts::bands_break_to_the_next_page_and_column() {
    Layout l;
    l.page.top = 10;
    l.page.bottom = 10;
    l.header.height = 20;
    l.footer.height = 7;
    Band b;
    b.height = 50; // 250 mm of body per page: five bands
    for (int i = 0; i < 6; ++i)
        l.body.push_back(b);
    std::vector<Page> pages = paginate(l);
    QCOMPARE(pages.size(), size_t(2));
    QCOMPARE(pages[0].bands.size(), size_t(5));
    QCOMPARE(pages[1].bands.front().y, 30.0);
    // A header band moves to the next page together with the band it introduces.
    l.body[3].keep_with_next = true;
    l.body[4].height = 60;
    pages = paginate(l);
    QCOMPARE(pages[0].bands.size(), size_t(3));
    // Columns fill side by side before a new page begins.
    l.page.columns = 2;
    l.page.column_width = 90;
    l.body.assign(7, b);
    pages = paginate(l);
    QCOMPARE(pages.size(), size_t(1));
    QCOMPARE(pages[0].bands[5].x, l.page.left + 90);
}

// Two 200 mm bands can't share a page, so each gets its own; only the second carries mark M.
void TestReportTexts::footer_items_follow_page_marks() {
    Layout l;
    Band b;
    b.height = 200;
    l.body = {b, b};
    l.body[1].mark = QStringLiteral("M");
    l.footer.name = QStringLiteral("Seitenfuss");
    l.footer.height = 5;
    // The legend is limited to pages showing mark M, so it appears on page two only, while the
    // page number item, with {page} replaced, appears on both.
    l.footer.text(0, 0, 0, QStringLiteral("Legende")).only_mark = QStringLiteral("M");
    l.footer.text(0, 0, 20, QStringLiteral("Seite {page}"), {}, Align::Right);
    const QStringList t = trace({&l});
    QCOMPARE(t, QStringList({QStringLiteral("1;Seitenfuss;40.0;284.0;Seite 1"),
                             QStringLiteral("2;Seitenfuss;20.0;284.0;Legende"),
                             QStringLiteral("2;Seitenfuss;40.0;284.0;Seite 2")}));
}

QTEST_MAIN(TestReportTexts)
#include "tst_report_texts.moc"
