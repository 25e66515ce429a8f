/*
 * Prepares a normal start in a fixed order: the default folders, the settings file, an explicitly
 * given database folder, and completion of an interrupted restore. start_database then adds
 * opening with upgrade, the choice of the last user and the calculation rules.
 */
#include "session.h"

#include "backup.h"
#include "calc.h"
#include "upgrade.h"

namespace velunda {

SettingsFile start_folders(DataModule& dm, const StartOptions& options,
                           std::optional<SettingsFile::Position>* position) {
    dm.folders = default_folders(options.program_dir);
    SettingsFile ini(settings_file_path(dm.folders.program));
    std::optional<SettingsFile::Position> pos;
    ini.read(dm.folders, dm.last_backup, pos);
    if (position)
        *position = pos;
    // The override is applied after the file has been read, so it wins over the DBPFAD entry.
    if (!options.database_folder.isEmpty())
        dm.folders.database = options.database_folder;
    // A pending restore is finished before start_database opens anything in the database folder.
    finish_interrupted_restore(dm.folders.database);
    return ini;
}

SettingsFile start_database(DataModule& dm, const StartOptions& options,
                            std::optional<SettingsFile::Position>* position) {
    SettingsFile ini = start_folders(dm, options, position);
    open_and_upgrade(dm); // as the program's start does
    dm.choose_last_user();
    install_calc_rules(dm); // after opening: the upgrade writes past the rules anyway
    return ini;
}

} // namespace velunda
