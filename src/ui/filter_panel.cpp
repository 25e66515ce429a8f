/*
 * Builds a selection panel that collects the trip filter's criteria and, depending on the use,
 * print or export options, then reports the outcome through the finished signal. The constructor
 * lays out every group once. show_for derives form_ from the use and preview flag, loads presets
 * into choice_ and shows or hides groups; show_choice then copies choice_ into the widgets. The
 * +/- buttons, Page Up/Down and the mouse wheel all route to step, and Return moves focus along a
 * fixed field order through the event filter. weiter checks the dates, writes the widget states
 * back into choice_ and emits Accepted; Abbrechen emits Rejected and leaves choice_ as it was.
 */
#include "filter_panel.h"

#include "base.h"
#include "binding.h"
#include "help_viewer.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace velunda {

using namespace reports;

namespace {
// Sets the object name and hands back the same pointer, so creating, naming and storing a widget
// fit in one expression; the template keeps the concrete widget type for the caller.
template <class W> W* named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Builds one of the four period step buttons; the fixed 28 pixel width keeps the two columns of
// +/- buttons compact beside the date fields.
QPushButton* step_button(const QString& text, const char* name, const QString& hint,
                         QWidget* parent) {
    auto* b = named(new QPushButton(text, parent), name);
    b->setToolTip(hint);
    b->setFixedWidth(28);
    b->setFocusPolicy(Qt::NoFocus); // the focus stays in the date field being stepped
    return b;
}

// Refills a combo box with an empty first entry followed by the entries, then selects keep by
// exact match. findText gives -1 when keep is absent, and max turns that into 0, the empty entry.
// Example: entries {"A","B"} with keep "B" selects index 2; keep "C" selects index 0.
void fill(QComboBox* box, const QStringList& entries, const QString& keep) {
    box->clear();
    box->addItem(QString()); // no choice
    box->addItems(entries);
    box->setCurrentIndex(std::max(0, box->findText(keep)));
}
} // namespace

