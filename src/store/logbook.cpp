#include "logbook.h"

#include "base.h"
#include "filter.h"

#include <QCryptographicHash>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <map>

namespace velunda {

namespace {

const QString kAchtung = QStringLiteral("Achtung");
const QString kGenesis(64, u'0');

// Kinds of links.
const QString kStored = QStringLiteral("Eingetragen");
const QString kCorrected = QStringLiteral("Berichtigt");
const QString kMarked = QStringLiteral("Geloescht");
const QString kSealed = QStringLiteral("Versiegelt");

struct LogbookState : Attachment {
    bool installed = false;
    bool marking = false; // the delete rule stores the mark: no edit guard
    const Cursor* open_on = nullptr;
    int open_entry = 0; // the just-entered entry that may still be completed
};

LogbookState& state(DataModule& dm) {
    return attached<LogbookState>(dm);
}

// The entry's content as one canonical text: every column by name, empty as null.
QString content(const Cursor& c) {
    QJsonObject o;
    const TableDef& d = c.def();
    for (int i = 0; i < d.fields.size(); ++i) {
        const QVariant v = c.value(i);
        QJsonValue j;
        if (!v.isValid()) {
            j = QJsonValue(QJsonValue::Null);
        } else {
            switch (d.fields[i].type) {
            case FieldType::AutoInc:
            case FieldType::Integer:
                j = v.toLongLong();
                break;
            case FieldType::Logical:
                j = v.toBool();
                break;
            case FieldType::Date:
                j = v.toDate().toString(Qt::ISODate);
                break;
            default:
                j = v.toString();
            }
        }
        o.insert(d.fields[i].name, j);
    }
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

struct Link {
    qint64 id = 0; // order of creation
    QString vehicle;
    int folge = 0;
    int entry = 0;
    QString art;
    QDateTime when;
    int mandant = 0;
    QString inhalt;
    QString hash;
};

QString link_hash(const QString& previous, const Link& l) {
    const QString text = previous + u'|' + l.vehicle + u'|' + QString::number(l.folge) + u'|' +
                         l.art + u'|' + QString::number(l.entry) + u'|' +
                         l.when.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + u'|' +
                         QString::number(l.mandant) + u'|' + l.inhalt;
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

Link read_link(const Cursor& k) {
    Link l;
    l.id = k.as_int(u"auton");
    l.vehicle = k.value(u"Fahrzeug").toString();
    l.folge = k.as_int(u"Folge");
    l.entry = k.as_int(u"Eintrag");
    l.art = k.value(u"Art").toString();
    l.when = k.as_datetime(u"Zeitpunkt");
    l.mandant = k.as_int(u"Mandant");
    l.inhalt = k.value(u"Inhalt").toString();
    l.hash = k.value(u"Hash").toString();
    return l;
}

void open_chain(DataModule& dm, Cursor& k, const QString& vehicle, bool all) {
    k.set_path(dm.ensure_side_table(SideTable::FahrtenbuchKette));
    k.open();
    k.set_index_name(QStringLiteral("Fahrzeug"));
    if (!all)
        k.set_filter(QStringLiteral("Fahrzeug = ") + filter_quote(vehicle));
}

// Appends a link for the entry on `c` to the chain of its vehicle.
void append_link(DataModule& dm, const Cursor& c, const QString& art) {
    Link l;
    l.vehicle = c.value(u"Fahrzeug").toString();
    l.entry = c.as_int(u"auton");
    l.art = art;
    const QDateTime now = Clock::now();
    l.when =
        QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
    l.mandant = dm.current_user;
    l.inhalt = content(c);
    Cursor k(dm.engine);
    open_chain(dm, k, l.vehicle, false);
    QString previous = kGenesis;
    if (!k.is_empty()) {
        k.last();
        previous = k.value(u"Hash").toString();
        l.folge = k.as_int(u"Folge");
    }
    ++l.folge;
    l.hash = link_hash(previous, l);
    k.append();
    k.set_value(u"Fahrzeug", l.vehicle);
    k.set_value(u"Folge", l.folge);
    k.set_value(u"Eintrag", l.entry);
    k.set_value(u"Art", l.art);
    k.set_value(u"Zeitpunkt", l.when);
    k.set_value(u"Mandant", l.mandant);
    k.set_value(u"Inhalt", l.inhalt);
    k.set_value(u"Hash", l.hash);
    k.post();
}

// A logbook entry's vehicle is added to fahrzeug.db when no vehicle of any user carries its text
// (description and plate), so that it can be chosen from then on.
void add_missing_vehicle(DataModule& dm, const Cursor& entry) {
    const QString text = entry.value(u"Fahrzeug").toString().trimmed();
    if (text.isEmpty())
        return;
    Cursor v(dm.engine);
    v.set_path(dm.table_path(Table::Fahrzeug));
    v.open();
    for (v.first(); !v.eof(); v.next()) {
        const QString known =
            (v.value(u"PKW").toString() + u' ' + v.value(u"PKW_KZ").toString()).trimmed();
        if (known.compare(text, Qt::CaseInsensitive) == 0)
            return;
    }
    // The trip's owner and kind of vehicle, when the entry comes from the trip shown.
    int mandant = dm.current_user;
    QVariant firmen = true;
    Cursor& r = dm.T_Reise1;
    if (r.is_open() && !entry.is_null(u"Reise_ID") && !r.is_empty() &&
        r.as_int(u"Reise_ID") == entry.as_int(u"Reise_ID")) {
        mandant = r.as_int(u"Mandant");
        firmen = r.value(u"Firmen_PKW");
    }
    v.append();
    v.set_value(u"Mandant", mandant);
    v.set_value(u"PKW", text);
    v.set_value(u"Firmen_PKW", firmen);
    v.set_value(u"Aktiv", true);
    v.set_value(u"Fahrzeug_Typ", 1);
    v.set_value(u"Public", true);
    v.post();
    if (dm.startup_finished && dm.hooks.list_changed)
        dm.hooks.list_changed(LookupList::Vehicles);
}

bool stored(const Cursor& c) {
    return c.as_int(u"auton") > 0;
}

bool own(DataModule& dm, const Cursor& c) {
    return c.as_int(u"Mandant") == dm.current_user;
}

void install_on(DataModule& dm, Cursor& fb) {
    DataModule* m = &dm;
    fb.events.after_insert = [m](Cursor& c) {
        c.set_value(u"Insert_am", Clock::today());
        if (c.is_null(u"Mandant"))
            c.set_value(u"Mandant", m->current_user);
        c.set_value(u"Geloescht", false);
    };
    fb.events.before_edit = [m](Cursor& c) {
        LogbookState& st = state(*m);
        const bool completing =
            st.open_on == &c && st.open_entry == c.as_int(u"auton") && own(*m, c);
        if (!stored(c) || st.marking || completing)
            return;
        m->port().message(kAchtung, own(*m, c) ? kLogbookChanged : kLogbookOthersChanged,
                          Buttons::Ok);
        abort_operation();
    };
    fb.events.before_post = [m](Cursor& c) { add_missing_vehicle(*m, c); };
    fb.events.after_post = [m](Cursor& c) {
        LogbookState& st = state(*m);
        const bool completing = st.open_on == &c && st.open_entry == c.as_int(u"auton");
        const QString art = st.marking ? kMarked : completing ? kCorrected : kStored;
        append_link(*m, c, art);
        c.flush();
    };
    fb.events.before_delete = [m](Cursor& c) {
        if (!own(*m, c)) {
            m->port().message(kAchtung, kLogbookOthersDeleted, Buttons::Ok);
            abort_operation();
        }
        if (!c.as_bool(u"Geloescht")) {
            LogbookState& st = state(*m);
            st.marking = true;
            try {
                c.edit();
                c.set_value(u"Geloescht", true);
                c.post();
            } catch (...) {
                st.marking = false;
                if (c.editing()) {
                    EventsOff off(c);
                    c.cancel();
                }
                throw;
            }
            st.marking = false;
        }
        abort_operation(); // an entry is marked, never removed
    };
    fb.events.after_scroll = [m](Cursor& c) {
        LogbookState& st = state(*m);
        if (st.open_on == &c && (c.is_empty() || c.as_int(u"auton") != st.open_entry)) {
            st.open_on = nullptr;
            st.open_entry = 0;
        }
    };
}

} // namespace

void install_logbook_rules(DataModule& dm) {
    LogbookState& st = state(dm);
    if (st.installed)
        return;
    st.installed = true;
    install_on(dm, dm.T_Fahrtenbuch1);
    install_on(dm, dm.T_Fahrtenbuch2);
}

void keep_open_for_completion(DataModule& dm, Cursor& c) {
    LogbookState& st = state(dm);
    st.open_on = &c;
    st.open_entry = c.as_int(u"auton");
}

int seal_logbook(DataModule& dm) {
    Cursor k(dm.engine);
    open_chain(dm, k, {}, true);
    QSet<int> chained;
    for (k.first(); !k.eof(); k.next())
        chained.insert(k.as_int(u"Eintrag"));
    Cursor e(dm.engine);
    e.set_path(dm.table_path(Table::Fahrtenbuch));
    e.open();
    int n = 0;
    Transaction tx(dm.engine);
    for (e.first(); !e.eof(); e.next()) {
        if (chained.contains(e.as_int(u"auton")))
            continue;
        append_link(dm, e, kSealed);
        ++n;
    }
    tx.commit();
    return n;
}

ChainReport check_logbook(DataModule& dm, const QString& vehicle) {
    const bool all = vehicle.isNull();
    ChainReport rep;
    Cursor k(dm.engine);
    open_chain(dm, k, vehicle, all);
    std::map<int, Link> newest; // per entry, its newest link
    QString current;
    QString previous = kGenesis;
    int expected = 0;
    for (k.first(); !k.eof(); k.next()) {
        const Link l = read_link(k);
        if (expected == 0 || l.vehicle != current) {
            current = l.vehicle;
            previous = kGenesis;
            expected = 1;
            rep.starts.push_back({l.vehicle, l.entry, l.art == kSealed, l.when});
        }
        if (l.folge != expected || link_hash(previous, l) != l.hash)
            rep.breaks.push_back(
                {l.entry, l.vehicle,
                 QStringLiteral("Eintrag %1: die Prüfkette ist hier unterbrochen (Glied %2).")
                     .arg(l.entry)
                     .arg(l.folge)});
        previous = l.hash;
        expected = l.folge + 1;
        auto at = newest.find(l.entry);
        if (at == newest.end() || at->second.id < l.id)
            newest[l.entry] = l;
    }

    Cursor e(dm.engine);
    e.set_path(dm.table_path(Table::Fahrtenbuch));
    e.open();
    QSet<int> seen;
    std::vector<ChainBreak> unchained;
    for (e.first(); !e.eof(); e.next()) {
        const int id = e.as_int(u"auton");
        const auto it = newest.find(id);
        if (it == newest.end()) {
            if (all || e.value(u"Fahrzeug").toString() == vehicle)
                unchained.push_back(
                    {id, e.value(u"Fahrzeug").toString(),
                     QStringLiteral("Eintrag %1 steht nicht in der Prüfkette (außerhalb des "
                                    "Programms eingefügt).")
                         .arg(id)});
            continue;
        }
        seen.insert(id);
        const QString now = content(e);
        if (now == it->second.inhalt)
            continue;
        const QJsonObject was = QJsonDocument::fromJson(it->second.inhalt.toUtf8()).object();
        const QJsonObject is = QJsonDocument::fromJson(now.toUtf8()).object();
        QStringList diffs;
        for (const FieldDef& f : e.def().fields) {
            const QJsonValue a = was.value(f.name), b = is.value(f.name);
            if (a == b)
                continue;
            auto shown = [](const QJsonValue& v) {
                if (v.isNull() || v.isUndefined())
                    return QStringLiteral("leer");
                if (v.isBool())
                    return v.toBool() ? QStringLiteral("ja") : QStringLiteral("nein");
                if (v.isDouble())
                    return QString::number(v.toInteger());
                const QDate d = QDate::fromString(v.toString(), Qt::ISODate);
                return d.isValid() ? format_date(d) : QStringLiteral("\"%1\"").arg(v.toString());
            };
            diffs << QStringLiteral("%1 %2 statt %3").arg(f.name, shown(b), shown(a));
        }
        rep.breaks.push_back(
            {id, it->second.vehicle,
             QStringLiteral("Eintrag %1 wurde geändert: %2.").arg(id).arg(diffs.join(u", "))});
    }
    for (const auto& [id, l] : newest)
        if (!seen.contains(id))
            rep.breaks.push_back(
                {id, l.vehicle,
                 QStringLiteral("Eintrag %1 fehlt (außerhalb des Programms entfernt).").arg(id)});
    for (ChainBreak& b : unchained)
        rep.breaks.push_back(std::move(b));
    return rep;
}

QHash<int, QString> latest_link_hashes(DataModule& dm, const QString& vehicle) {
    QHash<int, QString> out;
    Cursor k(dm.engine);
    open_chain(dm, k, vehicle, false);
    for (k.first(); !k.eof(); k.next())
        out.insert(k.as_int(u"Eintrag"), k.value(u"Hash").toString());
    return out;
}

QString chain_start_text(const ChainStart& s) {
    if (s.sealed)
        return QStringLiteral("Prüfkette ab Eintrag %1 (versiegelt am %2)")
            .arg(s.entry)
            .arg(format_date(s.when.date()));
    return QStringLiteral("Prüfkette ab Eintrag %1").arg(s.entry);
}

} // namespace velunda
