// The printed logbook of one vehicle for a period: its trace against a reference, the period's
// bounds, private and deleted entries in the totals, and the checksum line of each page.

#include "fixture.h"
#include "logbook_report.h"
#include "logbook_service.h"
#include "reference.h"

using namespace velunda;
using namespace velunda::reports;
using namespace velunda::test;

namespace {

// Every entry is stored under this vehicle key and every report is requested for it, while the
// user record names a different car (Golf, M-EM 42).
const QString kPassat = QStringLiteral("Passat B-XY 1");

// One hand-typed trip: km is the start reading and distance is added to it for the end reading;
// privat picks the purpose and clears the customer, and deleted removes the entry again after it
// was posted.
struct Entry {
    const char* date;
    int km, distance;
    bool privat, deleted;
};

// A user whose own car is a Golf, and logbook entries typed by hand for a Passat.
void fill(DataModule& dm, std::initializer_list<Entry> entries) {
    set_user(dm, {{"Anrede", "Frau"},
                  {"Vorname", "Erika"},
                  {"Name", "Muster"},
                  {"Firma", "Muster & Söhne GmbH"},
                  {"Strasse", "Hauptstraße 1"},
                  {"PLZ_Ort", "80331 München"},
                  {"PKW", "Golf"},
                  {"PKW_KZ", "M-EM 42"}});
    // The cursor is taken once; each set_value after insert_entry writes into the newly inserted
    // row until post_entry stores it.
    Cursor& fb = dm.T_Fahrtenbuch1;
    for (const Entry& e : entries) {
        // A failing QVERIFY inside this helper returns only from fill and marks the test failed,
        // so the calling test still runs on with whatever was stored.
        QVERIFY(insert_entry(dm, kPassat));
        fb.set_value(u"Fahrzeugbenutzer", QStringLiteral("Erika Muster"));
        fb.set_value(u"Datum_von", d(e.date));
        fb.set_value(u"km-Stand", e.km);
        // End reading is start plus distance, e.g. 1000 + 40 = 1040, which is the next fixture
        // entry's start, so the readings run on without gaps.
        fb.set_value(u"km-Stand_Ende", e.km + e.distance);
        fb.set_value(u"Entfernung", e.distance);
        fb.set_value(u"Startort", QStringLiteral("München"));
        fb.set_value(u"Reiseziel", QStringLiteral("Augsburg, Werk 2"));
        fb.set_value(u"Reiseanlass", e.privat ? QStringLiteral("Privatfahrt")
                                              : QStringLiteral("Wartung der Anlage"));
        // Private trips get an empty customer, business trips a fixed one.
        fb.set_value(u"Kunde", e.privat ? QString() : QStringLiteral("Kunde A"));
        fb.set_value(u"Privat", e.privat);
        QVERIFY(post_entry(dm));
        // Deletion comes after posting, so the entry first exists as a stored record and is then
        // marked deleted.
        if (e.deleted) {
            // The delete asks for confirmation through the data module's port; this casts it to
            // ScriptedPort, so the fixture must provide one, and queues Yes for the next question.
            static_cast<ScriptedPort&>(dm.port()).answer_next(Answer::Yes);
            QVERIFY(delete_entry(dm));
        }
    }
}

// Both dates are dd.MM.yyyy texts turned into dates by d(); the period is inclusive at both ends,
// as the totals rows show.
LogbookJob print(DataModule& dm, const char* from, const char* to) {
    return compute_logbook(dm, {kPassat, d(from), d(to)});
}

// Returns fields four onward of the first trace line holding "km gesamt", which drops the page,
// band and position fields. Returns an empty string when there is no such line, so the comparison
// then fails with a visible difference.
QString summary(const LogbookJob& j) {
    for (const QString& l : trace(j.job.pages()))
        if (l.contains(QStringLiteral("km gesamt")))
            return l.section(u';', 4);
    return {};
}

} // namespace

class TestLogbookReport : public QObject {
    Q_OBJECT
private slots:
    void reference();
    void totals_data();
    void totals();
    void strike_and_tick();
    void checksum_per_page();
};

// Five entries, of which 01.04.2026 lies outside the printed March, so the reference also shows
// which entries the period leaves out.
void TestLogbookReport::reference() {
    TestDb db;
    fill(db.dm(), {{"02.03.2026", 1000, 40, false, false},
                   {"03.03.2026", 1040, 25, true, false},
                   {"04.03.2026", 1065, 30, false, true},
                   {"31.03.2026", 1100, 10, false, false},
                   {"01.04.2026", 1110, 12, false, false}});
    const LogbookJob j = print(db.dm(), "01.03.2026", "31.03.2026");
    // A non-empty job and an intact checksum chain are checked first, so a failure is reported
    // here rather than as a difference to the reference file.
    QVERIFY(!j.job.empty);
    QVERIFY(j.chain.ok());
    compare_with_reference(QStringLiteral("logbook_passat"), trace(j.job.pages()));
}

