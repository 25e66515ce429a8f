// The "Info" text: folders, database size, printer, last backup and the table files.

#include "program_info.h"
#include "testdb.h"

#include <QtTest>

using namespace velunda;

// Checks the size wording and the whole info text against the same helpers the text itself uses,
// so only the labels and the backup and printer lines are fixed by hand.
class TestProgramInfo : public QObject {
    Q_OBJECT

private slots:
    // Each step divides by 1024 and drops the remainder: 1048575 bytes are 1023.999 KB and show as
    // 1023 KB, and 1500000 bytes are about 1.43 MB and show as 1 MB.
    void sizes_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "0 B";
        QTest::newRow("1023") << qint64(1023) << "1023 B";
        QTest::newRow("1024") << qint64(1024) << "1 KB";
        QTest::newRow("2048") << qint64(2048) << "2 KB";
        QTest::newRow("just below a MB") << qint64(1048575) << "1023 KB";
        QTest::newRow("one and a half million") << qint64(1500000) << "1 MB";
        QTest::newRow("1 GB") << qint64(1073741824) << "1 GB";
        // The factor is made 64-bit first, because five times 1073741824 does not fit in an int.
        QTest::newRow("5 GB") << qint64(5) * 1073741824 << "5 GB";
    }
    void sizes() {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(size_text(bytes), text);
    }

    // An invalid date stands for no backup yet and an empty printer name for no printer chosen;
    // each has its own wording.
    void info_text_data() {
        QTest::addColumn<QDate>("last_backup");
        QTest::addColumn<QString>("printer");
        QTest::addColumn<QString>("backup_line");
        QTest::addColumn<QString>("printer_line");
        // The day count in parentheses is measured from the fixed day that TestDb sets, which is
        // ten days after this backup date.
        QTest::newRow("backup and printer") << QDate(2026, 2, 20) << "Laser 2"
                                            << "letzte Datensicherung: 20.02.2026 (vor 10 Tagen)"
                                            << "Laser 2";
        QTest::newRow("none yet") << QDate() << ""
                                  << "letzte Datensicherung: noch nicht erfolgt"
                                  << "Windows Standarddrucker";
    }
    void info_text() {
        QFETCH(QDate, last_backup);
        QFETCH(QString, printer);
        QFETCH(QString, backup_line);
        QFETCH(QString, printer_line);
        test::TestDb t; // 02.03.2026
        DataModule& dm = t.dm();
        dm.last_backup = last_backup;
        dm.T_Stamm1.edit();
        // An empty name is stored as a null value, which the text shows as the system default
        // printer line.
        dm.T_Stamm1.set_value(u"Drucker", printer.isEmpty() ? QVariant() : QVariant(printer));
        dm.T_Stamm1.post();
        const QString db = dm.folders.database;
        QString files;
        // Each of the eleven tables gives one CRLF line of database folder, slash, name and .db,
        // in this order.
        for (const char* f : {"reise", "reisestation", "ausgaben", "stamm", "kunde", "kundengr",
                              "spesen", "anlass", "fahrzeug", "startort", "fahrtenbuch"})
            files += db + u'/' + QLatin1String(f) + QStringLiteral(".db\r\n");
        // Folders and size come from the same values and functions the code uses, so the
        // comparison fixes labels, blank lines and order rather than real paths or byte counts.
        QCOMPARE(program_info_text(dm),
                 QStringLiteral("Aktuelle Programmparameter:\r\n\r\nProgrammpfad: \r\n") +
                     dm.folders.program + QStringLiteral("\r\n\r\nDatenbankpfad: \r\n") + db +
                     QStringLiteral("\r\n(~") + size_text(folder_size(db)) +
                     QStringLiteral(")\r\n\r\nDB-Sicherungspfad: \r\n") + dm.folders.backup +
                     QStringLiteral("\r\n\r\nDrucker: \r\n") + printer_line +
                     QStringLiteral("\r\n\r\n") + backup_line + QStringLiteral("\r\n\r\n") + files +
                     QStringLiteral("\r\n"));
        // Makes sure the size compared above comes from real table files and not from an empty
        // folder.
        QVERIFY(folder_size(db) > 11 * 4096); // eleven table files
    }
};

QTEST_GUILESS_MAIN(TestProgramInfo)
#include "tst_program_info.moc"
