/*
 * Builds the trip entry form: a date grid and a trip group share the top row, the station group
 * sits below, and two navigators with a record count, a help button and an overview button close
 * it. The constructor binds each entry widget through Bindings to a column of either the trip
 * cursor or the station cursor. It also fills fields_ so that field_of can map a widget back to
 * its Field. Focus and key events of those widgets pass through eventFilter, which hands focus
 * changes to mark_focus, reports fields the user leaves and routes keys through key_in_field and
 * the combo type-ahead. Callers switch the trip and station fields on and off, choose which
 * navigator buttons show, refill combo choices, and can have the choice combos re-read from their
 * bindings.
 */
#include "trip_form.h"

#include "datamodule.h"
#include "type_ahead.h"
#include "window_look.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace velunda {

namespace {

// Creates a named line edit; a width of 0 leaves the width to the layout, and any other value
// fixes it in pixels.
QLineEdit* line(QWidget* parent, const char* name, int width = 0) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    if (width)
        e->setFixedWidth(width);
    return e;
}

// Makes a 22×22 tool button that never takes focus, so Tab steps over it from field to field; text
// is the symbol shown and hint its tooltip.
QToolButton* tool(QWidget* parent, const char* name, const QString& text, const QString& hint) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(hint);
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedSize(22, 22);
    return b;
}

QComboBox* combo(QWidget* parent, const char* name, bool editable) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(editable);
    // NoInsert keeps text typed into an editable combo from being added to the list as a new
    // entry.
    c->setInsertPolicy(QComboBox::NoInsert);
    if (editable)
        c->setCompleter(nullptr); // our own type-ahead
    // The closed box is sized for at least 12 characters rather than for its longest entry, so a
    // long list does not widen the form.
    c->setMinimumContentsLength(12);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return c;
}

// All date fields share a fixed width of 108 pixels.
DateField* date(QWidget* parent, const char* name) {
    auto* d = new DateField(parent);
    d->setObjectName(QString::fromLatin1(name));
    d->setFixedWidth(108);
    return d;
}

// The buddy lets the label's mnemonic move focus to its field; the label gets its parent once its
// layout is set on a widget.
QLabel* label(const QString& text, QWidget* buddy) {
    auto* l = new QLabel(text);
    l->setBuddy(buddy);
    return l;
}

} // namespace

