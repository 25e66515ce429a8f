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

// Hands an open cell editor's text to the model before the receipt is stored.
void commit_editor(QTableView* grid) {
    QWidget* ed = QApplication::focusWidget();
    if (!ed || ed == grid || !grid->viewport()->isAncestorOf(ed))
        return;
    while (ed->parentWidget() && ed->parentWidget() != grid->viewport())
        ed = ed->parentWidget();
    QMetaObject::invokeMethod(grid, "commitData", Q_ARG(QWidget*, ed));
    QMetaObject::invokeMethod(
        grid, "closeEditor", Q_ARG(QWidget*, ed),
        Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
}
} // namespace

void Controller::install_expense_events() {
    // the calculation's receipt rules report the page lock and the end of an edit
    CalcHooks& h = calc_hooks(dm);
    h.receipt_pages_enabled = [this](bool on) { area->tabs->setEnabled(on); };
    h.receipt_finished = [this] {
        area->tabs->setEnabled(true);
        enter_must_save();
        const int row = area->grid->currentIndex().row();
        const int col = std::max(0, area->grid->currentIndex().column());
        area->receipts->reload();
        int cur = area->receipts->row_of_current();
        if (cur < 0)
            cur = std::min(row, area->receipts->rowCount() - 1);
        if (cur >= 0)
            area->grid->setCurrentIndex(area->receipts->index(cur, col));
    };
    h.receipt_grid_attached = [this](bool attached) {
        area->grid->setUpdatesEnabled(attached);
        if (attached)
            area->receipts->reload();
    };
    h.payout_colour = [this](PayoutColour) { change_Mask(); };
    h.station_hint = [this](const QString& text) {
        svc_.set_problem(text);
        show_hint();
    };
    h.allowance_hint = [this](const QString& text) { cost->set_allowance_hint(text); };
    dm.T_Reise1.events.after_scroll = [this](Cursor&) { on_trip_scrolled(); };
    dm.T_ReiseStation1.events.after_scroll = [this](Cursor&) { on_station_scrolled(); };

    auto* delegate = static_cast<ReceiptDelegate*>(area->grid->itemDelegate());
    delegate->date_key = [this](QWidget* ed, QKeyEvent* e) { return date_key(ed, e); };
    area->receipts->before_write = [this] { return dm.T_ReiseStation1.editing(); };
    connect(area->tabs, &QTabBar::currentChanged, this, [this] { tab_changed(true); });
    connect(area->expense_nav, &Navigator::clicked, this, &Controller::expense_nav);
    connect(area->grid, &QTableView::clicked, this, &Controller::grid_clicked);
    connect(area->grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int col) {
        if (col == ExpenseArea::Anzeige)
            hospitality_open();
    });
    connect(area->grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &Controller::grid_current_changed);
    connect(area, &ExpenseArea::hospitality_ok, this, &Controller::hospitality_ok);
    connect(area, &ExpenseArea::hospitality_cancel, this, &Controller::hospitality_cancel);
    connect(area->clear_amounts, &QAction::triggered, this, &Controller::clear_amounts);
    area->grid->installEventFilter(this);
    area->grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    // the grid's own keys go through grid_key
    struct GridKeys : QObject {
        Controller* c;
        explicit GridKeys(Controller* ctl) : QObject(ctl), c(ctl) {}
        bool eventFilter(QObject*, QEvent* e) override {
            return e->type() == QEvent::KeyPress && c->grid_key(static_cast<QKeyEvent*>(e));
        }
    };
    area->grid->removeEventFilter(this);
    area->grid->installEventFilter(new GridKeys(this));
}

QString Controller::expense_filter() const {
    return svc_.receipt_filter(area->current_type());
}

void Controller::save_pending_expense() {
    commit_editor(area->grid);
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
    const bool receipt_tab = !area->overview_shown() && !area->allowance_shown();
    const bool on = editable && receipt_tab;
    area->grid->setEnabled(on);
    area->receipts->set_editable(on);
    if (on)
        area->grid->addAction(area->clear_amounts);
    else
        area->grid->removeAction(area->clear_amounts);
}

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
    if (!tab_reaction_ || in_tab_change_ || !area)
        return;
    // a new station still in edit is stored before its receipts can be typed
    if (from_tab_control && !area->overview_shown() && !area->allowance_shown())
        enter_receipts();
    in_tab_change_ = true;
    save_pending_expense();
    Cursor& a = dm.T_Ausgaben1;
    Cursor& s = dm.T_ReiseStation1;
    if (const int type = area->current_type(); type > 0) {
        svc_.set_expense_type(type);
        get_ausgaben_typ(dm, type / 10 - 1);
    }
    const bool stored_station_edited = s.editing() && s.as_int(u"auton") > 0;
    if (area->overview_shown()) {
        area->expense_nav->setVisible(false);
        area->expense_help->setVisible(false);
        if (area->page() < ExpenseArea::ListPage || from_tab_control)
            area->show_page(ExpenseArea::OverviewPage);
    } else {
        if (!area->allowance_shown() && stored_station_edited) {
            area->expense_nav->setVisible(true);
            area->expense_help->setVisible(true);
            grid_enable(true);
        } else {
            area->expense_nav->setVisible(false);
            area->expense_help->setVisible(false);
            grid_enable(false);
        }
        if (from_tab_control) {
            area->apply_layout(
                ExpenseArea::layout_for(area->tabs->tabText(area->tabs->currentIndex())));
            area->show_page(ExpenseArea::GridPage);
        } else if (area->page() == ExpenseArea::OverviewPage) {
            area->show_page(ExpenseArea::GridPage);
        }
    }
    if (a.is_open() && !a.editing()) {
        try {
            a.set_filter(expense_filter());
        } catch (const DbError&) {
            a.set_filter(QStringLiteral("Reise_ID = -1"));
        }
        area->receipts->reload();
    }
    in_tab_change_ = false;
}

