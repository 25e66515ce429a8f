/*
 * Shows the vehicle logbook as a grid over the data module's logbook cursor, filtered by a vehicle
 * combo box, with a navigator for moving, inserting, deleting, editing and posting entries and a
 * button that enters a travel station. Each action runs its data work through the controller's
 * guarded call, then reloads the grid model, rechecks the entry chain where entries may have
 * changed, and refreshes selection, tooltip and owner colour. The grid is read-only row selection
 * except when an entry was added, the cursor is editing, or a double click picks an entry not
 * owned by others. install_logbook wires the view and print actions into the window.
 */
#include "logbook_view.h"

#include "base.h"
#include "controller.h"
#include "expense_area.h"
#include "grid_model.h"
#include "help.h"
#include "help_viewer.h"
#include "logbook_report.h"
#include "logbook_service.h"
#include "main_window.h"
#include "navigator.h"
#include "preview.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace velunda {

namespace {

// Highlight colours for the current row: green when entry_owner reports Own, red for Other;
// refresh applies them.
const QColor kOwn(0x00, 0xA0, 0x00);
const QColor kOther(0xD0, 0x00, 0x00);

} // namespace

LogbookView::LogbookView(DataModule& dm, Controller& ctl, QWidget* parent)
    : QWidget(parent), dm_(dm), ctl_(ctl) {
    setObjectName(QStringLiteral("logbookView"));
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 2, 0, 0);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Fahrzeug-Filter:"), this));
    vehicles = new QComboBox(this);
    vehicles->setObjectName(QStringLiteral("logbookVehicle"));
    vehicles->setMinimumWidth(220);
    row->addWidget(vehicles);
    enter_station = new QPushButton(QStringLiteral("Reisestation ins Fahrtenbuch"), this);
    enter_station->setObjectName(QStringLiteral("logbookEnterStation"));
    row->addWidget(enter_station);
    help = new QPushButton(QStringLiteral("Hilfe"), this);
    help->setObjectName(QStringLiteral("logbookHelp"));
    row->addWidget(help);
    nav = new Navigator({QStringLiteral("Erster Eintrag"), QStringLiteral("Vorheriger Eintrag"),
                         QStringLiteral("Nächster Eintrag"), QStringLiteral("Letzter Eintrag"),
                         QStringLiteral("Eintrag einfügen"), QStringLiteral("Eintrag löschen"),
                         QStringLiteral("Eintrag bearbeiten"), QStringLiteral("Eintrag übernehmen"),
                         QStringLiteral("Bearbeiten abbrechen")},
                        QStringLiteral("logbookNav"), this);
    row->addWidget(nav);
    row->addStretch();
    top->addLayout(row);
    chain_line = new QLabel(this);
    chain_line->setObjectName(QStringLiteral("logbookChainLine"));
    chain_line->setStyleSheet(QStringLiteral("color: #d00000; font-weight: bold"));
    chain_line->setVisible(false);
    top->addWidget(chain_line);
    grid = new QTableView(this);
    grid->setObjectName(QStringLiteral("logbookGrid"));
    // Each pair maps a column header to a field of the logbook cursor T_Fahrtenbuch1; the last
    // column passes an extra flag.
    model = new CursorGridModel(dm.T_Fahrtenbuch1,
                                {{QStringLiteral("Datum"), QStringLiteral("Datum_von")},
                                 {QStringLiteral("Startort"), QStringLiteral("Startort")},
                                 {QStringLiteral("Reiseziel"), QStringLiteral("Reiseziel")},
                                 {QStringLiteral("Reiseanlass"), QStringLiteral("Reiseanlass")},
                                 {QStringLiteral("Kunde"), QStringLiteral("Kunde")},
                                 {QStringLiteral("km-Stand"), QStringLiteral("km-Stand")},
                                 {QStringLiteral("Entfernung"), QStringLiteral("Entfernung")},
                                 {QStringLiteral("Privat"), QStringLiteral("Privat")},
                                 {QStringLiteral("Gelöscht"), QStringLiteral("Geloescht"), true}},
                                this);
    grid->setModel(model);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->horizontalHeader()->setStretchLastSection(true);
    top->addWidget(grid, 1);
    // The view starts in read-only row selection.
    row_selection();

    connect(vehicles, &QComboBox::currentIndexChanged, this, [this] { vehicle_changed(); });
    connect(enter_station, &QPushButton::clicked, this, [this] { enter_clicked(); });
    connect(help, &QPushButton::clicked, this, [this] { show_help(help::kLogbook, this); });
    connect(nav, &Navigator::clicked, this, [this](int b) { nav_clicked(b); });
    connect(grid, &QTableView::doubleClicked, this, [this] { double_clicked(); });
    connect(grid, &QTableView::clicked, this, [this](const QModelIndex& i) {
        // Moving the cursor happens inside the guard; refresh(false) then keeps any cell-editing
        // mode instead of resetting it.
        ctl_.guarded([&] { model->move_to(i.row()); });
        refresh(false);
    });
    // A completed cell is stored with the entry; the guards decide whether it may change.
    model->before_write = [this] {
        // The short-circuit calls edit() only when the cursor is not yet editing; a false result
        // refuses the cell write.
        return dm_.T_Fahrtenbuch1.editing() || dm_.T_Fahrtenbuch1.edit();
    };
}

