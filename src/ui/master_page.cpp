/*
 * Holds the shared behaviour of a master-data page: the building helpers that subclass
 * constructors call (captioned bound fields, navigator, grid, record count, form/list switch) and
 * the runtime that keeps widgets, cursor and edit state in step. Navigator clicks go through
 * act(), which wraps each cursor operation in run() so that Abort and DbError end the step without
 * escaping, then calls read() to copy the current record into the bindings and the grid. Edit mode
 * follows the cursor's editing state: set_editable locks or unlocks every bound field and the grid
 * model, then calls the editable_changed hook. The grid and the cursor point at the same row in
 * both directions; syncing_ stops read()'s own reselection from moving the cursor again.
 */
#include "master_page.h"

#include "master_data_dialog.h"
#include "tabledef.h"
#include "userport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace velunda {

// dlg_ and c_ are references, so the dialog and the cursor must outlive the page.
MasterPageWidget::MasterPageWidget(MasterDataDialog& dlg, int index, Cursor& c)
    : dlg_(dlg), index_(index), c_(c) {
    // Set in the base constructor, so the port is already there when the subclass constructors
    // call bind().
    bindings_.port = &dlg.port();
}

void MasterPageWidget::place_row(QGridLayout* g, int row, const QString& caption, QWidget* w,
                                 const char* field, Binding::Kind kind) {
    // The label gets the field's parent, so on form/list pages it lands in the form widget, not
    // the page; the buddy lets the caption's mnemonic focus the field.
    auto* l = new QLabel(caption, w->parentWidget());
    l->setBuddy(w);
    g->addWidget(l, row, 0);
    g->addWidget(w, row, 1);
    bind(QString::fromLatin1(field), w, kind);
}

Binding* MasterPageWidget::bind(const QString& field, QWidget* w, Binding::Kind kind) {
    // fields_ is the list that set_editable locks and unlocks and that eventFilter accepts for
    // Enter navigation; the filter also sees Escape and Enter key presses.
    fields_ << w;
    w->installEventFilter(this);
    return bindings_.add(c_, field, w, kind);
}

void MasterPageWidget::make_navigator(std::initializer_list<Navigator::Btn> buttons) {
    // The object name carries the page index, e.g. masterNav4 on page 4, so each page's navigator
    // has its own name.
    nav_ = new Navigator(
        {QStringLiteral("Erster Datensatz"), QStringLiteral("Vorheriger Datensatz"),
         QStringLiteral("Nächster Datensatz"), QStringLiteral("Letzter Datensatz"),
         QStringLiteral("Datensatz einfügen"), QStringLiteral("Datensatz löschen"),
         QStringLiteral("Datensatz bearbeiten"), QStringLiteral("Datensatz speichern"),
         QStringLiteral("Bearbeiten abbrechen")},
        QStringLiteral("masterNav%1").arg(index_), this);
    nav_->show_only(buttons);
    // Every click arrives in act() with the button's value.
    connect(nav_, &Navigator::clicked, this, &MasterPageWidget::act);
}

QTableView* MasterPageWidget::make_grid(const QVector<CursorGridModel::Column>& columns) {
    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("masterGrid%1").arg(index_));
    // The model reads the same cursor as the bindings, so grid and form always show the same
    // record.
    model_ = new CursorGridModel(c_, columns, grid_);
    grid_->setModel(model_);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->verticalHeader()->setDefaultSectionSize(22);
    grid_->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                           QAbstractItemView::EditKeyPressed);
    grid_->installEventFilter(this);
    // A row picked in the grid moves the cursor through grid_row_changed.
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &MasterPageWidget::grid_row_changed);
    return grid_;
}

QLabel* MasterPageWidget::make_count() {
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("masterCount%1").arg(index_));
    return count_;
}

// The form is stack index 0 and the grid index 1, matching the toggle below; make_grid must run
// first, or a null grid is added.
QWidget* MasterPageWidget::form_or_list(QWidget* form) {
    list_stack_ = new QStackedWidget(this);
    list_stack_->addWidget(form);
    list_stack_->addWidget(grid_);
    list_box_ = new QCheckBox(QStringLiteral("&Liste"), this);
    list_box_->setObjectName(QStringLiteral("masterList%1").arg(index_));
    connect(list_box_, &QCheckBox::toggled, this, [this](bool on) {
        list_stack_->setCurrentIndex(on ? 1 : 0);
        // Re-reads so the view just shown reflects the cursor's current record.
        read();
    });
    return list_stack_;
}

void MasterPageWidget::update_count() {
    // The count label is optional; with a closed cursor the old text stays.
    if (count_ && c_.is_open())
        count_->setText(QStringLiteral("%1 Datensätze").arg(c_.record_count()));
}

// Abort is swallowed silently and DbError is shown through the port; other exceptions pass on.
// True only when op returned normally.
bool MasterPageWidget::run(const std::function<void()>& op) {
    try {
        op();
        return true;
    } catch (const Abort&) {
        // the rule that abandoned it has said why
    } catch (const DbError& e) {
        dlg_.port().error(e.text());
    }
    return false;
}

void MasterPageWidget::prepare() {
    // A pending edit is cancelled, not stored, before the page is shown in browse mode.
    if (c_.is_open() && c_.editing())
        run([this] { c_.cancel(); });
    set_editable(false);
    read();
}

void MasterPageWidget::read() {
    if (!c_.is_open())
        return;
    bindings_.read(c_);
    if (model_ && !syncing_) {
        // setCurrentIndex below fires currentRowChanged; the flag makes grid_row_changed ignore
        // it, so reselecting does not move the cursor.
        syncing_ = true;
        model_->reload();
        const int row = model_->row_of_current();
        if (row >= 0)
            grid_->setCurrentIndex(model_->index(row, 0));
        syncing_ = false;
    }
    update_count();
}

