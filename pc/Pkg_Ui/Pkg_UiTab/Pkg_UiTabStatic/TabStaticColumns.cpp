#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/TabStaticColumns.h"

#include <QHeaderView>
#include <QItemSelectionModel>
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

void tabStaticSetModel(QTableView* view, QAbstractItemModel* model)
{
    if (view == nullptr)
        return;
    view->setModel(model);
    // The table and each of its headers make one on a change of model; the
    // table's own is then shared by its headers.
    QItemSelectionModel* const current = view->selectionModel();
    for (QObject* owner : {static_cast<QObject*>(view), static_cast<QObject*>(view->horizontalHeader()),
                           static_cast<QObject*>(view->verticalHeader())}) {
        if (owner == nullptr)
            continue;
        for (QItemSelectionModel* made : owner->findChildren<QItemSelectionModel*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (made != current)
                delete made;
        }
    }
}
