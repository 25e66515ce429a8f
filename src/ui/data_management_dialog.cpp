/*
 * Provides a maintenance dialog over one table at a time. The user picks a table file,
 * `DataManagement` opens it (optionally dropping its indexes) and exposes a cursor. That cursor is
 * shown both in a grid through a `CursorGridModel` and on a page with one entry control per
 * column. Selecting a grid row moves the cursor and refreshes the field page, while edits on the
 * field page are posted straight to the cursor's record. Before the cursor is reopened or
 * refilled, the grid's model is detached and destroyed. `wire_data_management` enables the menu
 * action, asks for user 1's password and runs the dialog modally.
 */
#include "data_management_dialog.h"

#include "admin_login.h"
#include "data_management.h"
#include "datamodule.h"
#include "grid_model.h"
#include "main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace velunda {

namespace {

QPushButton* button(QWidget* parent, const QString& text, const char* name) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// Type names shown in a field's tooltip; `Logical` shows as "Boolean" and `Blob` as "Memo", and
// any value outside the switch gives an empty string.
QString type_name(FieldType t) {
    switch (t) {
    case FieldType::AutoInc:
        return QStringLiteral("Autoinc");
    case FieldType::Integer:
        return QStringLiteral("Integer");
    case FieldType::String:
        return QStringLiteral("String");
    case FieldType::Float:
        return QStringLiteral("Float");
    case FieldType::Currency:
        return QStringLiteral("Currency");
    case FieldType::Date:
        return QStringLiteral("Date");
    case FieldType::Time:
        return QStringLiteral("Time");
    case FieldType::DateTime:
        return QStringLiteral("DateTime");
    case FieldType::Logical:
        return QStringLiteral("Boolean");
    case FieldType::Blob:
        return QStringLiteral("Memo");
    }
    return {};
}

} // namespace

