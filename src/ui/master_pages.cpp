// The pages of the master-data dialog that edit one record at a time or a one-column grid.
#include "master_pages.h"

#include "country_keys.h"
#include "master_data_dialog.h"

#include "base.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace velunda {

using K = Binding::Kind;
using Col = CursorGridModel::Column;

// The widget belongs to parent; the name goes in as Latin-1.
QLineEdit* line_edit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

// Caption in column col, field in col + 1, so col 0 and col 2 give two caption/field pairs per
// grid row.
void add_row(QGridLayout* g, int row, int col, const QString& caption, QWidget* field) {
    auto* l = new QLabel(caption, field->parentWidget());
    l->setBuddy(field);
    g->addWidget(l, row, col);
    g->addWidget(field, row, col + 1);
}

// Signals are blocked so refilling does not report changes; a value missing from values falls back
// to the text, and index -1 leaves nothing chosen until read() sets the record's value.
void fill_combo(QComboBox* box, const QStringList& texts, const QStringList& values) {
    const QSignalBlocker block(box);
    box->clear();
    for (int i = 0; i < texts.size(); ++i)
        box->addItem(texts[i], values.value(i, texts[i]));
    box->setCurrentIndex(-1);
}

// Hints count as on unless the user record holds false in Hinweise_zeigen; a closed or empty table
// or a null value all count as on.
bool hints_on(DataModule& dm) {
    Cursor& u = dm.T_Stamm1;
    return !u.is_open() || u.is_empty() || u.is_null(u"Hinweise_zeigen") ||
           u.as_bool(u"Hinweise_zeigen");
}

