#pragma once

#include "cursor.h"

#include <QAbstractTableModel>
#include <QColor>
#include <memory>
#include <optional>

namespace velunda {

// Presents the selection of a table object to a QTableView. Rows are read through a private
// read-only view on the same table (same filter and order), so painting never moves the table
// object; the record being edited or inserted is shown from the table object's buffer.
class CursorGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString title;
        QString field;
        bool read_only = false;
        int decimals = -1; // a number shown with this many decimals (amounts); -1: as it is
    };

    CursorGridModel(Cursor& c, QVector<Column> columns, QObject* parent = nullptr);
    ~CursorGridModel() override;

    Cursor& cursor() const { return c_; }
    const QVector<Column>& columns() const { return cols_; }
    void set_column(int i, const QString& title, const QString& field);
    int column_of(const QString& field) const;

    // Reads the selection again (after a store, a delete, a filter change).
    void reload();
    // Lets go of the table file until the next reload (the rows shown stay); the file
    // operations on the database folder need every file closed.
    void release_file() { reader_.reset(); }
    void set_editable(bool on) { editable_ = on; }
    bool editable() const { return editable_; }
    void set_column_colour(int col, const QColor& c);
    void clear_colours();

    int row_of_current() const; // the table object's record; -1 when none
    qint64 id(int row) const;
    bool move_to(int row); // puts the table object on that row (posts a pending edit)

    int rowCount(const QModelIndex& = {}) const override;
    int columnCount(const QModelIndex& = {}) const override { return cols_.size(); }
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The text a cell shows for a value of a field.
    QString display(const QString& field, const QVariant& v) const;
    // The value of text typed into a cell; ok false when the field cannot take it.
    QVariant parse(const QString& field, const QString& text, bool* ok) const;
    FieldType field_type(int col) const;
    int text_limit(int col) const; // characters a text column holds; 0: no limit
    // Texts a column shows for stored values (a country's name for its code).
    void set_shown(int col, const QHash<QString, QString>& shown) { shown_[col] = shown; }

    // Called before a cell is written; may refuse (returns false).
    std::function<bool()> before_write;

private:
    const QVector<QVariant>& row_values(int row) const;

    Cursor& c_;
    QVector<Column> cols_;
    std::unique_ptr<Cursor> reader_;
    std::vector<qint64> ids_;
    mutable std::vector<std::optional<QVector<QVariant>>> cache_;
    QVector<int> field_ix_;
    QHash<int, QColor> colours_;
    QHash<int, QHash<QString, QString>> shown_;
    bool editable_ = false;
};

// Every grid below `root` lets go of its table file: the file operations on the database
// folder (move, select, backup, restore) need every file closed.
void release_grid_files(QObject* root);

} // namespace velunda
