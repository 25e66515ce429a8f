#pragma once

// Building blocks of the calculation tests: rate sets, trips, stations and receipts written
// through the table objects, on one database per test program whose cases each run in a
// transaction that is rolled back.

#include "calc.h"
#include "testdb.h"

#include <QVariantMap>
#include <QtTest>
#include <memory>

namespace velunda::test {

inline QDate d(const char* text) {
    return parse_date(QString::fromLatin1(text));
}

// A rate set with every required field (0 unless given), past the save rules. A value given
// for a field that has a Euro twin sets the twin too, unless the twin is given itself.
void add_rate(DataModule& dm, const QString& code, const QString& name, const QDate& von,
              const QDate& bis, const QVariantMap& values = {});

// The current user's settings (T_Stamm1, through its record rules).
void set_user(DataModule& dm, const QVariantMap& values);

// A trip of the current user (new trip number); returns Reise_ID. T_Reise1 stays on it.
int add_trip(DataModule& dm, const QVariantMap& values);
// A station of a trip (new station number); returns ReiseStation_ID.
int add_station(DataModule& dm, int reise, const QVariantMap& values);
// A receipt stored through T_Ausgaben1 and its posting; returns the record's auton (0 when
// the store was refused).
int add_receipt(DataModule& dm, int reise, int station, const QVariantMap& values);
// A receipt written past the posting (its values as given).
void add_raw_receipt(DataModule& dm, int reise, int station, const QVariantMap& values);

// Positions T_Temp1 on the one row of a table that matches the filter.
Cursor& row(DataModule& dm, Table t, const QString& filter);

// Compares the fields of the current record: an invalid QVariant expects an empty field,
// numbers compare as numbers to 1e-9, everything else as text.
bool fields_match(const Cursor& c, const QVariantMap& expected, QString* why);

// One database for a whole test program; init() opens a transaction that cleanup() rolls
// back, so every case starts from the same data.
class CalcDb {
public:
    CalcDb() : db_(std::make_unique<TestDb>()) { install_calc_rules(db_->dm()); }
    DataModule& dm() { return db_->dm(); }
    ScriptedPort& port() { return db_->port(); }
    TestDb& db() { return *db_; }
    void begin();
    void rollback();

private:
    std::unique_ptr<TestDb> db_;
    std::unique_ptr<Transaction> tx_;
};

} // namespace velunda::test