// Every entry widget is registered with b against a column of the trip cursor r or the station
// cursor s, with a Kind that tells the binding how to treat the value. bindings_ is taken from b
// and later used to find a widget's binding for reads and writes.
TripForm::TripForm(DataModule& dm, Bindings& b, QWidget* parent) : QWidget(parent), bindings_(b) {
    setObjectName(QStringLiteral("tripForm"));
    using K = Binding::Kind;
    Cursor& r = dm.T_Reise1;
    Cursor& s = dm.T_ReiseStation1;
    // Zero margins and 4-pixel spacing keep the form compact inside its parent.
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(4);

    // trip dates
    auto* dates = new QGridLayout;
    datum_von = date(this, "datumVon");
    zeit_von = line(this, "zeitVon", 52);
    datum_bis = date(this, "datumBis");
    zeit_bis = line(this, "zeitBis", 52);
    // The copy button spans rows 0 and 1 of column 3, so it sits beside both the begin and the end
    // date.
    trip_date_copy_ = tool(this, "tripDateCopy", QStringLiteral("↓"),
                           QStringLiteral("Übertrage das Anfangsdatum der Reise nach Endedatum"));
    dates->addWidget(label(QStringLiteral("Beginn"), datum_von), 0, 0);
    dates->addWidget(datum_von, 0, 1);
    dates->addWidget(zeit_von, 0, 2);
    dates->addWidget(trip_date_copy_, 0, 3, 2, 1);
    dates->addWidget(label(QStringLiteral("Ende"), datum_bis), 1, 0);
    dates->addWidget(datum_bis, 1, 1);
    dates->addWidget(zeit_bis, 1, 2);
    // The ID labels stay hidden until set_technical_view turns them on.
    id_label = new QLabel(QStringLiteral("Reise-ID"), this);
    id_label->setObjectName(QStringLiteral("idLabel"));
    id_auton = new QLabel(this);
    id_auton->setObjectName(QStringLiteral("idAuton"));
    id_reise = new QLabel(this);
    id_reise->setObjectName(QStringLiteral("idReise"));
    id_station = new QLabel(this);
    id_station->setObjectName(QStringLiteral("idStation"));
    for (QWidget* w : {static_cast<QWidget*>(id_label), static_cast<QWidget*>(id_auton),
                       static_cast<QWidget*>(id_reise), static_cast<QWidget*>(id_station)})
        w->setVisible(false);
    dates->addWidget(id_label, 0, 4);
    dates->addWidget(id_auton, 0, 5);
    dates->addWidget(id_reise, 1, 4);
    dates->addWidget(id_station, 1, 5);
    // Stretching the empty column 6 keeps the date columns at their natural width and gives spare
    // room to the right.
    dates->setColumnStretch(6, 1);
    // the trip's dates and its second part share the first row, so that the form leaves room
    // for the receipts on a laptop's screen
    auto* head = new QHBoxLayout;
    head->addLayout(dates);
    top->addLayout(head);
    // the names refused input is told under
    zeit_von->setAccessibleName(QStringLiteral("Beginn Uhrzeit"));
    zeit_bis->setAccessibleName(QStringLiteral("Ende Uhrzeit"));
    // The trip dates and times bind to the trip cursor r; the Display kind is used for the ID
    // labels.
    b.add(r, QStringLiteral("Datum_von"), datum_von, K::Date);
    b.add(r, QStringLiteral("Zeit_von"), zeit_von, K::Time);
    b.add(r, QStringLiteral("Datum_bis"), datum_bis, K::Date);
    b.add(r, QStringLiteral("Zeit_bis"), zeit_bis, K::Time);
    b.add(r, QStringLiteral("auton"), id_auton, K::Display);
    b.add(r, QStringLiteral("Reise_ID"), id_reise, K::Display);
    // Only the station ID label binds to the station cursor s; the other two IDs come from the
    // trip cursor.
    b.add(s, QStringLiteral("ReiseStation_ID"), id_station, K::Display);

    // station
    station_box = new QGroupBox(QStringLiteral("Station"), this);
    station_box->setObjectName(QStringLiteral("stationBox"));
    // Column 0 of the station grid holds the labels and columns 1 to 5 the entries; a vertical
    // spacing of 1 keeps the ten rows close together.
    auto* g = new QGridLayout(station_box);
    g->setVerticalSpacing(1);
    st_datum_von = date(station_box, "stDatumVon");
    st_datum_bis = date(station_box, "stDatumBis");
    st_date_copy =
        tool(station_box, "stDateCopy", QStringLiteral("→"),
             QStringLiteral("Übertrage das Anfangsdatum der Reisestation nach Endedatum"));
    st_from_trip =
        tool(station_box, "stFromTrip", QStringLiteral("⇊"),
             QStringLiteral("Übertrage das Anfangs- und Endedatum der Reise in die Reisestation"));
    // The station dates and their buttons get their own row layout spanning columns 1 to 5, so the
    // buttons stay right next to the dates.
    auto* dl = new QHBoxLayout;
    dl->addWidget(st_datum_von);
    dl->addWidget(st_date_copy);
    dl->addWidget(label(QStringLiteral("bis"), st_datum_bis));
    dl->addWidget(st_datum_bis);
    dl->addWidget(st_from_trip);
    dl->addStretch();
    g->addWidget(label(QStringLiteral("von"), st_datum_von), 0, 0);
    g->addLayout(dl, 0, 1, 1, 5);

    kunde = combo(station_box, "kunde", true);
    kunde_pick = tool(station_box, "kundePick", QStringLiteral("…"), QString());
    reiseziel = line(station_box, "reiseziel");
    land = combo(station_box, "land", false);
    // The drop-down list is at least 200 pixels wide even when the closed box is narrower.
    land->view()->setMinimumWidth(200);
    land->setToolTip(QStringLiteral(
        "In dieser Liste nicht angezeigte Länder können\r\nüber Konfiguration -> Stammdaten -> "
        "Pauschalen\r\nüber das Feld 'Satz in Auswahllisten zeigen'\r\naktiviert werden. Vorher "
        "muß das Auswahldatum\r\nfür den Spesensatz richtig eingestellt werden."));
    land_pick = tool(station_box, "landPick", QStringLiteral("…"), QString());
    anlass = combo(station_box, "anlass", true);
    anlass_pick = tool(station_box, "anlassPick", QStringLiteral("…"), QString());
    // Places a widget with stretch 1 next to its pick button, 2 pixels apart; a null pick leaves
    // the widget alone in the row.
    auto with_pick = [](QWidget* w, QWidget* pick) {
        auto* h = new QHBoxLayout;
        h->setSpacing(2);
        h->addWidget(w, 1);
        if (pick)
            h->addWidget(pick);
        return h;
    };
    g->addWidget(label(QStringLiteral("Kunde"), kunde), 1, 0);
    g->addLayout(with_pick(kunde, kunde_pick), 1, 1, 1, 5);
    g->addWidget(label(QStringLiteral("Reiseziel"), reiseziel), 2, 0);
    g->addWidget(reiseziel, 2, 1, 1, 5);
    g->addWidget(label(QStringLiteral("Land"), land), 3, 0);
    // Land and Reiseanlass share row 3, each with its combo and pick button spanning two columns.
    g->addLayout(with_pick(land, land_pick), 3, 1, 1, 2);
    g->addWidget(label(QStringLiteral("Reiseanlass"), anlass), 3, 3);
    g->addLayout(with_pick(anlass, anlass_pick), 3, 4, 1, 2);

    entfernung = line(station_box, "entfernung", 60);
    entf_privat = line(station_box, "entfPrivat", 60);
    km_stand = line(station_box, "kmStand", 70);
    km_stand_ende = line(station_box, "kmStandEnde", 70);
    g->addWidget(label(QStringLiteral("Entfern. dienstl."), entfernung), 4, 0);
    g->addWidget(entfernung, 4, 1);
    g->addWidget(label(QStringLiteral("km-Stand Beginn"), km_stand), 4, 2);
    g->addWidget(km_stand, 4, 3);
    g->addWidget(label(QStringLiteral("Entfernung privat"), entf_privat), 5, 0);
    g->addWidget(entf_privat, 5, 1);
    g->addWidget(label(QStringLiteral("km-Stand Ende"), km_stand_ende), 5, 2);
    g->addWidget(km_stand_ende, 5, 3);
    // The & makes Alt+A the mnemonic of this check box.
    ue_pauschale = new QCheckBox(QStringLiteral("Ü-P&auschale"), station_box);
    ue_pauschale->setObjectName(QStringLiteral("uePauschale"));
    st_keine_spesen = new QCheckBox(QStringLiteral("keine Spesen"), station_box);
    st_keine_spesen->setObjectName(QStringLiteral("stKeineSpesen"));
    g->addWidget(ue_pauschale, 4, 4, 1, 2);
    g->addWidget(st_keine_spesen, 5, 4, 1, 2);

    mitfahrer_namen = line(station_box, "mitfahrerNamen");
    mitfahrer_zahl = line(station_box, "mitfahrerZahl", 36);
    g->addWidget(label(QStringLiteral("Mitfahrer Namen"), mitfahrer_namen), 6, 0);
    g->addWidget(mitfahrer_namen, 6, 1, 1, 3);
    g->addWidget(label(QStringLiteral("Anzahl"), mitfahrer_zahl), 6, 4);
    g->addWidget(mitfahrer_zahl, 6, 5);

    const QString meal_hint = QStringLiteral(
        "Anzahl Übernachtungen mit Frühstück unter Ausgaben / Hotel eintragen\r\n"
        "Selbstbeteiligung bei Bewirtungen unter Ausgaben / Bewirtung (früh/mittag/abend) "
        "eintragen\r\nSelbstbeteiligung bei kostenlosen Mahlzeiten (Anzahl der jeweiligen Mahlzeit "
        "hier eintragen)");
    anz_frueh = line(station_box, "anzFrueh", 36);
    anz_mittag = line(station_box, "anzMittag", 36);
    anz_abend = line(station_box, "anzAbend", 36);
    auto* meals = new QHBoxLayout;
    // Each meal count gets its own label and the shared hint on both the label and the field, with
    // 8 pixels of space after each pair.
    for (auto [e, t] : {std::pair{anz_frueh, "Frühstück"}, std::pair{anz_mittag, "Mittag"},
                        std::pair{anz_abend, "Abend"}}) {
        e->setToolTip(meal_hint);
        auto* l = label(QString::fromUtf8(t), e);
        l->setToolTip(meal_hint);
        meals->addWidget(l);
        meals->addWidget(e);
        meals->addSpacing(8);
    }
    meals->addStretch();
    kostenstelle = line(station_box, "kostenstelle");
    // This label has no buddy because it stands for all three meal counts.
    g->addWidget(new QLabel(QStringLiteral("Mahlzeiten")), 7, 0);
    g->addLayout(meals, 7, 1, 1, 3);
    g->addWidget(label(QStringLiteral("Kostenstelle"), kostenstelle), 8, 0);
    g->addWidget(kostenstelle, 8, 1, 1, 3);
    st_bemerkung = new QPlainTextEdit(station_box);
    st_bemerkung->setObjectName(QStringLiteral("stBemerkung"));
    // The scroll bar stays visible because the field is only 40 pixels high, and TabChangesFocus
    // lets Tab leave the remarks instead of inserting a tab.
    st_bemerkung->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    st_bemerkung->setFixedHeight(40);
    st_bemerkung->setTabChangesFocus(true);
    g->addWidget(label(QStringLiteral("Bemerkung\nzur Station"), st_bemerkung), 9, 0);
    g->addWidget(st_bemerkung, 9, 1, 1, 5);
    // Stretch goes to the entry columns 1, 3 and 4, while the label columns 0 and 2 keep their
    // natural width.
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    g->setColumnStretch(4, 1);
    top->addWidget(station_box);

    st_datum_von->setAccessibleName(QStringLiteral("Station von"));
    st_datum_bis->setAccessibleName(QStringLiteral("Station bis"));
    mitfahrer_zahl->setAccessibleName(QStringLiteral("Anzahl Mitfahrer"));
    // Every station field binds to the station cursor s: distances, odometer readings and counts
    // as Integer, free text as Text, the remarks as Memo.
    b.add(s, QStringLiteral("Datum_von"), st_datum_von, K::Date);
    b.add(s, QStringLiteral("Datum_bis"), st_datum_bis, K::Date);
    b.add(s, QStringLiteral("Kunde"), kunde, K::Combo);
    b.add(s, QStringLiteral("Reiseziel"), reiseziel, K::Text);
    b.add(s, QStringLiteral("Land"), land, K::Combo);
    b.add(s, QStringLiteral("Reiseanlass"), anlass, K::Combo);
    b.add(s, QStringLiteral("Entfernung"), entfernung, K::Integer);
    b.add(s, QStringLiteral("Entfernung_Privat"), entf_privat, K::Integer);
    b.add(s, QStringLiteral("km-Stand"), km_stand, K::Integer);
    b.add(s, QStringLiteral("km-Stand_Ende"), km_stand_ende, K::Integer);
    b.add(s, QStringLiteral("Mitfahrer_Namen"), mitfahrer_namen, K::Text);
    b.add(s, QStringLiteral("Mitfahrer_Zahl"), mitfahrer_zahl, K::Integer);
    b.add(s, QStringLiteral("Anz_Frueh_Pausch"), anz_frueh, K::Integer);
    b.add(s, QStringLiteral("Anz_Mittag_Pausch"), anz_mittag, K::Integer);
    b.add(s, QStringLiteral("Anz_Abend_Pausch"), anz_abend, K::Integer);
    b.add(s, QStringLiteral("Ue_Pauschale"), ue_pauschale, K::Check);
    b.add(s, QStringLiteral("keine_Spesen"), st_keine_spesen, K::Check);
    b.add(s, QStringLiteral("Kostenstelle"), kostenstelle, K::Text);
    b.add(s, QStringLiteral("Bemerkung"), st_bemerkung, K::Memo);

    // second trip part
    trip_box = new QGroupBox(QStringLiteral("Reise"), this);
    trip_box->setObjectName(QStringLiteral("tripBox"));
    auto* t = new QGridLayout(trip_box);
    t->setVerticalSpacing(3);
    startort = combo(trip_box, "startort", true);
    startort_pick = tool(trip_box, "startortPick", QStringLiteral("…"), QString());
    pkw = combo(trip_box, "pkw", true);
    pkw_pick = tool(trip_box, "pkwPick", QStringLiteral("…"), QString());
    t->setContentsMargins(6, 2, 6, 4);
    // Column 0 of the trip grid holds the labels, column 1 the combos with their pick buttons, and
    // column 2 the switches.
    t->addWidget(label(QStringLiteral("Startort"), startort), 0, 0);
    t->addLayout(with_pick(startort, startort_pick), 0, 1);
    t->addWidget(label(QStringLiteral("Fahrzeug"), pkw), 1, 0);
    t->addLayout(with_pick(pkw, pkw_pick), 1, 1);
    firmen_pkw = new QCheckBox(QStringLiteral("&Firmen-PKW"), trip_box);
    firmen_pkw->setObjectName(QStringLiteral("firmenPkw"));
    keine_spesen = new QCheckBox(QStringLiteral("&keine Spesen"), trip_box);
    keine_spesen->setObjectName(QStringLiteral("keineSpesen"));
    ganztaegig = new QCheckBox(QStringLiteral("&ganztägig"), trip_box);
    ganztaegig->setObjectName(QStringLiteral("ganztaegig"));
    station_in_fahrtenbuch =
        new QCheckBox(QStringLiteral("Reisestationen automatisch ins Fahrtenbuch"), trip_box);
    station_in_fahrtenbuch->setObjectName(QStringLiteral("stationInFahrtenbuch"));
    // The Fahrtenbuch switch is bound and listed in fields_, but it is never shown here and
    // receives no event filter below.
    station_in_fahrtenbuch->setVisible(false);
    auto* sw = new QVBoxLayout;
    sw->setSpacing(0);
    sw->addWidget(firmen_pkw);
    sw->addWidget(keine_spesen);
    sw->addWidget(ganztaegig);
    sw->setObjectName(QStringLiteral("switchRow"));
    // The three switches stack in one column spanning both rows; the object name lets
    // arrange_switches find this layout again.
    t->addLayout(sw, 0, 2, 2, 1);
    t->setColumnStretch(1, 1);
    // trip_box takes the rest of the top row, to the right of the date grid.
    head->addWidget(trip_box, 1);
    b.add(r, QStringLiteral("Startort"), startort, K::Combo);
    b.add(r, QStringLiteral("PKW"), pkw, K::Combo);
    b.add(r, QStringLiteral("Firmen_PKW"), firmen_pkw, K::Check);
    b.add(r, QStringLiteral("keine_Spesen"), keine_spesen, K::Check);
    b.add(r, QStringLiteral("Ganztaegig"), ganztaegig, K::Check);
    b.add(r, QStringLiteral("Station_in_Fahrtenbuch"), station_in_fahrtenbuch, K::Check);

    // navigators
    trip_nav =
        new Navigator({QStringLiteral("Erste Reise"), QStringLiteral("Vorherige Reise"),
                       QStringLiteral("Nächste Reise"), QStringLiteral("Letzte Reise"),
                       QStringLiteral("Reise einfügen"), QStringLiteral("Reise löschen"),
                       QStringLiteral("Reise bearbeiten"), QStringLiteral("Reise übernehmen"),
                       QStringLiteral("Bearbeiten abbrechen")},
                      QStringLiteral("tripNav"), this);
    // Both navigators take nine captions in the same order: first, previous, next and last record,
    // then insert, delete, edit, accept and cancel editing.
    station_nav = new Navigator(
        {QStringLiteral("Erste Reisestation dieser Reise"),
         QStringLiteral("Vorherige Reisestation dieser Reise"),
         QStringLiteral("Nächste Reisestation dieser Reise"),
         QStringLiteral("Letzte Reisestation dieser Reise"),
         QStringLiteral("Reisestation einfügen"), QStringLiteral("Reisestation löschen"),
         QStringLiteral("Reisestation bearbeiten"), QStringLiteral("Reisestation übernehmen"),
         QStringLiteral("Bearbeiten abbrechen")},
        QStringLiteral("stationNav"), this);
    trip_count = new QLabel(this);
    trip_count->setObjectName(QStringLiteral("tripCount"));
    help = new QPushButton(QStringLiteral("Hilfe"), this);
    help->setObjectName(QStringLiteral("tripHelp"));
    help->setToolTip(QStringLiteral("Hilfe zur Eingabe von Reisen"));
    help->setEnabled(false); // the help viewer comes with the help files
    tree_button = new QPushButton(QStringLiteral("Reiseübersicht"), this);
    tree_button->setObjectName(QStringLiteral("treeButton"));
    // both navigators in one row
    auto* nav = new QHBoxLayout;
    nav->addWidget(new QLabel(QStringLiteral("Reise")));
    nav->addWidget(trip_nav);
    nav->addWidget(trip_count);
    nav->addSpacing(12);
    nav->addWidget(new QLabel(QStringLiteral("Station")));
    nav->addWidget(station_nav);
    // The stretch pushes the help and overview buttons to the right end of the row.
    nav->addStretch(1);
    nav->addWidget(help);
    nav->addWidget(tree_button);
    top->addLayout(nav);
    // The final stretch keeps the form at the top when the window is taller than its contents.
    top->addStretch();

    // field_of turns a position in this list into a Field, so the list has to follow the order of
    // the Field values.
    fields_ = {datum_von,
               zeit_von,
               datum_bis,
               zeit_bis,
               st_datum_von,
               st_datum_bis,
               kunde,
               reiseziel,
               land,
               anlass,
               entfernung,
               entf_privat,
               km_stand,
               km_stand_ende,
               mitfahrer_namen,
               mitfahrer_zahl,
               anz_frueh,
               anz_mittag,
               anz_abend,
               kostenstelle,
               st_bemerkung,
               ue_pauschale,
               st_keine_spesen,
               startort,
               pkw,
               firmen_pkw,
               keine_spesen,
               ganztaegig,
               station_in_fahrtenbuch};
    // Every field except the hidden Fahrtenbuch switch sends its focus and key events through
    // eventFilter.
    for (QWidget* w : fields_)
        if (w != station_in_fahrtenbuch)
            w->installEventFilter(this);
    connect(trip_nav, &Navigator::clicked, this, &TripForm::trip_nav_clicked);
    connect(station_nav, &Navigator::clicked, this, &TripForm::station_nav_clicked);
    connect(tree_button, &QPushButton::clicked, this, &TripForm::tree_clicked);
    // activated fires only when the user picks an entry, so selections made by set_choices or by
    // the bindings do not call these slots.
    connect(kunde, &QComboBox::activated, this, &TripForm::customer_picked);
    connect(pkw, &QComboBox::activated, this, &TripForm::vehicle_picked);
    // textEdited fires only for user input, so text set through the bindings does not reach
    // odometer_typed.
    connect(km_stand, &QLineEdit::textEdited, this, &TripForm::odometer_typed);
    connect(km_stand_ende, &QLineEdit::textEdited, this, &TripForm::odometer_typed);
    connect(trip_date_copy_, &QToolButton::clicked, this, &TripForm::trip_date_copy);
    connect(st_date_copy, &QToolButton::clicked, this, &TripForm::station_date_copy);
    connect(st_from_trip, &QToolButton::clicked, this, &TripForm::station_from_trip);
    const std::pair<QToolButton*, Field> picks[] = {{kunde_pick, Kunde},
                                                    {land_pick, Land},
                                                    {anlass_pick, Anlass},
                                                    {pkw_pick, Pkw},
                                                    {startort_pick, Startort}};
    // Each pick button emits pick_requested with its own Field, which the lambda captures by
    // value.
    for (auto [button, field] : picks)
        connect(button, &QToolButton::clicked, this, [this, f = field] { emit pick_requested(f); });
}