DataManagementDialog::DataManagementDialog(DataModule& dm, bool technical_view, QWidget* parent)
    : QDialog(parent), dm_(dm), dmg_(std::make_unique<DataManagement>(dm)) {
    setObjectName(QStringLiteral("datenverwaltungDialog"));
    setWindowTitle(QStringLiteral("Datenverwaltung"));
    tables_ = new QComboBox(this);
    tables_->setObjectName(QStringLiteral("tabellen"));
    tables_->addItems(data_management_files());
    // With no selection at start, nothing is open until the user activates an entry.
    tables_->setCurrentIndex(-1);
    auto* view_file = button(this, QStringLiteral("Datei anschauen"), "dateiAnschauen");
    // Only in the technical view can any `.db` file be opened directly.
    view_file->setVisible(technical_view);
    delete_indexes_ = new QCheckBox(QStringLiteral("Lösche Indices"), this);
    delete_indexes_->setObjectName(QStringLiteral("loescheIndices"));
    auto* rebuild = button(this, QStringLiteral("löschen"), "indexLoeschen");
    rebuild->setToolTip(QStringLiteral("Indizes der Tabelle neu aufbauen (beendet das Programm)"));
    indexes_ = new QComboBox(this);
    indexes_->setObjectName(QStringLiteral("indizes"));
    filter_ = new QLineEdit(this);
    filter_->setObjectName(QStringLiteral("filter"));
    auto* set = button(this, QStringLiteral("setzen"), "setzen");
    auto* zaehlen = button(this, QStringLiteral("zählen"), "zaehlen");
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("anzahl"));
    separator_ = new QLineEdit(this);
    separator_->setObjectName(QStringLiteral("trennzeichen"));
    // The separator, at most two characters, is passed as typed to export and import.
    separator_->setMaxLength(2);
    separator_->setMaximumWidth(40);
    auto* exp = button(this, QStringLiteral("Exportiere Tabelle"), "exportiere");
    auto* imp = button(this, QStringLiteral("Importiere Tabelle"), "importiere");
    auto* fill = button(this, QStringLiteral("Fülle aus Tabelle"), "fuelle");
    fill->setToolTip(QStringLiteral("Erst neue Tabelle in Drop-Down auswählen, \r\ndann über "
                                    "'Fülle aus Tabelle' die alte Tabelle suchen.\r\nKEINE "
                                    "FEHLERBEHANDLUNG!!"));
    auto* resize_columns = button(this, QStringLiteral("Resize"), "resize");
    auto* close = button(this, QStringLiteral("S&chließen"), "schliessen");

    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("seiten"));
    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("grid"));
    fields_area_ = new QScrollArea(this);
    fields_area_->setObjectName(QStringLiteral("datenfelder"));
    fields_area_->setWidgetResizable(true);
    fields_area_->verticalScrollBar()->setSingleStep(10);
    pages_->addTab(grid_, QStringLiteral("Tabelle"));
    auto* field_page = new QWidget(this);
    auto* nav = new QHBoxLayout;
    const std::pair<const char*, const char*> moves[] = {
        {"|<", "navErster"}, {"<", "navZurueck"}, {">", "navVor"}, {">|", "navLetzter"}};
    // The index `i` of each button is the argument to `move`: 0 first, 1 prior, 2 next, 3 last.
    for (int i = 0; i < 4; ++i) {
        auto* b = button(field_page, QString::fromLatin1(moves[i].first), moves[i].second);
        connect(b, &QPushButton::clicked, this, [this, i] { move(i); });
        nav->addWidget(b);
    }
    nav->addStretch();
    auto* fp = new QVBoxLayout(field_page);
    fp->addLayout(nav);
    fp->addWidget(fields_area_);
    pages_->addTab(field_page, QStringLiteral("Datenfelder"));

    auto* top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("Tabelle"), this), 0, 0);
    top->addWidget(tables_, 0, 1);
    top->addWidget(rebuild, 0, 2);
    top->addWidget(view_file, 0, 3);
    top->addWidget(delete_indexes_, 0, 4);
    top->addWidget(new QLabel(QStringLiteral("Indizes"), this), 1, 0);
    top->addWidget(indexes_, 1, 1, 1, 2);
    top->addWidget(new QLabel(QStringLiteral("Filter"), this), 2, 0);
    top->addWidget(filter_, 2, 1, 1, 3);
    top->addWidget(set, 2, 4);
    top->addWidget(zaehlen, 3, 0);
    top->addWidget(count_, 3, 1);
    top->addWidget(new QLabel(QStringLiteral("Trennzeichen"), this), 3, 2);
    top->addWidget(separator_, 3, 3);
    auto* actions = new QHBoxLayout;
    for (QPushButton* b : {exp, imp, fill, resize_columns})
        actions->addWidget(b);
    actions->addStretch();
    actions->addWidget(close);
    auto* box = new QVBoxLayout(this);
    box->addLayout(top);
    box->addLayout(actions);
    box->addWidget(pages_, 1);
    resize(900, 600);

    // File choosers are function members; by default opening starts in the database folder and
    // saving in the temp folder.
    choose_open_file = [this](const QString& title, const QString& filter) {
        return QFileDialog::getOpenFileName(this, title, dm_.folders.database, filter);
    };
    choose_save_file = [this](const QString& title) {
        return QFileDialog::getSaveFileName(this, title, dm_.folders.temp);
    };

    // `activated` fires only on a user choice, not on programmatic index changes.
    connect(tables_, &QComboBox::activated, this, [this] { guarded([this] { open_selected(); }); });
    connect(view_file, &QPushButton::clicked, this, [this] {
        const QString f =
            choose_open_file(QStringLiteral("Datenbank öffnen"), QStringLiteral("DB (*.db)"));
        if (!f.isEmpty())
            guarded([&] { open_table(f); });
    });
    // After the cursor's index changes, the grid is reloaded so the new order shows.
    connect(indexes_, &QComboBox::activated, this, [this] {
        guarded([this] {
            dmg_->set_index(indexes_->currentText());
            if (model_)
                model_->reload();
        });
    });
    connect(set, &QPushButton::clicked, this, [this] { guarded([this] { set_filter(); }); });
    connect(zaehlen, &QPushButton::clicked, this, [this] { count(); });
    // Switching tabs refreshes the count and the field page, so the fields show the record the
    // grid left current.
    connect(pages_, &QTabWidget::currentChanged, this, [this] {
        count();
        show_fields();
    });
    connect(exp, &QPushButton::clicked, this, [this] { guarded([this] { export_table(); }); });
    connect(imp, &QPushButton::clicked, this, [this] { guarded([this] { import_table(); }); });
    connect(fill, &QPushButton::clicked, this, [this] { guarded([this] { fill_from(); }); });
    connect(resize_columns, &QPushButton::clicked, grid_, &QTableView::resizeColumnsToContents);
    connect(rebuild, &QPushButton::clicked, this,
            [this] { guarded([this] { rebuild_indexes(); }); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    count();
}

DataManagementDialog::~DataManagementDialog() = default;

// `DbError` is shown through the data module's port and `Abort` ends the command silently; any
// other exception passes on.
void DataManagementDialog::guarded(const std::function<void()>& f) {
    try {
        f();
    } catch (const DbError& e) {
        dm_.port().error(e.text());
    } catch (const Abort&) {
    }
}

// An entry with no matching table leaves the current table as it is.
void DataManagementDialog::open_selected() {
    Table t;
    if (table_for_file(tables_->currentText(), t))
        open_table(dm_.table_path(t));
}

// The model is detached from the view before it is destroyed, and the field page is removed,
// before the cursor is reopened. The checkbox is read once and decides both how the file is opened
// and whether the index list is filled.
void DataManagementDialog::open_table(const QString& path) {
    grid_->setModel(nullptr);
    model_.reset();
    delete fields_;
    fields_ = nullptr;
    const bool delete_indexes = delete_indexes_->isChecked();
    dmg_->open(path, delete_indexes);
    Cursor& c = dmg_->cursor();
    QVector<CursorGridModel::Column> cols;
    for (const FieldDef& f : c.def().fields)
        cols.append({f.name, f.name, f.type == FieldType::AutoInc});
    model_ = std::make_unique<CursorGridModel>(c, cols);
    model_->set_editable(true);
    grid_->setModel(model_.get());
    // Wide columns are capped at 120 pixels so one long column cannot push the others out of view.
    for (int i = 0; i < cols.size(); ++i)
        if (grid_->columnWidth(i) > 120)
            grid_->setColumnWidth(i, 120);
    // `setModel` creates a new selection model, so this connection must follow it.
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& now) {
                guarded([&] {
                    if (model_ && now.isValid())
                        model_->move_to(now.row());
                    show_fields();
                });
            });
    indexes_->clear();
    // With the indexes dropped, the index list stays empty.
    if (!delete_indexes) {
        indexes_->addItems(dmg_->index_fields());
        indexes_->setCurrentText(c.index_fields());
    }
    filter_->setText(c.filter());
    build_fields();
    count();
}

