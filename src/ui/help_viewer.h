#pragma once

#include <QDialog>

class QTextBrowser;

namespace velunda {

// The help window: one page of the delivered help with links, back and forward.
class HelpViewer : public QDialog {
    Q_OBJECT
public:
    explicit HelpViewer(QWidget* parent = nullptr);
    // Shows a page of the help folder; a missing page or folder is said in the window.
    void show_page(const QString& page);
    QTextBrowser* browser() const { return browser_; }

private:
    QTextBrowser* browser_;
    QString folder_;
};

// Opens the help window on a page (help::kContents, …), reusing the open window.
HelpViewer* show_help(const QString& page, QWidget* parent = nullptr);

} // namespace velunda