// With ganztaegig hidden, the two remaining switches get 4 pixels of spacing instead of 0; if the
// switchRow layout is not found, only the visibility changes.
void TripForm::arrange_switches(bool ganztaegig_shown) {
    ganztaegig->setVisible(ganztaegig_shown);
    if (auto* row = trip_box->findChild<QBoxLayout*>(QStringLiteral("switchRow")))
        row->setSpacing(ganztaegig_shown ? 0 : 4);
}

// ---------------------------------------------------------------- fields on and off

void TripForm::set_trip_fields_enabled(bool on, const QColor& colour) {
    // The trip dates, times and combos are enabled and painted with colour together; the switches
    // and pick buttons are only enabled, and the date copy button is hidden rather than disabled.
    for (QWidget* w : QList<QWidget*>{datum_von, datum_bis, startort, pkw, zeit_von, zeit_bis}) {
        w->setEnabled(on);
        paint_field(w, colour);
    }
    pkw_pick->setEnabled(on);
    startort_pick->setEnabled(on);
    for (QWidget* w : QList<QWidget*>{firmen_pkw, keine_spesen, ganztaegig})
        w->setEnabled(on);
    trip_date_copy_->setVisible(on);
}

// Lists the station widgets that are enabled and painted as a group; check boxes and buttons are
// handled separately.
QList<QWidget*> TripForm::station_entry_fields() const {
    return {st_datum_von, st_datum_bis,    entfernung,     reiseziel,     kunde,       anlass,
            land,         mitfahrer_namen, mitfahrer_zahl, km_stand,      anz_frueh,   anz_mittag,
            anz_abend,    kostenstelle,    entf_privat,    km_stand_ende, st_bemerkung};
}

