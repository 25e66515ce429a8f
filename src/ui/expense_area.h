#pragma once

#include "binding.h"
#include "grid_model.h"
#include "navigator.h"
#include "trip_service.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTableView>
#include <functional>

namespace velunda {

class DataModule;
struct WindowLook;

// The lower area "Auslagen": category tabs with the receipt grid and the hospitality panel, the
// overview with the category sums and the status list, and the trip list.
class ExpenseArea : public QWidget {
    Q_OBJECT
public:
    enum Page { GridPage, OverviewPage, ListPage, LogbookPage };
    enum Layout { Standard, HotelLayout, HospitalityLayout, AllowanceLayout };
    // receipt grid columns
    enum Col {
        BelegNr,
        Datum,
        Name,
        Land,
        Ueb,
        FP,
        MP,
        AP,
        SB,
        Bar,
        Rech,
        Waehr,
        BarConv,
        RechConv,
        MwSt,
        MwStConv,
        Zuordnung,
        Anzeige,
        ColCount
    };

    ExpenseArea(DataModule& dm, Bindings& bindings, QWidget* parent = nullptr);

    static int type_of_caption(const QString& caption); // 10 … 80; 0 for the overview
    int current_type() const;
    bool overview_shown() const;
    bool allowance_shown() const;
    void apply_layout(Layout l);
    static Layout layout_for(const QString& caption);
    void bind_currency(const QString& trip_suffix, const QString& expense_suffix,
                       const QString& symbol);
    void show_page(Page p);
    Page page() const;
    // A page of another part (the logbook) in the lower area, at its place.
    void add_page(Page p, QWidget* w);
    // The hospitality panel beside a narrowed grid, with the receipt's details; the occasion
    // field takes the keys. The grid and its navigator rest meanwhile.
    void show_hospitality(const TripService::Hospitality& h);
    TripService::Hospitality hospitality() const;
    // Empties the panel and hides it; the grid and its navigator come back as far as the
    // receipts are editable. True when it was shown.
    bool close_hospitality();
    // The status list of the overview: one remark a line.
    void clear_status();
    void add_status(const QString& line);
    // The countries the "Land" column offers and names, in the order of the station's list.
    void set_countries(const QStringList& names, const QStringList& codes);
    bool hospitality_open() const;
    // The overview tab in front, as after the start.
    void select_overview();
    // The two allowance tabs are shown when allowances are posted as receipts.
    void set_allowance_tabs(bool shown);
    void set_tabs_enabled(bool on);
    // The active tab's caption is drawn bold in the user's colour.
    void set_tab_colour(const QColor& c);
    QString tab_caption() const;
    // The column widths of the active tab's receipts.
    void apply_tab_layout();

    // ---- receipt grid
    // Receipts can be typed on a receipt tab; never on the overview or the allowance tabs.
    void set_grid_editable(bool editable);
    bool editable() const; // receipts can be typed now
    // The receipt navigator and its help button.
    void set_receipt_nav_visible(bool shown);
    // Entry columns in the edit colour, computed ones in their own; else the window's colour.
    void paint_columns(bool coloured, const WindowLook& look);
    bool focus_in_grid() const; // the grid or one of its cell editors
    void focus_grid();
    // An open cell editor hands its text to the record.
    void commit_editor();
    // The rows read again from the receipt records; the grid shows and repaints them.
    void reload_receipts();
    void refresh_cells();
    // After a receipt was stored: the rows read again, the current one kept in view.
    void reload_keeping_place();
    // The grid repaints while the calculation is not working on the receipts.
    void set_grid_updates(bool on);
    int current_row() const;
    int current_column() const;
    int row_count() const;
    int cursor_row() const; // the row of the receipt record's current record; -1 for none
    qint64 receipt_id(int row) const;
    void select_cell(int row, int column);
    void move_cursor_to(int row);
    // Keys typed into the grid (true: consumed) and into a date cell's editor; whether the
    // grid may write into its records.
    void set_grid_key_handler(std::function<bool(QKeyEvent*)> handler);
    void set_date_key_handler(std::function<bool(QWidget*, QKeyEvent*)> handler);
    void set_write_guard(std::function<bool()> may_write);
    // A view shown beside the grid on a tab of its own (the meals of the allowance tab).
    void add_beside_grid(QWidget* view);

    // ---- trip list
    // The list in front, on the current trip, with the focus.
    void show_trip_list();
    bool focus_in_list() const;
    void focus_list();

signals:
    void tab_switched(); // the user or the program chose another tab
    void page_changed(); // another page in front
    void receipt_nav_clicked(int button);
    void receipt_row_changed();     // another row of the grid became current
    void hospitality_requested();   // the "..." column clicked
    void clear_amounts_requested(); // "Beträge löschen"
    void list_trip_chosen();        // a double click on a trip of the list
    void hospitality_ok();
    void hospitality_cancel();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void list_row_to_cursor();

    QTabBar* tabs;
    QStackedWidget* stack;
    QWidget* grid_page;
    QHBoxLayout* grid_row;
    QTableView* grid;
    CursorGridModel* receipts;
    Navigator* expense_nav;
    QPushButton* expense_help;
    QTableView* list;
    CursorGridModel* list_model;
    QAction* clear_amounts; // "Beträge löschen"
    std::function<bool(QKeyEvent*)> grid_keys_;
    QWidget* hosp;
    QPlainTextEdit *hosp_anlass, *hosp_personen;
    QLineEdit* hosp_ort;
    QPushButton *hosp_ok, *hosp_cancel;
    QLabel* sums[6][2];
    QListWidget* status_list;
    QList<std::pair<Binding*, QString>> sum_bindings_;
};

// Editors of the receipt grid: pick lists for country and own share, and the date column's keys.
class ReceiptDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    std::function<bool(QWidget* editor, QKeyEvent* e)> date_key; // true: consumed
    QStringList country_names, country_codes;
    UserPort* const* port = nullptr; // where refused input is told

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    // The message that refuses the text of a cell editor; empty when the cell takes it.
    QString refusal(QWidget* editor) const;
    void tell(const QString& message) const;
};

} // namespace velunda
