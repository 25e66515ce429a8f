/*
 * Runs the print, preview, export, printer-choice, logo-import and trip-filter commands of the
 * main window's menus. Each print or export goes through run(), which does nothing while the trip
 * is being edited or the file menu is disabled. run() remembers the current trip's auton, runs the
 * body inside the controller's guard and then locates that trip again. One FilterPanel, owned by
 * PrintMenus, collects the options for every command, and printer_ keeps the chosen printer
 * between runs. The file and printer dialogs are reached through function members that the
 * constructor sets to the Qt dialogs.
 */
#include "print_menus.h"

#include "base.h"
#include "datamodule.h"
#include "datev_export.h"
#include "main_window.h"
#include "navigator.h"
#include "preview.h"
#include "project_costs.h"
#include "trip_export.h"
#include "trip_form.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QSaveFile>

namespace velunda {

using namespace reports;

namespace {
// Overview and hospitality have report kinds of their own; every other panel use, the current trip
// included, prints an accounting.
ReportKind kind_of(PanelUse use) {
    switch (use) {
    case PanelUse::Overview:
        return ReportKind::Overview;
    case PanelUse::Hospitality:
        return ReportKind::Hospitality;
    default:
        return ReportKind::Accounting;
    }
}

// The hourglass while the reports are computed; the normal cursor on every way out.
struct Busy {
    // The override cursor is restored when the object leaves scope, which also covers an early
    // return or an exception.
    Busy() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Busy() { QApplication::restoreOverrideCursor(); }
};
} // namespace

PrintMenus::PrintMenus(MainWindow& w) : QObject(&w), w_(w) {
    setObjectName(QStringLiteral("printMenus"));
    // panel_ has no Qt parent and is deleted in the destructor.
    panel_ = new FilterPanel(w.window_port());
    // The default printer choice opens the print dialog on printer_ and is true only when the
    // dialog is accepted.
    choose_printer = [this](QPrinter& p) {
        QPrintDialog dlg(&p, &w_);
        return dlg.exec() == QDialog::Accepted;
    };
    ask_save_file = [this](const QString& caption, const QString& filter) {
        return QFileDialog::getSaveFileName(&w_, caption, QDir::homePath(), filter);
    };
    ask_open_file = [this](const QString& caption, const QString& filter) {
        return QFileDialog::getOpenFileName(&w_, caption, QDir::homePath(), filter);
    };
}

PrintMenus::~PrintMenus() {
    delete panel_;
}

bool PrintMenus::commands_available() const {
    // a shortcut reaches an entry of a menu that the mode machine switched off
    Commands& c = w_.commands();
    return c.datei_menu && c.datei_menu->isEnabled();
}

// ---------------------------------------------------------------- trip filter

void PrintMenus::filter_ein() {
    Controller& c = w_.ctl();
    DataModule& dm = c.service().dm();
    // No filtering is done while a trip is being edited.
    if (dm.T_Reise1.editing())
        return;
    c.guarded([&] {
        // A cancelled panel leaves the filter unchanged, but the trip count is updated and the
        // first trip is selected either way.
        if (ask_panel(PanelUse::TripFilter, false)) {
            const SelectionFilter f =
                build_selection_filter(dm, dm.current_user, panel_->choice().options.selection);
            c.service().set_reinit_pending(false);
            c.service().filter_trips(f.filter);
        }
        c.update_trip_count();
        c.trip_nav(Navigator::First);
    });
}

void PrintMenus::filter_aus() {
    Controller& c = w_.ctl();
    DataModule& dm = c.service().dm();
    if (dm.T_Reise1.editing())
        return;
    c.guarded([&] {
        c.service().unfilter_trips();
        // The dropdowns are rebuilt for the current trip's start date, or for today when the trip
        // has no valid date.
        const QDate d = dm.T_Reise1.as_date(u"Datum_von");
        c.rebuild_dropdowns(d.isValid() ? d : Clock::today());
        c.update_trip_count();
        c.filter_stations_to_trip();
        c.refresh_display();
    });
}

bool PrintMenus::ask_panel(PanelUse use, bool preview) {
    DataModule& dm = w_.ctl().service().dm();
    // The panel is filled with the user's master record and the lists for this use; Accepted means
    // the user confirmed.
    panel_->show_for(use, preview, record(dm.T_Stamm1), panel_lists(dm, dm.current_user));
    return show_panel(panel_, &w_) == QDialog::Accepted;
}

// ---------------------------------------------------------------- print runs

// What every print and export run shares: only from the menus' state of rest, the window's
// trip shown again afterwards whatever happened.
void PrintMenus::run(const std::function<void(DataModule&, qint64 shown)>& body) {
    if (!commands_available())
        return;
    Controller& c = w_.ctl();
    DataModule& dm = c.service().dm();
    if (dm.T_Reise1.editing())
        return;
    // keep is passed to the body as well, and the current-trip report tests keep > 0 to tell
    // whether a trip is shown.
    const qint64 keep = dm.T_Reise1.as_int(u"auton");
    c.service().set_reinit_pending(false);
    c.guarded([&] { body(dm, keep); });
    restore_trip(keep);
}

void PrintMenus::print_run(PanelUse use, bool preview) {
    run([&](DataModule& dm, qint64 keep) {
        // The remembered printer is applied before the panel opens, so the panel shows its name.
        apply_remembered_printer();
        if (!w_.check_benutzerdaten())
            return;
        if (use == PanelUse::CurrentTrip && keep > 0)
            panel_->set_period(dm.T_Reise1.as_date(u"Datum_von"),
                               dm.T_Reise1.as_date(u"Datum_bis"));
        if (!ask_panel(use, preview))
            return;
        PrintOptions o = panel_->choice().options;
        if (use == PanelUse::Overview)
            o.mark_printed = false; // a list for the user, not a delivered accounting
        PrintJob job;
        {
            // Busy ends with this block, so the hourglass is gone before any message or output
            // dialog appears.
            Busy busy;
            // The logo is used only when logo2.bmp exists in the images folder; otherwise an empty
            // image is passed.
            const QString logo = dm.folders.images + QStringLiteral("logo2.bmp");
            job = compute_print_job(dm, kind_of(use), o,
                                    QFile::exists(logo) ? QImage(logo) : QImage());
        }
        // An empty job shows kNoData and skips both output and marking.
        if (job.empty) {
            w_.window_port().message(QStringLiteral("Achtung"), kNoData, Buttons::Ok);
            return;
        }
        // marked only once the report reached paper or a file
        if (output(job, preview) && o.mark_printed)
            mark_printed(dm, job, QDateTime(o.print_date, Clock::now().time()));
    });
}

bool PrintMenus::output(const PrintJob& job, bool preview) {
    WindowPort& port = w_.window_port();
    DataModule& dm = w_.ctl().service().dm();
    const QString pdf_filter = QStringLiteral("PDF-Dateien (*.pdf)");
    // Appends .pdf unless the name already ends with it in any letter case, so "report" becomes
    // "report.pdf" and "REPORT.PDF" stays as it is.
    auto ask_pdf = [&] {
        QString file = ask_save_file(QStringLiteral("Als PDF speichern"), pdf_filter);
        if (!file.isEmpty() && !file.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
            file += QStringLiteral(".pdf");
        return file;
    };
    if (preview) {
        PreviewHooks hooks;
        hooks.ask_pdf = ask_pdf;
        hooks.error = [&](const QString& e) { port.message(QStringLiteral("Fehler"), e); };
        // From the preview, the printer is remembered only after an actual print. Any result other
        // than Closed counts as output, so marking follows.
        const PreviewResult r = reports::preview(job, &w_, printer_, hooks);
        if (r == PreviewResult::Printed)
            remember_printer(dm, printer_.printerName());
        return r != PreviewResult::Closed;
    }
    // With no_printer set the printer dialog is skipped, and printer_ready is called before the
    // PDF file is asked for.
    if (w_.no_printer) {
        // without a printer the report can still be kept as a PDF file
        w_.printer_ready();
        const QString file = ask_pdf();
        if (file.isEmpty())
            return false;
        QString error;
        if (!write_pdf(job.pages(), file, &error)) {
            port.message(QStringLiteral("Fehler"), error);
            return false;
        }
        return true;
    }
    // A cancelled printer choice or a print that fails to start returns false, so print_run marks
    // nothing.
    if (!choose_printer_for_reports())
        return false;
    if (!reports::print(job, printer_)) {
        port.message(QStringLiteral("Fehler"),
                     QStringLiteral("Der Druck auf '%1' konnte nicht gestartet werden.")
                         .arg(printer_.printerName()));
        return false;
    }
    return true;
}

void PrintMenus::restore_trip(qint64 auton) {
    Controller& c = w_.ctl();
    Cursor& r = c.service().dm().T_Reise1;
    c.guarded([&] {
        // A trip that is in edit mode by now is left as it is.
        if (r.editing())
            return;
        // the marks of the run are shown; a filter on them may have taken the trip out
        r.refresh();
        // If the kept auton is not found after the refresh, the first trip is shown; an auton of 0
        // or less skips locating.
        if (auton > 0 && !r.locate(QStringLiteral("auton"), {auton}))
            r.first();
        c.update_trip_count();
        c.filter_stations_to_trip();
        c.refresh_display();
    });
    c.change_Mask();
    // The currency timer is started again at the end of every run.
    w_.currency_timer.start();
}

// The printer the user chose last, once per user and run, when the user asked to keep it.
void PrintMenus::apply_remembered_printer() {
    DataModule& dm = w_.ctl().service().dm();
    // Runs once per user: printer_user_ records whose setting was applied, so later runs for that
    // user keep any printer chosen since.
    if (printer_user_ == dm.current_user || !dm.T_Stamm1.is_open())
        return;
    printer_user_ = dm.current_user;
    const Cursor& u = dm.T_Stamm1;
    const QString name = u.as_string(u"Drucker");
    const QStringList present = QPrinterInfo::availablePrinterNames();
    // Applies only when Drucker_merken is set and a name is stored. A stored printer that is not
    // installed gives a warning and the default printer stays; with no printers installed at all,
    // no warning is shown.
    if (u.as_bool(u"Drucker_merken") && !name.isEmpty()) {
        if (present.contains(name)) {
            printer_.setPrinterName(name);
        } else if (!present.isEmpty()) {
            w_.window_port().message(QStringLiteral("Achtung"),
                                     QStringLiteral("Eingestellter Drucker '%1' nicht erreichbar. "
                                                    "Setze aktuellen Standarddrucker ein.")
                                         .arg(name));
        }
    }
    panel_->set_printer_name(printer_.printerName());
}

bool PrintMenus::choose_printer_for_reports() {
    apply_remembered_printer();
    // the answer is the return value: a cancelled choice leaves the window's markers alone
    if (!choose_printer(printer_))
        return false;
    const QString name = printer_.printerName();
    // The chosen name is stored through remember_printer inside the guard, then shown in the
    // panel.
    w_.ctl().guarded([&] { remember_printer(w_.ctl().service().dm(), name); });
    panel_->set_printer_name(name);
    return true;
}

// ---------------------------------------------------------------- export

void PrintMenus::export_trips() {
    run([&](DataModule& dm, qint64) {
        if (!w_.check_benutzerdaten() || !ask_panel(PanelUse::Export, false))
            return;
        const PanelChoice& ch = panel_->choice();
        const Selection& s = ch.options.selection;
        const SelectionFilter f = build_selection_filter(dm, dm.current_user, s);
        // The export selection carries the filter and both ends of the period as formatted date
        // text.
        const ExportSelection what{f.filter, format_date(s.from), format_date(s.to)};
        struct Format {
            const char *caption, *filter, *extension;
        };
        static const Format formats[] = {
            {"Reisedaten exportieren", "Reisekosten-Export (*.rdt)", ".rdt"},
            {"Projektkosten exportieren", "Excel-Export (*.csv)", ".csv"},
            {"DATEV-Export", "DATEV-Buchungsstapel (*.csv)", ""}, // names its files itself
        };
        // Row i belongs to ExportFormat value i, so the rows must stay in the enum's order:
        // Intern, Excel, Datev.
        const Format& fmt = formats[int(ch.export_format)];
        QString file = ask_save_file(QString::fromUtf8(fmt.caption), QString::fromUtf8(fmt.filter));
        if (file.isEmpty())
            return;
        // An empty extension leaves the name as typed; otherwise with_extension applies .rdt or
        // .csv.
        if (*fmt.extension)
            file = with_extension(file, QString::fromLatin1(fmt.extension));
        switch (ch.export_format) {
        case ExportFormat::Intern:
            exportiere_reisen(dm, file, what);
            break;
        case ExportFormat::Excel:
            exportiere_projektkosten(dm, file, what);
            break;
        case ExportFormat::Datev: {
            DatevExport d;
            d.file = file;
            d.filter = f.filter;
            // The period goes to the DATEV export only for a selection by dates; with not_printed
            // or not_received set, the filter alone selects.
            if (!s.not_printed && !s.not_received) {
                d.from = s.from;
                d.to = s.to;
            }
            exportiere_datev(dm, d);
            break;
        }
        }
    });
}

// ---------------------------------------------------------------- logo

void PrintMenus::logo_import() {
    WindowPort& port = w_.window_port();
    DataModule& dm = w_.ctl().service().dm();
    port.message(kAppTitle + QStringLiteral(" - Info"),
                 QStringLiteral("Wählen Sie eine Bitmap-Grafik der Größe 240 x 64 zum Ausdruck auf "
                                "der Abrechnung.\r\nDas Logo wird, wenn nötig, skaliert."));
    const QString source =
        ask_open_file(QStringLiteral("Logo für den Ausdruck"), QStringLiteral("Bitmaps (*.bmp)"));
    if (source.isEmpty())
        return;
    QFile in(source);
    // A file that cannot be opened gives empty bytes, which QImage::fromData also rejects, so one
    // check covers both cases.
    const QByteArray bytes = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    if (QImage::fromData(bytes).isNull()) {
        port.message(QStringLiteral("Fehler"),
                     QStringLiteral("Die Datei '%1' ist keine lesbare Bitmap-Grafik.").arg(source));
        return;
    }
    const QString target = dm.folders.images + QStringLiteral("logo2.bmp");
    // An existing logo is replaced only after the user answers Yes.
    if (QFile::exists(target) &&
        port.message(QStringLiteral("Achtung"), QStringLiteral("Logo schon vorhanden. Ersetzen?"),
                     Buttons::YesNo) != Answer::Yes)
        return;
    // written whole or not at all: a failed copy keeps the logo there was
    QDir().mkpath(dm.folders.images);
    QSaveFile out(target);
    // A short write also counts as a failure, and no commit happens then.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        port.message(QStringLiteral("Fehler"),
                     QStringLiteral("Das Logo konnte nicht nach '%1' kopiert werden.").arg(target));
}

// ---------------------------------------------------------------- menu

PrintMenus* install_print_menus(MainWindow& w) {
    auto* m = new PrintMenus(w);
    // wire enables and connects an action only when the window has it; an unknown name is skipped
    // without a message.
    auto wire = [&](const char* name, std::function<void()> f) {
        if (auto* a = w.findChild<QAction*>(QString::fromLatin1(name))) {
            a->setEnabled(true);
            QObject::connect(a, &QAction::triggered, m, std::move(f));
        }
    };
    struct Entry {
        const char* preview;
        const char* print;
        PanelUse use;
    };
    for (const Entry& e : {Entry{"vorschauAbrechnung", "druckAbrechnung", PanelUse::Accounting},
                           Entry{"vorschauAktuelle", "druckAktuelle", PanelUse::CurrentTrip},
                           Entry{"vorschauUebersicht", "druckUebersicht", PanelUse::Overview},
                           Entry{"vorschauBewirtung", "druckBewirtung", PanelUse::Hospitality}}) {
        // The lambdas hold m and use by value because they outlive this loop.
        const PanelUse use = e.use;
        wire(e.preview, [m, use] { m->print_run(use, true); });
        wire(e.print, [m, use] { m->print_run(use, false); });
    }
    wire("exportiere", [m] { m->export_trips(); });
    wire("druckerauswahl", [m] { m->choose_printer_for_reports(); });
    wire("logoAusdruck", [m] { m->logo_import(); });
    // The filter actions come from the window's command set rather than by name, and they are not
    // enabled here.
    if (QAction* a = w.commands().filter_ein)
        QObject::connect(a, &QAction::triggered, m, [m] { m->filter_ein(); });
    if (QAction* a = w.commands().filter_aus)
        QObject::connect(a, &QAction::triggered, m, [m] { m->filter_aus(); });
    return m;
}

} // namespace velunda
