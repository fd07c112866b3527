// Column widths of the static message and event tables.
#pragma once

#include <vector>

class QStandardItem;
class QStandardItemModel;
class QTableView;

// Replaces every row of `model`, the model of `view`, by the rows of `cells`
// (row by row, one item per column of the model; the model takes them) in
// one removal and one insertion: the view and its headers and selection
// follow the whole block once, not each row, and keep the model, so nothing
// of them is made anew per refill. The view shows the new rows from their
// top left, with no current row and nothing selected.
void tabStaticReplaceRows(QTableView* view, QStandardItemModel* model, const std::vector<QStandardItem*>& cells);

// Widens `column` of `view` so that its header and every cell of its model
// show in full (numbers of up to ten digits are never cut); a column already
// wide enough keeps its width. The column's cells are measured through a
// delegate that keeps the sizes of the text cells it measured.
void tabStaticFitColumn(QTableView* view, int column);
