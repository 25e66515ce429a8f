/*
 * Builds the lower part of the trip window: a tab bar of expense kinds above a stack of pages. The
 * stack holds the receipt grid with its navigator and hospitality panel, the overview of sums with
 * status messages, and the trip list. The receipt grid and the trip list are CursorGridModels over
 * T_Ausgaben1 and T_Reise1, and a chosen list row moves the trip cursor. The current tab caption
 * decides the expense type, the grid columns shown and whether receipts may be edited.
 * ReceiptDelegate supplies the cell editors and refuses text a field cannot parse. Key handling,
 * date keys and the write guard are handed in from outside through the setters.
 */
#include "expense_area.h"

#include "datamodule.h"
#include "type_ahead.h"
#include "userport.h"
#include "window_look.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace velunda {

namespace {
// Tab captions in tab order, with '&' before the shortcut letter. type_of_caption maps the first
// eight to types 10 to 80, set_allowance_tabs hides indices 6 and 7, and select_overview takes the
// last one.
const char* const kTabs[] = {"&Tanken",    "&Hotel", "&Parken",    "T&ickets",  "Be&wirtung",
                             "&Sonstiges", "Spesen", "Pauschalen", "Übersi&cht"};
// Row labels of the overview and the field stems of its sums, paired by index. A stem such as
// Tanken becomes the label name sum_Tanken_bar and, through bind_currency, the field Summe<trip
// suffix>_Tanken_bar.
const char* const kSumRows[] = {"Tanken",  "Übernachtung", "Parken",
                                "Tickets", "Bewirtung",    "Sonstiges"};
const char* const kSumFields[] = {"Tanken", "Hotel", "Parken", "Tickets", "Bewirtung", "Sonstiges"};

// widths per layout, -1 = hidden (order of ExpenseArea::Col)
const int kWidths[4][ExpenseArea::ColCount] = {
    {40, 60, 206, -1, -1, -1, -1, -1, -1, 40, 40, 35, 55, 55, 35, 55, 119, -1},
    {40, 60, 107, 69, 19, 19, 19, 19, -1, 40, 40, 35, 55, 55, 35, 55, 68, -1},
    {40, 60, 170, -1, -1, -1, -1, -1, 35, 40, 40, 35, 55, 55, 35, 55, 99, 19},
    {1, 60, 286, -1, -1, -1, -1, -1, -1, 40, 40, 35, 55, 55, -1, -1, 170, -1},
};
} // namespace

