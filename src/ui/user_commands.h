#pragma once

namespace velunda {

class MainWindow;

// The user menu ("wechseln", "neu anlegen", "löschen"), "Importiere Reisen", "Spesensätze
// aktualisieren", the log-in at start and the start-up offer of a waiting rate update file.
void install_user_commands(MainWindow& window);

} // namespace velunda
