/*
 * Test helpers that insert rows through a DataModule's cursors (rates, user master data, trips,
 * stations, receipts) and read stored rows back for comparison. Each add helper appends on one
 * fixed cursor, fills defaults, then applies the caller's QVariantMap, so caller values override
 * defaults, and posts. row reuses T_Temp1 for lookups, and fields_match compares its current
 * values to an expected map. CalcDb::begin clears port state and hooks before opening a
 * transaction, and rollback cancels pending edits before dropping it.
 */
#include "fixture.h"

#include "calc.h"

namespace velunda::test {

namespace {

// Applies entries in QVariantMap key order, which is sorted, not insertion order.
void set_values(Cursor& c, const QVariantMap& values) {
    for (auto it = values.begin(); it != values.end(); ++it)
        c.set_value(it.key(), it.value());
}

} // namespace

void add_rate(DataModule& dm, const QString& code, const QString& name, const QDate& von,
              const QDate& bis, const QVariantMap& values) {
    Cursor& c = dm.T_Spesen1;
    EventsOff off(c);
    QVERIFY(c.append());
    // Gives every required non-AutoInc field an empty string or 0.0 first, so fields the test does
    // not care about still hold a value when posted.
    for (const auto& f : c.def().fields)
        if (f.required && f.type != FieldType::AutoInc)
            c.set_value(f.name, f.type == FieldType::String ? QVariant(QString()) : QVariant(0.0));
    c.set_value(u"Land_kurz", code);
    c.set_value(u"Land", name);
    c.set_value(u"Gueltig_von", von);
    // An invalid end date is stored as a null value rather than as an invalid QDate.
    c.set_value(u"Gueltig_bis", bis.isValid() ? QVariant(bis) : QVariant());
    c.set_value(u"Aktiv", true);
    c.set_value(u"Waehrung", QStringLiteral("EUR"));
    c.set_value(u"Umrech_kurs", 1.0);
    c.set_value(u"Umrech_kurs_EU", 1.0);
    // Each value is also copied to its "_EU" twin when the table has one and the caller did not
    // set the twin, e.g. {X: 24, X_EU: 20} keeps X_EU at 20. Umrech_kurs is excluded because
    // Umrech_kurs_EU is fixed above.
    for (auto it = values.begin(); it != values.end(); ++it) {
        c.set_value(it.key(), it.value());
        const QString twin = it.key() + QStringLiteral("_EU");
        if (c.def().has_field(twin) && !values.contains(twin) && it.key() != u"Umrech_kurs")
            c.set_value(twin, it.value());
    }
    QVERIFY(c.post());
}

void set_user(DataModule& dm, const QVariantMap& values) {
    Cursor& c = dm.T_Stamm1;
    QVERIFY(c.edit());
    set_values(c, values);
    QVERIFY(c.post());
}

int add_trip(DataModule& dm, const QVariantMap& values) {
    // The ID is drawn before append and written explicitly, so the caller gets it back without
    // rereading the row.
    const int id = dm.new_Reise_ID();
    Cursor& c = dm.T_Reise1;
    c.append();
    c.set_value(u"Reise_ID", id);
    c.set_value(u"Mandant", dm.current_user);
    c.set_value(u"Fahrzeug_Typ", 1);
    c.set_value(u"Spesen_Prozent", 100);
    c.set_value(u"km_Prozent", 100.0);
    set_values(c, values);
    // qFatal instead of QVERIFY, since QVERIFY's bare return cannot be used in a function
    // returning int.
    if (!c.post())
        qFatal("trip not stored");
    return id;
}

int add_station(DataModule& dm, int reise, const QVariantMap& values) {
    const int id = dm.new_ReiseStation_ID();
    Cursor& c = dm.T_ReiseStation1;
    c.append();
    c.set_value(u"Reise_ID", reise);
    c.set_value(u"ReiseStation_ID", id);
    c.set_value(u"Kunde", QStringLiteral("Kunde %1").arg(id));
    c.set_value(u"Reiseziel", QStringLiteral("Ziel"));
    c.set_value(u"Land", QStringLiteral("D"));
    c.set_value(u"Reiseanlass", QStringLiteral("Besuch"));
    c.set_value(u"km_Pauschalex1_Limit", 0.0);
    set_values(c, values);
    if (!c.post())
        qFatal("station not stored");
    return id;
}

// A zero trip or station ID leaves that field unset. Returns 0 when the post is rejected,
// otherwise the row's auton value.
int add_receipt(DataModule& dm, int reise, int station, const QVariantMap& values) {
    Cursor& c = dm.T_Ausgaben1;
    c.append();
    if (reise)
        c.set_value(u"Reise_ID", reise);
    if (station)
        c.set_value(u"ReiseStation_ID", station);
    set_values(c, values);
    if (!c.post())
        return 0;
    return c.as_int(u"auton");
}

void add_raw_receipt(DataModule& dm, int reise, int station, const QVariantMap& values) {
    Cursor& c = dm.T_Ausgaben2;
    c.append();
    c.set_value(u"Reise_ID", reise);
    c.set_value(u"ReiseStation_ID", station);
    set_values(c, values);
    QVERIFY(c.post());
}

// Every call returns the same shared T_Temp1, reopening it only when the table changes, so a later
// call's filter also applies to references from earlier calls.
Cursor& row(DataModule& dm, Table t, const QString& filter) {
    Cursor& c = dm.T_Temp1;
    if (c.path() != dm.table_path(t)) {
        c.set_table(dm.table_path(t));
        c.open();
    }
    c.set_filter(filter);
    return c;
}

// An invalid expected value requires an empty stored value. Numbers match within 1e-9, so Int 1
// matches stored 1.0. Times compare as "hh:mm:ss" text. Stops at the first mismatch and writes the
// reason into why.
bool fields_match(const Cursor& c, const QVariantMap& expected, QString* why) {
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        const QVariant have = c.value(it.key());
        const QVariant& want = it.value();
        bool ok;
        if (!want.isValid())
            ok = !have.isValid();
        else if (want.typeId() == QMetaType::Double || want.typeId() == QMetaType::Int ||
                 want.typeId() == QMetaType::LongLong)
            ok = have.isValid() && std::abs(have.toDouble() - want.toDouble()) < 1e-9;
        else if (have.typeId() == QMetaType::QTime)
            ok = have.toTime().toString(QStringLiteral("hh:mm:ss")) == want.toString();
        else
            ok = have.isValid() && have.toString() == want.toString();
        if (!ok) {
            *why = QStringLiteral("%1: expected %2, stored %3")
                       .arg(it.key(), want.isValid() ? want.toString() : QStringLiteral("empty"),
                            have.isValid() ? have.toString() : QStringLiteral("empty"));
            return false;
        }
    }
    return true;
}

void CalcDb::begin() {
    port().clear();
    port().set_yes_to_all(false);
    calc_hooks(dm()) = {};
    dm().hooks = {};
    // The transaction opens only after ports and hooks are cleared.
    tx_ = std::make_unique<Transaction>(dm().engine);
}

void CalcDb::rollback() {
    DataModule& m = dm();
    // Rows still in append or edit state are cancelled before the transaction is released.
    for (Cursor* c :
         {&m.T_Stamm1, &m.T_Spesen1, &m.T_Reise1, &m.T_Reise2, &m.T_ReiseStation1,
          &m.T_ReiseStation2, &m.T_Ausgaben1, &m.T_Ausgaben2, &m.T_Kunde1, &m.T_Temp1, &m.T_Temp2})
        if (c->editing()) {
            EventsOff off(*c);
            c->cancel();
        }
    tx_.reset();
}

} // namespace velunda::test
