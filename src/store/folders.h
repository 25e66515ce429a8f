#pragma once

#include <QString>

namespace velunda {

class UserPort;

// The folders the program works with; paths carry no trailing separator except `program`.
struct Folders {
    QString program;  // folder of the executable, with a trailing "/"
    QString images;   // program + "images/"; installed: beside the default database folder
    QString database; // the eleven table files
    QString backup;
    QString temp;
};

// Reads an environment variable (at most 2048 characters). A value beginning with "%" names
// another variable between its first two percent signs, which is read the same way and takes
// their place. Unset is "". A chain that refers back to itself is used as it stands.
QString get_env(const QString& name);

// Default folders for a program folder: under $ALLUSERSPROFILE/<title>/ when that is set,
// otherwise under the per-user data folder.
Folders default_folders(const QString& program_dir);
QString default_database_folder();
QString default_backup_folder();

// True when the program runs from an installed layout: a "bin" folder whose delivered files lie
// in ../share/velunda instead of beside the executable. The program then writes nothing into
// its own folder.
bool installed_layout(const QString& program_folder);

// Where the delivered files (ini/spesen.db, help pages) are, with a trailing "/": the program
// folder itself, or ../share/velunda of an installed layout. Found relative to the executable,
// so a build tree, an unpacked package and an installation behave alike.
QString delivered_folder(const QString& program_folder);

// The complete rate table delivered with the program: <delivered folder>/ini/spesen.db.
QString delivered_rate_table(const QString& program_folder);

// Creates a folder with all missing parents. When that fails, shows "Verzeichnis '…' kann nicht
// erstellt werden." through the port (if given) and returns false.
bool force_directories(const QString& path, UserPort* port);

} // namespace velunda