void TripForm::set_station_fields_enabled(bool on, const QColor& colour) {
    for (QWidget* w : station_entry_fields()) {
        w->setEnabled(on);
        paint_field(w, colour);
    }
    for (QWidget* w : QList<QWidget*>{ue_pauschale, st_keine_spesen})
        w->setEnabled(on);
    for (QWidget* w : QList<QWidget*>{kunde_pick, land_pick, anlass_pick})
        w->setEnabled(on);
    st_date_copy->setVisible(on);
    st_from_trip->setVisible(on);
}

// entfernung stands for the whole station group, because set_station_fields_enabled switches all
// of it together.
bool TripForm::station_fields_enabled() const {
    return entfernung->isEnabled();
}

namespace {
// Walks every button from First to Cancel and shows it only if shown contains the matching Nav.
// The same int is cast to both Btn and Nav, so the two enums share their numbering. A button that
// the navigator does not return is skipped.
void show_buttons(Navigator* n, const QList<Nav>& shown) {
    for (int b = Navigator::First; b <= Navigator::Cancel; ++b)
        if (QToolButton* t = n->button(Navigator::Btn(b)))
            t->setVisible(shown.contains(Nav(b)));
}
} // namespace

void TripForm::show_nav_buttons(const QList<Nav>& trip, const QList<Nav>& station) {
    show_buttons(trip_nav, trip);
    show_buttons(station_nav, station);
}

