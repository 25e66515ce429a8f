// The settings file velunda.ini and the database part of a normal start.

#include "session.h"
#include "settings_file.h"
#include "testdb.h"

#include <QSettings>
#include <QtTest>

using namespace velunda;

class TestSettings : public QObject {
    Q_OBJECT

    static QString read_text(const QString& path) {
        // Reads the whole file as UTF-8; if it cannot be opened the result is empty, so a
        // following contains() check fails.
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }

private slots:
    // A fixed clock makes the date written for a missing or unreadable LASTBACKUP predictable;
    // cleanup passes an empty date time to end the fixing before the next test.
    void init() { Clock::set_fixed(QDateTime(QDate(2026, 6, 1), QTime(8, 0))); }
    void cleanup() { Clock::set_fixed({}); }

    void first_start_writes_all_five_keys() {
        QTemporaryDir tmp;
        SettingsFile ini(tmp.filePath(QStringLiteral("velunda.ini")));
        Folders f;
        f.database = QStringLiteral("/daten/db3");
        f.backup = QStringLiteral("/daten/backup3");
        QDate last;
        std::optional<SettingsFile::Position> pos;
        // With no file yet, read() takes today as the last backup, leaves the position empty and
        // the folders as given, and writes the file at once with that date.
        ini.read(f, last, pos);
        QCOMPARE(last, QDate(2026, 6, 1));
        QVERIFY(!pos); // no TOP: the window system places the window
        QCOMPARE(f.database, QStringLiteral("/daten/db3"));
        QVERIFY(read_text(ini.path()).contains(QStringLiteral("LASTBACKUP=01.06.2026")));

        // The clock moves on eight days so that a write storing today instead of the given date
        // would show below.
        Clock::set_fixed(QDateTime(QDate(2026, 6, 9), QTime(8, 0)));
        // The pair is top first, then left, as the read-back below shows.
        ini.write(f, last, {120, 40});
        QSettings s(ini.path(), QSettings::IniFormat);
        // All five keys go into the single PROGRAMM group: the three checked here and the two for
        // the window position.
        QCOMPARE(s.childGroups(), QStringList{"PROGRAMM"});
        s.beginGroup(QStringLiteral("PROGRAMM"));
        QCOMPARE(s.childKeys().size(), 5);
        QCOMPARE(s.value("LASTBACKUP").toString(), QStringLiteral("01.06.2026"));
        QCOMPARE(s.value("DBPFAD").toString(), QStringLiteral("/daten/db3"));
        QCOMPARE(s.value("BACKUPPFAD").toString(), QStringLiteral("/daten/backup3"));

        // A fresh Folders shows that the database folder is taken from the file and not kept from
        // the caller.
        Folders g;
        ini.read(g, last, pos);
        QVERIFY(pos);
        QCOMPARE(pos->top, 120);
        QCOMPARE(pos->left, 40);
        QCOMPARE(g.database, QStringLiteral("/daten/db3"));
        QCOMPARE(last, QDate(2026, 6, 1));
    }