// Pages are added to the stack in the order grid, overview, list. show_page and page() use a Page
// value as the stack index, so that order must match the Page values. The Display bindings of the
// sum labels are registered in b.
ExpenseArea::ExpenseArea(DataModule& dm, Bindings& b, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("expenseArea"));
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    tabs = new QTabBar(this);
    tabs->setObjectName(QStringLiteral("tabs"));
    tabs->setExpanding(false);
    tabs->setDrawBase(true);
    for (const char* t : kTabs)
        tabs->addTab(QString::fromUtf8(t));
    top->addWidget(tabs);
    stack = new QStackedWidget(this);
    stack->setObjectName(QStringLiteral("lowerStack"));
    top->addWidget(stack, 1);

    // receipt grid with its navigator and the hospitality panel
    grid_page = new QWidget(stack);
    auto* gl = new QVBoxLayout(grid_page);
    gl->setContentsMargins(0, 2, 0, 0);
    auto* nav_row = new QHBoxLayout;
    // The four paging entries get empty texts; only insert, delete, edit, post and cancel carry
    // captions.
    expense_nav = new Navigator(
        {QString(), QString(), QString(), QString(), QStringLiteral("Ausgabe einfügen"),
         QStringLiteral("Ausgabe löschen"), QStringLiteral("Ausgabe bearbeiten"),
         QStringLiteral("Übernehmen"), QStringLiteral("Bearbeiten abbrechen")},
        QStringLiteral("expenseNav"), grid_page);
    expense_help = new QPushButton(QStringLiteral("Hilfe"), grid_page);
    expense_help->setObjectName(QStringLiteral("expenseHelp"));
    expense_help->setToolTip(QStringLiteral("Hilfe zur Eingabe von Ausgaben zur Reisestation"));
    // The help button starts disabled and is only shown or hidden afterwards by
    // set_receipt_nav_visible.
    expense_help->setEnabled(false);
    nav_row->addWidget(expense_nav);
    nav_row->addWidget(expense_help);
    nav_row->addStretch();
    gl->addLayout(nav_row);
    grid_row = new QHBoxLayout;
    gl->addLayout(grid_row, 1);
    grid = new QTableView(grid_page);
    grid->setObjectName(QStringLiteral("receiptGrid"));
    // Column order must follow ExpenseArea::Col, because kWidths, Land, SB, Anzeige and the other
    // Col values index these columns. Bar and Rechn. carry 2 decimals, which refusal uses to treat
    // their text as a currency amount.
    receipts =
        new CursorGridModel(dm.T_Ausgaben1,
                            {{QStringLiteral("Bel.-Nr."), QStringLiteral("BelegNr")},
                             {QStringLiteral("Datum"), QStringLiteral("Datum")},
                             {QStringLiteral("Bezeichnung"), QStringLiteral("Name")},
                             {QStringLiteral("Land"), QStringLiteral("Land")},
                             {QStringLiteral("Üb."), QStringLiteral("Anz_Uebernachtungen")},
                             {QStringLiteral("FP"), QStringLiteral("Anz_Ue_Frueh_Pausch")},
                             {QStringLiteral("MP"), QStringLiteral("Anz_Ue_Mittag_Pausch")},
                             {QStringLiteral("AP"), QStringLiteral("Anz_Ue_Abend_Pausch")},
                             {QStringLiteral("S-Btlg."), QStringLiteral("Bewirtung_SB")},
                             {QStringLiteral("Bar"), QStringLiteral("Betrag_bar"), false, 2},
                             {QStringLiteral("Rechn."), QStringLiteral("Betrag_Rech"), false, 2},
                             {QStringLiteral("Währ."), QStringLiteral("Waehrung")},
                             {QStringLiteral("Bar (€)"), QStringLiteral("BetragEU_bar")},
                             {QStringLiteral("Rechn.(€)"), QStringLiteral("BetragEU_Rech")},
                             {QStringLiteral("MwSt."), QStringLiteral("MwSt")},
                             {QStringLiteral("MwSt.(€)"), QStringLiteral("MwStEU")},
                             {QStringLiteral("Zuordnung"), QStringLiteral("Zuordnung")},
                             {QStringLiteral(" ..."), QStringLiteral("Bewirtungs_Anzeige"), true}},
                            grid);
    grid->setModel(receipts);
    // the column widths are those of a compact office font
    QFont small = grid->font();
    // Two points smaller, but never under 7: a 10-point font gives 8, and a 9-point or 8-point
    // font gives 7.
    small.setPointSizeF(std::max(7.0, small.pointSizeF() - 2.0));
    grid->setFont(small);
    grid->horizontalHeader()->setFont(small);
    auto* delegate = new ReceiptDelegate(grid);
    delegate->port = &b.port;
    grid->setItemDelegate(delegate);
    grid->verticalHeader()->setDefaultSectionSize(20);
    grid->verticalHeader()->setFixedWidth(14);
    grid->horizontalHeader()->setHighlightSections(false);
    grid->horizontalHeader()->setMinimumSectionSize(1);
    grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    grid->setTabKeyNavigation(true);
    grid->setAlternatingRowColors(false);
    // 783 is the full grid width; show_hospitality narrows the grid to 400, and close_hospitality
    // sets it back to 783.
    grid->setFixedWidth(783);
    grid->setToolTip(QStringLiteral(
        "#    im Datumsfeld trägt das aktuelle Datum ein\r\n+    im Datumsfeld trägt das Datum des "
        "Reisebeginns ein\r\n-     im Datumsfeld trägt das Datum des Reiseendes ein\r\nÜb bei "
        "Hotel: Anzahl der Übernachtungen gesamt\r\nFP bei Hotel: Anzahl der Übernachtungen mit "
        "Frühstück in der Rechnung\r\n(muss angesetzt werden, außer wenn explizit in Rechnung "
        "verneint)\r\nMP bei Hotel: Anzahl der Übernachtungen mit Mittagessen in der "
        "Rechnung\r\nAP bei Hotel: Anzahl der Übernachtungen mit Abendessen in der "
        "Rechnung\r\n...  bei Bewirtung: Klick öffnet Bewirtungsbeleg-Eingabe\r\nandersfarbige "
        "Felder werden vom Programm ausgefüllt,\r\nwenn beim Speichern leer."));
    // The action sits in the grid's context menu only while set_grid_editable has added it.
    clear_amounts = new QAction(QStringLiteral("Beträge löschen"), grid);
    clear_amounts->setObjectName(QStringLiteral("clearAmounts"));
    grid_row->addWidget(grid);

    hosp = new QWidget(grid_page);
    hosp->setObjectName(QStringLiteral("hospitalityPanel"));
    auto* hl = new QHBoxLayout(hosp);
    hl->setContentsMargins(4, 0, 0, 0);
    auto* box1 = new QGroupBox(QStringLiteral(" Anlaß der Bewirtung "), hosp);
    auto* b1 = new QVBoxLayout(box1);
    hosp_anlass = new QPlainTextEdit(box1);
    hosp_anlass->setObjectName(QStringLiteral("hospAnlass"));
    hosp_ort = new QLineEdit(box1);
    hosp_ort->setObjectName(QStringLiteral("hospOrt"));
    b1->addWidget(hosp_anlass);
    b1->addWidget(new QLabel(QStringLiteral("Ort der Bewirtung"), box1));
    b1->addWidget(hosp_ort);
    auto* box2 = new QGroupBox(QStringLiteral(" Bewirtete Personen "), hosp);
    auto* b2 = new QVBoxLayout(box2);
    hosp_personen = new QPlainTextEdit(box2);
    hosp_personen->setObjectName(QStringLiteral("hospPersonen"));
    b2->addWidget(hosp_personen);
    auto* btns = new QHBoxLayout;
    hosp_ok = new QPushButton(QStringLiteral("OK"), box2);
    hosp_ok->setObjectName(QStringLiteral("hospOk"));
    hosp_cancel = new QPushButton(QStringLiteral("Abbrechen"), box2);
    hosp_cancel->setObjectName(QStringLiteral("hospCancel"));
    connect(hosp_ok, &QPushButton::clicked, this, &ExpenseArea::hospitality_ok);
    connect(hosp_cancel, &QPushButton::clicked, this, &ExpenseArea::hospitality_cancel);
    btns->addStretch();
    btns->addWidget(hosp_ok);
    btns->addWidget(hosp_cancel);
    b2->addLayout(btns);
    hl->addWidget(box1);
    hl->addWidget(box2);
    hosp->setVisible(false);
    grid_row->addWidget(hosp, 1);
    grid_row->addStretch();
    stack->addWidget(grid_page);

    // overview
    auto* ov = new QWidget(stack);
    ov->setObjectName(QStringLiteral("overviewPage"));
    auto* ol = new QHBoxLayout(ov);
    auto* sumbox = new QGridLayout;
    sumbox->addWidget(new QLabel(QStringLiteral("Bar"), ov), 0, 1, Qt::AlignRight);
    sumbox->addWidget(new QLabel(QStringLiteral("Rechnung"), ov), 0, 2, Qt::AlignRight);
    // Six rows of sums, with column 1 for cash and column 2 for invoice. Each label gets a Display
    // binding on T_Reise1 with no field yet, and bind_currency supplies the field later.
    for (int i = 0; i < 6; ++i) {
        sumbox->addWidget(new QLabel(QString::fromUtf8(kSumRows[i]), ov), i + 1, 0);
        for (int j = 0; j < 2; ++j) {
            auto* l = new QLabel(ov);
            l->setObjectName(QStringLiteral("sum_%1_%2")
                                 .arg(QString::fromLatin1(kSumFields[i]),
                                      j ? QStringLiteral("Rech") : QStringLiteral("bar")));
            l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            l->setFrameShape(QFrame::Panel);
            l->setFrameShadow(QFrame::Sunken);
            l->setMinimumWidth(90);
            sumbox->addWidget(l, i + 1, j + 1);
            sums[i][j] = l;
            Binding* bd = b.add(dm.T_Reise1, QString(), l, Binding::Kind::Display);
            sum_bindings_ << std::pair{bd, QStringLiteral("%1_%2").arg(
                                               QString::fromLatin1(kSumFields[i]),
                                               j ? QStringLiteral("Rech") : QStringLiteral("bar"))};
        }
    }
    // The empty eighth row takes the spare height, so the sums stay at the top.
    sumbox->setRowStretch(7, 1);
    ol->addLayout(sumbox);
    auto* sl = new QVBoxLayout;
    sl->addWidget(new QLabel(QStringLiteral("Statusmeldungen"), ov));
    status_list = new QListWidget(ov);
    status_list->setObjectName(QStringLiteral("statusList"));
    status_list->setSelectionMode(QAbstractItemView::NoSelection);
    status_list->setFocusPolicy(Qt::NoFocus);
    // long remarks wrap at the list's edge
    status_list->setWordWrap(true);
    status_list->setResizeMode(QListView::Adjust);
    status_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sl->addWidget(status_list);
    ol->addLayout(sl, 1);
    stack->addWidget(ov);

    // trip list
    list = new QTableView(stack);
    list->setObjectName(QStringLiteral("tripList"));
    list_model =
        new CursorGridModel(dm.T_Reise1,
                            {{QStringLiteral("Datum von"), QStringLiteral("Datum_von"), true},
                             {QStringLiteral("Zeit"), QStringLiteral("Zeit_von"), true},
                             {QStringLiteral("Datum bis"), QStringLiteral("Datum_bis"), true},
                             {QStringLiteral("Zeit"), QStringLiteral("Zeit_bis"), true},
                             {QStringLiteral("Entfernung"), QStringLiteral("Entfernung"), true},
                             {QStringLiteral("Privat"), QStringLiteral("Privat"), true},
                             {QStringLiteral("Fahrzeug"), QStringLiteral("PKW"), true},
                             {QStringLiteral("Startort"), QStringLiteral("Startort"), true},
                             {QStringLiteral("Druckdatum"), QStringLiteral("gedruckt_am"), true}},
                            list);
    list->setModel(list_model);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->verticalHeader()->setDefaultSectionSize(20);
    list->horizontalHeader()->setStretchLastSection(true);
    stack->addWidget(list);

    // The standard column widths hold until a tab chooses another layout.
    apply_layout(Standard);

    connect(tabs, &QTabBar::currentChanged, this, &ExpenseArea::tab_switched);
    connect(stack, &QStackedWidget::currentChanged, this, &ExpenseArea::page_changed);
    connect(expense_nav, &Navigator::clicked, this, &ExpenseArea::receipt_nav_clicked);
    // A click on the ' ...' cell, or on its header, asks for the hospitality panel.
    connect(grid, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (index.column() == Anzeige)
            emit hospitality_requested();
    });
    connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int col) {
        if (col == Anzeige)
            emit hospitality_requested();
    });
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &ExpenseArea::receipt_row_changed);
    connect(clear_amounts, &QAction::triggered, this, &ExpenseArea::clear_amounts_requested);
    // ActionsContextMenu shows only the grid's own actions, so the menu offers clear_amounts only
    // while it is added.
    grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    grid->installEventFilter(this);
    connect(list, &QTableView::clicked, this, &ExpenseArea::list_row_to_cursor);
    // A double click first moves the trip cursor to the row, so the chosen trip is current when
    // list_trip_chosen is handled.
    connect(list, &QTableView::doubleClicked, this, [this] {
        list_row_to_cursor();
        emit list_trip_chosen();
    });
    list->installEventFilter(this);
}

