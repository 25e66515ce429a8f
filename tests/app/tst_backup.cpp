// Backup, restore, move and selection of the database folder.

#include "backup.h"
#include "session.h"
#include "settings_file.h"
#include "testdb.h"

#include <QSettings>
#include <QtTest>

using namespace velunda;
using velunda::test::TestDb;

namespace {

// Every record of every table file in a folder, each as one text (empty distinct from 0 and "").
QMap<QString, QStringList> snapshot(const QString& folder) {
    QMap<QString, QStringList> all;
    Engine e;
    QStringList files;
    for (Table t : all_tables())
        files << table_file(t);
    for (SideTable t : all_side_tables()) // kept inside reise.db
        files << Engine::guest_path(table_file(Table::Reise), side_table_def(t).name);
    for (const QString& file : files) {
        const QString path = folder + u'/' + file;
        if (!e.exists(path))
            continue;
        QStringList rows;
        {
            Cursor c(e);
            c.set_path(path);
            c.open();
            for (c.first(); !c.eof(); c.next()) {
                QStringList fields;
                for (int i = 0; i < c.field_count(); ++i) {
                    const QVariant v = c.value(i);
                    fields << (v.isValid() ? QString::fromLatin1(v.typeName()) + u':' + v.toString()
                                           : QStringLiteral("NULL"));
                }
                rows << fields.join(u'|');
            }
        }
        e.release_unused();
        all[file] = rows;
    }
    return all;
}

// Trips, logbook entries and the user's name: enough to tell two states of a database apart.
void fill(DataModule& dm, int trips, int entries, const QString& name) {
    Cursor r(dm.engine), f(dm.engine), o(dm.engine);
    r.set_path(dm.table_path(Table::Reise));
    f.set_path(dm.table_path(Table::Fahrtenbuch));
    o.set_path(dm.side_table_path(SideTable::ReiseOpt)); // a side table travels with the others
    r.open();
    f.open();
    o.open();
    for (int i = r.record_count(); i < trips; ++i) {
        r.append();
        r.set_value(u"Reise_ID", i + 1);
        r.set_value(u"Mandant", 1);
        r.set_value(u"Bemerkung", QStringLiteral("Reise %1").arg(i + 1));
        r.set_value(u"Startort", i % 2 ? QVariant(QString()) : QVariant()); // "" and empty
        r.post();
        o.append();
        o.set_value(u"Reise_ID", i + 1);
        o.set_value(u"Uebernachtung", QStringLiteral("ja"));
        o.post();
    }
    for (int i = f.record_count(); i < entries; ++i) {
        f.append();
        f.set_value(u"Mandant", 1);
        f.set_value(u"km-Stand", i * 100);
        f.set_value(u"Privat", i % 2 == 0);
        f.post();
    }
    dm.T_Stamm1.edit();
    dm.T_Stamm1.set_value(u"Name", name);
    dm.T_Stamm1.post();
}

// "trips/entries/name" of the database in a folder.
QString state_of(const QString& folder) {
    const auto s = snapshot(folder);
    QString name;
    Engine e;
    {
        Cursor c(e);
        c.set_path(folder + QStringLiteral("/stamm.db"));
        c.set_filter(QStringLiteral("Mandant = 1"));
        c.open();
        name = c.as_string(u"Name");
    }
    e.release_unused();
    return QStringLiteral("%1/%2/%3")
        .arg(s.value(QStringLiteral("reise.db")).size())
        .arg(s.value(QStringLiteral("fahrtenbuch.db")).size())
        .arg(name);
}

QString ini_value(const QString& program, const QString& key) {
    return QSettings(settings_file_path(program), QSettings::IniFormat)
        .value(QStringLiteral("PROGRAMM/") + key)
        .toString();
}

const QString kStateA = QStringLiteral("3/2/Alt");
const QString kStateB = QStringLiteral("5/4/Neu");

} // namespace

