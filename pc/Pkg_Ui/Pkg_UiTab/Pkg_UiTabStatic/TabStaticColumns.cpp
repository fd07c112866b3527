#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/TabStaticColumns.h"

#include <QFont>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>

#include <algorithm>

namespace {
// What the style reads to measure a text cell.
struct TabStaticCellLook {
    QString text;
    QFont font;
    QRect rect;
    QSize decorationSize;
    int features = 0;
    int alignment = 0;
    int elideMode = 0;
    int direction = 0;
    const QStyle* style = nullptr;

    bool operator==(const TabStaticCellLook& other) const
    {
        return text == other.text && rect == other.rect && features == other.features &&
               alignment == other.alignment && elideMode == other.elideMode && direction == other.direction &&
               decorationSize == other.decorationSize && style == other.style && font == other.font;
    }
};

uint qHash(const TabStaticCellLook& look, uint seed = 0)
{
    return ::qHash(look.text, seed) ^ ::qHash(look.rect.width(), seed) ^ ::qHash(look.features, seed);
}

// The cell sizes that the fitted columns measured, by everything the style
// reads to measure a text cell: the same text, font, alignment, features and
// width measure alike, so a refill with the texts of the last one measures
// each text once. Cells with an icon, a check box or a size of their own are
// measured as they come.
class TabStaticMeasuredCells : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        constexpr int kOwnLook = QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator;
        if ((cell.features & kOwnLook) != 0 || index.data(Qt::SizeHintRole).isValid())
            return QStyledItemDelegate::sizeHint(option, index);
        TabStaticCellLook look;
        look.text = cell.text;
        look.font = cell.font;
        look.rect = cell.rect;
        look.decorationSize = cell.decorationSize;
        look.features = int(cell.features);
        look.alignment = int(cell.displayAlignment);
        look.elideMode = int(cell.textElideMode);
        look.direction = int(cell.direction);
        look.style = cell.widget ? cell.widget->style() : nullptr;
        const auto found = m_sizes.constFind(look);
        if (found != m_sizes.constEnd())
            return found.value();
        const QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (m_sizes.size() >= kMeasuredCellsKept)
            m_sizes.clear();
        m_sizes.insert(look, size);
        return size;
    }

private:
    static constexpr int kMeasuredCellsKept = 8192;
    mutable QHash<TabStaticCellLook, QSize> m_sizes;
};
} // namespace

void tabStaticFitColumn(QTableView* view, int column)
{
    if (view == nullptr || view->model() == nullptr)
        return;
    if (dynamic_cast<TabStaticMeasuredCells*>(view->itemDelegateForColumn(column)) == nullptr)
        view->setItemDelegateForColumn(column, new TabStaticMeasuredCells(view));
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
