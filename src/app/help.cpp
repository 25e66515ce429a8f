#include "help.h"

#include <QDir>
#include <QFileInfo>

namespace velunda {

QStringList help_entry_pages() {
    return {help::kContents, help::kQuickGuide, help::kFaq,
            help::kTrips,    help::kExpenses,   help::kLogbook};
}

QString help_folder(const QString& program_dir) {
    const QDir exe(program_dir);
    for (const QString& rel : {QStringLiteral("help"), QStringLiteral("../share/velunda/help")}) {
        const QString dir = QDir::cleanPath(exe.filePath(rel));
        if (QFileInfo::exists(dir + u'/' + help::kContents))
            return dir;
    }
    return {};
}

} // namespace velunda
