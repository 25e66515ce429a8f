/*
 * Entry point of velunda-cli. It builds the Qt application, moves the global options (--db,
 * --program-dir, --now, --yes, --user) out of the arguments into a Context, and runs the
 * registered command whose name matches the first word left. Commands reach the database through
 * Context::open, which opens it on first use and narrows it to the chosen user. They reach the
 * user through CliPort, which writes dialogs as lines on standard error and status as lines on
 * standard output. run() maps exceptions to exit codes: 0 for success, 1 for refused or failed, 2
 * for wrong usage. Both streams are buffered statics that main() flushes at the end.
 */
#include "base.h"
#include "cli.h"
#include "session.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace velunda::cli {

// Each stream is created once per process on first use, so every command and every message shares
// its buffer.
QTextStream& out() {
    static QTextStream s(stdout);
    return s;
}

QTextStream& err() {
    static QTextStream s(stderr);
    return s;
}

// The Register objects of the command files fill this registry during static initialisation. run()
// looks names up here, and the usage text lists every entry.
std::vector<Command>& commands() {
    static std::vector<Command> all;
    return all;
}

namespace {
// The Windows break is replaced first so that it yields one escape, not two: "a\r\nb" becomes a,
// the two characters backslash and n, then b. Each message therefore stays on one output line.
QString escape_breaks(QString s) {
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
    s.replace(u'\n', QStringLiteral("\\n"));
    s.replace(u'\r', QStringLiteral("\\n"));
    return s;
}
} // namespace

namespace {

// Ends a line of messages: at once on a terminal, in blocks into a pipe or file (a run warns about
// every other trip, and a write per line cost a tenth of its time); main() flushes the rest.
void end_line(QTextStream& s, FILE* f) {
    // Whether each stream is a terminal is asked once per process and then cached.
    static const bool tty_out = isatty(fileno(stdout)) != 0;
    static const bool tty_err = isatty(fileno(stderr)) != 0;
    s << '\n';
    if (f == stdout ? tty_out : tty_err)
        s.flush();
}

} // namespace

// No one can answer a dialog here. Caption and text go to standard error as one line, and the
// answer comes from default_answer with the buttons and the --yes setting held in yes_.
Answer CliPort::message(const QString& caption, const QString& text, Buttons buttons) {
    err() << escape_breaks(caption) << ": " << escape_breaks(text);
    end_line(err(), stderr);
    return default_answer(buttons, yes_);
}

void CliPort::status(const QString& line) {
    out() << "STATUS: " << escape_breaks(line);
    end_line(out(), stdout);
}

// Shows the text as an error message, then throws Failed, which run() turns into exit code 1. It
// never returns normally.
void fail(Context& ctx, const QString& text) {
    ctx.port->message(QStringLiteral("Fehler"), text, Buttons::Ok);
    throw Failed{};
}

// Only the first occurrence is removed, so a flag given twice leaves one copy in args.
bool Context::take_flag(const QString& name) {
    const int i = args.indexOf(name);
    if (i < 0)
        return false;
    args.removeAt(i);
    return true;
}

// Removes the name and the word after it together. For example, args [--db, x, init] leave [init]
// and value x. A name at the very end with no word after it is a usage error.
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

// The module is built once and cached in dm. Later calls return it as it is, without applying the
// user filters again.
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
    // With a positive user number, the user table must have that user, and the user and trip
    // cursors are narrowed to it. Otherwise nothing here narrows the tables.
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

// Tries the formats in turn on the trimmed text. A date without a time fails the first two and is
// read as midnight of that day; an invalid result means that no format matched.
QDateTime parse_now(const QString& s) {
    for (const char* f : {"dd.MM.yyyy hh:mm", "dd.MM.yyyy hh:mm:ss", "dd.MM.yyyy"}) {
        QDateTime dt = QDateTime::fromString(s.trimmed(), QString::fromLatin1(f));
        if (dt.isValid())
            return dt;
    }
    return {};
}

void usage(QTextStream& to) {
    to << usage_text();
    to.flush();
}

// This runs on the raw arguments before any option is parsed, so "--db x --help" prints the usage
// and exits 0. The word help counts only as the first argument.
bool help_asked(const QStringList& args) {
    return args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h")) ||
           args.value(0) == QStringLiteral("help");
}

// Printing draws text, which needs the GUI side of Qt; without a display it draws off screen.
std::unique_ptr<QCoreApplication> make_app(int& argc, char** argv) {
    // Only a literal print argument selects QGuiApplication. A QT_QPA_PLATFORM that is already set
    // is left as it is.
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "print") == 0) {
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
            return std::make_unique<QGuiApplication>(argc, argv);
        }
    return std::make_unique<QCoreApplication>(argc, argv);
}

} // namespace

int run(int argc, char** argv) {
    const std::unique_ptr<QCoreApplication> app = make_app(argc, argv);
    QCoreApplication::setApplicationName(kAppTitle);
    QStringList args = QCoreApplication::arguments().mid(1);
    Context ctx;
    ctx.program_dir = QCoreApplication::applicationDirPath();
    // VELUNDA_NOW gives the default time. A --now option overwrites it, because take_value assigns
    // into now.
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
        // The value must parse as a positive integer; 0, a negative number or text gives exit code
        // 2.
        if (ctx.take_value(QStringLiteral("--user"), v)) {
            bool ok = false;
            ctx.user = v.toInt(&ok);
            if (!ok || ctx.user <= 0)
                throw UsageError{QStringLiteral("--user braucht eine Benutzernummer.")};
        }
        // An empty now (no option and no environment variable) leaves the clock alone.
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
    // The port is created only after parsing, so that it gets the final --yes.
    ctx.port = std::make_unique<CliPort>(ctx.yes);
    // Names must match exactly. The first match runs, and what it throws becomes exit code 2
    // (usage) or 1 (everything else).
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
    // No registered name matched, so the run exits with 2 like any other wrong call.
    err() << "Unbekannter Befehl: " << command << Qt::endl;
    usage(err());
    return 2;
}

} // namespace velunda::cli

int main(int argc, char** argv) {
    const int rc = velunda::cli::run(argc, argv);
    velunda::cli::out().flush();
    velunda::cli::err().flush();
    return rc;
}
