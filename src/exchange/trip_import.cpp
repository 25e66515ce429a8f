#include "trip_import.h"

#include "base.h"
#include "calc_link.h"
#include "cp1252.h"
#include "datamodule.h"
#include "rdt_format.h"
#include "recalc.h"
#include "reisetage.h"

#include <QFile>
#include <optional>

namespace velunda {

namespace {

const QString kImportError = QStringLiteral("Fehler beim Importieren der Reisedaten aufgetreten.");
const QString kVersionError = QStringLiteral(
    "Die Version der Software stimmt nicht mit der Version der Exportdatei überein.");

// No line of a sound file comes near this; a longer one is damage, not data.
constexpr qint64 kMaxLineBytes = 1 << 20;

// Thrown to end the pass.
struct PassEnd {
    ImportResult::Outcome outcome;
};

// Lines of the export file.
class LineReader {
public:
    explicit LineReader(QFile& f) : f_(f) {}

    // False at the end of the file. A line longer than the limit ends the pass.
    bool next(QString& line) {
        switch (cp1252::read_line(f_, line, kMaxLineBytes)) {
        case cp1252::LineResult::Line:
            return true;
        case cp1252::LineResult::End:
            return false;
        default:
            throw PassEnd{ImportResult::Outcome::ImportError};
        }
    }

    // The line that must follow a marker; the file ending here is damage.
    QString required() {
        QString line;
        if (!next(line))
            throw PassEnd{ImportResult::Outcome::ImportError};
        return line;
    }

    qint64 pos() const { return f_.pos(); }

private:
    QFile& f_;
};

// A field-name list of the file, resolved against the table it fills.
struct NameList {
    bool present = false;
    QStringList names;
    QVector<int> field; // index in the table, -1 for a name the table does not have
    QVector<bool> skip; // set by the import itself (record key, numbers, owner)
};

NameList resolve(const QString& line, const TableDef& def, std::initializer_list<const char*> own) {
    NameList n;
    n.present = true;
    n.names = rdt::split_values(line);
    for (const QString& name : n.names) {
        n.field << def.field_index(name);
        bool skip = name.compare(u"auton", Qt::CaseInsensitive) == 0;
        for (const char* o : own)
            skip = skip || name.compare(QLatin1String(o), Qt::CaseInsensitive) == 0;
        n.skip << skip;
    }
    return n;
}

// Sets every named field from its value. Strict: the first value that cannot be set (no such
// field, no value, a text the field does not take) makes the record unstorable; otherwise such
// values are left out.
bool fill(Cursor& c, const NameList& names, const std::vector<QStringView>& values, bool strict) {
    const TableDef& def = c.def();
    const bool fresh = c.state() == Cursor::State::Insert;
    for (int i = 0; i < names.names.size(); ++i) {
        if (names.skip[i])
            continue;
        const int f = names.field[i];
        if (f < 0 || size_t(i) >= values.size()) {
            if (strict)
                return false;
            continue;
        }
        // Most values of a line are empty (the empty value of any type), and so is a new
        // record's field.
        const QStringView text = values[size_t(i)];
        if (text.isEmpty() && fresh && def.fields[f].type != FieldType::AutoInc && c.is_null(f))
            continue;
        QVariant v;
        if (!rdt::parse_field_text(def.fields[f].type, text, v)) {
            if (strict)
                return false;
            continue;
        }
        try {
            c.set_value(f, v);
        } catch (const DbError&) {
            if (strict)
                return false;
        }
    }
    return true;
}

void cancel_quietly(Cursor& c) {
    if (!c.editing())
        return;
    EventsOff off(c);
    try {
        c.cancel();
    } catch (...) {
        // cancelling only drops the buffer; the import reports its own failure
    }
}

// Comparison form of a stored name: as the writer puts it into the user line.
QString as_in_file(const QString& s) {
    return rdt::escape_value(s);
}

// While a user who is not logged in receives trips, the records are stored as that user's: the
// posting of the receipts reads the currency, home country and self-share settings of the
// current user. Restores the logged-in user when it ends.
class ActingUser {
public:
    ActingUser(DataModule& dm, int user) : dm_(dm), logged_in_(dm.current_user) {
        dm_.current_user = user;
        dm_.set_user_filter();
    }
    ~ActingUser() {
        dm_.current_user = logged_in_;
        try {
            cancel_quietly(dm_.T_Stamm1);
            dm_.set_user_filter();
        } catch (...) {
            // a destructor must not throw; the filters are set again at the next user change
        }
    }
    ActingUser(const ActingUser&) = delete;
    ActingUser& operator=(const ActingUser&) = delete;

private:
    DataModule& dm_;
    int logged_in_;
};

class Pass {
public:
    Pass(DataModule& dm, ImportPass pass, const ImportView& view)
        : dm_(dm), pass_(pass), view_(view) {}