bool ExpenseArea::eventFilter(QObject* o, QEvent* e) {
    // Every key press on the grid goes to grid_keys_, and its answer decides whether the key is
    // eaten. Without a handler this returns false, and the grid gets the key as usual.
    if (o == grid && e->type() == QEvent::KeyPress)
        return grid_keys_ && grid_keys_(static_cast<QKeyEvent*>(e));
    // Up and Down are acted on at release, after the list has moved its current row, so the cursor
    // follows the new row.
    if (o == list && e->type() == QEvent::KeyRelease) {
        const int k = static_cast<QKeyEvent*>(e)->key();
        if (k == Qt::Key_Up || k == Qt::Key_Down)
            list_row_to_cursor();
    }
    return QWidget::eventFilter(o, e);
}

// Only exact captions of the first eight tabs, including the '&', have a type. For example,
// "T&ickets" is index 3 and gives 40, while the overview or an unknown text gives 0.
int ExpenseArea::type_of_caption(const QString& caption) {
    for (int i = 0; i < 8; ++i)
        if (caption == QString::fromUtf8(kTabs[i]))
            return 10 * (i + 1);
    return 0;
}

int ExpenseArea::current_type() const {
    return type_of_caption(tabs->tabText(tabs->currentIndex()));
}

bool ExpenseArea::overview_shown() const {
    // Recognised by a part of the caption, so the '&' in "Übersi&cht" does not matter.
    return tabs->tabText(tabs->currentIndex()).contains(QStringLiteral("Übers"));
}

