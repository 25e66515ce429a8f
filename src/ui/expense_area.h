#pragma once

#include "binding.h"
#include "grid_model.h"
#include "navigator.h"
#include "trip_service.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTableView>

namespace velunda {

class DataModule;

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
    // The hospitality panel beside a narrowed grid, with the receipt's details; the occasion
    // field takes the keys.
    void show_hospitality(const TripService::Hospitality& h);
    TripService::Hospitality hospitality() const;
    // Empties the panel and hides it; true when it was shown.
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

    QTabBar* tabs;
    QStackedWidget* stack;
    QWidget* grid_page;
    QTableView* grid;
    CursorGridModel* receipts;
    Navigator* expense_nav;
    QPushButton* expense_help;
    QTableView* list;
    CursorGridModel* list_model;
    QAction* clear_amounts; // "Beträge löschen"

signals:
    void hospitality_ok();
    void hospitality_cancel();

private:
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