void DataManagementDialog::count() {
    count_->setText(dmg_->count_text());
}

void DataManagementDialog::set_filter() {
    if (!dmg_->is_open())
        return;
    dmg_->set_filter(filter_->text());
    model_->reload();
    count();
    show_fields();
}

void DataManagementDialog::export_table() {
    // A table without columns is not exported.
    if (!dmg_->is_open() || dmg_->cursor().field_count() == 0)
        return;
    const QString file = choose_save_file(QStringLiteral("Exportiere Tabelle"));
    if (file.isEmpty())
        return;
    dmg_->export_to(file, separator_->text());
    model_->reload();
}

void DataManagementDialog::import_table() {
    if (!dmg_->is_open())
        return;
    const QString file =
        choose_open_file(QStringLiteral("Importiere Tabelle"), QStringLiteral("Text (*.*)"));
    if (file.isEmpty())
        return;
    // The wait cursor is restored on both paths. On failure the grid is reloaded to show what the
    // table now holds, and the error is rethrown for `guarded` to report.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        dmg_->import_from(file, separator_->text());
    } catch (...) {
        QApplication::restoreOverrideCursor();
        model_->reload();
        throw;
    }
    QApplication::restoreOverrideCursor();
    model_->reload();
    count();
}

void DataManagementDialog::fill_from() {
    Table t;
    // Only tables for which `offers_takeover` holds can be filled; the target is the table chosen
    // in the drop-down.
    if (!table_for_file(tables_->currentText(), t) || !DataManagement::offers_takeover(t))
        return;
    const QString file =
        choose_open_file(QStringLiteral("Datenbank öffnen"), QStringLiteral("DB (*.db)"));
    if (file.isEmpty())
        return;
    grid_->setModel(nullptr);
    model_.reset();
    dmg_->fill_from(t, file);
    // After filling, the table is reopened from its usual path so grid and fields show the new
    // contents.
    open_selected();
}

