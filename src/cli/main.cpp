#include "base.h"
#include "cli.h"
#include "session.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>

namespace velunda::cli {

QTextStream& out() {
    static QTextStream s(stdout);
    return s;
}

QTextStream& err() {
    static QTextStream s(stderr);
    return s;
}

std::vector<Command>& commands() {
    static std::vector<Command> all;
    return all;
}

namespace {
QString escape_breaks(QString s) {
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
    s.replace(u'\n', QStringLiteral("\\n"));
    s.replace(u'\r', QStringLiteral("\\n"));
    return s;
}
} // namespace

Answer CliPort::message(const QString& caption, const QString& text, Buttons buttons) {
    err() << escape_breaks(caption) << ": " << escape_breaks(text) << Qt::endl;
    return default_answer(buttons, yes_);
}

void CliPort::status(const QString& line) {
    out() << "STATUS: " << escape_breaks(line) << Qt::endl;
}

void fail(Context& ctx, const QString& text) {
    ctx.port->message(QStringLiteral("Fehler"), text, Buttons::Ok);
    throw Failed{};
}

bool Context::take_flag(const QString& name) {
    const int i = args.indexOf(name);
    if (i < 0)
        return false;
    args.removeAt(i);
    return true;
}

bool Context::take_value(const QString& name, QString& value) {
    const int i = args.indexOf(name);
    if (i < 0)
        return false;
    if (i + 1 >= args.size())
        throw UsageError{QStringLiteral("%1 braucht einen Wert.").arg(name)};
    value = args[i + 1];
    args.remove(i, 2);
    return true;
}

DataModule& Context::open() {
    if (dm)
        return *dm;
    dm = std::make_unique<DataModule>(*port);
    try {
        start_database(*dm, {program_dir, db});
    } catch (const FatalStartError&) {
        throw Failed{};
    } catch (const DbError& e) {
        fail(*this, e.text());
    }
    if (user > 0) {
        dm->T_Stamm1.set_filter(QStringLiteral("Mandant = %1").arg(user));
        if (dm->T_Stamm1.is_empty())
            fail(*this, QStringLiteral("Der Benutzer %1 existiert nicht.").arg(user));
        dm->current_user = user;
        dm->set_user_filter();
        dm->T_Reise1.set_filter(QStringLiteral("Mandant = %1").arg(user));
    }
    return *dm;
}

namespace {

QDateTime parse_now(const QString& s) {
    for (const char* f : {"dd.MM.yyyy hh:mm", "dd.MM.yyyy hh:mm:ss", "dd.MM.yyyy"}) {
        QDateTime dt = QDateTime::fromString(s.trimmed(), QString::fromLatin1(f));
        if (dt.isValid())
            return dt;
    }
    return {};
}

// The order of the commands in the usage text: set-up first, then entry, calculation, exchange
// and rates. A command missing here is listed after these, in alphabetical order.
// clang-format off
const char* const kUsageOrder[] = {
    "init",
    "version",
    "user-set",
    "dump",
    "trip-add",
    "station-add",
    "receipt-add",
    "trip-copy",
    "trip-delete",
    "recalc",
    "rate-get",
    "rates-update",
    "rates-replace",
    "import",
    "export",
    "export-csv",
    "print",
};
// clang-format on

std::vector<const Command*> commands_in_usage_order() {
    std::vector<const Command*> list;
    for (const auto& c : commands())
        list.push_back(&c);
    auto rank = [](const Command* c) {
        const auto* at = std::find_if(std::begin(kUsageOrder), std::end(kUsageOrder),
                                      [c](const char* n) { return qstrcmp(n, c->name) == 0; });
        return int(at - std::begin(kUsageOrder));
    };
    std::sort(list.begin(), list.end(), [&](const Command* a, const Command* b) {
        const int ra = rank(a), rb = rank(b);
        return ra != rb ? ra < rb : qstrcmp(a->name, b->name) < 0;
    });
    return list;
}

void usage(QTextStream& to) {
    to << "Aufruf: velunda-cli [--db VERZEICHNIS] [--now \"tt.mm.jjjj hh:mm\"] "
          "[--program-dir VERZEICHNIS] [--yes] [--user N] BEFEHL …\n\nBefehle:\n";
    for (const Command* c : commands_in_usage_order())
        to << "  " << c->name << ' ' << c->usage << '\n';
    to.flush();
}

bool help_asked(const QStringList& args) {
    return args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h")) ||
           args.value(0) == QStringLiteral("help");
}

} // namespace

int run(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(kAppTitle);
    QStringList args = app.arguments().mid(1);
    Context ctx;
    ctx.program_dir = QCoreApplication::applicationDirPath();
    QString now = qEnvironmentVariable("VELUNDA_NOW");
    QString command;
    if (help_asked(args)) {
        usage(out());
        return 0;
    }
    try {
        ctx.args = args;
        QString v;
        if (ctx.take_value(QStringLiteral("--db"), v))
            ctx.db = QFileInfo(v).absoluteFilePath();
        if (ctx.take_value(QStringLiteral("--program-dir"), v))
            ctx.program_dir = QFileInfo(v).absoluteFilePath();
        ctx.take_value(QStringLiteral("--now"), now);
        ctx.yes = ctx.take_flag(QStringLiteral("--yes"));
        if (ctx.take_value(QStringLiteral("--user"), v)) {
            bool ok = false;
            ctx.user = v.toInt(&ok);
            if (!ok || ctx.user <= 0)
                throw UsageError{QStringLiteral("--user braucht eine Benutzernummer.")};
        }
        if (!now.isEmpty()) {
            QDateTime dt = parse_now(now);
            if (!dt.isValid())
                throw UsageError{QStringLiteral("--now erwartet \"tt.mm.jjjj hh:mm\".")};
            Clock::set_fixed(dt);
        }
        if (ctx.args.isEmpty())
            throw UsageError{QStringLiteral("Kein Befehl angegeben.")};
        command = ctx.args.takeFirst();
    } catch (const UsageError& e) {
        err() << e.text << Qt::endl;
        usage(err());
        return 2;
    }
    ctx.port = std::make_unique<CliPort>(ctx.yes);
    for (const auto& c : commands()) {
        if (command != QLatin1String(c.name))
            continue;
        try {
            int rc = c.run(ctx);
            out().flush();
            return rc;
        } catch (const UsageError& e) {
            err() << e.text << Qt::endl
                  << "Aufruf: velunda-cli " << c.name << ' ' << c.usage << Qt::endl;
            return 2;
        } catch (const Failed&) {
            return 1;
        } catch (const DbError& e) {
            ctx.port->message(QStringLiteral("Fehler"), e.text(), Buttons::Ok);
            return 1;
        } catch (const Abort&) {
            return 1;
        } catch (const std::exception& e) {
            // e.g. an amount beyond what the program can hold: a message, never a crash
            ctx.port->message(QStringLiteral("Fehler"), QString::fromLocal8Bit(e.what()),
                              Buttons::Ok);
            return 1;
        }
    }
    err() << "Unbekannter Befehl: " << command << Qt::endl;
    usage(err());
    return 2;
}

} // namespace velunda::cli

int main(int argc, char** argv) {
    return velunda::cli::run(argc, argv);
}