bool ExpenseArea::allowance_shown() const {
    const QString t = tabs->tabText(tabs->currentIndex());
    return t.contains(QStringLiteral("Spesen")) || t.contains(QStringLiteral("Pauschal"));
}

// The checks run in this order. "wirtung" matches "Be&wirtung", which the whole word "Bewirtung"
// would miss because of the '&'.
ExpenseArea::Layout ExpenseArea::layout_for(const QString& caption) {
    if (caption.contains(QStringLiteral("Spesen")) || caption.contains(QStringLiteral("Pauschal")))
        return AllowanceLayout;
    if (caption.contains(QStringLiteral("Hotel")))
        return HotelLayout;
    if (caption.contains(QStringLiteral("wirtung")))
        return HospitalityLayout;
    return Standard;
}

// A hidden column keeps its former width until a layout shows it again.
void ExpenseArea::apply_layout(Layout l) {
    for (int c = 0; c < ColCount; ++c) {
        const int w = kWidths[l][c];
        grid->setColumnHidden(c, w < 0);
        if (w >= 0)
            grid->setColumnWidth(c, w);
    }
}

// With the expense suffix "EU" and the symbol "€", the three columns read BetragEU_bar,
// BetragEU_Rech and MwStEU, titled "Bar (€)", "Rechn.(€)" and "MwSt.(€)". Each sum label shows its
// amount followed by " €".
void ExpenseArea::bind_currency(const QString& trip_suffix, const QString& expense_suffix,
                                const QString& symbol) {
    receipts->set_column(BarConv, QStringLiteral("Bar (") + symbol + u')',
                         QStringLiteral("Betrag") + expense_suffix + QStringLiteral("_bar"));
    receipts->set_column(RechConv, QStringLiteral("Rechn.(") + symbol + u')',
                         QStringLiteral("Betrag") + expense_suffix + QStringLiteral("_Rech"));
    receipts->set_column(MwStConv, QStringLiteral("MwSt.(") + symbol + u')',
                         QStringLiteral("MwSt") + expense_suffix);
    for (auto& [bd, rest] : sum_bindings_) {
        bd->set_field(QStringLiteral("Summe") + trip_suffix + u'_' + rest);
        bd->money_suffix = u' ' + symbol;
    }
}

