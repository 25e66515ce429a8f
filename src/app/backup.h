#pragma once

#include <QString>
#include <functional>

namespace velunda {

class DataModule;
class UserPort;

// The four file-level operations on the database folder.
enum class DbOperation { Move, Select, Backup, Restore };

struct DbOperationResult {
    bool done = false;         // carried out
    bool restart = false;      // the program must start again before it goes on
    bool login_needed = false; // another database was selected whose last user has a password
    QString folder;            // the backup subfolder made, or the safety folder of a restore
};

// The question asked before the folder is chosen; true when the user agreed.
bool confirm_db_operation(UserPort& port, DbOperation op);

// Carries out an operation for the chosen folder (empty: the backup folder). Every table is
// closed while the files are handled; they are open again afterwards unless a restart is needed.
// Copies are made with SQLite's online backup and each one is verified by opening it; the old
// files are given up only when every copy is sound.
DbOperationResult DBSichernRuecksichern(DataModule& dm, DbOperation op, QString chosen);

// A restore that was interrupted after all its copies were verified is finished; one
// interrupted earlier is discarded. Runs before the tables of the folder are opened.
void finish_interrupted_restore(const QString& database_folder);

// Copies one table file with SQLite's online backup and verifies the copy by opening it: it
// must be sound and hold as many rows as the original. An existing target is never replaced.
// Returns an empty text on success, else what went wrong.
QString copy_table_file(const QString& from, const QString& to);

// Test hook: called at the named points of an operation (a child process of the tests kills
// itself there).
void set_file_operation_probe(std::function<void(const char* point)> probe);
// Calls the probe at a named point (the schema upgrade names its own points too).
void file_operation_point(const char* point);

// Date and time as the name of a backup subfolder: "yyyy-mm-dd-hh-nn-ss" (safety copies add
// "-auto").
QString backup_stamp();

} // namespace velunda
