// A table control: rows of cells under column titles, sorted by a click on a column's title, with
// one column that may draw a small line of timed values in each cell (a sparkline). Rows keep the
// number they were inserted under however the view is sorted, so the program addresses a row by
// what it holds and never by where it stands; a double-click tells that number.
//
// Every change notes only the cell it touches, and a cell set to what it already holds notes
// nothing, so a table refreshed once a second with mostly unchanged values costs little.
#pragma once

#include <QAbstractTableModel>
#include <QBasicTimer>
#include <QSortFilterProxyModel>
#include <QTableView>

#include <vector>

namespace platform::ui {

// One cell: the text shown, the number it sorts by (when it has one, else it sorts by its
// text), and the points of its sparkline with the time span they are drawn across.
struct TableCell {
    QString text;
    bool hasKey = false;
    double key = 0.0;
    std::vector<QPointF> sparkline;  // (time, value), oldest first
    double from = 0.0;
    double to = 0.0;
};

class TableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TableModel(QObject *parent = nullptr) : QAbstractTableModel(parent) {}

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void setTitles(const QStringList &titles);
    const QStringList &titles() const { return titles_; }
    void insertRowsAt(int position, int count);
    void removeRowsAt(int position, int count);
    const TableCell &cell(int row, int column) const;
    // Replaces a cell; notes the change only when it differs.
    void setCell(int row, int column, TableCell cell);
    // Whether `a` sorts before `b` in an ascending sort: cells with a number by it, before cells
    // of text only, which sort by their text with empty ones last.
    static bool before(const TableCell &a, const TableCell &b);

private:
    QStringList titles_;
    std::vector<std::vector<TableCell>> rows_;
};

// Orders the rows by TableModel::before; rows that tie keep the order they were inserted in.
class RowSorter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit RowSorter(TableModel &model, QObject *parent = nullptr);

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    const TableModel &model_;
};

class TableControl : public QTableView {
    Q_OBJECT
    // The column titles, separated by ';'.
    Q_PROPERTY(QString columnTitles READ columnTitles WRITE setColumnTitles)
    // Digits after the point of each column's numbers, separated by ';' (0 when not given).
    Q_PROPERTY(QString columnDecimals READ columnDecimals WRITE setColumnDecimals)
    // The column whose cells draw their sparkline; -1 for none.
    Q_PROPERTY(int sparklineColumn READ sparklineColumn WRITE setSparklineColumn)
public:
    explicit TableControl(QWidget *parent = nullptr);

    QString columnTitles() const;
    void setColumnTitles(const QString &titles);
    QString columnDecimals() const { return decimals_; }
    void setColumnDecimals(const QString &decimals) { decimals_ = decimals; }
    int sparklineColumn() const { return sparklineColumn_; }
    void setSparklineColumn(int column);
    int decimalsOf(int column) const;

    TableModel &cells() { return model_; }
    const TableModel &cells() const { return model_; }

    // Sorts by `column` (-1: the order the rows were inserted in), as a click on its title does.
    void sortRows(int column, Qt::SortOrder order);
    int sortedColumn() const { return sortColumn_; }
    Qt::SortOrder sortedOrder() const { return sortOrder_; }
    // The row shown at `position` from the top, or -1.
    int rowAtPosition(int position) const;
    int positionOfRow(int row) const;
    // The row (as inserted) the user selected, or -1.
    int selectedRow() const;

signals:
    // A double-click on a cell: its row (as inserted) and its column.
    void rowDoubleClicked(int row, int column);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    // Columns of values take the width of what they show; the sparklines take the rest.
    void fitColumns();
    // Widths are measured from every row's text, so they are measured once after a batch of
    // changes (the next turn of the event loop), not once a cell changed.
    void fitColumnsSoon();

    TableModel model_;
    RowSorter sorter_{model_};
    QString decimals_;
    int sparklineColumn_ = -1;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    QBasicTimer fitTimer_;
};

}  // namespace platform::ui