    // left is the expected left edge, or -1 where the row does not check the position; the
    // position preset before reading has left 99.
    void unreadable_values_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QDate>("last_backup");
        QTest::addColumn<int>("left");
        // A date in ISO form is not the dd.MM.yyyy form the file uses, so today replaces it.
        QTest::newRow("date in another format")
            << QByteArray("[PROGRAMM]\nLASTBACKUP=2026-01-05\nTOP=5\nLEFT=7\n") << QDate(2026, 6, 1)
            << 7;
        // LEFT=x cannot be read as a number, so the preset left of 99 stays.
        QTest::newRow("empty date")
            << QByteArray("[PROGRAMM]\nLASTBACKUP=\nTOP=5\nLEFT=x\n") << QDate(2026, 6, 1) << 99;
        QTest::newRow("valid") << QByteArray("[PROGRAMM]\nLASTBACKUP=24.12.2025\nTOP=5\nLEFT=7\n")
                               << QDate(2025, 12, 24) << 7;
        QTest::newRow("garbage") << QByteArray("\x01\x02[[[==\xff\xfe\nTOP\n", 14)
                                 << QDate(2026, 6, 1) << -1;
    }

    void unreadable_values() {
        QFETCH(QByteArray, content);
        QFETCH(QDate, last_backup);
        QFETCH(int, left);
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QStringLiteral("velunda.ini"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        Folders folders;
        folders.database = QStringLiteral("/standard/db3");
        QDate last;
        // A preset position lets the test see which of its fields read() overwrites.
        std::optional<SettingsFile::Position> pos = SettingsFile::Position{1, 99};
        SettingsFile(path).read(folders, last, pos);
        QCOMPARE(last, last_backup);
        // None of the files names DBPFAD, so the caller's database folder stays in every row.
        QCOMPARE(folders.database, QStringLiteral("/standard/db3"));
        if (left >= 0)
            QCOMPARE(pos->left, left);
        // An unreadable date is replaced at once.
        QVERIFY(
            read_text(path).contains(QStringLiteral("LASTBACKUP=") + last.toString("dd.MM.yyyy")));
    }

    // The settings file sits beside the program when that folder is writable, otherwise in a
    // Velunda Reisekosten folder under XDG_CONFIG_HOME.
    void settings_file_beside_the_program_or_in_the_user_folder() {
        QTemporaryDir tmp;
        QCOMPARE(settings_file_path(tmp.path()), tmp.filePath(QStringLiteral("velunda.ini")));
        QTemporaryDir home;
        qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
        const QString locked = tmp.filePath(QStringLiteral("locked"));
        QDir().mkdir(locked);
        // Read and execute for the owner only make the folder unwritable; the probe write checks
        // that, since a super-user may write there anyway.
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
        if (QFile f(locked + QStringLiteral("/probe")); f.open(QIODevice::WriteOnly))
            QSKIP("the folder is writable anyway (super-user)");
        QCOMPARE(settings_file_path(locked),
                 home.path() + QStringLiteral("/Velunda Reisekosten/velunda.ini"));
        qunsetenv("XDG_CONFIG_HOME");
    }

    // The program finds its delivered files relative to its own folder: beside it (build tree, a
    // copied installation) or in ../share/velunda (installed package).
    void delivered_files_and_settings_by_layout_data() {
        // ini_beside tells whether velunda.ini and the default image folder stay beside the
        // program or move to the user and all-users folders.
        QTest::addColumn<QStringList>("dirs");
        QTest::addColumn<QString>("delivered");
        QTest::addColumn<bool>("ini_beside");
        QTest::newRow("build tree") << QStringList{"bin/ini"} << "bin/" << true;
        QTest::newRow("installed")
            << QStringList{"bin", "share/velunda/ini"} << "share/velunda/" << false;
        // An ini folder beside the program wins over a share folder.
        QTest::newRow("copy beside a share folder")
            << QStringList{"bin/ini", "share/velunda/ini"} << "bin/" << true;
        // Without any ini folder the program folder itself is taken.
        QTest::newRow("nothing delivered") << QStringList{"bin"} << "bin/" << true;
    }

    void delivered_files_and_settings_by_layout() {
        QFETCH(QStringList, dirs);
        QFETCH(QString, delivered);
        QFETCH(bool, ini_beside);
        QTemporaryDir root, home;
        for (const QString& d : dirs)
            QVERIFY(QDir().mkpath(root.filePath(d)));
        const QString bin = root.filePath(QStringLiteral("bin"));
        // A trailing slash on the program folder gives the same result.
        QCOMPARE(delivered_folder(bin), root.filePath(delivered));
        QCOMPARE(delivered_folder(bin + u'/'), root.filePath(delivered));
        QCOMPARE(delivered_rate_table(bin), root.filePath(delivered) + "ini/spesen.db");
        qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
        // Also as super-user nothing is written into an installed program folder.
        QCOMPARE(settings_file_path(bin),
                 ini_beside ? bin + QStringLiteral("/velunda.ini")
                            : home.path() + QStringLiteral("/Velunda Reisekosten/velunda.ini"));
        qunsetenv("XDG_CONFIG_HOME");
        // ALLUSERSPROFILE points to the same folder, so the installed layout's image folder lands
        // there.
        qputenv("ALLUSERSPROFILE", home.path().toUtf8());
        QCOMPARE(default_folders(bin).images,
                 ini_beside ? bin + QStringLiteral("/images/")
                            : home.path() + QStringLiteral("/Velunda Reisekosten/images/"));
        qunsetenv("ALLUSERSPROFILE");
        // None of the calls above may leave any file, hidden or not, in the program folder.
        QCOMPARE(QDir(bin).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // Without a settings file, start_database puts db3 and backup3 under the all-users folder,
    // creates the tables, takes today as last backup and user 1, shows nothing and writes
    // velunda.ini beside the program.
    void normal_start_under_the_all_users_folder() {
        QTemporaryDir program, all;
        qputenv("ALLUSERSPROFILE", all.path().toUtf8());
        ScriptedPort port;
        {
            DataModule dm(port);
            start_database(dm, {program.path(), {}});
            QCOMPARE(dm.folders.database, all.path() + QStringLiteral("/Velunda Reisekosten/db3"));
            QVERIFY(QFileInfo(all.path() + QStringLiteral("/Velunda Reisekosten/backup3")).isDir());
            QVERIFY(QFileInfo::exists(dm.folders.database + QStringLiteral("/stamm.db")));
            QCOMPARE(dm.last_backup, QDate(2026, 6, 1));
            QCOMPARE(dm.current_user, 1);
        }
        qunsetenv("ALLUSERSPROFILE");
        QVERIFY(port.shown.empty());
        QVERIFY(QFileInfo::exists(program.filePath(QStringLiteral("velunda.ini"))));
    }

    // /proc does not allow new folders, so creating the configured database folder fails and the
    // start falls back to the default under the all-users folder with one error message.
    void settings_naming_a_folder_that_cannot_exist() {
        QTemporaryDir program, all;
        qputenv("ALLUSERSPROFILE", all.path().toUtf8());
        QFile f(program.filePath(QStringLiteral("velunda.ini")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[PROGRAMM]\nDBPFAD=/proc/kein/laufwerk\nLASTBACKUP=01.05.2026\n");
        f.close();
        ScriptedPort port;
        {
            DataModule dm(port);
            start_database(dm, {program.path(), {}});
            QCOMPARE(dm.folders.database, all.path() + QStringLiteral("/Velunda Reisekosten/db3"));
        }
        qunsetenv("ALLUSERSPROFILE");
        QCOMPARE(port.texts(), QStringList{"Fehler: Verzeichnis '/proc/kein/laufwerk' kann nicht "
                                           "erstellt werden.\r\nBenutze Standard-Verzeichnis."});
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