namespace {

QComboBox* combo(QWidget* parent, const char* name) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

QCheckBox* check(QWidget* parent, const QString& caption, const char* name) {
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

// The box shows PKW and Motorrad and stores 1 and 2 as item data.
void vehicle_types(QComboBox* c) {
    fill_combo(c, {QStringLiteral("PKW"), QStringLiteral("Motorrad")},
               {QStringLiteral("1"), QStringLiteral("2")});
}

// ---------------------------------------------------------------- page 0 "&Benutzer"

class UserPage : public MasterPageWidget {
public:
    explicit UserPage(MasterDataDialog& dlg)
        : MasterPageWidget(dlg, PageBenutzer, dlg.dm().T_Stamm1) {
        auto* g = new QGridLayout;
        int r = 0;
        // g and r are captured by reference, so each ++r between calls moves the following fields
        // one grid row down.
        auto text = [&](const QString& cap, const char* name, const char* field, int col = 0) {
            QLineEdit* e = line_edit(this, name);
            add_row(g, r, col, cap, e);
            bind(QString::fromLatin1(field), e, K::Text);
            return e;
        };
        firma_ = text(QStringLiteral("Firma"), "userFirma", "Firma");
        text(QStringLiteral("Abteilung"), "userAbteilung", "Abteilung", 2);
        ++r;
        // mandatory_ collects the fields that editable_changed colours while editing.
        mandatory_ << text(QStringLiteral("Anrede"), "userAnrede", "Anrede");
        ++r;
        mandatory_ << text(QStringLiteral("Vorname"), "userVorname", "Vorname");
        mandatory_ << text(QStringLiteral("Name"), "userName", "Name", 2);
        ++r;
        text(QStringLiteral("Straße"), "userStrasse", "Strasse");
        text(QStringLiteral("PLZ Ort"), "userPlzOrt", "PLZ_Ort", 2);
        ++r;
        inland_ = combo(this, "userInland");
        add_row(g, r, 0, QStringLiteral("Inland"), inland_);
        bind(QStringLiteral("Inland"), inland_, K::Combo);
        standardland_ = combo(this, "userStandardland");
        add_row(g, r, 2, QStringLiteral("Standard-Reiseland"), standardland_);
        bind(QStringLiteral("Standardland"), standardland_, K::Combo);
        for (QComboBox* b : {inland_, standardland_})
            new CountryKeys(b);
        ++r;
        mandatory_ << text(QStringLiteral("Fahrzeug"), "userPkw", "PKW");
        mandatory_ << text(QStringLiteral("Kennzeichen"), "userPkwKz", "PKW_KZ", 2);
        ++r;
        auto* typ = combo(this, "userFahrzeugTyp");
        vehicle_types(typ);
        add_row(g, r, 0, QStringLiteral("Fahrzeug-Typ"), typ);
        bind(QStringLiteral("Fahrzeug_Typ"), typ, K::Combo);
        auto* firmen = check(this, QStringLiteral("Dienstfahrz."), "userFirmenPkw");
        g->addWidget(firmen, r, 3);
        bind(QStringLiteral("Firmen_PKW"), firmen, K::Check);
        ++r;
        // the stored password is a hash: the masked fields only take a new one
        pw1_ = line_edit(this, "userPassword");
        pw2_ = line_edit(this, "userPassword2");
        for (QLineEdit* p : {pw1_, pw2_}) {
            p->setEchoMode(QLineEdit::Password);
            p->installEventFilter(this);
            fields_ << p;
            // textEdited fires only for user input, not for clear(), so emptying the fields in
            // editable_changed does not set password_pending again.
            connect(p, &QLineEdit::textEdited, this, [this] { password_typed(); });
        }
        add_row(g, r, 0, QStringLiteral("Passwort"), pw1_);
        add_row(g, r, 2, QStringLiteral("Wiederholung"), pw2_);
        ++r;
        text(QStringLiteral("Kontonummer"), "userKontoNr", "Konto_Nr");
        text(QStringLiteral("Kontoinhaber"), "userKontoName", "Konto_Name", 2);
        ++r;
        text(QStringLiteral("Bank"), "userKontoBank", "Konto_Bank");
        text(QStringLiteral("BLZ"), "userKontoBlz", "Konto_BLZ", 2);
        ++r;
        text(QStringLiteral("IBAN"), "userKontoIban", "Konto_IBAN");
        QLineEdit* bic = text(QStringLiteral("BIC"), "userKontoBic", "Konto_BIC", 2);
        // the last bank field leads back to the first field
        enter_to.insert(bic, firma_);
        hint_ = new QLabel(
            QStringLiteral("Alle farbig hinterlegten Felder sind Pflichtfelder. Um eine "
                           "Abrechnung \r\nzu erstellen, müssen diese Informationen eingetragen "
                           "werden."),
            this);
        hint_->setObjectName(QStringLiteral("userHint"));
        hint_->setVisible(false);
        // Only Edit, Post and Cancel: the page edits the record the cursor stands on, with no
        // moving, inserting or deleting.
        make_navigator({Navigator::Edit, Navigator::Post, Navigator::Cancel});
        auto* v = new QVBoxLayout(this);
        v->addLayout(g);
        v->addWidget(hint_);
        v->addStretch();
        v->addWidget(nav_);
    }

    void lists_changed() override {
        const CountryChoice c = countries_on(dlg_.dm(), Clock::today());
        fill_combo(inland_, c.names, c.codes);
        fill_combo(standardland_, c.names, c.codes);
        // fill_combo cleared the selection, so read() shows the record's country again.
        read();
    }

protected:
    void editable_changed(bool on) override {
        // the fields the print run needs are marked while the record is edited
        for (QLineEdit* e : mandatory_)
            e->setStyleSheet(on ? QStringLiteral("QLineEdit { background: #FEFEAD; }") : QString());
        // The hint shows only while editing and only when hints_on allows it.
        hint_->setVisible(on && hints_on(dlg_.dm()));
        // Leaving edit empties both password fields and clears password_pending, so typed text is
        // not kept for a later edit.
        if (!on) {
            pw1_->clear();
            pw2_->clear();
            dlg_.dm().password_pending = false;
        }
    }
    void after_save() override {
        carry_user_vehicle(dlg_.dm());
        // The vehicle list is announced only after startup finished and when a hook is set.
        if (dlg_.dm().startup_finished && dlg_.dm().hooks.list_changed)
            dlg_.dm().hooks.list_changed(LookupList::Vehicles);
    }

private:
    // Ignored while browsing; each keystroke in either field writes both values, and an empty
    // field is written as null.
    void password_typed() {
        Cursor& u = c_;
        if (!u.editing())
            return;
        dlg_.dm().password_pending = true;
        u.set_value(u"Password", pw1_->text().isEmpty() ? QVariant() : QVariant(pw1_->text()));
        u.set_value(u"Password2", pw2_->text().isEmpty() ? QVariant() : QVariant(pw2_->text()));
    }

    QLineEdit *firma_, *pw1_, *pw2_;
    QComboBox *inland_, *standardland_;
    QList<QLineEdit*> mandatory_;
    QLabel* hint_;
};

// ---------------------------------------------------------------- pages 2, 3, 5: one-column grids

class GridPage : public MasterPageWidget {
public:
    // One grid column titled with the field name; counted adds the record count beside the
    // navigator.
    GridPage(MasterDataDialog& dlg, int index, Cursor& c, const QString& field, bool counted)
        : MasterPageWidget(dlg, index, c), field_(field) {
        make_grid({Col{field, field}});
        make_navigator({Navigator::First, Navigator::Prior, Navigator::Next, Navigator::Last,
                        Navigator::Insert, Navigator::Edit, Navigator::Post, Navigator::Cancel});
        auto* v = new QVBoxLayout(this);
        v->addWidget(grid_);
        auto* h = new QHBoxLayout;
        h->addWidget(nav_);
        if (counted)
            h->addWidget(make_count());
        v->addLayout(h);
    }

    void prepare() override {
        DataModule& dm = dlg_.dm();
        // On the group page the filter is set before the base prepare, so read() already shows the
        // user's own groups.
        if (index_ == PageGruppen)
            run([&] { c_.set_filter(own_records(dm.current_user)); });
        MasterPageWidget::prepare();
        if (index_ == PageGruppen && dlg_.current.kundengruppe)
            run([&] {
                const QString id = dlg_.current.kundengruppe();
                // An empty group id from the main window leaves the cursor where prepare put it.
                if (!id.isEmpty())
                    c_.locate(QStringLiteral("Kundengr_id"), {id.toInt()});
            });
        else if (index_ == PageStartort && dlg_.current.startort)
            run([&] { locate_text(c_, field_, dlg_.current.startort()); });
        // Read again because locate moved the cursor after the base prepare's read.
        read();
        grid_->setFocus();
    }
    QString picked() const override {
        // Empty when the table is closed or has no record.
        return c_.is_open() && !c_.is_empty() ? c_.as_string(field_) : QString();
    }

protected:
    void after_save() override {
        // Occasions and groups feed the dialog's lists, so storing them refills the lists; start
        // places do not.
        if (index_ != PageStartort)
            dlg_.refresh_lists();
    }
    void editable_changed(bool on) override {
        // a new start place belongs to the user who made it and is offered at once
        if (on && c_.state() == Cursor::State::Insert && index_ == PageStartort) {
            if (c_.is_null(u"Mandant"))
                c_.set_value(u"Mandant", dlg_.dm().current_user);
            if (c_.is_null(u"Aktiv"))
                c_.set_value(u"Aktiv", true);
        }
    }

private:
    QString field_;
};

// ---------------------------------------------------------------- page 4 "&Kunden"

class CustomerPage : public MasterPageWidget {
public:
    explicit CustomerPage(MasterDataDialog& dlg)
        : MasterPageWidget(dlg, PageKunden, dlg.dm().T_Kunde1) {
        auto* form = new QWidget(this);
        auto* g = new QGridLayout(form);
        // rows() places from grid row 0: the six fields take rows 0 to 5, the check box row 6, and
        // row 7 takes the stretch.
        auto row = rows(g);
        kunde_ = row(QStringLiteral("Kunde"), line_edit(form, "customerKunde"), "Kunde", K::Text);
        row(QStringLiteral("Ort"), line_edit(form, "customerOrt"), "Reiseziel", K::Text);
        land_ = row(QStringLiteral("Land"), combo(form, "customerLand"), "Land", K::Combo);
        new CountryKeys(land_);
        anlass_ = row(QStringLiteral("Reiseanlass"), combo(form, "customerAnlass"), "Reiseanlass",
                      K::Combo);
        row(QStringLiteral("Entfernung in km"), line_edit(form, "customerEntfernung"), "Entfernung",
            K::Integer);
        gruppe_ = row(QStringLiteral("Kundengruppe"), combo(form, "customerGruppe"), "Kundengruppe",
                      K::Combo);
        QCheckBox* pub =
            check(form, QStringLiteral("für alle Benutzer sichtbar"), "customerPublic");
        pub->setToolTip(QStringLiteral("Wenn 'für alle sichtbar' angehakt ist, ist der Kunde\r\nin "
                                       "der Abrechnungsmaske für alle Benutzer sichtbar."));
        g->addWidget(pub, 6, 1);
        g->setRowStretch(7, 1); // the fields stay together at the top
        bind(QStringLiteral("Public"), pub, K::Check);
        // Enter in the check box wraps to Kunde.
        enter_to.insert(pub, kunde_);

        make_grid({Col{QStringLiteral("Kunde"), QStringLiteral("Kunde")},
                   Col{QStringLiteral("Ort"), QStringLiteral("Reiseziel")},
                   Col{QStringLiteral("Reiseanlass"), QStringLiteral("Reiseanlass")},
                   Col{QStringLiteral("Land"), QStringLiteral("Land")},
                   Col{QStringLiteral("Entfernung"), QStringLiteral("Entfernung")},
                   Col{QStringLiteral("Kundengruppe"), QStringLiteral("Kundengruppe"), true},
                   Col{QStringLiteral("Öffentlich"), QStringLiteral("Public"), true}});
        // Called after make_grid, which form_or_list needs; the returned stack holds form and
        // grid.
        QWidget* stack = form_or_list(form);

        search_ = line_edit(this, "customerSearch");
        auto* find = new QPushButton(QStringLiteral("Kund&en suchen"), this);
        find->setObjectName(QStringLiteral("customerFind"));
        auto* more = new QPushButton(QStringLiteral("Suche &fortsetzen"), this);
        more->setObjectName(QStringLiteral("customerFindNext"));
        // Not auto-default, so a focused button does not become the dialog's Enter target; Enter
        // in the search field starts the search through returnPressed.
        for (QPushButton* b : {find, more})
            b->setAutoDefault(false);
        connect(find, &QPushButton::clicked, this, [this] { search(true); });
        connect(more, &QPushButton::clicked, this, [this] { search(false); });
        connect(search_, &QLineEdit::returnPressed, this, [this] { search(true); });

        make_navigator({Navigator::First, Navigator::Prior, Navigator::Next, Navigator::Last,
                        Navigator::Insert, Navigator::Delete, Navigator::Edit, Navigator::Post,
                        Navigator::Cancel});
        auto* v = new QVBoxLayout(this);
        auto* top = new QHBoxLayout;
        top->addWidget(search_, 1);
        top->addWidget(find);
        top->addWidget(more);
        top->addWidget(list_box_);
        v->addLayout(top);
        v->addWidget(stack, 1);
        auto* bottom = new QHBoxLayout;
        bottom->addWidget(nav_);
        bottom->addWidget(make_count());
        v->addLayout(bottom);
    }

    void prepare() override {
        DataModule& dm = dlg_.dm();
        // The filter is set before the base prepare, so read() already shows only the user's own
        // customers.
        run([&] { c_.set_filter(own_records(dm.current_user)); });
        MasterPageWidget::prepare();
        if (dlg_.current.kunde)
            run([&] { locate_text(c_, QStringLiteral("Kunde"), dlg_.current.kunde()); });
        // Read again because locate moved the cursor after the base prepare's read.
        read();
        search_->setFocus();
    }
    void lists_changed() override {
        DataModule& dm = dlg_.dm();
        const CountryChoice c = countries_on(dm, Clock::today());
        fill_combo(land_, c.names, c.codes);
        const QStringList occ = all_occasions(dm);
        fill_combo(anlass_, occ, occ);
        const GroupChoice gr = groups_of(dm, dm.current_user);
        QStringList ids;
        QHash<QString, QString> shown;
        // Group ids go into the box as strings; shown maps the same strings to names, so the
        // grid's group column shows names, e.g. ids 3 and 7 with names A and B give 3 to A and 7
        // to B.
        for (int i = 0; i < gr.ids.size(); ++i) {
            ids << QString::number(gr.ids[i]);
            shown.insert(ids.back(), gr.names[i]);
        }
        fill_combo(gruppe_, gr.names, ids);
        model_->set_shown(model_->column_of(QStringLiteral("Kundengruppe")), shown);
        // The boxes were refilled with nothing chosen, so read() shows the record's values again.
        read();
    }
    QString picked() const override {
        return c_.is_open() && !c_.is_empty() ? c_.as_string(u"Kunde") : QString();
    }

protected:
    void after_save() override {
        DataModule& dm = dlg_.dm();
        // The customer list is announced only after startup finished and when a hook is set.
        if (dm.startup_finished && dm.hooks.list_changed)
            dm.hooks.list_changed(LookupList::Customers);
    }

private:
    // from_start is true for the search button and Enter, false for Continue search; a pending
    // edit is stored first so the search can move the cursor.
    void search(bool from_start) {
        bool found = false;
        run([&] {
            save_pending();
            found = find_customer(c_, search_->text(), from_start);
        });
        // A search that failed inside run counts as not found and also shows the message.
        if (!found)
            dlg_.port().message(QStringLiteral("Information"), kNoMoreCustomers);
        read();
        search_->setFocus();
    }

    QLineEdit *kunde_, *search_;
    QComboBox *land_, *anlass_, *gruppe_;
};

// ---------------------------------------------------------------- page 6 "Standardausgaben"

class ExpenseTextPage : public MasterPageWidget {
public:
    // Binds the user table's cursor, the same one the user page uses; six fields Ausg_Text_10 to
    // Ausg_Text_60, e.g. i = 2 gives Ausg_Text_30 captioned Parken.
    explicit ExpenseTextPage(MasterDataDialog& dlg)
        : MasterPageWidget(dlg, PageAusgaben, dlg.dm().T_Stamm1) {
        auto* g = new QGridLayout;
        const char* const caps[] = {"Tanken",  "Hotel",     "Parken",
                                    "Tickets", "Bewirtung", "Sonstiges"};
        for (int i = 0; i < 6; ++i) {
            const QString field = QStringLiteral("Ausg_Text_%1").arg((i + 1) * 10);
            auto* e = new QLineEdit(this);
            e->setObjectName(QStringLiteral("ausgText%1").arg((i + 1) * 10));
            add_row(g, i, 0, QString::fromUtf8(caps[i]), e);
            bind(field, e, K::Text);
        }
        auto* note = new QLabel(QStringLiteral("Diese Einträge werden beim Eingeben von Ausgaben "
                                               "\r\nautomatisch in das Bezeichnungsfeld "
                                               "eingetragen."),
                                this);
        make_navigator({Navigator::Edit, Navigator::Post, Navigator::Cancel});
        auto* v = new QVBoxLayout(this);
        v->addLayout(g);
        v->addWidget(note);
        v->addStretch();
        v->addWidget(nav_);
    }
};

// ---------------------------------------------------------------- page 7 "Fahr&zeuge"

class VehiclePage : public MasterPageWidget {
public:
    explicit VehiclePage(MasterDataDialog& dlg)
        : MasterPageWidget(dlg, PageFahrzeuge, dlg.dm().T_Fahrzeug1) {
        auto* form = new QWidget(this);
        auto* g = new QGridLayout(form);
        auto row = rows(g);
        row(QStringLiteral("Fahrzeug"), line_edit(form, "vehiclePkw"), "PKW", K::Text);
        row(QStringLiteral("Kennzeichen"), line_edit(form, "vehicleKz"), "PKW_KZ", K::Text);
        vehicle_types(row(QStringLiteral("Fahrzeugtyp"), combo(form, "vehicleTyp"), "Fahrzeug_Typ",
                          K::Combo));
        row(QStringLiteral("letzter km-Stand"), line_edit(form, "vehicleKmStand"), "KMStand",
            K::Integer);
        // The four rows() fields took rows 0 to 3, so the check boxes go in rows 4 to 6 and row 7
        // takes the stretch.
        int r = 4;
        for (auto [cap, name, field] :
             {std::tuple{"Dienstfahrzeug", "vehicleFirmenPkw", "Firmen_PKW"},
              std::tuple{"aktiv", "vehicleAktiv", "Aktiv"},
              std::tuple{"für alle Benutzer sichtbar", "vehiclePublic", "Public"}}) {
            QCheckBox* b = check(form, QString::fromUtf8(cap), name);
            g->addWidget(b, r++, 1);
            bind(QString::fromLatin1(field), b, K::Check);
            // Only the Public box gets the tooltip.
            if (QLatin1StringView(field) == QLatin1StringView("Public"))
                b->setToolTip(QStringLiteral("Wenn 'für alle sichtbar' angehakt ist, ist der "
                                             "Wagen \r\nin der Abrechnungsmaske für alle Benutzer "
                                             "sichtbar."));
        }
        g->setRowStretch(r, 1);
        make_grid({Col{QStringLiteral("Fahrzeug"), QStringLiteral("PKW")},
                   Col{QStringLiteral("Kennzeichen"), QStringLiteral("PKW_KZ")},
                   Col{QStringLiteral("Dienstfahrzeug"), QStringLiteral("Firmen_PKW"), true},
                   Col{QStringLiteral("für alle sichtbar"), QStringLiteral("Public"), true},
                   Col{QStringLiteral("Aktiv"), QStringLiteral("Aktiv"), true}});
        QWidget* stack = form_or_list(form);
        make_navigator({Navigator::First, Navigator::Prior, Navigator::Next, Navigator::Last,
                        Navigator::Insert, Navigator::Delete, Navigator::Edit, Navigator::Post,
                        Navigator::Cancel});
        auto* v = new QVBoxLayout(this);
        v->addWidget(list_box_);
        v->addWidget(stack, 1);
        auto* bottom = new QHBoxLayout;
        bottom->addWidget(nav_);
        bottom->addWidget(make_count());
        v->addLayout(bottom);
    }

    void prepare() override {
        // Before the base prepare, so read() shows the user's own and public vehicles only.
        run([&] { c_.set_filter(own_or_public_vehicles(dlg_.dm().current_user)); });
        MasterPageWidget::prepare();
    }
    QString picked() const override {
        if (!c_.is_open() || c_.is_empty())
            return {};
        // Vehicle and number plate joined by one space; empty when closed or without records.
        return c_.as_string(u"PKW") + u' ' + c_.as_string(u"PKW_KZ");
    }
};

} // namespace

// Nine pages in the order the page headings number them, 0 to 8; the rates and settings pages come
// from their own factories.
QList<MasterPageWidget*> make_master_pages(MasterDataDialog& dlg) {
    DataModule& dm = dlg.dm();
    return {new UserPage(dlg),
            make_rates_page(dlg),
            new GridPage(dlg, PageAnlass, dm.T_Anlass1, QStringLiteral("Reiseanlass"), false),
            new GridPage(dlg, PageStartort, dm.T_Startort1, QStringLiteral("Startort"), true),
            new CustomerPage(dlg),
            new GridPage(dlg, PageGruppen, dm.T_Kundengr1, QStringLiteral("Kundengruppe"), true),
            new ExpenseTextPage(dlg),
            new VehiclePage(dlg),
            make_settings_page(dlg)};
}

} // namespace velunda
