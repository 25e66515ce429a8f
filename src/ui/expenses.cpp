// The receipt grid: tab changes, editing, keys, the hospitality panel and the must-save state.
#include "base.h"
#include "calc.h"
#include "controller.h"
#include "cost_panel.h"
#include "datamodule.h"
#include "expense_area.h"
#include "posting.h"
#include "trip_form.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>

namespace velunda {

namespace {
using N = Navigator::Btn;
} // namespace

// Wires the calculation's receipt hooks and the two cursors' scroll events to this controller,
// then gives the area its key handlers and write guard and connects its signals; every callback
// captures this.
void Controller::install_expense_events() {
    // the calculation's receipt rules report the page lock and the end of an edit
    CalcHooks& h = calc_hooks(dm);
    h.receipt_pages_enabled = [this](bool on) { area->set_tabs_enabled(on); };
    // Tabs are unlocked first, the must-save state entered, then the rows are read again so the
    // stored receipt stays in view.
    h.receipt_finished = [this] {
        area->set_tabs_enabled(true);
        enter_must_save();
        area->reload_keeping_place();
    };
    // Repainting follows the attachment; the rows are read again only when the receipts come back,
    // so the grid never shows them half-calculated.
    h.receipt_grid_attached = [this](bool attached) {
        area->set_grid_updates(attached);
        if (attached)
            area->reload_receipts();
    };
    h.payout_colour = [this](PayoutColour) { change_Mask(); };
    h.station_hint = [this](const QString& text) {
        svc_.set_problem(text);
        show_hint();
    };
    h.allowance_hint = [this](const QString& text) { cost->set_allowance_hint(text); };
    dm.T_Reise1.events.after_scroll = [this](Cursor&) { on_trip_scrolled(); };
    dm.T_ReiseStation1.events.after_scroll = [this](Cursor&) { on_station_scrolled(); };

    area->set_date_key_handler([this](QWidget* ed, QKeyEvent* e) { return date_key(ed, e); });
    area->set_grid_key_handler([this](QKeyEvent* e) { return grid_key(e); });
    // The grid may write into its records only while the station record is in edit.
    area->set_write_guard([this] { return dm.T_ReiseStation1.editing(); });
    // True marks the change as the user's, so tab_changed may store a new station and bring the
    // grid page to the front.
    connect(area, &ExpenseArea::tab_switched, this, [this] { tab_changed(true); });
    connect(area, &ExpenseArea::receipt_nav_clicked, this, &Controller::expense_nav);
    connect(area, &ExpenseArea::hospitality_requested, this, &Controller::hospitality_open);
    connect(area, &ExpenseArea::receipt_row_changed, this, &Controller::grid_current_changed);
    connect(area, &ExpenseArea::hospitality_ok, this, &Controller::hospitality_ok);
    connect(area, &ExpenseArea::hospitality_cancel, this, &Controller::hospitality_cancel);
    connect(area, &ExpenseArea::clear_amounts_requested, this, &Controller::clear_amounts);
    connect(area, &ExpenseArea::list_trip_chosen, this, &Controller::list_double_clicked);
}

QString Controller::expense_filter() const {
    return svc_.receipt_filter(area->current_type());
}

// The open cell editor is committed first so its text reaches the record before the state check.
// An appended receipt nobody changed is dropped, not posted. If posting fails the cursor stays in
// edit, which is why callers check editing() afterwards.
void Controller::save_pending_expense() {
    area->commit_editor();
    Cursor& a = dm.T_Ausgaben1;
    if (!a.editing())
        return;
    guarded([&] {
        if (a.state() == Cursor::State::Insert && !a.modified())
            a.cancel();
        else
            a.post();
    });
}

void Controller::grid_enable(bool editable) {
    area->set_grid_editable(editable);
}

// Does nothing and reports true unless the station is in edit and its auton is still null.
// Otherwise the receipts are prepared; on failure false is returned, and on success the trip
// count, both records' bindings and all field states are brought up to date.
bool Controller::enter_receipts() {
    Cursor& s = dm.T_ReiseStation1;
    if (!s.editing() || !s.is_null(u"auton"))
        return true;
    bool ok = false;
    guarded([&] { ok = svc_.prepare_receipts(); });
    if (!ok)
        return false;
    update_trip_count();
    bindings_.read(dm.T_Reise1);
    bindings_.read(s);
    state_for_all_fields(true, Scope::Both);
    return true;
}

void Controller::tab_changed(bool from_tab_control) {
    // in_tab_change_ keeps the saving and reloading below from re-entering this method through
    // signals they cause.
    if (!tab_reaction_ || in_tab_change_ || !area)
        return;
    // a new station still in edit is stored before its receipts can be typed
    if (from_tab_control && !area->overview_shown() && !area->allowance_shown())
        enter_receipts();
    in_tab_change_ = true;
    save_pending_expense();
    Cursor& a = dm.T_Ausgaben1;
    Cursor& s = dm.T_ReiseStation1;
    // Captions give 10 to 80; type / 10 - 1 turns 30 into index 2. The overview's 0 is skipped.
    if (const int type = area->current_type(); type > 0) {
        svc_.set_expense_type(type);
        get_ausgaben_typ(dm, type / 10 - 1);
    }
    // A positive auton means the station is already stored; only then are receipts typed on a
    // non-allowance tab.
    const bool stored_station_edited = s.editing() && s.as_int(u"auton") > 0;
    if (area->overview_shown()) {
        area->set_receipt_nav_visible(false);
        // Page order is Grid < Overview < List, so the overview only replaces the grid or itself;
        // the list or logbook stays in front unless the user picked the tab.
        if (area->page() < ExpenseArea::ListPage || from_tab_control)
            area->show_page(ExpenseArea::OverviewPage);
    } else {
        if (!area->allowance_shown() && stored_station_edited) {
            area->set_receipt_nav_visible(true);
            grid_enable(true);
        } else {
            area->set_receipt_nav_visible(false);
            grid_enable(false);
        }
        // A program-chosen tab leaves a list or logbook page in front and only swaps the overview
        // for the grid.
        if (from_tab_control) {
            area->apply_tab_layout();
            area->show_page(ExpenseArea::GridPage);
        } else if (area->page() == ExpenseArea::OverviewPage) {
            area->show_page(ExpenseArea::GridPage);
        }
    }
    // The filter is only changed while no receipt is in edit; if building it throws, the fallback
    // filter is set so the grid is still reloaded.
    if (a.is_open() && !a.editing()) {
        try {
            a.set_filter(expense_filter());
        } catch (const DbError&) {
            a.set_filter(QStringLiteral("Reise_ID = -1"));
        }
        area->reload_receipts();
    }
    in_tab_change_ = false;
}

void Controller::grid_current_changed() {
    Cursor& a = dm.T_Ausgaben1;
    const int row = area->current_row();
    // No current row, or the cursor already on it: nothing to move.
    if (row < 0 || row == area->cursor_row())
        return;
    if (a.editing()) {
        // The target is taken as a receipt id before saving, so the move follows the receipt even
        // if the save reloads the rows. A zero id moves nothing, and a failed save leaves the
        // cursor where it was.
        const qint64 target = area->receipt_id(row);
        save_pending_expense();
        if (a.editing())
            return;
        if (target)
            a.goto_row(target);
        const int now = area->cursor_row();
        // The selection is put back on the cursor's row when the two differ.
        if (now >= 0 && now != area->current_row())
            area->select_cell(now, area->current_column());
        return;
    }
    area->move_cursor_to(row);
}

void Controller::expense_nav(int button) {
    Cursor& a = dm.T_Ausgaben1;
    guarded([&] {
        switch (button) {
        case N::Insert:
            save_pending_expense();
            // A receipt that could not be stored blocks the new one.
            if (a.editing())
                break;
            // the standard text comes with the first key typed into the new receipt: one that
            // is left untouched is dropped, not stored with nothing but its text
            a.append();
            area->reload_receipts();
            // The appended receipt is the last row, so the selection goes to its BelegNr cell.
            area->select_cell(area->row_count() - 1, ExpenseArea::BelegNr);
            area->focus_grid();
            break;
        case N::Delete:
            if (a.editing() || a.is_empty())
                break;
            if (confirm_delete(port))
                a.remove();
            break;
        case N::Edit:
            clear_status_list();
            if (!a.is_empty())
                a.edit();
            // The tabs stay locked even when there was no receipt to edit.
            area->set_tabs_enabled(false);
            break;
        case N::Post:
            save_pending_expense();
            break;
        case N::Cancel:
            area->commit_editor();
            if (a.editing())
                a.cancel();
            break;
        }
    });
    // After anything but Edit, the tabs unlock as soon as no receipt is in edit.
    if (button != N::Edit && !a.editing())
        area->set_tabs_enabled(true);
}

bool Controller::grid_key(QKeyEvent* e) {
    Cursor& a = dm.T_Ausgaben1;
    // Returning false lets the grid handle the key itself.
    if (!area->editable())
        return false;
    const int key = e->key();
    const int col = area->current_column();
    // Escape is always consumed: it cancels the receipt in edit, otherwise the trip, and resets
    // the command's caption.
    if (key == Qt::Key_Escape) {
        if (a.editing()) {
            a.cancel();
        } else {
            trip_nav(N::Cancel);
            cmd->ausgaben->setText(QStringLiteral("» Ausgaben »"));
        }
        return true;
    }
    const bool printable = !e->text().isEmpty() && e->text()[0].isPrint();
    const int rows = area->row_count();
    // Down on the last row opens a new receipt, but only when that last receipt has a name.
    if (key == Qt::Key_Down && !a.editing() && rows > 0 && area->current_row() == rows - 1 &&
        !a.is_null(u"Name")) {
        expense_nav(N::Insert);
        return true;
    }
    // Down below the receipt being typed stores it and opens the next one, as in a list on paper
    if (key == Qt::Key_Down && a.editing() && area->cursor_row() == rows - 1) {
        area->commit_editor();
        // An untouched receipt is not stored; the key goes back to the grid.
        if (!a.modified())
            return false;
        // The column is kept across the save, so typing in Datum continues in Datum on the new
        // row.
        const int col = std::max(0, area->current_column());
        save_pending_expense();
        if (!a.editing()) {
            expense_nav(N::Insert);
            area->select_cell(area->row_count() - 1, col);
        }
        return true;
    }
    if (printable || key == Qt::Key_F2) {
        const TripService::KeyTyped typed = svc_.receipt_key_typed();
        // When the service opened a receipt for edit, the rows are read again and row 0 is
        // selected in the current column, or BelegNr when none is current.
        if (typed.opened) {
            area->reload_receipts();
            area->select_cell(0, col < 0 ? int(ExpenseArea::BelegNr) : col);
        }
        if (typed.named)
            area->refresh_cells();
        // A character the service turns into a date is written straight into the Datum cell and
        // consumed, instead of opening the cell's editor.
        if (area->current_column() == ExpenseArea::Datum && printable &&
            svc_.receipt_date_for_key(e->text()[0])) {
            area->move_cursor_to(area->current_row());
            svc_.receipt_date_key(e->text()[0]);
            area->refresh_cells();
            return true;
        }
    }
    return false;
}

bool Controller::date_key(QWidget* editor, QKeyEvent* e) {
    // Only line editors with typed text are handled; other keys go to the editor unchanged.
    auto* le = qobject_cast<QLineEdit*>(editor);
    if (!le || e->text().isEmpty())
        return false;
    const QChar c = e->text()[0];
    if (const std::optional<QDate> d = svc_.receipt_date_for_key(c)) {
        le->setText(format_date(*d));
        return true;
    }
    // A comma becomes a point, so "1,3" is typed as "1.3".
    if (c == u',') {
        le->insert(QStringLiteral("."));
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- hospitality

void Controller::hospitality_open() {
    // The panel opens only while receipts are editable, and only when the service returns a
    // hospitality record.
    if (!area->editable())
        return;
    std::optional<TripService::Hospitality> h;
    guarded([&] { h = svc_.open_hospitality(); });
    if (!h)
        return;
    area->show_hospitality(*h);
}

void Controller::hospitality_ok() {
    // On any tab whose caption lacks this text, OK does nothing and the panel stays open.
    if (!area->tab_caption().contains(QStringLiteral("wirtung")))
        return;
    guarded([&] { svc_.store_hospitality(area->hospitality()); });
    close_hospitality();
    grid_focus();
}

void Controller::hospitality_cancel() {
    close_hospitality();
    grid_focus();
}

void Controller::grid_focus() {
    // the keys typed next belong to the receipts, not to the first field of the trip
    area->focus_grid();
}

void Controller::close_hospitality() {
    if (!area)
        return;
    area->close_hospitality();
}

void Controller::clear_amounts() {
    // Cells are repainted only when the service reports that it cleared the amounts.
    if (!svc_.clear_receipt_amounts())
        return;
    area->refresh_cells();
}

} // namespace velunda
