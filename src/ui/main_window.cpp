/*
 * The window builds its layout, then its menus, then sizes itself, and only after that attaches
 * the controller to the form, cost panel, expense area, right stack and station tree built here.
 * The install and wire calls that follow add further behaviour to the menus and widgets by object
 * name. The menus stay disabled, except the trip menu and Exit, until the deferred pass, which the
 * 500 ms single-shot init timer triggers. A window-wide event filter governs tooltips and the
 * mouse wheel. The destructor takes back the hooks it left on the data module, which may live
 * longer than the window.
 */
#include "main_window.h"
#include "user_commands.h"

#include "about.h"
#include "backup_panel.h"
#include "base.h"
#include "calc.h"
#include "cost_panel.h"
#include "data_management_dialog.h"
#include "datamodule.h"
#include "expense_area.h"
#include "help.h"
#include "help_viewer.h"
#include "logbook_view.h"
#include "master_wiring.h"
#include "meals_view.h"
#include "print_menus.h"
#include "program_info.h"
#include "rates.h"
#include "settings_file.h"
#include "station_tree.h"
#include "trip_form.h"
#include "update_check.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QNetworkInformation>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace velunda {

MainWindow::MainWindow(DataModule& dm, UserPort& port, const QString& program_dir,
                       const QString& database_override)
    : ini(QString()), dm_(dm), port_(port), database_override_(database_override) {
    setObjectName(QStringLiteral("mainWindow"));
    // fields that are not being edited stay readable
    QPalette pal = palette();
    pal.setColor(QPalette::Disabled, QPalette::Text, QColor(0x30, 0x30, 0x30));
    setPalette(pal);
    dm_.set_port(port_);
    // The controller is a child of the window, so Qt deletes it only after the destructor body,
    // which still uses ctl_.
    ctl_ = new Controller(dm_, port_, this);
    ctl_->bindings().port = &port_;
    // build_layout passes ctl_->bindings() to the form, cost panel and expense area, so the
    // controller must exist first. attach finds the right stack and station tree by object name
    // and type, so it must come after build_layout.
    build_layout();
    build_menus();
    initial_size();
    ctl_->attach(this, form_, cost_, area_,
                 findChild<QStackedWidget*>(QStringLiteral("rightStack")),
                 findChild<StationTree*>(), status_text, &cmd_);
    window_setup(program_dir);
    install_logbook(*this, dm_, *ctl_);
    install_master_data(*this, dm_);
    wire_backup(*this, dm_);
    wire_data_management(*this, dm_);
    install_meals_view(*this, dm_, port_);
    install_print_menus(*this);
    install_user_commands(*this);
    init_timer.setObjectName(QStringLiteral("initTimer"));
    // Single-shot: deferred_pass runs once each time something starts the timer, 500 ms later.
    init_timer.setInterval(500);
    init_timer.setSingleShot(true);
    connect(&init_timer, &QTimer::timeout, this, &MainWindow::deferred_pass);
    // The currency choice likewise runs once per start, 3 s later.
    currency_timer.setInterval(3000);
    currency_timer.setSingleShot(true);
    connect(&currency_timer, &QTimer::timeout, this, &MainWindow::choose_currency);
    auto* tick = new QTimer(this);
    connect(tick, &QTimer::timeout, this,
            [this] { clock->setText(Clock::now().toString(QStringLiteral("dd.MM.yyyy  hh:mm"))); });
    // The first clock text appears only after the first 10 s tick; the label is hidden anyway
    // until something shows it.
    tick->start(10000);
    // Installed on the application, so eventFilter sees the events of every widget, dialogs
    // included.
    qApp->installEventFilter(this);
}

MainWindow::~MainWindow() {
    // Removed first, so that no event reaches a window that is being taken apart.
    qApp->removeEventFilter(this);
    // the data module may outlive the window: nothing of the window stays attached to it
    dm_.hooks = StoreHooks{};
    calc_hooks(dm_) = CalcHooks{};
    rate_hooks(dm_) = RateHooks{};
    dm_.T_Reise1.events.after_scroll = nullptr;
    dm_.T_ReiseStation1.events.after_scroll = nullptr;
    ctl_->service().calc().detach();
}

