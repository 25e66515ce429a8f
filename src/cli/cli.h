#pragma once

#include "datamodule.h"
#include "settings_file.h"
#include "userport.h"

#include "selection.h"

#include <QStringList>
#include <QTextStream>
#include <memory>
#include <vector>

namespace velunda::cli {

// Messages go to standard error as "CAPTION: TEXT" (line breaks as \n), status lines to
// standard output as "STATUS: TEXT"; questions are answered by --yes or else No/Cancel.
class CliPort : public UserPort {
public:
    explicit CliPort(bool yes) : yes_(yes) {}
    Answer message(const QString& caption, const QString& text, Buttons buttons) override;
    void status(const QString& line) override;
    void set_yes(bool yes) { yes_ = yes; }

private:
    bool yes_;
};

struct Context {
    QString program_dir;
    QString db;       // --db
    bool yes = false; // --yes
    int user = 0;     // --user; 0: the user who worked last
    QStringList args; // after the command name, global options removed
    std::unique_ptr<CliPort> port;
    std::unique_ptr<DataModule> dm;

    // Opens the database as a normal start does and selects the user. Throws on failure.
    DataModule& open();

    // Option helpers over `args`; a taken option is removed.
    bool take_flag(const QString& name);
    bool take_value(const QString& name,
                    QString& out); // throws UsageError when the value is missing
};

struct UsageError {
    QString text;
};

// Ends a command with status 1 after its message was shown.
struct Failed {};

using Run = int (*)(Context&);
struct Command {
    const char* name;
    const char* usage;
    Run run;
};

std::vector<Command>& commands();
struct Register {
    Register(const char* name, const char* usage, Run run) {
        commands().push_back({name, usage, run});
    }
};

QTextStream& out();
QTextStream& err();

// The usage text of --help and of the manual page: commands in a set order, options, exit status.
QString usage_text();

// Writes the rows of a cursor's selection as CSV (header of column names; numbers with "." and
// no grouping; dates yyyy-mm-dd; times hh:mm:ss; logicals true/false; empty for null; "" for an
// empty text).
void write_csv(Cursor& c, const QStringList& columns);

// A text as one CSV field ("" for an empty text, quoted when it holds a comma, quote or break).
QString csv_field(const QString& s);
// Sets the columns of the user record being edited in T_Stamm1 (passwords through the password
// rule); an unknown column cancels the edit and fails the command.
void set_user_columns(Context& ctx, DataModule& dm, const QList<QPair<QString, QString>>& values);

// COLUMN=VALUE arguments in their order; anything else is wrong usage.
QList<QPair<QString, QString>> assignments(const QStringList& args);
// A date option "dd.mm.yyyy"; the preset when it is not given. Throws UsageError on a bad date.
QDate date_option(Context& ctx, const QString& name, const QDate& preset);
// The selection options of the exports and the print runs (--from, --to, --not-printed,
// --not-received, --customer, --group); dates preset as the selection dialog does.
Selection selection_options(Context& ctx);

// Writes the lines of a report's trace to a file; fails the command when that is impossible.
void write_trace(Context& ctx, const QString& file, const QStringList& lines);
// print logbook: the logbook of a vehicle for a period.
int print_logbook(Context& ctx);

// Shows an error through the port (caption "Fehler") and fails the command.
[[noreturn]] void fail(Context& ctx, const QString& text);

} // namespace velunda::cli