void ExpenseArea::show_page(Page p) {
    stack->setCurrentIndex(int(p));
}

ExpenseArea::Page ExpenseArea::page() const {
    return Page(stack->currentIndex());
}

void ExpenseArea::add_page(Page p, QWidget* w) {
    // The widget is inserted at index p, so every page at or after p moves one index up.
    stack->insertWidget(int(p), w);
}

void ExpenseArea::show_hospitality(const TripService::Hospitality& h) {
    // The grid is disabled and narrowed and the receipt navigator is hidden while the panel is
    // open; close_hospitality reverses this.
    grid->setEnabled(false);
    set_receipt_nav_visible(false);
    grid->setFixedWidth(400);
    hosp->setVisible(true);
    hosp->raise();
    hosp_personen->setPlainText(h.personen);
    hosp_anlass->setPlainText(h.anlass);
    hosp_ort->setText(h.ort);
    hosp_anlass->setFocus();
}

TripService::Hospitality ExpenseArea::hospitality() const {
    return {hosp_personen->toPlainText(), hosp_anlass->toPlainText(), hosp_ort->text()};
}

bool ExpenseArea::hospitality_open() const {
    return hosp->isVisible();
}

// The fields are cleared even when the panel is hidden, and the return value says whether it was
// open. The grid and its navigator come back only if the receipts are editable.
bool ExpenseArea::close_hospitality() {
    hosp_personen->clear();
    hosp_anlass->clear();
    hosp_ort->clear();
    if (!hosp->isVisible())
        return false;
    grid->setFixedWidth(783);
    hosp->setVisible(false);
    const bool on = receipts->editable();
    grid->setEnabled(on);
    set_receipt_nav_visible(on);
    return true;
}

void ExpenseArea::clear_status() {
    // An empty list takes the button colour and add_status turns it white, so a white list means
    // there are remarks.
    status_list->clear();
    QPalette p = status_list->palette();
    p.setColor(QPalette::Base, QApplication::palette().color(QPalette::Button));
    status_list->setPalette(p);
}

void ExpenseArea::add_status(const QString& line) {
    // one remark, one entry: its line breaks become blanks
    status_list->addItem(
        QString(line).replace(QStringLiteral("\r\n"), QStringLiteral(" ")).simplified());
    QPalette p = status_list->palette();
    p.setColor(QPalette::Base, Qt::white);
    status_list->setPalette(p);
}

void ExpenseArea::set_countries(const QStringList& names, const QStringList& codes) {
    // names and codes are paired by index. The delegate's country box gets both lists, and the
    // Land column shows a name in place of each stored code.
    auto* d = static_cast<ReceiptDelegate*>(grid->itemDelegate());
    d->country_names = names;
    d->country_codes = codes;
    QHash<QString, QString> shown;
    for (int i = 0; i < codes.size(); ++i)
        shown.insert(codes[i], names[i]);
    receipts->set_shown(Land, shown);
}

