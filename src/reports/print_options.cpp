/*
 * Works out the selection panel's form and defaults without any widgets. panel_form maps each use
 * to its captions, heading, help page and the groups it shows. Each time the panel is shown,
 * prepare_choice fills an empty period and print date, clears the criteria and calls
 * propose_print_options for the user's stored print settings. panel_lists reads the customer,
 * group and vehicle lists through cursors of its own.
 */
#include "print_options.h"

#include "base.h"

#include <functional>

namespace velunda::reports {

namespace {
const QString kPrintCaption = QStringLiteral("Drucken");
const QString kPeriod = QStringLiteral("Zeitraum festlegen");
} // namespace

PanelForm panel_form(PanelUse use, bool preview) {
    PanelForm f;
    switch (use) {
    case PanelUse::TripFilter:
        f.caption = QStringLiteral("Filter einschalten");
        f.heading = QStringLiteral("Filterkriterien");
        f.help_page = QStringLiteral("FilternvonReisen.html");
        break;
    case PanelUse::Accounting:
    case PanelUse::CurrentTrip:
        f.caption = kPrintCaption;
        f.heading = kPeriod;
        // Accounting and the current trip share one form. Only they offer the page-format group,
        // and only when the panel is opened for a preview.
        f.print_options = true;
        // the print items use the format chosen in the last preview
        f.page_format = preview;
        f.help_page = QStringLiteral("DruckenderAbrechnung.html");
        break;
    case PanelUse::Overview:
        f.caption = kPrintCaption;
        f.heading = QStringLiteral("Aufstellungszeitraum");
        f.help_page = QStringLiteral("DruckenderReiseubersicht.html");
        break;
    case PanelUse::Hospitality:
        f.caption = kPrintCaption;
        f.heading = kPeriod;
        f.print_options = true;
        f.help_page = QStringLiteral("DruckenderBewirtungsbelege.html");
        break;
    case PanelUse::Export:
        f.caption = QStringLiteral("Datenexport");
        f.heading = kPeriod;
        // Export hides the not-printed and not-received criteria and shows the export format group
        // instead.
        f.criteria = false;
        f.export_format = true;
        f.help_page = QStringLiteral("ExportvonReisedaten.html");
        break;
    case PanelUse::Logbook:
        f.caption = kPrintCaption;
        f.heading = kPeriod;
        f.vehicle = true;
        f.help_page = QStringLiteral("FahrtenbuchDruck.html");
        break;
    }
    return f;
}

void propose_print_options(PrintOptions& o, const Rec& user) {
    // An empty setting yields the default passed in, otherwise the stored flag. So a user with no
    // Einzeldruck value gets the listing proposed, while an empty BV_aktiv leaves the bank block
    // off.
    auto setting = [&](const char* name, bool fresh) {
        return user.empty(name) ? fresh : user.flag(name);
    };
    o.listing = setting("Einzeldruck", true);
    o.invoice = setting("Rechnungsdruck", true);
    o.cash = setting("Bardruck", true);
    o.allowances = setting("Spesendruck", true);
    o.vehicle_always = setting("PKW_ImmerDrucken", false);
    o.bank = setting("BV_aktiv", false);
}

void prepare_choice(PanelChoice& c, const Rec& user, const QDate& today) {
    Selection& s = c.options.selection;
    if (!s.from.isValid())
        s.from = QDate(today.year(), today.month(), 1);
    if (!s.to.isValid())
        s.to = today;
    // The criteria are cleared on every showing, unlike the period and the print date, which are
    // kept once set.
    s.not_printed = s.not_received = false;
    propose_print_options(c.options, user);
    if (!c.options.print_date.isValid())
        c.options.print_date = today;
    // Landscape follows Querdruck only on the first showing. After that the latch is set and
    // landscape keeps its value between uses.
    if (!c.page_format_chosen) {
        c.options.landscape = user.flag("Querdruck");
        c.page_format_chosen = true;
    }
}

PanelLists panel_lists(DataModule& dm, int user) {
    // a cursor of its own for each list: the window's cursors stay where the user left them
    auto read = [&](Table t, const QString& filter, const std::function<QString(Cursor&)>& text) {
        Cursor c(dm.engine);
        c.set_path(dm.table_path(t));
        c.set_filter(filter);
        c.open();
        QStringList l;
        // Each text is trimmed, and blanks and duplicates are dropped before the German sort.
        for (c.first(); !c.eof(); c.next())
            if (const QString s = text(c).trimmed(); !s.isEmpty() && !l.contains(s))
                l << s;
        sort_german(l);
        return l;
    };
    PanelLists p;
    const QString own = QStringLiteral("Mandant = %1").arg(user);
    // Customers and vehicles include other users' public records; customer groups are restricted
    // to the user's own.
    const QString visible = QStringLiteral("(Mandant = %1 or Public = 'True')").arg(user);
    p.customers = read(Table::Kunde, visible, [](Cursor& c) { return c.as_string(u"Kunde"); });
    p.groups = read(Table::Kundengr, own, [](Cursor& c) { return c.as_string(u"Kundengruppe"); });
    p.vehicles =
        read(Table::Fahrzeug, visible + QStringLiteral(" and Aktiv = 'True'"),
             [](Cursor& c) { return c.as_string(u"PKW") + u' ' + c.as_string(u"PKW_KZ"); });
    return p;
}

} // namespace velunda::reports
