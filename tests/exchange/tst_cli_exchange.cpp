// velunda-cli export, export-csv, import, rates-update, rates-replace.

#include "cp1252.h"
#include "testdb.h"
#include "trip_fixture.h"

#include <QtTest>

using namespace velunda;
using namespace velunda::test;

namespace {

// SkipEmptyParts drops the empty piece after the final newline, so the output compares line by
// line.
QStringList lines(const QString& text) {
    return text.split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

class TestCliExchange : public QObject {
    Q_OBJECT

    QStringList base(TestDb& db) {
        // Every run gets the database folder, the program folder and a fixed --now, so the time
        // stamp in a renamed file name is known.
        return {QStringLiteral("--db"),          db.db_dir(),
                QStringLiteral("--program-dir"), db.dir(),
                QStringLiteral("--now"),         QStringLiteral("02.03.2026 10:00")};
    }

private slots:
    void export_and_import() {
        TestDb src;
        fill_small(src.dm());
        // The DataModule closes its tables before the CLI works on the same files.
        src.dm().close_all();
        // Given without extension: export writes the .rdt file and export-csv the .csv file.
        const QString file = src.dir() + QStringLiteral("/reisen");
        CliResult r = run_cli(
            base(src) + QStringList{"export", file, "--from", "01.03.2026", "--to", "31.03.2026"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.err, QStringLiteral("Info: Reisedaten erfolgreich exportiert.\n"));
        QByteArray bytes = read_all(file + QStringLiteral(".rdt"));
        // The version line is replaced by a placeholder, so the reference file does not change
        // with the program version.
        bytes.replace("\r\n" + version_text().toLatin1() + "\r\n", "\r\n@VERSION@\r\n");
        QCOMPARE(bytes, read_all(QStringLiteral(VELUNDA_FIXTURES "/small_export.rdt")));

        r = run_cli(base(src) + QStringList{"export-csv", file, "--from", "01.03.2026", "--to",
                                            "31.03.2026", "--customer", "Ä&B"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.err, QStringLiteral("Information: Reisedaten erfolgreich exportiert.\n"));
        const QStringList csv =
            cp1252::decode(read_all(file + QStringLiteral(".csv"))).split(QStringLiteral("\r\n"));
        QCOMPARE(csv.size(), 6);
        // Filtering by customer Ä&B keeps the second station's row: fields are separated by
        // semicolons and zero amounts are written as "0 €".
        QCOMPARE(csv[4], QStringLiteral("03.03.2026;03.03.2026;1;Anlass;Wien;0 €;0 €;0 €;Ä&B;;"));

        TestDb dst;
        dst.dm().close_all();
        // Nobody of the exporter's name here.
        r = run_cli(base(dst) + QStringList{"import", file + QStringLiteral(".rdt")});
        // The exporter's name is unknown in a fresh database, so the import fails with code 1 and
        // writes nothing to err.
        QCOMPARE(r.code, 1);
        QCOMPARE(lines(r.out),
                 (QStringList{"STATUS: Zeitraum:  01.03.2026  bis  31.03.2026",
                              "STATUS: Benutzer Anna O'Neill nicht vorhanden. Bitte anlegen"}));
        QCOMPARE(r.err, QString());

        // With --current-user the trips go to the current user, and the path is accepted without
        // its .rdt extension.
        r = run_cli(base(dst) + QStringList{"import", file, "--current-user"});
        QCOMPARE(r.code, 0);
        QCOMPARE(lines(r.out), (QStringList{"STATUS: Zeitraum:  01.03.2026  bis  31.03.2026",
                                            "STATUS: Reisen werden dem Benutzer   zugeordnet.",
                                            "STATUS: 1  Reisen importiert."}));
        QCOMPARE(r.err, QStringLiteral("Information: Reisedaten erfolgreich importiert.\n"));
        r = run_cli(base(dst) +
                    QStringList{"dump", "reise", "--columns", "Reise_ID,Mandant,Bemerkung"});
        // The remark's pipe comes back as a slash, while its CR LF is kept.
        QCOMPARE(r.out, QStringLiteral("Reise_ID,Mandant,Bemerkung\n"
                                       "1,1,\"Messe / Halle 3\r\nzweite Zeile\"\n"));

        r = run_cli(base(dst) + QStringList{"export"});
        // A missing file argument and, below, an impossible day both give code 2, apart from code
        // 1 for failed work.
        QCOMPARE(r.code, 2);
        r = run_cli(base(dst) + QStringList{"export", "x.rdt", "--from", "32.01.2026"});
        QCOMPARE(r.code, 2);
    }

    void rate_files() {
        TestDb db;
        db.dm().close_all();
        const QString upd = db.dir() + QStringLiteral("/spesen.upd");
        // A header line, then the column names separated by pipes; each rate column appears twice,
        // plain and _EU, and each value uses a decimal comma.
        QString text = QStringLiteral(
            "|spesen-update|01.01.2008|\r\nLand_kurz|Land|Gueltig_von|Umrech_kurs|Umrech_kurs_EU|"
            "km_Pauschalex1_Limit");
        QString row = QStringLiteral("\r\nX|Xanadu|01.01.2008|1|1|0");
        for (const char* f : {"bis_10", "bis_12", "bis_14", "bis_24", "ab_24", "Ue_Pauschale",
                              "km_Pauschale1", "km_Pauschale2", "km_Pauschale11", "km_Pauschale21",
                              "Mitfahrer_Pauschale1", "Mitfahrer_Pauschale2"}) {
            text += QStringLiteral("|%1|%1_EU").arg(QString::fromLatin1(f));
            row += QStringLiteral("|9,5|9,5");
        }
        QFile f(upd);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(cp1252::encode(text + row + QStringLiteral("\r\n")));
        f.close();

        // The first run inserts country X; --keep leaves the file in place for the second run.
        CliResult r = run_cli(base(db) + QStringList{"rates-update", upd, "--keep"});
        QCOMPARE(r.code, 0);
        QCOMPARE(lines(r.out), QStringList{"STATUS: Es wurden 1 Datensätze eingefügt"});
        // The second run updates the same row and, without --keep, renames the file, so the third
        // run finds none.
        r = run_cli(base(db) + QStringList{"rates-update", upd, "--no-update"});
        QCOMPARE(r.code, 0);
        QCOMPARE(lines(r.out), (QStringList{"STATUS: Es wurden 1 Datensätze aktualisiert",
                                            "STATUS: Updatedatei umbenannt in "
                                            "spesen20260302100000.up_"}));
        QVERIFY(!QFileInfo::exists(upd));
        r = run_cli(base(db) + QStringList{"rates-update", upd});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err, QStringLiteral("Fehler: Die Datei '%1' wurde nicht gefunden.\n").arg(upd));
        // Read only up to a damaged line: what was merged is reported, the command fails.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(cp1252::encode(text + row + QStringLiteral("\r\n") + QString(2 << 20, u'x') +
                               QStringLiteral("\r\n")));
        f.close();
        r = run_cli(base(db) + QStringList{"rates-update", upd});
        QCOMPARE(r.code, 1);
        QCOMPARE(lines(r.out), QStringList{"STATUS: Es wurden 1 Datensätze aktualisiert"});
        QCOMPARE(r.err, QStringLiteral("Achtung: Einige Angaben der Updatedatei wurden nicht "
                                       "übernommen:\\nZeile 4 ist zu lang oder nicht lesbar; die "
                                       "Datei wurde nur bis dahin eingelesen und bleibt "
                                       "erhalten.\n"));
        // A file read only in part is kept.
        QVERIFY(QFileInfo::exists(upd));

        // No delivered table in the program folder.
        r = run_cli(base(db) + QStringList{"rates-replace"});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err, QStringLiteral("Fehler: Die Spesentabelle wurde nicht ersetzt.\\nDie Datei "
                                       "'%1/ini/spesen.db' wurde nicht gefunden.\n")
                            .arg(db.dir()));
        // A given table: the rate table of another database.
        TestDb other;
        other.dm().close_all();
        r = run_cli(base(db) + QStringList{"rates-replace", other.db_dir() + "/spesen.db"});
        QCOMPARE(r.code, 0);
        QCOMPARE(lines(r.out), QStringList{"STATUS: Die neuen Spesen wurden übernommen"});
        // The given source table is still there after the replace.
        QVERIFY(QFileInfo::exists(other.db_dir() + "/spesen.db"));
        r = run_cli(base(db) + QStringList{"dump", "spesen", "--columns", "Land_kurz"});
        // Only the header comes back, so the X row merged earlier is gone with the replace.
        QCOMPARE(lines(r.out), QStringList{"Land_kurz"});
    }
};

QTEST_GUILESS_MAIN(TestCliExchange)
#include "tst_cli_exchange.moc"
