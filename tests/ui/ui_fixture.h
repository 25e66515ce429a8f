#pragma once

#include "controller.h"
#include "cost_panel.h"
#include "expense_area.h"
#include "main_window.h"
#include "testdb.h"
#include "trip_form.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QToolButton>
#include <QtTest>
#include <memory>

namespace velunda::test {

// The widgets of the trip form, found by their object names as a user's script finds them.
struct FormWidgets {
    explicit FormWidgets(QWidget& form);
    DateField *datum_von, *datum_bis, *st_datum_von, *st_datum_bis;
    QLineEdit *zeit_von, *zeit_bis, *reiseziel, *entfernung, *entf_privat, *km_stand,
        *km_stand_ende, *mitfahrer_namen, *mitfahrer_zahl, *anz_frueh, *anz_mittag, *anz_abend,
        *kostenstelle;
    QComboBox *kunde, *land, *anlass, *startort, *pkw;
    QCheckBox *ue_pauschale, *st_keine_spesen, *firmen_pkw, *keine_spesen, *ganztaegig;
    QPlainTextEdit* st_bemerkung;
    QToolButton* trip_date_copy;
    Navigator *trip_nav, *station_nav;
    QLabel *trip_count, *id_label;
    QPushButton* tree_button;
};

// A fresh database with a rate set for Germany and a complete user, and the real main window
// over it after its first deferred pass. Messages are answered by the test database's script.
class UiFixture {
public:
    explicit UiFixture(const QDateTime& now = QDateTime(QDate(2026, 3, 2), QTime(10, 0)),
                       bool complete_user = true);
    ~UiFixture();

    void start(); // creates the window and runs the first deferred pass
    std::function<void(MainWindow&)> before_pass; // set-up of the window before its first pass

    TestDb db;
    std::unique_ptr<MainWindow> w;
    DataModule& dm() { return db.dm(); }
    ScriptedPort& port() { return db.port(); }
    Controller& c() { return w->ctl(); }
    FormWidgets form() { return FormWidgets(*w->findChild<TripForm*>()); }
    CostPanel& cost() { return *w->findChild<CostPanel*>(); }
    ExpenseArea& area() { return *w->findChild<ExpenseArea*>(); }
    // The receipt area's widgets by their object names.
    QTabBar* tabs();
    QTableView* grid();
    CursorGridModel* receipts(); // the grid's model
    Navigator* receipt_nav();
    QTableView* trip_list();
    QAction* clear_amounts(); // the grid's "Beträge löschen"
    Commands& cmd() { return w->commands(); }

    // Input as a user gives it.
    void click(Navigator* nav, Navigator::Btn b);
    void type(QWidget* w, const QString& text); // focus, select all, type
    void leave(QWidget* w);                     // moves the focus on with Tab
    void pick_date(DateField* d, const QDate& date);
    void choose(QComboBox* box, const QString& text); // picks a list entry by its text
    void tab(const QString& caption);
    void grid_type(int row, int col, const QString& text); // types into a cell and commits
    // Types a station's customer, destination, occasion and distance, leaving each by Tab.
    void enter_station(const QString& kunde, const QString& ziel, const QString& anlass,
                       const QString& entfernung);

    // Rate sets and customers as the master data would hold them.
    void add_rate(const QString& code, const QString& name, const QDate& from,
                  const QDate& to = {});
    void add_customer(const QString& name, const QString& ziel, const QString& land, int entf,
                      int user = 1, bool is_public = false);

    // A stored trip of user 1 with stations (from, to, customer, end odometer) and, per station,
    // receipts of the given types; returns its Reise_ID. Use before start().
    struct Station {
        QDate von, bis;
        QString kunde;
        int km_ende = 0;
        QList<int> receipts;
    };
    int add_trip(const QDate& von, const QDate& bis, const QList<Station>& stations);
    int count(Table t, const QString& filter);

    QStringList messages() { return db.port().texts(); }
};

} // namespace velunda::test
