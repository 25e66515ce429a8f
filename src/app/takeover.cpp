// The takeover routines: the records of an old table file carried into the current table,
// column by column, with the values the old layouts lacked.

#include "backup.h"
#include "base.h"
#include "datamodule.h"
#include "money.h"
#include "upgrade.h"

#include "logbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace velunda {

namespace {

const QString kFehler = QStringLiteral("Fehler");

// State attached to the DataModule, so that the flag for converted expense codes survives between
// takeovers of different tables.
struct TakeoverMemory : Attachment {
    bool codes_converted = false;
};

TakeoverMemory& memory(DataModule& dm) {
    return attached<TakeoverMemory>(dm);
}

// The message for a failed record; a table without its own text gives an empty string.
QString record_error(Table t) {
    switch (t) {
    case Table::Stamm:
        return QStringLiteral("Fehler in Tabelle Stamm.");
    case Table::Spesen:
        return QStringLiteral("Fehler in Tabelle Spesen.");
    case Table::Fahrzeug:
        return QStringLiteral("Fehler in Tabelle Fahrzeug.");
    case Table::Anlass:
        return QStringLiteral("Fehler in Tabelle Reiseanlass.");
    case Table::Kunde:
        return QStringLiteral("Fehler in Kunde!");
    case Table::Reise:
        return QStringLiteral("Fehler in Tabelle Reise.");
    case Table::ReiseStation:
        return QStringLiteral("Fehler in Tabelle ReiseStation.");
    case Table::Ausgaben:
        return QStringLiteral("Fehler in Tabelle Ausgaben.");
    case Table::Fahrtenbuch:
        return QStringLiteral("Fehler in Tabelle Fahrtenbuch.");
    default:
        return QString();
    }
}

// For Kunde, a failure to open is reported as a wrong database rather than as a record error.
QString outer_error(Table t) {
    return t == Table::Kunde ? QStringLiteral("Falsche Datenbank!") : record_error(t);
}

// The value after a label of the old free-text bank details, up to the end of its line.
QString bank_value(const QString& text, const QString& label) {
    const int at = text.indexOf(label);
    if (at < 0)
        return {};
    // the label is padded to ten characters; the value follows it (one blank in between as a
    // rule, which the trimming takes off)
    const int from = at + 10;
    // The value ends at the next newline or at the end of the text: "Konto-Nr.: 12345\n" yields
    // "12345".
    int end = text.indexOf(u'\n', from);
    if (end < 0)
        end = text.size();
    return text.mid(from, end - from).trimmed();
}

// What the takeover of one table needs besides the source record.
class Takeover {
public:
    // Keeps references to both cursors and their definitions, so both cursors must outlive the job
    // and stay open on the same tables.
    Takeover(DataModule& dm, Table t, Cursor& src, Cursor& dst)
        : dm_(dm), t_(t), s_(src), d_(dst), sdef_(src.def()), ddef_(dst.def()) {}

    void prepare();
    void carry_record(); // the current source record into an appended target record
    // Set when any record's type code has been renumbered; take_over_keeping copies it into the
    // attached memory only after the whole transaction has committed.
    bool codes_converted = false;

private:
    bool src_has(QStringView c) const { return sdef_.has_field(c); }
    // A column that the old layout lacks reads as an invalid QVariant.
    QVariant src(QStringView c) const { return src_has(c) ? s_.value(c) : QVariant(); }
    // Writes only to columns the current layout has, so defaults meant for newer columns are
    // dropped on an older target.
    void set(QStringView c, const QVariant& v) {
        if (ddef_.has_field(c))
            d_.set_value(c, v);
    }
    void missing(const QString& col);
    void missing_stamm(const QString& col);
    void missing_spesen(const QString& col);
    void missing_reise(const QString& col);
    void after_reise();
    void station_of_trip();
    void convert_code();

    DataModule& dm_;
    Table t_;
    Cursor& s_;
    Cursor& d_;
    const TableDef& sdef_;
    const TableDef& ddef_;