// Builds the whole widget tree once; show_for only changes texts, lists, visibility and values.
// Every widget is parented to the panel or one of its group boxes.
FilterPanel::FilterPanel(UserPort& port, QWidget* parent) : ModePanel(parent), port_(port) {
    setObjectName(QStringLiteral("filterPanel"));
    auto* top = new QVBoxLayout(this);
    heading_ = named(new QLabel(this), "heading");
    heading_->setAlignment(Qt::AlignHCenter);
    QFont hf = heading_->font();
    hf.setBold(true);
    // The heading is 1.3 times the default size, e.g. 9 pt becomes 11.7 pt.
    hf.setPointSizeF(hf.pointSizeF() * 1.3);
    heading_->setFont(hf);
    top->addWidget(heading_);

    filter_box_ = named(new QGroupBox(QStringLiteral(" Reisefilter "), this), "filterBox");
    auto* g = new QGridLayout(filter_box_);
    von_ = named(new DateField(filter_box_), "vonDatum");
    bis_ = named(new DateField(filter_box_), "bisDatum");
    g->addWidget(new QLabel(QStringLiteral("Reisedatum von"), filter_box_), 0, 0);
    g->addWidget(von_, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Reisedatum bis"), filter_box_), 1, 0);
    g->addWidget(bis_, 1, 1);
    const QString month_hint =
        QStringLiteral("Schaltet einen Monat vor / zurück\r\nUmschaltung auch mit\r\n   Bild "
                       "nach oben / Mausrad hoch\r\n   Bild nach unten / Mausrad runter");
    const QString year_hint = QStringLiteral(
        "Schaltet ein Jahr vor / zurück\r\nUmschaltung auch mit\r\n   Strg + Bild nach "
        "oben\r\n   Strg + Bild nach unten");
    auto* steps = new QGridLayout;
    steps->setSpacing(2);
    auto* m = new QLabel(QStringLiteral("M"), filter_box_);
    auto* j = new QLabel(QStringLiteral("J"), filter_box_);
    m->setAlignment(Qt::AlignCenter);
    j->setAlignment(Qt::AlignCenter);
    steps->addWidget(m, 0, 0);
    steps->addWidget(j, 0, 1);
    QPushButton* month_up = step_button(QStringLiteral("+"), "monatVor", month_hint, filter_box_);
    QPushButton* year_up = step_button(QStringLiteral("+"), "jahrVor", year_hint, filter_box_);
    QPushButton* month_down =
        step_button(QStringLiteral("-"), "monatZurueck", month_hint, filter_box_);
    QPushButton* year_down =
        step_button(QStringLiteral("-"), "jahrZurueck", year_hint, filter_box_);
    steps->addWidget(month_up, 1, 0);
    steps->addWidget(year_up, 1, 1);
    steps->addWidget(month_down, 2, 0);
    steps->addWidget(year_down, 2, 1);
    // The step grid spans rows 0 and 1 of column 2, so it sits beside both date fields.
    g->addLayout(steps, 0, 2, 2, 1);
    // Each button passes whether to step by year and a direction of +1 or -1; the same step serves
    // the keyboard and wheel paths in eventFilter.
    connect(month_up, &QPushButton::clicked, this, [this] { step(false, 1); });
    connect(month_down, &QPushButton::clicked, this, [this] { step(false, -1); });
    connect(year_up, &QPushButton::clicked, this, [this] { step(true, 1); });
    connect(year_down, &QPushButton::clicked, this, [this] { step(true, -1); });
    kunde_ = named(new QComboBox(filter_box_), "kunde");
    gruppe_ = named(new QComboBox(filter_box_), "kundengruppe");
    g->addWidget(new QLabel(QStringLiteral("Kunde"), filter_box_), 2, 0);
    g->addWidget(kunde_, 2, 1, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Kundengruppe"), filter_box_), 3, 0);
    g->addWidget(gruppe_, 3, 1, 1, 2);
    nicht_gedruckt_ =
        named(new QCheckBox(QStringLiteral("noch &nicht gedruckte Reisen"), filter_box_),
              "nichtGedruckt");
    nicht_erhalten_ = named(
        new QCheckBox(QStringLiteral("&Betrag noch nicht erhalten"), filter_box_), "nichtErhalten");
    g->addWidget(nicht_gedruckt_, 4, 0, 1, 3);
    g->addWidget(nicht_erhalten_, 5, 0, 1, 3);
    // Both state boxes share one slot, which looks at both of them, so either one can switch the
    // period and customer fields off.
    connect(nicht_gedruckt_, &QCheckBox::toggled, this, &FilterPanel::criteria_toggled);
    connect(nicht_erhalten_, &QCheckBox::toggled, this, &FilterPanel::criteria_toggled);
    fahrzeug_label_ = new QLabel(QStringLiteral("Fahrzeug"), filter_box_);
    fahrzeug_ = named(new QComboBox(filter_box_), "fahrzeug");
    g->addWidget(fahrzeug_label_, 6, 0);
    g->addWidget(fahrzeug_, 6, 1, 1, 2);
    // Only forms that need a vehicle gate Weiter: it is enabled only when a non-empty entry is
    // chosen, not the blank first entry fill adds. On other forms this slot leaves Weiter alone.
    connect(fahrzeug_, &QComboBox::currentIndexChanged, this, [this] {
        if (form_.vehicle)
            weiter_->setEnabled(!fahrzeug_->currentText().isEmpty());
    });
    top->addWidget(filter_box_);

    listing_box_ =
        named(new QGroupBox(QStringLiteral(" Einzelaufstellung "), this), "einzelaufstellungBox");
    auto* l = new QVBoxLayout(listing_box_);
    einzel_ = named(new QCheckBox(QStringLiteral("&Einzelaufstellung mit der Abrechnung drucken"),
                                  listing_box_),
                    "einzelaufstellung");
    rechnung_ = named(
        new QCheckBox(QStringLiteral("auf &Rechnung bezahlte Posten auf Einzelaufstellung drucken"),
                      listing_box_),
        "rechnungsposten");
    bar_ = named(new QCheckBox(QStringLiteral("b&ar bezahlte Posten auf Einzelaufstellung drucken"),
                               listing_box_),
                 "barposten");
    spesen_ = named(
        new QCheckBox(QStringLiteral("&Tagesspesen und Pauschalen auf Einzelaufstellung drucken"),
                      listing_box_),
        "tagesspesen");
    for (QCheckBox* c : {einzel_, rechnung_, bar_, spesen_})
        l->addWidget(c);
    // Only the Einzelaufstellung box drives listing_toggled; the three detail boxes follow its
    // checked state.
    connect(einzel_, &QCheckBox::toggled, this, &FilterPanel::listing_toggled);
    top->addWidget(listing_box_);

    extra_box_ = named(new QGroupBox(QStringLiteral(" Zusatzoptionen"), this), "zusatzBox");
    auto* x = new QGridLayout(extra_box_);
    pkw_ = named(new QCheckBox(QStringLiteral("&Fahrzeug bei jeder Reise drucken"), extra_box_),
                 "fahrzeugDrucken");
    bank_ =
        named(new QCheckBox(QStringLiteral("B&ankverbindung auf Abrechnung drucken"), extra_box_),
              "bankverbindung");
    markieren_ =
        named(new QCheckBox(QStringLiteral("als gedruckt &markieren"), extra_box_), "alsGedruckt");
    druckdatum_label_ = new QLabel(QStringLiteral("Dru&ckdatum"), extra_box_);
    druckdatum_ = named(new DateField(extra_box_), "druckdatum");
    // The buddy lets the &c mnemonic in the label move focus to the print date field.
    druckdatum_label_->setBuddy(druckdatum_);
    drucker_ = named(new QLabel(QStringLiteral("Drucker:"), extra_box_), "druckerLabel");
    x->addWidget(pkw_, 0, 0, 1, 2);
    x->addWidget(bank_, 1, 0, 1, 2);
    x->addWidget(markieren_, 2, 0, 1, 2);
    x->addWidget(druckdatum_label_, 3, 0);
    x->addWidget(druckdatum_, 3, 1);
    x->addWidget(drucker_, 4, 0, 1, 2);
    top->addWidget(extra_box_);

    auto* formats = new QHBoxLayout;
    page_box_ = named(new QGroupBox(QStringLiteral(" Seitenformat "), this), "seitenformat");
    auto* p = new QVBoxLayout(page_box_);
    hoch_ = named(new QRadioButton(QStringLiteral("      A4 &hoch"), page_box_), "hoch");
    quer_ = named(new QRadioButton(QStringLiteral("      A4 &quer"), page_box_), "quer");
    p->addWidget(hoch_);
    p->addWidget(quer_);
    export_box_ = named(new QGroupBox(QStringLiteral(" Exportformat "), this), "exportformat");
    auto* e = new QVBoxLayout(export_box_);
    intern_ = named(new QRadioButton(QStringLiteral("      Intern"), export_box_), "intern");
    excel_ = named(new QRadioButton(QStringLiteral("      Excel"), export_box_), "excel");
    datev_ = named(new QRadioButton(QStringLiteral("      DATEV"), export_box_), "datev");
    e->addWidget(intern_);
    e->addWidget(excel_);
    e->addWidget(datev_);
    formats->addWidget(page_box_);
    formats->addWidget(export_box_);
    top->addLayout(formats);

    auto* buttons = new QHBoxLayout;
    abbrechen_ = named(new QPushButton(QStringLiteral("&Abbrechen"), this), "abbrechen");
    weiter_ = named(new QPushButton(QStringLiteral("&Weiter"), this), "weiter");
    weiter_->setDefault(true);
    abbrechen_->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(abbrechen_);
    buttons->addWidget(weiter_);
    top->addLayout(buttons);
    // Cancelling reports Rejected at once; choice_ keeps the values it had before the panel was
    // shown.
    connect(abbrechen_, &QPushButton::clicked, this, [this] { emit finished(QDialog::Rejected); });
    connect(weiter_, &QPushButton::clicked, this, &FilterPanel::weiter);

    // These five fields get Return focus stepping; the two date fields also get page key and wheel
    // stepping.
    for (QWidget* w : QList<QWidget*>{von_, bis_, kunde_, gruppe_, fahrzeug_})
        w->installEventFilter(this);
}

// Order matters: form_ is set before the vehicle combo is filled and the groups are shown, because
// the fahrzeug_ slot and the visibility calls read it; prepare_choice must fill choice_ before
// fill reads its customer, group and vehicle.
void FilterPanel::show_for(PanelUse use, bool preview, const Rec& user, const PanelLists& lists) {
    use_ = use;
    form_ = panel_form(use, preview);
    setWindowTitle(form_.caption);
    heading_->setText(form_.heading);
    prepare_choice(choice_, user, Clock::today());
    fill(kunde_, lists.customers, choice_.options.selection.customer);
    fill(gruppe_, lists.groups, choice_.options.selection.group);
    fill(fahrzeug_, lists.vehicles, choice_.vehicle);

    nicht_gedruckt_->setVisible(form_.criteria);
    nicht_erhalten_->setVisible(form_.criteria);
    listing_box_->setVisible(form_.print_options);
    extra_box_->setVisible(form_.print_options);
    page_box_->setVisible(form_.page_format);
    export_box_->setVisible(form_.export_format);
    export_box_->setEnabled(form_.export_format);
    fahrzeug_label_->setVisible(form_.vehicle);
    fahrzeug_->setVisible(form_.vehicle);
    show_choice();
    // Final Weiter state for this use. Example: a vehicle form whose preset vehicle is not in the
    // list falls back to the blank entry, so Weiter starts disabled.
    weiter_->setEnabled(!form_.vehicle || !fahrzeug_->currentText().isEmpty());
}

// Copies choice_ into the widgets without writing anything back; weiter is the only place widget
// states return into choice_.
void FilterPanel::show_choice() {
    const PrintOptions& o = choice_.options;
    von_->set_value(o.selection.from);
    bis_->set_value(o.selection.to);
    {
        // The state boxes' signals are blocked while both are set, so criteria_toggled does not
        // run on a half-updated pair.
        const QSignalBlocker b1(nicht_gedruckt_), b2(nicht_erhalten_);
        nicht_gedruckt_->setChecked(o.selection.not_printed);
        nicht_erhalten_->setChecked(o.selection.not_received);
    }
    // Called explicitly because the blocked signals did not update the enabled state.
    criteria_toggled();
    // einzel_ is not blocked, but toggled fires only on a change, so the explicit listing_toggled
    // call below covers an unchanged box.
    einzel_->setChecked(o.listing);
    rechnung_->setChecked(o.invoice);
    bar_->setChecked(o.cash);
    spesen_->setChecked(o.allowances);
    listing_toggled();
    pkw_->setChecked(o.vehicle_always);
    bank_->setChecked(o.bank);
    markieren_->setChecked(o.mark_printed);
    druckdatum_->set_value(o.print_date);
    (o.landscape ? quer_ : hoch_)->setChecked(true);
    // The switch has no default, so a value other than these three leaves the export radios as
    // they were.
    switch (choice_.export_format) {
    case ExportFormat::Intern:
        intern_->setChecked(true);
        break;
    case ExportFormat::Excel:
        excel_->setChecked(true);
        break;
    case ExportFormat::Datev:
        datev_->setChecked(true);
        break;
    }
}

// Writes the period into choice_ as well as the fields, so choice_ holds it even if the panel is
// later rejected.
void FilterPanel::set_period(const QDate& from, const QDate& to) {
    choice_.options.selection.from = from;
    choice_.options.selection.to = to;
    von_->set_value(from);
    bis_->set_value(to);
}

// An empty name shows the fallback text saying output goes to a PDF file.
void FilterPanel::set_printer_name(const QString& name) {
    drucker_->setText(QStringLiteral("Drucker: ") +
                      (name.isEmpty() ? QStringLiteral("keiner (Ausgabe als PDF-Datei)") : name));
}

// The date field is disabled while a state box is checked (see criteria_toggled), and focus then
// starts on Weiter.
QWidget* FilterPanel::first_field() {
    return von_->isEnabled() ? static_cast<QWidget*>(von_) : weiter_;
}

// The helpers adjust both dates. Only a date still valid afterwards is written back, so a field
// holding an invalid date is left untouched.
void FilterPanel::step(bool by_year, int delta) {
    QDate from = von_->value(), to = bis_->value();
    by_year ? step_year(from, to, delta) : step_month(from, to, delta);
    if (from.isValid())
        von_->set_value(from);
    if (to.isValid())
        bis_->set_value(to);
}

// The vehicle field is not in this list and stays enabled whatever the states.
void FilterPanel::criteria_toggled() {
    // either state selects trips of any date and customer
    const bool any_date = nicht_gedruckt_->isChecked() || nicht_erhalten_->isChecked();
    for (QWidget* w : QList<QWidget*>{von_, bis_, kunde_, gruppe_})
        w->setEnabled(!any_date);
}

void FilterPanel::listing_toggled() {
    for (QCheckBox* c : {rechnung_, bar_, spesen_})
        c->setEnabled(einzel_->isChecked());
}

// Return order: period, customer, group, the vehicle only when the form shows it, then Weiter;
// disabled widgets are skipped. A widget not in the list gives indexOf -1, so i starts at 0 and
// the i > 0 test ends the loop at once; Weiter itself has no successor. Example: from bis_ with
// the customer enabled the result is kunde_.
QWidget* FilterPanel::next_after(QWidget* w) const {
    QList<QWidget*> order{von_, bis_, kunde_, gruppe_};
    if (form_.vehicle)
        order << fahrzeug_;
    order << weiter_;
    for (qsizetype i = order.indexOf(w) + 1; i > 0 && i < order.size(); ++i)
        if (order[i]->isEnabled())
            return order[i];
    return nullptr;
}

bool FilterPanel::eventFilter(QObject* o, QEvent* e) {
    auto* field = qobject_cast<QWidget*>(o);
    const bool date = o == von_ || o == bis_;
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Return moves to the next field. With no next field, e.g. the hidden vehicle combo or a
        // widget at the end, the key is passed on to the base class.
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            if (QWidget* next = next_after(field)) {
                next->setFocus(Qt::TabFocusReason);
                return true;
            }
        }
        // Page Up/Down on a date field step a month, or a year with Ctrl held; the key is
        // consumed.
        if (date && (k->key() == Qt::Key_PageUp || k->key() == Qt::Key_PageDown)) {
            step(k->modifiers().testFlag(Qt::ControlModifier), k->key() == Qt::Key_PageUp ? 1 : -1);
            return true;
        }
    } else if (date && e->type() == QEvent::Wheel && field->hasFocus()) {
        const int dy = static_cast<QWheelEvent*>(e)->angleDelta().y();
        if (dy != 0)
            step(false, dy > 0 ? 1 : -1);
        return true;
    }
    return ModePanel::eventFilter(o, e);
}