QString LogbookView::vehicle() const {
    return vehicles->currentText().trimmed();
}

// Merges the service's vehicles with those already in the logbook, skipping blank names and names
// already listed in any case, then sorts them German-style behind an empty first item.
void LogbookView::fill_vehicles() {
    // Read before the list is cleared so the previous choice can be picked again.
    const QString keep = vehicle();
    QStringList list = ctl_.service().vehicles();
    for (const QString& v : logbook_vehicles(dm_))
        if (!v.trimmed().isEmpty() && !list.contains(v, Qt::CaseInsensitive))
            list << v;
    sort_german(list);
    // Blocked so rebuilding the list does not fire vehicle_changed.
    QSignalBlocker block(vehicles);
    vehicles->clear();
    vehicles->addItem(QString());
    vehicles->addItems(list);
    choose_vehicle(keep);
}

// Searches from index 1 so the empty item never matches; with several matches the last wins, and
// with none the index is -1, leaving vehicle() empty.
void LogbookView::choose_vehicle(const QString& text) {
    // Signals stay blocked, so callers that want the logbook refiltered call vehicle_changed
    // themselves.
    QSignalBlocker block(vehicles);
    int at = -1;
    for (int i = 1; i < vehicles->count(); ++i)
        if (vehicles->itemText(i).trimmed().compare(text.trimmed(), Qt::CaseInsensitive) == 0)
            at = i;
    vehicles->setCurrentIndex(at);
}

void LogbookView::show_view() {
    enter_station->setVisible(true);
    enter_station->setEnabled(ctl_.trips_exist());
    fill_vehicles();
    const Cursor& r = dm_.T_Reise1;
    // Preselects the vehicle of the trip cursor only when it is open and positioned on a row
    // (row_id non-zero).
    choose_vehicle(r.is_open() && r.row_id() ? r.value(u"PKW").toString() : QString());
    // Called explicitly because choose_vehicle blocks the combo box's signal.
    vehicle_changed();
    grid->setFocus();
}

void LogbookView::leave() {
    // Posts any pending entry before the grid goes back to row selection.
    ctl_.guarded([&] { post_entry(dm_); });
    row_selection();
}

void LogbookView::vehicle_changed() {
    // Order matters: the cursor is filtered first, then the model reloads from it, the chain is
    // checked for that vehicle, and refresh(true) resets row mode.
    ctl_.guarded([&] { show_logbook(dm_, vehicle()); });
    model->reload();
    check_chain();
    refresh(true);
}

void LogbookView::enter_clicked() {
    Entered e;
    ctl_.guarded([&] { e = velunda::enter_station(dm_); });
    // An entry number of 0 means nothing was entered; the view keeps its state.
    if (e.entry == 0) {
        refresh(false);
        return;
    }
    // The station may bring a vehicle not yet listed, so the list is rebuilt and the new entry's
    // vehicle chosen; blocked signals keep the cursor on that entry.
    fill_vehicles();
    choose_vehicle(dm_.T_Fahrtenbuch1.value(u"Fahrzeug").toString());
    model->reload();
    check_chain();
    refresh(false);
    // Only a newly added entry switches the grid to cell editing and blocks entering a second
    // station until the view is refreshed with scrolling.
    if (e.added) {
        // the new entry can be completed at once
        enter_station->setEnabled(false);
        model->set_editable(true);
        grid->setSelectionBehavior(QAbstractItemView::SelectItems);
        grid->setEditTriggers(QAbstractItemView::AllEditTriggers);
        grid->setEnabled(true);
    }
}

