/*
 * Builds the rate-update page and runs one of its two actions. prepare() picks the mode each time
 * the page is shown: while the table named by DataModule::delivered_rate_table() is a readable
 * file, the file row and the three check boxes are hidden and the action button replaces the rate
 * table with it; otherwise the button merges the chosen update file using the options of the check
 * boxes. act() dispatches on replacing_, which only prepare() sets. Both actions run under a wait
 * cursor, report a DbError through the data module's port, and set changed_ once the table really
 * changed.
 */
#include "rate_update_panel.h"

#include "datamodule.h"
#include "rate_update.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace velunda {

// The && keeps open() from being tried unless the path is a regular file, so a directory or a
// missing path gives false; the QFile closes again when it leaves scope.
bool delivered_table_usable(const QString& path) {
    QFile f(path);
    return QFileInfo(path).isFile() && f.open(QIODevice::ReadOnly);
}

// The constructor ends with prepare() so the page opens in the right mode, and the status label
// reserves two text lines because the replace message spans two lines.
RateUpdatePanel::RateUpdatePanel(DataModule& dm, QWidget* parent) : ModePanel(parent), dm_(dm) {
    setObjectName(QStringLiteral("rateUpdatePanel"));
    setWindowTitle(title());
    auto* v = new QVBoxLayout(this);
    auto* heading = new QLabel(title(), this);
    heading->setObjectName(QStringLiteral("heading"));
    QFont f = heading->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    heading->setFont(f);
    v->addWidget(heading);
    auto* row = new QHBoxLayout;
    file_label_ = new QLabel(QStringLiteral("Update-Datei"), this);
    file_ = new QLineEdit(this);
    file_->setObjectName(QStringLiteral("updateFile"));
    file_label_->setBuddy(file_);
    browse_ = new QToolButton(this);
    browse_->setObjectName(QStringLiteral("browse"));
    browse_->setText(QStringLiteral("..."));
    connect(browse_, &QToolButton::clicked, this, &RateUpdatePanel::browse);
    row->addWidget(file_label_);
    row->addWidget(file_, 1);
    row->addWidget(browse_);
    v->addLayout(row);
    // Every box starts checked, so by default a merge updates existing rates, adds new ones and
    // sets the retire option.
    auto box = [&](const char* text, const char* name) {
        auto* b = new QCheckBox(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setChecked(true);
        v->addWidget(b);
        return b;
    };
    update_ = box("Aktualisiere vorhandene Spesensätze", "updateExisting");
    add_ = box("Füge neue Spesensätze hinzu", "addNew");
    retire_ = box("Lösche Updatedatei nach Aktualisierung", "retire");
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("rateStatus"));
    status_->setMinimumHeight(status_->fontMetrics().height() * 2);
    v->addWidget(status_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    action_ = new QPushButton(this);
    action_->setObjectName(QStringLiteral("action"));
    // Neither button is auto-default, so Enter in the file field presses neither.
    action_->setAutoDefault(false);
    connect(action_, &QPushButton::clicked, this, &RateUpdatePanel::act);
    buttons->addWidget(action_);
    auto* close = new QPushButton(QStringLiteral("S&chließen"), this);
    close->setObjectName(QStringLiteral("schliessen"));
    close->setToolTip(QStringLiteral("Schließen..."));
    close->setAutoDefault(false);
    // Closing always emits finished(0); callers learn about changes from changed(), not from this
    // code.
    connect(close, &QPushButton::clicked, this, [this] { emit finished(0); });
    buttons->addWidget(close);
    v->addLayout(buttons);
    v->addStretch();
    prepare();
}

QString RateUpdatePanel::help_page() const {
    return QStringLiteral("AktualisierungvonReisepauschalen.html");
}

// In replace mode the file field is hidden, so focus goes to the action button instead.
QWidget* RateUpdatePanel::first_field() {
    return replacing_ ? static_cast<QWidget*>(action_) : static_cast<QWidget*>(file_);
}

// prepare() can run again on a shown page: it clears the old status and re-enables a button that
// an earlier run may have disabled before deciding the mode afresh.
void RateUpdatePanel::prepare() {
    status_->clear();
    action_->setEnabled(true);
    replacing_ = delivered_table_usable(dm_.delivered_rate_table());
    for (QWidget* w :
         std::initializer_list<QWidget*>{file_label_, file_, browse_, update_, add_, retire_})
        w->setVisible(!replacing_);
    if (replacing_) {
        action_->setText(QStringLiteral("Er&setzen"));
        status_->setText(QStringLiteral("Klicken Sie zur Übernahme der Spesendatei\r\nauf den "
                                        "Button 'Ersetzen'."));
        return;
    }
    action_->setText(QStringLiteral("Aktuali&sieren"));
    const QString waiting = dm_.folders.program + QStringLiteral("spesen.upd");
    // The field is emptied when no spesen.upd waits in the program folder, so a path from an
    // earlier showing does not linger.
    file_->setText(QFileInfo::exists(waiting) ? waiting : QString());
}

void RateUpdatePanel::act() {
    if (replacing_)
        replace();
    else
        merge();
}

void RateUpdatePanel::merge() {
    RateUpdateOptions o;
    o.update_existing = update_->isChecked();
    o.add_new = add_->isChecked();
    o.retire = retire_->isChecked();
    // The import runs without returning to the event loop, so the label is repainted at once;
    // setText alone would show nothing until the end.
    o.label = [this](const QString& t) {
        status_->setText(t);
        status_->repaint();
    };
    QApplication::setOverrideCursor(Qt::WaitCursor);
    RateUpdateResult r;
    try {
        r = Spesen_importieren(dm_, file_->text().trimmed(), o);
    } catch (const DbError& e) {
        QApplication::restoreOverrideCursor();
        dm_.port().error(e.text());
        return;
    }
    QApplication::restoreOverrideCursor();
    status_->setText(r.label);
    action_->setEnabled(r.action_enabled);
    // changed_ only accumulates: a first merge that inserted 3 rates followed by one with 0
    // inserted and 0 updated still leaves it true.
    changed_ = changed_ || r.inserted > 0 || r.updated > 0;
}

void RateUpdatePanel::replace() {
    const QString source = dm_.delivered_rate_table();
    // what was offered may have gone since the page was shown
    if (!delivered_table_usable(source)) {
        // prepare() now finds no usable table and switches the page to merge mode instead of
        // replacing.
        prepare();
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    RateReplaceResult r;
    try {
        r = Spesen_ersetzen(dm_, source, true);
    } catch (const DbError& e) {
        QApplication::restoreOverrideCursor();
        dm_.port().error(e.text());
        return;
    }
    QApplication::restoreOverrideCursor();
    if (!r.ok)
        return; // the replacement said why
    changed_ = true;
    status_->setText(r.label);
    // The button stays disabled after a successful replacement so the same table is not applied
    // twice; only prepare() enables it again.
    action_->setEnabled(false);
}

void RateUpdatePanel::browse() {
    QString name;
    // The choose_file hook stands in for the dialog; the dialog itself starts at the path already
    // in the field.
    if (choose_file) {
        name = choose_file(this);
    } else {
        name = QFileDialog::getOpenFileName(this, QStringLiteral("Spesensätze aktualisieren"),
                                            file_->text(),
                                            QStringLiteral("Spesen-Update (*.upd);;alle Dateien "
                                                           "(*.*)"));
    }
    // A cancelled choice returns an empty name and keeps the previous path.
    if (!name.isEmpty())
        file_->setText(name);
}

} // namespace velunda
