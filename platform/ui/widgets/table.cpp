// The table control of table.h: its cells, the sorting of its rows and the drawing of its
// sparklines.

#include "platform/ui/widgets/table.h"

#include "platform/ui/trace_lines.h"

#include <QHeaderView>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace platform::ui {
namespace {

const TableCell kEmptyCell{};

// Draws a cell's sparkline across its time span; the values fill the cell's height between the
// lowest and the highest of them, so the line shows the course of the minute whatever its level.
class SparklineDelegate : public QStyledItemDelegate {
public:
    SparklineDelegate(const TableModel &model, const QSortFilterProxyModel &sorter,
                      const TableControl &table)
        : QStyledItemDelegate(const_cast<TableControl *>(&table)), model_(model), sorter_(sorter),
          table_(table) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        if (index.column() != table_.sparklineColumn()) {
            return;
        }
        const QModelIndex source = sorter_.mapToSource(index);
        const TableCell &cell = model_.cell(source.row(), source.column());
        if (cell.sparkline.empty() || !(cell.to > cell.from)) {
            return;
        }
        const auto [low, high] =
            std::minmax_element(cell.sparkline.begin(), cell.sparkline.end(),
                                [](const QPointF &a, const QPointF &b) { return a.y() < b.y(); });
        const double span = high->y() - low->y();
        const QRect area = option.rect.adjusted(3, 3, -3, -3);
        // A minute of a fast meter holds far more points than the cell has columns: they are
        // drawn as pixel lines, at most two a column, rather than stroked one by one.
        trace_.Begin();
        for (const QPointF &point : cell.sparkline) {
            const double x = std::clamp((point.x() - cell.from) / (cell.to - cell.from), 0.0, 1.0);
            const double y = span > 0.0 ? (point.y() - low->y()) / span : 0.5;
            const int column = area.left() + static_cast<int>(x * area.width());
            const int row = area.bottom() - static_cast<int>(std::lround(y * area.height()));
            trace_.Add(column, row, row, row, row, false);
        }
        trace_.End();
        painter->save();
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        QPen pen(selected ? option.palette.highlightedText().color() : QColor(0x10, 0x60, 0xD0), 1);
        pen.setCosmetic(true);
        painter->setPen(pen);
        painter->drawLines(trace_.Lines().data(), static_cast<int>(trace_.Lines().size()));
        for (const QPoint &alone : trace_.Points()) {
            painter->drawEllipse(QPointF(alone), 1.5, 1.5);  // a single value: a dot
        }
        painter->restore();
    }

private:
    const TableModel &model_;
    const QSortFilterProxyModel &sorter_;
    const TableControl &table_;
    mutable TraceLines trace_;  // kept from cell to cell so that a paint does not allocate
};

bool SameCell(const TableCell &a, const TableCell &b) {
    return a.text == b.text && a.hasKey == b.hasKey && a.key == b.key && a.from == b.from &&
           a.to == b.to && a.sparkline == b.sparkline;
}

}  // namespace

int TableModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TableModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(titles_.size());
}

QVariant TableModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole) {
        return {};
    }
    return cell(index.row(), index.column()).text;
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) {
        return {};
    }
    if (role == Qt::InitialSortOrderRole) {
        return static_cast<int>(Qt::AscendingOrder);  // a first click sorts from the top
    }
    if (role == Qt::DisplayRole && section >= 0 && section < titles_.size()) {
        return titles_[section];
    }
    return {};
}

void TableModel::setTitles(const QStringList &titles) {
    beginResetModel();
    titles_ = titles;
    for (std::vector<TableCell> &row : rows_) {
        row.resize(static_cast<std::size_t>(titles_.size()));
    }
    endResetModel();
}

void TableModel::insertRowsAt(int position, int count) {
    beginInsertRows({}, position, position + count - 1);
    rows_.insert(rows_.begin() + position, static_cast<std::size_t>(count),
                 std::vector<TableCell>(static_cast<std::size_t>(titles_.size())));
    endInsertRows();
}

void TableModel::removeRowsAt(int position, int count) {
    beginRemoveRows({}, position, position + count - 1);
    rows_.erase(rows_.begin() + position, rows_.begin() + position + count);
    endRemoveRows();
}

const TableCell &TableModel::cell(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) {
        return kEmptyCell;
    }
    return rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

void TableModel::setCell(int row, int column, TableCell cell) {
    TableCell &held = rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
    if (SameCell(held, cell)) {
        return;
    }
    held = std::move(cell);
    const QModelIndex at = index(row, column);
    emit dataChanged(at, at);
}