// Deleted entries are printed but not counted; private ones count as total and private km.
void TestLogbookReport::totals_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("line");
    // 40 (business) + 25 (private) + 10 (31.03, included) = 75 in total; the deleted 30 km on
    // 04.03 and the 12 km on 01.04 are left out; business 40 + 10 = 50, private 25.
    QTest::newRow("march: to date included, the day after not")
        << "01.03.2026"
        << "31.03.2026"
        << "km gesamt: 75   km dienstlich: 50   km privat: 25";
    // The period holds only the deleted entry, so every total is zero.
    QTest::newRow("only a deleted entry") << "04.03.2026"
                                          << "04.03.2026"
                                          << "km gesamt: 0   km dienstlich: 0   km privat: 0";
    QTest::newRow("only the private entry") << "03.03.2026"
                                            << "03.03.2026"
                                            << "km gesamt: 25   km dienstlich: 0   km privat: 25";
    // Only the 01.04 entry falls in April: 12 km, all business.
    QTest::newRow("the day after") << "01.04.2026"
                                   << "30.04.2026"
                                   << "km gesamt: 12   km dienstlich: 12   km privat: 0";
}

void TestLogbookReport::totals() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, line);
    TestDb db;
    fill(db.dm(), {{"02.03.2026", 1000, 40, false, false},
                   {"03.03.2026", 1040, 25, true, false},
                   {"04.03.2026", 1065, 30, false, true},
                   {"31.03.2026", 1100, 10, false, false},
                   {"01.04.2026", 1110, 12, false, false}});
    // The dates come from QString columns, so parse_date is used here instead of the char-based
    // d().
    const LogbookJob j = compute_logbook(db.dm(), {kPassat, parse_date(from), parse_date(to)});
    QCOMPARE(summary(j), line);
}

// The deleted entry is struck through the full width, the private one ticked.
void TestLogbookReport::strike_and_tick() {
    TestDb db;
    // The first entry is private and the second deleted; the test expects band 0 to be the private
    // row and band 1 the deleted one.
    fill(db.dm(), {{"02.03.2026", 1000, 40, true, false}, {"03.03.2026", 1040, 25, false, true}});
    const LogbookJob j = print(db.dm(), "01.03.2026", "31.03.2026");
    const Layout& l = j.job.documents.front();
    // Collects the widths of the line items in one body band, in item order, ignoring text and
    // other items.
    auto lines = [&](int band) {
        QList<double> widths;
        for (const Item& i : l.body[band].items)
            if (i.kind == Item::Kind::Line)
                widths << i.w;
        return widths;
    };
    // The tick is drawn as two short strokes of 1.3 and 2.8.
    QCOMPARE(lines(0), (QList<double>{1.3, 2.8})); // the tick
    // The strike-through is one line of 271, the full row width.
    QCOMPARE(lines(1), QList<double>{271});        // struck through
}

// Each page names the stored hash of its last entry; a changed entry breaks the chain line.
void TestLogbookReport::checksum_per_page() {
    TestDb db;
    std::vector<Entry> many;
    // Sixty entries on one day with consecutive readings, enough to need a second page.
    for (int i = 0; i < 60; ++i)
        many.push_back({"02.03.2026", 1000 + i, 1, false, false});
    set_user(db.dm(), {{"Vorname", "Erika"}, {"Name", "Muster"}});
    for (const Entry& e : many) {
        QVERIFY(insert_entry(db.dm(), kPassat));
        db.dm().T_Fahrtenbuch1.set_value(u"Datum_von", d(e.date));
        db.dm().T_Fahrtenbuch1.set_value(u"km-Stand", e.km);
        QVERIFY(post_entry(db.dm()));
    }
    // The stored hash of each entry, by entry number, is read before printing so the page lines
    // can be checked against it.
    const QHash<int, QString> hashes = latest_link_hashes(db.dm(), kPassat);
    const LogbookJob j = print(db.dm(), "01.03.2026", "31.03.2026");
    QStringList sums;
    // Keeps the page number (field 0) and the text from field four on of each checksum line.
    for (const QString& l : trace(j.job.pages()))
        if (l.contains(QStringLiteral("Prüfsumme bis")))
            sums << l.section(u';', 0, 0) + u';' + l.section(u';', 4);
    QCOMPARE(sums.size(), 2);
    // "1;Prüfsumme bis Eintrag 27: …" split at blanks gives "27:" as its fourth word; chopped(1)
    // drops the colon and leaves 27.
    const int last_on_first = sums[0].section(u' ', 3, 3).chopped(1).toInt();
    // Only the break's range is fixed, not where it falls: page one must end after entry 20 and
    // before the last.
    QVERIFY(last_on_first > 20 && last_on_first < 60);
    QCOMPARE(sums[0], QStringLiteral("1;Prüfsumme bis Eintrag %1: %2")
                          .arg(last_on_first)
                          .arg(hashes.value(last_on_first)));
    QCOMPARE(sums[1], QStringLiteral("2;Prüfsumme bis Eintrag 60: %1").arg(hashes.value(60)));

    // Closes the data module before the raw SQL edit; the reopened module then reads the changed
    // row.
    db.dm().close_all();
    // Changes one entry outside the data module; the entries were posted without Entfernung, so
    // the stored value was empty, and an empty result means the statement succeeded.
    QCOMPARE(plain_sql(db.db_dir() + QStringLiteral("/fahrtenbuch.db"),
                       QStringLiteral("UPDATE fahrtenbuch SET Entfernung = 7 WHERE auton = 5")),
             QString());
    db.reopen();
    const QStringList lines = trace(print(db.dm(), "01.03.2026", "31.03.2026").job.pages());
    // The changed field and both its values must be named in exactly one line of the new print.
    QVERIFY(lines
                .filter(QStringLiteral("Prüfkette verletzt: Eintrag 5 wurde geändert: "
                                       "Entfernung 7 statt leer."))
                .size() == 1);
}

QTEST_GUILESS_MAIN(TestLogbookReport)
#include "tst_logbook_report.moc"
