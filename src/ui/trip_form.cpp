#include "trip_form.h"

#include "datamodule.h"

#include <QAbstractItemView>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace velunda {

namespace {

QLineEdit* line(QWidget* parent, const char* name, int width = 0) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    if (width)
        e->setFixedWidth(width);
    return e;
}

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
    c->setInsertPolicy(QComboBox::NoInsert);
    if (editable)
        c->setCompleter(nullptr); // our own type-ahead
    c->setMinimumContentsLength(12);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return c;
}

DateField* date(QWidget* parent, const char* name) {
    auto* d = new DateField(parent);
    d->setObjectName(QString::fromLatin1(name));
    d->setFixedWidth(108);
    return d;
}

QLabel* label(const QString& text, QWidget* buddy) {
    auto* l = new QLabel(text);
    l->setBuddy(buddy);
    return l;
}

} // namespace

TripForm::TripForm(DataModule& dm, Bindings& b, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tripForm"));
    using K = Binding::Kind;
    Cursor& r = dm.T_Reise1;
    Cursor& s = dm.T_ReiseStation1;
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(4);

    // trip dates
    auto* dates = new QGridLayout;
    datum_von = date(this, "datumVon");
    zeit_von = line(this, "zeitVon", 52);
    datum_bis = date(this, "datumBis");
    zeit_bis = line(this, "zeitBis", 52);
    trip_date_copy = tool(this, "tripDateCopy", QStringLiteral("↓"),
                          QStringLiteral("Übertrage das Anfangsdatum der Reise nach Endedatum"));
    dates->addWidget(label(QStringLiteral("Beginn"), datum_von), 0, 0);
    dates->addWidget(datum_von, 0, 1);
    dates->addWidget(zeit_von, 0, 2);
    dates->addWidget(trip_date_copy, 0, 3, 2, 1);
    dates->addWidget(label(QStringLiteral("Ende"), datum_bis), 1, 0);
    dates->addWidget(datum_bis, 1, 1);
    dates->addWidget(zeit_bis, 1, 2);
    id_label = new QLabel(QStringLiteral("Reise-ID"), this);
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
    dates->setColumnStretch(6, 1);
    // the trip's dates and its second part share the first row, so that the form leaves room
    // for the receipts on a laptop's screen
    auto* head = new QHBoxLayout;
    head->addLayout(dates);
    top->addLayout(head);
    // the names refused input is told under
    zeit_von->setAccessibleName(QStringLiteral("Beginn Uhrzeit"));
    zeit_bis->setAccessibleName(QStringLiteral("Ende Uhrzeit"));
    b.add(r, QStringLiteral("Datum_von"), datum_von, K::Date);
    b.add(r, QStringLiteral("Zeit_von"), zeit_von, K::Time);
    b.add(r, QStringLiteral("Datum_bis"), datum_bis, K::Date);
    b.add(r, QStringLiteral("Zeit_bis"), zeit_bis, K::Time);
    b.add(r, QStringLiteral("auton"), id_auton, K::Display);
    b.add(r, QStringLiteral("Reise_ID"), id_reise, K::Display);
    b.add(s, QStringLiteral("ReiseStation_ID"), id_station, K::Display);

    // station
    station_box = new QGroupBox(QStringLiteral("Station"), this);
    station_box->setObjectName(QStringLiteral("stationBox"));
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
    land->view()->setMinimumWidth(200);
    land->setToolTip(QStringLiteral(
        "In dieser Liste nicht angezeigte Länder können\r\nüber Konfiguration -> Stammdaten -> "
        "Pauschalen\r\nüber das Feld 'Satz in Auswahllisten zeigen'\r\naktiviert werden. Vorher "
        "muß das Auswahldatum\r\nfür den Spesensatz richtig eingestellt werden."));
    land_pick = tool(station_box, "landPick", QStringLiteral("…"), QString());
    anlass = combo(station_box, "anlass", true);
    anlass_pick = tool(station_box, "anlassPick", QStringLiteral("…"), QString());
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
    g->addWidget(new QLabel(QStringLiteral("Mahlzeiten")), 7, 0);
    g->addLayout(meals, 7, 1, 1, 3);
    g->addWidget(label(QStringLiteral("Kostenstelle"), kostenstelle), 8, 0);
    g->addWidget(kostenstelle, 8, 1, 1, 3);
    st_bemerkung = new QPlainTextEdit(station_box);
    st_bemerkung->setObjectName(QStringLiteral("stBemerkung"));
    st_bemerkung->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    st_bemerkung->setFixedHeight(40);
    st_bemerkung->setTabChangesFocus(true);
    g->addWidget(label(QStringLiteral("Bemerkung\nzur Station"), st_bemerkung), 9, 0);
    g->addWidget(st_bemerkung, 9, 1, 1, 5);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    g->setColumnStretch(4, 1);
    top->addWidget(station_box);

    st_datum_von->setAccessibleName(QStringLiteral("Station von"));
    st_datum_bis->setAccessibleName(QStringLiteral("Station bis"));
    mitfahrer_zahl->setAccessibleName(QStringLiteral("Anzahl Mitfahrer"));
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
    station_in_fahrtenbuch->setVisible(false);
    auto* sw = new QVBoxLayout;
    sw->setSpacing(0);
    sw->addWidget(firmen_pkw);
    sw->addWidget(keine_spesen);
    sw->addWidget(ganztaegig);
    sw->setObjectName(QStringLiteral("switchRow"));
    t->addLayout(sw, 0, 2, 2, 1);
    t->setColumnStretch(1, 1);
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
    nav->addStretch(1);
    nav->addWidget(help);
    nav->addWidget(tree_button);
    top->addLayout(nav);
    top->addStretch();
}

QList<QWidget*> TripForm::trip_fields() const {
    return {datum_von, zeit_von, datum_bis, zeit_bis, startort, pkw};
}

QList<QWidget*> TripForm::station_fields() const {
    return {st_datum_von, st_datum_bis,    entfernung,     reiseziel,     kunde,       anlass,
            land,         mitfahrer_namen, mitfahrer_zahl, km_stand,      anz_frueh,   anz_mittag,
            anz_abend,    kostenstelle,    entf_privat,    km_stand_ende, st_bemerkung};
}

void TripForm::arrange_switches(bool ganztaegig_shown) {
    ganztaegig->setVisible(ganztaegig_shown);
    if (auto* row = trip_box->findChild<QBoxLayout*>(QStringLiteral("switchRow")))
        row->setSpacing(ganztaegig_shown ? 0 : 4);
}

} // namespace velunda