    ImportResult run(const QString& file);

private:
    enum class Mode { Initial, UserKnown, Importing, Finished };

    void read(LineReader& in);
    void handle(LineReader& in, const QString& line);
    void user_line(const QString& line);
    bool require_importing();
    void trip(const QString& line);
    void station(const QString& line);
    void overnight(const QString& line);
    void meals_day(const QString& line);
    void receipts(LineReader& in);
    void receipt(const QString& line);
    void close_trip(bool keep);
    void show_status(const QString& s) {
        if (view_.status_line)
            view_.status_line(s);
    }
    void show_period(const QString& s) {
        if (view_.period_line)
            view_.period_line(s);
    }
    void enable_import(bool on) {
        if (view_.import_enabled)
            view_.import_enabled(on);
    }

    DataModule& dm_;
    ImportPass pass_;
    const ImportView& view_;
    ImportResult result_;
    Mode mode_ = Mode::Initial;
    bool user_seen_ = false;
    NameList trip_names_, station_names_, receipt_names_;
    int trip_id_ = 0, station_id_ = 0;
    bool trip_ok_ = false, station_ok_ = false;
    bool trip_counted_ = false;                    // the open trip is in the count
    std::optional<Transaction> batch_;             // the whole import
    std::optional<NumberBatch> numbers_;           // its trip and station numbers
    std::optional<TripCounterBatch> trip_counter_; // raised once, at the end
    NumberBatch::Mark trip_mark_;                  // the numbers before the open trip
    std::optional<Transaction> trip_tx_;           // one trip with its stations and receipts
    std::optional<ActingUser> acting_;             // the receiving user, when not the logged-in one
    qint64 file_size_ = 0;
    LineReader* in_ = nullptr;
};

ImportResult Pass::run(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        dm_.port().message(QStringLiteral("Fehler"), kImportError, Buttons::Ok);
        result_.outcome = ImportResult::Outcome::ImportError;
        return result_;
    }
    file_size_ = f.size();
    LineReader in(f);
    in_ = &in;
    // Trips, stations and receipts go in through the second table objects, which no window
    // shows; the receipts through the expense posting, called by the import itself.
    std::optional<EventsOff> trips_off, stations_off;
    if (pass_ == ImportPass::Import) {
        trips_off.emplace(dm_.T_Reise2);
        stations_off.emplace(dm_.T_ReiseStation2);
    }
    try {
        read(in);
    } catch (const PassEnd& e) {
        result_.outcome = e.outcome;
    } catch (const std::exception&) { // the engine's errors and any other
        result_.outcome = ImportResult::Outcome::ImportError;
    } catch (const Abort&) {
        result_.outcome = ImportResult::Outcome::ImportError;
    }
    const bool failed = result_.outcome == ImportResult::Outcome::ImportError ||
                        result_.outcome == ImportResult::Outcome::VersionError;
    for (Cursor* c : {&dm_.T_Reise2, &dm_.T_ReiseStation2, &dm_.T_Ausgaben2, &dm_.T_Stamm1})
        cancel_quietly(*c);
    // The import is one transaction: a failed one (or a kill) leaves nothing of it, so that a
    // retry cannot store a trip twice; one that stored no trip has failed too.
    try {
        if (!failed && pass_ == ImportPass::Import &&
            result_.outcome == ImportResult::Outcome::Imported && result_.imported == 0)
            result_.outcome = ImportResult::Outcome::ImportError;
        const bool keep = result_.outcome != ImportResult::Outcome::ImportError &&
                          result_.outcome != ImportResult::Outcome::VersionError;
        close_trip(keep);
        if (batch_ && keep) {
            numbers_->store();
            trip_counter_->finish();
            batch_->commit();
        }
    } catch (const DbError&) {
        result_.outcome = ImportResult::Outcome::ImportError;
    }
    numbers_.reset();
    trip_counter_.reset();
    batch_.reset();
    if (pass_ == ImportPass::Import && (result_.outcome == ImportResult::Outcome::ImportError ||
                                        result_.outcome == ImportResult::Outcome::VersionError)) {
        if (result_.imported > 0)
            show_period(QStringLiteral("0  Reisen importiert."));
        result_.imported = 0;
    }
    acting_.reset();
    f.close();
    dm_.set_user_filter();
    dm_.port().progress(0, 0);
    switch (result_.outcome) {
    case ImportResult::Outcome::ImportError:
        dm_.port().message(QStringLiteral("Fehler"), kImportError, Buttons::Ok);
        break;
    case ImportResult::Outcome::VersionError:
        dm_.port().message(QStringLiteral("Fehler"), kVersionError, Buttons::Ok);
        break;
    case ImportResult::Outcome::Imported:
        dm_.port().message(QStringLiteral("Information"),
                           QStringLiteral("Reisedaten erfolgreich importiert."), Buttons::Ok);
        break;
    default:
        break;
    }
    if (pass_ == ImportPass::Import && view_.reload_main_window)
        view_.reload_main_window();
    return result_;
}

void Pass::read(LineReader& in) {
    const QString header = rdt::header_line();
    QString line;
    do {
        if (!in.next(line))
            throw PassEnd{ImportResult::Outcome::ImportError};
    } while (line != header);
    if (in.required() != rdt::kWarningLine)
        throw PassEnd{ImportResult::Outcome::ImportError};
    while (in.next(line)) {
        if (line == rdt::kEnd) {
            close_trip(true);
            // A file without its user line cannot have been written by an export.
            throw PassEnd{user_seen_ ? ImportResult::Outcome::Imported
                                     : ImportResult::Outcome::ImportError};
        }
        handle(in, line);
    }
    // The file ends before "[ENDE]": cut off.
    throw PassEnd{ImportResult::Outcome::ImportError};
}

void Pass::handle(LineReader& in, const QString& line) {
    if (line == rdt::kVersion) {
        // The own major version and its point: "1." of "1.0.0 Build 7".
        const QString own = version_text().left(version_text().indexOf(u'.') + 1);
        if (!in.required().startsWith(own))
            throw PassEnd{ImportResult::Outcome::VersionError};
    } else if (line == rdt::kPeriod) {
        const QStringList v = rdt::split_values(in.required());
        show_period(QStringLiteral("Zeitraum:  ") + v.value(0) + QStringLiteral("  bis  ") +
                    v.value(1));
    } else if (line == rdt::kUser) {
        user_line(in.required());
    } else if (line == rdt::kTripInit) {
        trip_names_ = resolve(in.required(), dm_.T_Reise2.def(), {"Reise_ID"});
    } else if (line == rdt::kStationInit) {
        station_names_ =
            resolve(in.required(), dm_.T_ReiseStation2.def(), {"Reise_ID", "ReiseStation_ID"});
    } else if (line == rdt::kReceiptInit) {
        receipt_names_ =
            resolve(in.required(), dm_.T_Ausgaben2.def(), {"Reise_ID", "ReiseStation_ID"});
    } else if (line == rdt::kTrip) {
        if (mode_ == Mode::UserKnown)
            mode_ = Mode::Importing;
        require_importing();
        trip(in.required());
    } else if (line == rdt::kStation) {
        require_importing();
        station(in.required());
    } else if (line == rdt::kOvernight) {
        require_importing();
        overnight(in.required());
    } else if (line == rdt::kMealsDay) {
        require_importing();
        meals_day(in.required());
    } else if (line == rdt::kReceipts) {
        require_importing();
        receipts(in);
    } else if (line == rdt::kTripEnd) {
        close_trip(true);
    }
    // Everything else (notice, "[INIT]" and its line, "[BEGINN DATEN]") is information only.
}

bool Pass::require_importing() {
    if (mode_ != Mode::Importing)
        throw PassEnd{ImportResult::Outcome::Stopped};
    return true;
}

void Pass::user_line(const QString& line) {
    user_seen_ = true;
    const QStringList v = rdt::split_values(rdt::unescape_breaks(line));
    if (v.size() < 6)
        throw PassEnd{ImportResult::Outcome::ImportError};
    const QString first = v[4], last = v[5];
    Cursor& users = dm_.T_Stamm1;
    if (view_.assign_to_current_user) {
        dm_.set_user_filter();
        result_.target_user = dm_.current_user;
        show_status(QStringLiteral("Reisen werden dem Benutzer ") + users.as_string(u"Vorname") +
                    u' ' + users.as_string(u"Name") + QStringLiteral(" zugeordnet."));
        enable_import(true);
        mode_ = Mode::UserKnown;
        result_.user_known = true;
    } else {
        // Compared here, not in a filter: names may hold any character.
        int found = 0;
        users.set_filter({});
        for (users.first(); !users.eof() && found == 0; users.next())
            if (as_in_file(users.as_string(u"Vorname")) == first &&
                as_in_file(users.as_string(u"Name")) == last && !users.is_null(u"Mandant"))
                found = users.as_int(u"Mandant");
        if (found != 0) {
            show_status(QStringLiteral("Benutzer ") + first + u' ' + last +
                        QStringLiteral(" gefunden"));
            enable_import(true);
            result_.target_user = found;
            result_.user_known = true;
            mode_ = Mode::UserKnown;
        } else {
            show_status(QStringLiteral("Benutzer ") + first + u' ' + last +
                        QStringLiteral(" nicht vorhanden. Bitte anlegen"));
            enable_import(false);
        }
    }
    dm_.set_user_filter();
    if (pass_ == ImportPass::Check) {
        mode_ = Mode::Finished;
        throw PassEnd{ImportResult::Outcome::UserChecked};
    }
    if (result_.user_known && result_.target_user != dm_.current_user)
        acting_.emplace(dm_, result_.target_user);
}

// Ends the open trip: kept (its savepoint released) or rolled back.
void Pass::close_trip(bool keep) {
    if (!trip_tx_)
        return;
    if (keep) {
        trip_tx_->commit();
        trip_tx_.reset();
    } else {
        trip_tx_.reset();
        numbers_->back_to(trip_mark_);
        if (trip_counted_)
            --result_.imported;
    }
    trip_counted_ = false;
}

void Pass::trip(const QString& line) {
    close_trip(true);
    if (!trip_names_.present)
        throw PassEnd{ImportResult::Outcome::ImportError};
    if (!batch_) {
        batch_.emplace(dm_.engine);
        numbers_.emplace(dm_);
        trip_counter_.emplace(dm_);
    }
    trip_tx_.emplace(dm_.engine);
    trip_mark_ = numbers_->mark();
    trip_ok_ = false;
    station_ok_ = false;
    const QString text = rdt::unescape_breaks(line);
    const std::vector<QStringView> values = rdt::split_views(text);
    Cursor& c = dm_.T_Reise2;
    trip_id_ = dm_.new_Reise_ID();
    try {
        c.append();
        c.set_value(u"Reise_ID", trip_id_);
        if (qsizetype(values.size()) >= trip_names_.names.size() &&
            fill(c, trip_names_, values, true)) {
            c.set_value(u"Mandant", result_.target_user);
            trip_ok_ = c.post();
        }
    } catch (const DbError&) {
        trip_ok_ = false;
    }
    if (!trip_ok_) {
        // Not imported; its stations and receipts that follow are left out with it.
        cancel_quietly(c);
        trip_tx_.reset();
        numbers_->back_to(trip_mark_);
        return;
    }
    ++result_.imported;
    trip_counted_ = true;
    show_period(QString::number(result_.imported) + QStringLiteral("  Reisen importiert."));
    if (file_size_ > 0)
        dm_.port().progress(int(in_->pos() * 1000 / file_size_), 1000);
    dm_.port().process_events();
}

void Pass::station(const QString& line) {
    station_ok_ = false;
    if (!trip_ok_)
        return;
    if (!station_names_.present)
        throw PassEnd{ImportResult::Outcome::ImportError};
    const QString text = rdt::unescape_breaks(line);
    const std::vector<QStringView> values = rdt::split_views(text);
    Cursor& c = dm_.T_ReiseStation2;
    station_id_ = dm_.new_ReiseStation_ID();
    try {
        c.append();
        c.set_value(u"ReiseStation_ID", station_id_);
        c.set_value(u"Reise_ID", trip_id_);
        fill(c, station_names_, values, false);
        station_ok_ = c.post();
    } catch (const DbError&) {
        station_ok_ = false;
    }
    if (!station_ok_)
        cancel_quietly(c); // not stored; its receipts are left out with it
}

void Pass::overnight(const QString& line) {
    if (!trip_ok_)
        return;
    Uebernachtung u;
    if (!parse_uebernachtung(rdt::split_values(line).value(0), u)) {
        close_trip(false); // the trip goes as a whole
        throw PassEnd{ImportResult::Outcome::ImportError};
    }
    set_uebernachtung(dm_, trip_id_, u);
}

void Pass::meals_day(const QString& line) {
    if (!trip_ok_)
        return;
    const QStringList v = rdt::split_values(line);
    QVariant datum, b[3], m[3];
    bool ok =
        v.size() >= 7 && rdt::parse_field_text(FieldType::Date, v[0], datum) && datum.isValid();
    for (int i = 0; ok && i < 3; ++i)
        ok = rdt::parse_field_text(FieldType::Logical, v[1 + i], b[i]) &&
             rdt::parse_field_text(FieldType::Currency, v[4 + i], m[i]);
    if (!ok) {
        close_trip(false);
        throw PassEnd{ImportResult::Outcome::ImportError};
    }
    Tagesmahlzeiten t;
    t.Datum = datum.toDate();
    t.Frueh = b[0].toBool();
    t.Mittag = b[1].toBool();
    t.Abend = b[2].toBool();
    t.Frueh_bezahlt = Money::of(m[0]);
    t.Mittag_bezahlt = Money::of(m[1]);
    t.Abend_bezahlt = Money::of(m[2]);
    set_mahlzeiten(dm_, trip_id_, t);
}

void Pass::receipts(LineReader& in) {
    for (;;) {
        const QString line = in.required();
        if (line == rdt::kTripEnd) {
            if (trip_ok_) {
                if (!store_trip(dm_, dm_.T_Reise2)) {
                    close_trip(false);
                    throw PassEnd{ImportResult::Outcome::ImportError};
                }
                close_trip(true);
            }
            return;
        }
        if (line == rdt::kStation) {
            station(in.required());
            return;
        }
        receipt(line);
    }
}

void Pass::receipt(const QString& line) {
    if (!trip_ok_ || !station_ok_)
        return;
    if (!receipt_names_.present)
        throw PassEnd{ImportResult::Outcome::ImportError};
    const QString text = rdt::unescape_breaks(line);
    const std::vector<QStringView> values = rdt::split_views(text);
    Cursor& c = dm_.T_Ausgaben2;
    bool ok = false;
    try {
        c.append();
        c.set_value(u"Reise_ID", trip_id_);
        c.set_value(u"ReiseStation_ID", station_id_);
        ok = qsizetype(values.size()) >= receipt_names_.names.size() &&
             fill(c, receipt_names_, values, true) && store_receipt(dm_, c);
    } catch (const DbError&) {
        ok = false;
    }
    if (!ok) {
        cancel_quietly(c);
        close_trip(false); // the trip goes as a whole
        throw PassEnd{ImportResult::Outcome::ImportError};
    }
}

} // namespace

ImportResult importiere_reisen(DataModule& dm, const QString& file, ImportPass pass,
                               const ImportView& view) {
    Pass p(dm, pass, view);
    return p.run(file);
}

} // namespace velunda
