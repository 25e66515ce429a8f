/*
 * Shows and edits the per-day meals of the current trip in a table beside the receipt grid, with a
 * combo box for the overnight choice. A MealsEditor holds the rows and any pending changes. fill()
 * copies the editor's state into the table, and item_changed writes a user edit back into the
 * editor and then refills. The filling_ flag keeps the change signals raised by fill() itself away
 * from the editor. install_meals_view ties the view to tab switches, field switches and trip
 * scrolling, and lets the controller's save store the editor's changes.
 */
#include "meals_view.h"

#include "base.h"
#include "controller.h"
#include "datamodule.h"
#include "expense_area.h"
#include "userport.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

namespace velunda {

namespace {

const QString kFehler = QStringLiteral("Fehler");
// The meal columns index this array by their offset from F or BezF, so its order must match the
// column order.
const MealsEditor::Meal kMeals[] = {MealsEditor::Frueh, MealsEditor::Mittag, MealsEditor::Abend};
// Combo index i stands for kChoices[i]. The constructor adds the items in this order, and fill()
// recovers the index by searching this array.
const Uebernachtung kChoices[] = {Uebernachtung::Automatisch, Uebernachtung::Ja,
                                  Uebernachtung::Nein};

} // namespace

MealsView::MealsView(DataModule& dm, UserPort& port, QWidget* parent)
    : QWidget(parent), dm_(dm), port_(port) {
    setObjectName(QStringLiteral("mealsView"));
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(4, 0, 0, 0);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("Übernachtung auswärts:"), this);
    overnight_ = new QComboBox(this);
    overnight_->setObjectName(QStringLiteral("uebernachtungAuswaerts"));
    for (Uebernachtung u : kChoices)
        overnight_->addItem(MealsEditor::overnight_label(u));
    label->setBuddy(overnight_);
    row->addWidget(label);
    row->addWidget(overnight_);
    row->addStretch();
    top->addLayout(row);
    // The table starts with ColCount columns and no rows until a trip is filled in.
    table_ = new QTableWidget(0, ColCount, this);
    table_->setObjectName(QStringLiteral("mealsTable"));
    table_->setHorizontalHeaderLabels({QStringLiteral("Datum"), QStringLiteral("Land"),
                                       QStringLiteral("F"), QStringLiteral("M"),
                                       QStringLiteral("A"), QStringLiteral("bez. F"),
                                       QStringLiteral("bez. M"), QStringLiteral("bez. A")});
    table_->setToolTip(QStringLiteral(
        "Mahlzeiten je Reisetag: F Frühstück, M Mittagessen, A Abendessen gestellt;\r\n"
        "bez.: was Sie für die gestellte Mahlzeit selbst bezahlt haben"));
    table_->verticalHeader()->setVisible(false);
    table_->verticalHeader()->setDefaultSectionSize(20);
    // widths from the font: a date, a country code, a check box, an amount
    const QFontMetrics fm(table_->font());
    // Each text column is its sample text's pixel width plus padding; each check column is the
    // line height plus 6.
    const int date = fm.horizontalAdvance(QStringLiteral("00.00.0000")) + 8;
    const int code = fm.horizontalAdvance(QStringLiteral("Land")) + 8;
    const int check = fm.height() + 6;
    const int paid = fm.horizontalAdvance(QStringLiteral("00,00")) + 10;
    const int widths[ColCount] = {date, code, check, check, check, paid, paid, paid};
    // total is the sum of the column widths plus both frame edges plus 2 pixels. It serves as the
    // widest size the view needs.
    int total = 2 * table_->frameWidth() + 2;
    for (int c = 0; c < ColCount; ++c) {
        table_->setColumnWidth(c, widths[c]);
        total += widths[c];
    }
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setTabKeyNavigation(true);
    table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    top->addWidget(table_, 1);
    // beside the fixed-width grid it takes what the window has left, up to its full width
    setMaximumWidth(4 + total + table_->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    // The minimum width keeps the date, country and three check columns visible; the paid columns
    // may be cut off.
    setMinimumWidth(date + code + 3 * check);
    connect(table_, &QTableWidget::itemChanged, this, &MealsView::item_changed);
    // Index changes reach the editor only when the user makes them, not while fill() sets the
    // index. An index of -1 (no item) is ignored.
    connect(overnight_, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!filling_ && i >= 0)
            editor_.set_overnight(kChoices[i]);
    });
}

// A trip counts only when the cursor is open, has a record and Reise_ID is not null. Otherwise the
// editor is cleared and editing is switched off.
void MealsView::show_trip(bool editable, bool keep_edits) {
    Cursor& r = dm_.T_Reise1;
    const bool has_trip = r.is_open() && !r.is_empty() && !r.is_null(u"Reise_ID");
    if (has_trip)
        editor_.load(dm_, r.as_int(u"Reise_ID"), r.as_date(u"Datum_von"), r.as_date(u"Datum_bis"),
                     keep_edits);
    else
        editor_.clear();
    editable_ = editable && has_trip;
    fill();
}