void MasterPageWidget::grid_row_changed() {
    if (syncing_ || !model_)
        return;
    const int row = grid_->currentIndex().row();
    // No move when nothing is selected or the row is already the cursor's, e.g. after read()
    // reselected it.
    if (row < 0 || row == model_->row_of_current())
        return;
    bool moved = false;
    run([&] { moved = model_->move_to(row); });
    if (moved) {
        set_editable(false);
        after_move();
    }
    // Read even when the move failed, so the form shows where the cursor really stands.
    bindings_.read(c_);
    update_count();
}

void MasterPageWidget::set_editable(bool on) {
    for (QWidget* w : fields_) {
        // Line edits become read-only instead of disabled, so their text can still be selected and
        // copied.
        if (auto* le = qobject_cast<QLineEdit*>(w))
            le->setReadOnly(!on);
        else
            w->setEnabled(on);
    }
    if (model_)
        model_->set_editable(on);
    // an edit that ended in any way gives the dialog its close button back
    if (!on)
        dlg_.close_button()->setEnabled(true);
    editable_changed(on);
}

void MasterPageWidget::act(int button) {
    if (!c_.is_open())
        return;
    bool ok = false;
    switch (button) {
    case Navigator::First:
    case Navigator::Prior:
    case Navigator::Next:
    case Navigator::Last:
        ok = run([&] { Navigator::move(c_, button); });
        // A move may leave the cursor in or out of edit, so the fields follow its state rather
        // than being locked unconditionally.
        set_editable(c_.editing());
        after_move();
        break;
    case Navigator::Insert:
        ok = run([&] { c_.append(); });
        break;
    case Navigator::Edit:
        ok = run([&] { c_.edit(); });
        break;
    case Navigator::Post: {
        const bool was_editing = c_.editing();
        // A refusing before_save returns at once: no read(), the record stays in edit with the
        // user's input.
        if (was_editing && !before_save())
            return;
        // ok is true only when post ran without an exception, a record was being edited and the
        // cursor left edit mode; Post while browsing gives false, so after_save is skipped.
        ok = run([&] { ok = c_.post(); }) && was_editing && !c_.editing();
        if (ok)
            run([this] { after_save(); });
        set_editable(c_.editing());
        break;
    }
    case Navigator::Cancel:
        run([&] { c_.cancel(); });
        set_editable(c_.editing());
        break;
    case Navigator::Delete:
        // Nothing to delete on an empty table.
        if (c_.is_empty())
            break;
        // vehicles ask their own question in the record rules
        if (index_ != PageFahrzeuge && !confirm_delete(dlg_.port()))
            break;
        ok = run([&] { c_.remove(); });
        if (ok)
            after_save();
        break;
    }
    // After a successful Insert or Edit the fields are unlocked and focus goes to the current grid
    // row when the list is shown, else to the first visible, enabled, focusable field; the return
    // skips the read() at the end, done already.
    if ((button == Navigator::Insert || button == Navigator::Edit) && ok && c_.editing()) {
        set_editable(true);
        read();
        if (grid_ && grid_->isVisible()) {
            grid_->setFocus();
            const int row = model_->row_of_current();
            if (row >= 0)
                grid_->setCurrentIndex(model_->index(row, 0));
        } else {
            for (QWidget* w : fields_)
                if (w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus) {
                    w->setFocus();
                    break;
                }
        }
        return;
    }
    read();
}

void MasterPageWidget::save_pending() {
    // Nothing to store while browsing or with a closed cursor.
    if (!c_.is_open() || !c_.editing())
        return;
    // errors are ignored here: the record stays as the rules left it
    bool stored = false;
    try {
        // A refusing before_save counts as not stored; any exception is swallowed here.
        stored = before_save() && c_.post();
    } catch (...) {
    }
    if (stored && !c_.editing())
        run([this] { after_save(); });
    // Whatever happened, the page never stays in edit: a record that could not be stored is
    // cancelled.
    if (c_.editing())
        run([this] { c_.cancel(); });
    set_editable(false);
    read();
}

bool MasterPageWidget::eventFilter(QObject* o, QEvent* e) {
    if (e->type() != QEvent::KeyPress)
        return QWidget::eventFilter(o, e);
    auto* k = static_cast<QKeyEvent*>(e);
    // Escape in the grid while editing cancels the edit, and the key is consumed.
    if (o == grid_ && k->key() == Qt::Key_Escape && editing()) {
        act(Navigator::Cancel);
        return true;
    }
    auto* w = qobject_cast<QWidget*>(o);
    if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && fields_.contains(w)) {
        // a list that is open takes Enter as its choice
        if (auto* co = qobject_cast<QComboBox*>(w); co && co->view()->isVisible())
            return false;
        QWidget* to = enter_to.value(w);
        // Without an enter_to target the focus chain is walked to the next visible, enabled widget
        // that takes Tab focus; the loop stops when it wraps back to w.
        for (QWidget* n = w->nextInFocusChain(); !to && n && n != w; n = n->nextInFocusChain())
            if ((n->focusPolicy() & Qt::TabFocus) && n->isVisible() && n->isEnabled())
                to = n;
        if (to)
            to->setFocus(Qt::TabFocusReason);
        // Enter on a bound field is always consumed, even without a target, so it never reaches
        // the dialog.
        return true;
    }
    return QWidget::eventFilter(o, e);
}

} // namespace velunda
