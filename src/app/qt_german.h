#pragma once

class QCoreApplication;

namespace velunda {

// Loads Qt's own German texts: the buttons of standard dialogs, "Strg+" in menu shortcuts.
// False when the translation file is not installed (the distribution's Qt translations).
bool install_qt_german(QCoreApplication& app);

} // namespace velunda
