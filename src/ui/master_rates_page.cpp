// The rates page "&Spesensätze": the rate sets valid on a chosen day, as a form or a list; the
// save rules of the rate table run on every change.
#include "master_data_dialog.h"

#include "base.h"
#include "master_pages.h"

#include "filter.h"
#include "help_viewer.h"
#include "rates.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QVBoxLayout>

namespace velunda {

namespace {

using K = Binding::Kind;
using Col = CursorGridModel::Column;

// One row of the rates form: the caption shown, the column it is bound to, the binding kind, and
// whether prepare() may switch the binding between the plain column and its "_EU" twin.
struct RateField {
    const char* caption;
    const char* field;
    K kind;
    bool twin; // bound to the twin of the user's primary currency
};

// The order here sets the form layout: the first half of the entries fills the left caption/field
// pair and the rest fills the right pair. by_field_ lookups rely on these column names, above all
// Umrech_kurs, Land_kurz and the six hotel meal fields.
const RateField kFields[] = {
    {"Länderkürzel", "Land_kurz", K::Text, false},
    {"Land", "Land", K::Text, false},
    {"gültig von", "Gueltig_von", K::Date, false},
    {"gültig bis", "Gueltig_bis", K::Date, false},
    {"Währung", "Waehrung", K::Text, false},
    {"MwSt. (%)", "MwSt", K::Number, false},
    {"MwSt. Hotel (%)", "MwStHotel", K::Number, false},
    {"8 bis unter 10 Std.", "bis_10", K::Money, true},
    {"10 bis unter 12 Std.", "bis_12", K::Money, true},
    {"12 bis unter 14 Std.", "bis_14", K::Money, true},
    {"14 bis unter 24 Std.", "bis_24", K::Money, true},
    {"24 Std.", "ab_24", K::Money, true},
    {"Übernachtungspauschale", "Ue_Pauschale", K::Money, true},
    {"km-Pauschale PKW", "km_Pauschale1", K::Number, true},
    {"PKW ab 20. km", "km_Pauschale11", K::Number, true},
    {"km-Pauschale Motorrad", "km_Pauschale2", K::Number, true},
    {"Motorrad ab 20. km", "km_Pauschale21", K::Number, true},
    {"km-Grenze", "km_Pauschalex1_Limit", K::Number, false},
    {"Mitfahrer PKW", "Mitfahrer_Pauschale1", K::Number, true},
    {"Mitfahrer Motorrad", "Mitfahrer_Pauschale2", K::Number, true},
    {"Umrechnungskurs", "Umrech_kurs", K::Number, true},
    {"Frühstück", "Frueh_Pausch", K::Money, true},
    {"Mittagessen", "Mittag_Pausch", K::Money, true},
    {"Abendessen", "Abend_Pausch", K::Money, true},
    {"Frühstück im Hotel (Inland)", "Ue_Frueh_Pausch_In", K::Money, true},
    {"Mittagessen im Hotel (Inland)", "Ue_Mittag_Pausch_In", K::Money, true},
    {"Abendessen im Hotel (Inland)", "Ue_Abend_Pausch_In", K::Money, true},
    {"Frühstück (% von 24 Std.)", "Ue_Frueh_Pausch_Aus", K::Number, false},
    {"Mittagessen (% von 24 Std.)", "Ue_Mittag_Pausch_Aus", K::Number, false},
    {"Abendessen (% von 24 Std.)", "Ue_Abend_Pausch_Aus", K::Number, false},
    {"Selbstbeteiligung Bewirtung (%)", "Bewirtung_SB_Proz", K::Number, false},
    {"Zweitagesreise Beginn nach", "ZweiTagesReise_ZeitBeginn", K::Time, false},
    {"Zweitagesreise Ende vor", "ZweiTagesReise_ZeitEnde", K::Time, false},
};

class RatesPage : public MasterPageWidget {
public:
    // Builds the two-column rate form inside a scroll area, the list grid, the selection bar
    // (date, country, overview) and the navigator. Every form widget is bound to the T_Spesen1
    // cursor through bind().
    explicit RatesPage(MasterDataDialog& dlg)
        : MasterPageWidget(dlg, PageSpesen, dlg.dm().T_Spesen1) {
        auto* form = new QWidget(this);
        auto* g = new QGridLayout(form);
        const int n = int(std::size(kFields));
        // Rounds up so an odd count puts the extra row on the left. With the 33 entries, half is
        // 17, so entry 17 ("km-Grenze") lands in row 0 of the right pair.
        const int half = (n + 1) / 2;
        for (int i = 0; i < n; ++i) {
            const RateField& f = kFields[i];
            // Only date columns get a DateField and every other kind gets a line edit. The cast
            // gives both branches of the conditional a common type.
            QWidget* w = f.kind == K::Date ? static_cast<QWidget*>(new DateField(form))
                                           : new QLineEdit(form);
            w->setObjectName(QStringLiteral("rate_") + QString::fromLatin1(f.field));
            add_row(g, i % half, i < half ? 0 : 2, QString::fromUtf8(f.caption), w);
            Binding* b = bind(QString::fromLatin1(f.field), w, f.kind);
            // Only twin bindings are collected, so prepare() can re-point them without touching
            // the other fields.
            if (f.twin)
                twins_ << b;
            // Widgets are keyed by column name for the Enter redirect below and for
            // domestic_fields().
            by_field_.insert(QString::fromLatin1(f.field), w);
        }
        // The check boxes start at row half, which is below the taller left column, and span grid
        // columns 1 to 3.
        int r = half;
        for (auto [cap, field] :
             {std::pair{"in der Reiseeingabe anzeigen", "Aktiv"},
              std::pair{"Selbstbeteiligung neu (% von 24 Std.)", "Bewirtung_SB_Neu"},
              std::pair{"An- und Abreisetage neu", "Spesen_AnAbreise_Neu"}}) {
            auto* b = new QCheckBox(QString::fromUtf8(cap), form);
            b->setObjectName(QStringLiteral("rate_") + QString::fromLatin1(field));
            g->addWidget(b, r++, 1, 1, 3);
            bind(QString::fromLatin1(field), b, K::Check);
        }
        // Enter in the conversion rate leads back to the country code
        enter_to.insert(by_field_.value(QStringLiteral("Umrech_kurs")),
                        by_field_.value(QStringLiteral("Land_kurz")));
        auto* scroll = new QScrollArea(this);
        scroll->setWidget(form);
        scroll->setWidgetResizable(true);

        // The sixth column (index 5) is the one prepare() replaces with set_column(), choosing
        // between ab_24 and ab_24_EU by the user's currency.
        make_grid({Col{QStringLiteral("Kürzel"), QStringLiteral("Land_kurz"), true},
                   Col{QStringLiteral("Land"), QStringLiteral("Land"), true},
                   Col{QStringLiteral("gültig von"), QStringLiteral("Gueltig_von"), true},
                   Col{QStringLiteral("gültig bis"), QStringLiteral("Gueltig_bis"), true},
                   Col{QStringLiteral("Aktiv"), QStringLiteral("Aktiv"), true},
                   Col{QStringLiteral("24 Std."), QStringLiteral("ab_24_EU"), true, 2}});
        // form_or_list is given the scrolled form, and the widget it returns fills the page below
        // the selection bar.
        QWidget* stack = form_or_list(scroll);

        datum_ = new DateField(this);
        datum_->setObjectName(QStringLiteral("ratesDate"));
        auto* select = new QPushButton(QStringLiteral("Auswahl"), this);
        select->setObjectName(QStringLiteral("ratesSelect"));
        // Without autoDefault off, Enter in a form field could trigger this button.
        select->setAutoDefault(false);
        land_ = new QComboBox(this);
        land_->setObjectName(QStringLiteral("ratesCountry"));
        auto* overview = new QPushButton(QStringLiteral("Spesen-Übersicht"), this);
        overview->setObjectName(QStringLiteral("ratesOverview"));
        overview->setAutoDefault(false);
        // The button and a pick in the country list both re-run the same filter. The day comes
        // from the date field, or today if it is empty.
        connect(select, &QPushButton::clicked, this, [this] { apply_selection(); });
        connect(land_, &QComboBox::activated, this, [this] { apply_selection(); });
        connect(overview, &QPushButton::clicked, this,
                [this] { show_help(master_rates_overview_help(), this); });
        // Clearing a country code rereads the form through this hook. The destructor resets the
        // hook so it never calls into a destroyed page.
        rate_hooks(dlg.dm()).country_code_cleared = [this] { read(); };

        make_navigator({Navigator::First, Navigator::Prior, Navigator::Next, Navigator::Last,
                        Navigator::Insert, Navigator::Delete, Navigator::Edit, Navigator::Post,
                        Navigator::Cancel});
        auto* v = new QVBoxLayout(this);
        auto* top = new QHBoxLayout;
        auto* dl = new QLabel(QStringLiteral("Auswahldatum"), this);
        dl->setBuddy(datum_);
        top->addWidget(dl);
        top->addWidget(datum_);
        top->addWidget(select);
        auto* ll = new QLabel(QStringLiteral("Land"), this);
        ll->setBuddy(land_);
        top->addWidget(ll);
        top->addWidget(land_, 1);
        top->addWidget(list_box_);
        top->addWidget(overview);
        v->addLayout(top);
        v->addWidget(stack, 1);
        auto* bottom = new QHBoxLayout;
        bottom->addWidget(nav_);
        bottom->addWidget(make_count());
        v->addLayout(bottom);
    }

