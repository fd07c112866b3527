#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/TabStaticColumns.h"

#include <QHeaderView>
#include <QTableView>

#include <algorithm>

void tabStaticFitColumn(QTableView* view, int column)
{
    if (view == nullptr || view->model() == nullptr)
        return;
    // QTableView hides the hint that QAbstractItemView offers publicly.
    const QAbstractItemView* items = view;
    const int wanted = std::max(items->sizeHintForColumn(column), view->horizontalHeader()->sectionSizeHint(column));
    if (wanted > view->columnWidth(column))
        view->setColumnWidth(column, wanted);
}