// For example, a count of 12 gives "12 Datensätze".
void TripForm::set_trip_count(int count) {
    trip_count->setText(QString::number(count) + QStringLiteral(" Datensätze"));
}

void TripForm::set_technical_view(bool on) {
    for (QWidget* w : QList<QWidget*>{id_label, id_auton, id_reise, id_station})
        w->setVisible(on);
}

void TripForm::set_tree_button_shown(bool shown) {
    tree_button->setVisible(shown);
}

// The button reads Schließen while the tree is open and Übersicht otherwise.
void TripForm::set_tree_open(bool open) {
    tree_button->setText(open ? QStringLiteral("Schließen") : QStringLiteral("Übersicht"));
}

// ---------------------------------------------------------------- focus and values

void TripForm::focus_field(Field f) {
    widget(f)->setFocus();
}

// Returns false without moving focus when the trip navigator is disabled, so the caller can place
// focus elsewhere.
bool TripForm::focus_trip_navigator() {
    if (!trip_nav->isEnabled())
        return false;
    trip_nav->setFocus();
    return true;
}

TripForm::Field TripForm::field_to_return_to() const {
    // Returns the first Field in this order whose widget has focus or contains the focused widget,
    // such as the line edit inside an editable combo. Focus on a field that is not listed, or no
    // focus at all, gives DatumVon.
    static const Field order[] = {
        DatumVon,       ZeitVon,       DatumBis, ZeitBis,    StDatumVon, StDatumBis,  Kunde,
        Reiseziel,      Land,          Anlass,   Entfernung, FirmenPkw,  UePauschale, KeineSpesen,
        MitfahrerNamen, MitfahrerZahl, KmStand,  AnzFrueh,   AnzMittag,  AnzAbend,    Ganztaegig};
    QWidget* focused = QApplication::focusWidget();
    for (Field f : order)
        if (focused && (widget(f) == focused || widget(f)->isAncestorOf(focused)))
            return f;
    return DatumVon;
}

