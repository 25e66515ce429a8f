// The trip export file and the project cost list.

#include "cp1252.h"
#include "project_costs.h"
#include "selection.h"
#include "testdb.h"
#include "trip_export.h"
#include "trip_fixture.h"

#include <QtTest>

using namespace velunda;
using namespace velunda::test;

// Tests the trip export in three ways: against a stored reference file, on a selection with no
// trips and on a failing selection, and through the semicolon-separated project cost list. Each
// slot builds its own TestDb and fills it through the fixture helpers. It then runs one export and
// checks both the bytes written and the messages collected by the database's port.
class TestTripExport : public QObject {
    Q_OBJECT

private slots:
    void reference_file() {
        TestDb db;
        fill_small(db.dm());
        const QString out = db.dir() + QStringLiteral("/small.rdt");
        QVERIFY(exportiere_reisen(db.dm(), out, march(db.dm())));
        QCOMPARE(db.port().texts(), QStringList{"Info: Reisedaten erfolgreich exportiert."});
        // The version line follows the build; the reference file holds a placeholder.
        QByteArray actual = read_all(out);
        // The match is anchored on CR LF at both ends, so only the whole version line becomes the
        // placeholder, not an equal substring somewhere else in the data.
        actual.replace("\r\n" + version_text().toLatin1() + "\r\n", "\r\n@VERSION@\r\n");
        const QByteArray expected = read_all(QStringLiteral(VELUNDA_FIXTURES "/small_export.rdt"));
        // On a mismatch the actual bytes are kept in the build directory, where they can be diffed
        // against the reference or copied over it. A failed open is ignored, because QCOMPARE
        // below still reports the difference.
        if (actual != expected) {
            QFile keep(QStringLiteral(VELUNDA_BUILD_DIR "/small_export.actual.rdt"));
            if (keep.open(QIODevice::WriteOnly))
                keep.write(actual);
        }
        QCOMPARE(actual, expected);
    }

    void edge_cases() {
        TestDb db;
        DataModule& dm = db.dm();
        fill_small(dm);
        const QString out = db.dir() + QStringLiteral("/x.rdt");

        // A selection without trips: the INIT sections, then the end.
        ExportSelection none = march(dm);
        // No trip in the fixture has this user number, so the file holds only the INIT sections
        // and the end marker.
        none.filter = QStringLiteral("Mandant = 99");
        QVERIFY(exportiere_reisen(dm, out, none));
        const QList<QByteArray> lines = read_all(out).split('\n');
        // Splitting on LF alone turns 19 lines ended by CR LF into 19 pieces that still end in CR,
        // plus one empty piece after the last LF, hence 20.
        QCOMPARE(lines.size(), 20); // 19 lines, each ended by CR LF
        // Index 17 is the last INIT heading, the receipt field names, and index 18 is the end
        // marker with its CR still attached.
        QVERIFY(lines[17].startsWith("Reise_ID|ReiseStation_ID|Typ|"));
        QCOMPARE(lines[18], QByteArray("[ENDE]\r"));

        // A failing export leaves the earlier file as it was and no other file behind.
        db.port().clear();
        ExportSelection broken = march(dm);
        // The doubled "=" makes the filter unusable, so the export fails even though the output
        // path is valid.
        broken.filter = QStringLiteral("Mandant = = 1");
        const QByteArray before = read_all(out);
        QVERIFY(!exportiere_reisen(dm, out, broken));
        QCOMPARE(db.port().texts(),
                 QStringList{"Fehler: Fehler beim Exportieren der Reisedaten aufgetreten."});
        QCOMPARE(read_all(out), before);
        // Only x.rdt matches "x*", so a failed export leaves no temporary or partial file next to
        // the target.
        QCOMPARE(QDir(db.dir()).entryList({QStringLiteral("x*")}, QDir::Files),
                 QStringList{"x.rdt"});
        // A target in a directory that does not exist also makes the export return false.
        QVERIFY(!exportiere_reisen(dm, db.dir() + QStringLiteral("/fehlt/x.rdt"), march(dm)));

        // The second cursors the export walks are left as they were.
        QCOMPARE(dm.T_Reise2.filter(), QString());

        QCOMPARE(with_extension(QStringLiteral("reisen"), QStringLiteral(".rdt")),
                 QStringLiteral("reisen.rdt"));
        QCOMPARE(with_extension(QStringLiteral("reisen.rdt"), QStringLiteral(".rdt")),
                 QStringLiteral("reisen.rdt"));
        // A name that already has an extension, even a different one, is returned unchanged; only
        // a name without one gets ".rdt" appended.
        QCOMPARE(with_extension(QStringLiteral("a.rdt.alt"), QStringLiteral(".rdt")),
                 QStringLiteral("a.rdt.alt"));
    }

