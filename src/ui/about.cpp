/*
 * Builds the about dialog: a title, a product line and a version label above a browser of licence
 * notes, with an OK button that accepts the dialog. The licence notes name Qt, SQLite and
 * libsodium together with their versions. about_licence_text is a free function, so tests can
 * check the same HTML without opening a window.
 */
#include "about.h"

#include "base.h"

#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <sodium.h>
#include <sqlite3.h>

namespace velunda {

// The three placeholders are filled in one arg call in the order Qt, SQLite, libsodium. Each
// version is asked of the linked library at run time.
QString about_licence_text() {
    return QStringLiteral(
               "<p><b>Qt %1</b> &ndash; &copy; The Qt Company Ltd. und andere, verwendet unter "
               "der GNU Lesser General Public License Version 3 (LGPLv3). Der Quelltext von Qt "
               "ist unter <a href=\"https://www.qt.io/download-open-source\">"
               "www.qt.io/download-open-source</a> erhältlich; Qt kann gegen eine eigene "
               "Version ausgetauscht werden.</p>"
               "<p><b>SQLite %2</b> &ndash; gemeinfrei (Public Domain), "
               "<a href=\"https://www.sqlite.org/copyright.html\">www.sqlite.org</a>.</p>"
               "<p><b>libsodium %3</b> &ndash; &copy; Frank Denis, ISC-Lizenz: Die Nutzung, "
               "Veränderung und Weitergabe ist mit oder ohne Gebühr erlaubt, sofern der "
               "Urheberrechtsvermerk und dieser Erlaubnisvermerk erhalten bleiben. Die Software "
               "wird ohne jede Gewährleistung bereitgestellt.</p>")
        .arg(QString::fromLatin1(qVersion()), QString::fromLatin1(sqlite3_libversion()),
             QString::fromLatin1(sodium_version_string()));
}

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(QStringLiteral("Über das Programm"));
    // The title is styled as a link only for its look. NoTextInteraction below keeps it from being
    // clicked or selected, and kAppTitle is escaped because it goes into rich text.
    auto* title =
        new QLabel(QStringLiteral("<a href=\"#\" style=\"font-size:14pt; font-weight:bold\">%1</a>")
                       .arg(kAppTitle.toHtmlEscaped()),
                   this);
    title->setObjectName(QStringLiteral("aboutTitle"));
    title->setTextInteractionFlags(Qt::NoTextInteraction);
    auto* version = new QLabel(QStringLiteral("Version ") + version_text(), this);
    version->setObjectName(QStringLiteral("aboutVersion"));
    auto* product =
        new QLabel(kProductName + QStringLiteral(" &ndash; Reisekostenabrechnung nach deutschem "
                                                 "Reisekostenrecht"),
                   this);
    auto* licences = new QTextBrowser(this);
    licences->setObjectName(QStringLiteral("aboutLicences"));
    // Links in the notes open outside the dialog instead of replacing the browser's content.
    licences->setOpenExternalLinks(true);
    licences->setHtml(about_licence_text());
    licences->setMinimumSize(420, 200);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("aboutOk"));
    // Enter presses OK.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    // Added as title, product, version, so the product line sits above the version although it is
    // created after it.
    for (QLabel* l : {title, product, version}) {
        l->setAlignment(Qt::AlignHCenter);
        layout->addWidget(l);
    }
    layout->addWidget(licences);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
}

} // namespace velunda