// Reads the shown text of a combo, line edit or remarks field; check boxes give an empty string.
QString TripForm::field_text(Field f) const {
    QWidget* w = widget(f);
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentText();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        return p->toPlainText();
    return {};
}

// Only combos and line edits are written; for any other field nothing happens.
void TripForm::set_field_text(Field f, const QString& text) {
    QWidget* w = widget(f);
    if (auto* c = qobject_cast<QComboBox*>(w))
        c->setEditText(text);
    else if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(text);
}

// Refills a combo with texts, storing values[i] as item data, or the text itself when values is
// empty; fields that are not combos are ignored.
void TripForm::set_choices(Field f, const QStringList& texts, const QStringList& values) {
    auto* box = qobject_cast<QComboBox*>(widget(f));
    if (!box)
        return;
    // Blocking the box's signals keeps the clear and the refill from reaching listeners.
    const QSignalBlocker block(box);
    // keep is taken before clear, so the text typed into an editable combo survives the refill.
    const QString keep = box->isEditable() ? box->currentText() : QString();
    box->clear();
    for (int i = 0; i < texts.size(); ++i)
        box->addItem(texts[i], values.isEmpty() ? QVariant(texts[i]) : QVariant(values[i]));
    // An editable combo is left with no current item but shows its previous text again.
    if (box->isEditable()) {
        box->setCurrentIndex(-1);
        box->setEditText(keep);
    }
}

