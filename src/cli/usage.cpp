// The one usage text: shown on wrong usage, printed by --help and turned into the manual page.

#include "base.h"
#include "cli.h"

#include <algorithm>

namespace velunda::cli {

QString usage_text() {
    QString t;
    QTextStream s(&t);
    s << "Aufruf: velunda-cli [--db VERZEICHNIS] [--now \"tt.mm.jjjj hh:mm\"] "
         "[--program-dir VERZEICHNIS] [--yes] [--user N] BEFEHL …\n\n"
         "Kommandozeile von "
      << kAppTitle
      << ": bearbeitet dieselbe Datenbank wie das Programm, nach denselben Regeln.\n\n"
         "Optionen:\n"
         "  --db VERZEICHNIS           Datenbankverzeichnis (Vorgabe wie beim Programm)\n"
         "  --now \"tt.mm.jjjj hh:mm\"   Uhrzeit für alle Datumsregeln (auch aus VELUNDA_NOW)\n"
         "  --program-dir VERZEICHNIS  Ort von velunda.ini, ini/spesen.db, spesen.upd und "
         "images/\n"
         "  --yes                      jede Frage mit Ja/OK beantworten (sonst Nein/Abbrechen)\n"
         "  --user N                   Benutzer N (Vorgabe: wer zuletzt gearbeitet hat)\n"
         "  --help                     diese Hilfe zeigen\n\n"
         "Befehle:\n";
    std::vector<Command> sorted = commands();
    std::sort(sorted.begin(), sorted.end(),
              [](const Command& a, const Command& b) { return qstrcmp(a.name, b.name) < 0; });
    for (const Command& c : sorted) {
        s << "  " << c.name;
        if (*c.usage)
            s << ' ' << QString::fromUtf8(c.usage);
        s << '\n';
    }
    s << "\nDatumsangaben als tt.mm.jjjj. Meldungen gehen als \"TITEL: TEXT\" auf die "
         "Standardfehlerausgabe,\nStatuszeilen als \"STATUS: TEXT\" auf die Standardausgabe.\n\n"
         "Exit-Status: 0 Erfolg, 1 abgelehnt oder fehlgeschlagen, 2 falscher Aufruf.\n";
    s.flush();
    return t;
}

} // namespace velunda::cli
