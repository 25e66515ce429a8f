/*
 * Hosts the master-data pages in a tab widget and, as the other face of a stacked widget, a host
 * for one mode panel at a time. exec_page opens the dialog on a chosen tab. exec_mode shows a
 * panel in place of the tabs and puts the dialog's tabs, tab bar, size policy and size back
 * afterwards. A page that is left stores its pending edit first. Close, Esc and the window's close
 * button all go through close_clicked, unless closing_ is already set. The constructor puts four
 * hooks on the data module for the record rules, and the destructor clears them again.
 */
#include "master_data_dialog.h"

#include "help_viewer.h"
#include "master_pages.h"
#include "mode_panel.h"
#include "window_look.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace velunda {

// Converts a Windows colour stored as 0x00BBGGRR into a QColor. For example, 0x123456 gives red
// 0x56, green 0x34 and blue 0x12.
QColor MasterDataDialog::from_windows(int bgr) {
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

// The inverse of from_windows: red goes in the low byte and blue in the third byte, so a colour
// round-trips unchanged.
int MasterDataDialog::to_windows(const QColor& c) {
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

// Finds the dialog among the main window's children; returns null when there is no window or no
// such child.
MasterDataDialog* master_data_dialog(QWidget* main_window) {
    return main_window ? main_window->findChild<MasterDataDialog*>() : nullptr;
}

MasterDataDialog::MasterDataDialog(DataModule& dm, UserPort& port, QWidget* parent)
    : QDialog(parent), dm_(dm), port_(port) {
    setObjectName(QStringLiteral("masterDataDialog"));
    setWindowTitle(QStringLiteral("Stammdaten"));
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("masterTabs"));
    // all nine captions readable at once: the dialog grows to them instead of scrolling
    tabs_->setUsesScrollButtons(false);
    tabs_->tabBar()->setElideMode(Qt::ElideNone);
    pages_ = make_master_pages(*this);
    for (int i = 0; i < pages_.size(); ++i)
        tabs_->addTab(pages_[i], master_page_caption(i));
    panel_host_ = new QWidget(this);
    panel_host_->setObjectName(QStringLiteral("modePanelHost"));
    // The layout is owned by the host widget; exec_mode later adds the panel to it and removes it
    // again.
    new QVBoxLayout(panel_host_);
    front_ = new QStackedWidget(this);
    front_->addWidget(tabs_);
    front_->addWidget(panel_host_);

    close_ = new QPushButton(QStringLiteral("S&chließen"), this);
    close_->setObjectName(QStringLiteral("masterClose"));
    close_->setToolTip(QStringLiteral("Schließen..."));
    help_ = new QPushButton(QStringLiteral("Hilfe"), this);
    help_->setObjectName(QStringLiteral("masterHelp"));
    help_->setToolTip(QStringLiteral("Hilfe zur Konfiguration des Programms"));
    general_help_ = new QToolButton(this);
    general_help_->setObjectName(QStringLiteral("masterGeneralHelp"));
    general_help_->setIcon(style()->standardIcon(QStyle::SP_MessageBoxQuestion));
    general_help_->setToolTip(QStringLiteral("Hilfe zur allgemeinen Bedienung des Programms"));
    // Enter moves between fields; no button of the dialog takes it
    for (QPushButton* b : {close_, help_})
        b->setAutoDefault(false);
    connect(close_, &QPushButton::clicked, this, &MasterDataDialog::close_clicked);
    connect(help_, &QPushButton::clicked, this, &MasterDataDialog::show_help);
    connect(general_help_, &QToolButton::clicked, this,
            [this] { velunda::show_help(master_general_help(), this); });
    // F1 also works as an action with a widget-with-children context, so it fires while the focus
    // is in any field of the dialog; keyPressEvent handles F1 as well.
    auto* help_action = new QAction(QStringLiteral("Hilfe"), this);
    help_action->setShortcut(QKeySequence(Qt::Key_F1));
    help_action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(help_action, &QAction::triggered, this, &MasterDataDialog::show_help);
    addAction(help_action);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    auto* v = new QVBoxLayout(this);
    v->addWidget(front_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(general_help_);
    buttons->addStretch();
    buttons->addWidget(help_);
    buttons->addWidget(close_);
    v->addLayout(buttons);
    resize(820, 600);

    connect(tabs_, &QTabWidget::currentChanged, this, &MasterDataDialog::show_page);

    // the record rules tell the dialog
    dm_.hooks.master_close_enabled = [this](bool on) { close_->setEnabled(on); };
    // These hooks capture this, so the destructor must reset them before the dialog goes away, or
    // the data module would call into a deleted dialog.
    dm_.hooks.master_occasion_grid_readonly = [this] { pages_[PageAnlass]->set_editable(false); };
    dm_.hooks.master_fields_browse = [this] {
        if (MasterPageWidget* p = page(current_page()))
            p->set_editable(false);
    };
    dm_.hooks.focus_group_grid = [this] {
        if (QWidget* g = pages_[PageGruppen]->grid())
            g->setFocus();
    };
}

MasterDataDialog::~MasterDataDialog() {
    dm_.hooks.master_close_enabled = nullptr;
    dm_.hooks.master_occasion_grid_readonly = nullptr;
    dm_.hooks.master_fields_browse = nullptr;
    dm_.hooks.focus_group_grid = nullptr;
}

int MasterDataDialog::current_page() const {
    return tabs_->currentIndex();
}

// Any index outside the pages, including the -1 that forces a fresh preparation, gives null, so
// callers can test the result instead of the index.
MasterPageWidget* MasterDataDialog::page(int index) const {
    return index >= 0 && index < pages_.size() ? pages_[index] : nullptr;
}

// While a mode panel is shown, its help page takes precedence over the tab's.
QString MasterDataDialog::help_topic() const {
    if (panel_)
        return panel_->help_page();
    return master_page_help(current_page());
}

void MasterDataDialog::set_colours(int reg_farbe, int grid_farbe) {
    reg_farbe_ = reg_farbe;
    grid_farbe_ = grid_farbe;
}

void MasterDataDialog::paint_tabs(const QColor& colour) {
    tab_colour_ = colour;
    tabs_->setStyleSheet(tab_style_sheet(colour));
}

void MasterDataDialog::refresh_lists() {
    for (MasterPageWidget* p : pages_) {
        try {
            p->lists_changed();
        } catch (const DbError& e) {
            port_.error(e.text());
        }
    }
}

// Resets the dialog to its tab face with everything enabled, so an earlier exec_mode or close
// leaves no trace on the next showing.
void MasterDataDialog::prepare_show() {
    setWindowTitle(QStringLiteral("Stammdaten"));
    front_->setCurrentWidget(tabs_);
    tabs_->tabBar()->setEnabled(true);
    general_help_->setVisible(true);
    close_->setEnabled(true);
    closing_ = false;
    Cursor& u = dm_.T_Stamm1;
    const bool user = u.is_open() && !u.is_empty();
    // With no open or no non-empty user table, the defaults apply. A null Reg_Farbe gives
    // 0x990000. A Grid_Farbe that is not above 0 falls back to the data module's field colour, so
    // a stored 0 is kept for Reg_Farbe but not for Grid_Farbe.
    set_colours(user && !u.is_null(u"Reg_Farbe") ? u.as_int(u"Reg_Farbe") : 0x990000,
                user && u.as_int(u"Grid_Farbe") > 0 ? u.as_int(u"Grid_Farbe") : dm_.field_colour);
    paint_tabs(from_windows(reg_farbe_));
    refresh_lists();
}

// index is clamped, so 99 opens the last page and -3 opens the first. The signal is blocked so
// that show_page runs exactly once below, not also from currentChanged.
int MasterDataDialog::exec_page(int index, bool edit) {
    prepare_show();
    index = qBound(0, index, int(MasterPageCount) - 1);
    {
        const QSignalBlocker block(tabs_);
        tabs_->setCurrentIndex(index);
    }
    // the page is prepared also when it was selected already
    shown_page_ = -1;
    show_page(index);
    general_help_->setVisible(index != PageEinstellungen);
    if (edit)
        pages_[index]->edit_now();
    // Modal; returns the result that close_clicked, Esc or the window's close produced.
    return exec();
}

// A null panel returns Rejected without the dialog ever showing.
int MasterDataDialog::exec_mode(ModePanel* panel) {
    if (!panel)
        return Rejected;
    prepare_show();
    if (!panel->windowTitle().isEmpty())
        setWindowTitle(panel->windowTitle());
    // The panel's previous parent is remembered so it can be handed back after the dialog closes.
    QWidget* old_parent = panel->parentWidget();
    panel_ = panel;
    panel_host_->layout()->addWidget(panel);
    panel->show();
    front_->setCurrentWidget(panel_host_);
    // The dialog takes the panel's size for the mode: the pages put away do not count.
    const QSize page_size = size();
    const QSizePolicy page_policy = tabs_->sizePolicy();
    // Ignored keeps the hidden tabs from holding the dialog at their minimum size, so adjustSize
    // fits the panel. The old policy and size are restored after exec.
    tabs_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    adjustSize();
    tabs_->tabBar()->setEnabled(false);
    general_help_->setVisible(false);
    // The panel ends the dialog with its own result. closing_ is set so that closeEvent lets the
    // close through.
    const auto conn = connect(panel, &ModePanel::finished, this, [this](int r) {
        closing_ = true;
        done(r);
    });
    if (QWidget* f = panel->first_field())
        f->setFocus();
    else
        panel->setFocus();
    const int r = exec();
    // Disconnected so that a later finished from the same panel, shown elsewhere, cannot close
    // this dialog.
    disconnect(conn);
    if (panel_) {
        panel_host_->layout()->removeWidget(panel);
        panel->hide();
        panel->setParent(old_parent);
    }
    panel_ = nullptr;
    tabs_->setSizePolicy(page_policy);
    front_->setCurrentWidget(tabs_);
    tabs_->tabBar()->setEnabled(true);
    resize(page_size);
    return r;
}

void MasterDataDialog::show_page(int index) {
    if (index == shown_page_)
        return;
    // a pending edit of the page left is stored first
    if (MasterPageWidget* from = page(shown_page_))
        from->save_pending();
    shown_page_ = index;
    general_help_->setVisible(!panel_ && index != PageEinstellungen);
    if (MasterPageWidget* p = page(index)) {
        try {
            p->prepare();
        } catch (const Abort&) {
        } catch (const DbError& e) {
            port_.error(e.text());
        }
    }
}

void MasterDataDialog::close_clicked() {
    // In panel mode, the panel alone decides; none of the page closing steps run.
    if (panel_) {
        if (panel_->may_close()) {
            closing_ = true;
            done(Rejected);
        }
        return;
    }
    // before the closing steps move the shared rate cursor
    picked_.clear();
    if (MasterPageWidget* p = page(current_page()))
        picked_ = p->picked();
    try {
        // Repaints and notifies only when store_colours reports that it stored something.
        if (store_colours(dm_, reg_farbe_, grid_farbe_)) {
            paint_tabs(from_windows(reg_farbe_));
            if (colours_stored)
                colours_stored(from_windows(reg_farbe_), grid_farbe_);
        }
        align_eurokurs(dm_);
    } catch (const Abort&) {
    } catch (const DbError& e) {
        port_.error(e.text());
    }
    if (!picking && schedule_reinit)
        schedule_reinit();
    // pending edits are stored, errors ignored
    if (MasterPageWidget* p = page(current_page()))
        p->save_pending();
    // These three pages store their pending edits on every close, besides the current page.
    for (int i : {int(PageBenutzer), int(PageAusgaben), int(PageEinstellungen)})
        pages_[i]->save_pending();
    closing_ = true;
    accept();
}

void MasterDataDialog::show_help() {
    velunda::show_help(help_topic(), this);
}

void MasterDataDialog::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_F1:
        show_help();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        e->accept(); // no default button: Enter belongs to the fields
        return;
    case Qt::Key_Escape:
        // A first Esc cancels a running page edit; only an Esc outside an edit closes the dialog,
        // and only when Close is enabled.
        if (!panel_) {
            if (MasterPageWidget* p = page(current_page()); p && p->editing()) {
                p->act(Navigator::Cancel);
                return;
            }
        }
        if (close_->isEnabled())
            close_clicked();
        return;
    default:
        QDialog::keyPressEvent(e);
    }
}

void MasterDataDialog::closeEvent(QCloseEvent* e) {
    if (closing_) {
        QDialog::closeEvent(e);
        return;
    }
    // Every close by the window frame is routed through close_clicked. While Close is disabled,
    // the window stays open.
    e->ignore();
    if (close_->isEnabled())
        close_clicked();
}

} // namespace velunda
