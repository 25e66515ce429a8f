#pragma once

// A benchmark's database folder opened by the program's data module, as a start opens it (the
// delivered rate sets of this build included).

#include "datamodule.h"

namespace bench {

inline void open_database(velunda::DataModule& dm, const QString& folder) {
    dm.folders = velunda::default_folders(QStringLiteral(VELUNDA_BUILD_DIR));
    dm.folders.database = folder;
    dm.folders.backup = folder + QStringLiteral("/../backup3");
    dm.open_database(0);
}

} // namespace bench
