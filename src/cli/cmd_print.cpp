// velunda-cli print: the reports of a print run written to a PDF file.

#include "base.h"
#include "cli.h"
#include "print_run.h"

#include <QFile>
#include <QFileInfo>

namespace velunda::cli {

// Truncates an existing file and writes each line as UTF-8 ending in a newline; failures to open
// or flush end the command through fail.
void write_trace(Context& ctx, const QString& file, const QStringList& lines) {
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(ctx, QStringLiteral("Die Datei '%1' konnte nicht geschrieben werden.").arg(file));
    for (const QString& l : lines)
        f.write(l.toUtf8() + '\n');
    if (!f.flush())
        fail(ctx, QStringLiteral("Die Datei '%1' konnte nicht geschrieben werden.").arg(file));
}

namespace {

using namespace velunda::reports;

// Maps the report word to its kind; logbook never arrives here, because cmd_print handles it
// earlier.
ReportKind report_kind(const QString& name) {
    if (name == QLatin1String("accounting"))
        return ReportKind::Accounting;
    if (name == QLatin1String("single"))
        return ReportKind::Single;
    if (name == QLatin1String("overview"))
        return ReportKind::Overview;
    if (name == QLatin1String("hospitality"))
        return ReportKind::Hospitality;
    throw UsageError{QStringLiteral("Unbekannter Bericht: %1").arg(name)};
}

// The report word comes first, then options; every option is taken before the leftover check, and
// all arguments are validated before the database is opened.
int cmd_print(Context& ctx) {
    if (ctx.args.isEmpty())
        throw UsageError{QStringLiteral("Welcher Bericht?")};
    // The logbook has options of its own, so only the word is removed before handing over.
    if (ctx.args.first() == QLatin1String("logbook")) {
        ctx.args.removeFirst();
        return print_logbook(ctx);
    }
    const ReportKind kind = report_kind(ctx.args.takeFirst());
    PrintOptions o;
    // Reads the shared selection options (period, user, filters) from the arguments.
    o.selection = selection_options(ctx);
    QString pdf, trace_file;
    if (!ctx.take_value(QStringLiteral("--pdf"), pdf))
        throw UsageError{QStringLiteral("--pdf DATEI fehlt.")};
    // Optional: without --trace, trace_file stays empty and no trace is written.
    ctx.take_value(QStringLiteral("--trace"), trace_file);
    o.landscape = ctx.take_flag(QStringLiteral("--landscape"));
    o.listing = ctx.take_flag(QStringLiteral("--listing"));
    o.invoice = ctx.take_flag(QStringLiteral("--invoice"));
    o.cash = ctx.take_flag(QStringLiteral("--cash"));
    o.allowances = ctx.take_flag(QStringLiteral("--allowances"));
    o.bank = ctx.take_flag(QStringLiteral("--bank"));
    o.mark_printed = ctx.take_flag(QStringLiteral("--mark-printed"));
    o.vehicle_always = ctx.take_flag(QStringLiteral("--vehicle"));
    // An invalid QDate means no print date was given, and marking then uses today.
    o.print_date = date_option(ctx, QStringLiteral("--print-date"), QDate());
    // For example "accounting --invoice" without --listing is refused, while "accounting --listing
    // --invoice" is accepted; other report kinds accept these flags freely.
    if (kind == ReportKind::Accounting && !o.listing && (o.invoice || o.cash || o.allowances))
        throw UsageError{QStringLiteral("--invoice, --cash und --allowances gelten nur mit "
                                        "--listing.")};
    // The overview is a list for the user, not a delivered accounting: it marks nothing.
    if (kind == ReportKind::Overview && o.mark_printed)
        throw UsageError{QStringLiteral("--mark-printed gilt nicht für overview.")};
    // Runs after all known options were taken, so whatever is left is unknown.
    if (!ctx.args.isEmpty())
        throw UsageError{QStringLiteral("Unbekannte Angabe: %1").arg(ctx.args.first())};
    // Made absolute before the database is opened, relative to the working directory.
    pdf = QFileInfo(pdf).absoluteFilePath();

    DataModule& dm = ctx.open();
    // Without complete user data the user is told through the port and the command fails before
    // any PDF is computed.
    if (!user_data_complete(record(dm.T_Stamm1))) {
        ctx.port->message(QStringLiteral("Achtung"),
                          QStringLiteral("Bitte tragen Sie Ihre Benutzerdaten vollständig ein."),
                          Buttons::Ok);
        fail(ctx, QStringLiteral("Ohne Benutzerdaten kann keine Abrechnung gedruckt werden."));
    }
    // The pages are computed once and used for both the PDF and the trace.
    const PrintJob job = compute_print_job(dm, kind, o, print_logo(ctx.program_dir));
    // An empty job writes no file, marks nothing and returns 1.
    if (job.empty) {
        ctx.port->message(QStringLiteral("Achtung"), kNoData, Buttons::Ok);
        return 1;
    }
    QString error;
    if (!write_pdf(job.pages(), pdf, &error))
        fail(ctx, error);
    // The trace is written only after the PDF succeeded.
    if (!trace_file.isEmpty())
        write_trace(ctx, QFileInfo(trace_file).absoluteFilePath(), trace(job.pages()));
    // Marked only once the file was written.
    if (o.mark_printed) {
        // The day comes from --print-date when given, else today; the time of day is always the
        // current clock time.
        const QDate day = o.print_date.isValid() ? o.print_date : Clock::today();
        mark_printed(dm, job, QDateTime(day, Clock::now().time()));
    }
    return 0;
}

// Its usage line lists the logbook's own --vehicle FAHRZEUG separately from the --vehicle flag of
// the other reports.
Register r_print("print",
                 "accounting|single|overview|hospitality|logbook --from TT.MM.JJJJ --to TT.MM.JJJJ "
                 "--pdf DATEI.pdf [--user N] [--landscape] [--listing [--invoice] [--cash] "
                 "[--allowances]] [--bank] [--mark-printed] [--print-date TT.MM.JJJJ] "
                 "[--vehicle] [--trace DATEI.txt] [--not-printed] [--not-received] "
                 "[--customer NAME] [--group NAME]; logbook: --vehicle FAHRZEUG",
                 cmd_print);

} // namespace

} // namespace velunda::cli
