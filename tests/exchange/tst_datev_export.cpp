// The DATEV Buchungsstapel export and its settings.

#include "cp1252.h"
#include "datev_export.h"
#include "datev_format.h"
#include "datev_settings.h"
#include "testdb.h"
#include "trip_fixture.h"

#include <QRegularExpression>
#include <QtTest>

using namespace velunda;
using namespace velunda::test;

namespace {

// One field of a semicolon line. The checks use quoted because some columns must be written in
// quotes, such as S/H, BU key, Belegfeld 1, Buchungstext and KOST1, and an unquoted value there is
// reported even when its text is right.
struct Field {
    QString value;
    bool quoted = false;
};

// Splits a line at ";" outside quotes; a quote inside a text is doubled. Empty on a malformed
// line (unclosed quote, text after a closing quote).
bool split_fields(const QString& line, QVector<Field>& out) {
    // The vector is cleared before parsing, so on a malformed line it keeps the fields read so
    // far. Callers put out.size() into their message, for example "header has 5 fields".
    out.clear();
    qsizetype i = 0;
    // Each pass reads one field and then needs either the end of the line or a ";". An empty line
    // yields one empty unquoted field. "a;" yields two fields, the second empty, because the loop
    // runs once more with i already at the end.
    for (;;) {
        Field f;
        // A field counts as quoted only when its very first character is a quote. A quote later in
        // an unquoted field is kept as ordinary text.
        if (i < line.size() && line[i] == u'"') {
            f.quoted = true;
            ++i;
            for (;;) {
                // The line ended inside quotes: an unclosed quote.
                if (i >= line.size())
                    return false;
                if (line[i] == u'"') {
                    // Two quotes in a row stand for one quote in the text: "a""b" gives a"b, and i
                    // skips both characters.
                    if (i + 1 < line.size() && line[i + 1] == u'"') {
                        f.value += u'"';
                        i += 2;
                        continue;
                    }
                    // The closing quote is consumed. The next character must then be ";" or the
                    // end of the line, so "ab"x is rejected below.
                    ++i;
                    break;
                }
                f.value += line[i++];
            }
        } else {
            // An unquoted field runs up to the next ";" or to the end of the line.
            while (i < line.size() && line[i] != u';')
                f.value += line[i++];
        }
        out << f;
        // Return only after the last field has been appended, so "x" gives exactly one field.
        if (i >= line.size())
            return true;
        if (line[i] != u';')
            return false;
        ++i;
    }
}

// Reads the eight-digit yyyyMMdd dates of the header. Any other shape gives an invalid QDate,
// which violation() rejects.
QDate date8(const QString& s) {
    return QDate::fromString(s, QStringLiteral("yyyyMMdd"));
}

// Every documented rule of a Buchungsstapel file; the first violation, or empty.
QString violation(const QString& path) {
    // The checks run in a fixed order: raw bytes, then lines, header, column headings and each
    // booking row. Only the first failure is returned, so a test's comparison against an empty
    // string both proves the file conforms and names the first rule it broke.
    const QByteArray bytes = read_all(path);
    if (bytes.isEmpty() || !bytes.endsWith("\r\n"))
        return QStringLiteral("no CR LF at the end");
    // Every LF must follow a CR and every CR must come before an LF. In "a\nb\r\n" the check stops
    // at byte 1.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        if ((bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) ||
            (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n')))
            return QStringLiteral("a lone line break at byte %1").arg(i);
    // A UTF-8 byte order mark is refused, because the text is decoded as CP1252 below.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QStringLiteral("BOM");
    // The file ends in CR LF, so splitting leaves an empty last element. Removing it leaves the
    // header, the column headings and the bookings, and a file with no booking has fewer than
    // three lines.
    QStringList lines = cp1252::decode(bytes).split(QStringLiteral("\r\n"));
    lines.removeLast();
    if (lines.size() < 3)
        return QStringLiteral("fewer than three lines");
    QVector<Field> h;
    // The header must hold exactly 31 fields. h.size() is reported even when the parse failed
    // partway.
    if (!split_fields(lines[0], h) || h.size() != 31)
        return QStringLiteral("header has %1 fields").arg(h.size());
    // Only the first field's quoting is checked here. Fields 2 to 5 are compared by value alone.
    if (h[0].value != u"EXTF" || !h[0].quoted || h[1].value != u"700" || h[2].value != u"21" ||
        h[3].value != u"Buchungsstapel" || h[4].value != u"13")
        return QStringLiteral("header fields 1-5");
    // The creation time must be exactly 17 digits.
    if (!QRegularExpression(QStringLiteral("^\\d{17}$")).match(h[5].value).hasMatch())
        return QStringLiteral("creation time");
    // toInt() gives 0 for text, which is below every lower bound, so "abc" fails like an
    // out-of-range number. skl, the account length, also limits the row accounts below.
    const int berater = h[10].value.toInt(), mandant = h[11].value.toInt(),
              skl = h[13].value.toInt();
    if (berater < 1001 || berater > 9999999 || mandant < 1 || mandant > 99999 || skl < 4 || skl > 8)
        return QStringLiteral("adviser, client or account length");
    // h[12] is the fiscal-year start and h[14]/h[15] are the period bounds. The period must stay
    // in one calendar year and inside the fiscal year. With a start of 20250701, a period ending
    // 20260102 passes because it is still before 20260701.
    const QDate wj = date8(h[12].value), von = date8(h[14].value), bis = date8(h[15].value);
    if (!wj.isValid() || !von.isValid() || !bis.isValid() || von.year() != bis.year() || von < wj ||
        bis >= wj.addYears(1) || bis < von)
        return QStringLiteral("header period");
    // Header fields 17 to 27 counted from one: the text in field 17 is at most 30 characters,
    // field 21 is "0", field 22 is EUR, and field 27 is either "03" or "04".
    if (h[16].value.size() > 30 || h[20].value != u"0" || h[21].value != u"EUR" ||
        (h[26].value != u"03" && h[26].value != u"04"))
        return QStringLiteral("header fields 17-27");
    // The column-heading line must equal the second line of the SKR03 reference fixture. Every
    // export, whatever its settings, must therefore carry the same headings.
    const QStringList reference =
        cp1252::decode(read_all(QStringLiteral(VELUNDA_FIXTURES "/datev_an_skr03.csv")))
            .split(QStringLiteral("\r\n"));
    if (lines[1] != reference[1])
        return QStringLiteral("column headings");
    // An amount has one to ten digits, a comma and exactly two decimals, and no sign. The
    // direction goes into the S/H column instead, so a refund is written as 11,90 with H.
    const QRegularExpression amount(QStringLiteral("^\\d{1,10},\\d{2}$"));
    const QRegularExpression account(QStringLiteral("^\\d{1,9}$"));
    // Belegfeld 1 allows 1 to 36 characters from this set. "RK123-3" passes; a space or an umlaut
    // fails.
    const QRegularExpression beleg(QStringLiteral("^[A-Za-z0-9$&%*+\\-/]{1,36}$"));
    // Row checks start at the third line. The message uses n + 1, so lines are counted from one.
    for (int n = 2; n < lines.size(); ++n) {
        QVector<Field> f;
        const QString where = QStringLiteral("line %1: ").arg(n + 1);
        // Every booking must have exactly datev::kColumns fields before any index below is read.
        if (!split_fields(lines[n], f) || f.size() != datev::kColumns)
            return where + QStringLiteral("%1 fields").arg(f.size());
        // "0,00" matches the pattern but is refused separately: a booking must move money.
        if (!amount.match(f[0].value).hasMatch() || f[0].value == u"0,00")
            return where + QStringLiteral("amount ") + f[0].value;
        if (!f[1].quoted || (f[1].value != u"S" && f[1].value != u"H"))
            return where + QStringLiteral("S/H");
        // Both accounts are plain digits and may be one digit longer than the account length. With
        // skl 4, the five-digit 70001 passes but 700010 fails.
        if (!account.match(f[6].value).hasMatch() || !account.match(f[7].value).hasMatch() ||
            f[6].value.size() > skl + 1 || f[7].value.size() > skl + 1)
            return where + QStringLiteral("accounts");
        // The BU key is always quoted and may be empty, meaning no tax key, as for the foreign
        // receipt.
        if (!f[8].quoted ||
            !QRegularExpression(QStringLiteral("^\\d{0,4}$")).match(f[8].value).hasMatch())
            return where + QStringLiteral("BU key");
        // The Belegdatum is written as ddMM. Its year is taken from the header's period start,
        // which is valid because the header check keeps the whole period inside one year. 3112 in
        // a file whose period is in 2025 becomes 31.12.2025.
        const QDate day =
            QDate::fromString(f[9].value + QString::number(von.year()), QStringLiteral("ddMMyyyy"));
        // The length check stops shorter or longer texts whose digits would still form a date once
        // the year is appended.
        if (f[9].value.size() != 4 || !day.isValid() || day < von || day > bis)
            return where + QStringLiteral("Belegdatum ") + f[9].value;
        if (!f[10].quoted || !beleg.match(f[10].value).hasMatch())
            return where + QStringLiteral("Belegfeld 1");
        // The Buchungstext is quoted and at most 60 characters long, which trip_items checks with
        // a 50-character receipt name.
        if (!f[13].quoted || f[13].value.size() > 60)
            return where + QStringLiteral("Buchungstext");
        // Columns 20 to 35 hold eight Beleginfo pairs of kind and content. Each pair is either
        // both empty or both filled, for example "Originalbetrag" with "120,00 CHF".
        for (int i = 20; i < 36; i += 2)
            if (f[i].value.size() > 20 || f[i + 1].value.size() > 210 ||
                f[i].value.isEmpty() != f[i + 1].value.isEmpty())
                return where + QStringLiteral("Beleginfo");
        // KOST1 must be quoted even when empty, and the flag column at index 113 must be "0".
        if (!f[36].quoted || f[113].value != u"0")
            return where + QStringLiteral("KOST1 or lock flag");
        // No field may hold a character below 0x20. The names test relies on this for a receipt
        // name containing CR LF, which must arrive as a space.
        for (const Field& x : f)
            for (QChar c : x.value)
                if (c.unicode() < 0x20)
                    return where + QStringLiteral("control character");
    }
    // An empty string means no rule was broken.
    return {};
}

// n counts bookings from one: row 1 is the third line, after the header and the headings. An n
// past the last line returns an empty vector.
QVector<Field> row(const QString& path, int n) {
    const QStringList lines = cp1252::decode(read_all(path)).split(QStringLiteral("\r\n"));
    QVector<Field> f;
    if (n + 1 < lines.size())
        split_fields(lines[n + 1], f);
    return f;
}

QString header(const QString& path) {
    // The header is the text before the first CR LF.
    return cp1252::decode(read_all(path)).section(QStringLiteral("\r\n"), 0, 0);
}

int rows_of(const QString& path) {
    // Counts the CR LF terminators and subtracts the header and heading lines. A file with six
    // bookings has eight CR LF and gives 6.
    return int(cp1252::decode(read_all(path)).count(QStringLiteral("\r\n"))) - 2;
}

// Applies "key=value" texts to the current user's stored settings. Everything after the first "="
// is the value. If any value is refused, the QCOMPARE leaves this helper before storing, so none
// of the list is saved.
void configure(DataModule& dm, const QStringList& settings) {
    DatevSettings s = load_datev_settings(dm, dm.current_user);
    for (const QString& kv : settings)
        QCOMPARE(set_datev_value(s, kv.section(u'=', 0, 0), kv.section(u'=', 1)), QString());
    store_datev_settings(dm, dm.current_user, s);
}

// The trip of the worked examples: trip 123, Max Muster, Köln – München (customer Beispiel
// GmbH), 16.03.2026 07:30 – 18.03.2026 18:00, cost centre 4711; hotel 214,00 incl. 7 %,
// business lunch 119,00 incl. 19 %, allowances 56,00, 1150 km x 0,30, advance 200,00, payout
// 534,00 as the trip calculation gives it.
int worked_trip(DataModule& dm) {
    // The stored payout must equal what the export books on the payout account: 56 + 345 + 214 +
    // 119 − 200 = 534. Tests that change a receipt adjust it by the same amount, for example 534 +
    // 125 = 659 for the foreign receipt.
    set_user(dm, {{"Vorname", QStringLiteral("Max")}, {"Name", QStringLiteral("Muster")}});
    // The fixture numbers the trip itself; the example's number is put over it.
    add_trip(dm, {{"Reise_ID", 123},
                  {"Datum_von", d("16.03.2026")},
                  {"Zeit_von", QTime(7, 30)},
                  {"Datum_bis", d("18.03.2026")},
                  {"Zeit_bis", QTime(18, 0)},
                  {"Startort", QStringLiteral("Köln")},
                  {"Entfernung", 1150},
                  {"Firmen_PKW", false},
                  {"Spesen_EU", 56.0},
                  {"Essen_Pausch_EU", 0.0},
                  {"Ue_Essen_Pausch_EU", 0.0},
                  {"Bewirtungs_Pausch_EU", 0.0},
                  {"km-Geld_EU", 345.0},
                  {"Summe_EU_Hotel_bar", 214.0},
                  {"Summe_EU_Bewirtung_bar", 119.0},
                  {"Ausgaben_EU", 333.0},
                  {"Vorschuss_EU", 200.0},
                  {"Auszahlungssumme_EU", 534.0}});
    // add_trip's own number is not used because Reise_ID 123 is set explicitly. Belegfeld values
    // such as RK123-3 are built from this trip number and the receipt's BelegNr.
    const int t = 123;
    // The station id returned here is needed to attach receipts and is what worked_trip returns.
    const int s = add_station(dm, t,
                              {{"Kunde", QStringLiteral("Beispiel GmbH")},
                               {"Reiseziel", QStringLiteral("München")},
                               {"Datum_von", d("16.03.2026")},
                               {"Datum_bis", d("18.03.2026")},
                               {"Kostenstelle", QStringLiteral("4711")},
                               {"Entfernung", 1150},
                               {"km_Pauschale_EU", 0.30},
                               {"km-Geld_EU", 345.0}});
    // 214,00 gross holds 14,00 VAT at 7 % on 200,00 net.
    add_receipt(dm, t, s,
                {{"Typ", 20},
                 {"BelegNr", 1},
                 {"Datum", d("18.03.2026")},
                 {"Name", QStringLiteral("Hotel")},
                 {"Anz_Uebernachtungen", 2},
                 {"Land", QStringLiteral("D")},
                 {"Waehrung", QStringLiteral("EUR")},
                 {"Betrag_bar", 214.0},
                 {"MwSt", 7.0},
                 {"BetragEU_bar", 214.0},
                 {"MwStEU", 14.0}});
    // 119,00 gross holds 19,00 VAT at 19 % on 100,00 net.
    add_receipt(dm, t, s,
                {{"Typ", 50},
                 {"BelegNr", 2},
                 {"Datum", d("17.03.2026")},
                 {"Name", QStringLiteral("Bewirtung")},
                 {"Waehrung", QStringLiteral("EUR")},
                 {"Betrag_bar", 119.0},
                 {"MwSt", 19.0},
                 {"BetragEU_bar", 119.0},
                 {"MwStEU", 19.0}});
    return s;
}

// Writes each map entry into the cursor's current record, so the cursor must already be in edit or
// append mode.
void put_map(Cursor& c, const QVariantMap& values) {
    for (auto it = values.begin(); it != values.end(); ++it)
        c.set_value(it.key(), it.value());
}

// Overwrites trip fields directly without recalculating the trip. Tests use this to make the
// stored payout agree with extra receipts or, in the payout check, to contradict the bookings. The
// EventsOff guard stays alive until the post.
void set_trip(DataModule& dm, int trip, Values values) {
    Cursor& c = dm.T_Reise1;
    QVERIFY(c.locate(QStringLiteral("Reise_ID"), {trip}));
    EventsOff off(c);
    c.edit();
    put(c, values);
    QVERIFY(c.post());
}

// These adviser and client numbers form part of the default file name that file() returns.
const QStringList kAdviser{QStringLiteral("Beraternummer=29098"),
                           QStringLiteral("Mandantennummer=55003")};

} // namespace

// init() and cleanup() give every test function a fresh TestDb, so no settings, trips or export
// marks carry over between tests.
class TestDatevExport : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDb> db;