    // lookups, read once before the loop
    QHash<int, QString> vehicle_of_user_;
    // Mandant -> id of that user's first customer group named "keine".
    QHash<int, int> keine_of_user_;
    QHash<QString, int> group_of_customer_; // "Mandant|Kunde" and "*|Kunde" for public ones
    QHash<int, int> first_station_;         // Reise_ID -> ReiseStation_ID
    QSet<int> trips_with_station_;
    QHash<int, std::array<Money, 4>> hotel_sums_; // Reise_ID -> DM bar, DM Rech, EU bar, EU Rech
    std::unique_ptr<Cursor> stations_;
    // The next free ReiseStation_ID, one above the highest id found in prepare().
    int next_station_ = 1;
};

// User 3 and customer "Meier" give "3|Meier"; an invalid user value gives "*|Meier".
QString customer_key(const QVariant& user, const QString& name) {
    return (user.isValid() ? QString::number(user.toInt()) : QStringLiteral("*")) + u'|' + name;
}

void Takeover::prepare() {
    Engine& e = dm_.engine;
    // Each scan opens its own cursor on the database engine; a table whose file is missing is
    // skipped without error.
    auto scan = [&](Table t, const std::function<void(Cursor&)>& f) {
        const QString path = dm_.table_path(t);
        if (!Engine::table_exists(path))
            return;
        Cursor c(e);
        c.set_path(path);
        c.open();
        for (c.first(); !c.eof(); c.next())
            f(c);
    };
    if (t_ == Table::Reise)
        scan(Table::Stamm, [&](Cursor& c) {
            const int user = c.as_int(u"Mandant");
            // The first master record of each user wins; an old layout without PKW_KZ gives no
            // vehicle at all.
            if (!vehicle_of_user_.contains(user) && c.def().has_field(u"PKW_KZ"))
                vehicle_of_user_[user] =
                    c.as_string(u"PKW").trimmed() + u' ' + c.as_string(u"PKW_KZ").trimmed();
        });
    if (t_ == Table::Kunde)
        scan(Table::Kundengr, [&](Cursor& c) {
            if (c.as_string(u"Kundengruppe") == u"keine" &&
                !keine_of_user_.contains(c.as_int(u"Mandant")))
                keine_of_user_[c.as_int(u"Mandant")] = c.as_int(u"Kundengr_id");
        });
    if (t_ == Table::Reise)
        scan(Table::Kunde, [&](Cursor& c) {
            // Customers without a group column or group value are not indexed; public customers
            // are indexed a second time under "*".
            if (!c.def().has_field(u"Kundengruppe") || c.is_null(u"Kundengruppe"))
                return;
            const QString name = c.as_string(u"Kunde");
            group_of_customer_.insert(customer_key(c.value(u"Mandant"), name),
                                      c.as_int(u"Kundengruppe"));
            if (c.def().has_field(u"Public") && c.as_bool(u"Public"))
                group_of_customer_.insert(customer_key({}, name), c.as_int(u"Kundengruppe"));
        });
    if (t_ == Table::Ausgaben || t_ == Table::Reise)
        scan(Table::ReiseStation, [&](Cursor& c) {
            const int trip = c.as_int(u"Reise_ID");
            trips_with_station_.insert(trip);
            // Without a station id column, only the set of trips that have stations is built.
            if (c.def().has_field(u"ReiseStation_ID")) {
                if (!first_station_.contains(trip) && !c.is_null(u"ReiseStation_ID"))
                    first_station_[trip] = c.as_int(u"ReiseStation_ID");
                // Station ids 1, 4 and 2 leave next_station_ at 5.
                next_station_ = std::max(next_station_, c.as_int(u"ReiseStation_ID") + 1);
            }
        });
    // Summed only after an earlier takeover has converted the expense codes, because 20 is one of
    // the codes that convert_code() produces.
    if (t_ == Table::Reise && expense_codes_converted(dm_))
        scan(Table::Ausgaben, [&](Cursor& c) {
            if (c.as_int(u"Typ") != 20)
                return;
            auto& s = hotel_sums_[c.as_int(u"Reise_ID")];
            int i = 0;
            for (const char* col :
                 {"BetragDM_bar", "BetragDM_Rech", "BetragEU_bar", "BetragEU_Rech"})
                s[i++] += Money::of(c.value(QString::fromLatin1(col)));
        });
    // The station cursor stays open for the whole loop so that station_of_trip() can append
    // through it.
    if (t_ == Table::Reise) {
        stations_ = std::make_unique<Cursor>(e);
        stations_->set_path(dm_.table_path(Table::ReiseStation));
        stations_->open();
    }
}

void Takeover::carry_record() {
    d_.append();
    // Columns are filled in the target's order by name; AutoInc columns are left to the engine,
    // and any column the source lacks goes to missing().
    for (int i = 0; i < ddef_.fields.size(); ++i) {
        const FieldDef& f = ddef_.fields[i];
        if (f.type == FieldType::AutoInc)
            continue;
        if (const int j = sdef_.field_index(f.name); j >= 0)
            d_.set_value(i, s_.value(j));
        else
            missing(f.name);
    }
    if (t_ == Table::Ausgaben) {
        // An expense without a station, null or 0, gets the first station of its trip when one is
        // known.
        if (d_.is_null(u"ReiseStation_ID") || d_.as_int(u"ReiseStation_ID") == 0) {
            const int trip = d_.as_int(u"Reise_ID");
            if (first_station_.contains(trip))
                d_.set_value(u"ReiseStation_ID", first_station_.value(trip));
        }
        convert_code();
    }
    if (t_ == Table::Spesen)
        for (int i = 0; i < ddef_.fields.size(); ++i) {
            const FieldDef& f = ddef_.fields[i];
            // a required rate that neither the old layout nor a rule gives starts at 0
            if (f.required && d_.value(i).isNull() &&
                (f.type == FieldType::Currency || f.type == FieldType::Float))
                d_.set_value(i, 0);
        }
    if (t_ == Table::Reise)
        after_reise();
    // The trip is posted before its station is appended, so both fall inside the caller's
    // transaction for this one record.
    d_.post();
    if (t_ == Table::Reise)
        station_of_trip();
}

void Takeover::convert_code() {
    // Only old codes 0 to 6 are mapped, by position in kNew: old 2 becomes 30. Any other code is
    // copied unchanged and does not set the flag.
    if (!src_has(u"Typ") || s_.is_null(u"Typ"))
        return;
    static const int kNew[] = {10, 20, 30, 40, 60, 70, 80}; // no old code becomes 50
    const int old = s_.as_int(u"Typ");
    if (old >= 0 && old <= 6) {
        d_.set_value(u"Typ", kNew[old]);
        codes_converted = true;
    }
}

// Supplies a value for a target column that the old layout lacks; columns not handled here keep
// what append() gave them.
void Takeover::missing(const QString& col) {
    switch (t_) {
    case Table::Stamm:
        return missing_stamm(col);
    case Table::Spesen:
        return missing_spesen(col);
    case Table::Reise:
        return missing_reise(col);
    case Table::Fahrzeug:
        if (col == u"Public")
            set(col, true);
        return;
    // A customer without a group gets its user's "keine" group when prepare() found one.
    case Table::Kunde:
        if (col == u"Public")
            set(col, false);
        else if (col == u"Kundengruppe" && keine_of_user_.contains(src(u"Mandant").toInt()))
            set(col, keine_of_user_.value(src(u"Mandant").toInt()));
        return;
    // The second rate columns of a station start from the old single rate.
    case Table::ReiseStation:
        if (col == u"keine_Spesen")
            set(col, false);
        else if (col == u"km_Pauschalex1_Limit")
            set(col, 20);
        else if (col == u"km_Pauschale2")
            set(col, src(u"km_Pauschale"));
        else if (col == u"km_Pauschale2_EU")
            set(col, src(u"km_Pauschale_EU"));
        return;
    case Table::Ausgaben:
        if (col == u"BewirtungBetrag" || col == u"BewirtungBetrag_EU")
            set(col, 0);
        return;
    // A logbook entry's start place and insert date are taken from the old trip start and start
    // date.
    case Table::Fahrtenbuch:
        if (col == u"Startort")
            set(col, src(u"Reisestart"));
        else if (col == u"Geloescht")
            set(col, false);
        else if (col == u"Insert_am")
            set(col, src(u"Datum_von"));
        return;
    default:
        return;
    }
}

// "Mo" stands for all seven weekday flags and "Ausg_Text_10" for all five expense labels, so each
// group is filled at once when its first column is missing.
void Takeover::missing_stamm(const QString& col) {
    static const QStringList kTrue = {"Einzeldruck",    "Spesenbuchen",    "Rechnungsdruck",
                                      "Drucker_merken", "Hinweise_zeigen", "Bardruck",
                                      "Spesendruck",    "Backup_mahnen"};
    static const QStringList kFalse = {
        "ZeileErhalten", "ReiseGanztaegig", "PKW_ImmerDrucken", "volle_Frstpausch",   "Proz_Bew_SB",
        "Querdruck",     "BV_aktiv",        "Pruefe_Update",    "KMStand_uebernehmen"};
    if (kTrue.contains(col))
        set(col, true);
    else if (kFalse.contains(col))
        set(col, false);
    else if (col == u"Reisedauer")
        set(col, 7);
    else if (col == u"Inland")
        set(col, QStringLiteral("D"));
    else if (col == u"Reg_Farbe")
        set(col, 0xFFFFFF);
    else if (col == u"Grid_Farbe")
        set(col, 0xC0FFC0);
    else if (col == u"Letzter_Nutzer")
        set(col, 1);
    else if (col == u"Spesen_Prozent" || col == u"km_Prozent")
        set(col, 100);
    else if (col == u"Version")
        set(col, 2.34);
    else if (col == u"Fahrzeug_Typ")
        set(col, 1);
    else if (col == u"Mo") {
        int i = 0;
        // i++ < 5 is true for Mo to Fr and false for Sa and So.
        for (const char* day : {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"})
            set(QString::fromLatin1(day), i++ < 5);
    } else if (col == u"Ausg_Text_10") {
        const char* const texts[] = {"Tanken", "Hotel", "Parken", "Ticket", "Geschäftsessen"};
        for (int i = 0; i < 5; ++i)
            set(QStringLiteral("Ausg_Text_%1").arg((i + 1) * 10), QString::fromUtf8(texts[i]));
    } else if (col == u"Konto_Nr") {
        const int j = sdef_.field_index(u"Bankverbindung");
        // Only a text or blob Bankverbindung column is parsed; otherwise the account columns stay
        // as appended.
        if (j < 0 ||
            (sdef_.fields[j].type != FieldType::String && sdef_.fields[j].type != FieldType::Blob))
            return;
        // The appended newline and the CR LF reduction make every label's value end at an LF, the
        // last line included.
        QString text = s_.value(j).toString() + u'\n';
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        set(u"Konto_Nr", bank_value(text, QStringLiteral("Konto-Nr.:")));
        set(u"Konto_Name", bank_value(text, QStringLiteral("Name     :")));
        set(u"Konto_Bank", bank_value(text, QStringLiteral("Bank     :")));
        set(u"Konto_BLZ", bank_value(text, QStringLiteral("BLZ      :")));
    }
}

void Takeover::missing_spesen(const QString& col) {
    // Gueltig_von is read from the target record, so it holds only what has been copied or set
    // before this column.
    const QDate from = d_.as_date(u"Gueltig_von");
    // An invalid start date counts as before 2014.
    const bool since_2014 = from.isValid() && from >= QDate(2014, 1, 1);
    // Gueltig_bis is left empty.
    if (col == u"Gueltig_bis")
        return;
    if (col == u"Gueltig_von")
        set(col, QDate(2002, 1, 1));
    else if (col == u"MwStHotel")
        set(col, d_.value(u"MwSt"));
    else if (col == u"Bewirtung_SB_Proz")
        set(col, 30);
    else if (col == u"Aktiv")
        set(col, true);
    else if (col == u"km_Pauschale1")
        set(col, src(u"km_Pauschale"));
    else if (col == u"km_Pauschale1_EU")
        set(col, src(u"km_Pauschale_EU"));
    else if (col == u"km_Pauschale2" || col == u"km_Pauschale2_EU")
        set(col, 0.13);
    else if (col == u"km_Pauschalex1_Limit")
        set(col, 20);
    else if (col.startsWith(u"km_Pauschale11") || col.startsWith(u"km_Pauschale21")) {
        // the rate beyond the distance limit: the old layout's rate; a layout that had only one
        // rate keeps it beyond the limit too
        QString from = col;
        from.remove(13, 1); // km_Pauschale11 -> km_Pauschale1
        set(col, src_has(from) ? src(from) : d_.value(from));
    } else if (col == u"Mitfahrer_Pauschale1")
        set(col, src(u"Mitfahrer_Pauschale"));
    else if (col == u"Mitfahrer_Pauschale1_EU")
        set(col, src(u"Mitfahrer_Pauschale_EU"));
    else if (col == u"Mitfahrer_Pauschale2" || col == u"Mitfahrer_Pauschale2_EU")
        set(col, 0.01);
    else if (col == u"ZweiTagesReise_ZeitBeginn")
        set(col, QTime(16, 0));
    else if (col == u"ZweiTagesReise_ZeitEnde")
        set(col, QTime(8, 0));
    else if (col == u"Bewirtung_SB_Neu" || col == u"Spesen_AnAbreise_Neu")
        set(col, since_2014);
    else if (col == u"Spesen_AnAbreise_Proz_In")
        set(col, since_2014 ? 0.5 : 1.0);
    else if (col == u"Spesen_AnAbreise_Proz_Aus")
        set(col, since_2014 ? 2.0 / 3.0 : 1.0);
    else if (const FieldDef* f = ddef_.field(col)) {
        // every other column the old layout lacked starts at 0
        if (f->type == FieldType::Integer || f->type == FieldType::Float ||
            f->type == FieldType::Currency)
            set(col, 0);
        else if (f->type == FieldType::Logical)
            set(col, false);
    }
}

void Takeover::missing_reise(const QString& col) {
    static const QStringList kZero = {"Ue_Essen_Pausch",      "Ue_Essen_Pausch_EU",
                                      "Essen_Pausch",         "Essen_Pausch_EU",
                                      "Summe_Bewirtung_bar",  "Summe_EU_Bewirtung_bar",
                                      "Summe_Bewirtung_Rech", "Summe_EU_Bewirtung_Rech",
                                      "Bewirtungs_Pausch",    "Bewirtungs_Pausch_EU"};
    if (kZero.contains(col))
        set(col, 0);
    else if (col == u"Ganztaegig" || col == u"keine_Warnung" || col == u"Betrag_erhalten")
        set(col, false);
    else if (col == u"Spesen_Prozent" || col == u"km_Prozent")
        set(col, 100);
    else if (col == u"Fahrzeug_Typ")
        set(col, 1);
    else if (col == u"PKW") {
        // PKW is filled only when prepare() found a vehicle in this user's master record.
        const int user = src(u"Mandant").toInt();
        if (vehicle_of_user_.contains(user))
            set(col, vehicle_of_user_.value(user));
    }
}

// The hotel sums from the converted expenses, then the allowances from the stored totals.
void Takeover::after_reise() {
    // Money::of reads the target's current values, so the copied totals are the base of every sum
    // here.
    auto m = [&](const QString& col) { return Money::of(d_.value(col)); };
    const int trip = d_.as_int(u"Reise_ID");
    // Rebuilt only when the codes were converted and the old trip has a cash hotel sum. Ausgaben
    // then swaps the old hotel cash for the new: Ausgaben 100, old hotel 40, new sum 50 give 110.
    if (expense_codes_converted(dm_) && (!m(QStringLiteral("Summe_Hotel_bar")).is_zero() ||
                                         !m(QStringLiteral("Summe_EU_Hotel_bar")).is_zero())) {
        const auto sums = hotel_sums_.value(trip);
        const Money ausgaben =
            m(QStringLiteral("Ausgaben")) - m(QStringLiteral("Summe_Hotel_bar")) + sums[0];
        const Money ausgaben_eu =
            m(QStringLiteral("Ausgaben_EU")) - m(QStringLiteral("Summe_EU_Hotel_bar")) + sums[2];
        d_.set_value(u"Summe_Hotel_bar", sums[0].variant());
        d_.set_value(u"Summe_Hotel_Rech", sums[1].variant());
        d_.set_value(u"Summe_EU_Hotel_bar", sums[2].variant());
        d_.set_value(u"Summe_EU_Hotel_Rech", sums[3].variant());
        d_.set_value(u"Ausgaben", ausgaben.variant());
        d_.set_value(u"Ausgaben_EU", ausgaben_eu.variant());
    }
    // eu: suffix of the totals, sum: infix of the category sums
    auto spesen = [&](const QString& eu, const QString& sum) {
        Money v = m(QStringLiteral("Auszahlungssumme") + eu) +
                  m(QStringLiteral("Bewirtungs_Pausch") + eu) +
                  m(QStringLiteral("Ue_Essen_Pausch") + eu) +
                  m(QStringLiteral("Essen_Pausch") + eu) + m(QStringLiteral("Vorschuss") + eu);
        // The empty infix reads Summe_Tanken_bar, and "_EU" reads Summe_EU_Tanken_bar.
        for (const char* cat : {"Tanken", "Hotel", "Parken", "Tickets", "Bewirtung", "Sonstiges"})
            v -= m(QStringLiteral("Summe") + sum + u'_' + QLatin1String(cat) +
                   QStringLiteral("_bar"));
        v -= m(QStringLiteral("km-Geld") + eu);
        // Clamped at zero: payout 200, advance 50, category sums 120 and km-Geld 40 give 90; a
        // negative result gives 0.
        return v < Money() ? Money() : v;
    };
    d_.set_value(u"Spesen", spesen({}, {}).variant());
    d_.set_value(u"Spesen_EU", spesen(QStringLiteral("_EU"), QStringLiteral("_EU")).variant());
}

// The station columns of the layout with one station inside the trip go to a station.
void Takeover::station_of_trip() {
    // Source columns with no place in the target trip layout are the station columns that move to
    // a station.
    QVector<int> extra;
    for (int j = 0; j < sdef_.fields.size(); ++j)
        if (sdef_.fields[j].type != FieldType::AutoInc && !ddef_.has_field(sdef_.fields[j].name))
            extra << j;
    const int trip = s_.as_int(u"Reise_ID");
    // No station is made when the source has no such columns or when the trip already has a
    // station.
    if (extra.isEmpty() || trips_with_station_.contains(trip))
        return;
    Cursor& st = *stations_;
    const TableDef& sd = st.def();
    auto put = [&](QStringView c, const QVariant& v) {
        if (sd.has_field(c))
            st.set_value(c, v);
    };
    st.append();
    put(u"Reise_ID", trip);
    put(u"ReiseStation_ID", next_station_);
    put(u"Datum_von", src(u"Datum_von"));
    put(u"Datum_bis", src(u"Datum_bis"));
    put(u"Entfernung", src(u"Entfernung"));
    put(u"Entfernung_Privat", 0);
    put(u"km_Pauschalex1_Limit", 20); // as the station takeover gives a station without it
    for (int j : extra)
        put(sdef_.fields[j].name, s_.value(j));
    // The group is looked up only when the old trip carried none: the user's own customer first,
    // then a public one, else 1.
    if (!src_has(u"Kundengruppe")) {
        const QString name = src(u"Kunde").toString();
        int group = 1;
        if (const QString own = customer_key(src(u"Mandant"), name);
            group_of_customer_.contains(own))
            group = group_of_customer_.value(own);
        else if (group_of_customer_.contains(customer_key({}, name)))
            group = group_of_customer_.value(customer_key({}, name));
        put(u"Kundengruppe", group);
    }
    // A refused station cancels its append and rethrows, so the caller's per-record transaction
    // drops the trip as well.
    try {
        st.post();
    } catch (const DbError&) {
        st.cancel();
        throw;
    }
    // The trip now counts as having a station, and the next id is used for the next trip.
    trips_with_station_.insert(trip);
    ++next_station_;
}

// Our own tables inside the set-aside trip file go with the trips, in the same transaction.
void carry_side_tables(DataModule& dm, Engine& src_engine, const QString& aside) {
    // Copies each side table present in both files by matching column names; AutoInc columns are
    // skipped, and a side table missing on either side is passed over.
    for (SideTable st : all_side_tables()) {
        const QString from = Engine::guest_path(aside, side_table_def(st).name);
        const QString to = dm.side_table_path(st);
        if (!src_engine.exists(from) || !dm.engine.exists(to))
            continue;
        Cursor s(src_engine), d(dm.engine);
        s.set_path(from);
        s.open();
        d.set_path(to);
        d.open();
        QVector<std::pair<int, int>> map;
        for (int i = 0; i < d.def().fields.size(); ++i)
            if (d.def().fields[i].type != FieldType::AutoInc)
                if (const int j = s.def().field_index(d.def().fields[i].name); j >= 0)
                    map.append({i, j});
        for (s.first(); !s.eof(); s.next()) {
            d.append();
            for (const auto& [i, j] : map)
                d.set_value(i, s.value(j));
            d.post();
        }
    }
}

// The folder name for a kept file: the backup stamp followed by "-auto".
QString safety_name() {
    return backup_stamp() + QStringLiteral("-auto");
}

} // namespace

bool expense_codes_converted(DataModule& dm) {
    return memory(dm).codes_converted;
}

void clear_expense_codes_converted(DataModule& dm) {
    memory(dm).codes_converted = false;
}

bool has_takeover(Table t) {
    // Startort and Kundengr have no takeover; every other table has one.
    return t != Table::Startort && t != Table::Kundengr;
}

// Moves the file together with its -journal, -wal and -shm companions, replacing files of the same
// name in the folder. Returns an error text, or an empty string on success.
QString move_table_file(const QString& path, const QString& folder) {
    if (!QDir().mkpath(folder))
        return QStringLiteral("Verzeichnis '%1' kann nicht erstellt werden.").arg(folder);
    const QString name = QFileInfo(path).fileName();
    for (const QString& side :
         {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        const QString from = path + side, to = folder + u'/' + name + side;
        if (!QFileInfo::exists(from))
            continue;
        // QFile::rename does not overwrite an existing file, so the target is removed first.
        QFile::remove(to);
        // A failure returns at once; companions already moved stay in the target folder.
        if (!QFile::rename(from, to))
            return QStringLiteral("Die Datei '%1' kann nicht nach '%2' verschoben werden.")
                .arg(from, folder);
    }
    return {};
}

// An empty source means the set-aside "~" copy of the table in the database folder.
TakeoverResult take_over(DataModule& dm, Table t, const QString& source) {
    TakeoverResult r = take_over_keeping(dm, t, source);
    const QString path =
        source.isEmpty() ? dm.folders.database + QStringLiteral("/~") + table_file(t) : source;
    // A source that could not be opened is left where it is.
    if (!r.opened)
        return r;
    // A complete takeover deletes the old file; a partial one moves it into a new folder under the
    // backup folder and tells the user where it went.
    if (r.complete) {
        dm.engine.delete_table(path);
        return r;
    }
    const QString folder = dm.folders.backup + u'/' + safety_name();
    const QString err = move_table_file(path, folder);
    if (err.isEmpty()) {
        r.kept_in = folder;
        dm.port().message(QStringLiteral("Achtung"),
                          QStringLiteral("Es wurden nicht alle Datensätze aus '%1' übernommen. Die "
                                         "Tabelle wurde in das Verzeichnis '%2' verschoben.")
                              .arg(QFileInfo(path).fileName(), folder),
                          Buttons::Ok);
    } else {
        dm.port().message(kFehler,
                          QStringLiteral("Es wurden nicht alle Datensätze aus '%1' übernommen. "
                                         "Die Tabelle bleibt unverändert.\r\n")
                                  .arg(path) +
                              err,
                          Buttons::Ok);
    }
    return r;
}

// Carries the records without deleting or moving the source file.
TakeoverResult take_over_keeping(DataModule& dm, Table t, const QString& source) {
    TakeoverResult r;
    if (!has_takeover(t))
        return r;
    const QString path =
        source.isEmpty() ? dm.folders.database + QStringLiteral("/~") + table_file(t) : source;
    UserPort& port = dm.port();
    Engine src_engine; // the old file stays outside the database folder's transaction
    Cursor s(src_engine);
    Cursor d(dm.engine); // a cursor of its own: no record rules
    // Row ids are collected first so that the loop can visit each source record by its id.
    std::vector<qint64> rows;
    try {
        if (!Engine::table_exists(path))
            throw DbError(QStringLiteral("Die Tabelle '%1' existiert nicht.").arg(path));
        s.set_path(path);
        s.open();
        d.set_path(dm.table_path(t));
        d.open();
        for (s.first(); !s.eof(); s.next())
            rows.push_back(s.row_id());
    } catch (const DbError&) {
        port.message(kFehler, outer_error(t), Buttons::Ok);
        return r;
    }
    r.opened = true;
    r.source_records = int(rows.size());
    // Progress is shown for stations, expenses and rates, and for trips only when the source is
    // the "~" copy.
    const bool show_progress = t == Table::ReiseStation || t == Table::Ausgaben ||
                               t == Table::Spesen || (t == Table::Reise && source.isEmpty());
    try {
        Takeover job(dm, t, s, d);
        job.prepare();
        Transaction tx(dm.engine);
        for (size_t i = 0; i < rows.size(); ++i) {
            if (show_progress)
                port.progress(int(i), int(rows.size()));
            // Events are processed for every record, whether or not progress is shown.
            port.process_events();
            s.goto_row(rows[i]);
            // Each record runs in its own transaction inside the outer one.
            Transaction one(dm.engine); // the trip and its station together, or neither
            try {
                job.carry_record();
                one.commit();
                ++r.carried;
            } catch (const DbError&) {
                if (d.editing()) {
                    d.cancel();
                }
                ++r.failed;
                // A failed trip is counted and the loop goes on. For any other table the first
                // failure ends the loop and counts every remaining record as failed: 10 rows with
                // 3 carried give 7 failed.
                if (t != Table::Reise) {
                    port.message(kFehler, record_error(t), Buttons::Ok);
                    r.failed = int(rows.size()) - r.carried;
                    break;
                }
            }
        }
        // Side tables are copied only in the "~" trip case, before the outer commit, so they share
        // its transaction.
        if (t == Table::Reise && source.isEmpty())
            carry_side_tables(dm, src_engine, path);
        file_operation_point("takeover-loop-done");
        tx.commit();
        if (job.codes_converted)
            memory(dm).codes_converted = true;
    } catch (const DbError& e) {
        port.message(kFehler, outer_error(t) + QStringLiteral("\r\n") + e.text(), Buttons::Ok);
        // Any error outside a single record, the outer commit included, counts every source record
        // as failed.
        r.carried = 0;
        r.failed = r.source_records;
    }
    if (show_progress)
        port.progress(int(rows.size()), int(rows.size()));
    if (t == Table::Reise && r.failed > 0)
        port.message(QStringLiteral("Achtung"),
                     QStringLiteral("Es konnten %1 Reisen nicht übernommen werden.").arg(r.failed),
                     Buttons::Ok);
    // Complete only when nothing failed and every source record was carried.
    r.complete = r.failed == 0 && r.carried == r.source_records;
    s.close();
    d.close();
    // Entries carried past the rules join the hash chain as sealed; in an upgrade the opening
    // that creates the chain seals them.
    if (t == Table::Fahrtenbuch && r.carried > 0 &&
        dm.engine.exists(dm.side_table_path(SideTable::FahrtenbuchKette)))
        seal_logbook(dm);
    // Both engines release unused handles after both cursors have been closed.
    src_engine.release_unused();
    dm.engine.release_unused();
    return r;
}

} // namespace velunda