void MainWindow::build_layout() {
    auto* central = new QWidget(this);
    auto* top = new QVBoxLayout(central);
    top->setContentsMargins(6, 4, 6, 2);
    top->setSpacing(4);

    // header line
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Dienstreise"), central);
    title->setObjectName(QStringLiteral("headerTitle"));
    QFont f = title->font();
    f.setBold(true);
    // The heading is 1.5 times the default point size, e.g. 9 pt becomes 13.5 pt.
    f.setPointSizeF(f.pointSizeF() * 1.5);
    title->setFont(f);
    status_text = new QLabel(QStringLiteral("Initialisiere..."), central);
    status_text->setObjectName(QStringLiteral("statusText"));
    calculator = new QLineEdit(central);
    calculator->setObjectName(QStringLiteral("calculator"));
    calculator->setPlaceholderText(QStringLiteral("Rechner"));
    // Hidden until the checkable Rechner action shows it.
    calculator->setFixedWidth(160);
    calculator->setVisible(false);
    connect(calculator, &QLineEdit::returnPressed, this, &MainWindow::calculate);
    logo = new QLabel(central);
    logo->setObjectName(QStringLiteral("logo"));
    logo->setVisible(false);
    header->addWidget(title);
    header->addSpacing(20);
    header->addWidget(status_text, 1);
    header->addWidget(calculator);
    header->addWidget(logo);
    top->addLayout(header);

    // trip and station panel beside the cost panel (or the station tree)
    auto* middle = new QHBoxLayout;
    form_ = new TripForm(dm_, ctl_->bindings(), central);
    // Stretch 3 against the right stack's 2 splits the spare width 3:2 between the form and the
    // right side.
    middle->addWidget(form_, 3);
    // Page 0 is the cost panel and page 1 the station tree. The constructor finds the stack again
    // by this object name.
    auto* right = new QStackedWidget(central);
    right->setObjectName(QStringLiteral("rightStack"));
    cost_ = new CostPanel(dm_, ctl_->bindings(), right);
    auto* tree = new StationTree(right);
    right->addWidget(cost_);
    right->addWidget(tree);
    middle->addWidget(right, 2);
    top->addLayout(middle);

    auto* lower_title = new QLabel(QStringLiteral("Auslagen"), central);
    QFont lf = lower_title->font();
    lf.setBold(true);
    lower_title->setFont(lf);
    top->addWidget(lower_title);
    area_ = new ExpenseArea(dm_, ctl_->bindings(), central);
    // Stretch 1 gives the expense area all the spare height below the header and the middle row.
    top->addWidget(area_, 1);
    // a screen lower than the form (a laptop's) gets a scroll bar instead of a window that runs
    // off its bottom edge
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("centralScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The central widget grows with the window; a scroll bar appears only when the window is
    // smaller than its minimum size.
    scroll->setWidgetResizable(true);
    scroll->setWidget(central);
    setCentralWidget(scroll);
    // the field that gets the focus, by Tab or by a command such as F4, is scrolled into view
    connect(qApp, &QApplication::focusChanged, scroll, [scroll](QWidget*, QWidget* now) {
        // Only widgets inside the scrolled form are scrolled to, with a 20 px margin on each side.
        if (now && scroll->widget()->isAncestorOf(now))
            scroll->ensureWidgetVisible(now, 20, 20);
    });

    progress = new QProgressBar(this);
    progress->setObjectName(QStringLiteral("progress"));
    progress->setTextVisible(false);
    progress->setMaximumHeight(14);
    clock = new QLabel(this);
    clock->setObjectName(QStringLiteral("clock"));
    clock->setVisible(false);
    // Sized for the widest text the tick writes, plus 8 px, so the status bar does not shift when
    // the time changes.
    clock->setMinimumWidth(
        clock->fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000  00:00")) + 8);
    statusBar()->addWidget(progress, 1);
    statusBar()->addPermanentWidget(clock);
}

// Example: with a form hint of 1000×700, a menu bar of 24 and a status bar of 22, want is
// 1040×750. On a 1366×728 available screen it is bounded to 1350×680, giving 1040×680.
void MainWindow::initial_size() {
    // the whole form where the screen has room for it
    const QSize form = static_cast<QScrollArea*>(centralWidget())->widget()->minimumSizeHint();
    QSize want(std::max(1040, form.width() + 4), form.height() + menuBar()->sizeHint().height() +
                                                     statusBar()->sizeHint().height() + 4);
    if (const QScreen* s = screen())
        want = want.boundedTo(s->availableGeometry().size() - QSize(16, 48)); // window frame
    resize(want);
}

void MainWindow::build_menus() {
    QMenuBar* mb = menuBar();
    // text is UTF-8 because captions contain umlauts; a null key leaves the action without a
    // shortcut. Other installers look actions up by the object name set here, so a name must not
    // change.
    auto add = [](QMenu* m, const char* text, const char* key, const char* name, bool enabled) {
        QAction* a = m->addAction(QString::fromUtf8(text));
        if (key)
            a->setShortcut(QKeySequence(QString::fromLatin1(key)));
        a->setObjectName(QString::fromLatin1(name));
        a->setEnabled(enabled);
        return a;
    };
    // later issues bring the prints, exchange, logbook, master data, users and help
    QMenu* datei = mb->addMenu(QStringLiteral("&Datei"));
    cmd_.datei = datei;
    cmd_.datei_menu = datei->menuAction();
    QMenu* vorschau = datei->addMenu(QStringLiteral("&Vorschau"));
    add(vorschau, "Abrechnung", "Ctrl+E", "vorschauAbrechnung", false);
    add(vorschau, "Abrechnung aktuelle Reise", "Ctrl+S", "vorschauAktuelle", false);
    add(vorschau, "Reiseübersicht", "Ctrl+W", "vorschauUebersicht", false);
    add(vorschau, "Bewirtungsbelege", "Ctrl+F", "vorschauBewirtung", false);
    QMenu* druck = datei->addMenu(QStringLiteral("Druck"));
    add(druck, "Abrechnung", "Ctrl+P", "druckAbrechnung", false);
    add(druck, "Abrechnung aktuelle Reise", "Ctrl+L", "druckAktuelle", false);
    add(druck, "Reiseübersicht", "Ctrl+O", "druckUebersicht", false);
    add(druck, "Bewirtungsbelege", "Ctrl+K", "druckBewirtung", false);
    datei->addSeparator();
    add(datei, "Exportiere Reisen", nullptr, "exportiere", false);
    add(datei, "Importiere Reisen", nullptr, "importiere", false);
    add(datei, "Spesensätze aktualisieren", nullptr, "spesenAktualisieren", false);
    QAction* sep = datei->addSeparator();
    QAction* dv = add(datei, "Datenverwaltung", nullptr, "datenverwaltung", false);
    // The separator and Datenverwaltung stay hidden; only the action exists here.
    sep->setVisible(false);
    dv->setVisible(false);
    // Opening the Datei menu re-applies the current status text, keeping red when its style sheet
    // has red. The exit question is left untouched, so a second Exit still closes.
    connect(datei, &QMenu::aboutToShow, this, [this] {
        if (!status_line().contains(QStringLiteral("Programm wirklich beenden")))
            set_status_line(status_text->text(),
                            status_text->styleSheet().contains(QStringLiteral("red")));
    });

    QMenu* reise = mb->addMenu(QStringLiteral(" Reise "));
    cmd_.reise = reise;
    cmd_.reise_menu = reise->menuAction();
    cmd_.zufuegen = add(reise, "&Zufügen", "F5", "zufuegen", true);
    cmd_.kopie = add(reise, "Kopie erstellen", "Ctrl+F5", "kopie", true);
    cmd_.akt_kopie = add(reise, "aktuelle Kopie erstellen", "Ctrl+Shift+F5", "aktKopie", true);
    cmd_.aendern = add(reise, "Ä&ndern", "F9", "aendern", true);
    cmd_.speichern = add(reise, "&Speichern", "F10", "speichern", false);
    cmd_.abbrechen = add(reise, "Abbrechen", "Esc", "abbrechen", false);
    cmd_.loeschen = add(reise, "&Löschen", "F7", "loeschen", true);
    reise->addSeparator();
    cmd_.ausgaben = add(reise, "» Ausgaben »", "F4", "ausgaben", false);
    reise->addSeparator();
    cmd_.filter_ein = add(reise, "&Filter ein", "F3", "filterEin", false);
    cmd_.filter_aus = add(reise, "Filt&er aus", "F6", "filterAus", false);
    reise->addSeparator();
    cmd_.anfang = add(reise, "Anfang", "Ctrl+F11", "anfang", true);
    cmd_.rueckwaerts = add(reise, "Rückwärts", "F11", "rueckwaerts", true);
    cmd_.vorwaerts = add(reise, "Vorwärts", "F12", "vorwaerts", true);
    cmd_.ende = add(reise, "Ende", "Ctrl+F12", "ende", true);
    // Esc belongs to the fields and the grid first; the menu entry reacts to clicks
    cmd_.abbrechen->setShortcutContext(Qt::WidgetShortcut);
    // The controller is the receiver context, so these connections end with it.
    Controller* c = ctl_;
    connect(cmd_.zufuegen, &QAction::triggered, c, &Controller::zufuegen);
    connect(cmd_.kopie, &QAction::triggered, c, [c] { c->copy_trip(false); });
    connect(cmd_.akt_kopie, &QAction::triggered, c, [c] { c->copy_trip(true); });
    connect(cmd_.aendern, &QAction::triggered, c, &Controller::aendern);
    connect(cmd_.speichern, &QAction::triggered, c, &Controller::speichern);
    connect(cmd_.abbrechen, &QAction::triggered, c, &Controller::abbrechen);
    connect(cmd_.loeschen, &QAction::triggered, c, &Controller::loeschen);
    connect(cmd_.ausgaben, &QAction::triggered, c, &Controller::switch_focus);
    connect(cmd_.anfang, &QAction::triggered, c, [c] { c->page(Navigator::First); });
    connect(cmd_.rueckwaerts, &QAction::triggered, c, [c] { c->page(Navigator::Prior); });
    connect(cmd_.vorwaerts, &QAction::triggered, c, [c] { c->page(Navigator::Next); });
    connect(cmd_.ende, &QAction::triggered, c, [c] { c->page(Navigator::Last); });

    QMenu* fb = mb->addMenu(QStringLiteral("Fahrtenbuch"));
    cmd_.fahrtenbuch = fb;
    cmd_.fahrtenbuch_menu = fb->menuAction();
    cmd_.fahrtenbuch_menu->setShortcut(QKeySequence(QStringLiteral("Ctrl+H")));
    add(fb, "Ansicht Fahrtenbuch", "Ctrl+J", "ansichtFahrtenbuch", false);
    add(fb, "Vorschau Fahrtenbuch", "Ctrl+N", "vorschauFahrtenbuch", false);
    add(fb, "Druck Fahrtenbuch", "Ctrl+G", "druckFahrtenbuch", false);

    QMenu* konf = mb->addMenu(QStringLiteral("&Konfiguration"));
    cmd_.konfiguration = konf;
    cmd_.konfiguration_menu = konf->menuAction();
    QMenu* stamm = konf->addMenu(QStringLiteral("Stammdaten"));
    const char* const pages[] = {"Benutzerdaten", "Spesensätze",   "Reiseanlässe",     "Startorte",
                                 "Kunden",        "Kundengruppen", "Standardausgaben", "Fahrzeuge"};
    // The array has exactly eight captions. Entry i gets Ctrl+(i+1) and the name stammdaten(i+1);
    // e.g. Kunden at index 4 becomes Ctrl+5 and stammdaten5.
    for (int i = 0; i < 8; ++i) {
        QAction* a = stamm->addAction(QString::fromUtf8(pages[i]));
        a->setShortcut(QKeySequence(QStringLiteral("Ctrl+%1").arg(i + 1)));
        a->setObjectName(QStringLiteral("stammdaten%1").arg(i + 1));
        a->setEnabled(false);
    }
    QMenu* logo_menu = konf->addMenu(QStringLiteral("Logo-Import"));
    add(logo_menu, "Ausdruck", nullptr, "logoAusdruck", false);
    add(konf, "Grund&einstellungen", "Ctrl+D", "grundeinstellungen", false);
    konf->addSeparator();
    add(konf, "Datenbank Sicherung", nullptr, "sicherung", false);
    add(konf, "Datenbank Rücksicherung", nullptr, "ruecksicherung", false);
    konf->addSeparator();
    QMenu* liste = konf->addMenu(QStringLiteral("Ansicht als Liste"));
    cmd_.nach_datum = add(liste, "nach Datum", "Ctrl+A", "nachDatum", true);
    cmd_.nach_eingabe = add(liste, "nach Eingabe", "Ctrl+B", "nachEingabe", true);
    cmd_.nach_datum->setCheckable(true);
    cmd_.nach_eingabe->setCheckable(true);
    connect(cmd_.nach_datum, &QAction::triggered, c,
            [this, c] { c->toggle_list(cmd_.nach_datum); });
    connect(cmd_.nach_eingabe, &QAction::triggered, c,
            [this, c] { c->toggle_list(cmd_.nach_eingabe); });
    add(konf, "Druckerauswahl", nullptr, "druckerauswahl", false);
    cmd_.rechner = add(konf, "Rechner", "Ctrl+R", "rechner", true);
    cmd_.rechner->setCheckable(true);
    // Connected to toggled rather than triggered, so a programmatic setChecked also shows or hides
    // the calculator.
    connect(cmd_.rechner, &QAction::toggled, this, [this](bool on) {
        calculator->setVisible(on);
        if (on)
            calculator->setFocus();
    });

    QMenu* ben = mb->addMenu(QStringLiteral("Benutzer"));
    cmd_.benutzer = ben;
    cmd_.benutzer_menu = ben->menuAction();
    add(ben, "wechseln", "Ctrl+M", "benutzerWechseln", false);
    add(ben, "neu anlegen", nullptr, "benutzerNeu", false);
    add(ben, "löschen", nullptr, "benutzerLoeschen", false);

    // Exit is an action directly in the menu bar, not inside a menu, so one click runs
    // exit_clicked.
    cmd_.exit = mb->addAction(QStringLiteral("E&xit"));
    cmd_.exit->setObjectName(QStringLiteral("exit"));
    connect(cmd_.exit, &QAction::triggered, this, &MainWindow::exit_clicked);

    QMenu* hilfe = mb->addMenu(QStringLiteral("Hilfe"));
    cmd_.hilfe = hilfe;
    cmd_.hilfe_menu = hilfe->menuAction();
    QAction* index = add(hilfe, "Index", "F1", "hilfeIndex", true);
    QAction* guide = add(hilfe, "Quick Guide", nullptr, "quickGuide", true);
    QAction* faq = add(hilfe, "FAQ", "Ctrl+F1", "faq", true);
    QAction* info = add(hilfe, "Info", nullptr, "info", true);
    QAction* about = add(hilfe, "Über", "F2", "ueber", true);
    QAction* update = add(hilfe, "Update", nullptr, "update", true);
    // F1 works in every state of the window, also while a trip is being edited
    for (QAction* a : {index, faq, about})
        addAction(a);
    connect(index, &QAction::triggered, this, [this] { show_help(help::kContents, this); });
    connect(guide, &QAction::triggered, this, [this] { show_help(help::kQuickGuide, this); });
    connect(faq, &QAction::triggered, this, [this] { show_help(help::kFaq, this); });
    connect(info, &QAction::triggered, this, [this] {
        port_.message(kAppTitle + QStringLiteral(" - Info"), program_info_text(dm_), Buttons::Ok);
    });
    connect(about, &QAction::triggered, this, [this] { AboutDialog(this).exec(); });
    // One UpdateCheck is created on first use and found again by findChild. Its settings are read
    // only at creation.
    auto run_update = [this](bool silent) {
        auto* check = findChild<UpdateCheck*>();
        if (!check) {
            check = new UpdateCheck(
                port_, read_update_settings(settings_file_path(dm_.folders.program)), this);
            check->open_url = [](const QUrl& u) { QDesktopServices::openUrl(u); };
        }
        check->run(silent);
    };
    connect(update, &QAction::triggered, this, [run_update] { run_update(false); });
    // Shortly after the start and after each refresh pass, silently, when the system reports a
    // connection.
    auto* update_timer = new QTimer(this);
    update_timer->setObjectName(QStringLiteral("updateTimer"));
    update_timer->setSingleShot(true);
    update_timer->setInterval(10000);
    connect(update_timer, &QTimer::timeout, this, [run_update] {
        using NI = QNetworkInformation;
        // Without a reachability backend or without an Online report, the silent check is skipped
        // and nothing is shown.
        if (NI::loadBackendByFeatures(NI::Feature::Reachability) &&
            NI::instance()->reachability() == NI::Reachability::Online)
            run_update(true);
    });
    update_timer->start();
    const std::pair<const char*, const QString*> help_buttons[] = {
        {"tripHelp", &help::kTrips},
        {"expenseHelp", &help::kExpenses},
        {"logbookHelp", &help::kLogbook}};
    // Buttons are found by object name; a name with no matching button is skipped.
    for (const auto& [name, page] : help_buttons)
        if (auto* b = findChild<QAbstractButton*>(QString::fromLatin1(name))) {
            b->setEnabled(true);
            connect(b, &QAbstractButton::clicked, this, [this, page] { show_help(*page, this); });
        }
    // The menu bar's actions are the menus' own actions plus Exit. Disabling a menu's action
    // disables the whole menu, while its entries keep their own state.
    for (QAction* a : mb->actions())
        if (a != cmd_.reise_menu && a != cmd_.exit)
            a->setEnabled(false); // until the first deferred pass has run
}

bool MainWindow::printer_ready() {
    // Returns true at once unless no_printer was set; only then is the message shown.
    if (!no_printer)
        return true;
    port_.message(kAppTitle + QStringLiteral(" - Fehlermeldung"),
                  QStringLiteral("Ihr Standarddrucker ist nicht erreichbar oder es ist kein "
                                 "Drucker installiert.\r\nSchließen Sie den Drucker an den PC an "
                                 "bzw. installieren Sie einen Drucker.\r\n\r\nDie "
                                 "Programm-Druckfunktionen sind erst nach Aktivierung des "
                                 "Druckers und\r\neinem Programmneustart aktiv."));
    return false;
}

void MainWindow::bring_forward() {
    // a maximised window stays maximised; only a minimised one is restored
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void MainWindow::set_status_line(const QString& text, bool red) {
    status_text->setText(text);
    status_text->setStyleSheet(red ? QStringLiteral("color: red;") : QString());
}

QString MainWindow::status_line() const {
    return status_text->text();
}

void MainWindow::exit_clicked() {
    // Exit works in two steps. The first click shows a red question; the next click closes only if
    // the question is still in the status line. Any status text set in between requires the
    // question again.
    if (!status_line().contains(QStringLiteral("Programm wirklich beenden")))
        set_status_line(QStringLiteral("Programm wirklich beenden (nochmal Exit drücken)?"), true);
    else
        close();
}

void MainWindow::closeEvent(QCloseEvent* e) {
    const bool editing = dm_.T_Reise1.is_open() && dm_.T_Reise1.editing();
    // While a trip is edited, the close is refused with a message, but the settings below are
    // still written.
    if (editing) {
        port_.message(QStringLiteral("Achtung"),
                      QStringLiteral("Bitte speichern Sie vor dem Beenden "
                                     "des Programms die aktuelle Reise ab."));
        e->ignore();
    }
    write_settings();
    if (editing)
        return;
    // The timers are stopped so neither pass fires during shutdown. processEvents delivers what is
    // already queued before the window accepts the close.
    init_timer.stop();
    currency_timer.stop();
    QApplication::processEvents();
    e->accept();
}

void MainWindow::write_settings() {
    if (ini.path().isEmpty())
        return;
    SettingsFile::Position p;
    // a maximised or minimised window keeps the place it returns to
    const QPoint at = windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)
                          ? normalGeometry().topLeft() - (geometry().topLeft() - pos())
                          : pos();
    p.top = at.y();
    p.left = at.x();
    p.maximized = isMaximized();
    try {
        ini.write(dm_.folders, dm_.last_backup, p);
    } catch (...) {
        // the window's place is not worth keeping the program from closing
    }
}

bool MainWindow::eventFilter(QObject* o, QEvent* e) {
    // While hints are off, every tooltip in the application is swallowed.
    if (e->type() == QEvent::ToolTip && !hints_on_)
        return true;
    if (e->type() == QEvent::Wheel) {
        // the wheel over a field without focus scrolls the form and changes nothing
        auto* w = qobject_cast<QWidget*>(o);
        // Only combo and spin boxes without focus are affected. Inside the form, the wheel goes to
        // the form's vertical scroll bar. Outside the form, the event is swallowed and nothing
        // happens.
        if (w && !w->hasFocus() &&
            (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w))) {
            auto* scroll = static_cast<QScrollArea*>(centralWidget());
            if (scroll->isAncestorOf(w))
                QApplication::sendEvent(scroll->verticalScrollBar(), e);
            return true;
        }
    }
    return QMainWindow::eventFilter(o, e);
}

// A small calculator: + - * / and parentheses, German decimal comma.
void MainWindow::calculate() {
    QString s = calculator->text();
    s.remove(u' ');
    // Spaces are removed and commas become points, so "1, 5" parses as 1.5.
    s.replace(u',', u'.');
    int i = 0;
    bool ok = true;
    // Grammar: expr is term {+|- term}, term is factor {*|/ factor}, factor is ( expr ) or -factor
    // or a number. std::function allows the three lambdas to call each other.
    std::function<double()> expr, term, factor;
    factor = [&]() -> double {
        if (i < s.size() && s[i] == u'(') {
            ++i;
            double v = expr();
            // A missing closing parenthesis marks failure, but parsing continues.
            if (i < s.size() && s[i] == u')')
                ++i;
            else
                ok = false;
            return v;
        }
        if (i < s.size() && s[i] == u'-') {
            ++i;
            return -factor();
        }
        int start = i;
        while (i < s.size() && (s[i].isDigit() || s[i] == u'.'))
            ++i;
        bool good = false;
        double v = s.mid(start, i - start).toDouble(&good);
        ok = ok && good;
        return v;
    };
    term = [&]() -> double {
        double v = factor();
        while (i < s.size() && (s[i] == u'*' || s[i] == u'/')) {
            const QChar op = s[i++];
            const double r = factor();
            // Division by zero marks failure; 0 is used so that parsing can go on to the end.
            if (op == u'/' && r == 0)
                ok = false;
            v = op == u'*' ? v * r : (r != 0 ? v / r : 0);
        }
        return v;
    };
    expr = [&]() -> double {
        double v = term();
        while (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
            const QChar op = s[i++];
            v = op == u'+' ? v + term() : v - term();
        }
        return v;
    };
    const double v = expr();
    // Only a valid expression consumed to its last character replaces the text. "(2+3)*1,5" gives
    // 7.5, shown with two decimals, while "3/0" or "2)" leave the input as typed.
    if (ok && i == s.size())
        calculator->setText(de().toString(v, 'f', 2));
}

} // namespace velunda