    DataModule& dm() { return db->dm(); }

    // The default name matches what the export writes for March with kAdviser, so tests can
    // compare r.files against it.
    QString file(const char* name = "EXTF_Buchungsstapel_29098_55003_202603_1.csv") {
        return db->dir() + u'/' + QString::fromLatin1(name);
    }

    // Builds the selection filter for the current user over [from, to] and passes the bounds as
    // well. again skips the question about already exported trips; invoices adds receipts paid by
    // invoice.
    DatevExportResult run(const QDate& from, const QDate& to, const QString& target,
                          bool again = false, bool invoices = false) {
        Selection s;
        s.from = from;
        s.to = to;
        DatevExport w;
        w.file = target;
        w.filter = build_selection_filter(dm(), dm().current_user, s).filter;
        w.from = from;
        w.to = to;
        w.again = again;
        w.include_invoices = invoices;
        return exportiere_datev(dm(), w);
    }
    DatevExportResult run_march(bool again = false) {
        return run(d("01.03.2026"), d("31.03.2026"), file(), again);
    }

private slots:
    void init() {
        // The fixed time becomes the Exportiert_am of every export mark written during the test.
        db = std::make_unique<TestDb>(QDateTime(QDate(2026, 4, 2), QTime(10, 15)));
        // Storing kAdviser lets the export pass its settings check; missing_adviser_number
        // overwrites it to test the failure.
        configure(dm(), kAdviser);
    }
    void cleanup() { db.reset(); }