void DataManagementDialog::rebuild_indexes() {
    if (!dmg_->is_open())
        return;
    grid_->setModel(nullptr);
    model_.reset();
    dmg_->rebuild_indexes();
    // The dialog is accepted first; `end_program`, when set, then closes the main window, as the
    // tooltip announces.
    accept();
    if (end_program)
        end_program();
}

// One entry control per column below the previous one, labelled with the column's name.
void DataManagementDialog::build_fields() {
    // The previous page is deleted before a new one is built, so the objects it finds by name
    // belong to the current table only.
    delete fields_;
    fields_ = new QWidget;
    auto* form = new QFormLayout(fields_);
    form->setLabelAlignment(Qt::AlignRight);
    const Cursor& c = dmg_->cursor();
    for (const FieldDef& f : c.def().fields) {
        QWidget* w = nullptr;
        const QString name = QStringLiteral("feld_") + f.name;
        if (f.type == FieldType::Logical) {
            auto* b = new QCheckBox(fields_);
            connect(b, &QCheckBox::clicked, this,
                    [this, n = f.name](bool on) { write_field(n, on); });
            w = b;
        } else if (f.type == FieldType::Blob) {
            auto* m = new QPlainTextEdit(fields_);
            m->setFixedSize(200, 84);
            m->setLineWrapMode(QPlainTextEdit::WidgetWidth);
            w = m;
        } else {
            auto* e = new QLineEdit(fields_);
            int width = 100;
            // Strings get 8 pixels per character, capped at 60 characters, with 100 as the
            // minimum: size 5 gives 100, size 20 gives 160, size 200 gives 480. Dates get 85 and
            // every other type 100.
            if (f.type == FieldType::String)
                width = std::max(100, 8 * std::min(f.size, 60));
            else if (f.type == FieldType::Date)
                width = 85;
            e->setFixedWidth(width);
            e->setReadOnly(f.type == FieldType::AutoInc);
            if (f.type == FieldType::String && f.size > 0)
                e->setMaxLength(f.size);
            // `editingFinished` also fires when the focus merely passes through. The modified flag
            // keeps an untouched field from being written, and clearing it stops a repeat write.
            connect(e, &QLineEdit::editingFinished, this, [this, e, n = f.name] {
                if (e->isModified())
                    write_field(n, e->text());
                e->setModified(false);
            });
            w = e;
        }
        w->setObjectName(name);
        // The first `arg` fills %1 (both places) and %2, then %3 and %4 follow. A String column
        // "Ort" of size 30 shows "Ort", "feld_Ort", "Größe: 30", "String", "Ort".
        w->setToolTip(QStringLiteral("%1\n%2\nGröße: %3\n%4\n%1")
                          .arg(f.name, name)
                          .arg(f.size)
                          .arg(type_name(f.type)));
        form->addRow(f.name + QStringLiteral(" :"), w);
    }
    fields_area_->setWidget(fields_);
    show_fields();
}

