#pragma once

namespace velunda {

class DataModule;
class MainWindow;

// Makes the master-data dialog of the main window and connects it: the master-data commands
// (Ctrl+1 … Ctrl+8, "Grund&einstellungen"), the pick buttons of the trip form and the user-data
// page that the start-up check opens.
void install_master_data(MainWindow& w, DataModule& dm);

} // namespace velunda