void LogbookView::nav_clicked(int button) {
    Cursor& fb = dm_.T_Fahrtenbuch1;
    ctl_.guarded([&] {
        switch (button) {
        // Insert, Delete, Edit, Post and Cancel act on the entry; every other button is a movement
        // passed to Navigator::move.
        case Navigator::Insert:
            insert_entry(dm_, vehicle());
            break;
        case Navigator::Delete:
            delete_entry(dm_);
            break;
        case Navigator::Edit:
            fb.edit();
            break;
        case Navigator::Post:
            post_entry(dm_);
            break;
        case Navigator::Cancel:
            fb.cancel();
            break;
        default:
            Navigator::move(fb, button);
        }
    });
    model->reload();
    // Only posting and deleting can change stored entries, so only they recheck the chain.
    if (button == Navigator::Post || button == Navigator::Delete)
        check_chain();
    // If the action left the cursor editing (insert or edit), the grid switches to cell editing;
    // otherwise refresh(true) returns it to row selection.
    const bool typing = fb.editing();
    if (typing) {
        model->set_editable(true);
        grid->setSelectionBehavior(QAbstractItemView::SelectItems);
        grid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    }
    refresh(!typing);
    // The grid stays usable while editing or while the cursor is on an entry; an empty logbook
    // disables it.
    grid->setEnabled(typing || fb.row_id() != 0);
}

void LogbookView::double_clicked() {
    const Cursor& fb = dm_.T_Fahrtenbuch1;
    // Ignored while an edit is pending or when the cursor has no row.
    if (fb.editing() || fb.row_id() == 0)
        return;
    // Entries owned by others are refused with a message instead of switching to cell editing.
    if (entry_owner(dm_, fb) == EntryOwner::Other) {
        dm_.port().message(QStringLiteral("Achtung"), kLogbookOthersChanged, Buttons::Ok);
        return;
    }
    // cell editing, where the guard refuses changes of a stored entry
    model->set_editable(true);
    grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid->setEditTriggers(QAbstractItemView::AllEditTriggers);
}

// Turns off model editing and allows one whole row at a time with no edit triggers.
void LogbookView::row_selection() {
    model->set_editable(false);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void LogbookView::refresh(bool scrolled) {
    const Cursor& fb = dm_.T_Fahrtenbuch1;
    // A scroll resets row mode and reenables the station button if trips exist; refresh(false)
    // leaves cell editing and the button as they are.
    if (scrolled) {
        row_selection();
        enter_station->setEnabled(ctl_.trips_exist());
    }
    // A negative row means the current entry is not in the model, so nothing is selected.
    const int row = model->row_of_current();
    if (row >= 0)
        grid->selectRow(row);
    grid->setToolTip(entry_hint(fb));
    QPalette p = grid->palette();
    switch (entry_owner(dm_, fb)) {
    case EntryOwner::Own:
        p.setColor(QPalette::Highlight, kOwn);
        break;
    case EntryOwner::Other:
        p.setColor(QPalette::Highlight, kOther);
        break;
    case EntryOwner::None:
        // Without an owner the highlight takes the window colour, so the selection does not stand
        // out.
        p.setColor(QPalette::Highlight, p.color(QPalette::Window));
        break;
    }
    grid->setPalette(p);
}

void LogbookView::check_chain() {
    const QString v = vehicle();
    ChainReport r;
    ctl_.guarded([&] { r = check_logbook(dm_, v); });
    // Only the first break is named; with no breaks the line is emptied and hidden.
    chain_line->setText(r.ok() ? QString()
                               : QStringLiteral("Prüfkette verletzt: ") + r.breaks.front().text);
    chain_line->setVisible(!r.ok());
}

LogbookPrintDialog::LogbookPrintDialog(const QStringList& list, const QString& vehicle,
                                       const QDate& from, const QDate& to, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("logbookPrintDialog"));
    setWindowTitle(QStringLiteral("Fahrtenbuch drucken"));
    auto* form = new QFormLayout(this);
    vehicle_box = new QComboBox(this);
    vehicle_box->setObjectName(QStringLiteral("printVehicle"));
    // An empty first item leaves no vehicle chosen, which keeps "&Weiter" disabled.
    vehicle_box->addItem(QString());
    vehicle_box->addItems(list);
    // The preselection matches case-insensitively but, unlike choose_vehicle, without trimming.
    for (int i = 1; i < vehicle_box->count(); ++i)
        if (vehicle_box->itemText(i).compare(vehicle, Qt::CaseInsensitive) == 0)
            vehicle_box->setCurrentIndex(i);
    form->addRow(QStringLiteral("Fahrzeug"), vehicle_box);
    from_edit = new QDateEdit(from, this);
    from_edit->setObjectName(QStringLiteral("printFrom"));
    to_edit = new QDateEdit(to, this);
    to_edit->setObjectName(QStringLiteral("printTo"));
    for (QDateEdit* e : {from_edit, to_edit}) {
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        e->setCalendarPopup(true);
    }
    form->addRow(QStringLiteral("von"), from_edit);
    form->addRow(QStringLiteral("bis"), to_edit);
    auto* buttons = new QDialogButtonBox(this);
    weiter = buttons->addButton(QStringLiteral("&Weiter"), QDialogButtonBox::AcceptRole);
    weiter->setObjectName(QStringLiteral("printWeiter"));
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Called once now so the button state is right before any change of the combo box.
    auto enable = [this] { weiter->setEnabled(!this->vehicle().isEmpty()); };
    connect(vehicle_box, &QComboBox::currentIndexChanged, this, enable);
    enable();
}

