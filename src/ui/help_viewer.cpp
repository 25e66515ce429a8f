/*
 * Builds a dialog around a text browser that shows HTML pages from the help folder next to the
 * application, with buttons for the contents page, back, forward and close. The browser's own
 * history drives the back and forward buttons through its availability signals. show_page checks
 * that the page file exists before loading it, and otherwise writes an explanatory page in its
 * place. show_help keeps at most one such window alive, reusing it while it exists.
 */
#include "help_viewer.h"

#include "base.h"
#include "help.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace velunda {

HelpViewer::HelpViewer(QWidget* parent)
    : QDialog(parent), browser_(new QTextBrowser(this)),
      folder_(help_folder(QCoreApplication::applicationDirPath())) {
    setObjectName(QStringLiteral("helpViewer"));
    setWindowTitle(kAppTitle + QStringLiteral(" - Hilfe"));
    browser_->setObjectName(QStringLiteral("helpBrowser"));
    // Links to outside sources open in the system's handler instead of the help window.
    browser_->setOpenExternalLinks(true);
    // Relative page names given to setSource resolve against this folder, so it is set only when a
    // folder was found.
    if (!folder_.isEmpty())
        browser_->setSearchPaths({folder_});
    auto* contents = new QPushButton(QStringLiteral("&Inhalt"), this);
    auto* back = new QPushButton(QStringLiteral("&Zurück"), this);
    auto* forward = new QPushButton(QStringLiteral("&Vorwärts"), this);
    auto* close = new QPushButton(QStringLiteral("&Schließen"), this);
    contents->setObjectName(QStringLiteral("helpContents"));
    back->setObjectName(QStringLiteral("helpBack"));
    forward->setObjectName(QStringLiteral("helpForward"));
    // Both start disabled; the browser's backwardAvailable and forwardAvailable signals turn them
    // on once there is history.
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(contents, &QPushButton::clicked, this, [this] { show_page(help::kContents); });
    connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward, &QPushButton::clicked, browser_, &QTextBrowser::forward);
    connect(browser_, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward, &QPushButton::setEnabled);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(contents);
    buttons->addWidget(back);
    buttons->addWidget(forward);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(browser_);
    layout->addLayout(buttons);
    resize(760, 620);
}

void HelpViewer::show_page(const QString& page) {
    // The page name is joined to the folder, so "x.html" is looked up as "<folder>/x.html".
    if (folder_.isEmpty() || !QFileInfo::exists(folder_ + u'/' + page)) {
        // The page name is HTML-escaped so any markup in it shows as text.
        browser_->setHtml(QStringLiteral("<h2>Hilfe nicht gefunden</h2><p>Die Hilfeseite "
                                         "&bdquo;%1&ldquo; wurde nicht gefunden. Die Hilfedateien "
                                         "gehören in den Ordner <i>help</i> neben dem Programm "
                                         "oder nach <i>share/velunda/help</i>.</p>")
                              .arg(page.toHtmlEscaped()));
        return;
    }
    // The relative URL is found through the search path and enters the browser's history, which
    // feeds back and forward.
    browser_->setSource(QUrl(page));
}

HelpViewer* show_help(const QString& page, QWidget* parent) {
    // QPointer turns null once the dialog is deleted on close, so the next call builds a fresh
    // window; parent is used only at that creation.
    static QPointer<HelpViewer> viewer;
    if (!viewer) {
        viewer = new HelpViewer(parent);
        viewer->setAttribute(Qt::WA_DeleteOnClose);
    }
    viewer->show_page(page);
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
    return viewer;
}

} // namespace velunda