bool TableModel::before(const TableCell &a, const TableCell &b) {
    if (a.hasKey != b.hasKey) {
        return a.hasKey;
    }
    if (a.hasKey) {
        return a.key < b.key;
    }
    if (a.text.isEmpty() != b.text.isEmpty()) {
        return !a.text.isEmpty();
    }
    return QString::localeAwareCompare(a.text, b.text) < 0;
}

RowSorter::RowSorter(TableModel &model, QObject *parent)
    : QSortFilterProxyModel(parent), model_(model) {
    setSourceModel(&model);
    setDynamicSortFilter(true);  // a changed value moves its row to where it now belongs
}

bool RowSorter::lessThan(const QModelIndex &left, const QModelIndex &right) const {
    const TableCell &a = model_.cell(left.row(), left.column());
    const TableCell &b = model_.cell(right.row(), right.column());
    // A cell with nothing in it stays at the bottom in both orders; a descending sort asks
    // lessThan the other way round.
    const bool aEmpty = !a.hasKey && a.text.isEmpty();
    const bool bEmpty = !b.hasKey && b.text.isEmpty();
    if (aEmpty != bEmpty) {
        return sortOrder() == Qt::DescendingOrder ? aEmpty : bEmpty;
    }
    return TableModel::before(a, b);
}

TableControl::TableControl(QWidget *parent) : QTableView(parent) {
    setModel(&sorter_);
    setItemDelegate(new SparklineDelegate(model_, sorter_, *this));  // owned by this view
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(true);
    verticalHeader()->hide();
    QHeaderView *header = horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setStretchLastSection(true);
    // The header flips its indicator on a click (ascending first, then each click reverses).
    connect(header, &QHeaderView::sortIndicatorChanged, this,
            [this](int column, Qt::SortOrder order) { sortRows(column, order); });
    connect(&model_, &QAbstractItemModel::dataChanged, this, [this] { fitColumnsSoon(); });
    connect(&model_, &QAbstractItemModel::rowsInserted, this, [this] { fitColumnsSoon(); });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        const QModelIndex source = sorter_.mapToSource(index);
        if (source.isValid()) {
            emit rowDoubleClicked(source.row(), source.column());
        }
    });
}

QString TableControl::columnTitles() const {
    return model_.titles().join(QLatin1Char(';'));
}

void TableControl::setColumnTitles(const QString &titles) {
    model_.setTitles(titles.split(QLatin1Char(';')));
    fitColumns();
}

void TableControl::setSparklineColumn(int column) {
    sparklineColumn_ = column;
    fitColumns();
}

void TableControl::fitColumns() {
    QHeaderView *header = horizontalHeader();
    for (int column = 0; column < model_.columnCount(); ++column) {
        header->setSectionResizeMode(column, column == sparklineColumn_ ? QHeaderView::Stretch
                                                                        : QHeaderView::Interactive);
    }
    fitColumnsSoon();
}

void TableControl::fitColumnsSoon() {
    // Not ResizeToContents: that measures the whole column again for each cell that changes,
    // laying out every row's text, and a refresh changes most cells.
    if (!fitTimer_.isActive()) {
        fitTimer_.start(0, this);
    }
}

void TableControl::timerEvent(QTimerEvent *event) {
    if (event->timerId() != fitTimer_.timerId()) {
        QTableView::timerEvent(event);
        return;
    }
    fitTimer_.stop();
    for (int column = 0; column < model_.columnCount(); ++column) {
        if (column != sparklineColumn_) {
            resizeColumnToContents(column);
        }
    }
}

int TableControl::decimalsOf(int column) const {
    const QStringList given = decimals_.split(QLatin1Char(';'));
    return column >= 0 && column < given.size() ? std::clamp(given[column].toInt(), 0, 15) : 0;
}

void TableControl::sortRows(int column, Qt::SortOrder order) {
    sortColumn_ = column;
    sortOrder_ = order;
    {
        const QSignalBlocker quiet(horizontalHeader());
        horizontalHeader()->setSortIndicator(column, order);
    }
    horizontalHeader()->viewport()->update();
    sorter_.sort(column, order);
}

int TableControl::rowAtPosition(int position) const {
    return sorter_.mapToSource(sorter_.index(position, 0)).row();
}

int TableControl::positionOfRow(int row) const {
    return sorter_.mapFromSource(model_.index(row, 0)).row();
}

int TableControl::selectedRow() const {
    const QModelIndexList selected = selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : sorter_.mapToSource(selected.front()).row();
}

}  // namespace platform::ui