class TestBackup : public QObject {
    Q_OBJECT

private slots:
    void init() { qputenv("ALLUSERSPROFILE", QByteArray()); }

    // A backup holds every record as it was; a restore brings exactly those back and keeps the
    // replaced records in a safety folder.
    void round_trip_is_equal_record_for_record() {
        TestDb t(QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9)));
        DataModule& dm = t.dm();
        fill(dm, 3, 2, QStringLiteral("Alt"));
        const auto before = snapshot(t.db_dir());
        const qsizetype files = kTableCount + all_side_tables().size();
        QCOMPARE(before.size(), files);

        DbOperationResult r = DBSichernRuecksichern(dm, DbOperation::Backup, {});
        QVERIFY(r.done);
        const QString sub = t.dir() + QStringLiteral("/backup3/2026-03-05-14-07-09");
        QCOMPARE(r.folder, sub);
        QCOMPARE(t.port().texts(), QStringList{"Achtung: Backup der Datenbank erfolgreich."});
        QCOMPARE(snapshot(sub), before);
        // the eleven files, no journal files
        QCOMPARE(QDir(sub).entryList(QDir::Files).size(), qsizetype(kTableCount));
        QSettings stamp(t.db_dir() + QStringLiteral("/_backupdate.ini"), QSettings::IniFormat);
        QCOMPARE(stamp.value("PROGRAMM/LASTBACKUP").toString(), QStringLiteral("05.03.2026"));
        QCOMPARE(dm.last_backup, QDate(2026, 3, 5));
        QCOMPARE(ini_value(dm.folders.program, "LASTBACKUP"), QStringLiteral("05.03.2026"));
        QVERIFY(dm.T_Stamm1.is_open()); // the tables are open again
        QCOMPARE(dm.T_Stamm1.as_string(u"Name"), QStringLiteral("Alt"));

        fill(dm, 5, 4, QStringLiteral("Neu"));
        const auto changed = snapshot(t.db_dir());
        t.port().clear();
        Clock::set_fixed(QDateTime(QDate(2026, 3, 6), QTime(8, 0, 1)));
        r = DBSichernRuecksichern(dm, DbOperation::Restore, sub);
        QVERIFY(r.done);
        QVERIFY(r.restart);
        QCOMPARE(t.port().texts(), QStringList{"Achtung: Zum Abschluss der Datenrücksicherung "
                                               "muss das Programm neu gestartet werden."});
        QCOMPARE(r.folder, t.dir() + QStringLiteral("/backup3/2026-03-06-08-00-01-auto"));
        QCOMPARE(snapshot(r.folder), changed);
        QCOMPARE(snapshot(t.db_dir()), before);
        QVERIFY(!QFileInfo::exists(t.db_dir() + QStringLiteral("/_ruecksicherung")));
        t.reopen();
        QCOMPARE(state_of(t.db_dir()), kStateA);
    }

    // Two backups within one second share the folder; the second does not overwrite.
    void second_backup_in_the_same_second() {
        TestDb t;
        fill(t.dm(), 3, 2, QStringLiteral("Alt"));
        QVERIFY(DBSichernRuecksichern(t.dm(), DbOperation::Backup, {}).done);
        fill(t.dm(), 5, 4, QStringLiteral("Neu"));
        t.port().clear();
        const DbOperationResult r = DBSichernRuecksichern(t.dm(), DbOperation::Backup, {});
        QVERIFY(r.done);
        QCOMPARE(t.port().texts(), QStringList{"Achtung: Backup der Datenbank erfolgreich."});
        QCOMPARE(state_of(r.folder), kStateA);
    }

    // A table the backup lacks ends up empty.
    void restore_without_logbook() {
        TestDb t;
        fill(t.dm(), 3, 2, QStringLiteral("Alt"));
        const QString sub = DBSichernRuecksichern(t.dm(), DbOperation::Backup, {}).folder;
        QVERIFY(QFile::remove(sub + QStringLiteral("/fahrtenbuch.db")));
        fill(t.dm(), 5, 4, QStringLiteral("Neu"));
        QVERIFY(DBSichernRuecksichern(t.dm(), DbOperation::Restore, sub).done);
        QVERIFY(!QFileInfo::exists(t.db_dir() + QStringLiteral("/fahrtenbuch.db")));
        t.reopen();
        QCOMPARE(state_of(t.db_dir()), QStringLiteral("3/0/Alt"));
    }

    void refusals_data() {
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("folder"); // "DB": the database folder, "BK": the backup folder
        QTest::addColumn<QString>("shown");
        const QString network = QStringLiteral("Fehler: Geben Sie ein verbundenes "
                                               "Netzlaufwerk\r\nfür das Datenbankverzeichnis an.");
        QTest::newRow("backup into the database folder") << int(DbOperation::Backup) << "DB"
                                                         << "";
        QTest::newRow("move onto itself") << int(DbOperation::Move) << "DB"
                                          << "";
        for (int op = 0; op < 4; ++op)
            QTest::addRow("network path %d", op) << op << "\\\\server\\daten" << network;
        QTest::newRow("restore from the backup folder itself")
            << int(DbOperation::Restore) << "BK"
            << "Fehler: In dem angegebenen Verzeichnis konnte keine Sicherung der Datenbank "
               "gefunden werden.";
        QTest::newRow("select a folder without database")
            << int(DbOperation::Select) << "BK"
            << "Fehler: In diesem Verzeichnis existiert keine Datenbank für\r\ndieses Programm. "
               "Wählen Sie ein anderes Verzeichnis.";
        QTest::newRow("move into a database")
            << int(DbOperation::Move) << "OTHER"
            << "Fehler: In diesem Verzeichnis existiert bereits eine Datenbank für\r\ndieses "
               "Programm. Wählen Sie ein anderes Verzeichnis.";
    }
    void refusals() {
        QFETCH(int, op);
        QFETCH(QString, folder);
        QFETCH(QString, shown);
        TestDb t;
        fill(t.dm(), 3, 2, QStringLiteral("Alt"));
        const auto before = snapshot(t.db_dir());
        if (folder == u"DB")
            folder = t.db_dir();
        if (folder == u"BK")
            folder = t.dm().folders.backup;
        if (folder == u"OTHER") {
            folder = t.dir() + QStringLiteral("/other");
            QDir().mkpath(folder);
            QFile::copy(t.db_dir() + QStringLiteral("/reise.db"),
                        folder + QStringLiteral("/reise.db"));
        }
        const DbOperationResult r = DBSichernRuecksichern(t.dm(), DbOperation(op), folder);
        QVERIFY(!r.done);
        QCOMPARE(t.port().texts().join(u'|'), shown);
        QCOMPARE(t.dm().folders.database, t.db_dir());
        QCOMPARE(snapshot(t.db_dir()), before);
        QVERIFY(t.dm().T_Stamm1.is_open());
    }

    void move_and_select_back() {
        TestDb t;
        DataModule& dm = t.dm();
        fill(dm, 3, 2, QStringLiteral("Alt"));
        QVERIFY(DBSichernRuecksichern(dm, DbOperation::Backup, {}).done);
        const auto before = snapshot(t.db_dir());
        const QString to = t.dir() + QStringLiteral("/neu/db");
        t.port().clear();
        DbOperationResult r = DBSichernRuecksichern(dm, DbOperation::Move, to);
        QVERIFY(r.done);
        QVERIFY(!r.restart);
        QVERIFY(t.port().texts().isEmpty());
        QCOMPARE(dm.folders.database, to);
        QCOMPARE(ini_value(dm.folders.program, "DBPFAD"), to);
        QCOMPARE(snapshot(to), before);
        QCOMPARE(QDir(t.db_dir()).entryList(QDir::Files), QStringList());
        QFile info(to + QStringLiteral("/_info.txt"));
        QVERIFY(info.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(info.readAll()),
                 QStringLiteral("Diese Datenbank-Dateien gehören zu dem Programm Velunda "
                                "Reisekosten\r\nim Pfad ") +
                     dm.folders.program + QStringLiteral("\r\n"));
        QVERIFY(QFileInfo::exists(to + QStringLiteral("/_backupdate.ini")));
        QCOMPARE(dm.T_Stamm1.as_string(u"Name"), QStringLiteral("Alt"));

        // Selecting a database whose last user has a password asks for the log-in.
        const QString other = t.dir() + QStringLiteral("/other");
        QDir().mkpath(other);
        for (Table tb : all_tables())
            QVERIFY(copy_table_file(to + u'/' + table_file(tb), other + u'/' + table_file(tb))
                        .isEmpty());
        {
            Engine e;
            {
                Cursor s(e);
                s.set_path(other + QStringLiteral("/stamm.db"));
                s.open();
                s.edit();
                s.set_value(u"Password", password_hash(QStringLiteral("geheim")));
                s.post();
            }
            e.release_unused();
        }
        r = DBSichernRuecksichern(dm, DbOperation::Select, other);
        QVERIFY(r.done);
        QVERIFY(r.login_needed);
        QCOMPARE(dm.folders.database, other);
        QCOMPARE(ini_value(dm.folders.program, "DBPFAD"), other);
        QVERIFY(!QFileInfo::exists(to + QStringLiteral("/_info.txt")));
        QVERIFY(QFileInfo::exists(other + QStringLiteral("/_info.txt")));
        r = DBSichernRuecksichern(dm, DbOperation::Select, to);
        QVERIFY(r.done);
        QVERIFY(!r.login_needed);
        QCOMPARE(state_of(dm.folders.database), kStateA);
    }

    // A copy that cannot be made or verified: the copies go, the old folder and setting stay.
    void move_with_an_unreadable_table() {
        TestDb t;
        DataModule& dm = t.dm();
        fill(dm, 3, 2, QStringLiteral("Alt"));
        SettingsFile(settings_file_path(dm.folders.program)).write_folders(dm.folders, {});
        const QString to = t.dir() + QStringLiteral("/neu");
        set_file_operation_probe([&](const char* point) {
            if (qstrcmp(point, "move-copying") != 0)
                return;
            QFile f(t.db_dir() + QStringLiteral("/kunde.db"));
            f.open(QIODevice::WriteOnly | QIODevice::Truncate);
            f.write(QByteArray(4096, 'x'));
        });
        const DbOperationResult r = DBSichernRuecksichern(dm, DbOperation::Move, to);
        set_file_operation_probe({});
        QVERIFY(!r.done);
        QCOMPARE(t.port().texts().value(0),
                 QStringLiteral("Achtung: Beim Schließen der Tabelle Kunde ist ein Fehler "
                                "aufgetreten.\r\nStarten Sie das Programm zur Ausführung dieser "
                                "Funktion mit Administrator-Rechten."));
        QCOMPARE(dm.folders.database, t.db_dir());
        QCOMPARE(ini_value(dm.folders.program, "DBPFAD"), t.db_dir());
        QCOMPARE(QDir(to).entryList(QDir::Files), QStringList());
        QCOMPARE(QDir(t.db_dir()).entryList({"*.db"}, QDir::Files).size(), qsizetype(kTableCount));
    }

    // A process killed anywhere in a restore or a move leaves one complete database: the old
    // one, or the new one in full.
    void killed_midway_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("point");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("in_new_folder");
        const char* const restore_old[] = {"restore-safety-copying", "restore-safety-copied",
                                           "restore-staging"};
        for (const char* p : restore_old)
            QTest::newRow(p) << "restore" << p << kStateB << false;
        for (const char* p : {"restore-marked", "restore-switching", "restore-switched"})
            QTest::newRow(p) << "restore" << p << kStateA << false;
        QTest::newRow("move-copying") << "move"
                                      << "move-copying" << kStateB << false;
        QTest::newRow("move-copied") << "move"
                                     << "move-copied" << kStateB << false;
        QTest::newRow("move-switched") << "move"
                                       << "move-switched" << kStateB << true;
        QTest::newRow("move-removing") << "move"
                                       << "move-removing" << kStateB << true;
    }
    void killed_midway() {
        QFETCH(QString, op);
        QFETCH(QString, point);
        QFETCH(QString, state);
        QFETCH(bool, in_new_folder);
        QString program, db, sub;
        auto t = std::make_unique<TestDb>();
        program = t->dm().folders.program;
        db = t->db_dir();
        fill(t->dm(), 3, 2, QStringLiteral("Alt"));
        sub = DBSichernRuecksichern(t->dm(), DbOperation::Backup, {}).folder;
        fill(t->dm(), 5, 4, QStringLiteral("Neu"));
        t->dm().close_all();
        const QString target = op == u"move" ? t->dir() + QStringLiteral("/neu") : sub;

        QProcess child;
        child.start(QStringLiteral(MAINT_CHILD), {program, db, op, target, point});
        QVERIFY(child.waitForFinished(120000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        const QString active = ini_value(program, "DBPFAD");
        QCOMPARE(active, in_new_folder ? target : db);
        ScriptedPort port;
        {
            DataModule dm(port);
            start_database(dm, {program, {}});
            QCOMPARE(dm.folders.database, active);
        }
        QCOMPARE(state_of(active), state);
        QVERIFY(!QFileInfo::exists(db + QStringLiteral("/_ruecksicherung")));
        Engine e;
        for (Table tb : all_tables())
            QCOMPARE(e.check_table(active + u'/' + table_file(tb)), QStringList());
        e.release_unused();
    }

    void cli_backup_check_and_restore() {
        QTemporaryDir tmp;
        const QString db = tmp.filePath(QStringLiteral("db")), bk = tmp.filePath("bk");
        const QStringList base{"--program-dir", tmp.path(),        "--db", db,
                               "--now",         "05.03.2026 14:07"};
        using velunda::test::run_cli;
        QCOMPARE(run_cli(base + QStringList{"init"}).code, 0);
        auto r = run_cli(base + QStringList{"backup", "--to", bk});
        QCOMPARE(r.code, 1); // the question is answered No without --yes
        r = run_cli(base + QStringList{"--yes", "backup", "--to", bk});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out.trimmed(), bk + QStringLiteral("/2026-03-05-14-07-00"));
        r = run_cli(base + QStringList{"check"});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains(QStringLiteral("reise.db: in Ordnung\n")));
        // A damaged table file is a fault.
        {
            QFile f(db + QStringLiteral("/anlass.db"));
            QVERIFY(f.open(QIODevice::ReadWrite));
            f.seek(4096); // the table's first page
            f.write(QByteArray(64, '\xff'));
        }
        QFile damaged(db + QStringLiteral("/anlass.db"));
        QVERIFY(damaged.open(QIODevice::ReadOnly));
        const QByteArray damaged_bytes = damaged.readAll();
        r = run_cli(base + QStringList{"check"});
        QCOMPARE(r.code, 1);
        QVERIFY(!r.out.contains(QStringLiteral("anlass.db: in Ordnung")));
        r = run_cli(base + QStringList{"--yes", "restore", "--from",
                                       bk + QStringLiteral("/2026-03-05-14-07-00")});
        QCOMPARE(r.code, 0);
        QVERIFY(r.err.contains(QStringLiteral("Achtung: Zum Abschluss der Datenrücksicherung")));
        QCOMPARE(run_cli(base + QStringList{"check"}).code, 0);
        // The damaged table is kept byte for byte in the safety folder.
        QFile kept(r.out.trimmed() + QStringLiteral("/anlass.db"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), damaged_bytes);
    }
};

QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
