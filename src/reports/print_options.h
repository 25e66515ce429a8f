#pragma once

// The selection panel's rules without its widgets: what the panel shows for each of its uses,
// what it proposes from the user's settings when it is shown, and which help page it opens.

#include "print_run.h"

#include <QString>

namespace velunda::reports {

// What the selection panel is shown for.
enum class PanelUse {
    TripFilter,  // "Filter ein" of the main window
    Accounting,  // "Abrechnung"
    CurrentTrip, // "Abrechnung aktuelle Reise"
    Overview,    // "Reiseübersicht"
    Hospitality, // "Bewirtungsbelege"
    Export,      // "Exportiere Reisen"
    Logbook,     // "Vorschau/Druck Fahrtenbuch"
};

// The export format group, in the order of its items.
enum class ExportFormat { Intern = 0, Excel = 1, Datev = 2 };

// Caption, heading and the groups of the panel shown for one use.
struct PanelForm {
    QString caption, heading, help_page;
    bool criteria = true;       // "noch nicht gedruckte Reisen", "Betrag noch nicht erhalten"
    bool print_options = false; // listing group, extra options, mark box, print date, printer
    bool page_format = false;
    bool export_format = false;
    bool vehicle = false; // the logbook's vehicle; "&Weiter" waits for a choice
};

PanelForm panel_form(PanelUse use, bool preview);

// Everything the panel holds. The panel keeps it between its uses: the period, the page and
// export format, the print date.
struct PanelChoice {
    PrintOptions options;
    ExportFormat export_format = ExportFormat::Excel;
    bool page_format_chosen = false;
    QString vehicle;
};

// The panel being shown: an empty from date becomes the first day of the current month, an
// empty to date today; the criteria are cleared; the print options are proposed from the user's
// settings; an empty print date becomes today; a page format not chosen yet follows
// `Querdruck`.
void prepare_choice(PanelChoice& c, const Rec& user, const QDate& today);

// The proposals of the user's settings alone (listing and its three kinds of items, vehicle,
// bank details); an empty setting proposes what a new user's record holds.
void propose_print_options(PrintOptions& o, const Rec& user);

// The panel's lists, in German order: the customers the user sees (own or public), the user's
// customer groups, and the active vehicles the user sees ("PKW Kennzeichen").
struct PanelLists {
    QStringList customers, groups, vehicles;
};
PanelLists panel_lists(DataModule& dm, int user);

} // namespace velunda::reports
