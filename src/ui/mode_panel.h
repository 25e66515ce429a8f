#pragma once

#include <QString>
#include <QWidget>

namespace velunda {

// A single-purpose panel that the master-data dialog shows in front of its pages (filter and
// print options, rate update, log-in and user switch, backup). The dialog disables its page
// tabs while a panel is shown and closes with the result the panel reports.
class ModePanel : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // Help page opened by "Hilfe" and F1 while the panel is shown.
    virtual QString help_page() const = 0;
    // Field that takes the focus when the panel is shown; null: the first field.
    virtual QWidget* first_field() { return nullptr; }
    // Asked before the dialog closes by "S&chließen"; false keeps it open.
    virtual bool may_close() { return true; }

signals:
    // The panel's work is done: the dialog closes with this result (QDialog::Accepted/Rejected).
    void finished(int result);
};

// Shows a mode panel modally in a dialog of its own ("S&chließen", "Hilfe", F1) until the panel
// finishes; returns the result it reported. The panel goes back to its caller afterwards.
int run_panel(ModePanel* panel, QWidget* parent);

} // namespace velunda