    void worked_examples_data() {
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QString>("reference");
        // Each row's settings are applied on top of kAdviser, and its output must match the named
        // fixture byte for byte.
        QTest::newRow("employee SKR03") << QStringList{} << QStringLiteral("datev_an_skr03.csv");
        QTest::newRow("entrepreneur SKR04, no cost centre")
            << QStringList{QStringLiteral("Kontenrahmen=SKR04"), QStringLiteral("Unternehmer=ja"),
                           QStringLiteral("KOST_Laenge=0")}
            << QStringLiteral("datev_un_skr04.csv");
    }
    // Hospitality: 70 % deductible (§ 4 Abs. 5 Satz 1 Nr. 2 EStG), the input tax in full
    // (§ 15 Abs. 1a Satz 2 UStG): gross with its key, then 30 % of the net moved.
    void worked_examples() {
        QFETCH(QStringList, settings);
        QFETCH(QString, reference);
        // The SKR03 row passes an empty list, so it runs on the defaults plus kAdviser.
        configure(dm(), settings);
        worked_trip(dm());
        const DatevExportResult r = run_march();
        QVERIFY(r.ok);
        QCOMPARE(r.files, QStringList{file()});
        // Comparing bytes catches changes in column order, encoding, quoting or line endings that
        // a field check could miss.
        QCOMPARE(read_all(file()), read_all(QStringLiteral(VELUNDA_FIXTURES "/") + reference));
        QCOMPARE(violation(file()), QString());
        // The last status text reports the booking count, which equals rows_of().
        QCOMPARE(db->port().texts().last(),
                 QStringLiteral("Info: Der DATEV-Buchungsstapel wurde erstellt (%1 Buchungen).")
                     .arg(rows_of(file())));
        QCOMPARE(count(dm(), Table::Reise), 1);
        // A separate cursor on the export-mark side table. Exactly one mark must exist, for trip
        // 123, stamped with the fixed clock from init.
        Cursor marks(dm().engine);
        marks.set_path(dm().side_table_path(SideTable::DatevExport));
        marks.open();
        QCOMPARE(marks.record_count(), 1);
        marks.first();
        QCOMPARE(marks.as_int(u"Reise_ID"), 123);
        QCOMPARE(marks.as_datetime(u"Exportiert_am"), QDateTime(d("02.04.2026"), QTime(10, 15)));
    }