QString LogbookPrintDialog::vehicle() const {
    return vehicle_box->currentText().trimmed();
}
QDate LogbookPrintDialog::from() const {
    return from_edit->date();
}
QDate LogbookPrintDialog::to() const {
    return to_edit->date();
}

namespace {

void print_logbook(MainWindow& w, DataModule& dm, LogbookView& view, bool on_paper) {
    // The printer is checked only for printing on paper; the preview needs just the user data
    // check.
    if (!w.check_benutzerdaten() || (on_paper && !w.printer_ready()))
        return;
    QStringList list;
    // Copies the view's vehicles, skipping its empty first item, which the dialog adds back
    // itself.
    for (int i = 1; i < view.vehicles->count(); ++i)
        list << view.vehicles->itemText(i);
    const QDate today = Clock::today();
    // The period defaults to the first of the current month through today, so a call on the 17th
    // proposes the 1st to the 17th.
    LogbookPrintDialog d(list, view.vehicle(), QDate(today.year(), today.month(), 1), today, &w);
    if (d.exec() != QDialog::Accepted)
        return;
    // The report is computed from the dialog's choices, not the view's filter, so another vehicle
    // can be printed.
    const reports::LogbookJob job = reports::compute_logbook(
        dm, {d.vehicle(), d.from(), d.to()}, reports::print_logo(dm.folders.program));
    QPrinter printer;
    // The preview uses a default printer without asking; paper printing first lets the user choose
    // a printer and prints only if that dialog is accepted.
    if (!on_paper) {
        reports::preview(job.job, &w, printer);
        return;
    }
    QPrintDialog choose(&printer, &w);
    if (choose.exec() == QDialog::Accepted)
        reports::print(job.job, printer);
}

} // namespace

void install_logbook(QMainWindow& window, DataModule& dm, Controller& ctl) {
    auto* area = window.findChild<ExpenseArea*>();
    auto* view_action = window.findChild<QAction*>(QStringLiteral("ansichtFahrtenbuch"));
    auto* preview_action = window.findChild<QAction*>(QStringLiteral("vorschauFahrtenbuch"));
    auto* print_action = window.findChild<QAction*>(QStringLiteral("druckFahrtenbuch"));
    // Without the lower area or any of the three actions nothing is installed.
    if (!area || !view_action || !preview_action || !print_action)
        return;
    using P = ExpenseArea::Page;
    auto* view = new LogbookView(dm, ctl, area);
    // keeps its place while stations are browsed, like the trip list
    area->add_page(P::LogbookPage, view);
    view_action->setCheckable(true);
    for (QAction* a : {view_action, preview_action, print_action})
        a->setEnabled(true);
    // Switching on shows the page and fills the view; switching off acts only while the logbook
    // page is shown, storing the pending edit and returning to the grid page.
    QObject::connect(view_action, &QAction::toggled, view, [area, view](bool on) {
        if (on) {
            area->show_page(P::LogbookPage);
            view->show_view();
        } else if (area->page() == P::LogbookPage) {
            view->leave();
            area->show_page(P::GridPage);
        }
    });
    // Any other page of the lower area switches the view off.
    QObject::connect(area, &ExpenseArea::page_changed, view, [area, view, view_action] {
        // The action is unchecked with its signals blocked so the toggled handler does not run
        // leave again and force the grid page over the page just chosen.
        if (area->page() != P::LogbookPage && view_action->isChecked()) {
            view->leave();
            QSignalBlocker block(view_action);
            view_action->setChecked(false);
        }
    });
    auto* w = qobject_cast<MainWindow*>(&window);
    // Without a MainWindow the view and its action work, but the menu guard and the preview and
    // print actions stay unwired.
    if (!w)
        return;
    // The menu is disabled while trip fields are edited: the view goes with it.
    if (QAction* menu = w->commands().fahrtenbuch_menu)
        QObject::connect(menu, &QAction::changed, view, [menu, view_action] {
            // Unchecking fires toggled, whose handler leaves the view and shows the grid page.
            if (!menu->isEnabled() && view_action->isChecked())
                view_action->setChecked(false);
        });
    QObject::connect(preview_action, &QAction::triggered, view,
                     [w, &dm, view] { print_logbook(*w, dm, *view, false); });
    QObject::connect(print_action, &QAction::triggered, view,
                     [w, &dm, view] { print_logbook(*w, dm, *view, true); });
}

} // namespace velunda