// Calls read on the binding of each combo that set_choices can refill; a combo without a binding
// is skipped.
void TripForm::read_choice_fields() {
    for (QWidget* w : QList<QWidget*>{land, anlass, startort, pkw, kunde})
        if (auto* b = bindings_.find(w))
            b->read();
}

// ---------------------------------------------------------------- focus and keys

std::optional<TripForm::Field> TripForm::field_of(const QObject* o) const {
    // This is a linear search over fields_; the position f is returned as Field(f).
    for (int f = 0; f < FieldCount; ++f)
        if (fields_[f] == o)
            return Field(f);
    return std::nullopt;
}

bool TripForm::eventFilter(QObject* o, QEvent* e) {
    const std::optional<Field> f = field_of(o);
    // Objects that are not form fields fall through to the base filter.
    if (!f)
        return QWidget::eventFilter(o, e);
    QWidget* w = widget(*f);
    switch (e->type()) {
    case QEvent::FocusIn:
        if (look_)
            mark_focus(w, true, *look_, look_->edit_colour);
        break;
    case QEvent::FocusOut:
        // When focus leaves for a combo's popup list, the field is not really left, so the focus
        // mark stays and field_left is not emitted.
        if (static_cast<QFocusEvent*>(e)->reason() == Qt::PopupFocusReason)
            break;
        if (look_)
            mark_focus(w, false, *look_, look_->edit_colour);
        // Disabled fields never report being left.
        if (w->isEnabled())
            emit field_left(*f);
        break;
    case QEvent::KeyPress:
        // A key press is swallowed when key_in_field returns true; focus events always pass on to
        // the widget.
        return key_in_field(*f, static_cast<QKeyEvent*>(e));
    default:
        break;
    }
    return false;
}

