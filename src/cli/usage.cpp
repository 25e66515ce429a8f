// The one usage text: shown on wrong usage, printed by --help and turned into the manual page.

#include "base.h"
#include "cli.h"

#include <algorithm>

namespace velunda::cli {

namespace {

// The order of the commands in the usage text: set-up first, then entry, calculation, exchange
// and rates. A command missing here is listed after these, in alphabetical order.
// clang-format off
const char* const kUsageOrder[] = {
    "init",
    "version",
    "user-set",
    "dump",
    "user-add",
    "user-list",
    "user-delete",
    "login",
    "trip-add",
    "station-add",
    "receipt-add",
    "trip-copy",
    "trip-delete",
    "logbook-add", "logbook-list", "logbook-delete", "logbook-check",
    "recalc",
    "overnight",
    "meals",
    "rate-get",
    "rates-update",
    "rates-replace",
    "import",
    "export",
    "export-csv",
    "export-datev",
    "datev-set",
    "print",
    "backup",
    "restore",
    "move",
    "select",
    "check",
    "upgrade",
    "table-export",
    "table-import",
    "takeover",
};
// clang-format on

std::vector<const Command*> commands_in_usage_order() {
    std::vector<const Command*> list;
    for (const auto& c : commands())
        list.push_back(&c);
    // A name's rank is its position in kUsageOrder. A name not found gets the array length, so all
    // unlisted commands share the last rank.
    auto rank = [](const Command* c) {
        const auto* at = std::find_if(std::begin(kUsageOrder), std::end(kUsageOrder),
                                      [c](const char* n) { return qstrcmp(n, c->name) == 0; });
        return int(at - std::begin(kUsageOrder));
    };
    // Equal ranks fall back to qstrcmp, which orders the unlisted commands bytewise after the
    // listed ones.
    std::sort(list.begin(), list.end(), [&](const Command* a, const Command* b) {
        const int ra = rank(a), rb = rank(b);
        return ra != rb ? ra < rb : qstrcmp(a->name, b->name) < 0;
    });
    return list;
}

} // namespace

// The text is built into a string so that --help, a wrong call and the manual page all use the
// same text. Because the list comes from the registry, every registered command appears in it.
QString usage_text() {
    QString t;
    QTextStream s(&t);
    s << "Aufruf: velunda-cli [--db VERZEICHNIS] [--now \"tt.mm.jjjj hh:mm\"] "
         "[--program-dir VERZEICHNIS] [--yes] [--user N] BEFEHL …\n\n"
         "Kommandozeile von "
      << kAppTitle
      << ": bearbeitet dieselbe Datenbank wie das Programm, nach denselben Regeln.\n\n"
         "Befehle:\n";
    // The order comes from commands_in_usage_order, not from registration order, so it does not
    // depend on which file registered first.
    for (const Command* c : commands_in_usage_order()) {
        s << "  " << c->name;
        // An empty usage string, as for user-list, adds no trailing space after the name.
        if (*c->usage)
            s << ' ' << QString::fromUtf8(c->usage);
        s << '\n';
    }
    s << "\nOptionen:\n"
         "  --db VERZEICHNIS           Datenbankverzeichnis (Vorgabe wie beim Programm)\n"
         "  --now \"tt.mm.jjjj hh:mm\"   Uhrzeit für alle Datumsregeln (auch aus VELUNDA_NOW)\n"
         "  --program-dir VERZEICHNIS  Ort von velunda.ini, ini/spesen.db, spesen.upd und "
         "images/\n"
         "  --yes                      jede Frage mit Ja/OK beantworten (sonst Nein/Abbrechen)\n"
         "  --user N                   Benutzer N (Vorgabe: wer zuletzt gearbeitet hat)\n"
         "  --help                     diese Hilfe zeigen\n"
         "\nDatumsangaben als tt.mm.jjjj. Meldungen gehen als \"TITEL: TEXT\" auf die "
         "Standardfehlerausgabe,\nStatuszeilen als \"STATUS: TEXT\" auf die Standardausgabe.\n\n"
         "Exit-Status: 0 Erfolg, 1 abgelehnt oder fehlgeschlagen, 2 falscher Aufruf.\n";
    // The flush moves what the stream still buffers into t before t is returned.
    s.flush();
    return t;
}

} // namespace velunda::cli
