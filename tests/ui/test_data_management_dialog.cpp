// The data-management dialog from its menu entry: choosing a table, filtering and counting,
// a filter that is no expression, the export, and the form of entry fields.

#include "data_management_dialog.h"
#include "ui_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

using namespace velunda;

class TestDataManagementDialog : public QObject {
    Q_OBJECT

private slots:
    void journey() {
        test::UiFixture f;
        for (const char* name : {"Golf", "Passat"}) {
            Cursor c(f.dm().engine);
            c.set_path(f.dm().table_path(Table::Fahrzeug));
            c.open();
            c.append();
            c.set_value(u"Mandant", 1);
            c.set_value(u"PKW", QString::fromLatin1(name));
            c.set_value(u"KMStand", 1000);
            c.post();
        }
        f.start();
        QTemporaryDir tmp;
        const QString file = tmp.filePath(QStringLiteral("fahrzeug.txt"));
        f.port().clear();
        bool ran = false;
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<DataManagementDialog*>(QApplication::activeModalWidget());
            QVERIFY(d);
            QCOMPARE(d->windowTitle(), QStringLiteral("Datenverwaltung"));
            QVERIFY(!d->findChild<QPushButton*>(QStringLiteral("dateiAnschauen"))->isVisible());
            auto* tables = d->findChild<QComboBox*>(QStringLiteral("tabellen"));
            tables->setFocus();
            while (tables->currentText() != u"fahrzeug.db")
                QTest::keyClick(tables, Qt::Key_Down);
            auto* count = d->findChild<QLabel*>(QStringLiteral("anzahl"));
            QCOMPARE(count->text(), QStringLiteral("2 Datensätze"));
            auto* filter = d->findChild<QLineEdit*>(QStringLiteral("filter"));
            auto* set = d->findChild<QPushButton*>(QStringLiteral("setzen"));
            QTest::keyClicks(filter, QStringLiteral("PKW = 'Golf'"));
            QTest::mouseClick(set, Qt::LeftButton);
            QCOMPARE(count->text(), QStringLiteral("1 Datensätze"));
            // the form shows the record the table stands on
            auto* pages = d->findChild<QTabWidget*>(QStringLiteral("seiten"));
            pages->setCurrentIndex(1);
            auto* pkw = d->findChild<QLineEdit*>(QStringLiteral("feld_PKW"));
            QVERIFY(pkw);
            QCOMPARE(pkw->text(), QStringLiteral("Golf"));
            QVERIFY(d->findChild<QLineEdit*>(QStringLiteral("feld_auton"))->isReadOnly());
            QVERIFY(d->findChild<QCheckBox*>(QStringLiteral("feld_Public")));
            // no SQL through the filter field
            filter->clear();
            QTest::keyClicks(filter, QStringLiteral("1=1; DROP TABLE fahrzeug"));
            QTest::mouseClick(set, Qt::LeftButton);
            QCOMPARE(count->text(), QStringLiteral("1 Datensätze"));
            d->choose_save_file = [&](const QString&) { return file; };
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("exportiere")),
                              Qt::LeftButton);
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("schliessen")),
                              Qt::LeftButton);
            ran = true;
        });
        f.w->findChild<QAction*>(QStringLiteral("datenverwaltung"))->trigger();
        QVERIFY(ran);
        QCOMPARE(f.messages().size(), 1); // the refused filter
        QVERIFY(f.messages().first().startsWith(QStringLiteral("Velunda Reisekosten: ")));
        QFile in(file);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QCOMPARE(in.readAll().count("\r\n"), 3); // header and both vehicles, filter or not
        QCOMPARE(f.count(Table::Fahrzeug, {}), 2);
    }
};

QTEST_MAIN(TestDataManagementDialog)
#include "test_data_management_dialog.moc"