// The two state flags are stored before validation, so they stay in choice_ even when a bad date
// stops the method.
void FilterPanel::weiter() {
    Selection& s = choice_.options.selection;
    s.not_printed = nicht_gedruckt_->isChecked();
    s.not_received = nicht_erhalten_->isChecked();
    const bool any_date = s.not_printed || s.not_received;
    // The print date is checked only when the print options are shown. With a state box checked
    // only that print date is checked, and the period fields are skipped. Example: print form,
    // nicht_gedruckt checked, invalid print date: message, focus and selection on the print date,
    // return.
    const QList<DateField*> dates = form_.print_options ? QList<DateField*>{von_, bis_, druckdatum_}
                                                        : QList<DateField*>{von_, bis_};
    for (DateField* d : dates) {
        if (any_date && d != druckdatum_)
            continue;
        if (!d->value().isValid()) {
            port_.message(QStringLiteral("Fehler"),
                          QStringLiteral("'%1' ist kein gültiges Datum.").arg(d->text()));
            d->setFocus();
            d->selectAll();
            return;
        }
    }
    // An invalid period field, possible only with a state box checked, leaves the earlier period
    // in choice_.
    if (von_->value().isValid())
        s.from = von_->value();
    if (bis_->value().isValid())
        s.to = bis_->value();
    // The blank first entry yields an empty customer or group.
    s.customer = kunde_->currentText();
    s.group = gruppe_->currentText();
    PrintOptions& o = choice_.options;
    o.listing = einzel_->isChecked();
    o.invoice = rechnung_->isChecked();
    o.cash = bar_->isChecked();
    o.allowances = spesen_->isChecked();
    o.vehicle_always = pkw_->isChecked();
    o.bank = bank_->isChecked();
    o.mark_printed = markieren_->isChecked();
    if (druckdatum_->value().isValid())
        o.print_date = druckdatum_->value();
    o.landscape = quer_->isChecked();
    // Excel is the fallback whenever neither Intern nor DATEV is checked.
    choice_.export_format = intern_->isChecked()  ? ExportFormat::Intern
                            : datev_->isChecked() ? ExportFormat::Datev
                                                  : ExportFormat::Excel;
    // The vehicle text is taken even when the vehicle field is hidden.
    choice_.vehicle = fahrzeug_->currentText();
    emit finished(QDialog::Accepted);
}

} // namespace velunda
