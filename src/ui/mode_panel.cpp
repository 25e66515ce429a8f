#include "mode_panel.h"

#include "help_viewer.h"
#include "master_data_dialog.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace velunda {

namespace {
// Closing by Esc or the window's frame asks the panel first.
class PanelDialog : public QDialog {
public:
    PanelDialog(ModePanel* panel, QWidget* parent) : QDialog(parent), panel_(panel) {}
    void reject() override {
        if (panel_->may_close())
            QDialog::reject();
    }

private:
    ModePanel* panel_;
};
} // namespace

int run_panel(ModePanel* panel, QWidget* parent) {
    // In the program a mode is a face of the master-data dialog, its page tabs put away; a panel
    // shown on its own (or while that dialog is open already) gets a small dialog of its own.
    if (MasterDataDialog* master = master_data_dialog(parent ? parent->window() : nullptr);
        master && !master->isVisible())
        return master->exec_mode(panel);
    PanelDialog dialog(panel, parent);
    dialog.setObjectName(QStringLiteral("panelDialog"));
    dialog.setWindowTitle(panel->windowTitle().isEmpty() ? QStringLiteral("Stammdaten")
                                                         : panel->windowTitle());
    QWidget* owner = panel->parentWidget();
    auto* close = new QPushButton(QStringLiteral("S&chließen"), &dialog);
    close->setAutoDefault(false);
    close->setObjectName(QStringLiteral("masterClose"));
    close->setToolTip(QStringLiteral("Schließen..."));
    auto* help = new QPushButton(QStringLiteral("Hilfe"), &dialog);
    help->setObjectName(QStringLiteral("masterHelp"));
    help->setToolTip(QStringLiteral("Hilfe zur Konfiguration des Programms"));
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(help);
    row->addWidget(close);
    auto* box = new QVBoxLayout(&dialog);
    box->addWidget(panel);
    panel->show();
    box->addLayout(row);
    const QString page = panel->help_page();
    auto show_page = [&dialog, page] { show_help(page, &dialog); };
    QObject::connect(help, &QPushButton::clicked, &dialog, show_page);
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), &dialog);
    QObject::connect(f1, &QShortcut::activated, &dialog, show_page);
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::reject); // asks the panel
    QObject::connect(panel, &ModePanel::finished, &dialog, &QDialog::done);
    if (QWidget* first = panel->first_field())
        first->setFocus();
    const int result = dialog.exec();
    box->removeWidget(panel);
    panel->hide();
    panel->setParent(owner);
    return result;
}

} // namespace velunda
