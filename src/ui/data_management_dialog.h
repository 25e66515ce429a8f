#pragma once

#include <QDialog>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QTabWidget;
class QTableView;

namespace velunda {

class CursorGridModel;
class DataManagement;
class DataModule;
class MainWindow;

// "Datenverwaltung": a service dialog that shows any table of the database folder (in the
// technical view any table file) as a grid and as a form, filters it with the filter language,
// counts it, exports and imports it as text, carries an old table file into the current table
// and rebuilds its indexes. It bypasses the record rules of the table it shows.
class DataManagementDialog : public QDialog {
    Q_OBJECT
public:
    DataManagementDialog(DataModule& dm, bool technical_view, QWidget* parent = nullptr);
    ~DataManagementDialog() override;

    // File dialogs; tests put answers in their place. Empty: cancelled.
    std::function<QString(const QString& title, const QString& filter)> choose_open_file;
    std::function<QString(const QString& title)> choose_save_file;
    // After the indexes were rebuilt the program ends.
    std::function<void()> end_program;

    void open_table(const QString& path);

protected:
    void done(int r) override;

private:
    void open_selected();
    void count();
    void set_filter();
    void export_table();
    void import_table();
    void fill_from();
    void rebuild_indexes();
    void build_fields();
    void show_fields();
    void write_field(const QString& name, const QVariant& value);
    void move(int how);
    void guarded(const std::function<void()>& f);

    DataModule& dm_;
    std::unique_ptr<DataManagement> dmg_;
    std::unique_ptr<CursorGridModel> model_;
    QComboBox* tables_;
    QCheckBox* delete_indexes_;
    QComboBox* indexes_;
    QLineEdit* filter_;
    QLabel* count_;
    QLineEdit* separator_;
    QTabWidget* pages_;
    QTableView* grid_;
    QScrollArea* fields_area_;
    QWidget* fields_ = nullptr;
};

// The menu entry "Datenverwaltung" (shown in service mode): opens the dialog after the log-in
// of user 1 when user 1 has a password.
void wire_data_management(MainWindow& window, DataModule& dm);

} // namespace velunda
