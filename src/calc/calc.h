#pragma once

// Entry point of the calculation layer: attaches its record rules to a data module, and the
// hooks through which it tells the main window what happened.

#include "datamodule.h"

#include <QString>
#include <functional>

namespace velunda {

// The colour of the payout field that change_Mask decides.
enum class PayoutColour {
    Window,  // payout of the primary currency is 0 or more
    LightRed // negative: red 255, green 192, blue 192
};

// What the calculation tells the windows; every hook may stay empty (CLI, tests).
struct CalcHooks {
    // Page lock of the receipt tabs: false before a receipt of T_Ausgaben1 is inserted or
    // edited, true after it was stored, cancelled or deleted.
    std::function<void(bool enabled)> receipt_pages_enabled;
    // After a receipt of T_Ausgaben1 was stored, cancelled or deleted: the main window's
    // must-save state (navigators reduced to "store").
    std::function<void()> receipt_finished;
    // recalc detaches the receipt grid (false) and attaches it again (true).
    std::function<void(bool attached)> receipt_grid_attached;
    // The breakdown of the allowances per day ("Spesensatz:\r\n1. Tag …"), the allowance
    // panel's hint.
    std::function<void(const QString&)> allowance_hint;
    // The station check failed: the text becomes the main window's hint in light red
    // (red 255, green 128, blue 128).
    std::function<void(const QString&)> station_hint;
    // change_Mask: the colour of the payout field after a recalculation.
    std::function<void(PayoutColour)> payout_colour;
};

// Attaches every record rule of the rates and the calculation to the data module's table
// objects (the save rules of T_Spesen1, the expense posting of T_Ausgaben1), so that every
// writer obeys them. Called once after the data module was created (start_database does it);
// a second call does nothing.
void install_calc_rules(DataModule& dm);
CalcHooks& calc_hooks(DataModule& dm);

} // namespace velunda