// ---------------------------------------------------------------- delegate

namespace {
// The country pick list of a receipt: names shown, codes stored; letters typed find a country
// by its code first ("D" is Deutschland), then by the start of its name.
class CountryBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    QStringList names, codes;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        const QString t = e->text();
        // Only a single letter, with no modifier but Shift, searches; any other key keeps the
        // normal combo behaviour.
        if (t.size() == 1 && t[0].isLetter() && !(e->modifiers() & ~Qt::ShiftModifier)) {
            // Letters typed within the application's keyboard input interval build one search
            // text, and a longer pause starts a new one. A search that finds nothing leaves the
            // selection as it was.
            if (!since_.isValid() || since_.elapsed() > QApplication::keyboardInputInterval())
                typed_.clear();
            typed_ += t;
            since_.start();
            const int i = find_country(names, codes, typed_);
            if (i >= 0)
                setCurrentIndex(i + 1); // after the empty entry
            return;
        }
        QComboBox::keyPressEvent(e);
    }

private:
    QString typed_;
    QElapsedTimer since_;
};
} // namespace

QWidget* ReceiptDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const {
    // The first entry is empty with empty data, so country i of the lists is item i+1, the same
    // offset CountryBox uses.
    if (index.column() == ExpenseArea::Land) {
        auto* c = new CountryBox(parent);
        c->names = country_names;
        c->codes = country_codes;
        c->addItem(QString(), QString());
        for (int i = 0; i < country_codes.size(); ++i)
            c->addItem(country_names.value(i), country_codes[i]);
        return c;
    }
    if (index.column() == ExpenseArea::SB) {
        auto* c = new QComboBox(parent);
        c->addItems({QString(), QStringLiteral("frueh"), QStringLiteral("mittag"),
                     QStringLiteral("abend")});
        return c;
    }
    // Line edits record their column, so refusal can find the field again, and are capped at the
    // column's text limit when it is above zero.
    QWidget* w = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* le = qobject_cast<QLineEdit*>(w)) {
        le->setProperty("cellColumn", index.column());
        const auto* m = static_cast<const CursorGridModel*>(index.model());
        if (const int limit = m->text_limit(index.column()); limit > 0)
            le->setMaxLength(limit); // a text longer than its column cannot be typed
    }
    // the delegate filters every editor's keys; the date keys are for the date column only
    if (index.column() == ExpenseArea::Datum)
        w->setProperty("receiptDate", true);
    return w;
}

void ReceiptDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    // CountryBox is tested first. It has no Q_OBJECT, so only dynamic_cast tells it from a plain
    // QComboBox, and the branch below would accept it too.
    if (auto* c = dynamic_cast<CountryBox*>(editor)) {
        const QString code = index.data(Qt::EditRole).toString();
        int i = c->findData(code);
        if (i < 0) {
            c->addItem(code, code); // a country the list no longer offers is still shown
            i = c->count() - 1;
        }
        c->setCurrentIndex(i);
        return;
    }
    if (auto* c = qobject_cast<QComboBox*>(editor)) {
        const QString v = index.data(Qt::EditRole).toString();
        // A meal value the list does not offer is appended, so the editor still shows what the
        // record holds.
        int i = c->findText(v);
        if (i < 0) {
            c->addItem(v);
            i = c->count() - 1;
        }
        c->setCurrentIndex(i);
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void ReceiptDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                   const QModelIndex& index) const {
    // The stored code is written only when it differs, so opening and leaving the box without a
    // change writes nothing.
    if (auto* c = dynamic_cast<CountryBox*>(editor)) {
        const QString code = c->currentData().toString();
        if (code != index.data(Qt::EditRole).toString())
            model->setData(index, code, Qt::EditRole);
        return;
    }
    if (auto* c = qobject_cast<QComboBox*>(editor)) {
        if (c->currentText() != index.data(Qt::EditRole).toString())
            model->setData(index, c->currentText(), Qt::EditRole);
        return;
    }
    if (auto* le = qobject_cast<QLineEdit*>(editor)) {
        const QString text = le->text();
        // Unchanged text is not written. Changed text must parse for the column's field before
        // setData sees it.
        if (text == index.data(Qt::EditRole).toString())
            return;
        const auto* m = static_cast<const CursorGridModel*>(model);
        bool ok = false;
        m->parse(m->columns()[index.column()].field, text, &ok);
        if (!ok) {
            // left by a click: the cell keeps its value, and the user is told why
            const QString message = refusal(le);
            // The zero timer opens the message after control returns to the event loop, not inside
            // the view's commit.
            QTimer::singleShot(0, this, [this, message] { tell(message); });
            return;
        }
        model->setData(index, text, Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

// An empty result means the text is accepted or the editor is not a grid line edit. The lookup
// relies on the delegate's parent being the view, as the constructor sets it with new
// ReceiptDelegate(grid).
QString ReceiptDelegate::refusal(QWidget* editor) const {
    auto* le = qobject_cast<QLineEdit*>(editor);
    auto* view = qobject_cast<QAbstractItemView*>(parent());
    if (!le || !view || !editor->property("cellColumn").isValid())
        return {};
    const auto* m = static_cast<const CursorGridModel*>(view->model());
    const int col = editor->property("cellColumn").toInt();
    bool ok = false;
    m->parse(m->columns()[col].field, le->text(), &ok);
    if (ok)
        return {};
    // the amount columns hold floats, but what they take is an amount
    const FieldType type =
        m->columns()[col].decimals >= 0 ? FieldType::Currency : m->field_type(col);
    return refusal_text(m->columns()[col].title, type, le->text());
}

void ReceiptDelegate::tell(const QString& message) const {
    // port points to a pointer to the user port; the message is shown only when both are set.
    if (port && *port)
        (*port)->message(QStringLiteral("Fehler"), message, Buttons::Ok);
}

bool ReceiptDelegate::eventFilter(QObject* o, QEvent* e) {
    // The date handler runs first, and only on editors marked receiptDate; a key it handles is
    // consumed.
    if (e->type() == QEvent::KeyPress && date_key) {
        auto* w = qobject_cast<QWidget*>(o);
        if (w && w->property("receiptDate").toBool() && date_key(w, static_cast<QKeyEvent*>(e)))
            return true;
    }
    if (e->type() == QEvent::KeyPress) {
        // a cell keeps text it cannot take: the user is told, and corrects it there
        const int key = static_cast<QKeyEvent*>(e)->key();
        auto* le = qobject_cast<QLineEdit*>(o);
        // Only Tab, Backtab, Return and Enter are held back here. Other keys pass on, and leaving
        // by a click is caught in setModelData.
        if (le && (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return ||
                   key == Qt::Key_Enter)) {
            if (const QString message = refusal(le); !message.isEmpty()) {
                tell(message);
                le->setFocus();
                le->selectAll();
                return true;
            }
        }
    }
    return QStyledItemDelegate::eventFilter(o, e);
}

void ExpenseArea::select_overview() {
    // The last tab is the overview.
    tabs->setCurrentIndex(tabs->count() - 1);
    show_page(OverviewPage);
}

void ExpenseArea::set_allowance_tabs(bool shown) {
    // Indices 6 and 7 are Spesen and Pauschalen in kTabs.
    tabs->setTabVisible(6, shown);
    tabs->setTabVisible(7, shown);
}

void ExpenseArea::set_tabs_enabled(bool on) {
    tabs->setEnabled(on);
}

void ExpenseArea::set_tab_colour(const QColor& c) {
    tabs->setStyleSheet(tab_style_sheet(c));
}

QString ExpenseArea::tab_caption() const {
    return tabs->tabText(tabs->currentIndex());
}

void ExpenseArea::apply_tab_layout() {
    apply_layout(layout_for(tab_caption()));
}

// ---------------------------------------------------------------- receipt grid

void ExpenseArea::set_grid_editable(bool editable) {
    // The overview and the allowance tabs never allow receipt editing, whatever the argument says.
    const bool on = editable && !overview_shown() && !allowance_shown();
    grid->setEnabled(on);
    receipts->set_editable(on);
    if (on)
        grid->addAction(clear_amounts);
    else
        grid->removeAction(clear_amounts);
}

bool ExpenseArea::editable() const {
    return receipts->editable();
}

void ExpenseArea::set_receipt_nav_visible(bool shown) {
    expense_nav->setVisible(shown);
    expense_help->setVisible(shown);
}

void ExpenseArea::paint_columns(bool coloured, const WindowLook& look) {
    const QColor window = QApplication::palette().color(QPalette::Window);
    for (int col = 0; col < ColCount; ++col) {
        // Columns from Waehr to MwStConv are the ones the program fills in, and get
        // computed_colour; the others get edit_colour. Uncoloured, every column takes the window
        // colour.
        const bool computed = col >= Waehr && col <= MwStConv;
        receipts->set_column_colour(
            col, coloured ? (computed ? look.computed_colour : look.edit_colour) : window);
    }
}

bool ExpenseArea::focus_in_grid() const {
    // Also true while a cell editor inside the grid has the focus.
    return grid->hasFocus() || grid->isAncestorOf(QApplication::focusWidget());
}

void ExpenseArea::focus_grid() {
    if (grid->isEnabled())
        grid->setFocus();
}

void ExpenseArea::commit_editor() {
    QWidget* ed = QApplication::focusWidget();
    // Acts only when the focus is inside the grid's viewport, that is, in an open cell editor.
    if (!ed || ed == grid || !grid->viewport()->isAncestorOf(ed))
        return;
    // Climbs to the viewport's direct child, which is the editor the view opened. Its protected
    // slots commitData and closeEditor are reached through invokeMethod.
    while (ed->parentWidget() && ed->parentWidget() != grid->viewport())
        ed = ed->parentWidget();
    QMetaObject::invokeMethod(grid, "commitData", Q_ARG(QWidget*, ed));
    QMetaObject::invokeMethod(
        grid, "closeEditor", Q_ARG(QWidget*, ed),
        Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
}

void ExpenseArea::reload_receipts() {
    receipts->reload();
}

void ExpenseArea::refresh_cells() {
    // Marks every cell changed, so values and colours are repainted without reloading the rows.
    emit receipts->dataChanged(receipts->index(0, 0), receipts->index(receipts->rowCount() - 1,
                                                                      receipts->columnCount() - 1));
}

void ExpenseArea::reload_keeping_place() {
    // A column of -1 is taken as 0.
    const int row = grid->currentIndex().row();
    const int col = std::max(0, grid->currentIndex().column());
    receipts->reload();
    int cur = receipts->row_of_current();
    // If the cursor's record is not among the rows, the former row is kept but clamped. For
    // example, row 5 with 3 rows becomes row 2, and an empty grid selects nothing.
    if (cur < 0)
        cur = std::min(row, receipts->rowCount() - 1);
    if (cur >= 0)
        grid->setCurrentIndex(receipts->index(cur, col));
}

void ExpenseArea::set_grid_updates(bool on) {
    grid->setUpdatesEnabled(on);
}

int ExpenseArea::current_row() const {
    return grid->currentIndex().row();
}

int ExpenseArea::current_column() const {
    return grid->currentIndex().column();
}

int ExpenseArea::row_count() const {
    return receipts->rowCount();
}

int ExpenseArea::cursor_row() const {
    return receipts->row_of_current();
}

qint64 ExpenseArea::receipt_id(int row) const {
    return receipts->id(row);
}

void ExpenseArea::select_cell(int row, int column) {
    grid->setCurrentIndex(receipts->index(row, column));
}

void ExpenseArea::move_cursor_to(int row) {
    receipts->move_to(row);
}

void ExpenseArea::set_grid_key_handler(std::function<bool(QKeyEvent*)> handler) {
    grid_keys_ = std::move(handler);
}

void ExpenseArea::set_date_key_handler(std::function<bool(QWidget*, QKeyEvent*)> handler) {
    static_cast<ReceiptDelegate*>(grid->itemDelegate())->date_key = std::move(handler);
}

void ExpenseArea::set_write_guard(std::function<bool()> may_write) {
    // The grid model asks before_write before it writes a cell.
    receipts->before_write = std::move(may_write);
}

void ExpenseArea::add_beside_grid(QWidget* view) {
    // The view goes right after the grid and takes the spare width.
    grid_row->insertWidget(grid_row->indexOf(grid) + 1, view, 1);
}

// ---------------------------------------------------------------- trip list

void ExpenseArea::show_trip_list() {
    // The list is reloaded before it is shown, and the cursor's trip is selected when it is among
    // the rows.
    list_model->reload();
    show_page(ListPage);
    const int row = list_model->row_of_current();
    if (row >= 0)
        list->selectRow(row);
    list->setFocus();
}

bool ExpenseArea::focus_in_list() const {
    return list->hasFocus();
}

void ExpenseArea::focus_list() {
    if (list->isEnabled())
        list->setFocus();
}

void ExpenseArea::list_row_to_cursor() {
    const int row = list->currentIndex().row();
    // With no current row there is nothing to move to.
    if (row < 0)
        return;
    list_model->move_to(row);
}

} // namespace velunda