void MealsView::fill() {
    // filling_ stays true for the whole refill, so item_changed ignores the itemChanged signals
    // caused by setText, setFlags and setCheckState.
    filling_ = true;
    const auto& rows = editor_.rows();
    table_->setRowCount(int(rows.size()));
    const Qt::ItemFlags shown = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    for (int i = 0; i < int(rows.size()); ++i) {
        // items are updated in place: this runs from the change signal of one of them
        auto put = [&](int col, const QString& text, Qt::ItemFlags flags) {
            QTableWidgetItem* item = table_->item(i, col);
            if (!item) {
                item = new QTableWidgetItem;
                table_->setItem(i, col, item);
            }
            item->setText(text);
            item->setFlags(flags);
            return item;
        };
        put(Datum, format_date(rows[size_t(i)].tag.Datum), shown);
        put(Land, rows[size_t(i)].land, shown);
        // Meal m (0 breakfast, 1 lunch, 2 dinner) fills check column F+m and paid column BezF+m.
        // The checkable and editable flags are added only while editable_ is true.
        for (int m = 0; m < 3; ++m) {
            auto* check = put(F + m, QString(),
                              shown | (editable_ ? Qt::ItemIsUserCheckable : Qt::NoItemFlags));
            check->setCheckState(editor_.provided(i, kMeals[m]) ? Qt::Checked : Qt::Unchecked);
            auto* paid = put(BezF + m, MealsEditor::paid_text(editor_.paid(i, kMeals[m])),
                             shown | (editable_ ? Qt::ItemIsEditable : Qt::NoItemFlags));
            paid->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
    }
    // The overnight value's position in kChoices becomes the combo index.
    overnight_->setCurrentIndex(
        int(std::find(std::begin(kChoices), std::end(kChoices), editor_.overnight()) -
            std::begin(kChoices)));
    overnight_->setEnabled(editable_);
    filling_ = false;
}

void MealsView::item_changed(QTableWidgetItem* item) {
    // Edits made during fill(), or while the view is read-only, are ignored.
    if (filling_ || !editable_)
        return;
    const int row = item->row(), col = item->column();
    if (col >= F && col <= A) {
        editor_.set_provided(row, kMeals[col - F], item->checkState() == Qt::Checked);
    } else if (col >= BezF && col <= BezA) {
        // A non-empty return from set_paid is a refusal text, which is shown as an error.
        const QString refusal = editor_.set_paid(row, kMeals[col - BezF], item->text());
        if (!refusal.isEmpty())
            port_.message(kFehler, refusal);
    } else {
        // The date and country columns are never editable, so nothing else needs handling.
        return;
    }
    // the row shows what the editor keeps: a payment refused or gone with its meal
    const int keep_row = table_->currentRow(), keep_col = table_->currentColumn();
    fill();
    table_->setCurrentCell(keep_row, keep_col);
}

void install_meals_view(QMainWindow& window, DataModule& dm, UserPort& port) {
    auto* area = window.findChild<ExpenseArea*>();
    auto* ctl = window.findChild<Controller*>();
    // Without the expense area or the controller, the view is not installed at all.
    if (!area || !ctl)
        return;
    auto* view = new MealsView(dm, port, area);
    area->add_beside_grid(view);
    view->hide();
    // The view is shown only while the area's tab caption is exactly "Spesen".
    auto on_allowances = [area] { return area->tab_caption() == QLatin1String("Spesen"); };
    // Read while shown; the changes of the trip being edited stay until it is saved or
    // cancelled, after which what is stored is shown.
    auto refresh = [view, on_allowances, &dm] {
        view->setVisible(on_allowances());
        if (view->isVisible())
            view->show_trip(dm.T_Reise1.editing(), dm.T_Reise1.editing());
    };
    QObject::connect(area, &ExpenseArea::tab_switched, view, refresh);
    QObject::connect(ctl, &Controller::fields_switched, view, refresh);
    // The earlier after_scroll handler is kept and called first, so it still runs; the view then
    // follows the trip that is now current.
    Cursor::Handler scrolled = dm.T_Reise1.events.after_scroll;
    dm.T_Reise1.events.after_scroll = [scrolled, refresh](Cursor& c) {
        if (scrolled)
            scrolled(c);
        refresh();
    };
    // Stores only when the editor holds the trip being saved and has changes; otherwise the call
    // does nothing.
    ctl->service().store_beside = [view, &dm](int reise) {
        MealsEditor& e = view->editor();
        if (e.trip() == reise && e.changed())
            e.store(dm);
    };
}

} // namespace velunda
