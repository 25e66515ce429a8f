// The backup mode: the menu entries open it with the chosen function in front; a backup is
// made into a new subfolder and a refresh pass follows; a refused restore keeps it open.

#include "backup_panel.h"
#include "ui_fixture.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

using namespace velunda;

namespace {

// Runs `step` once the modal panel dialog is shown.
void when_shown(std::function<void(QDialog&, BackupPanel&)> step) {
    // A zero-delay timer runs once the event loop turns again, which happens inside the modal
    // dialog's own loop started by the trigger. The step then finds the dialog as the active modal
    // widget.
    QTimer::singleShot(0, [step] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(d);
        auto* p = d->findChild<BackupPanel*>();
        QVERIFY(p);
        step(*d, *p);
    });
}

} // namespace

class TestBackupPanel : public QObject {
    Q_OBJECT

private slots:
    void backup_from_the_menu() {
        test::UiFixture f;
        f.start();
        QTemporaryDir target;
        f.port().clear();
        // The next question the port receives is answered Yes.
        f.port().answer_next(Answer::Yes);
        bool shown = false;
        when_shown([&](QDialog&, BackupPanel& p) {
            shown = true;
            auto* b = p.findChild<QPushButton*>(QStringLiteral("sicherungButton"));
            auto* r = p.findChild<QPushButton*>(QStringLiteral("ruecksicherungButton"));
            QVERIFY(b->isEnabled());
            QVERIFY(!r->isEnabled());
            // Opened by the backup entry, only the backup button is enabled, and it is set in
            // bold. The database path field shows the configured database folder.
            QVERIFY(b->styleSheet().contains(QStringLiteral("bold")));
            QVERIFY(b->isVisible());
            QCOMPARE(p.findChild<QLineEdit*>(QStringLiteral("datenbankpfad"))->text(),
                     f.dm().folders.database);
            // Replacing choose_folder skips the folder dialog and backs up into the temporary
            // target.
            p.choose_folder = [&](const QString&) { return target.path(); };
            QTest::mouseClick(b, Qt::LeftButton);
        });
        // trigger returns only after the modal dialog has closed, so the checks below see the
        // finished backup.
        f.w->findChild<QAction*>(QStringLiteral("sicherung"))->trigger();
        QVERIFY(shown);
        QCOMPARE(f.messages().value(1),
                 QStringLiteral("Achtung: Backup der Datenbank erfolgreich."));
        const QStringList subs = QDir(target.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // The backup goes into one new subfolder named by date and time, here 2026-03-02-10-00-00,
        // and the chosen target becomes the remembered backup folder.
        QCOMPARE(subs, QStringList{QStringLiteral("2026-03-02-10-00-00")});
        QVERIFY(QFileInfo::exists(target.path() + QStringLiteral("/2026-03-02-10-00-00/reise.db")));
        QCOMPARE(f.dm().folders.backup, target.path());
        // A refresh is pending and its timer runs, and the panel no longer counts as an open
        // master dialog.
        QVERIFY(f.c().service().reinit_pending());
        QVERIFY(f.w->init_timer.isActive()); // the refresh pass follows
        QVERIFY(!f.w->master_dialog_open);
    }

    void refused_restore_stays_open() {
        test::UiFixture f;
        f.start();
        QTemporaryDir empty;
        f.port().clear();
        f.port().answer_next(Answer::Yes);
        bool closed_by_user = false;
        when_shown([&](QDialog& d, BackupPanel& p) {
            auto* r = p.findChild<QPushButton*>(QStringLiteral("ruecksicherungButton"));
            QVERIFY(r->isEnabled());
            QVERIFY(!p.findChild<QPushButton*>(QStringLiteral("sicherungButton"))->isEnabled());
            // An empty folder holds no backup, so the restore is refused, yet the dialog stays
            // visible. Escape then closes it.
            p.choose_folder = [&](const QString&) { return empty.path(); };
            QTest::mouseClick(r, Qt::LeftButton);
            QVERIFY(d.isVisible());
            closed_by_user = true;
            QTest::keyClick(&d, Qt::Key_Escape);
        });
        f.w->findChild<QAction*>(QStringLiteral("ruecksicherung"))->trigger();
        QVERIFY(closed_by_user);
        // Exactly two messages appear: the confirmation before restoring and the error that no
        // backup was found. No restart is requested.
        QCOMPARE(f.messages(),
                 (QStringList{QStringLiteral("Achtung: Diese Funktion spielt eine Sicherung der "
                                             "Datenbank zurück.\r\nDabei werden alle inzwischen "
                                             "eingegebenen Daten überschrieben.\r\nFortfahren?"),
                              QStringLiteral("Fehler: In dem angegebenen Verzeichnis konnte keine "
                                             "Sicherung der Datenbank gefunden werden.")}));
        QVERIFY(!f.w->restart_requested);
    }

    // Every deferred pass arms the silent update check again.
    void update_timer_after_each_pass() {
        test::UiFixture f;
        f.start();
        auto* t = f.w->findChild<QTimer*>(QStringLiteral("updateTimer"));
        // With the update timer stopped, one deferred pass must start it again at 10000 ms.
        t->stop();
        f.w->deferred_pass();
        QVERIFY(t->isActive());
        QCOMPARE(t->interval(), 10000);
    }
};

QTEST_MAIN(TestBackupPanel)
#include "test_backup_panel.moc"
