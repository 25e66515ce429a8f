#pragma once

#include "folders.h"

#include <QDate>
#include <QString>
#include <optional>

namespace velunda {

// "velunda.ini" beside the executable when that folder is writable and not an installed layout
// (where even the super-user must not write into the program folder), else in the per-user
// configuration folder.
QString settings_file_path(const QString& program_dir);

// The per-installation settings (section "PROGRAMM"): database and backup folders, the date of
// the last backup and the main window's position.
class SettingsFile {
public:
    struct Position {
        int top = 0;
        int left = 0;
    };

    explicit SettingsFile(QString path) : path_(std::move(path)) {}
    const QString& path() const { return path_; }

    // Folders keep their current values as defaults. An unreadable LASTBACKUP becomes today and
    // is written back at once. `position` is set only when the file holds "TOP".
    void read(Folders& folders, QDate& last_backup, std::optional<Position>& position) const;
    void write(const Folders& folders, const QDate& last_backup, const Position& position) const;

private:
    QString path_;
};

} // namespace velunda
