// Column widths of the static message and event tables.
#pragma once

class QAbstractItemModel;
class QTableView;

// Gives `view` the model (null: none) as QTableView::setModel does, and ends
// the selection models that the table and its headers made before and no
// longer use: Qt makes new ones on every change of model and leaves the old
// ones to their parents, each still following its model's rows.
void tabStaticSetModel(QTableView* view, QAbstractItemModel* model);

// Widens `column` of `view` so that its header and every cell of its model
// show in full (numbers of up to ten digits are never cut); a column already
// wide enough keeps its width. The column's cells are measured through a
// delegate that keeps the sizes of the text cells it measured.
void tabStaticFitColumn(QTableView* view, int column);