    ~RatesPage() override { rate_hooks(dlg_.dm()).country_code_cleared = nullptr; }

    // Order matters here. First the twins are rebound, then an open edit is cancelled rather than
    // saved, then the country list is reset and the sets valid today are filtered. Only after that
    // are the date field, the cursor position and the read-only state set, and the form is read
    // last.
    void prepare() override {
        DataModule& dm = dlg_.dm();
        // amounts are edited in the user's primary currency; the other twin is derived on save
        const bool euro =
            dm.T_Stamm1.is_open() && !dm.T_Stamm1.is_empty() && dm.T_Stamm1.as_bool(u"Euro");
        for (Binding* b : twins_) {
            QString f = b->field();
            // Stripping the suffix first keeps repeated prepare() calls from stacking it.
            // "bis_10_EU" becomes "bis_10", then "bis_10_EU" again if euro is set.
            if (f.endsWith(QStringLiteral("_EU")))
                f.chop(3);
            b->set_field(euro ? f + QStringLiteral("_EU") : f);
        }
        model_->set_column(5, QStringLiteral("24 Std."),
                           euro ? QStringLiteral("ab_24_EU") : QStringLiteral("ab_24"));
        if (c_.is_open() && c_.editing())
            run([this] { c_.cancel(); });
        land_->setCurrentIndex(0);
        // The filter uses today's date. The date field set just below only takes effect on the
        // next selection.
        apply_selection(Clock::today());
        const QDate station = dlg_.current.station_date ? dlg_.current.station_date() : QDate();
        datum_->set_value(station.isValid() ? station : Clock::today());
        // The country to show comes from the dialog's current country callback first, then the
        // user's domestic code from T_Stamm1.
        QString code = dlg_.current.land ? dlg_.current.land() : QString();
        if (code.isEmpty() && dm.T_Stamm1.is_open() && !dm.T_Stamm1.is_empty())
            code = dm.T_Stamm1.as_string(u"Inland");
        run([&] { locate_text(c_, QStringLiteral("Land_kurz"), code); });
        set_editable(false);
        read();
    }
    // The leading "(alle Länder)" entry stores an empty code, which apply_selection() treats as no
    // country filter. The names listed are those of countries valid today.
    void lists_changed() override {
        const CountryChoice c = countries_on(dlg_.dm(), Clock::today());
        fill_combo(land_, QStringList{QStringLiteral("(alle Länder)")} + c.names,
                   QStringList{QString()} + c.codes);
        land_->setCurrentIndex(0);
    }
    // Returns the country code of the current rate set, or an empty string when the cursor is
    // closed or empty.
    QString picked() const override {
        return c_.is_open() && !c_.is_empty() ? c_.as_string(u"Land_kurz") : QString();
    }

protected:
    // The read-only state of the hotel meal fields depends on both the current record and edit
    // mode, so both hooks recompute it.
    void after_move() override { domestic_fields(); }
    void editable_changed(bool) override { domestic_fields(); }

private:
    // Filters the cursor to the sets valid on the given day. A set matches when it starts on or
    // before that day and ends on or after it, or has no end date. So a set with Gueltig_bis null
    // matches every day from its start on. With no valid day given, the date field is used, or
    // today.
    void apply_selection(QDate day = {}) {
        if (!day.isValid())
            day = datum_->value().isValid() ? datum_->value() : Clock::today();
        // The current country is remembered so that after refiltering the cursor returns to the
        // same country if it is still in the result.
        const QString was = c_.is_open() && !c_.is_empty() ? c_.as_string(u"Land_kurz") : QString();
        const QString ds = format_date(day);
        QString filter = QStringLiteral("Gueltig_von <= '%1' and (Gueltig_bis >= '%1' or "
                                        "Gueltig_bis is null)")
                             .arg(ds);
        // An empty code (the "all countries" entry) adds no country condition. Any other code is
        // quoted with filter_quote before it is appended.
        if (const QString code = land_->currentData().toString(); !code.isEmpty())
            filter += QStringLiteral(" and Land_kurz = ") + filter_quote(code);
        run([&] {
            // save_pending runs while the cursor is still on the record being edited, before the
            // filter moves it.
            save_pending();
            c_.set_filter(filter);
            c_.first();
            locate_text(c_, QStringLiteral("Land_kurz"), was);
        });
        // The form is read after the cursor has moved, and the domestic field state is recomputed
        // for the newly current record.
        read();
        domestic_fields();
    }
    // The domestic set takes the hotel meals as amounts, every other country as percentages.
    void domestic_fields() {
        // A set counts as domestic when its country code equals the user's Inland code. It is
        // false if either table is closed or empty.
        DataModule& dm = dlg_.dm();
        const bool domestic = c_.is_open() && !c_.is_empty() && dm.T_Stamm1.is_open() &&
                              !dm.T_Stamm1.is_empty() &&
                              c_.as_string(u"Land_kurz") == dm.T_Stamm1.as_string(u"Inland");
        // Outside edit mode all six fields are read-only. When editing, the domestic set unlocks
        // the three amount fields (_In) and locks the three percentage fields (_Aus); any other
        // country does the reverse.
        const bool on = editing();
        for (const char* f : {"Ue_Frueh_Pausch_In", "Ue_Mittag_Pausch_In", "Ue_Abend_Pausch_In"})
            if (auto* e = qobject_cast<QLineEdit*>(by_field_.value(QString::fromLatin1(f))))
                e->setReadOnly(!on || !domestic);
        for (const char* f : {"Ue_Frueh_Pausch_Aus", "Ue_Mittag_Pausch_Aus", "Ue_Abend_Pausch_Aus"})
            if (auto* e = qobject_cast<QLineEdit*>(by_field_.value(QString::fromLatin1(f))))
                e->setReadOnly(!on || domestic);
    }

    // Bindings whose column prepare() switches between the plain and the "_EU" name.
    QList<Binding*> twins_;
    // Form widgets by bound column name.
    QHash<QString, QWidget*> by_field_;
    DateField* datum_;
    QComboBox* land_;
};

} // namespace

// Creates the page; no parent is set here.
MasterPageWidget* make_rates_page(MasterDataDialog& dlg) {
    return new RatesPage(dlg);
}

} // namespace velunda