void Controller::grid_current_changed() {
    Cursor& a = dm.T_Ausgaben1;
    const int row = area->grid->currentIndex().row();
    if (row < 0 || row == area->receipts->row_of_current())
        return;
    if (a.editing()) {
        const qint64 target = area->receipts->id(row);
        save_pending_expense();
        if (a.editing())
            return;
        if (target)
            a.goto_row(target);
        const int now = area->receipts->row_of_current();
        if (now >= 0 && now != area->grid->currentIndex().row())
            area->grid->setCurrentIndex(
                area->receipts->index(now, area->grid->currentIndex().column()));
        return;
    }
    area->receipts->move_to(row);
}

void Controller::expense_nav(int button) {
    Cursor& a = dm.T_Ausgaben1;
    guarded([&] {
        switch (button) {
        case N::Insert:
            save_pending_expense();
            if (a.editing())
                break;
            // the standard text comes with the first key typed into the new receipt: one that
            // is left untouched is dropped, not stored with nothing but its text
            a.append();
            area->receipts->reload();
            area->grid->setCurrentIndex(
                area->receipts->index(area->receipts->rowCount() - 1, ExpenseArea::BelegNr));
            area->grid->setFocus();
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
            area->tabs->setEnabled(false);
            break;
        case N::Post:
            save_pending_expense();
            break;
        case N::Cancel:
            commit_editor(area->grid);
            if (a.editing())
                a.cancel();
            break;
        }
    });
    if (button != N::Edit && !a.editing())
        area->tabs->setEnabled(true);
}

bool Controller::grid_key(QKeyEvent* e) {
    Cursor& a = dm.T_Ausgaben1;
    CursorGridModel* m = area->receipts;
    if (!m->editable())
        return false;
    const int key = e->key();
    const int col = area->grid->currentIndex().column();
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
    if (key == Qt::Key_Down && !a.editing() && m->rowCount() > 0 &&
        area->grid->currentIndex().row() == m->rowCount() - 1 && !a.is_null(u"Name")) {
        expense_nav(N::Insert);
        return true;
    }
    // Down below the receipt being typed stores it and opens the next one, as in a list on paper
    if (key == Qt::Key_Down && a.editing() && m->row_of_current() == m->rowCount() - 1) {
        commit_editor(area->grid);
        if (!a.modified())
            return false;
        const int col = std::max(0, area->grid->currentIndex().column());
        save_pending_expense();
        if (!a.editing()) {
            expense_nav(N::Insert);
            area->grid->setCurrentIndex(m->index(m->rowCount() - 1, col));
        }
        return true;
    }
    if (printable || key == Qt::Key_F2) {
        const TripService::KeyTyped typed = svc_.receipt_key_typed();
        if (typed.opened) {
            m->reload();
            area->grid->setCurrentIndex(m->index(0, col < 0 ? int(ExpenseArea::BelegNr) : col));
        }
        if (typed.named)
            emit m->dataChanged(m->index(0, 0), m->index(m->rowCount() - 1, m->columnCount() - 1));
        if (area->grid->currentIndex().column() == ExpenseArea::Datum && printable &&
            svc_.receipt_date_for_key(e->text()[0])) {
            m->move_to(area->grid->currentIndex().row());
            svc_.receipt_date_key(e->text()[0]);
            emit m->dataChanged(m->index(0, 0), m->index(m->rowCount() - 1, m->columnCount() - 1));
            return true;
        }
    }
    return false;
}

bool Controller::date_key(QWidget* editor, QKeyEvent* e) {
    auto* le = qobject_cast<QLineEdit*>(editor);
    if (!le || e->text().isEmpty())
        return false;
    const QChar c = e->text()[0];
    if (const std::optional<QDate> d = svc_.receipt_date_for_key(c)) {
        le->setText(format_date(*d));
        return true;
    }
    if (c == u',') {
        le->insert(QStringLiteral("."));
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- hospitality

void Controller::grid_clicked(const QModelIndex& index) {
    if (index.column() == ExpenseArea::Anzeige)
        hospitality_open();
}

void Controller::hospitality_open() {
    if (!area->receipts->editable())
        return;
    std::optional<TripService::Hospitality> h;
    guarded([&] { h = svc_.open_hospitality(); });
    if (!h)
        return;
    area->grid->setEnabled(false);
    area->expense_nav->setVisible(false);
    area->expense_help->setVisible(false);
    area->show_hospitality(*h);
}

void Controller::hospitality_ok() {
    if (!area->tabs->tabText(area->tabs->currentIndex()).contains(QStringLiteral("wirtung")))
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
    if (area->grid->isEnabled())
        area->grid->setFocus();
}

void Controller::close_hospitality() {
    if (!area)
        return;
    if (area->close_hospitality()) {
        area->grid->setEnabled(area->receipts->editable());
        const bool on = area->receipts->editable();
        area->expense_nav->setVisible(on);
        area->expense_help->setVisible(on);
    }
}

void Controller::clear_amounts() {
    if (!svc_.clear_receipt_amounts())
        return;
    CursorGridModel* m = area->receipts;
    emit m->dataChanged(m->index(0, 0), m->index(m->rowCount() - 1, m->columnCount() - 1));
}

} // namespace velunda
