/*
 * Reads a user's password field from the Stamm table and gates user 1's log-in on it. An empty
 * stored value lets the user in without asking; otherwise the typed text must match, or the user
 * is told and refused.
 */
#include "admin_login.h"

#include "datamodule.h"

namespace velunda {

QString stored_password(DataModule& dm, int user) {
    Cursor c(dm.engine);
    c.set_path(dm.table_path(Table::Stamm));
    c.set_filter(QStringLiteral("Mandant = %1").arg(user));
    c.open();
    return c.is_empty() ? QString() : c.as_string(u"Password").trimmed();
}

bool log_in_user1(DataModule& dm, const std::function<std::optional<QString>()>& ask) {
    const QString stored = stored_password(dm, 1);
    if (stored.isEmpty())
        return true;
    const std::optional<QString> typed = ask();
    if (!typed)
        return false;
    if (password_matches(*typed, stored))
        return true;
    dm.port().message(QStringLiteral("Fehler"), QStringLiteral("Das Passwort ist falsch."),
                      Buttons::Ok);
    return false;
}

} // namespace velunda