    void project_cost_list() {
        TestDb db;
        DataModule& dm = db.dm();
        // A national-currency user still gets the Euro columns.
        set_user(dm, {{"Vorname", QStringLiteral("Anna")},
                      {"Name", QStringLiteral("O'Neill")},
                      {"Euro", false},
                      {"Eurokurs", 1.95583}});
        const int t = add_trip(dm, {{"Datum_von", d("02.03.2026")}});
        const int s1 = add_station(dm, t,
                                   {{"Datum_von", d("02.03.2026")},
                                    {"Datum_bis", d("02.03.2026")},
                                    {"Reiseanlass", QStringLiteral("Messe; Aufbau")},
                                    {"Reiseziel", QStringLiteral("München")},
                                    {"Kunde", QStringLiteral("Müller \"Bau\"")},
                                    {"Kostenstelle", QStringLiteral("4711")}});
        const int s2 = add_station(dm, t,
                                   {{"Datum_von", d("09.03.2026")},
                                    {"Datum_bis", d("13.03.2026")},
                                    {"Reiseziel", QStringLiteral("Wien")}});
        Q_UNUSED(s2);
        add_receipt(dm, t, s1,
                    {{"BetragEU_bar", 10.1}, {"BetragDM_bar", 19.75}, {"MwStEU", 1.6126}});
        add_receipt(dm, t, s1, {{"BetragEU_bar", 2.4}, {"BetragEU_Rech", 100.0}});
        const QString out = db.dir() + QStringLiteral("/liste.csv");
        QVERIFY(exportiere_projektkosten(dm, out, march(dm)));
        QCOMPARE(db.port().texts(), QStringList{"Information: Reisedaten erfolgreich exportiert."});
        // The expected text is worked out from the receipts and stations above. Cash is 10.1 + 2.4
        // = 12.5, the invoice is 100 and the VAT is 1.6126, all taken from the Euro columns. The
        // days are counted inclusively, so 02.03–02.03 gives 1 and 09.03–13.03 gives 5. Fields
        // holding ";" or a quote are put in quotes, with inner quotes doubled. The station without
        // receipts shows 0 € and has an empty cost centre.
        const QString expected = QStringLiteral(
            "Projektkostenaufstellung;\r\n"
            "Benutzer: Anna O'Neill;\r\n"
            "Reisestation_von;Reisestation_bis;Tage;Reiseanlass;Reisestation;Reisekosten_bar;"
            "Reisekosten_Rechnung;MwSt;Kunde;Kostenstelle;\r\n"
            "02.03.2026;02.03.2026;1;\"Messe; Aufbau\";München;12,5 €;100 €;1,6126 €;"
            "\"Müller \"\"Bau\"\"\";4711;\r\n"
            "09.03.2026;13.03.2026;5;Anlass;Wien;0 €;0 €;0 €;Kunde;;\r\n");
        // The file is written in code page 1252, so the expected text, with its ü and €, is
        // encoded the same way before the bytes are compared.
        QCOMPARE(read_all(out), cp1252::encode(expected));

        // No trips: the three heading lines only.
        ExportSelection none = march(dm);
        none.filter = QStringLiteral("Mandant = 99");
        QVERIFY(exportiere_projektkosten(dm, out, none));
        // With no trips, only the title, user and column lines are written, each ending in CR LF.
        QCOMPARE(read_all(out).count("\r\n"), 3);
    }
};

QTEST_GUILESS_MAIN(TestTripExport)
#include "tst_trip_export.moc"
