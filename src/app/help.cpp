/*
 * Lists the help pages the program links to and finds the folder that holds them, taking the first
 * candidate folder in which the contents page exists.
 */
#include "help.h"

#include "folders.h"

#include <QDir>
#include <QFileInfo>

namespace velunda {

QStringList help_entry_pages() {
    return {help::kContents, help::kQuickGuide, help::kFaq,
            help::kTrips,    help::kExpenses,   help::kLogbook};
}

QString help_folder(const QString& program_dir) {
    for (const QString& dir : {QDir(program_dir).filePath(QStringLiteral("help")),
                               delivered_folder(program_dir) + QStringLiteral("help")}) {
        // cleanPath normalises the separators and any "." or ".." parts, both for the existence
        // check and for the returned path.
        const QString clean = QDir::cleanPath(dir);
        if (QFileInfo::exists(clean + u'/' + help::kContents))
            return clean;
    }
    return {};
}

} // namespace velunda
