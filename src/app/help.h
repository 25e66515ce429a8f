#pragma once

#include <QString>
#include <QStringList>

namespace velunda {

// The help pages delivered with the program; each entry point of the program opens one.
namespace help {
inline const QString kContents = QStringLiteral("Contents.html");
inline const QString kQuickGuide = QStringLiteral("Schnellanleitung.html");
inline const QString kFaq = QStringLiteral("HaufiggestellteFragenFrequentlyAskedQuestions.html");
inline const QString kTrips = QStringLiteral("AnlegenundPflegenvonReisen.html");
inline const QString kExpenses = QStringLiteral("ErfassenderEinzelauslagen.html");
inline const QString kLogbook = QStringLiteral("Fahrtenbuchfuhren.html");
} // namespace help

// Every page the program itself names.
QStringList help_entry_pages();

// The folder of the help pages: <program folder>/help (build tree, portable installation), then
// <program folder>/../share/velunda/help (installed). Empty when neither holds the contents page.
QString help_folder(const QString& program_dir);

} // namespace velunda
