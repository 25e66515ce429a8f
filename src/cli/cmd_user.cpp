// velunda-cli: user-add, user-list, user-delete, login, through the user service that the
// window's log-in uses.

#include "base.h"
#include "cli.h"
#include "users.h"

#include <QFile>

namespace velunda::cli {

namespace {

int user_number(const QString& text) {
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n <= 0)
        throw UsageError{QStringLiteral("'%1' ist keine Benutzernummer.").arg(text)};
    return n;
}

int cmd_user_add(Context& ctx) {
    const auto values = assignments(ctx.args);
    DataModule& dm = ctx.open();
    UserService users(dm, *ctx.port);
    // the new user and his data are stored together or not at all
    Transaction tx(dm.engine);
    const int n = users.create_user();
    if (!values.isEmpty()) {
        Cursor& c = dm.T_Stamm1;
        c.edit();
        set_user_columns(ctx, dm, values);
        if (!c.post()) {
            c.cancel();
            return 1;
        }
    }
    tx.commit();
    out() << n << Qt::endl;
    return 0;
}

int cmd_user_list(Context& ctx) {
    if (!ctx.args.isEmpty())
        throw UsageError{QStringLiteral("user-list nimmt keine Argumente.")};
    DataModule& dm = ctx.open();
    UserService users(dm, *ctx.port);
    out() << "Mandant,Benutzername\n";
    for (const UserEntry& u : users.users())
        out() << u.number << ',' << csv_field(u.name) << '\n';
    out().flush();
    return 0;
}

int cmd_user_delete(Context& ctx) {
    if (ctx.args.size() != 1)
        throw UsageError{QStringLiteral("Eine Benutzernummer angeben.")};
    const int n = user_number(ctx.args.first());
    DataModule& dm = ctx.open();
    UserService users(dm, *ctx.port);
    if (n != 1 && !users.exists(n))
        fail(ctx, QStringLiteral("Den Benutzer %1 gibt es nicht.").arg(n));
    if (n != 1 && !users.ask_delete_user(n))
        return 1;
    return users.delete_user(n) ? 0 : 1;
}

// The password is read from standard input (one line; the line break is not part of it), so
// that it shows neither in the process list nor in the shell's history.
int cmd_login(Context& ctx) {
    if (ctx.args.size() != 1)
        throw UsageError{QStringLiteral("Eine Benutzernummer angeben.")};
    const int n = user_number(ctx.args.first());
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        fail(ctx, QStringLiteral("Die Standardeingabe kann nicht gelesen werden."));
    QByteArray line = in.readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    DataModule& dm = ctx.open();
    UserService users(dm, *ctx.port);
    const LoginResult r = users.log_in(n, QString::fromUtf8(line));
    return r.outcome == LoginOutcome::LoggedIn ? 0 : 1;
}

Register r_user_add("user-add", "[SPALTE=WERT …]", cmd_user_add);
Register r_user_list("user-list", "", cmd_user_list);
Register r_user_delete("user-delete", "N", cmd_user_delete);
Register r_login("login", "N (Passwort auf der Standardeingabe)", cmd_login);

} // namespace

} // namespace velunda::cli
