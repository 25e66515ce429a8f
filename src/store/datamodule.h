#pragma once

#include "cursor.h"
#include "engine.h"
#include "folders.h"
#include "table_definitions.h"
#include "userport.h"

#include <QDate>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace velunda {

// The lookup lists of the main window that a stored change makes stale.
enum class LookupList { Vehicles, StartPlaces, Occasions, CustomerGroups, Customers };

// What the record rules tell the windows. Every hook may stay empty (CLI, tests).
struct StoreHooks {
    std::function<void(LookupList)> list_changed;              // mark stale and rebuild
    std::function<void(Table)> master_grid_reset;              // master-data grid back to browsing
    std::function<void(bool)> master_close_enabled;            // master-data close button
    std::function<void()> master_occasion_grid_readonly;       // after an occasion was stored
    std::function<void()> master_fields_browse;                // after a group was stored
    std::function<void()> focus_group_grid;                    // after the duplicate-group message
    std::function<bool()> trip_must_save;                      // main window offers only "store"
    std::function<void(const QString&)> database_folder_shown; // settings dialog field
};

// State that a higher layer keeps with the data module (the memory of the record rules it
// attached); it lives as long as the data module.
struct Attachment {
    virtual ~Attachment() = default;
    const void* kind = nullptr; // set by attached<T>: one address per type
};

template <class T> inline constexpr char kAttachmentKind = 0;

// A start-up failure after which the program must end (its message was shown).
class FatalStartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Owns every table object for the whole run and carries the record rules, so that every
// writer obeys them.
class DataModule {
public:
    explicit DataModule(UserPort& port);
    ~DataModule();
    DataModule(const DataModule&) = delete;
    DataModule& operator=(const DataModule&) = delete;

    UserPort& port() const { return *port_; }
    void set_port(UserPort& port) { port_ = &port; }

    Engine engine;
    Cursor T_Stamm1, T_Spesen1, T_Fahrzeug1, T_Startort1, T_Anlass1, T_Kundengr1, T_Kunde1;
    Cursor T_Reise1, T_Reise2, T_ReiseStation1, T_ReiseStation2, T_Ausgaben1, T_Ausgaben2;
    Cursor T_Fahrtenbuch1, T_Fahrtenbuch2;
    Cursor T_Temp1, T_Temp2;

    Cursor& cursor(Table t);        // the first table object of a table
    Cursor* second_cursor(Table t); // the second one, where the table has two
    QString table_path(Table t) const;
    QString side_table_path(SideTable t) const;
    // Creates the side table when it does not exist yet; its path.
    QString ensure_side_table(SideTable t);

    // Shared state of the run.
    Folders folders;
    QDate last_backup;
    int current_user = 1;
    bool startup_finished = false;
    bool password_pending = false; // a new password is being entered
    int field_colour = 0xC0FFC0;   // the main window's colour of the active field
    StoreHooks hooks;
    std::vector<std::unique_ptr<Attachment>> attachments;

    // Opening (mode 0: start, 1: after relocation or restore, 2: re-creation in the upgrade).
    // A start checks every table file fully (integrity check) only after a run that did not end
    // cleanly: a marker file in the database folder lives from the start to the data module's
    // end. `full_check` asks for the check anyway.
    void open_database(int mode);
    bool full_check = false;
    bool checked_fully() const { return checked_fully_; }
    void open_table(Table t, int mode);
    void open_side_table(SideTable t); // created or taken over when missing, indexes repaired
    void index_procedure(Table t);
    void repair_index_files(Table t);
    void close_all();
    // The rate table delivered with the program: program folder + "ini/spesen.db".
    QString delivered_rate_table() const;

    // Identities. The counters live in the first user's record; see NumberBatch for bulk writers.
    int new_Reise_ID();
    int new_ReiseStation_ID();
    void repair_counters();

    // Users and groups.
    int append_new_user();            // new user record with its initial values; its number
    void add_default_groups();        // ten groups for every user without any
    void carry_vehicles_from_users(); // vehicles of the user records into fahrzeug.db
    void choose_last_user();          // the user who worked last becomes current
    void set_user_filter();           // T_Stamm1 to "Mandant = " + current user
    int group_keine(int user);        // Kundengr_id of the user's group "keine" (0 if none)

    void SetTempToTable(Cursor& other);

    // Switches the protection of the group "keine" off (user deletion, default groups).
    bool protect_keine = true;

private:
    friend class NumberBatch;
    void install_rules();
    void complete_first_start();
    void fill_new_rate_table(const QString& target);
    void make_writable();
    int next_number(const char* column, Table own, std::initializer_list<Table> also);
    int stored_number(const QString& column, Table own, std::initializer_list<Table> also);
    void store_numbers(const QStringList& columns, const QVector<int>& values);
    void rule_stamm_before_post(Cursor& c);
    void rule_stamm_after_post(Cursor& c);
    void list_changed(LookupList l);

    UserPort* port_;
    class NumberBatch* numbers_ = nullptr;
    QString run_marker_;
    bool checked_fully_ = false;
    bool stamm_rules_on_ = true;
    bool kundengr_after_post_on_ = true;
};

// Trip and station numbers for a bulk writer (import, takeover) inside its transaction: the
// counters are read at the first number and stored once, by store() before the commit, instead
// of once per number. The transaction holds the database's write lock from its start, so no
// other program takes a number meanwhile; a rollback drops the stored counters with the rows.
class NumberBatch {
public:
    explicit NumberBatch(DataModule& dm); // throws outside a transaction
    ~NumberBatch();
    NumberBatch(const NumberBatch&) = delete;
    NumberBatch& operator=(const NumberBatch&) = delete;

    // The counters at a point; back_to() returns the numbers taken since (their rows rolled back
    // with a savepoint), so that the next record gets them as it would have without the batch.
    struct Mark {
        int trip = 0, station = 0;
    };
    Mark mark() const { return {trip_, station_}; }
    void back_to(const Mark& m);
    // Stores the counters that moved; call it before committing.
    void store();

private:
    friend class DataModule;
    int take(int& counter, const char* column, Table own, std::initializer_list<Table> also);

    DataModule& dm_;
    int trip_ = 0, station_ = 0;               // last numbers issued; 0 before the first
    int stored_trip_ = 0, stored_station_ = 0; // as read from the user record
};

// Finds or creates the state of type T that a layer keeps with the data module.
template <class T> T& attached(DataModule& dm) {
    // Asked for on every posting: a pointer comparison per attachment, not a dynamic_cast.
    for (auto& a : dm.attachments)
        if (a->kind == &kAttachmentKind<T>)
            return static_cast<T&>(*a);
    auto n = std::make_unique<T>();
    n->kind = &kAttachmentKind<T>;
    T& r = *n;
    dm.attachments.push_back(std::move(n));
    return r;
}

// The message shown when the database engine cannot start (n: 1 data module, 2 engine,
// 3 read-only table files), with the engine's own error text.
QString engine_start_failure_text(int n, const QString& engine_error);

// Stored passwords: a salted hash; an empty text means no password.
QString password_hash(const QString& plain);
bool password_matches(const QString& plain, const QString& stored);

} // namespace velunda
