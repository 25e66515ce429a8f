#pragma once

#include "datamodule.h"
#include "settings_file.h"

#include <optional>

namespace velunda {

// What a normal start needs before the database opens.
struct StartOptions {
    QString program_dir;     // where velunda.ini, ini/spesen.db, spesen.upd and images/ are
    QString database_folder; // overrides the settings file when not empty
};

// The database part of a normal start: default folders, the settings file, opening (mode 0)
// and the user who worked last. Returns the settings file for writing at the end.
// Only the folders of a normal start, for work on table files that must not open them.
SettingsFile start_folders(DataModule& dm, const StartOptions& options,
                           std::optional<SettingsFile::Position>* position = nullptr);
SettingsFile start_database(DataModule& dm, const StartOptions& options,
                            std::optional<SettingsFile::Position>* position = nullptr);

} // namespace velunda
