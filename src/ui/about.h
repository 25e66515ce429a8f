#pragma once

#include <QDialog>

namespace velunda {

// "Über das Programm": title, version text and the licences of the libraries the program uses.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);
};

// The text of the licence notes, also for tests.
QString about_licence_text();

} // namespace velunda
