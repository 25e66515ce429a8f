#pragma once

#include "binding.h"
#include "grid_model.h"
#include "navigator.h"

#include <QGridLayout>
#include <QHash>
#include <QWidget>
#include <initializer_list>

class QCheckBox;
class QLabel;
class QStackedWidget;
class QTableView;

namespace velunda {

class MasterDataDialog;

// One page of the master-data dialog: a table object shown as a form, a grid, or a form with a
// list behind a "&Liste" box, with its navigator. Fields accept input only while the record is
// inserted or edited.
class MasterPageWidget : public QWidget {
    Q_OBJECT
public:
    MasterPageWidget(MasterDataDialog& dlg, int index, Cursor& c);

    int index() const { return index_; }
    Cursor& cursor() const { return c_; }
    Navigator* navigator() const { return nav_; }
    QTableView* grid() const { return grid_; }
    QLabel* count_label() const { return count_; }
    QCheckBox* list_box() const { return list_box_; }
    bool editing() const { return c_.is_open() && c_.editing(); }

    // Showing the page: selection and position as the main window suggests, then browsing.
    virtual void prepare();
    // Leaving the page or closing: a pending edit is stored, errors ignored.
    void save_pending();
    // A navigator button (Navigator::Btn).
    void act(int button);
    // Edits the record at once (the user-data check opens the user page so).
    void edit_now() { act(Navigator::Edit); }
    // The value a pick button of the trip form takes from this page; empty when none.
    virtual QString picked() const { return {}; }
    // The dialog's lists were filled again.
    virtual void lists_changed() {}
    // Shows the record again (after a change by a rule).
    void read();
    void set_editable(bool on);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    // Before the record is stored: false keeps it in edit (the page said why).
    virtual bool before_save() { return true; }
    virtual void after_save() {}
    virtual void after_move() {}
    virtual void editable_changed(bool) {}
    // The field Enter goes to from `from`; null: the next one.
    QHash<QWidget*, QWidget*> enter_to;

    Binding* bind(const QString& field, QWidget* w, Binding::Kind kind);
    // Captioned fields placed one per row of `g` from the top, each bound to its column:
    // `auto row = rows(g); row(caption, widget, column, kind)` gives the widget back.
    auto rows(QGridLayout* g) {
        return [this, g, r = 0]<class W>(const QString& caption, W* w, const char* field,
                                         Binding::Kind kind) mutable -> W* {
            place_row(g, r++, caption, w, field, kind);
            return w;
        };
    }
    void place_row(QGridLayout* g, int row, const QString& caption, QWidget* w, const char* field,
                   Binding::Kind kind);
    void make_navigator(std::initializer_list<Navigator::Btn> buttons);
    QTableView* make_grid(const QVector<CursorGridModel::Column>& columns);
    QLabel* make_count();
    // A "&Liste" box that switches between `form` and the grid.
    QWidget* form_or_list(QWidget* form);
    void update_count();
    bool run(const std::function<void()>& op); // false when abandoned or failed

    MasterDataDialog& dlg_;
    int index_;
    Cursor& c_;
    Bindings bindings_;
    QList<QWidget*> fields_;
    Navigator* nav_ = nullptr;
    QTableView* grid_ = nullptr;
    CursorGridModel* model_ = nullptr;
    QLabel* count_ = nullptr;
    QCheckBox* list_box_ = nullptr;
    QStackedWidget* list_stack_ = nullptr;

private:
    void grid_row_changed();
    bool syncing_ = false;
};

} // namespace velunda