void DataManagementDialog::show_fields() {
    if (!fields_ || !dmg_->is_open())
        return;
    const Cursor& c = dmg_->cursor();
    // A zero row id or end of file means there is no current record, and every control is cleared.
    // Line edits show the cursor's string form of the value.
    const bool any = c.row_id() != 0 && !c.eof();
    for (const FieldDef& f : c.def().fields) {
        QWidget* w = fields_->findChild<QWidget*>(QStringLiteral("feld_") + f.name);
        const QVariant v = any ? c.value(f.name) : QVariant();
        if (auto* b = qobject_cast<QCheckBox*>(w))
            b->setChecked(v.toBool());
        else if (auto* m = qobject_cast<QPlainTextEdit*>(w))
            m->setPlainText(v.toString());
        else if (auto* e = qobject_cast<QLineEdit*>(w))
            e->setText(any ? c.as_string(f.name) : QString());
    }
}

// Nothing is written without a current record. If setting or posting fails, the edit is cancelled
// so the cursor does not stay in edit mode, and the error goes on to `guarded`. The controls are
// refreshed afterwards and show the stored value, which is the old one after a failure.
void DataManagementDialog::write_field(const QString& name, const QVariant& value) {
    guarded([&] {
        Cursor& c = dmg_->cursor();
        if (c.row_id() == 0)
            return;
        c.edit();
        try {
            c.set_value(name, value);
            c.post();
        } catch (...) {
            c.cancel();
            throw;
        }
        model_->reload();
    });
    show_fields();
}

void DataManagementDialog::move(int how) {
    guarded([&] {
        Cursor& c = dmg_->cursor();
        if (!c.is_open())
            return;
        // Any value other than 0, 1 or 2 goes to the last record.
        switch (how) {
        case 0:
            c.first();
            break;
        case 1:
            c.prior();
            break;
        case 2:
            c.next();
            break;
        default:
            c.last();
        }
        model_->reload();
    });
    show_fields();
}

// Every way of closing passes through here. The model and field page go before the dialog and its
// `DataManagement`, and an open cursor's index fields are reset to none.
void DataManagementDialog::done(int r) {
    grid_->setModel(nullptr);
    model_.reset();
    delete fields_;
    fields_ = nullptr;
    if (dmg_->is_open())
        dmg_->cursor().set_index_fields({});
    QDialog::done(r);
}

void wire_data_management(MainWindow& w, DataModule& dm) {
    QAction* a = w.findChild<QAction*>(QStringLiteral("datenverwaltung"));
    // Without an action of that name nothing is wired.
    if (!a)
        return;
    a->setEnabled(true);
    QObject::connect(a, &QAction::triggered, &w, [&w, &dm] {
        // Cancelling the password prompt yields no password, which is passed to `log_in_user1` as
        // `std::nullopt`; the dialog opens only when the login succeeds.
        const bool allowed = log_in_user1(dm, [&w]() -> std::optional<QString> {
            bool ok = false;
            const QString p = QInputDialog::getText(&w, QStringLiteral("Benutzer anmelden"),
                                                    QStringLiteral("Passwort des Benutzers 1:"),
                                                    QLineEdit::Password, {}, &ok);
            return ok ? std::optional<QString>(p) : std::nullopt;
        });
        if (!allowed)
            return;
        DataManagementDialog d(dm, w.ctl().technical_view(), &w);
        d.end_program = [&w] { w.close(); };
        d.exec();
        // The main window is redrawn after the dialog closes, since the tables may have changed
        // under its cursors.
        w.ctl().refresh_display();
    });
}

} // namespace velunda
