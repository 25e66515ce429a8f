/*
 * Enforces the logbook's record rules through event hooks on both logbook cursors and keeps a
 * per-vehicle SHA-256 hash chain of their entries in a side table. One LogbookState per DataModule
 * is shared by every hook: `marking` lets the delete rule's own edit pass and tags its link, and
 * `open_on`/`open_entry` hold the one entry that may still be completed. Each post appends a link
 * after the row is written; a delete is turned into a marking edit and then aborted. Sealing links
 * entries that have none yet. The check recomputes every chain and compares each entry's newest
 * link with the row as it is now.
 */
#include "logbook.h"

#include "base.h"
#include "sqlite_util.h"

#include <QCryptographicHash>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <map>

namespace velunda {

namespace {

const QString kAchtung = QStringLiteral("Achtung");
// The "previous hash" of each vehicle's first link, as long as a hex SHA-256.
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

// An entry's content as one canonical text: every column by name, empty as null.
template <class Value> QString content_of(const TableDef& d, Value value) {
    // Numbers, logicals and dates are normalised, so an entry read again later gives exactly the
    // same text. QJsonObject writes its keys sorted, so the column order of the table does not
    // change the result.
    QJsonObject o;
    for (int i = 0; i < d.fields.size(); ++i) {
        const QVariant v = value(i);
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

QString content(const Cursor& c) {
    return content_of(c.def(), [&c](int i) { return c.value(i); });
}

// Every row of a table file after `tail` (its "?" bound to `param`), column by column, read with
// one statement.
template <class Row>
void each_row(Engine& e, const QString& path, const QString& tail, Row row,
              const QString& param = QString()) {
    Lease h(e, path);
    QStringList cols;
    for (const FieldDef& f : h->def.fields)
        cols << detail::quote_ident(f.name);
    detail::Stmt st = e.prepare(h.get(), QStringLiteral("SELECT ") + cols.join(u',') +
                                             QStringLiteral(" FROM ") + h->qualified() + tail);
    // A null `param` means the tail has no "?" to bind.
    if (!param.isNull())
        st.bind_text(1, param);
    while (st.step())
        row(h->def, [&](int i) { return st.column(i, h->def.fields[i].type); });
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

// The link's id is left out, so only the chain's own fields count. Example: a vehicle's first link
// hashes kGenesis|vehicle|1|art|entry|time|mandant|content.
QString link_hash(const QString& previous, const Link& l) {
    const QString text = previous + u'|' + l.vehicle + u'|' + QString::number(l.folge) + u'|' +
                         l.art + u'|' + QString::number(l.entry) + u'|' +
                         l.when.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + u'|' +
                         QString::number(l.mandant) + u'|' + l.inhalt;
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

template <class Value> Link read_link(const TableDef& d, Value value) {
    auto v = [&](const char16_t* name) { return value(d.field_index(name)); };
    Link l;
    l.id = v(u"auton").toLongLong();
    l.vehicle = v(u"Fahrzeug").toString();
    l.folge = v(u"Folge").toInt();
    l.entry = v(u"Eintrag").toInt();
    l.art = v(u"Art").toString();
    l.when = v(u"Zeitpunkt").toDateTime();
    l.mandant = v(u"Mandant").toInt();
    l.inhalt = v(u"Inhalt").toString();
    l.hash = v(u"Hash").toString();
    return l;
}

// The links of a vehicle's chain (of every chain when `vehicle` is null) in chain order.
std::vector<Link> read_chain(DataModule& dm, const QString& vehicle) {
    std::vector<Link> out;
    const QString path = dm.side_table_path(SideTable::FahrtenbuchKette);
    auto add = [&](const TableDef& d, auto value) { out.push_back(read_link(d, value)); };
    // A null vehicle reads every chain. An empty but non-null name reads only the chain whose
    // Fahrzeug is empty.
    if (vehicle.isNull())
        each_row(dm.engine, path, QStringLiteral(" ORDER BY Fahrzeug, Folge"), add);
    else
        each_row(dm.engine, path, QStringLiteral(" WHERE Fahrzeug = ? ORDER BY Folge"), add,
                 vehicle);
    return out;
}

// Appends a link for the entry on `c` to the chain of its vehicle.
void append_link(DataModule& dm, const Cursor& c, const QString& art) {
    Link l;
    l.vehicle = c.value(u"Fahrzeug").toString();
    l.entry = c.as_int(u"auton");
    l.art = art;
    const QDateTime now = Clock::now();
    // Milliseconds are dropped, so the stored time is exactly what the hash text covers.
    l.when =
        QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
    l.mandant = dm.current_user;
    l.inhalt = content(c);
    Lease h(dm.engine, dm.side_table_path(SideTable::FahrtenbuchKette));
    // With no link yet, the chain starts at kGenesis and Folge becomes 1. Example: the newest link
    // has Folge 4, so the new one gets Folge 5 and hashes over link 4's hash.
    QString previous = kGenesis;
    {
        detail::Stmt st = dm.engine.prepare(
            h.get(), QStringLiteral("SELECT Folge, Hash FROM ") + h->qualified() +
                         QStringLiteral(" WHERE Fahrzeug = ? ORDER BY Folge DESC LIMIT 1"));
        st.bind_text(1, l.vehicle);
        if (st.step()) {
            l.folge = st.column(0, FieldType::Integer).toInt();
            previous = st.column(1, FieldType::String).toString();
        }
    }
    ++l.folge;
    l.hash = link_hash(previous, l);
    const TableDef& d = h->def;
    const QVariantList values{l.vehicle, l.folge,   l.entry,  l.art,
                              l.when,    l.mandant, l.inhalt, l.hash};
    const QStringList cols{"Fahrzeug",  "Folge",   "Eintrag", "Art",
                           "Zeitpunkt", "Mandant", "Inhalt",  "Hash"};
    detail::Stmt st = dm.engine.prepare(h.get(), QStringLiteral("INSERT INTO ") + h->qualified() +
                                                     QStringLiteral(" (") + cols.join(u',') +
                                                     QStringLiteral(") VALUES (?,?,?,?,?,?,?,?)"));
    for (int i = 0; i < cols.size(); ++i) {
        const FieldDef& f = *d.field(cols[i]);
        // Each value is coerced to its column's type before binding, so it is stored as the column
        // expects.
        st.bind(i + 1, f.type, detail::coerce(f, values[i]));
    }
    st.run();
    dm.engine.changed(h.get());
}

// A logbook entry's vehicle is added to fahrzeug.db when no vehicle of any user carries its text
// (description and plate), so that it can be chosen from then on.
void add_missing_vehicle(DataModule& dm, const Cursor& entry) {
    // The text is compared with "PKW PKW_KZ" of every row, trimmed and case-insensitively,
    // whatever its Mandant. Example: PKW "Golf" with an empty plate matches "golf".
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
    // Owner and Firmen_PKW come from the trip only when the entry's Reise_ID is that of the trip
    // the open T_Reise1 is on; otherwise the current user and a company vehicle are used.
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
    // The list hook only fires once startup is finished.
    if (dm.startup_finished && dm.hooks.list_changed)
        dm.hooks.list_changed(LookupList::Vehicles);
}

// A row whose auton is above zero already has a key, i.e. has been stored.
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
        // Completion requires the entry recorded by keep_open_for_completion, on this same cursor,
        // made by the current user.
        const bool completing =
            st.open_on == &c && st.open_entry == c.as_int(u"auton") && own(*m, c);
        // New rows, the delete rule's marking edit and the single completion pass are let through;
        // any other edit shows the matching message and is aborted.
        if (!stored(c) || st.marking || completing)
            return;
        m->port().message(kAchtung, own(*m, c) ? kLogbookChanged : kLogbookOthersChanged,
                          Buttons::Ok);
        abort_operation();
    };
    // Runs before the entry is written, so the vehicle exists by the time the entry does.
    fb.events.before_post = [m](Cursor& c) { add_missing_vehicle(*m, c); };
    fb.events.after_post = [m](Cursor& c) {
        LogbookState& st = state(*m);
        const bool completing = st.open_on == &c && st.open_entry == c.as_int(u"auton");
        // The marking flag is checked first, so the delete rule's post is always recorded as a
        // marking.
        const QString art = st.marking ? kMarked : completing ? kCorrected : kStored;
        if (completing) // completed once; from now on it stays as stored
            st.open_on = nullptr, st.open_entry = 0;
        append_link(*m, c, art);
        // Flushed only after the link is appended, so the entry and its link are written together.
        c.flush();
    };
    fb.events.before_delete = [m](Cursor& c) {
        if (!own(*m, c)) {
            m->port().message(kAchtung, kLogbookOthersDeleted, Buttons::Ok);
            abort_operation();
        }
        // An already marked entry gets no second marking. Setting `marking` lets the edit past
        // before_edit and makes after_post record a marking link.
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
    fb.events.after_cancel = [m](Cursor& c) {
        LogbookState& st = state(*m);
        if (st.open_on == &c)
            st.open_on = nullptr, st.open_entry = 0;
    };
    fb.events.after_scroll = [m](Cursor& c) {
        LogbookState& st = state(*m);
        // Moving to another row, or onto an empty set, ends the completion window for this cursor.
        if (st.open_on == &c && (c.is_empty() || c.as_int(u"auton") != st.open_entry)) {
            st.open_on = nullptr;
            st.open_entry = 0;
        }
    };
}

} // namespace

void install_logbook_rules(DataModule& dm) {
    LogbookState& st = state(dm);
    // Installed once per DataModule, even though it is called for both cursors' sake.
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
    // Entries with a link in any vehicle's chain are skipped; every other entry gets a sealing
    // link.
    QSet<int> chained;
    for (const Link& l : read_chain(dm, QString()))
        chained.insert(l.entry);
    Cursor e(dm.engine);
    e.set_path(dm.table_path(Table::Fahrtenbuch));
    e.open();
    int n = 0;
    // The seals are committed together by the single commit below.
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

namespace {

// Which columns differ between two contents, with the value now and the value stored.
QString differences(const TableDef& d, const QString& stored, const QString& now) {
    // Example result: "Km 120 statt 100, Ziel leer statt \"Bonn\"". Nulls show as "leer", logicals
    // as ja/nein, ISO dates in the program's date format and other text quoted.
    const QJsonObject was = QJsonDocument::fromJson(stored.toUtf8()).object();
    const QJsonObject is = QJsonDocument::fromJson(now.toUtf8()).object();
    auto shown = [](const QJsonValue& v) {
        if (v.isNull() || v.isUndefined())
            return QStringLiteral("leer");
        if (v.isBool())
            return v.toBool() ? QStringLiteral("ja") : QStringLiteral("nein");
        if (v.isDouble())
            return QString::number(v.toInteger());
        const QDate day = QDate::fromString(v.toString(), Qt::ISODate);
        return day.isValid() ? format_date(day) : QStringLiteral("\"%1\"").arg(v.toString());
    };
    QStringList diffs;
    for (const FieldDef& f : d.fields) {
        const QJsonValue a = was.value(f.name), b = is.value(f.name);
        // A column missing from one side is undefined and differs from a present value; it is
        // shown as "leer".
        if (a != b)
            diffs << QStringLiteral("%1 %2 statt %3").arg(f.name, shown(b), shown(a));
    }
    return diffs.join(u", ");
}

} // namespace

ChainReport check_logbook(DataModule& dm, const QString& vehicle) {
    const bool all = vehicle.isNull();
    ChainReport rep;
    std::map<int, Link> newest; // per entry, its newest link
    QString current;
    QString previous = kGenesis;
    int expected = 0;
    for (const Link& l : read_chain(dm, vehicle)) {
        // The chain is read ordered by Fahrzeug, Folge, so a new vehicle starts a new chain:
        // previous resets to kGenesis and Folge 1 is expected. The start counts as sealed when its
        // first link is a sealing link.
        if (expected == 0 || l.vehicle != current) {
            current = l.vehicle;
            previous = kGenesis;
            expected = 1;
            rep.starts.push_back({l.vehicle, l.entry, l.art == kSealed, l.when});
        }
        // Example: Folges 1, 2, 4 report a break at 4. Previous and expected then follow the
        // stored link, so one altered or missing link gives one break, not one for every link
        // after it.
        if (l.folge != expected || link_hash(previous, l) != l.hash)
            rep.breaks.push_back(
                {l.entry, l.vehicle,
                 QStringLiteral("Eintrag %1: die Prüfkette ist hier unterbrochen (Glied %2).")
                     .arg(l.entry)
                     .arg(l.folge)});
        previous = l.hash;
        expected = l.folge + 1;
        auto at = newest.find(l.entry);
        // An entry can have several links (stored, corrected, marked); the one created last, by
        // id, holds its current content.
        if (at == newest.end() || at->second.id < l.id)
            newest[l.entry] = l;
    }

    QSet<int> seen;
    std::vector<ChainBreak> unchained;
    // Rows are read in key order. A row with no link is reported only when it belongs to the
    // checked vehicle. A linked row is compared with its newest link's content.
    each_row(dm.engine, dm.table_path(Table::Fahrtenbuch), QStringLiteral(" ORDER BY auton"),
             [&](const TableDef& d, auto value) {
                 const int id = value(d.field_index(u"auton")).toInt();
                 const QString fahrzeug = value(d.field_index(u"Fahrzeug")).toString();
                 const auto it = newest.find(id);
                 if (it == newest.end()) {
                     if (all || fahrzeug == vehicle)
                         unchained.push_back(
                             {id, fahrzeug,
                              QStringLiteral("Eintrag %1 steht nicht in der Prüfkette "
                                             "(außerhalb des Programms eingefügt).")
                                  .arg(id)});
                     return;
                 }
                 seen.insert(id);
                 const QString now = content_of(d, value);
                 if (now != it->second.inhalt)
                     rep.breaks.push_back({id, it->second.vehicle,
                                           QStringLiteral("Eintrag %1 wurde geändert: %2.")
                                               .arg(id)
                                               .arg(differences(d, it->second.inhalt, now))});
             });
    // A linked entry with no row left is reported as removed.
    for (const auto& [id, l] : newest)
        if (!seen.contains(id))
            rep.breaks.push_back(
                {id, l.vehicle,
                 QStringLiteral("Eintrag %1 fehlt (außerhalb des Programms entfernt).").arg(id)});
    // Unlinked entries come after every chain finding, so the breaks keep chain order first.
    for (ChainBreak& b : unchained)
        rep.breaks.push_back(std::move(b));
    return rep;
}

QHash<int, QString> latest_link_hashes(DataModule& dm, const QString& vehicle) {
    QHash<int, QString> out;
    // Links come in chain order and insert replaces, so each entry keeps the hash of its last link
    // read.
    for (const Link& l : read_chain(dm, vehicle))
        out.insert(l.entry, l.hash);
    return out;
}

QString chain_start_text(const ChainStart& s) {
    // Only a sealed start shows when it was sealed.
    if (s.sealed)
        return QStringLiteral("Prüfkette ab Eintrag %1 (versiegelt am %2)")
            .arg(s.entry)
            .arg(format_date(s.when.date()));
    return QStringLiteral("Prüfkette ab Eintrag %1").arg(s.entry);
}

} // namespace velunda
