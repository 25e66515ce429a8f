// The help window and the program information.

#include "about.h"
#include "base.h"
#include "help.h"
#include "help_viewer.h"

#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QtTest>

using namespace velunda;

class TestHelpAbout : public QObject {
    Q_OBJECT

private slots:
    // Each row pairs a page constant with the heading of its page; the expected window title is
    // that heading plus the program suffix.
    void help_opens_on_the_topic_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("title");
        QTest::newRow("index") << help::kContents << "Inhalt der Hilfe";
        QTest::newRow("trips") << help::kTrips << "Anlegen und Pflegen von Reisen";
        QTest::newRow("expenses") << help::kExpenses << "Erfassen der Einzelauslagen";
        QTest::newRow("logbook") << help::kLogbook << "Fahrtenbuch führen";
        QTest::newRow("faq") << help::kFaq << "Häufig gestellte Fragen";
    }
    void help_opens_on_the_topic() {
        QFETCH(QString, page);
        QFETCH(QString, title);
        // show_help returns the viewer it made visible; the same pointer is used for every later
        // check of the row.
        HelpViewer* v = show_help(page);
        QVERIFY(v->isVisible());
        QCOMPARE(v->browser()->source().fileName(), page);
        // For the "faq" row the expected title is "Häufig gestellte Fragen – Velunda Reisekosten",
        // with an en dash between heading and suffix.
        QCOMPARE(v->browser()->documentTitle(),
                 title + QStringLiteral(" \u2013 Velunda Reisekosten"));
        QCOMPARE(show_help(page), v); // one help window
        // the shared style sheet of the pages is applied
        const QTextBlock heading = v->browser()->document()->findBlockByNumber(1);
        // Block 1 must be a level-1 heading in the colour the style sheet gives.
        QCOMPARE(heading.blockFormat().headingLevel(), 1);
        QCOMPARE(heading.charFormat().foreground().color(), QColor(0x99, 0x00, 0x00));
    }

    void links_and_back() {
        HelpViewer* v = show_help(help::kContents);
        auto* back = v->findChild<QPushButton*>(QStringLiteral("helpBack"));
        // Setting the source directly acts as following a link; the contents page goes on the
        // history, which enables the back button.
        v->browser()->setSource(QUrl(help::kQuickGuide));
        QCOMPARE(v->browser()->source().fileName(), help::kQuickGuide);
        QVERIFY(back->isEnabled());
        back->click();
        QCOMPARE(v->browser()->source().fileName(), help::kContents);
        v->close();
    }

    void missing_page_is_said() {
        HelpViewer v;
        // A viewer made on the stack is enough here: an unknown file name is reported inside the
        // browser text, in German quotation marks, instead of leaving the page blank.
        v.show_page(QStringLiteral("Gibtsnicht.html"));
        QVERIFY(v.browser()->toPlainText().contains(
            QStringLiteral("Die Hilfeseite \u201EGibtsnicht.html\u201C wurde nicht gefunden.")));
    }

    void about_shows_version_and_licences() {
        AboutDialog d;
        d.show();
        QCOMPARE(d.windowTitle(), QStringLiteral("Über das Programm"));
        QCOMPARE(d.findChild<QLabel*>(QStringLiteral("aboutVersion"))->text(),
                 QStringLiteral("Version ") + version_text());
        // Only the prefix of version_text is fixed; what follows "Build " is not checked.
        QVERIFY(version_text().startsWith(QStringLiteral("1.0.0 Build ")));
        QVERIFY(d.findChild<QLabel*>(QStringLiteral("aboutTitle"))->text().contains(kAppTitle));
        const QString lic =
            d.findChild<QTextBrowser*>(QStringLiteral("aboutLicences"))->toPlainText();
        // Each fragment is also the failure message, so a missing licence entry is named in the
        // test output.
        for (const char* s :
             {"Qt 6.", "LGPLv3", "SQLite 3.", "Public Domain", "libsodium 1.", "ISC-Lizenz"})
            QVERIFY2(lic.contains(QLatin1String(s)), s);
        // Escape must close the dialog; the check reads its visibility, not a result code.
        QTest::keyClick(&d, Qt::Key_Escape);
        QVERIFY(!d.isVisible());
    }
};

QTEST_MAIN(TestHelpAbout)
#include "test_help_about.moc"
