// Column widths of the static message and event tables.
#pragma once

class QTableView;

// Widens `column` of `view` so that its header and every cell of its model
// show in full (numbers of up to ten digits are never cut); a column already
// wide enough keeps its width.
void tabStaticFitColumn(QTableView* view, int column);
