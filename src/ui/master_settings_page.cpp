// The settings page "Einstellungen": the settings of the user's record, the DATEV settings, the
// calculation options, the two colours and the database folder.
#include "master_data_dialog.h"
#include "master_pages.h"

#include "datev_settings.h"
#include "reisetage.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimeZone>
#include <QVBoxLayout>

namespace velunda {

namespace {

using K = Binding::Kind;

// Edits the user's T_Stamm1 record through bound widgets. It also handles widgets that are not
// bound to a column (calculation options, DATEV values): prepare() loads them, before_save()
// validates them and after_save() stores them.
class SettingsPage : public MasterPageWidget {
public:
    explicit SettingsPage(MasterDataDialog& dlg)
        : MasterPageWidget(dlg, PageEinstellungen, dlg.dm().T_Stamm1) {
        auto* content = new QWidget(this);
        auto* grid = new QGridLayout(content);

        QGroupBox* reise = box(content, " Reise ");
        auto* rg = new QGridLayout(reise);
        // The first field is kept as the target of Enter in the database folder field.
        von_ = text(reise, rg, 0, "Standard-Reisebeginn", "Standard_Zeit_von", K::Time);
        text(reise, rg, 1, "Standard-Reiseende", "Standard_Zeit_bis", K::Time);
        text(reise, rg, 2, "plausible Anzahl Reisetage", "Reisedauer", K::Integer);
        checks(reise, rg, 3,
               {{"Pauschalen pro Tag buchen", "Spesenbuchen"},
                {"ganztägige Reisen ermöglichen", "ReiseGanztaegig"},
                {"km-Stand für Fahrzeug übernehmen", "KMStand_uebernehmen"}});
        // The left column holds Reise, Kunden and Farben in rows 0 to 2. Druck spans rows 0 and 1
        // on the right, with Spesen below it. Arbeitstage and Berechnung share row 3, while DATEV
        // and the database folder span both columns in rows 4 and 5.
        grid->addWidget(reise, 0, 0);

        QGroupBox* kunden = box(content, " Kunden DB ");
        auto* kg = new QGridLayout(kunden);
        checks(kunden, kg, 0,
               {{"Einträge automatisch erweitern", "Kunden_erweitern"},
                {"Einträge automatisch updaten", "Kunden_updaten"}});
        grid->addWidget(kunden, 1, 0);

        // The doubled ampersand shows a literal "&" instead of marking a mnemonic.
        QGroupBox* farben = box(content, " Farben && Anzeige ");
        auto* fg = new QGridLayout(farben);
        reg_ = colour_field(farben, fg, 0, "Farbe des aktiven Registers", "regFarbe");
        grid_farbe_ = colour_field(farben, fg, 1, "Farbe des aktiven Hintergrundes", "gridFarbe");
        checks(farben, fg, 2,
               {{"Hinweise anzeigen", "Hinweise_zeigen"},
                {"an das Erstellen des Backups erinnern", "Backup_mahnen"}});
        grid->addWidget(farben, 2, 0);

        QGroupBox* druck = box(content, " Druck ");
        auto* dg = new QGridLayout(druck);
        // The list follows the order given. d[0] is Einzeldruck, and d[1] to d[3] are the three
        // print options that depend on it.
        const QList<QCheckBox*> d = checks(druck, dg, 0,
                                           {{"Einzelaufstellung vorschlagen", "Einzeldruck"},
                                            {"Rechnungsposten drucken", "Rechnungsdruck"},
                                            {"Barposten drucken", "Bardruck"},
                                            {"Einzelspesen drucken", "Spesendruck"},
                                            {"Bankverbindung zeigen", "BV_aktiv"},
                                            {"'Betrag erhalten' drucken", "ZeileErhalten"},
                                            {"Standardfahrzeug drucken", "PKW_ImmerDrucken"},
                                            {"Drucker speichern", "Drucker_merken"},
                                            {"Querformat vorschlagen", "Querdruck"}});
        einzeldruck_ = d[0];
        sub_options_ = {d[1], d[2], d[3]};
        connect(einzeldruck_, &QCheckBox::toggled, this, [this] { sub_options(); });
        grid->addWidget(druck, 0, 1, 2, 1);

        QGroupBox* spesen = box(content, " Spesen ");
        auto* sg = new QGridLayout(spesen);
        text(spesen, sg, 0, "anteiliges Kilometergeld (%)", "km_Prozent", K::Integer);
        text(spesen, sg, 1, "anteilige Spesenberechnung (%)", "Spesen_Prozent", K::Integer);
        checks(spesen, sg, 2,
               {{"immer volle Frühst.-pausch. abziehen", "volle_Frstpausch"},
                {"verwende prozentuale\nSelbstbeteiligung für Bewirtung", "Proz_Bew_SB"}});
        grid->addWidget(spesen, 2, 1);

        QGroupBox* tage = box(content, " Arbeitstage ");
        auto* tg = new QHBoxLayout(tage);
        // Each weekday box is bound to the column named by its two-letter abbreviation.
        for (const char* day : {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"}) {
            auto* b = new QCheckBox(QString::fromLatin1(day), tage);
            b->setObjectName(QStringLiteral("setting_") + QString::fromLatin1(day));
            tg->addWidget(b);
            bind(QString::fromLatin1(day), b, K::Check);
        }
        grid->addWidget(tage, 3, 0);

        QGroupBox* rechnen = box(content, " Berechnung ");
        auto* cg = new QGridLayout(rechnen);
        dreimonat_ = new QCheckBox(QStringLiteral("Dreimonatsfrist anwenden"), rechnen);
        dreimonat_->setObjectName(QStringLiteral("settingDreimonatsfrist"));
        cg->addWidget(dreimonat_, 0, 0, 1, 2);
        zone_ = new QComboBox(rechnen);
        zone_->setObjectName(QStringLiteral("settingZeitzone"));
        zone_->setEditable(true);
        // Lists every zone id Qt knows. Because the box is editable, free text is possible, and
        // before_save() rejects unknown zones.
        for (const QByteArray& id : QTimeZone::availableTimeZoneIds())
            zone_->addItem(QString::fromLatin1(id));
        add_row(cg, 1, 0, QStringLiteral("Zeitzone"), zone_);
        unbound(dreimonat_);
        unbound(zone_);
        grid->addWidget(rechnen, 3, 1);

        QGroupBox* datev = box(content, " DATEV ");
        auto* xg = new QGridLayout(datev);
        // The DATEV rows come from the "key=value" lines of default settings, and the key is the
        // text before the first '='. They are laid out two per row: i=0 goes to row 0, column 0;
        // i=1 to row 0, column 2; i=2 to row 1, column 0. prepare() fills them by the same index.
        const QStringList lines = datev_settings_lines(DatevSettings{});
        for (int i = 0; i < lines.size(); ++i) {
            const QString key = lines[i].section(u'=', 0, 0);
            auto* e = new QLineEdit(datev);
            e->setObjectName(QStringLiteral("datev_") + key);
            add_row(xg, i / 2, (i % 2) * 2, datev_caption(key), e);
            unbound(e);
            datev_ << std::pair{key, e};
        }
        grid->addWidget(datev, 4, 0, 1, 2);

        QGroupBox* db = box(content, " Datenbankverzeichnis ");
        auto* bg = new QHBoxLayout(db);
        folder_ = new QLineEdit(db);
        folder_->setObjectName(QStringLiteral("dbFolder"));
        folder_->setReadOnly(true);
        folder_->installEventFilter(this);
        auto* choose = new QPushButton(QStringLiteral("..."), db);
        choose->setObjectName(QStringLiteral("dbSelect"));
        choose->setAutoDefault(false);
        auto* move = new QCheckBox(QStringLiteral("Datenbankdateien verschieben"), db);
        move->setObjectName(QStringLiteral("dbMove"));
        move->setChecked(true);
        // Pending edits are saved before the relocate callback runs, and the callback is skipped
        // if it is unset. The move box's state is passed along. Afterwards the folder and both
        // colours are shown again from the data module and the dialog.
        connect(choose, &QPushButton::clicked, this, [this, move] {
            save_pending();
            if (dlg_.relocate_database)
                dlg_.relocate_database(move->isChecked());
            show_folder();
            show_colours();
        });
        bg->addWidget(folder_, 1);
        bg->addWidget(choose);
        bg->addWidget(move);
        grid->addWidget(db, 5, 0, 1, 2);
        // Enter in the folder field leads back to the first setting
        enter_to.insert(folder_, von_);
        fields_.removeAll(folder_);

        auto* scroll = new QScrollArea(this);
        scroll->setWidget(content);
        scroll->setWidgetResizable(true);
        make_navigator({Navigator::Edit, Navigator::Post, Navigator::Cancel});
        auto* v = new QVBoxLayout(this);
        v->addWidget(scroll, 1);
        v->addWidget(nav_);
    }

    // The base preparation runs first. The unbound widgets are then filled inside run() from the
    // stored calculation options and DATEV settings of the current user.
    void prepare() override {
        MasterPageWidget::prepare();
        DataModule& dm = dlg_.dm();
        const int user = dm.current_user;
        run([&] {
            const Rechenoptionen o = rechenoptionen(dm, user);
            dreimonat_->setChecked(o.Dreimonatsfrist);
            zone_->setCurrentText(o.Zeitzone);
            const QStringList lines = datev_settings_lines(load_datev_settings(dm, user));
            // Lines and fields are paired by index, stopping at the shorter list. section(u'=', 1)
            // keeps everything after the first '=', so a value that itself contains '=' stays
            // whole.
            for (int i = 0; i < lines.size() && i < datev_.size(); ++i)
                datev_[i].second->setText(lines[i].section(u'=', 1));
        });
        show_folder();
        show_colours();
    }
    void show_colours() {
        paint(reg_, dlg_.reg_farbe());
        paint(grid_farbe_, dlg_.grid_farbe());
    }

protected:
    // Return or Enter in the folder field moves focus to the first setting and consumes the key.
    // Every other event goes to the base filter.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == folder_ && e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                von_->setFocus(Qt::TabFocusReason);
                return true;
            }
        }
        return MasterPageWidget::eventFilter(o, e);
    }
    void editable_changed(bool) override { sub_options(); }
    // Starts from the stored DATEV settings and overlays each field, stopping at the first value
    // set_datev_value rejects. It then checks the settings as a whole and finally the time zone.
    // Any problem is shown as a message and false is returned. On success the result is kept for
    // after_save().
    bool before_save() override {
        DataModule& dm = dlg_.dm();
        DatevSettings s = load_datev_settings(dm, dm.current_user);
        QString problem;
        for (const auto& [key, e] : datev_) {
            // the two numbers may stay unset until the first export
            const bool optional = key == u"Beraternummer" || key == u"Mandantennummer";
            // A blank Beraternummer or Mandantennummer becomes 0. Blank values for any other key
            // still go through set_datev_value.
            if (e->text().trimmed().isEmpty() && optional) {
                (key == u"Beraternummer" ? s.berater : s.mandant) = 0;
                continue;
            }
            problem = set_datev_value(s, key, e->text());
            if (!problem.isEmpty())
                break;
        }
        if (problem.isEmpty())
            problem = check_datev_settings(s);
        // An empty or unknown zone id gives an invalid QTimeZone, so both are reported.
        const QString zone = zone_->currentText().trimmed();
        if (problem.isEmpty() && !QTimeZone(zone.toLatin1()).isValid())
            problem = QStringLiteral("Die Zeitzone \"%1\" ist nicht bekannt.").arg(zone);
        if (!problem.isEmpty()) {
            dlg_.port().message(QStringLiteral("Fehler"), problem);
            return false;
        }
        // Holds the validated settings between before_save() and after_save(), which writes them
        // without checking again.
        datev_pending_ = s;
        return true;
    }
    void after_save() override {
        DataModule& dm = dlg_.dm();
        store_datev_settings(dm, dm.current_user, datev_pending_);
        // The options are built from just the two widgets and stored for the current user.
        Rechenoptionen o;
        o.Dreimonatsfrist = dreimonat_->isChecked();
        o.Zeitzone = zone_->currentText().trimmed();
        set_rechenoptionen(dm, dm.current_user, o);
    }

private:
    static QGroupBox* box(QWidget* parent, const char* title) {
        return new QGroupBox(QString::fromUtf8(title), parent);
    }
    // Adds a captioned line edit in column 0 of the given row, binds it and returns it.
    QLineEdit* text(QWidget* parent, QGridLayout* g, int row, const char* caption,
                    const char* field, K kind) {
        auto* e = new QLineEdit(parent);
        e->setObjectName(QStringLiteral("setting_") + QString::fromLatin1(field));
        add_row(g, row, 0, QString::fromUtf8(caption), e);
        bind(QString::fromLatin1(field), e, kind);
        return e;
    }
    // Adds one bound check box per pair, from the given row downward across two columns, and
    // returns them in the order given.
    QList<QCheckBox*> checks(QWidget* parent, QGridLayout* g, int row,
                             std::initializer_list<std::pair<const char*, const char*>> list) {
        QList<QCheckBox*> out;
        for (auto [caption, field] : list) {
            auto* b = new QCheckBox(QString::fromUtf8(caption), parent);
            b->setObjectName(QStringLiteral("setting_") + QString::fromLatin1(field));
            g->addWidget(b, row++, 0, 1, 2);
            bind(QString::fromLatin1(field), b, K::Check);
            out << b;
        }
        return out;
    }
    // Registers a widget that has no column binding: it is added to fields_ and filtered by this
    // page.
    void unbound(QWidget* w) {
        fields_ << w;
        w->installEventFilter(this);
    }
    // A fixed-size button with no text; its background shows the colour. choose_colour() runs when
    // it is clicked.
    QPushButton* colour_field(QWidget* parent, QGridLayout* g, int row, const char* caption,
                              const char* name) {
        auto* b = new QPushButton(parent);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        b->setFixedSize(60, 22);
        add_row(g, row, 0, QString::fromUtf8(caption), b);
        connect(b, &QPushButton::clicked, this, [this, b] { choose_colour(b); });
        return b;
    }
    // The integer is converted with from_windows for the style sheet and also kept as the "bgr"
    // property. choose_colour() and set_colours read it back from there.
    static void paint(QPushButton* b, int bgr) {
        b->setStyleSheet(QStringLiteral("QPushButton { background: %1; }")
                             .arg(MasterDataDialog::from_windows(bgr).name()));
        b->setProperty("bgr", bgr);
    }
    // The dialog's choose_colour hook is used when set, otherwise a QColorDialog. An invalid
    // result (cancelled) leaves everything unchanged. Otherwise both buttons' current values go to
    // set_colours at once, without a save.
    void choose_colour(QPushButton* b) {
        const QColor was = MasterDataDialog::from_windows(b->property("bgr").toInt());
        const QColor c =
            dlg_.choose_colour ? dlg_.choose_colour(was) : QColorDialog::getColor(was, this);
        if (!c.isValid())
            return;
        paint(b, MasterDataDialog::to_windows(c));
        dlg_.set_colours(reg_->property("bgr").toInt(), grid_farbe_->property("bgr").toInt());
    }
    // The three print options can be changed only while editing with Einzeldruck checked.
    void sub_options() {
        for (QCheckBox* b : sub_options_)
            b->setEnabled(editing() && einzeldruck_->isChecked());
    }
    void show_folder() { folder_->setText(dlg_.dm().folders.database); }
    // Keys without an entry are shown under their own name.
    static QString datev_caption(const QString& key) {
        static const QHash<QString, QString> captions{
            {QStringLiteral("WJ_Beginn"), QStringLiteral("Beginn Wirtschaftsjahr (TT.MM.)")},
            {QStringLiteral("Sachkontenlaenge"), QStringLiteral("Sachkontenlänge")},
            {QStringLiteral("Kontenrahmen"), QStringLiteral("Kontenrahmen (SKR03/SKR04)")},
            {QStringLiteral("Unternehmer"), QStringLiteral("Unternehmer (Ja/Nein)")},
            {QStringLiteral("Konto_Auszahlung"), QStringLiteral("Konto Auszahlung")},
            {QStringLiteral("Konto_Rechnung"), QStringLiteral("Konto Rechnungsbelege")},
            {QStringLiteral("KOST_Laenge"), QStringLiteral("Länge Kostenstelle")}};
        return captions.value(key, key);
    }

    QLineEdit *von_, *folder_;
    QPushButton *reg_, *grid_farbe_;
    QCheckBox *einzeldruck_, *dreimonat_;
    QList<QCheckBox*> sub_options_;
    QComboBox* zone_;
    QList<std::pair<QString, QLineEdit*>> datev_;
    // Filled by before_save() and read by after_save().
    DatevSettings datev_pending_;
};

} // namespace

// Creates the page; no parent is set here.
MasterPageWidget* make_settings_page(MasterDataDialog& dlg) {
    return new SettingsPage(dlg);
}

} // namespace velunda
