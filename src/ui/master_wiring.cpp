/*
 * Creates the main window's master-data dialog and hooks it into the window. Numbered menu actions
 * and the settings action open its pages. The trip form's pick buttons open a page in picking mode
 * and copy the chosen value into the trip or station record. The settings page's folder button
 * moves the database or chooses another one. The dialog reads the current trip and station through
 * lambdas over the data module's cursors, so it sees whichever record is current when it calls
 * them. Every page opening goes through open_page, which holds the window's master_dialog_open
 * flag up while the modal run lasts.
 */
#include "master_wiring.h"

#include "controller.h"
#include "expense_area.h"
#include "grid_model.h"
#include "main_window.h"
#include "master_data_dialog.h"
#include "master_page.h"
#include "trip_form.h"

#include "backup.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QTabWidget>

namespace velunda {

namespace {

// Gives empty text when the cursor is closed or has no record, so the dialog's current-value
// callbacks can run at any moment without reading a missing row.
QString field_of(Cursor& c, QStringView field) {
    return c.is_open() && !c.is_empty() ? c.as_string(field) : QString();
}

// Shows the dialog on a page; the main window waits with its re-initialisation meanwhile.
int open_page(MainWindow& w, MasterDataDialog* dlg, int page, bool edit, bool picking) {
    // exec_page blocks, so the flag covers the dialog's whole time on screen. picking is reset
    // afterwards so that a later plain menu opening does not act as a pick.
    w.master_dialog_open = true;
    dlg->picking = picking;
    const int r = dlg->exec_page(page, edit);
    dlg->picking = false;
    w.master_dialog_open = false;
    return r;
}

// A pick button: the dialog opens on the page, and the record chosen there goes into the field.
void pick(MainWindow& w, MasterDataDialog* dlg, int page) {
    DataModule& dm = dlg->dm();
    Controller& c = w.ctl();
    // The Spesen page is opened with its list box checked.
    if (page == PageSpesen)
        dlg->page(PageSpesen)->list_box()->setChecked(true);
    open_page(w, dlg, page, false, true);
    const QString v = dlg->picked();
    // An empty pick means the dialog closed without a choice, so nothing is written.
    if (v.isEmpty())
        return;
    TripForm& f = *w.findChild<TripForm*>();
    // Customer, country and occasion go into the station record; vehicle and start place go into
    // the trip record.
    const bool station = page == PageKunden || page == PageSpesen || page == PageAnlass;
    Cursor& r = station ? dm.T_ReiseStation1 : dm.T_Reise1;
    // Values are written only into a record that is already in edit mode; a pick made while
    // browsing changes nothing.
    if (!r.is_open() || !r.editing())
        return;
    std::optional<TripForm::Field> field;
    // The writes run inside the controller's guard, and field remembers which form field to focus
    // afterwards. A customer also sets the form text and calls customer_chosen(false); a vehicle
    // also passes the value to set_FahrzeugTyp.
    c.guarded([&] {
        switch (page) {
        case PageKunden:
            f.set_field_text(TripForm::Kunde, v);
            r.set_value(u"Kunde", v);
            c.customer_chosen(false);
            field = TripForm::Kunde;
            break;
        case PageSpesen:
            r.set_value(u"Land", v);
            field = TripForm::Land;
            break;
        case PageAnlass:
            r.set_value(u"Reiseanlass", v);
            field = TripForm::Anlass;
            break;
        case PageFahrzeuge:
            r.set_value(u"PKW", v);
            c.set_FahrzeugTyp(v);
            field = TripForm::Pkw;
            break;
        case PageStartort:
            r.set_value(u"Startort", v);
            field = TripForm::Startort;
            break;
        }
    });
    // The bindings re-read the cursor so the bound controls show the new values. A page outside
    // the switch leaves field empty, so the focus stays where it was.
    c.bindings().read(r);
    if (field)
        f.focus_field(*field);
}

// The folder button of the settings page: the database files move to another folder, or another
// database folder is chosen; the tables are open again afterwards unless the program restarts.
void relocate(MainWindow& w, MasterDataDialog* dlg, bool move) {
    Controller& c = w.ctl();
    DataModule& dm = dlg->dm();
    const DbOperation op = move ? DbOperation::Move : DbOperation::Select;
    // no refresh pass touches the tables meanwhile
    w.init_timer.stop();
    w.currency_timer.stop();
    // If the user declines the confirmation, the init timer starts again and nothing else happens.
    if (!confirm_db_operation(dm.port(), op)) {
        w.init_timer.start();
        return;
    }
    // A choose_folder callback, when set, takes the place of the folder dialog; both start at the
    // current database folder. An empty answer counts as a cancel.
    const QString dir = dlg->choose_folder
                            ? dlg->choose_folder(dm.folders.database)
                            : QFileDialog::getExistingDirectory(
                                  dlg, QStringLiteral("Datenbankverzeichnis"), dm.folders.database);
    if (dir.isEmpty()) {
        w.init_timer.start();
        return;
    }
    release_grid_files(&w); // the dialog's grids and the window's
    // Runs only after the grids have released their files.
    const DbOperationResult r = DBSichernRuecksichern(dm, op, dir);
    // A result that needs a restart ends the event loop with code 0 and sets restart_requested;
    // nothing is reopened here.
    if (r.restart) {
        w.restart_requested = true;
        QCoreApplication::exit(0);
        return;
    }
    // When the new database needs a log-in and either ask_login is unset or it returns false, the
    // program exits with code 1 and sets startup_failed.
    if (r.done && r.login_needed && !(dlg->ask_login && dlg->ask_login(dm.current_user))) {
        // nobody may work in the chosen database without its password
        w.startup_failed = true;
        QCoreApplication::exit(1);
        return;
    }
    // After a successful operation a reinitialisation is flagged and all data is marked stale, so
    // the next pass of the restarted timers reloads from the chosen database.
    if (r.done) {
        c.service().set_reinit_pending(true);
        c.service().mark_all_stale();
    }
    w.init_timer.start();
    w.currency_timer.start();
}

} // namespace

void install_master_data(MainWindow& w, DataModule& dm) {
    Controller& c = w.ctl();
    // The dialog is parented to the window. The lambdas below capture w, dm and st by reference,
    // so those objects must outlive the dialog.
    auto* dlg = new MasterDataDialog(dm, w.window_port(), &w);
    Cursor& st = dm.T_ReiseStation1;
    // These callbacks read the cursors at call time. They return empty text, or an invalid date
    // for station_date, when there is no record.
    dlg->current.kunde = [&st] { return field_of(st, u"Kunde"); };
    dlg->current.kundengruppe = [&st] { return field_of(st, u"Kundengruppe"); };
    dlg->current.land = [&st] { return field_of(st, u"Land"); };
    dlg->current.startort = [&dm] { return field_of(dm.T_Reise1, u"Startort"); };
    dlg->current.station_date = [&st] {
        return st.is_open() && !st.is_empty() ? st.as_date(u"Datum_von") : QDate();
    };
    dlg->schedule_reinit = [&w, &c] {
        // the pass that follows applies the settings; the user-data check waits for it
        c.service().set_reinit_pending(true);
        w.init_timer.start();
    };
    // The edit colour is the grid value converted by from_windows. The focus colour is the same
    // value with bit 0x20 cleared in each of its three low bytes, so 0xF0F0F0 becomes 0xD0D0D0.
    dlg->colours_stored = [&w, &c, &dm](const QColor& tab, int grid) {
        WindowLook& look = c.look();
        look.tab_colour = tab;
        look.edit_colour = MasterDataDialog::from_windows(grid);
        look.focus_colour = MasterDataDialog::from_windows(grid & ~0x202020);
        dm.field_colour = grid;
        w.findChild<ExpenseArea*>()->set_tab_colour(tab);
        c.apply_field_colours();
    };

    // Action stammdaten(i+1) opens page index i in view mode, for i from 0 to 7. An action not
    // found in the window is skipped.
    for (int i = 0; i < 8; ++i)
        if (auto* a = w.findChild<QAction*>(QStringLiteral("stammdaten%1").arg(i + 1))) {
            a->setEnabled(true);
            QObject::connect(a, &QAction::triggered, dlg,
                             [&w, dlg, i] { open_page(w, dlg, i, false, false); });
        }
    if (auto* a = w.findChild<QAction*>(QStringLiteral("grundeinstellungen"))) {
        a->setEnabled(true);
        QObject::connect(a, &QAction::triggered, dlg,
                         [&w, dlg] { open_page(w, dlg, PageEinstellungen, false, false); });
    }
    // relocate_database receives true to move the files and false to choose another folder.
    dlg->relocate_database = [&w, dlg](bool move) { relocate(w, dlg, move); };
    // This is the only page opening in this code with edit set.
    w.open_user_data_page = [&w, dlg] { open_page(w, dlg, PageBenutzer, true, false); };

    // the page each pick button of the trip form opens
    QObject::connect(w.findChild<TripForm*>(), &TripForm::pick_requested, dlg,
                     [&w, dlg](TripForm::Field field) {
                         // Maps each pick button's field to its page; a field not listed opens
                         // nothing.
                         static const std::pair<TripForm::Field, int> pages[] = {
                             {TripForm::Kunde, PageKunden},
                             {TripForm::Land, PageSpesen},
                             {TripForm::Anlass, PageAnlass},
                             {TripForm::Pkw, PageFahrzeuge},
                             {TripForm::Startort, PageStartort}};
                         for (auto [f, page] : pages)
                             if (f == field)
                                 pick(w, dlg, page);
                     });
}

} // namespace velunda
