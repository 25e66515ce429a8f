// The delivered help pages: every page the program opens exists, every link leads to a page,
// and the pages are found beside the program or in the installed data folder.

#include "help.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace velunda;

namespace {

QString read(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

// Pages the master-data dialog opens for its pages and modes.
const QStringList kDialogPages{"DatensicherungundRegistrierungswiederherstellung.html",
                               "AnmeldenundWechselndesBenutzers.html",
                               "AktualisierungvonReisepauschalen.html",
                               "DruckenderAbrechnung.html",
                               "ExportvonReisedaten.html",
                               "FahrtenbuchDruck.html",
                               "DruckenderBewirtungsbelege.html",
                               "DruckenderReiseubersicht.html",
                               "FilternvonReisen.html",
                               "AllgemeineBedienungdesProgramms.html",
                               "Spesensatze_aktuell.html",
                               "EingabederBenutzerdaten.html",
                               "EingabePflegeundAktualisierungvonReisepauschalen.html",
                               "EingabeundPflegevonReiseanlassen.html",
                               "EingabeundPflegevonStartorten.html",
                               "EingabeundPflegevonKundendaten.html",
                               "EingabevonKundengruppen.html",
                               "EingabevonStandardausgaben.html",
                               "EingabevonFahrzeugen.html",
                               "Programmkonfiguration.html"};

} // namespace

class TestHelp : public QObject {
    Q_OBJECT

    QString folder_ = help_folder(QStringLiteral(VELUNDA_BUILD_DIR));

private slots:
    void build_tree_holds_the_pages() {
        QCOMPARE(folder_, QStringLiteral(VELUNDA_BUILD_DIR "/help"));
    }

    void every_named_page_exists_data() {
        QTest::addColumn<QString>("page");
        for (const QString& p : help_entry_pages() + kDialogPages)
            QTest::newRow(qPrintable(p)) << p;
    }
    void every_named_page_exists() {
        QFETCH(QString, page);
        const QString text = read(folder_ + u'/' + page);
        QVERIFY2(text.contains(QStringLiteral("<html lang=\"de\">")), qPrintable(page));
        QVERIFY(text.contains(QStringLiteral("<h1>")));
        // reachable from the contents page
        QVERIFY2(read(folder_ + u'/' + help::kContents)
                         .contains(QStringLiteral("href=\"") + page + u'"') ||
                     page == help::kContents,
                 qPrintable(page));
    }

    void links_lead_to_pages() {
        static const QRegularExpression href(QStringLiteral("href=\"([^\"#:]+)\""));
        const QStringList pages = QDir(folder_).entryList({QStringLiteral("*.html")});
        QVERIFY(pages.size() >= 26);
        for (const QString& p : pages) {
            auto it = href.globalMatch(read(folder_ + u'/' + p));
            while (it.hasNext()) {
                const QString target = it.next().captured(1);
                QVERIFY2(QFileInfo::exists(folder_ + u'/' + target),
                         qPrintable(p + QStringLiteral(" -> ") + target));
            }
        }
    }

    void lookup_order() {
        QTemporaryDir tmp;
        const QString bin = tmp.filePath(QStringLiteral("bin"));
        const QString share = tmp.filePath(QStringLiteral("share/velunda/help"));
        QDir().mkpath(bin);
        QCOMPARE(help_folder(bin), QString());
        QDir().mkpath(share);
        QFile(share + u'/' + help::kContents).open(QIODevice::WriteOnly);
        QCOMPARE(help_folder(bin), share);
        QDir().mkpath(bin + QStringLiteral("/help"));
        QFile(bin + QStringLiteral("/help/") + help::kContents).open(QIODevice::WriteOnly);
        QCOMPARE(help_folder(bin), bin + QStringLiteral("/help"));
    }
};

QTEST_GUILESS_MAIN(TestHelp)
#include "tst_help.moc"