    // Foreign VAT cannot be claimed at the German tax office: no key; the original amount goes
    // into a Beleginfo field.
    void foreign_currency_receipt() {
        worked_trip(dm());
        // The new station has no cost centre, so its booking's KOST1 must stay empty.
        const int s = add_station(dm(), 123,
                                  {{"Reiseziel", QStringLiteral("Zürich")},
                                   {"Land", QStringLiteral("CH")},
                                   {"Datum_von", d("18.03.2026")},
                                   {"Datum_bis", d("18.03.2026")}});
        // 120 CHF at a rate of 0,96 gives 120 / 0,96 = 125 EUR, which is the booked amount.
        add_receipt(dm(), 123, s,
                    {{"Typ", 40},
                     {"BelegNr", 3},
                     {"Datum", d("18.03.2026")},
                     {"Name", QStringLiteral("Bahn")},
                     {"Waehrung", QStringLiteral("CHF")},
                     {"Betrag_bar", 120.0},
                     {"Umrech_kurs_EU", 0.96},
                     {"MwSt", 8.1},
                     {"BetragEU_bar", 125.0},
                     {"MwStEU", 9.37}});
        // Expenses rise to 333 + 125 = 458 and the payout to 534 + 125 = 659, so the payout check
        // passes.
        set_trip(dm(), 123, {{"Ausgaben_EU", 458.0}, {"Auszahlungssumme_EU", 659.0}});
        QVERIFY(run_march().ok);
        QCOMPARE(violation(file()), QString());
        // Booking 4 is this receipt. The Beleginfo pair at 24/25 holds the amount before
        // conversion.
        const QVector<Field> f = row(file(), 4);
        QCOMPARE(f[0].value, QStringLiteral("125,00"));
        QCOMPARE(f[6].value, QStringLiteral("4663"));
        QCOMPARE(f[7].value, QStringLiteral("1755"));
        QCOMPARE(f[8].value, QString());
        QCOMPARE(f[10].value, QStringLiteral("RK123-3"));
        QCOMPARE(f[13].value, QStringLiteral("Bahn Zürich 18.03.2026"));
        QCOMPARE(f[24].value, QStringLiteral("Originalbetrag"));
        QCOMPARE(f[25].value, QStringLiteral("120,00 CHF"));
        QCOMPARE(f[36].value, QString());
    }

