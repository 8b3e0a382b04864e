// Table controls as the panel functions address them (table.h holds the control itself).

#include "platform/test_seams.h"
#include "platform/ui.h"

#include "platform/ui/caller_text.h"
#include "platform/ui/dispatch.h"
#include "platform/ui/registry.h"
#include "platform/ui/runtime.h"
#include "platform/ui/widgets/table.h"

#include <QHeaderView>

#include <algorithm>
#include <cmath>

using platform::ui::ControlRef;
using platform::ui::FindControl;
using platform::ui::TableCell;
using platform::ui::TableControl;

namespace {

TableControl *FindTable(int panel, int control, int *error) {
    const ControlRef ref = FindControl(panel, control);
    if (!ref) {
        *error = ref.error;
        return nullptr;
    }
    auto *table = qobject_cast<TableControl *>(ref.control->widget.data());
    *error = table == nullptr ? UI_WRONG_CONTROL_KIND : UI_OK;
    return table;
}

// The table of a call that addresses one cell, with the cell checked against its rows and
// columns; null with `error` set otherwise.
TableControl *FindCell(int panel, int control, int row, int column, int *error) {
    TableControl *table = FindTable(panel, control, error);
    if (table == nullptr) {
        return nullptr;
    }
    if (row < 0 || row >= table->cells().rowCount() || column < 0 ||
        column >= table->cells().columnCount()) {
        *error = UI_INDEX_OUT_OF_RANGE;
        return nullptr;
    }
    return table;
}

// The table a test's simulated click goes to: null with `error` set when there is none, or when
// a popup would keep a real click from reaching it.
TableControl *FindClickableTable(int panel, int control, int *error) {
    TableControl *table = FindTable(panel, control, error);
    if (table != nullptr && platform::ui::Rt()->dispatcher->BlockedByPopup(panel)) {
        *error = UI_BLOCKED;
        return nullptr;
    }
    return table;
}

}  // namespace

int InsertTableRows(int panel, int control, int index, int count) {
    int error = UI_OK;
    TableControl *table = FindTable(panel, control, &error);
    if (table == nullptr) {
        return error;
    }
    const int rows = table->cells().rowCount();
    if (index == -1) {
        index = rows;
    }
    if (index < 0 || index > rows || count < 0) {
        return UI_INDEX_OUT_OF_RANGE;
    }
    if (count > 0) {
        table->cells().insertRowsAt(index, count);
    }
    return 0;
}

int DeleteTableRows(int panel, int control, int index, int count) {
    int error = UI_OK;
    TableControl *table = FindTable(panel, control, &error);
    if (table == nullptr) {
        return error;
    }
    if (index < 0 || count < 0 || index + count > table->cells().rowCount()) {
        return UI_INDEX_OUT_OF_RANGE;
    }
    if (count == 0) {
        return 0;
    }
    // The view would hand the selection of a deleted row to its neighbour; what the user chose
    // is gone, so nothing is chosen rather than a row they did not click.
    const int selected = table->selectedRow();
    table->cells().removeRowsAt(index, count);
    if (selected >= index && selected < index + count) {
        table->clearSelection();
    }
    return 0;
}

int GetNumTableRows(int panel, int control, int *count) {
    int error = UI_OK;
    TableControl *table = FindTable(panel, control, &error);
    if (table == nullptr) {
        return error;
    }
    if (count != nullptr) {
        *count = table->cells().rowCount();
    }
    return 0;
}

int SetTableCellVal(int panel, int control, int row, int column, const char *text) {
    int error = UI_OK;
    TableControl *table = FindCell(panel, control, row, column, &error);
    if (table == nullptr) {
        return error;
    }
    TableCell cell;
    cell.text = platform::ui::FromCallerText(text);
    table->cells().setCell(row, column, std::move(cell));
    return 0;
}

int SetTableCellVal(int panel, int control, int row, int column, double value) {
    int error = UI_OK;
    TableControl *table = FindCell(panel, control, row, column, &error);
    if (table == nullptr) {
        return error;
    }
    if (!std::isfinite(value)) {
        return UI_BAD_VALUE;
    }
    TableCell cell;
    cell.text = QString::number(value, 'f', table->decimalsOf(column));
    cell.hasKey = true;
    cell.key = value;
    table->cells().setCell(row, column, std::move(cell));
    return 0;
}

int GetTableCellVal(int panel, int control, int row, int column, char *text, int size) {
    int error = UI_OK;
    TableControl *table = FindCell(panel, control, row, column, &error);
    if (table == nullptr) {
        return error;
    }
    platform::ui::CopyToCaller(table->cells().cell(row, column).text, text, size);
    return 0;
}

int SetTableCellSortKey(int panel, int control, int row, int column, double key) {
    int error = UI_OK;
    TableControl *table = FindCell(panel, control, row, column, &error);
    if (table == nullptr) {
        return error;
    }
    if (!std::isfinite(key)) {
        return UI_BAD_VALUE;
    }
    TableCell cell = table->cells().cell(row, column);
    cell.hasKey = true;
    cell.key = key;
    table->cells().setCell(row, column, std::move(cell));
    return 0;
}