bool TripForm::key_in_field(Field f, QKeyEvent* e) {
    QWidget* w = widget(f);
    const int key = e->key();
    // Enter is consumed on every field except the remarks and an open combo list. ZeitVon then
    // jumps to datum_bis if it is enabled, and AnzAbend emits leave_last_field.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (f == StBemerkung)
            return false; // line breaks in the remarks
        if (f == ZeitVon) {
            if (datum_bis->isEnabled())
                datum_bis->setFocus();
        } else if (f == AnzAbend) {
            emit leave_last_field();
        } else if (auto* cb = qobject_cast<QComboBox*>(w); cb && cb->view()->isVisible()) {
            return false; // Enter chooses the entry of an open list
        }
        return true;
    }
    // Escape first closes an open combo list; otherwise it asks to cancel editing and is consumed.
    if (key == Qt::Key_Escape) {
        if (auto* cb = qobject_cast<QComboBox*>(w); cb && cb->view()->isVisible())
            return false;
        emit cancel_requested();
        return true;
    }
    // In the time fields, a comma, dot or letter is replaced by a colon and written through the
    // binding at once. Typing "8,30" therefore yields "8:30".
    if (f == ZeitVon || f == ZeitBis) {
        const QString t = e->text();
        if (t.size() == 1) {
            const QChar c = t[0];
            if (c == u',' || c == u'.' || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
                static_cast<QLineEdit*>(w)->insert(QStringLiteral(":"));
                if (auto* b = bindings_.find(w))
                    b->write();
                return true;
            }
        }
    }
    // Kunde and Startort complete the typed text against their list entries.
    if (f == Kunde || f == Startort)
        return type_ahead(static_cast<QComboBox*>(w), e);
    return false;
}

// Collects the list texts and the line edit's text, cursor and selection, and hands them to the
// free function velunda::type_ahead with the typed text, or an empty string for Backspace. Keys
// that produce no text (other than Backspace) and combos without a line edit or that are disabled
// are left to Qt.
bool TripForm::type_ahead(QComboBox* box, QKeyEvent* e) {
    QLineEdit* le = box->lineEdit();
    if (!le || !box->isEnabled())
        return false;
    const bool backspace = e->key() == Qt::Key_Backspace;
    if (!backspace && e->text().isEmpty())
        return false;
    QStringList entries;
    for (int i = 0; i < box->count(); ++i)
        entries << box->itemText(i);
    const int sel_start = le->hasSelectedText() ? le->selectionStart() : -1;
    const int sel_len = le->hasSelectedText() ? int(le->selectedText().size()) : 0;
    const std::optional<TypedText> t =
        velunda::type_ahead(entries, le->text(), le->cursorPosition(), sel_start, sel_len,
                            backspace ? QString() : e->text());
    // With no result the key goes on to the combo as usual.
    if (!t)
        return false;
    box->setEditText(t->text);
    // A completed text is selected backwards from its end to the cursor, so further typing
    // replaces the suggested tail. For "Berlin" with cursor 2, this calls setSelection(6, -4),
    // which selects "rlin" and leaves the cursor at 2.
    if (t->completed)
        le->setSelection(int(t->text.size()), t->cursor - int(t->text.size()));
    else
        le->setCursorPosition(t->cursor);
    // The new text is written through the binding at once, as with the colon inserted in the time
    // fields.
    if (auto* b = bindings_.find(box))
        b->write();
    return true;
}

} // namespace velunda
