#pragma once

// Entry point of the calculation layer: attaches its record rules to a data module.

#include "datamodule.h"

namespace velunda {

// Attaches every record rule of the rates and the calculation to the data module's table
// objects (the save rules of T_Spesen1, the expense posting of T_Ausgaben1), so that every
// writer obeys them. Called once after the data module was created (start_database does it);
// a second call does nothing.
void install_calc_rules(DataModule& dm);

} // namespace velunda