    void split_by_year_data() {
        QTest::addColumn<QString>("fiscal_year");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        // Each entry holds header fields 15, 16 and 13 counted from one, joined in that order.
        QTest::addColumn<QStringList>("periods"); // Datum vom;Datum bis;WJ-Beginn per file
        QTest::addColumn<QStringList>("names");
        // The selection ends in December, yet the second file's period runs to the allowance's
        // date in the next year. In the following row it runs to the end of the selection.
        QTest::newRow("year end, December selected")
            << QStringLiteral("01.01.") << d("01.12.2025") << d("31.12.2025")
            << QStringList{"20251201;20251231;20250101", "20260101;20260102;20260101"}
            << QStringList{"EXTF_Buchungsstapel_29098_55003_202512_1.csv",
                           "EXTF_Buchungsstapel_29098_55003_202601_1.csv"};
        QTest::newRow("fiscal year from 01.01.2026 on 1 January")
            << QStringLiteral("01.01.") << d("01.12.2025") << d("31.01.2026")
            << QStringList{"20251201;20251231;20250101", "20260101;20260131;20260101"}
            << QStringList{"EXTF_Buchungsstapel_29098_55003_202512_1.csv",
                           "EXTF_Buchungsstapel_29098_55003_202601_1.csv"};
        // The fiscal year started the year before, so both files keep the same WJ-Beginn, yet they
        // are still split at the calendar year.
        QTest::newRow("fiscal year from 1 July: calendar year splits too")
            << QStringLiteral("01.07.") << d("01.12.2025") << d("31.12.2025")
            << QStringList{"20251201;20251231;20250701", "20260101;20260102;20250701"}
            << QStringList{"EXTF_Buchungsstapel_29098_55003_202512_1.csv",
                           "EXTF_Buchungsstapel_29098_55003_202601_1.csv"};
    }
    // One batch may not span two calendar years (#REW04404) or leave its fiscal year.
    void split_by_year() {
        QFETCH(QString, fiscal_year);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QStringList, periods);
        QFETCH(QStringList, names);
        // Only the fiscal-year start changes; kAdviser stays as set by init.
        configure(dm(), {QStringLiteral("WJ_Beginn=") + fiscal_year});
        // The trip crosses a year end. The hotel receipt is dated in the old year and the
        // allowance in the new one, so each year gets one booking.
        const int t = add_trip(dm(), {{"Datum_von", d("30.12.2025")},
                                      {"Datum_bis", d("02.01.2026")},
                                      {"Spesen_EU", 70.0},
                                      {"Summe_EU_Hotel_bar", 107.0},
                                      {"Auszahlungssumme_EU", 177.0}});
        const int s = add_station(dm(), t, {{"Reiseziel", QStringLiteral("Hamburg")}});
        add_receipt(dm(), t, s,
                    {{"Typ", 20},
                     {"BelegNr", 1},
                     {"Datum", d("31.12.2025")},
                     {"Name", QStringLiteral("Hotel")},
                     {"MwSt", 7.0},
                     {"BetragEU_bar", 107.0},
                     {"MwStEU", 7.0}});
        // The target is the first file's name. The export names the second file itself, following
        // the same pattern.
        const DatevExportResult r = run(from, to, db->dir() + u'/' + names[0]);
        QVERIFY(r.ok);
        QCOMPARE(r.files.size(), 2);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(r.files[i], db->dir() + u'/' + names[i]);
            QCOMPARE(violation(r.files[i]), QString());
            QCOMPARE(rows_of(r.files[i]), 1);
            // The header is split on ";" without a parser; the period fields it reads are unquoted
            // digits.
            const QStringList h = header(r.files[i]).split(u';');
            QCOMPARE(QStringList({h[14], h[15], h[12]}).join(u';'), periods[i]);
        }
        // The hotel keeps its receipt date. The allowance is dated at the trip's end and lands in
        // the second file.
        QCOMPARE(row(r.files[0], 1)[9].value, QStringLiteral("3112"));
        QCOMPARE(row(r.files[1], 1)[9].value, QStringLiteral("0201"));
        QCOMPARE(row(r.files[1], 1)[13].value,
                 QStringLiteral("Verpflegungsmehraufwand 30.12.2025-02.01.2026"));
        QCOMPARE(db->port().texts().last(),
                 QStringLiteral("Info: 2 DATEV-Buchungsstapel wurden erstellt (2 Buchungen)."));
    }

    void trip_items_data() {
        // Each row changes the worked trip and its station, optionally adds one receipt, and then
        // expects a row count, the booking at position "at" and the status notes that come before
        // the final line.
        QTest::addColumn<QVariantMap>("trip");    // changed fields of the worked trip
        QTest::addColumn<QVariantMap>("station"); // changed fields of its station
        QTest::addColumn<QVariantMap>("receipt"); // one more receipt there (none when empty)
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("at");
        QTest::addColumn<QStringList>("booking"); // amount, S/H, accounts, key, Belegfeld, text
        QTest::addColumn<QStringList>("notes");
        const QVariantMap none;
        // 59,50 gross holds 9,50 VAT at 19 % on 50,00 net.
        const QVariantMap fuel{{"Typ", 10},        {"BelegNr", 3}, {"Datum", d("17.03.2026")},
                               {"Name", "Tanken"}, {"MwSt", 19.0}, {"BetragEU_bar", 59.5},
                               {"MwStEU", 9.5}};
        // The allowance booking of the unchanged trip: 56,00 with no key.
        const QStringList allowance{
            "56,00", "S", "4664", "1755", "", "RK123-V", "Verpflegungsmehraufwand 16.-18.03.2026"};
        // The six rows are those of the plain worked trip. The fuel receipt only causes a note.
        QTest::newRow("fuel for a private car is covered by the mileage allowance")
            << none << none << fuel << 6 << 4 << allowance
            << QStringList{"Reise 123: Tankbeleg 3 nicht übergeben (mit dem Kilometergeld "
                           "abgegolten)."};
        // No mileage allowance with a company car: 534 − 345 + 59,50 = 248,50. The fuel row
        // replaces the mileage row, so there are still six rows.
        QTest::newRow("fuel for a company car") << QVariantMap{{"Firmen_PKW", true},
                                                               {"km-Geld_EU", 0.0},
                                                               {"Auszahlungssumme_EU", 248.5}}
                                                << QVariantMap{{"km-Geld_EU", 0.0}} << fuel << 6
                                                << 4 << QStringList{"59,50",
                                                                    "S",
                                                                    "4530",
                                                                    "1755",
                                                                    "9",
                                                                    "RK123-3",
                                                                    "Tanken München 17.03.2026"}
                                                << QStringList{};
        // The self-share reduces the allowance: 56,00 − 11,20 = 44,80, and the payout becomes
        // 522,80.
        QTest::newRow("allowance after the self-share of a hospitality meal")
            << QVariantMap{{"Bewirtungs_Pausch_EU", 11.2}, {"Auszahlungssumme_EU", 522.8}} << none
            << none << 6 << 4 << QStringList{"44,80",
                                             "S",
                                             "4664",
                                             "1755",
                                             "",
                                             "RK123-V",
                                             "Verpflegungsmehraufwand 16.-18.03.2026"}
            << QStringList{};
        // Deductions of 60 exceed the allowance of 56, so the allowance row disappears, leaving
        // five rows. Booking 4 is then the mileage row, and the payout is 534 − 56 = 478.
        QTest::newRow("meal deductions above the allowance leave no allowance row")
            << QVariantMap{{"Essen_Pausch_EU", 60.0}, {"Auszahlungssumme_EU", 478.0}} << none
            << none << 5 << 4 << QStringList{"345,00",
                                             "S",
                                             "4668",
                                             "1755",
                                             "",
                                             "RK123-K",
                                             "Kilometergeld 1150 km x 0,30 EUR"}
            << QStringList{};
        // With the lump sum the station's hotel bill is no part of the payout.
        const QStringList lump{
            "40,00", "S", "4666", "1755", "", "RK123-UE", "Übernachtungspauschale 16.-18.03.2026"};
        // With the lump sum, 40,00 replaces the hotel's 214,00: 534 − 214 + 40 = 360.
        QTest::newRow("overnight lump sum from its booked rows")
            << QVariantMap{{"Summe_EU_Hotel_bar", 40.0}, {"Auszahlungssumme_EU", 360.0}}
            << QVariantMap{{"Ue_Pauschale", true}}
            << QVariantMap{{"Typ", 80}, {"Datum", d("16.03.2026")}, {"BetragEU_bar", 40.0}} << 6
            << 3 << lump << QStringList{};
        // The same booking results without an extra receipt, so the station's flag and the trip's
        // sum are enough.
        QTest::newRow("overnight lump sum without booked rows")
            << QVariantMap{{"Summe_EU_Hotel_bar", 40.0}, {"Auszahlungssumme_EU", 360.0}}
            << QVariantMap{{"Ue_Pauschale", true}} << none << 6 << 3 << lump << QStringList{};
        // A negative receipt of −11,90 is written as 11,90 with H, and the payout falls to 534 −
        // 11,90 = 522,10.
        QTest::newRow("a refund credits the expense account")
            << QVariantMap{{"Auszahlungssumme_EU", 522.1}} << none
            << QVariantMap{{"Typ", 60},
                           {"BelegNr", 3},
                           {"Datum", d("17.03.2026")},
                           {"Name", "Erstattung"},
                           {"MwSt", 19.0},
                           {"BetragEU_bar", -11.9},
                           {"MwStEU", -1.9}}
            << 7 << 4 << QStringList{"11,90",
                                     "H",
                                     "4660",
                                     "1755",
                                     "9",
                                     "RK123-3",
                                     "Erstattung München 17.03.2026"}
            << QStringList{};
        // The text would be 50 P's plus " München 18.03.2026", 69 characters. It is cut to 60: the
        // 50 P's plus " München 1". A note reports the cut.
        QTest::newRow("a long text is cut visibly")
            << QVariantMap{{"Auszahlungssumme_EU", 545.9}} << none
            << QVariantMap{{"Typ", 30},
                           {"BelegNr", 3},
                           {"Datum", d("17.03.2026")},
                           {"Name", QString(50, u'P')},
                           {"MwSt", 19.0},
                           {"BetragEU_bar", 11.9},
                           {"MwStEU", 1.9}}
            << 7 << 4 << QStringList{"11,90",
                                     "S",
                                     "4660",
                                     "1755",
                                     "9",
                                     "RK123-3",
                                     QString(50, u'P') + " München 1"}
            << QStringList{"Reise 123, RK123-3: Buchungstext auf 60 Zeichen gekürzt."};
    }
    void trip_items() {
        QFETCH(QVariantMap, trip);
        QFETCH(QVariantMap, station);
        QFETCH(QVariantMap, receipt);
        QFETCH(int, rows);
        QFETCH(int, at);
        QFETCH(QStringList, booking);
        QFETCH(QStringList, notes);
        const int s = worked_trip(dm());
        Cursor& t = dm().T_Reise1;
        QVERIFY(t.locate(QStringLiteral("Reise_ID"), {123}));
        // This edit runs without the EventsOff guard that set_trip uses.
        t.edit();
        put_map(t, trip);
        QVERIFY(t.post());
        Cursor& st = dm().T_ReiseStation1;
        QVERIFY(st.locate(QStringLiteral("ReiseStation_ID"), {s}));
        st.edit();
        put_map(st, station);
        QVERIFY(st.post());
        // An empty map adds no receipt. Otherwise the trip and station ids are set before the
        // row's own fields.
        if (!receipt.isEmpty()) {
            Cursor& a = dm().T_Ausgaben2;
            a.append();
            a.set_value(u"Reise_ID", 123);
            a.set_value(u"ReiseStation_ID", s);
            put_map(a, receipt);
            QVERIFY(a.post());
        }
        // Clearing the port leaves only this export's status lines to be counted.
        db->port().clear();
        QVERIFY(run_march().ok);
        QCOMPARE(violation(file()), QString());
        QCOMPARE(rows_of(file()), rows);
        const QVector<Field> f = row(file(), at);
        QCOMPARE(QStringList({f[0].value, f[1].value, f[6].value, f[7].value, f[8].value,
                              f[10].value, f[13].value}),
                 booking);
        // The expected notes come first, followed by exactly one more line.
        QCOMPARE(db->port().status_lines.size(), notes.size() + 1);
        QCOMPARE(db->port().status_lines.mid(0, notes.size()), notes);
    }

    void payout_check_refuses_inconsistent_trip() {
        worked_trip(dm());
        // A receipt stored after the last calculation.
        set_trip(dm(), 123, {{"Auszahlungssumme_EU", 500.0}});
        db->port().clear();
        // The export refuses before writing anything. The message shows the bookings' 534,00
        // against the stored 500,00.
        QVERIFY(!run_march().ok);
        QCOMPARE(db->port().texts(),
                 QStringList{QStringLiteral(
                     "Fehler: Die Reise 123 kann nicht an DATEV übergeben werden: Auf dem "
                     "Auszahlungskonto 1755 ergeben die Buchungen 534,00 EUR, die Reise weist "
                     "500,00 EUR aus. Bitte die Reise neu berechnen.")});
        // A refusal leaves neither a file nor an export mark.
        QVERIFY(!QFileInfo::exists(file()));
        Cursor marks(dm().engine);
        marks.set_path(dm().side_table_path(SideTable::DatevExport));
        marks.open();
        QCOMPARE(marks.record_count(), 0);
    }

    void names_with_quotes_semicolons_and_umlauts() {
        worked_trip(dm());
        // A quote and a semicolon in the names must survive quoting. The names reach the file as
        // the Reisender Beleginfo content.
        set_user(dm(), {{"Vorname", QStringLiteral("Jörg \"Jo\"")},
                        {"Name", QStringLiteral("Müller; Söhne")}});
        // The cost centre holds a semicolon and a quote, and it is longer than the default
        // KOST_Laenge of 8.
        const int s = add_station(dm(), 123,
                                  {{"Reiseziel", QStringLiteral("Łódź")},
                                   {"Kostenstelle", QStringLiteral("K;1\"2345678")},
                                   {"Datum_von", d("18.03.2026")},
                                   {"Datum_bis", d("18.03.2026")}});
        add_receipt(dm(), 123, s,
                    {{"Typ", 60},
                     {"BelegNr", 4},
                     {"Datum", d("18.03.2026")},
                     {"Name", QStringLiteral("Taxi \"Blitz\"; Nacht\r\nzweite Zeile")},
                     {"MwSt", 19.0},
                     {"BetragEU_bar", 23.8},
                     {"MwStEU", 3.8}});
        // The payout rises by the taxi's 23,80: 534 + 23,80 = 557,80.
        set_trip(dm(), 123, {{"Auszahlungssumme_EU", 557.8}});
        QVERIFY(run_march().ok);
        QCOMPARE(violation(file()), QString());
        const QByteArray bytes = read_all(file());
        // The expected bytes are CP1252. Quotes are doubled, the semicolon stays inside the quoted
        // field, and the CR LF of the receipt name becomes a space.
        QVERIFY(bytes.contains(";\"Taxi \"\"Blitz\"\"; Nacht zweite Zeile ?\xF3"
                               "d? "
                               "18.03.2026\";"));
        QVERIFY(bytes.contains(";\"Reisender\";\"J\xF6rg \"\"Jo\"\" M\xFCller; S\xF6hne\";"));
        // "K;1"2345" is exactly eight characters, with the inner quote doubled in the file.
        QVERIFY(bytes.contains(";\"K;1\"\"2345\";")); // cut to the cost centre's 8 characters
        const QVector<Field> f = row(file(), 4);
        QCOMPARE(f[6].value, QStringLiteral("4660"));
        QCOMPARE(f[8].value, QStringLiteral("9"));
        // Index 23 holds the content of the pair whose kind "Reisender" is at 22; the parser
        // returns the name unescaped.
        QCOMPARE(f[23].value, QStringLiteral("Jörg \"Jo\" Müller; Söhne"));
    }

    void already_exported_asks_first() {
        worked_trip(dm());
        // The first export marks trip 123 with the fixed time from init.
        QVERIFY(run_march().ok);
        // The file is removed so that the existence checks below only see this test's later runs.
        QFile::remove(file());
        // The clock moves to a later day, so a new mark can be told apart from the first.
        Clock::set_fixed(QDateTime(d("03.04.2026"), QTime(9, 0)));
        const QString question = QStringLiteral(
            "Achtung: Diese Reisen wurden bereits an DATEV übergeben:\r\nReise 123 am "
            "02.04.2026\r\nSollen sie noch einmal übergeben werden?");
        // No: the trip stays out, and nothing else is left.
        db->port().clear();
        // Without a prepared answer the question is declined. The only trip is then left out, so
        // nothing remains to export.
        QVERIFY(!run_march().ok);
        QCOMPARE(db->port().texts(),
                 (QStringList{question, QStringLiteral("Info: Im gewählten Zeitraum gibt es "
                                                       "nichts an DATEV zu übergeben.")}));
        QVERIFY(!QFileInfo::exists(file()));
        // Yes: exported again and marked with the new day.
        db->port().clear();
        // The next question is answered yes, so the trip is exported again and re-marked with the
        // new day.
        db->port().answer_next(Answer::Yes);
        QVERIFY(run_march().ok);
        QCOMPARE(db->port().texts().first(), question);
        QVERIFY(QFileInfo::exists(file()));
        // Asked no more with "again"; the mark shows the second export.
        db->port().clear();
        // With again set, no question is asked at all.
        QVERIFY(run_march(true).ok);
        QCOMPARE(db->port().texts(),
                 QStringList{QStringLiteral(
                     "Info: Der DATEV-Buchungsstapel wurde erstellt (6 Buchungen).")});
        db->port().clear();
        // The question now names the later day, and still only one line, so each trip keeps a
        // single mark that a re-export replaces.
        run_march();
        QCOMPARE(
            db->port().texts().first(),
            QString(question).replace(QStringLiteral("02.04.2026"), QStringLiteral("03.04.2026")));
    }

    void receipts_paid_by_invoice() {
        const int station = worked_trip(dm());
        // This receipt has only an invoice amount and no cash amount, so it does not count toward
        // the payout.
        add_receipt(dm(), 123, station,
                    {{"Typ", 40},
                     {"BelegNr", 5},
                     {"Datum", d("16.03.2026")},
                     {"Name", QStringLiteral("Flug")},
                     {"MwSt", 19.0},
                     {"BetragEU_Rech", 238.0},
                     {"MwStEU", 38.0}});
        QVERIFY(run_march().ok);
        QCOMPARE(rows_of(file()), 6); // left to the adviser's booking of the invoice
        db->port().clear();
        // Including invoice receipts needs an offset account in the settings, and the export stops
        // with an error until one is set.
        QVERIFY(!run(d("01.03.2026"), d("31.03.2026"), file(), true, true).ok);
        QCOMPARE(db->port().texts(),
                 QStringList{QStringLiteral("Fehler: Für auf Rechnung bezahlte Belege ist in den "
                                            "DATEV-Einstellungen kein Gegenkonto eingetragen.")});
        configure(dm(), {QStringLiteral("Konto_Rechnung=1600")});
        QVERIFY(run(d("01.03.2026"), d("31.03.2026"), file(), true, true).ok);
        QCOMPARE(violation(file()), QString());
        QCOMPARE(rows_of(file()), 7);
        // The invoice receipt is booked against the invoice account 1600 instead of the payout
        // account.
        const QVector<Field> f = row(file(), 4);
        QCOMPARE(QStringList({f[0].value, f[6].value, f[7].value, f[8].value, f[10].value}),
                 (QStringList{"238,00", "4663", "1600", "9", "RK123-5"}));
    }

    void account_length_and_file_name() {
        configure(dm(), {QStringLiteral("Sachkontenlaenge=6")});
        worked_trip(dm());
        // Names that do not begin with EXTF_ are refused before anything is written.
        QVERIFY(!run(d("01.03.2026"), d("31.03.2026"), file("buchungen.csv")).ok);
        QCOMPARE(db->port().texts().last(),
                 QStringLiteral("Fehler: Der Dateiname muss mit EXTF_ beginnen, sonst liest "
                                "DATEV die Datei nicht ein."));
        // A name without an extension is written with ".csv" added.
        QVERIFY(run(d("01.03.2026"), d("31.03.2026"), file("EXTF_maerz")).ok);
        const QString written = file("EXTF_maerz.csv");
        QCOMPARE(violation(written), QString());
        // Shorter accounts are lengthened on the right as DATEV does.
        const QVector<Field> f = row(written, 1);
        QCOMPARE(f[6].value, QStringLiteral("466600"));
        QCOMPARE(f[7].value, QStringLiteral("175500"));
        // Header field 14 counted from one records the configured account length.
        QCOMPARE(header(written).section(u';', 13, 13), QStringLiteral("6"));
    }

    void settings_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        const QString berater = QStringLiteral("Die Beraternummer muss zwischen 1001 und 9999999 "
                                               "liegen.");
        const QString mandant = QStringLiteral("Die Mandantennummer muss zwischen 1 und 99999 "
                                               "liegen.");
        const QString wj = QStringLiteral("Der Beginn des Wirtschaftsjahres ist als Tag und Monat "
                                          "anzugeben (TT.MM.).");
        const QString skl = QStringLiteral("Die Sachkontenlänge muss zwischen 4 und 8 liegen.");
        const QString kost = QStringLiteral("Die Länge der Kostenstelle muss zwischen 0 und 36 "
                                            "liegen.");
        // Keys are matched without regard to case, as the next row's "beraternummer" shows.
        QTest::newRow("adviser lowest") << "Beraternummer"
                                        << "1001" << QString();
        QTest::newRow("adviser highest") << "beraternummer"
                                         << "9999999" << QString();
        QTest::newRow("adviser too small") << "Beraternummer"
                                           << "1000" << berater;
        QTest::newRow("adviser too large") << "Beraternummer"
                                           << "10000000" << berater;
        QTest::newRow("adviser text") << "Beraternummer"
                                      << "abc" << berater;
        QTest::newRow("client lowest") << "Mandantennummer"
                                       << "1" << QString();
        QTest::newRow("client highest") << "Mandantennummer"
                                        << "99999" << QString();
        QTest::newRow("client 0") << "Mandantennummer"
                                  << "0" << mandant;
        QTest::newRow("client too large") << "Mandantennummer"
                                          << "100000" << mandant;
        // Day and month may have single digits.
        QTest::newRow("fiscal year") << "WJ_Beginn"
                                     << "1.7." << QString();
        // A day that a month does not have in every year, or ever, is refused, and so is a text
        // that includes a year.
        QTest::newRow("fiscal year 29 February") << "WJ_Beginn"
                                                 << "29.02." << wj;
        QTest::newRow("fiscal year 31 April") << "WJ_Beginn"
                                              << "31.04." << wj;
        QTest::newRow("fiscal year with a year") << "WJ_Beginn"
                                                 << "01.07.2026" << wj;
        QTest::newRow("length 4") << "Sachkontenlaenge"
                                  << "4" << QString();
        QTest::newRow("length 8") << "Sachkontenlaenge"
                                  << "8" << QString();
        QTest::newRow("length 3") << "Sachkontenlaenge"
                                  << "3" << skl;
        QTest::newRow("length 9") << "Sachkontenlaenge"
                                  << "9" << skl;
        // Chart names are accepted in lower case.
        QTest::newRow("chart") << "Kontenrahmen"
                               << "skr04" << QString();
        QTest::newRow("chart SKR49")
            << "Kontenrahmen"
            << "SKR49" << QStringLiteral("Der Kontenrahmen muss SKR03 oder SKR04 sein.");
        QTest::newRow("entrepreneur") << "Unternehmer"
                                      << "Nein" << QString();
        QTest::newRow("entrepreneur vielleicht")
            << "Unternehmer"
            << "vielleicht" << QStringLiteral("Unternehmer ist mit Ja oder Nein anzugeben.");
        QTest::newRow("cost centre 0") << "KOST_Laenge"
                                       << "0" << QString();
        QTest::newRow("cost centre 36") << "KOST_Laenge"
                                        << "36" << QString();
        QTest::newRow("cost centre 37") << "KOST_Laenge"
                                        << "37" << kost;
        QTest::newRow("unknown") << "Kennwort"
                                 << "x"
                                 << QStringLiteral("Unbekannte DATEV-Einstellung 'Kennwort'.");
    }
    // A default-built DatevSettings is enough: set_datev_value checks the value alone. An empty
    // return means it was accepted.
    void settings() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, message);
        DatevSettings s;
        QCOMPARE(set_datev_value(s, key, value), message);
    }

    void settings_accounts_and_storage() {
        DatevSettings s = load_datev_settings(dm(), dm().current_user);
        // The adviser number comes from the kAdviser settings stored by init.
        QCOMPARE(s.berater, 29098);
        // The default payout account depends on the chart and on the entrepreneur flag. All four
        // combinations are checked in turn.
        QCOMPARE(payout_account(s), QStringLiteral("1755"));
        s.unternehmer = true;
        QCOMPARE(payout_account(s), QStringLiteral("1890"));
        s.skr04 = true;
        QCOMPARE(payout_account(s), QStringLiteral("2180"));
        s.unternehmer = false;
        QCOMPARE(payout_account(s), QStringLiteral("3790"));
        // A creditor per traveller may be one digit longer than the G/L accounts.
        s.konto_auszahlung = QStringLiteral("70001");
        QCOMPARE(check_datev_settings(s), QString());
        // With the default account length of 4 the limit is 5 digits, so a six-digit account is
        // refused.
        s.konto_auszahlung = QStringLiteral("700010");
        QCOMPARE(check_datev_settings(s),
                 QStringLiteral("Das Konto für die Auszahlung darf nur aus Ziffern bestehen und "
                                "höchstens 5 Stellen haben."));
        s.konto_auszahlung = QStringLiteral("17a5");
        QVERIFY(!check_datev_settings(s).isEmpty());
        s.konto_auszahlung.clear();
        // A trailing space counts as a non-digit.
        s.konto_rechnung = QStringLiteral("1600 ");
        QCOMPARE(check_datev_settings(s),
                 QStringLiteral("Das Konto für auf Rechnung bezahlte Belege darf nur aus Ziffern "
                                "bestehen und höchstens 5 Stellen haben."));
        s.konto_rechnung = QStringLiteral("1600");
        // "01.10" without its final dot is accepted, and it is stored as "01.10." in the lines
        // below.
        QCOMPARE(set_datev_value(s, QStringLiteral("WJ_Beginn"), QStringLiteral("01.10")),
                 QString());
        store_datev_settings(dm(), dm().current_user, s);
        // Reopening the database shows that the settings are read back from storage.
        db->reopen();
        const DatevSettings back = load_datev_settings(dm(), dm().current_user);
        // The order of these lines is fixed. The cleared payout account reads back as the default
        // for SKR04 without the entrepreneur flag, 3790, and the cost-centre length defaults to 8.
        QCOMPARE(datev_settings_lines(back),
                 (QStringList{"Beraternummer=29098", "Mandantennummer=55003", "WJ_Beginn=01.10.",
                              "Sachkontenlaenge=4", "Kontenrahmen=SKR04", "Unternehmer=Nein",
                              "Konto_Auszahlung=3790", "Konto_Rechnung=1600", "KOST_Laenge=8"}));
        // Another user has settings of his own.
        QCOMPARE(load_datev_settings(dm(), 2).berater, 0);
    }

    void missing_adviser_number() {
        // Default settings carry no adviser or client number, and storing them replaces kAdviser.
        DatevSettings none;
        store_datev_settings(dm(), dm().current_user, none);
        worked_trip(dm());
        QVERIFY(!run_march().ok);
        QCOMPARE(db->port().texts(),
                 QStringList{QStringLiteral("Fehler: Für den DATEV-Export fehlen die "
                                            "Beraternummer und die Mandantennummer in den "
                                            "Stammdaten.")});
    }

    void cli() {
        worked_trip(dm());
        // The database is closed so the command-line program can open it itself.
        dm().close_all();
        // --now sets the same time as init, so the export matches the reference fixture byte for
        // byte.
        const QStringList base{QStringLiteral("--db"),          db->db_dir(),
                               QStringLiteral("--program-dir"), db->dir(),
                               QStringLiteral("--now"),         QStringLiteral("02.04.2026 10:15")};
        // A refused value gives exit code 1 and the message on stderr.
        CliResult r = run_cli(base + QStringList{"datev-set", "Beraternummer=999"});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err, QStringLiteral("Fehler: Die Beraternummer muss zwischen 1001 und 9999999 "
                                       "liegen.\n"));
        // Several settings in one call. The output lists the resulting settings, including the
        // payout account derived from them, 2180.
        r = run_cli(base + QStringList{"datev-set", "Kontenrahmen=SKR04", "Unternehmer=ja",
                                       "KOST_Laenge=0"});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains(QStringLiteral("Konto_Auszahlung=2180\n")));
        // Given a directory, the export writes the default file name into it.
        r = run_cli(base + QStringList{"export-datev", db->dir(), "--from", "01.03.2026", "--to",
                                       "31.03.2026"});
        QCOMPARE(r.code, 0);
        QCOMPARE(read_all(file()),
                 read_all(QStringLiteral(VELUNDA_FIXTURES "/datev_un_skr04.csv")));
        QCOMPARE(r.out, QStringLiteral("STATUS: DATEV-Datei: %1\n").arg(file()));
        // Without --again, the question about the already exported trip goes to stderr and the
        // program exits with 1.
        r = run_cli(base + QStringList{"export-datev", db->dir(), "--from", "01.03.2026", "--to",
                                       "31.03.2026"});
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.startsWith(QStringLiteral("Achtung: Diese Reisen wurden bereits")));
        r = run_cli(base + QStringList{"export-datev", file(), "--from", "01.03.2026", "--to",
                                       "31.03.2026", "--again"});
        QCOMPARE(r.code, 0);
        // An invalid date gives exit code 2.
        r = run_cli(base + QStringList{"export-datev", file(), "--from", "32.03.2026"});
        QCOMPARE(r.code, 2);
        // With neither a target nor --to, the exit code is also 2.
        r = run_cli(base + QStringList{"export-datev", "--from", "01.03.2026"});
        QCOMPARE(r.code, 2);
    }
};

// The tests run without a GUI application object.
QTEST_GUILESS_MAIN(TestDatevExport)
#include "tst_datev_export.moc"
