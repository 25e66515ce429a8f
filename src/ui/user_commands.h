#pragma once

class QWidget;

namespace velunda {

class MainWindow;
class ModePanel;

// Shows a mode panel in a modal dialog of its own with "S&chließen" below it; the dialog closes
// with the result the panel reports. Returns QDialog::Accepted or QDialog::Rejected.
int run_panel(ModePanel* panel, QWidget* parent);

// The user menu ("wechseln", "neu anlegen", "löschen"), "Importiere Reisen", "Spesensätze
// aktualisieren", the log-in at start and the start-up offer of a waiting rate update file.
void install_user_commands(MainWindow& window);

} // namespace velunda