int SetTableCellSparkline(int panel, int control, int row, int column, const double *times,
                          const double *values, int count, double from, double to) {
    int error = UI_OK;
    TableControl *table = FindCell(panel, control, row, column, &error);
    if (table == nullptr) {
        return error;
    }
    if (column != table->sparklineColumn()) {
        return UI_WRONG_CONTROL_KIND;
    }
    if (count < 0 || (count > 0 && (times == nullptr || values == nullptr)) || !(from < to)) {
        return UI_BAD_VALUE;
    }
    TableCell cell;
    cell.sparkline.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        cell.sparkline.emplace_back(times[i], values[i]);
    }
    cell.from = from;
    cell.to = to;
    if (count > 0) {
        cell.hasKey = true;
        cell.key = values[count - 1];
    }
    table->cells().setCell(row, column, std::move(cell));
    return 0;
}

int SortTableColumn(int panel, int control, int column, int descending) {
    int error = UI_OK;
    TableControl *table = FindTable(panel, control, &error);
    if (table == nullptr) {
        return error;
    }
    if (column < -1 || column >= table->cells().columnCount()) {
        return UI_INDEX_OUT_OF_RANGE;
    }
    table->sortRows(column, descending != 0 ? Qt::DescendingOrder : Qt::AscendingOrder);
    return 0;
}

int GetTableSortColumn(int panel, int control, int *column, int *descending) {
    int error = UI_OK;
    TableControl *table = FindTable(panel, control, &error);
    if (table == nullptr) {
        return error;
    }
    if (column != nullptr) *column = table->sortedColumn();
    if (descending != nullptr) *descending = table->sortedOrder() == Qt::DescendingOrder ? 1 : 0;
    return 0;
}

int GetTableRowFromPosition(int panel, int control, int position, int *row) {
    int error = UI_OK;
    TableControl *table = FindTable(panel, control, &error);
    if (table == nullptr) {
        return error;
    }
    if (position < 0 || position >= table->cells().rowCount()) {
        return UI_INDEX_OUT_OF_RANGE;
    }
    if (row != nullptr) {
        *row = table->rowAtPosition(position);
    }
    return 0;
}

int GetActiveTableRow(int panel, int control, int *row) {
    int error = UI_OK;
    TableControl *table = FindTable(panel, control, &error);
    if (table == nullptr) {
        return error;
    }
    if (row != nullptr) {
        *row = table->selectedRow();
    }
    return 0;
}

int SimulateTableHeaderClick(int panel, int control, int column) {
    int error = UI_OK;
    TableControl *table = FindClickableTable(panel, control, &error);
    if (table == nullptr) {
        return error;
    }
    if (column < 0 || column >= table->cells().columnCount()) {
        return UI_INDEX_OUT_OF_RANGE;
    }
    // What the header does with a click on a title: the first sorts ascending, each further
    // click on the same title reverses; the table hears of it as of a real click.
    QHeaderView *header = table->horizontalHeader();
    const Qt::SortOrder order = header->sortIndicatorSection() == column &&
                                        header->sortIndicatorOrder() == Qt::AscendingOrder
                                    ? Qt::DescendingOrder
                                    : Qt::AscendingOrder;
    header->setSortIndicator(column, order);
    return 0;
}

int SimulateTableDoubleClick(int panel, int control, int position, int column) {
    int error = UI_OK;
    TableControl *table = FindClickableTable(panel, control, &error);
    if (table == nullptr) {
        return error;
    }
    const QModelIndex shown = table->cells().rowCount() > position && position >= 0
                                  ? table->model()->index(position, column)
                                  : QModelIndex();
    if (!shown.isValid()) {
        return UI_INDEX_OUT_OF_RANGE;
    }
    emit table->doubleClicked(shown);  // the view's own signal for a double-click on a cell
    return 0;
}

int SimulateTableClick(int panel, int control, int position) {
    int error = UI_OK;
    TableControl *table = FindClickableTable(panel, control, &error);
    if (table == nullptr) {
        return error;
    }
    if (position < 0 || position >= table->cells().rowCount()) {
        return UI_INDEX_OUT_OF_RANGE;
    }
    table->selectRow(position);  // what a click on a row's cell does in a view of whole rows
    return 0;
}

int GetTableCellSparkline(int panel, int control, int row, int column, double *times,
                          double *values, int maxCount, double *from, double *to) {
    int error = UI_OK;
    TableControl *table = FindCell(panel, control, row, column, &error);
    if (table == nullptr) {
        return error;
    }
    const TableCell &cell = table->cells().cell(row, column);
    const int count = std::clamp(maxCount, 0, static_cast<int>(cell.sparkline.size()));
    for (int i = 0; i < count; ++i) {
        if (times != nullptr) times[i] = cell.sparkline[static_cast<std::size_t>(i)].x();
        if (values != nullptr) values[i] = cell.sparkline[static_cast<std::size_t>(i)].y();
    }
    if (from != nullptr) *from = cell.from;
    if (to != nullptr) *to = cell.to;
    return count;
}
