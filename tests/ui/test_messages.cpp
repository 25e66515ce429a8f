/*
 * Tests the message boxes that BoxPort::message opens. Each test starts a 10 ms timer that looks
 * among the top-level widgets for a visible QMessageBox, works that box and closes it, while
 * message blocks in the box's own loop until then. One test compares the label's text and geometry
 * against the font metrics of each line. The other presses Return and checks the returned answer
 * against the data row.
 */
#include "boxport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QtTest>

using namespace velunda;

// Message boxes show their whole text: lines keep their breaks as written and wrap only when the
// screen is too narrow for them.
class Messages : public QObject {
    Q_OBJECT
private slots:
    void text_fully_readable_data();
    void text_fully_readable();
    void enter_gives_the_default_answer_data();
    void enter_gives_the_default_answer();
};

void Messages::text_fully_readable_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("no printer") << QStringLiteral(
        "Ihr Standarddrucker ist nicht erreichbar oder es ist kein Drucker "
        "installiert.\r\nSchließen Sie den Drucker an den PC an bzw. "
        "installieren Sie einen Drucker.\r\n\r\nDie Programm-Druckfunktionen "
        "sind erst nach Aktivierung des Druckers und\r\neinem Programmneustart "
        "aktiv.");
    QTest::newRow("short") << QStringLiteral("Datensatz löschen?");
    QTest::newRow("a path wider than the screen")
        << QStringLiteral("Die Datei kann nicht geöffnet werden:\r\n/home/") +
               QStringLiteral("Reisekosten/").repeated(12) + QStringLiteral("reise.db");
    QTest::newRow("wider than the screen")
        << QStringLiteral("Reisestation ").repeated(40).trimmed() +
               QStringLiteral("\r\nBitte überprüfen.");
}

void Messages::text_fully_readable() {
    QFETCH(QString, text);
    // The label shows CR LF line ends as plain line breaks, so the expected text uses "\n" and is
    // split on it below.
    const QString shown = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // what the box shows, measured while it is open
    struct Shown {
        QString text;
        QRect label;
        int box_width = 0, screen = 0, needed = 0, narrowest = 0;
        bool word_wrap = false;
        QFont font;
    } m;
    QTimer poll;
    poll.setInterval(10);
    // Runs inside the box's modal loop. It stops the timer before closing the box so the measuring
    // happens once, and the readings stay in m for the checks after message returns.
    connect(&poll, &QTimer::timeout, this, [&] {
        QMessageBox* box = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible())
                box = b;
        if (!box)
            return;
        poll.stop();
        // Makes the layout settle so the label and box sizes are final before they are read.
        box->layout()->activate();
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            m.text = label->text();
            // The position comes from the geometry and the size from the contents rectangle, so
            // frame margins are not counted as room for text.
            m.label = QRect(label->geometry().topLeft(), label->contentsRect().size());
            m.word_wrap = label->wordWrap();
            // With word wrap this is the height the text needs at the label's actual width;
            // without it, the height of the unbroken text.
            m.needed =
                m.word_wrap ? label->heightForWidth(label->width()) : label->sizeHint().height();
            m.font = label->font();
            m.narrowest = label->minimumSizeHint().width();
        }
        m.box_width = box->width();
        m.screen = box->screen()->availableGeometry().width();
        // Closing through a button ends the modal loop so port.message returns.
        box->buttons().first()->click();
    });
    poll.start();
    BoxPort port;
    port.message(QStringLiteral("Velunda Reisekosten - Fehlermeldung"), text);
    poll.stop();

    QCOMPARE(m.text, shown);
    QVERIFY2(m.box_width < m.screen, qPrintable(QString::number(m.box_width)));
    QVERIFY(m.label.right() < m.box_width);
    const QFontMetrics fm(m.font);
    bool wraps = false;
    for (const QString& line : shown.split(u'\n')) {
        const int w = fm.horizontalAdvance(line);
        // A line that can fit must not be broken; lines close to the screen width are exempt
        // because they may wrap.
        if (w < m.screen - 200) // a line that fits the screen is shown in one piece
            QVERIFY2(w <= m.label.width(),
                     qPrintable(QStringLiteral("%1 > %2: ").arg(w).arg(m.label.width()) + line));
        // Records whether any line is wider than the label and so has to be broken.
        wraps = wraps || w > m.label.width();
    }
    // Checks the implication: a line wider than the label is allowed only when word wrap is on.
    QCOMPARE(m.word_wrap || !wraps, true);
    // no word runs past the label's edge (a word too long for a line is broken)
    QVERIFY2(m.label.width() >= m.narrowest,
             qPrintable(QStringLiteral("%1 < %2").arg(m.label.width()).arg(m.narrowest)));
    // every line, wrapped or not, lies within the label
    QVERIFY2(m.label.height() >= m.needed,
             qPrintable(QStringLiteral("%1 < %2").arg(m.label.height()).arg(m.needed)));
}

void Messages::enter_gives_the_default_answer_data() {
    QTest::addColumn<Buttons>("buttons");
    QTest::addColumn<Answer>("answer");
    QTest::newRow("question") << Buttons::YesNo << Answer::Yes;
    QTest::newRow("before deleting") << Buttons::YesNoDefaultNo << Answer::No;
    QTest::newRow("confirmation") << Buttons::OkCancel << Answer::Ok;
}

void Messages::enter_gives_the_default_answer() {
    QFETCH(Buttons, buttons);
    QTimer poll;
    poll.setInterval(10);
    // Return activates the box's default button. For example, the "before deleting" row with
    // YesNoDefaultNo must give No even though Yes comes first.
    connect(&poll, &QTimer::timeout, this, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) {
                poll.stop();
                QTest::keyClick(b, Qt::Key_Return);
            }
    });
    poll.start();
    BoxPort port;
    // QTEST compares the answer that message returns with the row's "answer" column.
    QTEST(port.message(QStringLiteral("Achtung"), QStringLiteral("Datensatz löschen?"), buttons),
          "answer");
}

QTEST_MAIN(Messages)
#include "test_messages.moc"
